#include "writer/enc_font.h"

namespace writer {

namespace {

bool small_font(int version) { return version == 4 || version == 6; }

// Offset of the font's start P within the data: 8 past the "CHAR" header.
long font_start(int version) { return version >= 8 ? 8 : 0; }

struct Built {
  Bytes data;
  std::vector<long> glyph_at;
};

Built build(const FontFace& s, int version) {
  Built out;
  Bytes& font = out.data;  // from P on
  if (small_font(version)) {
    unsigned o = s.bitmap_offset < 7 ? 7 : s.bitmap_offset;
    font.assign(o, 0);
    font[6] = (uint8_t)o;
    for (const Picture& g : s.glyphs) {
      out.glyph_at.push_back((long)font.size());
      for (unsigned y = 0; y < 8; y++) {
        unsigned b = 0;
        for (unsigned x = 0; x < 8; x++)
          if (x < g.width && y < g.height && g.at(x, y)) b |= 0x80u >> x;
        put8(font, b);
      }
    }
    set16(font, 0, (unsigned)font.size());
    return out;
  }

  size_t n = s.glyphs.size();
  // The offset table ends with an offset past the font where fewer than the
  // 145 glyphs the viewer can draw are given.
  size_t slots = n < 145 ? n + 1 : n;
  font.assign(25 + 4 * slots, 0);
  font[21] = (uint8_t)s.bits;
  font[22] = (uint8_t)s.line_height;
  for (size_t c = 0; c < n; c++) {
    const Picture& g = s.glyphs[c];
    long at = (long)font.size();
    out.glyph_at.push_back(at);
    set32(font, 25 + 4 * c, (uint32_t)(at - 21));
    put8(font, g.width);
    put8(font, g.height);
    put16(font, 0);
    // Pixels row by row, each value `bits` bits wide, most significant bit
    // first; each glyph starts on a fresh byte.
    unsigned acc = 0, used = 0;
    for (unsigned y = 0; y < g.height; y++)
      for (unsigned x = 0; x < g.width; x++)
        for (int b = (int)s.bits - 1; b >= 0; b--) {
          acc = (acc << 1) | ((g.at(x, y) >> b) & 1u);
          if (++used == 8) {
            put8(font, acc);
            acc = used = 0;
          }
        }
    if (used) put8(font, acc << (8 - used));
  }
  if (slots > n) set32(font, 25 + 4 * n, 0xFFFFFFFFu);
  if (version >= 8) {
    out.data = big_block("CHAR", font);
    for (long& at : out.glyph_at) at += font_start(version);
  } else {
    set16(font, 0, (unsigned)font.size());
  }
  return out;
}

// 5 by 7 shapes of the digits and capitals, one row per byte, bit 4 leftmost.
const char* const shapes =
    "0\x0e\x11\x13\x15\x19\x11\x0e"
    "1\x04\x0c\x04\x04\x04\x04\x0e"
    "2\x0e\x11\x01\x02\x04\x08\x1f"
    "3\x1f\x02\x04\x02\x01\x11\x0e"
    "A\x0e\x11\x11\x1f\x11\x11\x11"
    "B\x1e\x11\x11\x1e\x11\x11\x1e"
    "C\x0e\x11\x10\x10\x10\x11\x0e"
    "K\x11\x12\x14\x18\x14\x12\x11"
    "O\x0e\x11\x11\x11\x11\x11\x0e"
    "R\x1e\x11\x11\x1e\x14\x12\x11";

}  // namespace

Bytes encode_font(const FontFace& face, int version) { return build(face, version).data; }

long font_glyph_offset(const FontFace& face, int version, unsigned c) {
  Built b = build(face, version);
  return c < b.glyph_at.size() ? b.glyph_at[c] : -1;
}

FontFace demo_font(int version) {
  FontFace s;
  bool small = small_font(version);
  // Newer fonts get two bits per pixel: a coloured letter with a shadow.
  s.bits = small ? 1 : 2;
  s.line_height = small ? 8 : 9;
  for (const char* p = shapes; *p; p += 8) {
    Picture g;
    g.width = small ? 8 : 6;
    g.height = small ? 8 : 8;
    g.pixels.assign(g.width * g.height, 0);
    for (unsigned y = 0; y < 7; y++)
      for (unsigned x = 0; x < 5; x++)
        if ((uint8_t)p[1 + y] & (0x10 >> x)) {
          g.pixels[y * g.width + x] = small ? 1 : 3;
          if (!small && g.pixels[(y + 1) * g.width + x + 1] == 0)
            g.pixels[(y + 1) * g.width + x + 1] = 1;
        }
    s.glyphs.push_back(g);
  }
  return s;
}

Bytes demo_font_data(int version) { return encode_font(demo_font(version), version); }

}  // namespace writer
