// korvane-cli as a user runs it: info, list and export --raw on the sample
// game and on the standard game of every file version, its exit codes, and
// its refusal to write into the game directory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "gamedata/fixtures.h"
#include "gamedata/game.h"
#include "support/cli_run.h"
#include "support/recorder.h"

namespace {

using CliRun = kvtest::RunResult;
using kvtest::cli;
using kvtest::slurp;

std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> s;
  for (const auto& e : std::filesystem::directory_iterator(dir)) s.insert(e.path().filename());
  return s;
}

struct Counts {
  int v;
  const char* key;
  const char* bytecode;
  int rooms, fonts;
};
const Counts COUNTS[] = {{1, "0xFF", "none known", 3, 0},   {2, "0xFF", "none known", 3, 0},
                         {3, "0xFF", "generation 3", 3, 0}, {4, "0xFF", "generation 3", 3, 2},
                         {5, "0x69", "generation 4", 6, 2}, {6, "0x00", "generation 3", 4, 1},
                         {7, "0x69", "generation 4", 6, 2}, {8, "0x69", "generation 6", 6, 2},
                         {9, "0x69", "generation 6", 6, 2}};
const Counts GEN7_COUNTS = {8, "0x69", "generation 7", 6, 2};

class CliVersion : public ::testing::TestWithParam<kvtest::Form> {};

TEST_P(CliVersion, InfoAndList) {
  const kvtest::Form v = GetParam();
  const Counts& c = v.gen7() ? GEN7_COUNTS : COUNTS[v - 1];
  fx::TempDir d;
  ASSERT_TRUE(writer::write_game(fx::standard_game(v), d.path));
  CliRun r = cli({"info", d.path});
  EXPECT_EQ(r.code, 0) << r.err;
  char want[256];
  snprintf(want, sizeof want,
           "version: %d\nkey: %s\nbytecode: %s\nrooms: %d\ncostumes: 2\nscripts: 4\nsounds: 1\n"
           "fonts: %d\ndigital sounds: 2\n",
           v.version, c.key, c.bytecode, c.rooms, c.fonts);
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.err, "");
  std::string labels;
  for (const auto& l : fx::standard_labels(v)) labels += l + "\n";
  // Any file of the directory names the game.
  for (const std::string& path : {d.path, d + "MONSTER.SOU"}) {
    CliRun l = cli({"list", path});
    EXPECT_EQ(l.code, 0);
    EXPECT_EQ(l.out, labels);
  }
}

TEST_P(CliVersion, ExportRawWritesTheEntriesBytesAndNamesTheFailures) {
  const kvtest::Form v = GetParam();
  fx::TempDir d, out;
  writer::GameDesc g = fx::standard_game(v);
  ASSERT_TRUE(writer::write_game(g, d.path));
  std::set<std::string> game_files = files_in(d.path);
  std::string outdir = out + "new/raw";  // created, parents too
  CliRun r = cli({"export", d.path, outdir, "--raw"});
  EXPECT_EQ(r.code, 1) << r.err;
  // What the library gives for each entry.
  Recorder rec;
  ASSERT_EQ(load_game(d.path.c_str()), 1);
  auto want = fx::expected_outcomes(g, d.path);
  std::map<std::string, int> missing;  // game file: the entries it held
  for (unsigned i = 0; i < resource_count; i++) {
    const ResourceEntry& e = resource_list[i];
    char name[32];
    raw_name(e, name, sizeof name);
    SCOPED_TRACE(name);
    const fx::Outcome& o = want[e.label];
    std::string path = outdir + "/" + name;
    if (o.alert.empty()) {
      EXPECT_EQ(fx::read_file(path), o.bytes);
      continue;
    }
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0) << "an empty file stayed behind";
    // The alert is said on the line that names the entry, never alone.
    EXPECT_EQ(r.err.find("korvane-cli: " + o.alert + "\n"), std::string::npos) << r.err;
    const std::string file_word = "File ", gone = " not found!";
    if (o.alert.rfind(file_word, 0) == 0 && o.alert.size() > file_word.size() + gone.size())
      missing[o.alert.substr(file_word.size(), o.alert.size() - file_word.size() - gone.size())]++;
    else
      EXPECT_NE(r.err.find(std::string("korvane-cli: ") + name + ": " + o.alert + "\n"),
                std::string::npos)
          << r.err;
  }
  // A missing game file is named once, with the number of entries it held,
  // after the entries' lines.
  ASSERT_FALSE(missing.empty());
  for (const auto& m : missing) {
    std::string line = "korvane-cli: " + m.first + ": file not found, " + std::to_string(m.second) +
                       (m.second == 1 ? " entry" : " entries") + " not exported\n";
    size_t at = r.err.find(line);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(m.first, at + line.size()), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(m.first), at + 13) << r.err;
  }
  EXPECT_EQ(files_in(d.path), game_files);
}

