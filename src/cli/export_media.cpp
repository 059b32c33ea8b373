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

// No code byte of a costume paints more than this many pixels (a counted run
// of 255 takes two bytes; a two-bit row code of 127 rows of 8 pixels, two).
// A picture claiming more pixels than the costume's bytes from it on can
// paint cannot be a picture, and neither can the pictures found once the
// costume's distinct pictures together claim more than twice what all its
// bytes can paint: without these bounds a damaged table of thousands of
// entries makes the export write gigapixels of nothing for minutes. The
// pictures of a real costume lie apart from each other and are painted by
// their own bytes, so the bounds never cut them off.
enum { MAX_PIXELS_PER_BYTE = 512 };

// Nor is a picture wider or higher than this one (the games' screens are at
// most 640 by 480): the bitmap a damaged size asks for stays within memory.
enum { MAX_PICTURE_SIDE = 8192 };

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
  if (!ok && !out.f) return false;
  if (read_fault) {
    out_abandon(&out);
    out_set_error(EIO);
    return false;
  }
  return out_commit(&out);
}

}  // namespace

// Writes every picture of the costume's table. Table entries that the walk
// takes for pictures but that cannot be (a size past the costume's end, an
// empty or oversized picture, codes that end before its last column) are
// skipped and counted on one line; a costume cut short by the end of its
// game file is a failure, and what the cut took is counted in it.
void export_costume(const ExportOptions& o, ExportStats& st, int index,
                    std::vector<CostumeFrame>* frames) {
  const ResourceEntry& e = resource_list[index];
  unsigned number = entry_number(e);
  bool pcx = o.format == "pcx";
  char costume[32];
  snprintf(costume, sizeof costume, "COSTUME%.3u", number);
  progress("%s", costume);
  CostumeLayout cl;
  if (!costume_open(index, &cl)) {
    close_game_file();
    report_failure(st, costume, "not found");
    return;
  }
  // From version 6 on the costume is shown in its room's palette, which
  // costume_open has loaded: without that room its pictures have no colours.
  if (report_alerts(st, costume)) {
    close_game_file();
    return;
  }
  const long file_end = kv_file_length(fin);
  const bool cut = cl.end > file_end;
  if (cut) report_failure(st, costume, "cut short by the end of its file");
  Rgb8 pal[256];
  int colours = shown_palette(pal);
  // The costume's bytes that are there to paint its pictures.
  const long end = cut ? file_end : cl.end;
  const double bytes = (double)(end > cl.base ? end - cl.base : 0);
  double budget = 2.0 * MAX_PIXELS_PER_BYTE * bytes;
  bool spent = false;
  unsigned skipped = 0;
  // Pictures named by more than one entry: the file written for the first.
  std::map<uint32_t, CostumeFrame> written_from;
  for (unsigned j = 0; j < cl.entries && !export_stopped(); j++) {
    CostumePicture pic;
    if (!costume_picture(fin, cl, j, &pic)) continue;
    char name[64];
    snprintf(name, sizeof name, "%s_%.3u.%s", costume, j, pcx ? "PCX" : "png");
    std::string path = o.outdir + name;
    auto first = written_from.find(pic.offset);
    if (first != written_from.end()) {
      if (!may_write(st, name, path)) continue;
      if (copy_file(first->second.file, path)) {
        st.written++;
        if (frames) frames->push_back({j, pic.offset, first->second.width, first->second.height, name});
      } else {
        report_write_failure(st, name, out_last_error());
      }
      continue;
    }
    const int w = pic.width, h = pic.height;
    // What the end of the game file cut off is the costume's failure.
    if (!pic.sized) {
      skipped += !cut;
      continue;
    }
    if (spent || w <= 0 || h <= 0 || w > MAX_PICTURE_SIDE || h > MAX_PICTURE_SIDE) {
      skipped++;
      continue;
    }
    if ((double)w * h > MAX_PIXELS_PER_BYTE * (bytes - pic.offset)) {
      skipped += !cut;
      continue;
    }
    budget -= (double)w * h;
    if (budget < 0) {
      spent = true;
      skipped++;
      continue;
    }
    BITMAP* bmp = create_bitmap_ex(8, w, h);
    if (!bmp) {
      report_failure(st, name, "out of memory");
      continue;
    }
    clear_to_color(bmp, 0);
    if (!costume_decode(fin, cl, pic.offset, bmp)) {
      destroy_bitmap(bmp);
      skipped += !cut;
      continue;
    }
    if (!may_write(st, name, path)) {
      destroy_bitmap(bmp);
      continue;
    }
    bool ok = pcx ? save_pcx_area(path.c_str(), bmp, w, h)
                  : save_png_indexed(path.c_str(), bmp, w, h, pal, colours, -1);
    destroy_bitmap(bmp);
    if (ok) {
      st.written++;
      written_from[pic.offset] = {j, pic.offset, w, h, path};
      if (frames) frames->push_back({j, pic.offset, w, h, name});
    } else {
      report_write_failure(st, name, out_last_error());
    }
  }
  if (skipped) report_skipped(st, costume, skipped);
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
      case KIND_DIGI:
        break;
      case KIND_COSTUME:
        if (o.wants("costumes"))
          exporter = [](const ExportOptions& o, ExportStats& st, int i) { export_costume(o, st, i); };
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
