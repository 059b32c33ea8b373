// The game file reader: keyed little-endian reads, byte order reversal, and
// the names of the files that hold a room.
#include <gtest/gtest.h>

#include <cstring>

#include "gamedata/fixtures.h"
#include "gamedata/game.h"

namespace {

// Opens a file holding `bytes`.
FILE* file_of(const fx::TempDir& d, const writer::Bytes& bytes) {
  // The write's result is not checked here: if no file comes of it, fopen gives a null pointer,
  // which the caller has to test for. The caller also closes the file.
  std::string p = d + "bytes";
  writer::write_file(p, bytes);
  return fopen(p.c_str(), "rb");
}

// Copies the key pair when it is constructed and puts it back when the scope ends, so the restore
// also happens when a failed ASSERT returns from the test early.
struct KeyGuard {
  uint8_t crypt = lucas_crypt, old = old_crypt;
  ~KeyGuard() {
    lucas_crypt = crypt;
    old_crypt = old;
  }
};

TEST(Reader, KeyedLittleEndianReads) {
  fx::TempDir d;
  KeyGuard keep;
  for (uint8_t key : {0x00, 0x69, 0xFF}) {
    SCOPED_TRACE(key);
    lucas_crypt = key;
    // Eleven bytes, read in order: 34 12 gives 0x1234, 78 56 34 12 gives 0x12345678, then four tag
    // letters and one last byte.
    writer::Bytes b = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 'R', 'O', 'O', 'M', 0xAB};
    writer::xor_bytes(b, key);
    FILE* f = file_of(d, b);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(lucas_read_int(f), 0x1234u);
    EXPECT_EQ(lucas_read_long(f), 0x12345678u);
    // One byte longer than the tag and its terminator: the terminator belongs in tag[4], and
    // tag[5] must keep its 'x'.
    char tag[6];
    memset(tag, 'x', sizeof tag);
    lucas_read_head(f, tag, 4);
    EXPECT_STREQ(tag, "ROOM");
    EXPECT_EQ(tag[5], 'x');
    EXPECT_EQ(lucas_read_char(f), 0xAB);
    // The end flag is set only by a read that finds nothing, not by reading the last byte.
    EXPECT_FALSE(feof(f));
    // At the end of the file the readers give 0 and the end is flagged.
    EXPECT_EQ(lucas_read_char(f), 0);
    EXPECT_TRUE(feof(f));
    EXPECT_EQ(lucas_read_long(f), 0u);
    fclose(f);
  }
}

TEST(Reader, NoFileReadsAsZero) {
  KeyGuard keep;
  // A key other than 0, so that a result of 0 shows the key was not applied to a missing byte.
  lucas_crypt = 0x69;
  EXPECT_EQ(lucas_read_char(nullptr), 0);
  EXPECT_EQ(lucas_read_int(nullptr), 0u);
  EXPECT_EQ(lucas_read_long(nullptr), 0u);
  char tag[5] = {'a', 'b', 'c', 'd', 'e'};
  lucas_read_head(nullptr, tag, 4);
  for (char c : tag) EXPECT_EQ(c, 0);
}

TEST(Reader, FlipReversesTheBytes) {
  EXPECT_EQ(flip(0x12345678u), 0x78563412u);
  EXPECT_EQ(flip(0x000000FFu), 0xFF000000u);
  EXPECT_EQ(flip(flip(0xDEADBEEFu)), 0xDEADBEEFu);
}

TEST(Reader, RoomFileNames) {
  int8_t v0 = version;
  std::string dir0 = game_dir, name0 = game_name;
  char pre0[2] = {pre[0], pre[1]};
  uint8_t r5 = idx.rooms[5], r12 = idx.rooms[12];
  // From version 8 on the prefix is followed by the unpadded disk number, so "00" and disk 10 give
  // "0010". Versions 5 and 7 name the disk; the cases of versions 3 and 6 name the room itself, in
  // at least two digits.
  struct Case {
    int v;
    const char* pre;
    unsigned room;
    uint8_t disk;
    const char* name;
  } cases[] = {
      {8, "00", 5, 1, "/g/GAME.001"},   {9, "SM", 5, 2, "/g/GAME.SM2"},
      {8, "00", 5, 10, "/g/GAME.0010"}, {5, "00", 12, 3, "/g/DISK03.LEC"},
      {7, "00", 12, 0, "/g/DISK00.LEC"}, {3, "00", 7, 0, "/g/07.LFL"},
      {3, "00", 123, 0, "/g/123.LFL"},  {6, "00", 5, 0, "/g/05.LFL"},
  };
  snprintf(game_dir, sizeof game_dir, "/g/");
  snprintf(game_name, sizeof game_name, "GAME");
  for (const Case& c : cases) {
    version = (int8_t)c.v;
    pre[0] = c.pre[0];
    pre[1] = c.pre[1];
    idx.rooms[c.room] = c.disk;
    // No such file is expected under /g/, so opening fails, but the name that was tried stays in
    // `file`.
    EXPECT_EQ(open_room(c.room), nullptr);
    EXPECT_STREQ(file, c.name);
  }
  version = v0;
  snprintf(game_dir, sizeof game_dir, "%s", dir0.c_str());
  snprintf(game_name, sizeof game_name, "%s", name0.c_str());
  pre[0] = pre0[0];
  pre[1] = pre0[1];
  idx.rooms[5] = r5;
  idx.rooms[12] = r12;
}

TEST(Reader, CheckRoomLooksOnlyWhereARoomCanBe) {
  fx::TempDir d;
  for (const char* n : {"97.LFL", "98.LFL", "123.LFL", "07.lfl"})
    ASSERT_TRUE(writer::write_file(d + n, {1}));
  // The ASSERTs above come before any global is changed, so their early return leaves nothing to
  // restore.
  int8_t v0 = version;
  std::string dir0 = game_dir;
  snprintf(game_dir, sizeof game_dir, "%s", d.path.c_str());
  // Files for rooms 98 and 123 exist and must still be refused. Room 7 is found through the
  // lower-case "07.lfl", while room 8 has no file at all.
  struct Case {
    int v;
    unsigned room;
    int want;
  } cases[] = {{4, 97, 1}, {4, 98, 0}, {3, 123, 0}, {6, 98, 0}, {1, 7, 1}, {2, 8, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.v) + "/" + std::to_string(c.room));
    version = (int8_t)c.v;
    EXPECT_EQ(check_room(c.room), c.want);
  }
  version = v0;
  snprintf(game_dir, sizeof game_dir, "%s", dir0.c_str());
}

}  // namespace
