// The font drawing core: fonts encoded by the writer lay out and draw to
// exactly their glyphs in every file version with fonts; the layout rules
// (wrap, base line, glyph bounds) and the colours.
#include <allegro.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "rooms/room.h"
#include "viewer_fixture.h"
#include "viewers/font.h"
#include "writer/enc_font.h"

using namespace viewer_test;
using writer::FontFace;
using writer::Picture;

namespace {

uint8_t font_key(int version) { return version >= 8 ? DISK_KEY : 0; }

// The length the locator returns for a font: the first word of the font
// file (versions 4 to 7), the "CHAR" block's size (8, 9).
uint32_t font_length(const writer::Bytes& data, int version) {
  if (version >= 8) return located_length(data, 8);
  return data[0] | (data[1] << 8);
}

struct OpenFont {
  OpenResource file;
  uint32_t length;
  OpenFont(const writer::Bytes& data, int version, size_t trailer = 300)
      : file(data, font_key(version), trailer), length(font_length(data, version)) {}
};

// The sheet the glyphs should give: side by side, wrapping before a glyph
// that would pass column 320, bottoms on the line's base line.
struct Expected {
  std::vector<uint8_t> pixels;  // 320 x height
  int height = 0;
  int glyphs = 0;
};

Expected lay_out(const FontFace& s, unsigned max_glyphs) {
  Expected e;
  int line = (int)s.line_height;
  int x = 0, y = 0;
  struct Placed {
    const Picture* g;
    int x, y;
  };
  std::vector<Placed> placed;
  for (unsigned c = 0; c < s.glyphs.size() && c < max_glyphs; c++) {
    const Picture& g = s.glyphs[c];
    if (x + (int)g.width > 320) {
      x = 0;
      y += line + 1;
    }
    placed.push_back({&g, x, y});
    e.height = std::max(e.height, y + line);
    x += (int)g.width;
    e.glyphs++;
  }
  e.pixels.assign(320 * (size_t)e.height, 0);
  for (const Placed& p : placed)
    for (unsigned r = 0; r < p.g->height; r++)
      for (unsigned q = 0; q < p.g->width; q++) {
        int px = p.x + (int)q, py = p.y + (int)r + line - (int)p.g->height;
        uint8_t v = p.g->at(q, r);
        if (v && px >= 0 && px < 320 && py >= 0 && py < e.height) e.pixels[py * 320 + px] = v;
      }
  return e;
}

Picture random_glyph(std::mt19937& rng, unsigned w, unsigned h, unsigned bits) {
  Picture g;
  g.width = w;
  g.height = h;
  unsigned values = bits >= 8 ? 256 : 1u << bits;
  for (unsigned i = 0; i < w * h; i++) g.pixels.push_back(rng() % 3 ? (uint8_t)(rng() % values) : 0);
  return g;
}

int sheet_differences(const Bitmap8& bmp, const Expected& e) {
  int wrong = 0;
  for (int y = 0; y < e.height; y++)
    for (int x = 0; x < 320; x++)
      if (bmp.at(x, y) != e.pixels[y * 320 + x] && wrong++ < 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << bmp.at(x, y) << " instead of "
                      << (int)e.pixels[y * 320 + x];
  return wrong;
}

struct FontCase {
  int version;
  unsigned bits;
  unsigned line_height;
};

class FontRoundTrip : public ::testing::TestWithParam<FontCase> {};

}  // namespace

TEST_P(FontRoundTrip, SheetHoldsExactlyTheEncodedGlyphs) {
  const FontCase t = GetParam();
  VersionScope scope(t.version);
  std::mt19937 rng(77 + t.version * 13 + t.bits);
  FontFace s;
  s.bits = t.bits;
  s.line_height = t.line_height;
  bool small = t.version == 4 || t.version == 6;
  for (int c = 0; c < 90; c++) {
    unsigned w = small ? 8 : 1 + rng() % 24;
    unsigned h = small ? 8 : 1 + rng() % t.line_height;
    s.glyphs.push_back(random_glyph(rng, w, h, small ? 1 : t.bits));
  }
  s.bitmap_offset = 11;
  Expected e = lay_out(s, 1000);
  ASSERT_GT(e.height, 2 * (int)t.line_height) << "the glyphs fill several lines";

  OpenFont f(writer::encode_font(s, t.version), t.version);
  FontSheet measured = font_sheet(fin, f.length, nullptr);
  EXPECT_EQ(measured.glyphs, e.glyphs);
  EXPECT_EQ(measured.height, e.height);
  EXPECT_EQ(measured.bits, small ? 1 : (int)t.bits);
  EXPECT_EQ(measured.line_height, small ? 8 : (int)t.line_height);

  fseek(fin, f.file.at, SEEK_SET);
  Bitmap8 bmp(320, e.height);
  FontSheet drawn = font_sheet(fin, f.length, bmp.bmp);
  EXPECT_EQ(drawn.glyphs, e.glyphs);
  EXPECT_EQ(sheet_differences(bmp, e), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryVersionWithFonts, FontRoundTrip,
                         ::testing::Values(FontCase{4, 1, 8}, FontCase{6, 1, 8}, FontCase{5, 1, 8},
                                           FontCase{5, 2, 12}, FontCase{7, 3, 10},
                                           FontCase{7, 4, 16}, FontCase{8, 1, 9},
                                           FontCase{8, 2, 14}, FontCase{9, 5, 11},
                                           FontCase{9, 8, 13}),
                         [](const ::testing::TestParamInfo<FontCase>& i) {
                           return "v" + std::to_string(i.param.version) + "_" +
                                  std::to_string(i.param.bits) + "bit";
                         });

namespace {

Picture solid(unsigned w, unsigned h, uint8_t v) {
  Picture g;
  g.width = w;
  g.height = h;
  g.pixels.assign(w * h, v);
  return g;
}

}  // namespace

// A glyph that would pass column 320 starts the next line; one that ends
// exactly at 320 stays.
TEST(FontLayout, WrapsOnlyPastTheViewWidth) {
  VersionScope scope(5);
  struct Case {
    unsigned lead_width, lead_count;  // glyphs before the one tested
    int x, y;                         // where the tested glyph's top-left lands
  };
  const Case cases[] = {{12, 26, 0, 11}, {10, 31, 310, 0}};  // x 312 wraps; x 310 stays
  for (const Case& c : cases) {
    FontFace s;
    s.bits = 1;
    s.line_height = 10;
    for (unsigned i = 0; i < c.lead_count; i++) s.glyphs.push_back(solid(c.lead_width, 10, 0));
    s.glyphs.push_back(solid(10, 10, 1));
    OpenFont f(writer::encode_font(s, 5), 5);
    Bitmap8 bmp(330, 40);
    FontSheet sheet = font_sheet(fin, f.length, bmp.bmp);
    EXPECT_EQ(sheet.glyphs, (int)c.lead_count + 1);
    EXPECT_EQ(bmp.at(c.x, c.y), 1) << "lead width " << c.lead_width;
    EXPECT_EQ(bmp.at(c.x + 9, c.y + 9), 1);
    EXPECT_EQ(bmp.at(c.x + 10, c.y), 0);
    EXPECT_EQ(sheet.height, c.y + 10);
  }
}

// Glyphs stand on the line's base line: one 6 high in a font of line height
// 10 occupies rows 4 to 9.
TEST(FontLayout, ShortGlyphsStandOnTheBaseLine) {
  VersionScope scope(7);
  FontFace s;
  s.bits = 2;
  s.line_height = 10;
  s.glyphs = {solid(3, 6, 2), solid(2, 10, 1)};
  OpenFont f(writer::encode_font(s, 7), 7);
  Bitmap8 bmp(320, 20);
  font_sheet(fin, f.length, bmp.bmp);
  for (int y = 0; y < 12; y++) EXPECT_EQ(bmp.at(1, y), y >= 4 && y <= 9 ? 2 : 0) << "row " << y;
  EXPECT_EQ(bmp.at(3, 0), 1);
  EXPECT_EQ(bmp.at(4, 9), 1);
}

// How many glyphs are drawn: at most 145 in the newer fonts, whatever the
// length; at most 256 in the 8-by-8 fonts, and only those whose eight bytes
// lie within the font's length.
TEST(FontLayout, GlyphBounds) {
  for (int version : {5, 9}) {
    VersionScope scope(version);
    FontFace s;
    s.bits = 1;
    s.line_height = 4;
    for (int c = 0; c < 150; c++) s.glyphs.push_back(solid(2, 2, 1));
    OpenFont f(writer::encode_font(s, version), version);
    EXPECT_EQ(font_sheet(fin, f.length, nullptr).glyphs, 145) << "version " << version;
  }
  for (int version : {4, 6}) {
    VersionScope scope(version);
    FontFace s;
    for (int c = 0; c < 300; c++) s.glyphs.push_back(solid(8, 8, c % 2));
    s.bitmap_offset = 9;
    writer::Bytes data = writer::encode_font(s, version);
    {
      OpenFont f(data, version);
      EXPECT_EQ(font_sheet(fin, f.length, nullptr).glyphs, 256) << "version " << version;
    }
    // A length that ends inside glyph 20 (glyph c needs 8c + 9 + 8 bytes).
    for (unsigned length : {8u * 20 + 9 + 8, 8u * 20 + 9 + 7, 8u * 20 + 9 + 9}) {
      writer::Bytes cut = data;
      writer::set16(cut, 0, length);
      OpenFont f(cut, version);
      int expect = length >= 8 * 20 + 9 + 8 ? 21 : 20;
      EXPECT_EQ(font_sheet(fin, f.length, nullptr).glyphs, expect) << "length " << length;
    }
  }
}

// Colours in the room bitmap: value v in ega_pal colour v times 4, 0 left
// transparent; values of 32 and more go round the 32 colours.
TEST(FontColours, ValuesTakeEgaColoursTimesFour) {
  for (int version : {6, 8}) {
    VersionScope scope(version);
    for (int i = 0; i < 256; i++) room.vga_pal[i] = {1, 2, 3, 0};  // never used for fonts
    FontFace s;
    Picture g;
    if (version == 6) {
      g = solid(8, 8, 0);
      g.pixels[0] = 1;
    } else {
      s.bits = 8;
      s.line_height = 1;
      g.width = 4;
      g.height = 1;
      g.pixels = {2, 0, 200, 33};
    }
    s.glyphs = {g};
    OpenFont f(writer::encode_font(s, version), version);
    BITMAP* b = create_bitmap_ex(16, 320, 8);
    clear_to_color(b, 0x1234);
    font_sheet(fin, f.length, b);
    auto ega = [](int i) {
      return makecol16(ega_pal[i].r * 4, ega_pal[i].g * 4, ega_pal[i].b * 4);
    };
    if (version == 6) {
      EXPECT_EQ(getpixel(b, 0, 0), ega(1));
      EXPECT_EQ(getpixel(b, 1, 0), 0x1234);
    } else {
      EXPECT_EQ(getpixel(b, 0, 0), makecol16(0, 168, 0));  // EGA colour 2
      EXPECT_EQ(getpixel(b, 1, 0), 0x1234);
      EXPECT_EQ(getpixel(b, 2, 0), ega(200 % 32));
      EXPECT_EQ(getpixel(b, 3, 0), ega(1));
    }
    destroy_bitmap(b);
  }
}

// A two-bit pixel 1, 0 is value 2.
TEST(FontColours, TwoBitPixelsReadMostSignificantBitFirst) {
  VersionScope scope(5);
  // Header as the viewer reads it: bits at 21, line height at 22, offsets
  // from 25 counted from 21.
  writer::Bytes d(25, 0);
  d[21] = 2;
  d[22] = 1;
  writer::put32(d, 12);  // glyph 0 at 21 + 12 = 33
  writer::put32(d, 0xFFFFFFFFu);
  writer::put8(d, 4);      // width 4
  writer::put8(d, 1);      // height 1
  writer::put16(d, 0);
  writer::put8(d, 0x9C);   // 10 01 11 00: values 2, 1, 3, 0
  writer::set16(d, 0, (unsigned)d.size());
  OpenFont f(d, 5);
  Bitmap8 bmp(8, 1, 0xEE);
  EXPECT_EQ(font_sheet(fin, f.length, bmp.bmp).glyphs, 1);
  EXPECT_EQ(bmp.at(0, 0), 2);
  EXPECT_EQ(bmp.at(1, 0), 1);
  EXPECT_EQ(bmp.at(2, 0), 3);
  EXPECT_EQ(bmp.at(3, 0), 0xEE);
}

// The bit reader: getbit(0) makes the next bit come from a fresh byte.
TEST(FontBits, GetbitReadsMostSignificantFirstAndRestartsOnZero) {
  VersionScope scope(5);
  OpenResource o({0xA0, 0xFF}, 0, 0);
  EXPECT_EQ(getbit(0), -1);
  EXPECT_EQ(getbit(-1), 1);
  EXPECT_EQ(getbit(-1), 0);
  EXPECT_EQ(getbit(-1), 1);
  EXPECT_EQ(getbit(0), -1);
  EXPECT_EQ(getbit(-1), 1);  // from the second byte
}
