// Truncated and corrupted fonts of every version with fonts: the drawing
// stops at the end of the font and of the file.
#include <allegro.h>
#include <gtest/gtest.h>

#include <random>

#include "viewer_fixture.h"
#include "viewers/font.h"
#include "writer/enc_font.h"

using namespace viewer_test;

TEST(FontDamage, TruncatedAndFlippedFontsNeverRunAway) {
  std::mt19937 rng(99);
  BITMAP* sheet = create_bitmap_ex(8, 320, 400);
  for (int version = 4; version <= 9; version++) {
    VersionScope scope(version);
    writer::Bytes whole = writer::encode_font(writer::demo_font(version), version);
    uint8_t key = version >= 8 ? DISK_KEY : 0;
    for (int k = 0; k < 20; k++) {
      size_t cut = rng() % whole.size();
      writer::Bytes part(whole.begin(), whole.begin() + (long)cut);
      OpenResource o(part, key, 0);
      long at = ftell(fin);
      uint32_t claimed = version >= 8 ? located_length(whole, 8) : whole[0] | (whole[1] << 8);
      FontSheet s = font_sheet(fin, claimed, sheet);
      EXPECT_LE(s.glyphs, 145);
      fseek(fin, at, SEEK_SET);
      font_sheet(fin, claimed, nullptr);
    }
    for (int k = 0; k < 60; k++) {
      writer::Bytes bad = whole;
      int flips = 1 + (int)(rng() % 6);
      for (int i = 0; i < flips; i++) bad[rng() % bad.size()] ^= (uint8_t)(1 + rng() % 255);
      OpenResource o(bad, key, k % 2 ? 0 : 500);
      uint32_t length = version >= 8 ? located_length(bad, 8) : bad[0] | (bad[1] << 8);
      font_sheet(fin, length, sheet);
    }
  }
  destroy_bitmap(sheet);
}

// Bits per pixel and glyph sizes at their largest, with a length that
// claims more than the file holds: reading ends at the end of the file.
TEST(FontDamage, HugeGlyphsEndAtTheEndOfTheFile) {
  VersionScope scope(7);
  writer::Bytes d(25, 0);
  d[21] = 255;
  d[22] = 255;
  for (int c = 0; c < 145; c++) writer::put32(d, 4 + 4 * 145);
  writer::put8(d, 255);
  writer::put8(d, 255);
  writer::put16(d, 0);
  d.resize(d.size() + 2000, 0xFF);
  writer::set16(d, 0, 0xFFFF);
  OpenResource o(d, 0, 0);
  FontSheet s = font_sheet(fin, 0xFFFF, nullptr);
  EXPECT_EQ(s.glyphs, 0);
}
