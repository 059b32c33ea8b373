// What korvane-cli export says on stderr and its exit status: costume table
// entries that are no pictures are counted on one line and are no failure;
// real failures (an entry the locator refuses, a game file missing, a
// costume cut by the end of its file, output that would land on a game file)
// each give one line naming the entry or the file, and exit status 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/cli_run.h"
#include "viewers/game_fixture.h"
#include "writer/demo_room.h"
#include "writer/demo_scripts.h"

using namespace viewer_test;
using kvtest::CliResult;
using kvtest::run_cli_err;

namespace {

std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> s;
  for (const auto& e : std::filesystem::directory_iterator(dir)) s.insert(e.path().filename());
  return s;
}

CliResult export_game(const writer::GameDesc& g, const std::string& game, const std::string& out,
                      const std::string& args) {
  std::string err;
  EXPECT_TRUE(writer::write_game(g, game, &err)) << err;
  return run_cli_err("export " + game + " " + out + " " + args);
}

}  // namespace

// Pictures that claim more than the costume can paint, or whose codes end
// before their last column: skipped and counted on one line, not failures;
// the other pictures are written.
TEST(ExportReport, EntriesThatAreNoPicturesAreCountedOnOneLine) {
  struct Case {
    const char* what;
    unsigned w0, h0;  // new size of picture 0, or 0
    unsigned w1, h1;  // new size of picture 1, or 0
    std::string err;
    std::set<std::string> files;
  };
  const Case cases[] = {
      {"far too large", 4000, 4000, 0, 0,
       "korvane-cli: COSTUME003: 1 table entry is no picture, skipped\n",
       {"COSTUME003_002.png", "COSTUME003_003.png"}},
      {"too large, and codes too few", 4000, 4000, 300, 300,
       "korvane-cli: COSTUME003: 2 table entries are no pictures, skipped\n",
       {"COSTUME003_003.png"}},
      {"an empty picture", 0, 7, 0, 0,
       "korvane-cli: COSTUME003: 1 table entry is no picture, skipped\n",
       {"COSTUME003_002.png", "COSTUME003_003.png"}},
  };
  for (int v : {3, 5, 8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(v));
      MediaGame m(v);
      ASSERT_TRUE(m.loaded);
      writer::CostumeDesc d = m.costume;
      writer::Bytes data = writer::encode_costume(d, v);
      auto resize = [&](int k, unsigned w, unsigned h) {
        long at = writer::costume_base_in_data(d, v) + writer::costume_picture_offset(d, v, k);
        ASSERT_GE(at, 0);
        writer::set16(data, (size_t)at, w);
        writer::set16(data, (size_t)at + 2, h);
      };
      if (c.h0) resize(0, c.w0, c.h0);
      if (c.h1) resize(1, c.w1, c.h1);
      m.g.costumes[0].data = data;
      ScratchDir game, out;
      CliResult r = export_game(m.g, game.path, out.path, "--only costumes");
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(files_in(out.path), c.files);
    }
  }
}

// An entry the locator refuses: its alert on the line that names it, once
// for each file that could not be written.
TEST(ExportReport, LocatorAlertsNameTheirEntry) {
  MediaGame m(8);
  ASSERT_TRUE(m.loaded);
  m.g.costumes[0].index_offset = 0;  // the room's "ROOM" block, not a costume
  ScratchDir game, out;
  CliResult r = export_game(m.g, game.path, out.path, "--only costumes --raw");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "korvane-cli: COSTUME003: Not valid!\n"
            "korvane-cli: COSTUME.003: Not valid!\n");
}

