// The object raw save: the object's code block as the game file holds it,
// key undone, and the alerts of its failures.
#include <sys/stat.h>

#include <algorithm>

#include "rooms/bare_game.h"
#include "rooms/room_fixture.h"
#include "support/recorder.h"

namespace {

using writer::Bytes;

// The game file the room lives in, unscrambled.
Bytes room_file_bytes(const rf::Game& g, int v, unsigned number) {
  char name[64];
  if (v <= 4 || v == 6)
    snprintf(name, sizeof name, "%.2u.LFL", number);
  else if (v <= 7)
    snprintf(name, sizeof name, "DISK01.LEC");
  else
    snprintf(name, sizeof name, "GAME.%s1", v == 9 ? "SM" : "00");
  Bytes b = fx::read_file(g.path(name));
  writer::xor_bytes(b, bg::game_key(v));
  return b;
}

// The code block at `at`: classic blocks count their length in their first
// word, small blocks in a little-endian long, big blocks big-endian at 4.
Bytes block_at(const Bytes& f, int v, size_t at) {
  size_t n;
  if (v <= 4)
    n = f[at] | f[at + 1] << 8;
  else if (v <= 7)
    n = f[at] | f[at + 1] << 8 | f[at + 2] << 16 | (size_t)f[at + 3] << 24;
  else
    n = (size_t)f[at + 4] << 24 | f[at + 5] << 16 | f[at + 6] << 8 | f[at + 7];
  return Bytes(f.begin() + (long)at, f.begin() + (long)(at + n));
}

class ObjectRaw : public ::testing::TestWithParam<kvtest::Form> {};

TEST_P(ObjectRaw, WritesTheWholeCodeBlock) {
  const kvtest::Form v = GetParam();
  Recorder rec;
  rf::Game g(v, rf::Game::demo(v, 2, 9));
  fx::TempDir out;
  for (const auto& r : g.desc.rooms) {
    ASSERT_TRUE(g.load(r.number));
    Bytes file = room_file_bytes(g, v, r.number);
    for (unsigned k = 0; k < room.numobjs; k++) {
      SCOPED_TRACE("room " + std::to_string(r.number) + " object " + std::to_string(k));
      const ObjectRecord& o = room.objs[k];
      ASSERT_GE(o.codeblock, 0);
      std::string path = out + ("OBJECT." + std::to_string(o.id));
      ASSERT_EQ(save_object_raw(k, path.c_str()), 1) << rec.last_alert();
      Bytes got = fx::read_file(path);
      EXPECT_EQ(got, block_at(file, v, (size_t)o.codeblock));
      // The block begins with its own header: the length word of a classic
      // code block, an "OC" small block, an "OBCD" big block.
      ASSERT_GE(got.size(), 8u);
      if (v <= 4) {
        EXPECT_EQ((size_t)(got[0] | got[1] << 8), got.size());
      } else if (v <= 7) {
        EXPECT_EQ(std::string(got.begin() + 4, got.begin() + 6), "OC");
      } else {
        EXPECT_EQ(std::string(got.begin(), got.begin() + 4), "OBCD");
      }
      // The block holds the object's name and code.
      const std::string& name = r.objects[k].name;
      EXPECT_NE(std::search(got.begin(), got.end(), name.begin(), name.end()), got.end());
      const Bytes& code = r.objects[k].code;
      EXPECT_NE(std::search(got.begin(), got.end(), code.begin(), code.end()), got.end());
    }
  }
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, ObjectRaw, ::testing::ValuesIn(kvtest::every_form()),
                         kvtest::form_name);

TEST(ObjectRawSave, ShortLengthWordsGiveTwoBytes) {
  for (unsigned length : {0u, 1u}) {
    Recorder rec;
    bg::BareGame g(3, 1);
    Bytes f(28 + 4, 0);
    f[20] = 1;
    f[21] = 32;
    writer::set16(f, 30, 40);  // the code block's offset
    f.resize(40, 0);
    Bytes code(17, 0);
    writer::set16(code, 0, length);
    writer::append(f, code);
    g.write("01.LFL", f);
    ASSERT_EQ(load_room_00(1), 1);
    std::string path = g.path("out.bin");
    ASSERT_EQ(save_object_raw(0, path.c_str()), 1);
    EXPECT_EQ(fx::read_file(path), (Bytes{(uint8_t)length, 0}));
  }
}

TEST(ObjectRawSave, Failures) {
  Recorder rec;
  rf::Game g(5, rf::Game::demo(5, 1, 2));
  ASSERT_TRUE(g.load(1));
  fx::TempDir out;

  // No such object.
  EXPECT_EQ(save_object_raw(room.numobjs, (out + "x").c_str()), 0);
  ASSERT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(rec.alerts[0].lines[0], "Not valid!");

  // An output file that cannot be created.
  std::string bad = out + "no/such/dir/OBJECT.001";
  EXPECT_EQ(save_object_raw(0, bad.c_str()), 0);
  ASSERT_EQ(rec.alerts.size(), 2u);
  EXPECT_EQ(rec.alerts[1].lines, (std::vector<std::string>{"File", bad, "cannot be written!"}));

  // A file of the game is never written, whatever its case.
  const Bytes before = fx::read_file(g.path("DISK01.LEC"));
  EXPECT_EQ(save_object_raw(0, g.path("disk01.lec").c_str()), 0);
  EXPECT_EQ(save_object_raw(0, g.path("000.LFL").c_str()), 0);
  EXPECT_EQ(fx::read_file(g.path("DISK01.LEC")), before);
  EXPECT_EQ(rec.alerts.size(), 4u);
  // A new file in the game directory is fine.
  EXPECT_EQ(save_object_raw(0, g.path("OBJECT.017").c_str()), 1);

  // The room's file is gone: nothing is written, no empty file either.
  remove(g.path("DISK01.LEC").c_str());
  std::string path = out + "OBJECT.001";
  EXPECT_EQ(save_object_raw(0, path.c_str()), 0);
  ASSERT_EQ(rec.alerts.size(), 5u);
  EXPECT_EQ(rec.alerts[4].lines, (std::vector<std::string>{"File", g.path("DISK01.LEC"), "not found!"}));
  struct stat st;
  EXPECT_NE(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(std::filesystem::is_empty(out.path));
}

}  // namespace
