// The locator's checks and alerts, the key discipline around unscrambled
// files, and the raw save's refusal to write onto the game.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "gamedata/fixtures.h"
#include "gamedata/load_helpers.h"
#include "gamedata/game.h"
#include "platform/out_file.h"
#include "support/recorder.h"

namespace {

using fx::TempDir;
using writer::Bytes;
using writer::GameDesc;
using fx::load;
using fx::entry;

// Locates entry i and expects the alert `want` ("" for success), with no
// file left open after a failure and the game key active again afterwards.
void expect_locate(Recorder& rec, int i, const std::string& want) {
  ASSERT_GE(i, 0);
  rec.alerts.clear();
  uint32_t len = load_resource(i);
  if (want.empty()) {
    EXPECT_GT(len, 0u);
    EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
  } else {
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(rec.last_alert(), want);
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_EQ(rec.alerts[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(fin, nullptr);
  }
  if (fin) fclose(fin);
  fin = nullptr;
  lucas_crypt = old_crypt;
}

TEST(Locator, BigBlockOffsetsInsideAndOutsideTheRoom) {
  for (int v : {8, 9}) {
    SCOPED_TRACE(v);
    TempDir d;
    GameDesc g;
    g.version = v;
    g.rooms = {fx::room(1, 1, "one"), fx::room(2, 1, "two")};
    g.costumes = {fx::res(1, 1, "a costume")};
    // The room's "LFLF" block: its header, the room block, the costume.
    uint32_t s = 8 + (uint32_t)(writer::room_block(g.rooms[0], v).size() +
                                writer::wrapped_resource(g.costumes[0], 2, v).size());
    struct Case {
      unsigned number;
      long offset;
      const char* alert;
    } cases[] = {
        {2, 0, "Not valid!"},                // the room block is no costume
        {3, (long)s - 8, "Not valid!"},      // within the room: the next room's block
        {4, (long)s - 7, "Outside of room!"},
        {5, 0x7FFFFFFF, "Outside of room!"},
    };
    for (const Case& c : cases) {
      writer::ResourceDesc r = fx::res(c.number, 1, "", false);
      r.index_offset = c.offset;
      g.costumes.push_back(r);
    }
    Recorder rec;
    load(g, d);
    expect_locate(rec, entry(KIND_COSTUME, 1), "");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.number);
      expect_locate(rec, entry(KIND_COSTUME, c.number), c.alert);
    }
  }
}

// Costumes of the later kind are "AKOS" blocks: located whole as costumes,
// and no other kind of entry is taken for one.
TEST(Locator, AkosBlocksAreCostumesOnly) {
  for (int v : {8, 9}) {
    SCOPED_TRACE(v);
    TempDir d;
    GameDesc g;
    g.version = v;
    g.rooms = {fx::room(1, 1, "one")};
    writer::ResourceDesc akos = fx::res(1, 1, "");
    akos.data = writer::big_block("AKOS", writer::big_block("AKHD", Bytes(10, 0)));
    akos.wrap = false;
    g.costumes = {akos};
    Recorder rec;
    load(g, d);
    const uint32_t at = idx.costoff[1];
    g.scripts = {fx::res(1, 1, "", false), fx::res(2, 1, "", false)};
    g.scripts[0].index_offset = at;  // a script entry that names the costume
    g.sounds = {fx::res(1, 1, "", false)};
    g.sounds[0].index_offset = at;
    load(g, d);
    ASSERT_EQ(load_resource(entry(KIND_COSTUME, 1)), akos.data.size());
    Bytes got;
    for (size_t k = 0; k < akos.data.size(); k++) got.push_back((uint8_t)lucas_read_char(fin));
    EXPECT_EQ(got, akos.data);
    fclose(fin);
    fin = nullptr;
    expect_locate(rec, entry(KIND_SCRIPT, 1), "Not valid!");
    expect_locate(rec, entry(KIND_SOUND, 1), "Not valid!");
  }
}

TEST(Locator, RoomMissingFromTheOffsetTableIsNotFound) {
  // Room 76 is the letter 'L': the five bytes after the table ("LFLF" and
  // the size's first byte) would name it. Only the table's own entries count.
  TempDir d;
  GameDesc g;
  g.version = 8;
  g.rooms = {fx::room(1, 1, "one"), fx::room(2, 1, "two"), fx::room(76, 1, "ell", false)};
  g.scripts = {fx::res(1, 76, "", false)};
  Recorder rec;
  load(g, d);
  expect_locate(rec, entry(KIND_ROOM, 76), "Room not found!");
  expect_locate(rec, entry(KIND_SCRIPT, 1), "Room not found!");
  expect_locate(rec, entry(KIND_ROOM, 2), "");
}

TEST(Locator, DiskFileWithoutOffsetTable) {
  struct Case {
    const char* what;
    Bytes contents;  // plain, the disk key is applied
  } cases[] = {
      {"no LOFF among the headers", writer::big_block("LECF", writer::big_block("LFLF", Bytes(40, 1)))},
      {"an empty file", {}},
      {"a torn header", {'L', 'E', 'C'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    GameDesc g;
    g.version = 8;
    g.rooms = {fx::room(1, 1, "one")};
    Recorder rec;
    load(g, d);
    Bytes b = c.contents;
    writer::xor_bytes(b, DISK_KEY);
    ASSERT_TRUE(writer::write_file(d + "GAME.001", b));
    expect_locate(rec, entry(KIND_ROOM, 1), "Room not found!");
  }
}

TEST(Locator, SmallBlockWalk) {
  TempDir d;
  GameDesc g;
  g.version = 5;
  g.rooms = {fx::room(1, 1, "one"), fx::room(2, 1, "two")};
  g.costumes = {fx::res(1, 2, "costume"), fx::res(2, 2, "", false)};
  g.costumes[1].index_offset = 0;  // the room block, tagged "RO"
  g.scripts = {fx::res(1, 2, "script")};
  g.scripts[0].index_offset = 1 << 20;  // beyond the file
  Recorder rec;
  load(g, d);
  expect_locate(rec, entry(KIND_COSTUME, 1), "");
  expect_locate(rec, entry(KIND_COSTUME, 2), "Not valid!");
  expect_locate(rec, entry(KIND_SCRIPT, 1), "Not valid!");

  // Blocks smaller than their header end the walk instead of standing still
  // or going back; so does a disk file without the room's "LF" block.
  for (uint32_t bad : {0u, 3u, 5u}) {
    SCOPED_TRACE(bad);
    Bytes disk = fx::read_file(d + "DISK01.LEC");
    writer::xor_bytes(disk, DISK_KEY);
    Bytes head;
    writer::put32(head, bad);
    writer::put_tag(head, "XX");
    Bytes edited;
    edited.reserve(disk.size() + head.size());
    edited.insert(edited.end(), disk.begin(), disk.begin() + 6);  // the "LE" header
    writer::append(edited, head);
    edited.insert(edited.end(), disk.begin() + 6, disk.end());
    writer::xor_bytes(edited, DISK_KEY);
    TempDir e;
    load(g, e);
    ASSERT_TRUE(writer::write_file(e + "DISK01.LEC", edited));
    expect_locate(rec, entry(KIND_ROOM, 2), "Room not found!");
  }
}

TEST(Locator, ClassicOffsetsAndLengthWords) {
  TempDir d;
  GameDesc g;
  g.version = 3;
  g.rooms = {fx::room(1, 1, "")};
  g.costumes = {fx::res(1, 1, "ok"), fx::res(2, 1, "", false), fx::res(3, 1, "", false)};
  g.costumes[1].index_offset = 60000;  // beyond the room file
  // A resource whose length word is 0.
  g.costumes[2].index_offset = 0;
  g.rooms[0].raw = {0, 0, 1, 2, 3};
  Recorder rec;
  load(g, d);
  expect_locate(rec, entry(KIND_COSTUME, 1), "");
  expect_locate(rec, entry(KIND_COSTUME, 2), "Not valid!");
  expect_locate(rec, entry(KIND_COSTUME, 3), "Not valid!");
  for (int bad : {(int)resource_count, -1}) {
    rec.alerts.clear();
    EXPECT_EQ(load_resource(bad), 0u);
    EXPECT_EQ(rec.last_alert(), "Not valid!");
    EXPECT_EQ(fin, nullptr);
  }
}

TEST(Locator, UnscrambledFontsAndDigitalSoundsKeepTheGameKeyAside) {
  TempDir d;
  GameDesc g;
  g.version = 5;
  g.rooms = {fx::room(1, 1, "one")};
  g.fonts = {fx::font_file(0, "a font"), fx::font_file(1, "")};
  g.fonts[1].data = {0, 0, 9, 9};  // a first word 0
  g.digis = {writer::voc_file(fx::tone(40), 11025)};
  Recorder rec;
  load(g, d);
  int font0 = entry(KIND_FONT, 0), font1 = entry(KIND_FONT, 1), digi = entry(KIND_DIGI, 0);
  EXPECT_EQ(load_resource(font0), g.fonts[0].data.size());
  EXPECT_EQ(lucas_crypt, 0);
  EXPECT_EQ(old_crypt, DISK_KEY);
  // The next locate starts from the game key, whatever the last one left.
  EXPECT_GT(load_resource(entry(KIND_ROOM, 1)), 0u);
  EXPECT_EQ(lucas_crypt, DISK_KEY);
  fclose(fin);
  fin = nullptr;
  EXPECT_EQ(load_resource(digi), g.digis[0].size());
  EXPECT_EQ(lucas_crypt, 0);
  fclose(fin);
  fin = nullptr;
  lucas_crypt = old_crypt;
  // A failure restores the game key itself.
  EXPECT_EQ(load_resource(font1), 0u);
  EXPECT_EQ(rec.last_alert(), "Not valid!");
  EXPECT_EQ(fin, nullptr);
  EXPECT_EQ(lucas_crypt, DISK_KEY);

  ASSERT_EQ(remove((d + "900.LFL").c_str()), 0);
  expect_locate(rec, font0, "File " + d.path + "900.LFL not found!");
  EXPECT_EQ(lucas_crypt, DISK_KEY);
}

TEST(Locator, DigitalSoundsAreWholeVoiceFiles) {
  // A voice file of two blocks before its terminator, and one torn off at the
  // end of MONSTER.SOU without its terminator. (The scan of MONSTER.SOU steps
  // over one block per voice file, so the two-block file comes last.)
  Bytes one = writer::voc_file(fx::tone(50), 11025);
  Bytes two = writer::voc_file(fx::tone(10), 8000);
  two.pop_back();
  Bytes silence = {3, 3, 0, 0, 0x10, 0x20, 0x80};
  writer::append(two, silence);
  two.push_back(0);
  Bytes torn = writer::voc_file(fx::tone(30), 8000);
  torn.resize(torn.size() - 5);
  struct Case {
    const char* what;
    std::vector<Bytes> vocs;
  } cases[] = {{"one block, then two", {one, two}}, {"torn off", {one, torn}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d, out;
    GameDesc g;
    g.version = 8;
    g.rooms = {fx::room(1, 1, "one")};
    g.monster_raw = writer::monster_sou(c.vocs);
    Recorder rec;
    load(g, d);
    ASSERT_EQ(idx.numdigis, c.vocs.size());
    EXPECT_EQ(idx.digioff[0], 10u);  // after a "VCTL" block of 10 bytes
    for (unsigned k = 0; k < c.vocs.size(); k++) {
      std::string path = out + "DIGI." + std::to_string(k);
      EXPECT_EQ(save_raw(entry(KIND_DIGI, k), path.c_str()), 1);
      EXPECT_EQ(fx::read_file(path), c.vocs[k]);
      EXPECT_EQ(lucas_crypt, DISK_KEY);
    }
    resource_list[entry(KIND_DIGI, 0)].offset += 1;
    expect_locate(rec, entry(KIND_DIGI, 0), "Not valid!");
    EXPECT_EQ(lucas_crypt, DISK_KEY);
    ASSERT_EQ(remove((d + "MONSTER.SOU").c_str()), 0);
    expect_locate(rec, entry(KIND_DIGI, 1), "File " + d.path + "MONSTER.SOU not found!");
  }
}

TEST(RawSave, NeverWritesIntoTheGameDirectory) {
  TempDir d, elsewhere;
  GameDesc g = fx::standard_game(8);
  Recorder rec;
  load(g, d);
  Bytes index = fx::read_file(d + "GAME.000");
  Bytes disk = fx::read_file(d + "GAME.001");
  std::string link_dir = elsewhere + "link";
  ASSERT_EQ(symlink(d.path.c_str(), link_dir.c_str()), 0);
  std::string link_file = elsewhere + "ROOM.001";
  ASSERT_EQ(symlink((d + "GAME.001").c_str(), link_file.c_str()), 0);
  std::string hard = elsewhere + "hard";
  ASSERT_EQ(link((d + "GAME.000").c_str(), hard.c_str()), 0);
  // Links to names not yet in the game directory, directly and by a chain.
  std::string dangling = elsewhere + "dangling";
  ASSERT_EQ(symlink((d + "NEW.BIN").c_str(), dangling.c_str()), 0);
  std::string chain = elsewhere + "chain";
  ASSERT_EQ(symlink("dangling", chain.c_str()), 0);
  // Files the game has or reads: never written, by whatever path.
  for (const std::string& path :
       {d + "GAME.001", d + "game.000", d + "MONSTER.SOU", d + "GAME.002", link_dir + "/GAME.000",
        link_file, hard, d.path + "./sub/../GAME.001"}) {
    SCOPED_TRACE(path);
    rec.alerts.clear();
    EXPECT_EQ(save_raw(0, path.c_str()), 0);
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_EQ(rec.alerts[0].lines, (std::vector<std::string>{"File", path, "cannot be written!"}));
    EXPECT_EQ(rec.alerts[0].buttons, std::vector<std::string>{"OK"});
  }
  EXPECT_EQ(fx::read_file(d + "GAME.000"), index);
  EXPECT_EQ(fx::read_file(d + "GAME.001"), disk);

  // A new file of another name may go into the game directory (the default
  // names of the raw save put it there), directly or through links; once it
  // exists it is not overwritten.
  for (const std::string& path : {d + "ROOM.001", link_dir + "/NEW.001", dangling}) {
    SCOPED_TRACE(path);
    rec.alerts.clear();
    EXPECT_EQ(save_raw(0, path.c_str()), 1);
    EXPECT_TRUE(rec.alerts.empty());
  }
  struct stat st;
  EXPECT_EQ(stat((d + "NEW.BIN").c_str(), &st), 0);
  rec.alerts.clear();
  EXPECT_EQ(save_raw(0, chain.c_str()), 0);
  EXPECT_EQ(save_raw(0, (d + "room.001").c_str()), 0);
  EXPECT_EQ(rec.alerts.size(), 2u);

  rec.alerts.clear();
  std::string missing = elsewhere + "no/such/dir/ROOM.001";
  EXPECT_EQ(save_raw(0, missing.c_str()), 0);
  EXPECT_EQ(rec.last_alert(), "File " + missing + " cannot be written!");
  EXPECT_EQ(save_raw(0, (elsewhere + "ROOM.001.copy").c_str()), 1);
}

TEST(RawSave, GameNamesWithPatternLettersAreGuardedToo) {
  TempDir d;
  GameDesc g = fx::standard_game(8);
  g.name = "X[1]";
  Recorder rec;
  load(g, d);
  for (const char* name : {"X[1].005", "x[1].bak"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(save_raw(0, (d + name).c_str()), 0);
    EXPECT_EQ(rec.last_alert(), "File " + d.path + name + " cannot be written!");
    struct stat st;
    EXPECT_NE(stat((d + name).c_str(), &st), 0);
  }
  EXPECT_EQ(save_raw(0, (d + "X1.005").c_str()), 1);
}

TEST(RawSave, FailedLocateLeavesNoFileAndTheKeyRestored) {
  TempDir d, out;
  Recorder rec;
  load(fx::standard_game(5), d);
  int lost = entry(KIND_SCRIPT, 4);  // room 7 has no "LF" block
  EXPECT_EQ(save_raw(lost, (out + "SCRIPT.004").c_str()), 0);
  EXPECT_EQ(rec.last_alert(), "Room not found!");
  EXPECT_EQ(out_last_error(), 0);  // not the system's failure
  // Neither an empty file under the name nor a temporary one.
  EXPECT_TRUE(std::filesystem::is_empty(out.path));
  EXPECT_EQ(fin, nullptr);
  // A file of an earlier save under that name stays as it was.
  ASSERT_TRUE(writer::write_file(out + "SCRIPT.004", {'o', 'l', 'd'}));
  EXPECT_EQ(save_raw(lost, (out + "SCRIPT.004").c_str()), 0);
  EXPECT_EQ(fx::read_file(out + "SCRIPT.004"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(save_raw(entry(KIND_FONT, 0), (out + "FONT.000").c_str()), 1);
  EXPECT_EQ(lucas_crypt, DISK_KEY);
}

TEST(RawSave, AnEntryLongerThanItsFileKeepsTheBytesThereAndIsNotWhole) {
  struct Case {
    int v;
    uint8_t kind;
    Bytes data;  // as the game holds it, header included
  } cases[] = {
      {3, KIND_COSTUME, {0x00, 0x10, 'a', 'b', 'c'}},  // a length word of 4096
      {8, KIND_COSTUME, {'C', 'O', 'S', 'T', 0, 1, 0, 0, 'a', 'b'}},  // a block of 65536
      {5, KIND_FONT, {0x00, 0x10, 'f'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    TempDir d, out;
    GameDesc g;
    g.version = c.v;
    g.rooms = {fx::room(1, 1, "one")};
    if (c.kind == KIND_FONT) {
      g.fonts = {fx::font_file(0, "")};
      g.fonts[0].data = c.data;
    } else {
      g.costumes = {fx::res(1, 1, "")};
      g.costumes[0].wrap = false;
      g.costumes[0].data = c.data;
    }
    Recorder rec;
    load(g, d);
    int i = entry(c.kind, c.kind == KIND_FONT ? 0 : 1);
    std::string path = out + "raw";
    EXPECT_EQ(save_raw(i, path.c_str()), SAVE_CUT);
    EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
    EXPECT_EQ(fx::read_file(path), c.data);
    EXPECT_EQ(fin, nullptr);
    EXPECT_EQ(lucas_crypt, c.v <= 4 ? CLASSIC_KEY : DISK_KEY);
  }
}

TEST(RawSave, DefaultNames) {
  struct Case {
    uint8_t kind;
    uint8_t number;
    const char* label;
    const char* name;
  } cases[] = {{KIND_COSTUME, 7, "", "COSTUME.007"},
               {KIND_ROOM, 3, "", "ROOM.003"},
               {KIND_SCRIPT, 200, "", "SCRIPT.200"},
               {KIND_SOUND, 0, "", "SOUND.000"},
               {KIND_FONT, 12, "", "FONT.012"},
               {KIND_DIGI, 44, "", "DIGI.045"},
               {3, 1, "", ""},
               // The whole number of the list line, not its low byte.
               {KIND_COSTUME, 44, "Costume #300 in Room #001", "COSTUME.300"},
               {KIND_ROOM, 0, "Room    #256 on Disk #001", "ROOM.256"},
               // Digital sounds are named as the list numbers them, from 1,
               // while their number field counts from 0.
               {KIND_DIGI, 0, "Digital Sound #001", "DIGI.001"},
               {KIND_DIGI, 0, "Digital Sound #257", "DIGI.257"},
               {KIND_DIGI, 3, "Digital Sound #001", "DIGI.004"},
               // A label that disagrees with the number is not believed.
               {KIND_SCRIPT, 5, "Script  #300 in Room #001", "SCRIPT.005"}};
  for (const Case& c : cases) {
    ResourceEntry e{};
    e.kind = c.kind;
    e.number = c.number;
    snprintf(e.label, sizeof e.label, "%s", c.label);
    char out[32] = "previous";
    raw_name(e, out, sizeof out);
    EXPECT_STREQ(out, c.name) << c.label;
  }
  // A label that fills its field without a terminator is not read past it.
  ResourceEntry e{};
  e.kind = KIND_FONT;
  e.number = 9;
  memset(e.label, '#', sizeof e.label);
  char out[32];
  raw_name(e, out, sizeof out);
  EXPECT_STREQ(out, "FONT.009");
}

}  // namespace
