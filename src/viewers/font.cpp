#include "viewers/font.h"

#include <allegro.h>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "rooms/room.h"
#include "rooms/status.h"
#include "viewers/bounded.h"

// Glyph counts: the 8-by-8 fonts of versions 4 and 6 hold at most 256 glyphs
// (their glyph number is one byte); the other fonts end after glyph 144.
enum { SMALL_FONT_GLYPHS = 256, FONT_GLYPHS = 145 };

// State of the bit reader, kept between calls.
static int bit_byte = 0;
static int bit_mask = 0;
static BoundedReader* bit_source = nullptr;  // the glyph being read, or null: fin

int getbit(int n) {
  if (n != -1) {
    bit_mask = n;
    return -1;
  }
  bit_mask >>= 1;
  if (bit_mask == 0) {
    bit_byte = bit_source ? bit_source->byte() : lucas_read_char(fin);
    bit_mask = 0x80;
  }
  return (bit_byte & bit_mask) ? 1 : 0;
}

static bool small_font() { return version == 4 || version == 6; }

FontSheet font_sheet(FILE* f, uint32_t length, BITMAP* bmp, std::vector<FontGlyph>* glyphs) {
  FontSheet sheet;
  if (!f) return sheet;
  long start = ftell(f);
  if (start < 0) return sheet;
  long end = start + (long)length;
  long p = start + (version >= 8 ? 8 : 0);

  if (small_font()) {
    sheet.bits = 1;
    sheet.line_height = 8;
  } else {
    BoundedReader h(f, p + 21, end);
    sheet.bits = h.byte();
    sheet.line_height = h.byte();
    if (h.out) return sheet;
  }
  const int bits = sheet.bits, line = sheet.line_height;

  bool indexed = bmp && bitmap_color_depth(bmp) == 8;
  int colours[256];
  for (int v = 0; v < 256; v++) {
    const PalEntry& e = ega_pal[v & 31];
    colours[v] = indexed ? v : makecol16(e.r * 4, e.g * 4, e.b * 4);
  }

  int x = 0, y = 0;
  for (unsigned c = 0;; c++) {
    long at;
    int width, height;
    if (small_font()) {
      if (c >= SMALL_FONT_GLYPHS) break;
      BoundedReader h(f, p + 6, end);
      unsigned o = (unsigned)h.byte();
      // All eight row bytes of the glyph must lie within the font.
      if (h.out || 8u * c + o + 8 > length) break;
      at = p + (long)o + 8L * c;
      width = height = 8;
    } else {
      if (c >= FONT_GLYPHS) break;
      BoundedReader h(f, p + 25 + 4L * c, end);
      unsigned long offset = h.dword();
      if (h.out || offset > length) break;
      BoundedReader g(f, p + 21 + (long)offset, end);
      width = g.byte();
      height = g.byte();
      g.byte();
      g.byte();
      if (g.out) break;
      at = g.pos;
    }

    BoundedReader g(f, at, end);
    bit_source = &g;
    getbit(0);
    if (x + width > FONT_SHEET_W) {
      x = 0;
      y += line + 1;
    }
    if (y + line > sheet.height) sheet.height = y + line;
    for (int r = 0; r < height && !g.out; r++) {
      for (int q = 0; q < width && !g.out; q++) {
        unsigned v = 0;
        for (int b = 0; b < bits; b++) v = ((v << 1) | (unsigned)getbit(-1)) & 0xFF;
        if (g.out) break;
        if (v && bmp) putpixel(bmp, x + q, y + r + line - height, colours[v]);
      }
    }
    bit_source = nullptr;
    // A glyph cut short by the end of the font ends the drawing.
    if (g.out) break;
    sheet.glyphs++;
    if (glyphs) glyphs->push_back({c, x, y, width, height});
    x += width;
  }
  return sheet;
}

bool view_font(int index) {
  if (index < 0 || index >= resource_count) return false;
  // The screen changes only once the font is found: after a failure it
  // shows what it showed.
  uint32_t length = load_resource(index);
  if (length == 0 && !fin) return false;
  reset_screen();
  clear_to_color(background, grey_colour());
  view.el[EL_ROOM].hidden = false;
  FontSheet sheet = font_sheet(fin, length, background);
  fclose(fin);
  fin = nullptr;
  // Font files are read unscrambled; later reads want the game's key.
  lucas_crypt = old_crypt;
  update_draw(EL_ROOM);
  draw_draw();
  char line[INFO_TEXT_SIZE];
  font_status(resource_list[index].label, (unsigned)sheet.glyphs, line, sizeof line);
  show_status(line);
  return true;
}
