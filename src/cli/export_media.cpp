// Export of what the viewers show: every costume picture, every font's glyph
// sheet, and the text of every entry the window shows as text.
#include <allegro.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "gamedata/game.h"
#include "gamedata/view.h"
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

// Pictures larger than this in either direction are taken for damaged data.
enum { MAX_PICTURE_SIDE = 8192 };

// No code byte of a costume paints more than this many pixels (a counted run
// of 255 takes two bytes; a two-bit row code of 127 rows of 8 pixels, two).
// A picture claiming more pixels than its bytes can paint, or a costume whose
// pictures together claim more than twice what all its bytes can paint, is
// damaged: without these bounds a damaged table of thousands of entries makes
// the export write gigapixels of nothing for minutes.
enum { MAX_PIXELS_PER_BYTE = 512 };

void export_costume(const ExportOptions& o, ExportStats& st, int index) {
  const ResourceEntry& e = resource_list[index];
  unsigned number = entry_number(e);
  bool pcx = o.format == "pcx";
  char name[64];
  snprintf(name, sizeof name, "COSTUME%.3u", number);
  progress("%s", name);
  CostumeLayout cl;
  if (!costume_open(index, &cl)) {
    close_game_file();
    report_failure(st, name, "not found");
    return;
  }
  // From version 6 on the costume is shown in its room's palette, which
  // costume_open has loaded.
  Rgb8 pal[256];
  int colours = shown_palette(pal);
  const double bytes = (double)(cl.end > cl.base ? cl.end - cl.base : 0);
  double budget = 2.0 * MAX_PIXELS_PER_BYTE * bytes;
  for (unsigned j = 0; j < cl.entries; j++) {
    CostumePicture pic;
    if (!costume_picture(fin, cl, j, &pic)) continue;
    snprintf(name, sizeof name, "COSTUME%.3u_%.3u.%s", number, j, pcx ? "PCX" : "png");
    int w = pic.width, h = pic.height;
    if (!pic.sized) {
      report_failure(st, name, "picture cut short");
      continue;
    }
    if (w <= 0 || h <= 0) {
      report_failure(st, name, "empty picture");
      continue;
    }
    if (w > MAX_PICTURE_SIDE || h > MAX_PICTURE_SIDE ||
        (double)w * h > MAX_PIXELS_PER_BYTE * (bytes - pic.offset)) {
      report_failure(st, name, "picture too large for its data");
      continue;
    }
    budget -= (double)w * h;
    if (budget < 0) {
      snprintf(name, sizeof name, "COSTUME%.3u", number);
      report_failure(st, name, "pictures claim more than the costume holds; the rest skipped");
      break;
    }
    BITMAP* bmp = create_bitmap_ex(8, w, h);
    if (!bmp) {
      report_failure(st, name, "out of memory");
      continue;
    }
    clear_to_color(bmp, 0);
    costume_decode(fin, cl, pic.offset, bmp);
    std::string path = o.outdir + name;
    bool ok = pcx ? save_pcx_area(path.c_str(), bmp, w, h)
                  : save_png_indexed(path.c_str(), bmp, w, h, pal, colours, -1);
    destroy_bitmap(bmp);
    if (ok)
      st.written++;
    else
      report_failure(st, name, "cannot be written");
  }
  close_game_file();
}

// The colours of a glyph sheet: value v in ega_pal[v mod 32] times 4, as
// the font viewer draws it; value 0 is transparent.
void font_palette(Rgb8 pal[256]) {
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
  if (save_png_indexed(path.c_str(), bmp, FONT_SHEET_W, sheet.height, pal, 256, 0))
    st.written++;
  else
    report_failure(st, name, "cannot be written");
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
  FILE* out = fopen(path.c_str(), "wb");
  bool ok = out && fwrite(text, 1, n, out) == n;
  if (out && fclose(out) != 0) ok = false;
  if (ok)
    st.written++;
  else
    report_failure(st, name, "cannot be written");
}

}  // namespace

void export_media(const ExportOptions& o, ExportStats& st) {
  for (unsigned i = 0; i < resource_count; i++) {
    switch (resource_list[i].kind) {
      case KIND_ROOM:
      case KIND_DIGI:
        break;
      case KIND_COSTUME:
        if (o.wants("costumes")) export_costume(o, st, (int)i);
        break;
      case KIND_FONT:
        if (o.wants("fonts")) export_font(o, st, (int)i);
        break;
      case KIND_SOUND:
        // Sounds the window shows as text; the others have players.
        if (!towns && version <= 7 && o.wants("sounds")) export_text(o, st, (int)i);
        break;
      default:  // scripts, and any kind without a viewer of its own
        if (o.wants("scripts")) export_text(o, st, (int)i);
        break;
    }
  }
}
