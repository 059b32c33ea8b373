// Detection rules and their edge cases: sizes that decide between two file
// versions, rule order, font files outside the index, MONSTER.SOU, *.EXP,
// names in any case, and a failed detection that keeps the previous game.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "gamedata/fixtures.h"
#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/ui.h"
#include "support/recorder.h"

namespace {

using fx::TempDir;
using writer::GameDesc;

// Writes small games into temporary directories, loads them through load_game or load_proc, and
// checks what detection leaves behind. The results are globals (version, idx, the resource list,
// game_dir, game_name), and they outlive a load and even a test, so tests that expect a failed
// load first set a known state or load another game. A Recorder is set up before loading and
// collects the alerts. Where a test also calls load_resource, it closes fin afterwards, since
// detection alone does not show that the catalogue points at readable data.
GameDesc small_game(int v) {
  GameDesc g;
  g.version = v;
  g.rooms = {fx::room(1, 1, "one")};
  g.scripts = {fx::res(1, 1, "script")};
  return g;
}

void write(const GameDesc& g, const std::string& dir) {
  std::string err;
  // A failed ASSERT leaves only this helper, so the calling test goes on and then fails at its own
  // load. ASSERT also needs a function that returns void.
  ASSERT_TRUE(writer::write_game(g, dir, &err)) << err;
}

std::vector<std::string> font_labels() {
  std::vector<std::string> l;
  for (unsigned i = 0; i < resource_count; i++)
    if (resource_list[i].kind == KIND_FONT) l.push_back(resource_list[i].label);
  return l;
}

TEST(Detection, SizesThatDecideBetweenTwoVersions) {
  struct Case {
    const char* what;
    int written;
    long index_size;  // 00.LFL (versions 1 and 2)
    long disk1_size;  // DISK01.LEC (versions 5 and 7)
    int detected;
  } cases[] = {
      {"00.LFL of 1920 bytes", 2, 1920, 0, 2},
      {"00.LFL of 1921 bytes", 2, 1921, 0, 1},
      {"00.LFL as version 2 writes it", 2, 0, 0, 2},
      {"00.LFL as version 1 writes it", 1, 0, 0, 1},
      {"DISK01.LEC of 1,090,000 bytes", 5, 0, 1090000, 5},
      {"DISK01.LEC of 1,090,001 bytes", 5, 0, 1090001, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    GameDesc g = small_game(c.written);
    // A size of 0 keeps the file as the writer makes it. The other sizes sit on both sides of a
    // limit: 1920 against 1921 bytes, and 1,090,000 against 1,090,001.
    g.index_size = c.index_size;
    g.disk1_size = c.disk1_size;
    write(g, d.path);
    // Confirms that the file on disk really has the wanted size; otherwise the detected version
    // would say nothing about the limit.
    if (c.index_size) {
      struct stat st;
      ASSERT_EQ(stat((d + "00.LFL").c_str(), &st), 0);
      ASSERT_EQ(st.st_size, c.index_size);
    }
    if (c.disk1_size) {
      struct stat st;
      ASSERT_EQ(stat((d + "DISK01.LEC").c_str(), &st), 0);
      ASSERT_EQ(st.st_size, c.disk1_size);
    }
    Recorder rec;
    ASSERT_EQ(load_game(d.path.c_str()), 1);
    EXPECT_EQ(version, c.detected);
    // Versions 5 and 7 share their layout: the room is still found in the
    // padded disk file. (A version 2 index read as version 1 is not.)
    if (c.written == c.detected || c.disk1_size) {
      ASSERT_GE(resource_count, 2);
      EXPECT_GT(load_resource(0), 0u);
      // The file stays open in fin after a load. Clearing the pointer after fclose keeps a later
      // block like this one from closing it twice.
      if (fin) fclose(fin);
      fin = nullptr;
      EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
    }
  }
}

TEST(Detection, LaterRulesOverrideEarlierOnes) {
  TempDir d;
  GameDesc g = small_game(5);
  write(g, d.path);
  // A classic version 4 index and its 99.LFL beside the small-block index.
  TempDir classic;
  write(small_game(4), classic.path);
  ASSERT_TRUE(writer::write_file(d + "00.LFL", fx::read_file(classic + "00.LFL")));
  ASSERT_TRUE(writer::write_file(d + "99.LFL", fx::read_file(classic + "99.LFL")));
  Recorder rec;
  ASSERT_EQ(load_game(d.path.c_str()), 1);
  EXPECT_EQ(version, 5);
  EXPECT_TRUE(font_labels().empty());  // 99.LFL is no font of version 5

  // *.000 beats the small-block rules, and *.SM0 beats *.000.
  TempDir both;
  write(small_game(8), both.path);
  // The directory now holds GAME.000 and 000.LFL, so two rules match at once. The version 9 game
  // is later written beside them, which makes three.
  ASSERT_TRUE(writer::write_file(both + "000.LFL", fx::read_file(d + "000.LFL")));
  ASSERT_EQ(load_game(both.path.c_str()), 1);
  EXPECT_EQ(version, 8);
  GameDesc nine = small_game(9);
  write(nine, both.path);
  ASSERT_EQ(load_game(both.path.c_str()), 1);
  EXPECT_EQ(version, 9);
  EXPECT_EQ(pre[0], 'S');
}

TEST(Detection, VersionNineAfterAnotherGame) {
  TempDir eight, nine;
  GameDesc g8 = small_game(8);
  g8.name = "OTHER";
  write(g8, eight.path);
  write(small_game(9), nine.path);
  Recorder rec;
  ASSERT_EQ(load_game(eight.path.c_str()), 1);
  EXPECT_STREQ(game_name, "OTHER");
  ASSERT_EQ(load_game(nine.path.c_str()), 1);
  EXPECT_EQ(version, 9);
  EXPECT_STREQ(game_name, "GAME");
  EXPECT_EQ(pre[0], 'S');
  EXPECT_EQ(pre[1], 'M');
  ASSERT_EQ(resource_count, 2);
  // The room name is padded to nine characters, so the trailing spaces are part of the label.
  EXPECT_STREQ(resource_list[0].label, "Room    #001 on Disk #001 one      ");
  EXPECT_GT(load_resource(1), 0u);
  if (fin) fclose(fin);
  fin = nullptr;
}

TEST(Detection, BaseNameIsTakenLiterallyInTheSecondPattern) {
  // Both games are named X[1]; X1.SM0 would match the name read as a pattern.
  TempDir d;
  for (int v : {8, 9}) {
    GameDesc g = small_game(v);
    g.name = "X[1]";
    write(g, d.path);
  }
  // Read as a pattern, [1] matches the single character 1, so X[1].SM0 would find this file of
  // three bytes instead of the real index. The version, name and entry count below would then be
  // wrong.
  ASSERT_TRUE(writer::write_file(d + "X1.SM0", {1, 2, 3}));
  Recorder rec;
  ASSERT_EQ(load_game(d.path.c_str()), 1);
  EXPECT_EQ(version, 9);
  EXPECT_STREQ(game_name, "X[1]");
  EXPECT_EQ(resource_count, 2);
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
}

TEST(Detection, FontFilesOfVersionsFourAndSix) {
  struct Case {
    int v;
    std::vector<unsigned> slots;
    // One more than the highest slot found, with gaps counted: slots 1, 2, 4 and 5 give 6. With no
    // font file version 6 gives 1. Slot n belongs to room 100 - n, so slot 3 is in room 97.
    unsigned numfonts;
    std::vector<std::string> labels;
  } cases[] = {
      // 97.LFL missing: every font file found is still listed.
      {4, {1, 2, 4, 5}, 6,
       {"Font    #001 in Room #099", "Font    #002 in Room #098", "Font    #004 in Room #096",
        "Font    #005 in Room #095"}},
      {4, {1}, 2, {"Font    #001 in Room #099"}},
      {6, {}, 1, {}},
      {6, {3}, 4, {"Font    #003 in Room #097"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    TempDir d;
    GameDesc g = small_game(c.v);
    for (unsigned s : c.slots) g.fonts.push_back(fx::font_file(s, "font"));
    write(g, d.path);
    Recorder rec;
    ASSERT_EQ(load_game(d.path.c_str()), 1);
    EXPECT_EQ(version, c.v);
    EXPECT_EQ(idx.numfonts, c.numfonts);
    EXPECT_EQ(font_labels(), c.labels);
  }
}

TEST(Detection, FontFilesOfVersionsFiveAndSeven) {
  TempDir d;
  GameDesc g = small_game(5);
  g.fonts = {fx::font_file(0, "zero"), fx::font_file(4, "four")};
  // Both names begin like a font file but are not 9 and two digits before the extension, so
  // neither may add a label or raise the font count.
  g.extra_files = {{"90A.LFL", fx::text("not a font")}, {"9000.LFL", fx::text("no")}};
  write(g, d.path);
  Recorder rec;
  ASSERT_EQ(load_game(d.path.c_str()), 1);
  // Here the slot is the file number minus 900 and starts at 0, so files 900 and 904 give a count
  // of 5 although only two labels are listed.
  EXPECT_EQ(idx.numfonts, 5u);
  EXPECT_EQ(font_labels(),
            (std::vector<std::string>{"Font    #000 in Room #900", "Font    #004 in Room #904"}));
  EXPECT_EQ(idx.fonts[0], 900);
  EXPECT_EQ(idx.fonts[4], 904);

  TempDir none;
  write(small_game(7), none.path);
  ASSERT_EQ(load_game(none.path.c_str()), 1);
  EXPECT_EQ(idx.numfonts, 0u);
  EXPECT_TRUE(font_labels().empty());
}

TEST(Detection, MonsterSouAloneIsUnknownButItsSoundsStay) {
  TempDir game, lone;
  write(fx::standard_game(3), game.path);
  GameDesc g;
  g.digis = {writer::voc_file(fx::tone(10), 8000), writer::voc_file(fx::tone(20), 8000),
             writer::voc_file(fx::tone(30), 8000)};
  ASSERT_TRUE(writer::write_file(lone + "MONSTER.SOU", writer::monster_sou(g.digis)));
  Recorder rec;
  ASSERT_EQ(load_game(game.path.c_str()), 1);
  unsigned count = resource_count;
  // Copied into a string because the list is global and the next load could overwrite the label it
  // is compared with.
  std::string first = resource_list[0].label;
  EXPECT_EQ(load_game(lone.path.c_str()), 0);
  ASSERT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(rec.alerts[0].lines, (std::vector<std::string>{"Unknown file version!", "", ""}));
  EXPECT_EQ(rec.alerts[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(version, 3);
  EXPECT_STREQ(game_dir, game.path.c_str());
  EXPECT_EQ(lucas_crypt, CLASSIC_KEY);
  // The count comes from the lone MONSTER.SOU with its three sounds, although the load failed. The
  // version, directory and catalogue still belong to the earlier game.
  EXPECT_EQ(idx.numdigis, 3u);
  // The previous game's catalogue is still there and still usable.
  EXPECT_EQ(resource_count, count);
  EXPECT_EQ(resource_list[0].label, first);
  EXPECT_GT(load_resource(0), 0u);
  if (fin) fclose(fin);
  fin = nullptr;
}

TEST(Detection, FilesThatMatchNoRule) {
  struct Case {
    const char* what;
    std::vector<writer::ExtraFile> files;
  } cases[] = {
      {"an empty directory", {}},
      {"00.LFL of one byte", {{"00.LFL", {0xCE}}}},
      {"00.LFL of no bytes", {{"00.LFL", {}}}},
      {"00.LFL with another first word", {{"00.LFL", {0x12, 0x34, 0x56}}}},
      {"files of other names", {{"README.TXT", {1, 2}}, {"00.LFL.BAK", {0xCE, 0xF5}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    for (const auto& f : c.files) ASSERT_TRUE(writer::write_file(d + f.name, f.data));
    Recorder rec;
    // A failed load leaves version as it was, so it is set to 0 here; a value from an earlier test
    // would otherwise make the last check fail.
    version = 0;
    EXPECT_EQ(load_game(d.path.c_str()), 0);
    EXPECT_EQ(rec.last_alert(), "Unknown file version!");
    EXPECT_EQ(version, 0);
  }
}

TEST(Detection, SmallBlockIndexWithoutDisk01StaysVersionFive) {
  TempDir d;
  GameDesc g = small_game(7);
  g.rooms[0].disk = 2;
  write(g, d.path);
  // Version 5 and 7 are told apart by the size of DISK01.LEC. Without that file there is no size
  // to compare, and a game written as version 7 is taken for 5.
  ASSERT_EQ(remove((d + "DISK01.LEC").c_str()), 0);
  Recorder rec;
  ASSERT_EQ(load_game(d.path.c_str()), 1);
  EXPECT_EQ(version, 5);
}

TEST(Detection, NamesInAnyCaseTownsAndTheFileSelector) {
  for (int v : {1, 4, 5, 6, 8, 9}) {
    SCOPED_TRACE(v);
    TempDir d;
    GameDesc g = fx::standard_game(v);
    g.lower_case = true;
    g.towns = true;
    write(g, d.path);
    Recorder rec;
    rec.selections = {d + (v >= 8 ? (v == 8 ? "game.000" : "game.sm0") : "monster.sou")};
    // load_proc returns 2 after a cancelled selection as well, so the result does not show whether
    // a game was loaded; the checks that follow do.
    EXPECT_EQ(load_proc(), 2);
    EXPECT_EQ(version, v);
    EXPECT_EQ(towns, 1);
    EXPECT_EQ(resource_count, fx::standard_labels(v).size());
    EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
    // Every entry that the standard game can give is found in lower case too.
    int found = 0;
    for (unsigned i = 0; i < resource_count; i++) {
      uint32_t len = load_resource((int)i);
      if (len) found++;
      if (fin) fclose(fin);
      fin = nullptr;
      // Puts the key back to old_crypt before the next entry is loaded, so that one entry's key
      // does not carry over to another.
      lucas_crypt = old_crypt;
    }
    unsigned failing = v >= 5 && v != 6 ? 3 : 2;  // scripts 3 and 4, room 7
    EXPECT_EQ(found, (int)(resource_count - failing));
  }
}

// A seam whose file selection records what it was asked and picks `choice`.
struct Picker {
  // UiOps holds plain function pointers, which carry no object, so what the selector was asked and
  // what it answers have to be static.
  static std::string message, start, ext, choice;
  static int select(const char* m, char* path, size_t size, const char* e) {
    message = m ? m : "";
    // The path buffer works both ways: it holds the start directory on entry and the chosen file
    // on return, so it must be copied before snprintf overwrites it.
    start = path;
    ext = e ? e : "";
    snprintf(path, size, "%s", choice.c_str());
    return 1;
  }
  static int alert(const char*, const char*, const char*, const char*, const char*, const char*) {
    return 1;
  }
};
std::string Picker::message, Picker::start, Picker::ext, Picker::choice;

TEST(Detection, TheFileSelectorStartsInTheGameDirectory) {
  TempDir first, second;
  write(small_game(4), first.path);
  write(small_game(8), second.path);
  Recorder rec;
  ASSERT_EQ(load_game(first.path.c_str()), 1);
  static const UiOps picker = {Picker::alert, Picker::select, nullptr, nullptr};
  const UiOps* before = set_ui(&picker);
  // This is a disk file and not the index. Choosing it must still lead to the game that it belongs
  // to.
  Picker::choice = second + "GAME.001";
  int result = load_proc();
  // The earlier table goes back before the checks, so that the Recorder is in place again when it
  // is destroyed.
  set_ui(before);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(Picker::message, "Select a File in the Game Dir:");
  EXPECT_EQ(Picker::ext, "LFL;000;SM0;LA1");
  EXPECT_EQ(Picker::start, first.path);
  EXPECT_EQ(version, 8);
  EXPECT_STREQ(game_dir, second.path.c_str());
}

TEST(Detection, ScreenAndRoomOptionsAreResetOnlyWhenAGameLoads) {
  TempDir game, empty;
  write(small_game(5), game.path);
  // Moves the options, two screen elements and the info text away from their reset values. Without
  // this, a reset could not be told from values that were never touched.
  auto dirty = [] {
    view.walkboxes = {true, true};
    view.c64 = {true, true};
    view.mask = {true, false};
    view.el[EL_ROOM].hidden = false;
    view.el[EL_OBJLIST].hidden = false;
    snprintf(view.info_text, sizeof view.info_text, "Room #1");
  };
  Recorder rec;
  dirty();
  EXPECT_EQ(load_game(empty.path.c_str()), 0);
  EXPECT_TRUE(view.walkboxes.checked && view.c64.enabled && view.mask.enabled);
  EXPECT_FALSE(view.el[EL_ROOM].hidden);
  EXPECT_STREQ(view.info_text, "Room #1");
  ASSERT_EQ(load_game(game.path.c_str()), 1);
  for (const RoomOption* o : {&view.walkboxes, &view.c64, &view.mask}) {
    EXPECT_FALSE(o->enabled);
    EXPECT_FALSE(o->checked);
  }
  EXPECT_TRUE(view.el[EL_ROOM].hidden);
  EXPECT_TRUE(view.el[EL_OBJLIST].hidden);
  EXPECT_STREQ(view.info_text, "");
}

TEST(Detection, CancelInTheFileSelectorChangesNothing) {
  TempDir d;
  write(small_game(8), d.path);
  Recorder rec;
  ASSERT_EQ(load_game(d.path.c_str()), 1);
  // A value that differs from the loaded version 8, so any assignment to oldversion on the way
  // through load_proc would show. The empty selection stands for Cancel.
  oldversion = 3;
  rec.selections = {""};
  EXPECT_EQ(load_proc(), 2);
  EXPECT_EQ(version, 8);
  EXPECT_EQ(oldversion, 3);
  EXPECT_TRUE(rec.alerts.empty());
}

TEST(Detection, LongPathsAreNeverCut) {
  TempDir base;
  // Builds the length from many short directory names, because file systems limit a single name as
  // well as the whole path.
  std::string dir = base.path;
  while (dir.size() < 300) dir += "a_rather_long_directory_name_for_a_game/";
  GameDesc g = fx::standard_game(5);
  write(g, dir);
  Recorder rec;
  ASSERT_EQ(load_game(dir.c_str()), 1);
  EXPECT_EQ(version, 5);
  EXPECT_STREQ(game_dir, dir.c_str());
  EXPECT_EQ(resource_count, fx::standard_labels(5).size());
  TempDir out;
  std::string target = out.path;
  while (target.size() < 300) target += "output_directory_with_a_long_name/";
  std::filesystem::create_directories(target);
  EXPECT_EQ(save_raw(0, (target + "ROOM.001").c_str()), 1);
  // Compares the saved bytes with the block the writer makes for the first room, so entry 0 has to
  // be that room.
  EXPECT_EQ(fx::read_file(target + "ROOM.001"), writer::room_block(g.rooms[0], 5));
  // The alert of a missing file names the whole path.
  for (unsigned i = 0; i < resource_count; i++)
    if (resource_list[i].kind == KIND_SCRIPT && resource_list[i].number == 3) {
      // Script 3 is listed in the index, but its disk file does not exist. The load returns 0, and
      // the alert must carry all of the directory's 300 or more characters.
      EXPECT_EQ(load_resource((int)i), 0u);
      EXPECT_EQ(rec.last_alert(), "File " + dir + "DISK07.LEC not found!");
    }
}

}  // namespace

namespace {

TEST(Detection, VersionSixIsToldByTheSizeOfItsFirstBlock) {
  struct Case {
    unsigned numrooms;  // 0: as the writer chooses (99)
    bool mark_kept;
    int detected;
  } cases[] = {{0, true, 6}, {120, true, 6}, {40, true, 6}, {0, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.numrooms);
    fx::TempDir d;
    writer::GameDesc g;
    g.version = 6;
    g.numrooms = c.numrooms;
    g.rooms = {fx::room(1, 1, "one"), fx::room(30, 0, "thirty")};
    ASSERT_TRUE(writer::write_game(g, d.path));
    writer::Bytes index = fx::read_file(d + "00.LFL");
    ASSERT_EQ(index[0] | index[1] << 8, 503);
    if (!c.mark_kept) {
      // 503 is 0x01F7 and stored low byte first, so changing F7 to F8 makes 504. One off is enough
      // for the rule to fail, while room counts of 40, 99 and 120 all keep 503.
      index[0] = 0xF8;  // 504
      ASSERT_TRUE(writer::write_file(d + "00.LFL", index));
    }
    Recorder rec;
    version = 0;
    EXPECT_EQ(load_game(d.path.c_str()), c.detected ? 1 : 0);
    EXPECT_EQ(version, c.detected);
    if (c.detected) {
      EXPECT_EQ(idx.numrooms, c.numrooms ? c.numrooms : 99u);
      // Room 30 is on disk 0 and is still listed, so the disk number does not decide whether a
      // version 6 room counts.
      ASSERT_EQ(resource_count, 2);
      EXPECT_STREQ(resource_list[1].label, "Room    #030 on Disk #000 thirty   ");
    }
  }
}

}  // namespace

// A script compiler leaves two games in one directory: its unscrambled build
// (first by name) and the scrambled copy that is read. A path naming a game
// file reads that game; the directory reads the first by name, says which
// games it holds, and refuses its index that lists nothing.
TEST(Detection, TheGameThePathNames) {
  for (int v : {8, 9}) {
    SCOPED_TRACE("version " + std::to_string(v));
    TempDir d, other;
    GameDesc build = fx::standard_game(v), game = fx::standard_game(v);
    build.name = "AAA";
    build.unscrambled = true;
    write(build, d.path);
    write(game, d.path);
    const std::string ext = v == 8 ? ".00" : ".SM";
    // What detection reads for each path: the game name, or "" for the
    // refused index of AAA.
    const struct {
      std::string path;
      const char* game;
      bool note;
    } cases[] = {
        {d + "GAME" + ext + "0", "GAME", false},
        {d + "GAME" + ext + "1", "GAME", false},
        {d + "game" + (v == 8 ? ".000" : ".sm0"), "GAME", false},  // found whatever its case
        {d + "AAA" + ext + "0", "", false},
        {d.path, "", true},
        {d + "MONSTER.SOU", "", true},  // no game file: the directory's first game
    };
    Recorder rec;
    // This version 5 game is loaded again before every case, so a refused index has a known
    // earlier game to leave in place.
    write(small_game(5), other.path);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path);
      ASSERT_EQ(load_game(other.path.c_str()), 1);
      rec.alerts.clear();
      const int loaded = load_game(c.path.c_str());
      // The note gives the directory without its closing slash, which is why the last character of
      // the path is cut off.
      std::string note = "several games in " + d.path.substr(0, d.path.size() - 1) +
                         ": AAA, GAME; reading AAA (name one of its files to choose)";
      EXPECT_EQ(detection_note(), c.note ? note : std::string());
      if (c.game[0]) {
        ASSERT_EQ(loaded, 1) << rec.last_alert();
        EXPECT_EQ(version, v);
        EXPECT_STREQ(game_name, c.game);
        EXPECT_GT(resource_count, 5);
        EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
        continue;
      }
      // The index of the unscrambled build read with the key lists nothing:
      // the game loaded before stays, its entries still usable.
      EXPECT_EQ(loaded, 0);
      ASSERT_EQ(rec.alerts.size(), 1u);
      EXPECT_EQ(rec.alerts[0].lines, (std::vector<std::string>{"File", d + "AAA" + ext + "0", "lists no entries!"}));
      EXPECT_EQ(version, 5);
      EXPECT_EQ(game_dir, other.path);
      ASSERT_EQ(resource_count, 2);
      // Loads from the earlier game after the refusal: its directory, key and offsets must still
      // fit together, not just its entry count.
      EXPECT_GT(load_resource(1), 0u);
      if (fin) fclose(fin);
      fin = nullptr;
    }
  }
}

// An index that lists no entries at all, in every version but 6 (whose
// index always counts 99 rooms, on disk 0 or not): the alert names it.
TEST(Detection, AnIndexThatListsNothing) {
  for (int v : {1, 2, 3, 4, 5, 7, 8, 9}) {
    SCOPED_TRACE("version " + std::to_string(v));
    TempDir d;
    GameDesc g;
    g.version = v;
    // The description has a version but no rooms, scripts or other resources. Detection still
    // recognises the index, and the load is refused afterwards because the catalogue would be
    // empty.
    write(g, d.path);
    Recorder rec;
    EXPECT_EQ(load_game(d.path.c_str()), 0);
    const char* index = v <= 4 ? "00.LFL" : v <= 7 ? "000.LFL" : v == 8 ? "GAME.000" : "GAME.SM0";
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_EQ(rec.alerts[0].lines, (std::vector<std::string>{"File", d + index, "lists no entries!"}));
  }
}
