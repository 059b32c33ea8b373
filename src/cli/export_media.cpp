// Export of what the viewers show: every costume picture, every font's glyph
// sheet, and the text of every entry the window shows as text.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "gamedata/game.h"
#include "gamedata/output_guard.h"
#include "gamedata/view.h"
#include "platform/fs.h"
#include "platform/out_file.h"
#include "platform/ui.h"
#include "rooms/image_out.h"
#include "rooms/room.h"
#include "viewers/costume.h"
#include "viewers/font.h"
#include "viewers/text.h"

namespace {

// Closes the game file a locator call left open, and puts the game's key
// back (font files are read with the key 0).
void close_game_file() {
  if (fin) fclose(fin);
  fin = nullptr;
  lucas_crypt = old_crypt;
}

// Copies the file `from` to `to`; false when it cannot (out_last_error()
// tells why).
bool copy_file(const std::string& from, const std::string& to) {
  FILE* in = fopen(from.c_str(), "rb");
  if (!in) {
    out_set_error(errno);
    return false;
  }
  OutFile out;
  bool ok = out_open(&out, to.c_str());
  char buf[65536];
  size_t n;
  while (ok && (n = fread(buf, 1, sizeof buf, in)) > 0) ok = out_put(&out, buf, n);
  const bool read_fault = ferror(in) != 0;
  fclose(in);
  if (!ok && out.fd < 0) return false;
  if (read_fault) {
    out_abandon(&out);
    out_set_error(EIO);
    return false;
  }
  return out_commit(&out);
}

}  // namespace

bool may_write(ExportStats& st, const std::string& name, const std::string& path) {
  if (!is_game_file(path.c_str())) return true;
  report_failure(st, name.c_str(), "would overwrite a file of the game");
  return false;
}

bool write_export_file(ExportStats& st, const std::string& name, const std::string& path,
                       const std::function<bool(const char* path)>& write) {
  if (!may_write(st, name, path)) return false;
  if (!write(path.c_str())) {
    report_write_failure(st, name.c_str(), out_last_error());
    return false;
  }
  st.written++;
  return true;
}

bool write_export_bytes(ExportStats& st, const std::string& name, const std::string& path, const void* data,
                        size_t size) {
  return write_export_file(st, name, path, [&](const char* p) { return out_write_file(p, data, size); });
}

bool open_export_costume(ExportStats& st, int index, const char* name, ExportCostume* c) {
  if (!costume_open(index, &c->cl)) {
    close_game_file();
    report_failure(st, name, "not found");
    return false;
  }
  // From version 6 on the costume is shown in its room's palette, which
  // costume_open has loaded: without that room its pictures have no colours.
  if (report_alerts(st, name)) {
    close_game_file();
    return false;
  }
  if (c->cl.refusal[0]) {
    // An entry that is no costume: said once, no failure.
    report_note(name, c->cl.refusal);
    close_game_file();
    return false;
  }
  if (costume_palette.used >= 0)
    report_once("costumes whose own room's palette is all black are shown in the palette of room " +
                std::to_string(costume_palette.used));
  // Read once; the table and every picture are walked in memory.
  costume_bytes(fin, c->cl, &c->bytes);
  costume_selection(c->bytes, c->cl, &c->sel);
  if (c->sel.cut) report_failure(st, name, costume_fault(c->sel));
  return true;
}

namespace {

// Writes every picture of the opened costume that the viewer shows
// (costume_selection), a picture named by several entries once decoded and
// then copied. The entries that cannot be pictures are counted on one line.
void costume_pictures(const ExportOptions& o, ExportStats& st, const char* costume, ExportCostume& opened,
                      std::vector<CostumeFrame>* frames) {
  bool pcx = o.format == "pcx";
  const CostumeLayout& cl = opened.cl;
  CostumeBytes& bytes = opened.bytes;
  const CostumeSelection& sel = opened.sel;
  Rgb8 pal[256];
  int colours = shown_palette(pal);
  std::vector<std::string> paths(sel.pictures.size());  // "" where none was written
  for (size_t k = 0; k < sel.pictures.size() && !export_stopped(); k++) {
    const CostumeShown& pic = sel.pictures[k];
    char name[64];
    snprintf(name, sizeof name, "%s_%.3u.%s", costume, pic.entry, pcx ? "PCX" : "png");
    std::string path = o.outdir + name;
    if (!may_write(st, name, path)) continue;
    bool ok;
    if (pic.same_as >= 0) {
      const std::string& first = paths[(size_t)pic.same_as];
      ok = !first.empty() && copy_file(first, path);
    } else {
      BITMAP* bmp = create_bitmap_ex(8, pic.width, pic.height);
      if (!bmp) {
        report_failure(st, name, "out of memory");
        continue;
      }
      clear_to_color(bmp, 0);
      costume_decode(bytes, cl, pic.offset, bmp);
      ok = pcx ? save_pcx_area(path.c_str(), bmp, pic.width, pic.height)
               : save_png_indexed(path.c_str(), bmp, pic.width, pic.height, pal, colours, -1);
      destroy_bitmap(bmp);
    }
    if (ok) {
      st.written++;
      paths[k] = path;
      if (frames) frames->push_back({pic.entry, pic.offset, pic.width, pic.height, name});
    } else {
      report_write_failure(st, name, out_last_error());
    }
  }
  if (sel.skipped) report_skipped(st, costume, sel.skipped);
}

}  // namespace