// Game files missing from an incomplete copy: each is named once, after
// the other lines, with the number of entries it held, however many files
// those entries would have given.
TEST(ExportReport, AMissingGameFileIsNamedOnceWithItsEntries) {
  for (int v : {3, 8}) {
    SCOPED_TRACE("version " + std::to_string(v));
    writer::GameDesc g;
    g.version = v;
    g.name = "PARTS";
    for (unsigned n = 1; n <= 3; n++) {
      g.rooms.push_back(writer::demo_room(v, n, 10 + n));
      g.rooms.back().disk = n;
      writer::ResourceDesc c;
      c.number = n;
      c.room = n;
      c.data = writer::demo_costume_data(v);
      g.costumes.push_back(c);
      writer::ResourceDesc s;
      s.number = n;
      s.room = n;
      s.data = writer::script_data(writer::demo_global_script(writer::default_generation(v), n, "script"), v);
      g.scripts.push_back(s);
      s.number = n + 10;
      g.scripts.push_back(s);
    }
    ScratchDir game, out;
    std::string err;
    ASSERT_TRUE(writer::write_game(g, game.path, &err)) << err;
    // The files of rooms 2 and 3 (disks 2 and 3).
    std::string two = v <= 4 ? "02.LFL" : "PARTS.002", three = v <= 4 ? "03.LFL" : "PARTS.003";
    ASSERT_EQ(unlink((game.path + two).c_str()), 0);
    ASSERT_EQ(unlink((game.path + three).c_str()), 0);
    CliResult r = run_cli_err("export " + game.path + " " + out.path + " --raw");
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(load_game(game.path.c_str()), 1);
    // Each file held its room (when the catalogue lists it), a costume and
    // two scripts.
    unsigned held[4] = {};
    for (unsigned i = 0; i < resource_count; i++) held[resource_list[i].room & 3]++;
    EXPECT_EQ(r.err, "korvane-cli: " + game.path + two + ": file not found, " +
                         std::to_string(held[2]) + " entries not exported\n" +
                         "korvane-cli: " + game.path + three + ": file not found, " +
                         std::to_string(held[3]) + " entries not exported\n");
    EXPECT_GE(held[2], 3u);
    EXPECT_TRUE(files_in(out.path).count("COSTUME001_000.png"));
    EXPECT_FALSE(files_in(out.path).count("COSTUME002_000.png"));
  }
}

// A costume whose length runs past the end of its game file: one failure
// line; its pictures that lie in the file are still written.
TEST(ExportReport, ACostumeCutByTheEndOfItsFileFails) {
  for (int v : {3, 5}) {
    SCOPED_TRACE("version " + std::to_string(v));
    MediaGame m(v);
    ASSERT_TRUE(m.loaded);
    writer::ResourceDesc& c = m.g.costumes[0];
    writer::Bytes whole = writer::wrapped_resource(c, 2, v);
    // The length word (3) or the block size (5) claims far more.
    if (v <= 4)
      writer::set16(whole, 0, 60000);
    else
      writer::set32(whole, 0, 10000000);
    c.data = whole;
    c.wrap = false;
    ScratchDir game, out;
    CliResult r = export_game(m.g, game.path, out.path, "--only costumes");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "korvane-cli: COSTUME003: cut short by the end of its file\n");
    EXPECT_EQ(files_in(out.path), (std::set<std::string>{"COSTUME003_000.png", "COSTUME003_002.png",
                                                         "COSTUME003_003.png"}));
  }
}

// A link in the output directory onto a game file, symbolic or hard, is not
// written through, whether it is the first name of its directory the export
// writes or one after others (COSTUME003_002.png follows _000).
TEST(ExportReport, OutputNeverLandsOnAGameFile) {
  for (bool hard : {false, true}) {
    SCOPED_TRACE(hard ? "hard links" : "symbolic links");
    MediaGame m(5);
    ASSERT_TRUE(m.loaded);
    ScratchDir out;
    const std::string target = m.dir.path + "DISK01.LEC";
    const writer::Bytes before = kvtest::read_file(target);
    ASSERT_FALSE(before.empty());
    for (const char* name : {"COSTUME003_002.png", "SCRIPT.002.txt", "FONT000.png"}) {
      const std::string at = out.path + name;
      ASSERT_EQ(hard ? link(target.c_str(), at.c_str()) : symlink(target.c_str(), at.c_str()), 0);
    }
    CliResult r = run_cli_err("export " + m.dir.path + " " + out.path + " --only costumes,scripts,fonts");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "korvane-cli: COSTUME003_002.png: would overwrite a file of the game\n"
              "korvane-cli: SCRIPT.002.txt: would overwrite a file of the game\n"
              "korvane-cli: FONT000.png: would overwrite a file of the game\n");
    EXPECT_EQ(kvtest::read_file(target), before);
  }
}