INSTANTIATE_TEST_SUITE_P(Versions, CliVersion, ::testing::ValuesIn(kvtest::every_form()),
                         kvtest::form_name);

TEST(Cli, SampleGame) {
  std::string sample = KV_BUILD_DIR "/sample/";
  Recorder rec;
  ASSERT_EQ(load_game(sample.c_str()), 1);
  int counts[12] = {};
  std::string labels;
  for (unsigned i = 0; i < resource_count; i++) {
    counts[resource_list[i].kind]++;
    labels += std::string(resource_list[i].label) + "\n";
  }
  CliRun info = cli({"info", sample});
  EXPECT_EQ(info.code, 0);
  char want[256];
  snprintf(want, sizeof want,
           "version: 8\nkey: 0x69\nbytecode: generation 6\nrooms: %d\ncostumes: %d\nscripts: %d\nsounds: %d\nfonts: %d\n"
           "digital sounds: %d\n",
           counts[KIND_ROOM], counts[KIND_COSTUME], counts[KIND_SCRIPT], counts[KIND_SOUND],
           counts[KIND_FONT], counts[KIND_DIGI]);
  EXPECT_EQ(info.out, want);
  EXPECT_GE(counts[KIND_ROOM], 3);
  EXPECT_EQ(counts[KIND_DIGI], 2);
  CliRun list = cli({"list", sample + "SAMPLE.000"});
  EXPECT_EQ(list.code, 0);
  EXPECT_EQ(list.out, labels);

  // The raw files hold what the writer put into the game.
  writer::GameDesc g = writer::sample_game();
  auto outcomes = fx::expected_outcomes(g, sample, false);
  fx::TempDir out;
  CliRun ex = cli({"export", sample, out.path, "--raw", "--only", "rooms,costumes,scripts,sounds,fonts,digis"});
  EXPECT_EQ(ex.code, 0) << ex.err;
  for (unsigned i = 0; i < resource_count; i++) {
    char name[32];
    raw_name(resource_list[i], name, sizeof name);
    SCOPED_TRACE(name);
    EXPECT_EQ(fx::read_file(out + name), outcomes[resource_list[i].label].bytes);
  }
}

