// The font viewer: draws every glyph of a font side by side, in lines, on a
// common base line.
//
// The drawing core works on an open game file positioned at the font (as the
// locator leaves it) and the length the locator returned; the viewer draws
// into the room bitmap, the exporter into a sheet of its own.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

struct BITMAP;

// Width of the line the glyphs are laid out in: the room view's width.
enum { FONT_SHEET_W = 320 };

// What one pass over a font produced.
struct FontSheet {
  int glyphs = 0;       // glyphs drawn
  int height = 0;       // rows the drawn glyphs reach down to (the sheet's height)
  int bits = 0;         // bits per pixel
  int line_height = 0;  // line height in pixels
};

// The bit reader of the glyph pixels. getbit(-1) returns the next bit (0 or
// 1), most significant first; any other n sets the bit mask to n and returns
// -1 (getbit(0) makes the next bit come from a fresh byte).
int getbit(int n);

// Where a glyph was laid out: its number, the top-left corner of its place
// on its line (as wide as the glyph, as high as the line) and its size; its
// rows are drawn from y + line height - height down.
struct FontGlyph {
  unsigned code;
  int x, y;
  int width, height;
};

// Lays out and draws the glyphs of the font at the file's current position
// (`length` as the locator returned it). Pixel value 0 is transparent. Into a
// 16-bit bitmap a value v is drawn in colour ega_pal[v mod 32] x 4; into an
// 8-bit bitmap the value itself is plotted. Values are kept to their low 8
// bits. bmp may be null to lay out only. Reading stops at the end of the font
// and of the file. Each glyph drawn is added to `glyphs` when it is given.
FontSheet font_sheet(FILE* f, uint32_t length, BITMAP* bmp, std::vector<FontGlyph>* glyphs = nullptr);

// The viewer: draws the glyphs of font entry `index` into `background`,
// shows the room view and names the font and its glyph count on the status
// line. When the locator fails (after its alert) nothing on the screen
// changes and the result is false.
bool view_font(int index);