void export_costume(const ExportOptions& o, ExportStats& st, int index, bool pictures, bool animations,
                    std::vector<CostumeFrame>* frames, AnimExport* anims,
                    const std::function<void(ExportCostume&)>& more) {
  if (anims) *anims = AnimExport{};
  char costume[32];
  snprintf(costume, sizeof costume, "COSTUME%.3u", entry_number(resource_list[index]));
  progress("%s", costume);
  // The costume is opened once for both: what keeps it from being read is
  // said once.
  const bool known = animations && version > 2;
  ExportCostume opened;
  if ((pictures || known) && open_export_costume(st, index, costume, &opened)) {
    if (pictures) costume_pictures(o, st, costume, opened, frames);
    if (known && !export_stopped()) costume_animations(o, st, index, opened, anims);
    if (more) more(opened);
    close_game_file();
  }
  if (animations && !known && !export_stopped())
    report_once("costume animations of file versions 1 and 2 are not known: none written");
}

// The colours of a glyph sheet: value v in ega_pal[v mod 32] times 4, as
// the font viewer draws it; value 0 is transparent.
static void font_palette(Rgb8 pal[256]) {
  for (int v = 0; v < 256; v++) {
    const PalEntry& p = ega_pal[v & 31];
    pal[v] = {(uint8_t)(p.r * 4), (uint8_t)(p.g * 4), (uint8_t)(p.b * 4)};
  }
}

void export_font(const ExportOptions& o, ExportStats& st, int index) {
  const ResourceEntry& e = resource_list[index];
  char name[64];
  snprintf(name, sizeof name, "FONT%.3u.png", entry_number(e));
  progress("%s", name);
  uint32_t length = load_resource(index);
  if (!fin) {
    close_game_file();
    report_failure(st, name, "not found");
    return;
  }
  long start = ftell(fin);
  // One pass lays the glyphs out to learn the sheet's height, the second
  // draws them.
  FontSheet sheet = font_sheet(fin, length, nullptr);
  if (sheet.glyphs == 0 || sheet.height <= 0) {
    close_game_file();
    report_failure(st, name, "no glyphs");
    return;
  }
  BITMAP* bmp = create_bitmap_ex(8, FONT_SHEET_W, sheet.height);
  if (!bmp) {
    close_game_file();
    report_failure(st, name, "out of memory");
    return;
  }
  clear_to_color(bmp, 0);
  fseek(fin, start, SEEK_SET);
  font_sheet(fin, length, bmp);
  close_game_file();
  Rgb8 pal[256];
  font_palette(pal);
  write_export_file(st, name, o.outdir + name, [&](const char* path) {
    return save_png_indexed(path, bmp, FONT_SHEET_W, sheet.height, pal, 256, 0);
  });
  destroy_bitmap(bmp);
}

void export_text(const ExportOptions& o, ExportStats& st, int index) {
  const ResourceEntry& e = resource_list[index];
  // The raw name (SCRIPT.012) with the entry's whole number.
  char raw[32];
  raw_name(e, raw, sizeof raw);
  char* dot = strchr(raw, '.');
  char name[64];
  if (dot)
    snprintf(name, sizeof name, "%.*s.%.3u.txt", (int)(dot - raw), raw, entry_number(e));
  else
    snprintf(name, sizeof name, "ENTRY.%.3u.txt", (unsigned)index);
  progress("%s", name);
  uint32_t length = load_resource(index);
  if (length == 0) {
    close_game_file();
    report_failure(st, name, "not found");
    return;
  }
  static char text[SCR_TEXT_SIZE];
  size_t n = resource_text(fin, length, text, sizeof text);
  close_game_file();
  write_export_bytes(st, name, o.outdir + name, text, n);
}

void export_media(const ExportOptions& o, ExportStats& st) {
  for (unsigned i = 0; i < resource_count; i++) {
    void (*exporter)(const ExportOptions&, ExportStats&, int) = nullptr;
    switch (resource_list[i].kind) {
      case KIND_ROOM:
        // A room's own scripts.
        if (o.wants("scripts"))
          exporter = [](const ExportOptions& o, ExportStats& st, int i) { export_room_scripts(o, st, i); };
        break;
      case KIND_DIGI:
        break;
      case KIND_SCRIPT:
        if (o.wants("scripts")) exporter = export_script;
        break;
      case KIND_COSTUME:
        if (o.wants("costumes") || o.wants("animations"))
          exporter = [](const ExportOptions& o, ExportStats& st, int i) {
            export_costume(o, st, i, o.wants("costumes"), o.wants("animations"));
          };
        break;
      case KIND_FONT:
        if (o.wants("fonts")) exporter = export_font;
        break;
      case KIND_SOUND:
        // Sounds the window shows as text; the others have players.
        if (!towns && version <= 7 && o.wants("sounds")) exporter = export_text;
        break;
      default:  // scripts, and any kind without a viewer of its own
        if (o.wants("scripts")) exporter = export_text;
        break;
    }
    if (exporter && begin_entry(PASS_MEDIA, (int)i)) exporter(o, st, (int)i);
  }
}
