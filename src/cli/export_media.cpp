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

// False, after the failure line, when writing `path` would land on a file
// of the game (OUTDIR may hold links to them).
bool may_write(ExportStats& st, const char* name, const std::string& path) {
  if (!is_game_file(path.c_str())) return true;
  report_failure(st, name, "would overwrite a file of the game");
  return false;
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

bool open_export_costume(ExportStats& st, int index, const char* name, bool quiet, ExportCostume* c) {
  // Said by this export, or kept from the user when the pictures' export
  // has said it.
  const UiOps* ui = quiet ? set_ui(nullptr) : nullptr;
  const bool opened = costume_open(index, &c->cl);
  if (quiet) set_ui(ui);
  if (!opened) {
    close_game_file();
    if (!quiet) report_failure(st, name, "not found");
    return false;
  }
  // From version 6 on the costume is shown in its room's palette, which
  // costume_open has loaded: without that room its pictures have no colours.
  if (!quiet && report_alerts(st, name)) {
    close_game_file();
    return false;
  }
  if (c->cl.refusal[0]) {
    // An entry that is no costume: said once, no failure.
    if (!quiet) report_note(name, c->cl.refusal);
    close_game_file();
    return false;
  }
  if (costume_palette.used >= 0)
    report_once("costumes whose own room's palette is all black are shown in the palette of room " +
                std::to_string(costume_palette.used));
  // Read once; the table and every picture are walked in memory.
  costume_bytes(fin, c->cl, &c->bytes);
  costume_selection(c->bytes, c->cl, &c->sel);
  if (c->sel.cut && !quiet) report_failure(st, name, costume_fault(c->sel));
  return true;
}

// Writes every picture of the costume that the viewer shows
// (costume_selection), a picture named by several entries once decoded and
// then copied. The entries that cannot be pictures are counted on one line;
// a costume cut short by the end of its game file is a failure, and what the
// cut took is counted in it. An entry that is no costume is a note.
void export_costume(const ExportOptions& o, ExportStats& st, int index,
                    std::vector<CostumeFrame>* frames) {
  const ResourceEntry& e = resource_list[index];
  unsigned number = entry_number(e);
  bool pcx = o.format == "pcx";
  char costume[32];
  snprintf(costume, sizeof costume, "COSTUME%.3u", number);
  progress("%s", costume);
  ExportCostume opened;
  if (!open_export_costume(st, index, costume, false, &opened)) return;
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
  close_game_file();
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
  std::string path = o.outdir + name;
  if (may_write(st, name, path)) {
    if (save_png_indexed(path.c_str(), bmp, FONT_SHEET_W, sheet.height, pal, 256, 0))
      st.written++;
    else
      report_write_failure(st, name, out_last_error());
  }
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
  std::string path = o.outdir + name;
  if (!may_write(st, name, path)) return;
  if (out_write_file(path.c_str(), text, n))
    st.written++;
  else
    report_write_failure(st, name, out_last_error());
}

void export_media(const ExportOptions& o, ExportStats& st) {
  for (unsigned i = 0; i < resource_count; i++) {
    void (*exporter)(const ExportOptions&, ExportStats&, int) = nullptr;
    switch (resource_list[i].kind) {
      case KIND_ROOM:
        // A room's own scripts.
        if (o.wants("scripts")) exporter = export_room_scripts;
        break;
      case KIND_DIGI:
        break;
      case KIND_SCRIPT:
        if (o.wants("scripts")) exporter = export_script;
        break;
      case KIND_COSTUME:
        if (o.wants("costumes") || o.wants("animations"))
          exporter = [](const ExportOptions& o, ExportStats& st, int i) {
            const bool pictures = o.wants("costumes");
            if (pictures) export_costume(o, st, i);
            if (o.wants("animations") && !export_stopped()) export_animations(o, st, i, pictures);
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
