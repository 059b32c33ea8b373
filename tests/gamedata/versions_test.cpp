// Every file version end to end: the standard game of the version is written,
// detected, catalogued, and every entry located and saved raw.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "gamedata/fixtures.h"
#include "gamedata/game.h"
#include "gamedata/view.h"
#include "support/recorder.h"

namespace {

// Writes the standard game of one form into a temporary directory, loads it, and compares the
// loader's global state with expectations from the fixtures. The catalogue, the open file `fin`
// and the keys `lucas_crypt` and `old_crypt` are shared globals, so a test must load before it
// reads them. The checks go from detection through the catalogue's fields to raw saves and direct
// reads of each entry. The key expected after a load is CLASSIC_KEY up to version 4, 0 for version
// 6 and DISK_KEY otherwise.
uint8_t game_key(int v) { return v <= 4 ? CLASSIC_KEY : v == 6 ? 0 : DISK_KEY; }

// Keeps catalogue order, so comparing the result checks the order and number of entries as well as
// their text.
std::vector<std::string> labels() {
  std::vector<std::string> l;
  for (unsigned i = 0; i < resource_count; i++) l.push_back(resource_list[i].label);
  return l;
}

class EveryVersion : public ::testing::TestWithParam<kvtest::Form> {};

TEST_P(EveryVersion, DetectsKeysAndCataloguesFromAnyPathIntoTheDirectory) {
  const kvtest::Form v = GetParam();
  fx::TempDir d;
  writer::GameDesc g = fx::standard_game(v);
  std::string err;
  ASSERT_TRUE(writer::write_game(g, d.path, &err)) << err;
  std::string first_file = v >= 8 ? fx::room_file(v, 0, 0) : v == 5 || v == 7 ? "000.LFL" : "00.LFL";
  // d.path ends in a slash; this drops it. All three spellings must still give the same game_dir,
  // slash included.
  std::string bare = d.path.substr(0, d.path.size() - 1);
  for (const std::string& path : {d.path, bare, d.path + first_file}) {
    SCOPED_TRACE(path);
    Recorder rec;
    // Values a load must reset: without them, the checks for -1 and 0 below could pass on state
    // that was never touched.
    view.resource_current = 7;
    view.el[EL_LIST].d1 = 3;
    view.el[EL_LIST].d2 = 2;
    ASSERT_EQ(load_game(path.c_str()), 1);
    EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
    EXPECT_EQ(version, v);
    EXPECT_EQ(lucas_crypt, game_key(v));
    EXPECT_EQ(old_crypt, game_key(v));
    EXPECT_STREQ(game_dir, d.path.c_str());
    EXPECT_EQ(labels(), fx::standard_labels(v));
    EXPECT_EQ(view.resource_current, -1);
    EXPECT_EQ(view.el[EL_LIST].d1, 0);
    EXPECT_EQ(view.el[EL_LIST].d2, 0);
    EXPECT_EQ(towns, 0);
    if (v >= 8) {
      EXPECT_EQ(generation, v.writer_generation());
      EXPECT_STREQ(game_name, "GAME");
      EXPECT_EQ(pre[0], v == 8 ? '0' : 'S');
      EXPECT_EQ(pre[1], v == 8 ? '0' : 'M');
    }
  }
}

TEST_P(EveryVersion, EntriesHaveTheirKindRoomNumberAndOffset) {
  const kvtest::Form v = GetParam();
  fx::TempDir d;
  ASSERT_TRUE(writer::write_game(fx::standard_game(v), d.path));
  Recorder rec;
  ASSERT_EQ(load_game(d.path.c_str()), 1);
  // Fatal, because with an empty catalogue resource_count - 1 below would index outside the list.
  ASSERT_GE(resource_count, 4);
  const ResourceEntry& r1 = resource_list[0];
  EXPECT_EQ(r1.kind, KIND_ROOM);
  EXPECT_EQ(r1.number, 1);
  EXPECT_EQ(r1.room, 1);
  EXPECT_EQ(r1.offset, 0u);
  // Digital sound numbers count from 0, so number 1 is the second sound and matches digioff[1].
  const ResourceEntry& last = resource_list[resource_count - 1];
  EXPECT_EQ(last.kind, KIND_DIGI);
  EXPECT_EQ(last.number, 1);
  EXPECT_EQ(last.room, 0);
  EXPECT_EQ(last.offset, idx.digioff[1]);
  int fonts = 0;
  for (unsigned i = 0; i < resource_count; i++) {
    const ResourceEntry& e = resource_list[i];
    if (e.kind == KIND_SCRIPT && e.number == 2) {
      EXPECT_EQ(e.room, 3);
      EXPECT_EQ(e.offset, idx.scroff[2]);
    }
    if (e.kind == KIND_FONT) {
      fonts++;
      // Font 1, for example, is expected in room 99 for version 4, 901 for version 5 and 2 for
      // version 8.
      unsigned want_room = v == 4 || v == 6 ? 100 - e.number : v <= 7 ? 900 + e.number : e.number + 1;
      EXPECT_EQ(e.room, want_room) << e.label;
    }
  }
  // Without this count, a catalogue that lost its fonts would pass the loop above unnoticed.
  EXPECT_EQ(fonts, v <= 3 ? 0 : v == 6 ? 1 : 2);
}

TEST_P(EveryVersion, SavesEveryEntryRawOrReportsWhyNot) {
  const kvtest::Form v = GetParam();
  fx::TempDir d, out;
  writer::GameDesc g = fx::standard_game(v);
  ASSERT_TRUE(writer::write_game(g, d.path));
  Recorder rec;
  ASSERT_EQ(load_game(d.path.c_str()), 1);
  // Outcomes are looked up by label, so two entries with the same label would share one
  // expectation.
  auto want = fx::expected_outcomes(g, d.path);
  for (unsigned i = 0; i < resource_count; i++) {
    const ResourceEntry& e = resource_list[i];
    SCOPED_TRACE(e.label);
    char name[32];
    raw_name(e, name, sizeof name);
    std::string path = out + name;
    rec.alerts.clear();
    int ok = save_raw((int)i, path.c_str());
    const fx::Outcome& o = want[e.label];
    if (o.alert.empty()) {
      EXPECT_EQ(ok, 1);
      EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
      EXPECT_EQ(fx::read_file(path), o.bytes);
    } else {
      EXPECT_EQ(ok, 0);
      ASSERT_EQ(rec.alerts.size(), 1u);
      EXPECT_EQ(rec.last_alert(), o.alert);
      EXPECT_EQ(rec.alerts[0].buttons, std::vector<std::string>{"OK"});
      EXPECT_TRUE(fx::read_file(path).empty());
    }
    // Unlike load_resource, save_raw must close the file and restore the key itself, whether it
    // succeeded or raised an alert.
    EXPECT_EQ(fin, nullptr);
    EXPECT_EQ(lucas_crypt, game_key(v));
  }
}

TEST_P(EveryVersion, LocatorLeavesTheFileAtTheEntryWithItsLength) {
  const kvtest::Form v = GetParam();
  fx::TempDir d;
  writer::GameDesc g = fx::standard_game(v);
  ASSERT_TRUE(writer::write_game(g, d.path));
  Recorder rec;
  ASSERT_EQ(load_game(d.path.c_str()), 1);
  auto want = fx::expected_outcomes(g, d.path);
  for (unsigned i = 0; i < resource_count; i++) {
    const ResourceEntry& e = resource_list[i];
    const fx::Outcome& o = want[e.label];
    // An entry that cannot be located has no open file to read; the raw save test covers its
    // alert.
    if (!o.alert.empty()) continue;
    SCOPED_TRACE(e.label);
    uint32_t len = load_resource((int)i);
    ASSERT_EQ(len, o.bytes.size());
    ASSERT_NE(fin, nullptr);
    // Fonts of versions 4 to 7 and digital sounds are read unscrambled.
    bool plain = e.kind == KIND_DIGI || (e.kind == KIND_FONT && v >= 4 && v <= 7);
    // In version 6 both branches expect 0, so only the other versions tell a plain entry from a
    // scrambled one.
    EXPECT_EQ(lucas_crypt, plain ? 0 : game_key(v));
    EXPECT_EQ(old_crypt, game_key(v));
    writer::Bytes got;
    for (uint32_t k = 0; k < len; k++) got.push_back((uint8_t)lucas_read_char(fin));
    EXPECT_EQ(got, o.bytes);
    // After a successful locate the caller owns `fin` and must put the game key back, since a
    // plain entry leaves the active key at 0.
    fclose(fin);
    fin = nullptr;
    lucas_crypt = old_crypt;
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, EveryVersion, ::testing::ValuesIn(kvtest::every_form()),
                         kvtest::form_name);

}  // namespace