TEST(Cli, OnlyTheChosenKindsAreSavedRaw) {
  fx::TempDir d, out;
  ASSERT_TRUE(writer::write_game(fx::standard_game(8), d.path));
  CliRun r = cli({"export", d.path, out.path, "--raw", "--only", "costumes,digis"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress lines: stderr is no terminal
  std::set<std::string> raw;
  for (const auto& f : files_in(out.path))
    if (f.find("COSTUME.") == 0 || f.find("DIGI.") == 0 || f.find("ROOM.") == 0 ||
        f.find("SCRIPT.") == 0 || f.find("SOUND.") == 0 || f.find("FONT.") == 0)
      raw.insert(f);
  // Digital sounds by their numbers in the list ("Digital Sound #001").
  EXPECT_EQ(raw, (std::set<std::string>{"COSTUME.001", "COSTUME.002", "DIGI.001", "DIGI.002"}));
}

TEST(Cli, RefusesToWriteIntoTheGameDirectory) {
  fx::TempDir d, other;
  ASSERT_TRUE(writer::write_game(fx::standard_game(5), d.path));
  std::set<std::string> before = files_in(d.path);
  std::string link = other + "game";
  ASSERT_EQ(symlink(d.path.c_str(), link.c_str()), 0);
  std::string bare = d.path.substr(0, d.path.size() - 1);
  // Directories not made yet lead back into it as well.
  for (const std::string& target : {d.path, bare, link, d.path + "../" +
                                    std::filesystem::path(bare).filename().string(),
                                    d.path + "new/..", d.path + "new/deeper/../../",
                                    other + "absent/../game/"}) {
    SCOPED_TRACE(target);
    CliRun r = cli({"export", d.path, target, "--raw"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("is the game directory"), std::string::npos) << r.err;
  }
  // Through the link as the game's path too.
  CliRun r = cli({"export", link, d.path, "--raw"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(files_in(d.path), before);
}

TEST(Cli, RawEntriesCutShortOrNumberedAboveEightBits) {
  // Costume 5 claims more bytes than its room file holds: the bytes there are
  // kept and the entry is named as not whole.
  fx::TempDir d, out;
  writer::GameDesc g;
  g.version = 3;
  g.rooms = {fx::room(1, 1, "")};
  g.costumes = {fx::res(4, 1, "four")};
  writer::ResourceDesc cut = fx::res(5, 1, "");
  cut.wrap = false;
  cut.data = {0x00, 0x10, 'a', 'b', 'c'};  // a length word of 4096, then 3 bytes
  g.costumes.push_back(cut);
  ASSERT_TRUE(writer::write_game(g, d.path));
  CliRun r = cli({"export", d.path, out.path, "--raw", "--only", "costumes"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "korvane-cli: COSTUME005: cut short by the end of its file\n"
            "korvane-cli: COSTUME.005: not written whole\n");
  EXPECT_EQ(fx::read_file(out + "COSTUME.005"), cut.data);
  EXPECT_EQ(fx::read_file(out + "COSTUME.004"), writer::wrapped_resource(g.costumes[0], 2, 3));

  // Costume 300 keeps its whole number in its name; its number field holds
  // only the low 8 bits, those of costume 44.
  fx::TempDir d8, out8;
  writer::GameDesc g8;
  g8.version = 8;
  g8.rooms = {fx::room(1, 1, "one")};
  g8.costumes = {fx::res(44, 1, "forty-four"), fx::res(300, 1, "three hundred")};
  g8.digis.assign(257, writer::voc_file(fx::tone(3), 8000));
  g8.digis.back() = writer::voc_file(fx::tone(9), 8000);
  ASSERT_TRUE(writer::write_game(g8, d8.path));
  r = cli({"export", d8.path, out8.path, "--raw", "--only", "costumes,digis"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(fx::read_file(out8 + "COSTUME.044"), writer::wrapped_resource(g8.costumes[0], 2, 8));
  EXPECT_EQ(fx::read_file(out8 + "COSTUME.300"), writer::wrapped_resource(g8.costumes[1], 2, 8));
  EXPECT_EQ(fx::read_file(out8 + "DIGI.001"), g8.digis[0]);
  EXPECT_EQ(fx::read_file(out8 + "DIGI.257"), g8.digis[256]);
}

// On a terminal one process names each entry as it goes; several show one
// line counting the entries. Both end with the summary.
TEST(Cli, ProgressLinesOnlyOnATerminal) {
  fx::TempDir d;
  ASSERT_TRUE(writer::write_game(fx::standard_game(8), d.path));
  struct Case {
    const char* jobs;
    std::vector<std::string> shown;
  } cases[] = {
      {"1", {"korvane-cli: COSTUME.001\r\n", "korvane-cli: COSTUME.002\r\n",
             "korvane-cli: 2 written, 0 failed\r\n"}},
      {"3", {"\rkorvane-cli: 4 of 4 entries\r\n", "korvane-cli: 2 written, 0 failed\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("-j ") + c.jobs);
    fx::TempDir out;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    std::string terminal = ptsname(master);
    std::string cmd = "'" KV_CLI "' export '" + d.path + "' '" + out.path +
                      "' --raw --only costumes -j " + c.jobs + " >/dev/null 2>" + terminal +
                      " </dev/null";
    int status = system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string seen;
    fcntl(master, F_SETFL, O_NONBLOCK);
    char buf[4096];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) seen.append(buf, (size_t)n);
    close(master);
    for (const std::string& line : c.shown) EXPECT_NE(seen.find(line), std::string::npos) << seen;
    EXPECT_EQ(seen.find("COSTUME.001") != std::string::npos, c.jobs == std::string("1")) << seen;
  }
}

TEST(Cli, UnusableInput) {
  fx::TempDir d, empty, out;
  ASSERT_TRUE(writer::write_game(fx::standard_game(8), d.path));
  ASSERT_TRUE(writer::write_file(out + "plainfile", {1}));
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;  // expected stderr, or "" to check only that it is not empty
  } cases[] = {
      // A directory without a game is named; a PATH that is not there says so.
      {{"info", empty.path}, 2, "korvane-cli: " + empty.path + ": Unknown file version!\n"},
      {{"list", empty + "MONSTER.SOU"}, 2, "korvane-cli: " + empty.path + "MONSTER.SOU: No such file or directory\n"},
      {{"export", empty.path, out + "x"}, 2, "korvane-cli: " + empty.path + ": Unknown file version!\n"},
      {{"objects", d + "no/such", "1"}, 2, "korvane-cli: " + d.path + "no/such: No such file or directory\n"},
      {{"export", d.path, out + "plainfile/sub"}, 2,
       "korvane-cli: cannot create " + out.path + "plainfile/sub/: Not a directory\n"},
      {{"export", d.path, out + "plainfile"}, 2, "korvane-cli: cannot create " + out.path + "plainfile/: Not a directory\n"},
      {{"export", d.path, out + "x", "--only", "rooms,pictures"}, 2,
       "korvane-cli: unknown kind \"pictures\"\n"},
      {{"export", d.path, out + "x", "--only", ""}, 2, "korvane-cli: unknown kind \"\"\n"},
      {{"export", d.path, out + "x", "--format", "bmp"}, 2, "korvane-cli: unknown format \"bmp\"\n"},
      {{"export", d.path, out + "x", "--bogus"}, 2, ""},
      {{"export", d.path}, 2, ""},
      {{"frobnicate", d.path}, 2, ""},
      {{}, 2, ""},
      {{"info"}, 2, ""},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    SCOPED_TRACE(what);
    CliRun r = cli(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, "");
    if (c.err.empty())
      EXPECT_NE(r.err, "");
    else
      EXPECT_EQ(r.err, c.err);
  }
  struct stat st;
  EXPECT_NE(stat((out + "x").c_str(), &st), 0);
}

}  // namespace

namespace {

// Two games in one directory: the one a game file names is read; the
// directory reads the first by name and says which it holds on stderr, and
// an index that lists nothing is refused with its file's name (exit 2).
TEST(Cli, TheGameThePathNamesAndAnIndexThatListsNothing) {
  fx::TempDir d, out;
  writer::GameDesc build = fx::standard_game(8), game = fx::standard_game(8);
  build.name = "AAA";
  build.unscrambled = true;
  ASSERT_TRUE(writer::write_game(build, d.path));
  ASSERT_TRUE(writer::write_game(game, d.path));
  const std::string dir = d.path.substr(0, d.path.size() - 1);
  const std::string note =
      "korvane-cli: several games in " + dir + ": AAA, GAME; reading AAA (name one of its files to choose)\n";
  const std::string refused = "korvane-cli: File " + d.path + "AAA.000 lists no entries!\n";
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"info", d.path}, 2, note + refused},
      {{"list", d.path}, 2, note + refused},
      {{"export", d.path, out + "x"}, 2, note + refused},
      {{"objects", d.path, "1"}, 2, note + refused},
      {{"info", d + "AAA.001"}, 2, refused},
      {{"info", d + "GAME.000"}, 0, ""},
      {{"list", d + "GAME.001", "--json"}, 0, ""},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    SCOPED_TRACE(what);
    CliRun r = cli(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.err, c.err);
  }
  CliRun info = cli({"info", d + "GAME.000"});
  EXPECT_NE(info.out.find("rooms: 6\n"), std::string::npos) << info.out;
}

}  // namespace
