// korvane-cli export -j N: spread over worker processes, the export writes
// the same files byte for byte as one process does, prints the same lines in
// the same order and exits with the same status, on a game with rooms and
// objects, costumes (real ones, with unused parts, with entries that are no
// pictures), scripts, sounds, fonts and digital sounds, and with failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "gamedata/fixtures.h"
#include "support/cli_run.h"
#include "writer/demo_room.h"
#include "writer/enc_costume.h"
#include "writer/enc_sound.h"

namespace {

using kvtest::CliResult;
using kvtest::run_cli_err;

// Every file under dir (by its path below dir) with its bytes.
std::map<std::string, writer::Bytes> tree(const std::string& dir) {
  std::map<std::string, writer::Bytes> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file())
      files[std::filesystem::relative(e.path(), dir).string()] = kvtest::read_file(e.path());
  return files;
}

writer::ResourceDesc resource(unsigned number, unsigned room, const writer::Bytes& data) {
  writer::ResourceDesc r;
  r.number = number;
  r.room = room;
  r.data = data;
  return r;
}

// The standard game (which has entries in missing files and rooms that are
// not there), its rooms drawn, with costumes of every sort and sounds.
writer::GameDesc mixed_game(int v) {
  writer::GameDesc g = fx::standard_game(v);
  for (unsigned n = 1; n <= 3; n++) {
    writer::RoomDesc r = writer::demo_room(v, n, 40 + n);
    r.disk = g.rooms[n - 1].disk;
    r.name = g.rooms[n - 1].name;
    g.rooms[n - 1] = r;
  }
  writer::CostumeDesc plain = writer::demo_costume(v);
  writer::CostumeDesc unused = plain;
  unused.unused_parts = 0xFFF6;
  unused.table_gap = 1;
  unused.table = {-1, 0, 1, -1, 2, 0};
  unused.records.clear();  // the demo's walk names the entries of its own table
  writer::CostumeDesc damaged = plain;
  writer::Bytes bad = writer::encode_costume(damaged, v);
  long at = writer::costume_base_in_data(damaged, v) + writer::costume_picture_offset(damaged, v, 1);
  writer::set16(bad, (size_t)at, 4000);
  writer::set16(bad, (size_t)at + 2, 4000);
  g.costumes = {resource(1, 1, writer::encode_costume(plain, v)),
                resource(2, 2, writer::encode_costume(unused, v)), resource(3, 3, bad),
                resource(4, 1, writer::encode_costume(unused, v)),
                resource(5, 4, writer::encode_costume(plain, v))};  // room 4: no file
  g.costumes[4].place = false;
  if (v >= 8) {
    writer::MidiVariant m;
    m.tracks = {writer::demo_tune(0)};
    g.sounds = {resource(1, 2, writer::midi_sound({m})), resource(2, 1, writer::midi_sound({m}))};
  }
  return g;
}

class ExportParallel : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(ExportParallel, SameFilesLinesAndStatusAsOneProcess) {
  const int v = GetParam();
  fx::TempDir game, one;
  std::string err;
  ASSERT_TRUE(writer::write_game(mixed_game(v), game.path, &err)) << err;
  for (const char* args : {"--raw", "--raw --format pcx --only rooms,objects,costumes"}) {
    SCOPED_TRACE(args);
    fx::TempDir serial;
    CliResult a = run_cli_err("export " + game.path + " " + serial.path + " -j 1 " + args);
    const auto want = tree(serial.path);
    // Failures (entries in missing files, rooms not found) and costume
    // entries that are no pictures are both among the lines.
    EXPECT_EQ(a.code, 1);
    EXPECT_NE(a.err.find("file not found"), std::string::npos) << a.err;
    EXPECT_NE(a.err.find("COSTUME003: 1 table entry is no picture, skipped"), std::string::npos)
        << a.err;
    EXPECT_GT(want.size(), 20u);
    for (const char* jobs : {"2", "5", "64"}) {
      SCOPED_TRACE(std::string("-j ") + jobs);
      fx::TempDir spread;
      CliResult b = run_cli_err("export " + game.path + " " + spread.path + " -j " + jobs + " " + args);
      EXPECT_EQ(b.code, a.code);
      EXPECT_EQ(b.err, a.err);
      const auto got = tree(spread.path);
      EXPECT_EQ(got.size(), want.size());
      for (const auto& f : want) {
        auto g = got.find(f.first);
        if (g == got.end())
          ADD_FAILURE() << f.first << " missing";
        else if (g->second != f.second)
          ADD_FAILURE() << f.first << " differs";
      }
    }
  }
}

// A good game exports with exit status 0 and says nothing but the notes of
// objects without a picture (the hotspots of the demo rooms of versions 8
// and 9), spread or not.
TEST_P(ExportParallel, AGoodGameSaysNothing) {
  const int v = GetParam();
  writer::GameDesc g = mixed_game(v);
  g.rooms.resize(3);
  g.costumes.resize(2);
  g.scripts.resize(2);
  g.digis.clear();
  g.fonts.clear();
  fx::TempDir game;
  std::string err;
  ASSERT_TRUE(writer::write_game(g, game.path, &err)) << err;
  std::string notes;
  for (const writer::RoomDesc& r : g.rooms) {
    unsigned none = 0;
    for (const writer::ObjectDesc& o : r.objects) none += o.images.empty() && v >= 8;
    if (none == 1)
      notes += "korvane-cli: " + kvtest::numbered("ROOM%.3u", r.number) + ": 1 object has no picture of its own\n";
  }
  if (v >= 8) {
    EXPECT_NE(notes, "") << "a room with an object without images";
  }
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("-j ") + jobs);
    fx::TempDir out;
    CliResult r = run_cli_err("export " + game.path + " " + out.path + " --raw -j " + jobs);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, notes);
    EXPECT_TRUE(tree(out.path).count("COSTUME002_004.png"));
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, ExportParallel, ::testing::Values(3, 5, 8),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return "v" + std::to_string(p.param);
                         });

// -j takes a number of processes from 1 to 256.
TEST(ExportParallelArgs, BadNumbersOfProcesses) {
  fx::TempDir game, out;
  ASSERT_TRUE(writer::write_game(fx::standard_game(8), game.path));
  for (const char* bad : {"0", "-2", "x", "3x", "257", ""}) {
    SCOPED_TRACE(bad);
    CliResult r = run_cli_err("export " + game.path + " " + out.path + "o -j '" + bad + "'");
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("is no number of processes from 1 to 256"), std::string::npos) << r.err;
  }
}
