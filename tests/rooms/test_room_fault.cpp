// Rooms that cannot be shown, and what the core says of them for both front
// ends: a room whose file is cut short, one that holds only costumes (no
// picture block), one of another engine's layout (its header read as a room
// 730 pixels wide and 0 high). Nothing of the room shown before is taken for
// theirs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "rooms/bare_game.h"
#include "rooms/png_file.h"
#include "support/cli_run.h"
#include "support/recorder.h"
#include "writer/demo_room.h"

namespace {

using namespace bg;

writer::RoomDesc raw_room(unsigned number, const Bytes& children) {
  writer::RoomDesc r;
  r.number = number;
  r.raw = big_block("ROOM", children);
  return r;
}

Bytes header(unsigned w, unsigned h) {
  Bytes b;
  put16(b, w);
  put16(b, h);
  put16(b, 0);
  return big_block("RMHD", b);
}

// Rooms 1 (a real one), 2 (only a header), 3 (another engine's header: a
// 32-bit version 730 before the size), 4 (a real one, cut short by the end
// of its disk file, the last in it).
struct FaultGame {
  kvtest::TempDir dir;
  writer::GameDesc g;
  explicit FaultGame(int v) {
    g.version = v;
    g.rooms.push_back(writer::demo_room(v, 1, 3));
    Bytes later;
    put32(later, 730);
    put16(later, 320);
    put16(later, 200);
    g.rooms.push_back(raw_room(2, header(8, 8)));
    g.rooms.push_back(raw_room(3, big_block("RMHD", later)));
    g.rooms.push_back(writer::demo_room(v, 4, 3));
    std::string err;
    EXPECT_TRUE(writer::write_game(g, dir.path, &err)) << err;
    // The disk file ends inside room 4's block header.
    std::string disk = dir.path + (v == 8 ? "GAME.001" : "GAME.SM1");
    Bytes all = kvtest::read_file(disk);
    size_t size = writer::room_block(g.rooms[3], v).size();
    EXPECT_EQ(truncate(disk.c_str(), (off_t)(all.size() - size - 4)), 0);
  }
};

TEST(RoomFault, WhatCannotBeShownIsSaidAndNothingOfTheRoomBeforeShows) {
  for (int v : {8, 9}) {
    SCOPED_TRACE("version " + std::to_string(v));
    FaultGame f(v);
    Recorder rec;
    ASSERT_EQ(load_game(f.dir.path.c_str()), 1) << rec.last_alert();
    for (unsigned r : {2u, 3u, 4u}) {
      SCOPED_TRACE("room " + std::to_string(r));
      ASSERT_EQ(load_room(1), 1);
      ASSERT_EQ(room_fault(), nullptr);
      ASSERT_GT(room.numobjs, 0u);
      ASSERT_EQ(load_room(r), 1) << rec.last_alert();
      ASSERT_NE(room_fault(), nullptr);
      EXPECT_STREQ(room_fault(), "the room has no picture");
      EXPECT_EQ(room.picoff, -1) << "no picture position of room 1";
      // Room 3's header counts 320 objects (the table keeps 256), none with
      // a picture; the others have none.
      EXPECT_EQ(room.numobjs, r == 3 ? 256u : 0u) << "no objects of room 1";
      EXPECT_FALSE(object_has_picture(0));
    }
    EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();

    // korvane-cli says the same for each and writes their objects' files no more.
    kvtest::TempDir out;
    kvtest::RunResult x = kvtest::cli({"export", f.dir.path, out.path, "--only", "rooms"});
    EXPECT_EQ(x.code, 1);
    EXPECT_EQ(x.err,
              "korvane-cli: ROOM002.png: the room has no picture\n"
              "korvane-cli: ROOM003.png: the room has no picture\n"
              "korvane-cli: ROOM004.png: the room has no picture\n");
  }
}

// A room of the versions drawn in their room palette whose palette block is
// missing or too short for its 768 bytes: both front ends say "the room has
// no palette" (the export a failure, once, exit 1), and it is drawn, and
// written, in the grey ramp, whatever room came before; -j 1 and -j 4 write
// the same pictures.
TEST(RoomFault, ARoomWithoutItsPaletteIsDrawnInGreys) {
  for (int v : {5, 6, 7, 8, 9}) {
    for (unsigned size : {0u, 300u}) {
      SCOPED_TRACE("version " + std::to_string(v) + ", palette of " + std::to_string(size) + " bytes");
      kvtest::TempDir dir;
      writer::GameDesc g;
      g.version = v;
      g.rooms = {writer::demo_room(v, 1, 3), writer::demo_room(v, 2, 3), writer::demo_room(v, 3, 3)};
      for (writer::RoomDesc& r : g.rooms) r.objects.clear();
      g.rooms[1].palette_size = size;
      std::string err;
      ASSERT_TRUE(writer::write_game(g, dir.path, &err)) << err;
      Recorder rec;
      ASSERT_EQ(load_game(dir.path.c_str()), 1) << rec.last_alert();
      ASSERT_EQ(load_room(1), 1);
      EXPECT_EQ(room_palette_fault(), nullptr);
      ASSERT_EQ(load_room(2), 1);
      EXPECT_EQ(room_fault(), nullptr) << "its picture is still shown";
      // Version 5 draws in the EGA colours whatever palette its rooms carry.
      EXPECT_STREQ(room_palette_fault(), v >= 6 ? "the room has no palette" : nullptr);
      for (int i = 0; i < 256; i++)
        ASSERT_TRUE(room.vga_pal[i].r == i && room.vga_pal[i].g == i && room.vga_pal[i].b == i) << i;
      if (v == 5) continue;

      std::map<std::string, Bytes> first;
      for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        kvtest::TempDir out;
        kvtest::RunResult x = kvtest::cli({"export", dir.path, out.path, "--only", "rooms", "-j", jobs});
        EXPECT_EQ(x.code, 1);
        EXPECT_EQ(x.err, "korvane-cli: ROOM002: the room has no palette\n");
        Png png;
        ASSERT_TRUE(read_png(out + "ROOM002.png", &png));
        for (size_t i = 0; i < png.pal.size(); i++)
          ASSERT_TRUE(png.pal[i].red == i && png.pal[i].green == i && png.pal[i].blue == i) << i;
        std::map<std::string, Bytes> files;
        for (const char* name : {"ROOM001.png", "ROOM002.png", "ROOM003.png"}) files[name] = kvtest::read_file(out + name);
        if (first.empty())
          first = files;
        else
          EXPECT_TRUE(files == first) << "-j 4 wrote other pictures";
      }
    }
  }
}

// The small-block rooms: a room without a picture block.
TEST(RoomFault, SmallBlockRoomWithoutAPicture) {
  Recorder rec;
  BareGame g(5, 2);
  Bytes hd;
  put16(hd, 320);
  put16(hd, 144);
  put16(hd, 0);
  g.write("DISK01.LEC", small_disk({{2, small_block("RO", small_block("HD", hd))}}));
  memset(&room, 0, sizeof room);
  room.picoff = 500;
  ASSERT_EQ(load_room_000(2), 1) << rec.last_alert();
  EXPECT_STREQ(room_fault(), "the room has no picture");
}

}  // namespace
