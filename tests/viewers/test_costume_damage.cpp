// Truncated and corrupted costumes of every file version: the header, the
// walk and the decoder stop at the end of the data, whatever the bytes say.
#include <allegro.h>
#include <gtest/gtest.h>

#include <random>

#include "viewer_fixture.h"
#include "viewers/costume.h"
#include "writer/enc_costume.h"

using namespace viewer_test;

namespace {

// Decodes every picture the walk finds into a small bitmap.
void walk_all(uint32_t length) {
  CostumeLayout cl;
  costume_layout(fin, length, &cl);
  Bitmap8 bmp(64, 64);
  for (unsigned j = 0; j < cl.entries; j++) {
    int w, h;
    costume_frame(fin, cl, j, bmp.bmp, &w, &h);
  }
}

}  // namespace

TEST(CostumeDamage, TruncatedAndFlippedCostumesNeverRunAway) {
  std::mt19937 rng(4242);
  for (int version = 1; version <= 9; version++) {
    VersionScope scope(version);
    writer::CostumeDesc d = writer::demo_costume(version);
    writer::Bytes whole = wrap_resource(writer::encode_costume(d, version), version);
    uint32_t length = located_length(whole, version);
    // Cuts at sampled lengths: the file ends inside the costume, while the
    // length still claims all of it.
    for (int k = 0; k < 24; k++) {
      size_t cut = rng() % whole.size();
      writer::Bytes part(whole.begin(), whole.begin() + (long)cut);
      OpenResource o(part, game_key(version), 0);
      walk_all(length);
    }
    // Flipped bytes, the file intact.
    for (int k = 0; k < 60; k++) {
      writer::Bytes bad = whole;
      int flips = 1 + (int)(rng() % 6);
      for (int i = 0; i < flips; i++) bad[rng() % bad.size()] ^= (uint8_t)(1 + rng() % 255);
      OpenResource o(bad, game_key(version), k % 2 ? 0 : 64);
      walk_all(located_length(bad, version));
    }
  }
}

// Code bytes that paint nothing (an escape to a run of 0) until the file
// ends: the decoder stops at the end instead of reading zeros for ever.
TEST(CostumeDamage, EndlessEmptyRunsStopAtTheEnd) {
  VersionScope scope(5);
  writer::Bytes data = {0, 0x58};
  for (int i = 0; i < 16; i++) writer::put8(data, i);
  writer::put16(data, 0);
  unsigned min = 6 + (unsigned)data.size() + 32;
  for (int i = 0; i < 16; i++) writer::put16(data, min);
  writer::put16(data, min + 2);
  writer::put16(data, 1000);  // width
  writer::put16(data, 1000);  // height
  data.resize(data.size() + 8 + 40, 0);  // skipped bytes, then code 0x00 0x00 ...
  writer::Bytes wrapped = wrap_resource(data, 5);
  // The length claims far more than the file holds.
  writer::set32(wrapped, 0, 0x7FFFFFF0u);
  OpenResource o(wrapped, game_key(5), 0);
  CostumeLayout cl;
  ASSERT_TRUE(costume_layout(fin, 0x7FFFFFF0u, &cl));
  ASSERT_EQ(cl.entries, 1u);
  Bitmap8 bmp(8, 8, 0xEE);
  int w, h;
  EXPECT_TRUE(costume_frame(fin, cl, 0, bmp.bmp, &w, &h));
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(bmp.at(0, 0), 0xEE);
}

// A header cut short gives no entries.
TEST(CostumeDamage, HeaderPastTheEndGivesNoEntries) {
  for (int version : {1, 3, 5, 8, 9}) {
    VersionScope scope(version);
    writer::Bytes whole = wrap_resource(writer::encode_costume(writer::demo_costume(version), version), version);
    writer::Bytes part(whole.begin(), whole.begin() + 12);
    OpenResource o(part, game_key(version), 0);
    CostumeLayout cl;
    EXPECT_FALSE(costume_layout(fin, located_length(whole, version), &cl));
    EXPECT_EQ(cl.entries, 0u);
  }
}
