// Damaged room files: truncated at sampled lengths and with bytes changed at
// random (fixed seed). Loading, drawing the room, its mask and boxes, and
// drawing its objects in both modes must neither crash, hang nor reach
// outside a table, in every file version.
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>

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

// Where two room states differ, for the failure message.
std::string room_difference(const RoomState& a, const RoomState& b) {
  for (unsigned n = 0; n < MAX_OBJECTS; n++)
    if (memcmp(&a.objs[n], &b.objs[n], sizeof a.objs[n]))
      return "object record " + std::to_string(n) + " (\"" + std::string(a.objs[n].name, strnlen(a.objs[n].name, NAME_SIZE)) +
             "\" #" + std::to_string(a.objs[n].id) + " against \"" +
             std::string(b.objs[n].name, strnlen(b.objs[n].name, NAME_SIZE)) + "\" #" + std::to_string(b.objs[n].id) + ")";
  if (memcmp(a.vga_pal, b.vga_pal, sizeof a.vga_pal) || a.has_palette != b.has_palette) return "the palette";
  const uint8_t *pa = (const uint8_t*)&a, *pb = (const uint8_t*)&b;
  for (size_t i = 0; i < sizeof a; i++)
    if (pa[i] != pb[i]) return "byte " + std::to_string(i) + " of the room state";
  return "";
}

// A damaged room is read the same whatever room was read before it: loaded
// after another room, after a state of leftovers, or first of all, it gives
// the same room state (the window, the export and the atlas show the same
// objects, places and colours, and -j 1 and -j 4 agree). Damage: 1 KiB (a
// quarter of the smaller files) zeroed at spread places of the room's
// file, and the file cut short there.
TEST_P(DamagedRooms, NothingOfTheRoomReadBefore) {
  const int v = GetParam();
  Recorder rec;
  std::vector<writer::RoomDesc> rooms = rf::Game::demo(v, 2, 31);
  rooms[1].disk = 2;
  rf::Game g(v, rooms);
  ASSERT_TRUE(g.loaded);
  const std::string name = v <= 4 || v == 6 ? "02.LFL" : v <= 7 ? "DISK02.LEC" : v == 9 ? "GAME.SM2" : "GAME.002";
  const std::string path = g.path(name);
  const Bytes good = fx::read_file(path);
  ASSERT_GT(good.size(), 1024u);
  const size_t zeroed = std::min<size_t>(1024, good.size() / 4);

  auto state = std::make_unique<RoomState>(), fresh = std::make_unique<RoomState>(),
       first = std::make_unique<RoomState>();
  ASSERT_TRUE(g.load(1));
  *first = room;

  std::vector<Bytes> damaged;
  for (double at : {0.2, 0.4, 0.55, 0.7, 0.85}) {
    Bytes b = good;
    const size_t from = (size_t)(at * (double)good.size());
    std::fill(b.begin() + (long)from, b.begin() + (long)std::min(from + zeroed, b.size()), 0);
    damaged.push_back(b);
    damaged.push_back(Bytes(good.begin(), good.begin() + (long)from));
  }
  for (size_t k = 0; k < damaged.size(); k++) {
    SCOPED_TRACE(std::string(k % 2 ? "cut" : "zeroed") + " at place " + std::to_string(k / 2));
    ASSERT_TRUE(writer::write_file(path, damaged[k]));
    // First of all, as a process that has read no room yet.
    memset(&room, 0, sizeof room);
    const bool loaded = g.load(2);
    *fresh = room;
    // After room 1, and after leftovers of every kind.
    ASSERT_TRUE(g.load(1));
    EXPECT_EQ(room_difference(room, *first), "") << "room 1 after the damaged room";
    EXPECT_EQ(g.load(2), loaded);
    if (loaded) {
      EXPECT_EQ(room_difference(room, *fresh), "") << "after room 1";
    }
    memset(&room, 0xA5, sizeof room);
    room.numobjs = 7;
    EXPECT_EQ(g.load(2), loaded);
    if (loaded) {
      EXPECT_EQ(room_difference(room, *fresh), "") << "after leftovers";
    }
    ASSERT_EQ(fin, nullptr);
  }
  ASSERT_TRUE(writer::write_file(path, good));
}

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
