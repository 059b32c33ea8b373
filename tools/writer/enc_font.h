// Font encoder: builds a font of any file version 4 to 9 that has fonts, as
// the locator returns it (FontDesc.data).
#pragma once
#include <cstdint>
#include <vector>

#include "writer/writer.h"

namespace writer {

struct FontFace {
  // Versions 5, 7, 8, 9: bits per pixel and line height. Versions 4 and 6
  // fonts are always 1 bit per pixel and 8 rows high.
  unsigned bits = 1;
  unsigned line_height = 8;
  // Glyph pixel values below 2^bits, glyph c being entry c. Versions 4 and
  // 6: every glyph 8 by 8.
  std::vector<Picture> glyphs;
  // Versions 4 and 6: the offset of the glyph bitmaps from the font's start
  // (at least 7).
  unsigned bitmap_offset = 8;
};

// The font data: versions 4 to 7 the whole font file (it starts with the
// 16-bit length); 8 and 9 the "CHAR" block with its header.
Bytes encode_font(const FontFace& face, int version);

// Offset of glyph c's bytes within the data encode_font made: the glyph
// header (width, height, two unused bytes) in versions 5, 7, 8 and 9, the
// eight row bytes in 4 and 6.
long font_glyph_offset(const FontFace& face, int version, unsigned c);

// A demo font for a file version: digits and capitals in a few colours.
FontFace demo_font(int version);
// The demo font encoded for the version (FontDesc.data).
Bytes demo_font_data(int version);

}  // namespace writer
