// The index loaders and the catalogue: table layouts, capacities, block
// sizes below their header, and counts that do not survive from one game to
// the next.
#include <gtest/gtest.h>

#include <cstring>

#include "gamedata/fixtures.h"
#include "gamedata/load_helpers.h"
#include "gamedata/game.h"
#include "support/recorder.h"

namespace {

using fx::TempDir;
using writer::Bytes;
using writer::GameDesc;
using fx::load;
using fx::count_kind;

// Each table gets one entry in its last slot, so a loader that is off by a single byte misses it
// or finds it under another number. For version 1 that is room 54, costume 34, script 199 and
// sound 99. The counts come from the version, not from the descriptions given here.
TEST(Index, ClassicFixedCountsOfVersionsOneAndTwo) {
  struct Case {
    int v;
    uint32_t rooms, costumes, scripts, sounds;
  } cases[] = {{1, 55, 35, 200, 100}, {2, 61, 37, 155, 120}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    TempDir d;
    GameDesc g;
    g.version = c.v;
    // The last slot of every table, to show the tables are read in step.
    g.rooms = {fx::room(c.rooms - 1, 3, "")};
    g.costumes = {fx::res(c.costumes - 1, c.rooms - 1, "c")};
    g.scripts = {fx::res(c.scripts - 1, c.rooms - 1, "s")};
    g.sounds = {fx::res(c.sounds - 1, c.rooms - 1, "n")};
    Recorder rec;
    load(g, d);
    EXPECT_EQ(idx.numrooms, c.rooms);
    EXPECT_EQ(idx.numcostumes, c.costumes);
    EXPECT_EQ(idx.numscripts, c.scripts);
    EXPECT_EQ(idx.numsounds, c.sounds);
    // In these two versions the disk number is held as a character, so disk 3 reads back as '3'
    // and not as 3.
    EXPECT_EQ(idx.rooms[c.rooms - 1], '3');
    EXPECT_EQ(idx.sounds[c.sounds - 1], c.rooms - 1);
    EXPECT_EQ(resource_count, 4);
    char want[40];
    snprintf(want, sizeof want, "Sound   #%.3u in Room #%.3u", c.sounds - 1, c.rooms - 1);
    // The catalogue lists rooms, costumes, scripts and sounds in that order, which puts the one
    // sound at index 3. For version 1 its label is "Sound   #099 in Room #054".
    EXPECT_STREQ(resource_list[3].label, want);
  }
}

// The tables carry their own counts here. A count is the highest number plus one unless the
// description sets it: costume 250 gives 251 and sound 3 gives 4, while having no scripts gives 0.
TEST(Index, ClassicCountedTablesOfVersionsThreeAndFour) {
  for (int v : {3, 4}) {
    SCOPED_TRACE(v);
    TempDir d;
    GameDesc g;
    g.version = v;
    // 300 object entries in the index, read past.
    for (unsigned r = 2; r < 12; r++) {
      g.rooms.push_back(fx::room(r, 1, ""));
      // Ten rooms of 30 objects make the 300 entries. If the loader passed over the wrong number
      // of bytes, the counts checked below would be read from the middle of the object table.
      g.rooms.back().objects.resize(30);
    }
    // The room count is larger than the ten rooms described. The empty slots count towards
    // idx.numrooms but give no catalogue entry, hence 200 against 10 below.
    g.numrooms = 200;
    g.costumes = {fx::res(250, 2, "costume")};
    g.sounds = {fx::res(3, 2, "sound")};
    Recorder rec;
    load(g, d);
    EXPECT_EQ(idx.numrooms, 200u);
    EXPECT_EQ(idx.numcostumes, 251u);
    EXPECT_EQ(idx.numscripts, 0u);
    EXPECT_EQ(idx.numsounds, 4u);
    EXPECT_EQ(idx.costumes[250], 2);
    EXPECT_EQ(count_kind(KIND_COSTUME), 1);
    EXPECT_EQ(count_kind(KIND_SOUND), 1);
    EXPECT_EQ(count_kind(KIND_ROOM), 10);
  }
}

// The index states 1500 rooms and 2000 costumes, but the loaded counts stop at 1024. Costume 1000
// lies within the table and is kept; costume 1500 lies beyond it and must be read past without
// being stored.
TEST(Index, CountsBeyondTheTablesAreReadPastAndDropped) {
  for (int v : {5, 8}) {
    SCOPED_TRACE(v);
    TempDir d;
    GameDesc g;
    g.version = v;
    g.rooms = {fx::room(1, 1, "one")};
    g.numrooms = 1500;
    g.costumes = {fx::res(1000, 1, "kept"), fx::res(1500, 1, "dropped")};
    g.numcostumes = 2000;
    // Tables after the oversized ones are still read in step.
    g.scripts = {fx::res(5, 1, "script")};
    if (v == 8) g.fonts = {fx::font(0, 1, "font")};
    Recorder rec;
    load(g, d);
    EXPECT_EQ(idx.numrooms, 1024u);
    EXPECT_EQ(idx.numcostumes, 1024u);
    EXPECT_EQ(count_kind(KIND_COSTUME), 1);
    EXPECT_EQ(count_kind(KIND_SCRIPT), 1);
    EXPECT_EQ(count_kind(KIND_FONT), v == 8 ? 1 : 0);
    EXPECT_EQ(count_kind(KIND_ROOM), 1);
  }
}

// One room and 900 scripts take indexes 0 to 900, so sound 1 lands at 901 and sound 123 at 1023,
// the last slot. The other 77 sounds and the digital sound, which would follow them, are left out.
TEST(Index, CatalogueStopsAtItsCapacity) {
  TempDir d;
  GameDesc g;
  g.version = 8;
  g.rooms = {fx::room(1, 1, "one")};
  for (unsigned i = 1; i <= 900; i++) g.scripts.push_back(fx::res(i, 1, "s"));
  for (unsigned i = 1; i <= 200; i++) g.sounds.push_back(fx::res(i, 1, "n"));
  g.digis = {writer::voc_file(fx::tone(4), 8000)};
  Recorder rec;
  load(g, d);
  EXPECT_EQ(resource_count, 1024);
  EXPECT_STREQ(resource_list[1023].label, "Sound   #123 in Room #001");
  EXPECT_EQ(count_kind(KIND_DIGI), 0);
  // An index of -1 asks for the number of entries: it comes back through the second argument and
  // the result is null. That pointer may itself be null, and an index equal to the count also
  // gives null.
  int n = -1;
  EXPECT_EQ(list_getter(-1, &n), nullptr);
  EXPECT_EQ(n, 1024);
  EXPECT_EQ(list_getter(-1, nullptr), nullptr);
  EXPECT_STREQ(list_getter(0, nullptr), "Room    #001 on Disk #001 one      ");
  EXPECT_EQ(list_getter(1024, nullptr), nullptr);
}

TEST(Index, NumbersAboveEightBitsKeepTheirLabels) {
  TempDir d;
  GameDesc g;
  g.version = 8;
  g.rooms = {fx::room(12, 1, "twelve")};
  g.costumes = {fx::res(300, 12, "costume")};
  Recorder rec;
  load(g, d);
  ASSERT_EQ(resource_count, 2);
  EXPECT_STREQ(resource_list[1].label, "Costume #300 in Room #012");
  // The number field of an entry keeps the low eight bits, 300 - 256 = 44, so the full number
  // survives in the label alone. Code that needs the real number cannot take it from this field.
  EXPECT_EQ(resource_list[1].number, 44);
  EXPECT_EQ(resource_list[1].room, 12);
}

TEST(Index, BlocksSmallerThanTheirHeaderEndTheWalk) {
  struct Case {
    int v;
    const char* file;
    bool big;
    uint8_t key;
    const char* before;  // the bad block goes in front of this tag
  } cases[] = {
      {8, "GAME.000", true, DISK_KEY, "DSCR"},
      {9, "GAME.SM0", true, DISK_KEY, "DSCR"},
      {5, "000.LFL", false, 0, "0S"},
      {6, "00.LFL", false, 0, "0S"},
  };
  for (const Case& c : cases) {
    for (uint32_t size : {0u, 1u, 5u, 7u}) {
      // The small header is six bytes long, so 7 would be a valid size there. The large header is
      // eight bytes, which leaves all four sizes below it.
      if (!c.big && size > 5) continue;
      SCOPED_TRACE(std::string(c.file) + " size " + std::to_string(size));
      TempDir d;
      GameDesc g;
      g.version = c.v;
      g.rooms = {fx::room(1, 1, "one")};
      g.scripts = {fx::res(1, 1, "script")};
      // Writing and loading are separate steps here, so that the index file can be altered in
      // between.
      ASSERT_TRUE(writer::write_game(g, d.path));
      auto blocks = fx::split_blocks(fx::read_file(d + c.file), c.key, c.big);
      for (size_t k = 0; k < blocks.size(); k++) {
        if (blocks[k].tag != c.before) continue;
        Bytes bad;
        // The two header forms differ in order as well as in width: the large one has the tag
        // first and then a big-endian size, the small one has the size first and then a two-letter
        // tag.
        if (c.big) {
          writer::put_tag(bad, "XXXX");
          writer::put32be(bad, size);
        } else {
          writer::put32(bad, size);
          writer::put_tag(bad, "XX");
        }
        // The body is not counted in the stated size. A walk that trusted the size would advance
        // by less than a header, and with size 0 it would not advance at all.
        bad.resize(bad.size() + 40, 0);
        blocks.insert(blocks.begin() + (long)k, fx::Block{"XX", bad});
        // The insertion moves the matching block to k + 1, so without this break the next pass
        // would find it again and go on inserting without end.
        break;
      }
      ASSERT_TRUE(fx::join_blocks(d + c.file, blocks, c.key));
      Recorder rec;
      // A bad block size is not a failed load. What was read before it stays, so the room is
      // listed, while the intact script table behind it is not reached.
      ASSERT_EQ(load_game(d.path.c_str()), 1);
      EXPECT_EQ(count_kind(KIND_ROOM), 1);
      EXPECT_EQ(count_kind(KIND_SCRIPT), 0);
    }
  }
}

TEST(Index, UnhandledBlocksAreSkippedBySize) {
  TempDir d;
  GameDesc g;
  g.version = 8;
  g.rooms = {fx::room(1, 1, "one")};
  g.scripts = {fx::res(1, 1, "script")};
  ASSERT_TRUE(writer::write_game(g, d.path));
  auto blocks = fx::split_blocks(fx::read_file(d + "GAME.000"), DISK_KEY, true);
  // The tag is unknown to the loader and the body is 33 bytes of filler, so the stated size is the
  // one way to find the next block.
  blocks.insert(blocks.begin() + 2, fx::Block{"ZZZZ", writer::big_block("ZZZZ", Bytes(33, 0xEE))});
  ASSERT_TRUE(fx::join_blocks(d + "GAME.000", blocks, DISK_KEY));
  Recorder rec;
  ASSERT_EQ(load_game(d.path.c_str()), 1);
  EXPECT_EQ(count_kind(KIND_SCRIPT), 1);
}

TEST(Index, ObjectTablesArePassedOver) {
  // "0O" is read past entry by entry (four bytes each), "DOBJ" by its size;
  // the tables after them are read in step.
  struct Case {
    int v;
    const char* file;
    bool big;
    uint8_t key;
    Bytes block;
  };
  Bytes small_body, big_body;
  writer::put16(small_body, 3);
  // Three entries of four bytes make 12, in agreement with the count written in front of them.
  small_body.resize(small_body.size() + 12, 0x30);
  writer::put16(big_body, 3);
  // Forty bytes do not divide evenly among three entries, so stepping by the count could not end
  // at the right place; the block size has to be used.
  big_body.resize(big_body.size() + 40, 0xEE);
  Case cases[] = {
      {5, "000.LFL", false, 0, writer::small_block("0O", small_body)},
      {6, "00.LFL", false, 0, writer::small_block("0O", small_body)},
      {8, "GAME.000", true, DISK_KEY, writer::big_block("DOBJ", big_body)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempDir d;
    GameDesc g;
    g.version = c.v;
    g.rooms = {fx::room(1, 1, "one")};
    g.scripts = {fx::res(1, 1, "script")};
    g.sounds = {fx::res(2, 1, "sound")};
    ASSERT_TRUE(writer::write_game(g, d.path));
    auto blocks = fx::split_blocks(fx::read_file(d + c.file), c.key, c.big);
    std::string before = c.big ? "DSCR" : "0S";
    for (size_t k = 0; k < blocks.size(); k++)
      if (blocks[k].tag == before) {
        // The tag can stay empty because join_blocks writes the bytes alone, and these already
        // hold the complete header.
        blocks.insert(blocks.begin() + (long)k, fx::Block{"", c.block});
        break;
      }
    ASSERT_TRUE(fx::join_blocks(d + c.file, blocks, c.key));
    Recorder rec;
    ASSERT_EQ(load_game(d.path.c_str()), 1);
    EXPECT_EQ(count_kind(KIND_SCRIPT), 1);
    EXPECT_EQ(count_kind(KIND_SOUND), 1);
    // Sound 2 in room 1 shows that the tables after the object block hold the right values, not
    // just the right number of entries.
    EXPECT_EQ(idx.sounds[2], 1);
  }
}

// The bytecode generation: by the file version, and in versions 8 and 9 by
// the size of the index's "MAXS" block; a size the tell does not know, or no
// "MAXS", places none. A game that is not loaded leaves the one before.
TEST(Index, BytecodeGenerationFromTheFileVersionOrTheMaxsBlock) {
  struct Case {
    // Versions 1 to 7 are given a generation of 6 that must have no effect: version 3 still yields
    // 3 and version 5 yields 4. In version 8 the values 5, 6 and 7 are recognised, while 0, 4 and
    // 8 yield 0.
    int v, maxs_generation, want;
  } cases[] = {{1, 6, 0}, {2, 6, 0}, {3, 6, 3}, {4, 6, 3}, {5, 6, 4}, {6, 6, 3},
               {7, 6, 4}, {8, 5, 5}, {8, 6, 6}, {8, 7, 7}, {9, 7, 7}, {9, 6, 6},
               {8, 0, 0}, {8, 8, 0}, {8, 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.v << " MAXS of " << c.maxs_generation);
    TempDir d;
    GameDesc g;
    g.version = c.v;
    g.generation = c.maxs_generation;
    g.rooms = {fx::room(1, 1, "one")};
    g.scripts = {fx::res(1, 1, "script")};
    Recorder rec;
    load(g, d);
    EXPECT_EQ(generation, c.want);
  }
  TempDir seven, nothing;
  GameDesc g;
  g.generation = 7;
  g.rooms = {fx::room(1, 1, "one")};
  Recorder rec;
  load(g, seven);
  ASSERT_EQ(generation, 7);
  // The directory is empty, so the load fails and returns 0. The generation of the game loaded
  // before it must remain in place.
  EXPECT_EQ(load_game(nothing.path.c_str()), 0);
  EXPECT_EQ(generation, 7);
}

TEST(Index, NothingOfThePreviousGameSurvivesInTablesTheNewIndexLacks) {
  TempDir full, bare;
  Recorder rec;
  // The first game fills the shared tables with four scripts and several named rooms, which gives
  // the second load something to clear.
  load(fx::standard_game(8), full);
  EXPECT_EQ(count_kind(KIND_SCRIPT), 4);
  GameDesc g;
  g.version = 8;
  g.rooms = {fx::room(1, 1, "one")};
  ASSERT_TRUE(writer::write_game(g, bare.path));
  auto blocks = fx::split_blocks(fx::read_file(bare + "GAME.000"), DISK_KEY, true);
  // With both blocks removed, nothing in the new index sets the script or costume counts. The
  // zeros below can only come from the loader resetting them.
  std::vector<fx::Block> kept;
  for (auto& b : blocks)
    if (b.tag != "DSCR" && b.tag != "DCOS") kept.push_back(b);
  ASSERT_TRUE(fx::join_blocks(bare + "GAME.000", kept, DISK_KEY));
  ASSERT_EQ(load_game(bare.path.c_str()), 1);
  EXPECT_EQ(count_kind(KIND_SCRIPT), 0);
  EXPECT_EQ(count_kind(KIND_COSTUME), 0);
  EXPECT_EQ(idx.numscripts, 0u);
  // Room 2 was named "second" in the first game and does not exist in the new one.
  EXPECT_EQ(idx.roomnames[2][0], 0);
}

TEST(Index, RoomNamesAreComplementedAndCutAtNine) {
  TempDir d;
  GameDesc g;
  g.version = 7;
  // Three cases in one game: a name of twelve letters that is cut to nine, the highest room number
  // that keeps a name, 99, and room 100, whose name is not kept.
  g.rooms = {fx::room(7, 1, "abcdefghijkl"), fx::room(99, 1, "last"), fx::room(100, 1, "none")};
  Recorder rec;
  load(g, d);
  EXPECT_STREQ(idx.roomnames[7], "abcdefghi");
  EXPECT_STREQ(idx.roomnames[99], "last");
  ASSERT_EQ(resource_count, 3);
  EXPECT_STREQ(resource_list[0].label, "Room    #007 on Disk #001 abcdefghi");
  // Room 100 is still catalogued; nine blanks stand where the name would be.
  EXPECT_STREQ(resource_list[2].label, "Room    #100 on Disk #001          ");
}

TEST(Index, DigitalSoundScan) {
  // A "VCTL" block; `whole` false writes its header only.
  auto vctl = [](uint32_t size, bool whole = true) {
    Bytes b;
    writer::put_tag(b, "VCTL");
    writer::put32be(b, size);
    // Sizes of eight or less leave the header as it is. Resizing to a size of 4 would cut off the
    // size field that the test needs.
    if (whole && size > 8) b.resize(size, 0);
    return b;
  };
  Bytes voc = writer::voc_file(fx::tone(20), 8000);
  Bytes other;
  writer::put_tag(other, "XXXX");
  writer::put32be(other, 400);
  struct Case {
    const char* what;
    std::vector<Bytes> parts;
    std::vector<uint32_t> offsets;
  } cases[] = {
      {"two sounds", {vctl(8), voc, vctl(12), voc}, {8, 8 + 53 + 12}},
      // Another header is not skipped: the next header follows right after it.
      {"a foreign header between", {other, vctl(8), voc}, {16}},
      {"a size below the header ends the scan", {vctl(4), voc, vctl(8), voc}, {}},
      {"torn in the middle", {vctl(8), Bytes(voc.begin(), voc.begin() + 28)}, {8}},
      {"a size that seeks far beyond the end", {vctl(0x7FFFFFF0u, false), voc}, {}},
  };
  // The offsets in the first case rest on this length, so it is checked before they are used.
  ASSERT_EQ(voc.size(), 53u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    GameDesc g;
    g.version = 8;
    g.rooms = {fx::room(1, 1, "one")};
    for (const auto& p : c.parts) writer::append(g.monster_raw, p);
    Recorder rec;
    load(g, d);
    ASSERT_EQ(idx.numdigis, c.offsets.size());
    for (size_t k = 0; k < c.offsets.size(); k++) EXPECT_EQ(idx.digioff[k], c.offsets[k]);
    EXPECT_EQ(lucas_crypt, DISK_KEY);
  }
  TempDir many;
  GameDesc g;
  g.version = 8;
  g.rooms = {fx::room(1, 1, "one")};
  Bytes tiny = writer::voc_file({}, 8000);
  // Six sounds more than the table holds. The count stops at 1024, and the last slot must hold
  // sound 1023 counted from zero: 1023 full pairs of header and sound, then one more header of
  // eight bytes.
  for (int k = 0; k < 1030; k++) {
    writer::append(g.monster_raw, vctl(8));
    writer::append(g.monster_raw, tiny);
  }
  Recorder rec;
  load(g, many);
  EXPECT_EQ(idx.numdigis, 1024u);
  EXPECT_EQ(idx.digioff[1023], 1023u * (8 + tiny.size()) + 8);
}

}  // namespace
