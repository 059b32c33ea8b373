// Damaged room files: truncated at sampled lengths and with bytes changed at
// random (fixed seed). Loading, drawing the room, its mask and boxes, and
// drawing its objects in both modes must neither crash, hang nor reach
// outside a table, in every file version.
#include <random>

#include "rooms/bare_game.h"
#include "rooms/room_fixture.h"
#include "support/recorder.h"

namespace {

using writer::Bytes;

std::string room_file_name(int v) {
  if (v <= 4 || v == 6) return "01.LFL";
  if (v <= 7) return "DISK01.LEC";
  return v == 9 ? "GAME.SM1" : "GAME.001";
}

// Loads and draws whatever the room file now holds.
void exercise(rf::Game& g, BITMAP* b8) {
  if (!g.load(1)) return;
  for (bool mask : {false, true}) {
    view.mask.checked = mask;
    view.walkboxes.checked = mask;
    draw_room();
    rf::draw_room8(b8, 0);
    unsigned n = room.numobjs < 6 ? room.numobjs : 6;
    for (unsigned k = 0; k < n; k++) draw_object(k);
  }
  view.mask.checked = view.walkboxes.checked = false;
  set_clip_rect(background, 0, 0, BACKGROUND_W - 1, BACKGROUND_H - 1);
}

class DamagedRooms : public ::testing::TestWithParam<kvtest::Form> {};

TEST_P(DamagedRooms, NeverCrashOrHang) {
  const kvtest::Form v = GetParam();
  Recorder rec;
  rf::Game g(v, {writer::demo_room(v, 1, 77)});
  ASSERT_TRUE(g.loaded);
  const std::string path = g.path(room_file_name(v));
  const Bytes good = fx::read_file(path);
  ASSERT_FALSE(good.empty());
  rf::Bitmap8 b8(BACKGROUND_W, BACKGROUND_H);
  std::mt19937 rng(1234u + (unsigned)v);

  // Truncations: every length up to 48, then lengths spread over the file.
  std::vector<size_t> cuts;
  for (size_t n = 0; n < 48 && n < good.size(); n += 3) cuts.push_back(n);
  for (int i = 0; i < 60; i++) cuts.push_back(rng() % good.size());
  for (size_t n : cuts) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    ASSERT_TRUE(writer::write_file(path, Bytes(good.begin(), good.begin() + (long)n)));
    exercise(g, b8.b);
    ASSERT_EQ(fin, nullptr);
  }

  // Changed bytes: a few at a time, anywhere in the file.
  for (int round = 0; round < 150; round++) {
    Bytes bad = good;
    int changes = 1 + (int)(rng() % 4);
    for (int c = 0; c < changes; c++) bad[rng() % bad.size()] = (uint8_t)rng();
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(writer::write_file(path, bad));
    exercise(g, b8.b);
    ASSERT_EQ(fin, nullptr);
  }
  ASSERT_TRUE(writer::write_file(path, good));
  EXPECT_TRUE(g.load(1));
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, DamagedRooms, ::testing::ValuesIn(kvtest::every_form()),
                         kvtest::form_name);

// Table sizes taken from damaged headers: the big counts of boxes, objects
// and z-planes, and sizes smaller than a block header, in hand-made files.
TEST(DamagedRooms, HugeCountsAndTinyBlocks) {
  Recorder rec;
  bg::BareGame g(8, 1);
  // A room of 64 x 8 with a picture block whose strip table points nowhere,
  // plane blocks that claim to be huge, and an object 2000 pixels wide.
  Bytes imhd;
  bg::put16(imhd, 1);
  bg::put16(imhd, 3);
  bg::put32(imhd, 0);
  for (unsigned v : {0u, 0u, 2000u, 3000u}) bg::put16(imhd, v);
  Bytes smap = bg::big_block("SMAP", Bytes(8, 0xFF));
  Bytes zp = {'Z', 'P', '0', '1', 0x7F, 0xFF, 0xFF, 0xFF};
  Bytes rmhd;
  bg::put16(rmhd, 64);
  bg::put16(rmhd, 8);
  bg::put16(rmhd, 1);
  Bytes body = bg::cat({bg::big_block("RMHD", rmhd),
                        bg::big_block("RMIM", bg::big_block("IM00", bg::cat({smap, zp}))),
                        bg::big_block("OBIM", bg::cat({bg::big_block("IMHD", imhd),
                                                       bg::big_block("IM01", bg::cat({smap, zp}))}))});
  g.write("GAME.001", bg::big_disk({{1, bg::big_block("ROOM", body)}}));
  ASSERT_EQ(load_room_new(1), 1);
  EXPECT_EQ(room.objs[0].width, 2000);
  for (bool mask : {false, true}) {
    view.mask.checked = mask;
    draw_room();
    draw_object(0);
  }
  view.mask.checked = false;
  EXPECT_EQ(fin, nullptr);
}

}  // namespace
