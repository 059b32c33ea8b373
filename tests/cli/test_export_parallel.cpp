// korvane-cli export -j N: spread over worker processes, the export writes
// the same files byte for byte as one process does, prints the same lines in
// the same order and exits with the same status, on a game with rooms and
// objects, costumes (real ones, with unused parts, with entries that are no
// pictures), scripts, sounds, fonts and digital sounds, and with failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "gamedata/fixtures.h"
#include "support/cli_run.h"
#include "writer/demo_room.h"
#include "writer/enc_akos.h"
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

// The files of a run with -j N against those of -j 1.
void expect_same_files(const std::map<std::string, writer::Bytes>& want,
                       const std::map<std::string, writer::Bytes>& got) {
  EXPECT_EQ(got.size(), want.size());
  for (const auto& f : want) {
    auto g = got.find(f.first);
    if (g == got.end())
      ADD_FAILURE() << f.first << " missing";
    else if (g->second != f.second)
      ADD_FAILURE() << f.first << " differs";
  }
}

writer::ResourceDesc resource(unsigned number, unsigned room, const writer::Bytes& data) {
  writer::ResourceDesc r;
  r.number = number;
  r.room = room;
  r.data = data;
  return r;
}

// The standard game (which has entries in missing files and rooms that are
// not there), its rooms drawn, with costumes of every sort and sounds. In
// the generation-7 form the costumes are "AKOS" blocks: costume 3's entry 1
// names no picture.
writer::GameDesc mixed_game(kvtest::Form v) {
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
  if (v.gen7()) {
    writer::AkosDesc a = writer::akos_from(plain), twice = a, stray = a;
    twice.table = {0, 1, 1, 2, 2, 0};
    stray.strays[1] = 0xFFFFFF;
    const writer::Bytes parts[] = {writer::encode_akos(a), writer::encode_akos(twice), writer::encode_akos(stray),
                                   writer::encode_akos(twice), writer::encode_akos(a)};
    for (size_t k = 0; k < g.costumes.size(); k++) {
      g.costumes[k].data = parts[k];
      g.costumes[k].wrap = false;
    }
  }
  g.costumes[4].place = false;
  if (v >= 8) {
    writer::MidiVariant m;
    m.tracks = {writer::demo_tune(0)};
    g.sounds = {resource(1, 2, writer::midi_sound({m})), resource(2, 1, writer::midi_sound({m}))};
  }
  return g;
}

class ExportParallel : public ::testing::TestWithParam<kvtest::Form> {};

}  // namespace

TEST_P(ExportParallel, SameFilesLinesAndStatusAsOneProcess) {
  const kvtest::Form v = GetParam();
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
      expect_same_files(want, tree(spread.path));
    }
  }
}

// A good game exports with exit status 0 and says nothing but the notes of
// objects without a picture (the hotspots of the demo rooms of versions 8
// and 9), spread or not.
TEST_P(ExportParallel, AGoodGameSaysNothing) {
  const kvtest::Form v = GetParam();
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

// One game, one set of bytes: the export run again writes the same files
// byte for byte, at the default level and at a libdeflate level, and a
// picture's file does not depend on what the process wrote before it (the
// objects alone against the whole export, where rooms come first).
TEST_P(ExportParallel, TheSameBytesEveryTime) {
  const kvtest::Form v = GetParam();
  fx::TempDir game;
  std::string err;
  ASSERT_TRUE(writer::write_game(mixed_game(v), game.path, &err)) << err;
  for (const char* level : {"", " --png-level 6", " --boxes"}) {
    SCOPED_TRACE(level);
    fx::TempDir first, again, objects;
    const std::string args = std::string(" --only rooms,objects,costumes,fonts -j 1") + level;
    run_cli_err("export " + game.path + " " + first.path + args);
    run_cli_err("export " + game.path + " " + again.path + args);
    run_cli_err("export " + game.path + " " + objects.path + " --only objects -j 1" + level);
    const auto want = tree(first.path), got = tree(again.path), alone = tree(objects.path);
    EXPECT_GT(want.size(), 10u);
    EXPECT_TRUE(got == want);
    EXPECT_FALSE(alone.empty());
    for (const auto& f : alone) {
      auto w = want.find(f.first);
      if (w == want.end())
        ADD_FAILURE() << f.first << " only in the export of the objects";
      else if (w->second != f.second)
        ADD_FAILURE() << f.first << " differs from the whole export's";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, ExportParallel, ::testing::Values(3, 5, 8, kvtest::Form(8, 7)),
                         kvtest::form_name);

// ---- damaged games ------------------------------------------------------------

// A small game of version v: two rooms (the second on a disk of its own
// where the version has disks), a costume in each, a script and a sound in
// each (versions 8 and 9: MIDI and a sample, a sample alone).
writer::GameDesc small_game(int v) {
  writer::GameDesc g;
  g.version = v;
  for (unsigned n = 1; n <= 2; n++) {
    writer::RoomDesc r = writer::demo_room(v, n, 60 + n);
    r.disk = n;
    r.name = n == 1 ? "deck" : "hold";
    g.rooms.push_back(r);
    g.costumes.push_back(resource(n, n, writer::demo_costume_data(v)));
    g.scripts.push_back(resource(n, n, {'g', 'o', ' ', (uint8_t)('0' + n)}));
    g.sounds.push_back(resource(n, n, v >= 8 ? writer::demo_sound(2 * n - 2) : writer::Bytes{'s', 'n', 'd'}));
  }
  return g;
}

// The files that hold rooms and resources, with the key they are stored
// under.
std::vector<std::pair<std::string, uint8_t>> data_files(int v) {
  if (v <= 4) return {{"01.LFL", 0xFF}, {"02.LFL", 0xFF}};
  if (v == 6) return {{"01.LFL", 0}, {"02.LFL", 0}};
  if (v <= 7) return {{"DISK01.LEC", 0x69}, {"DISK02.LEC", 0x69}};
  if (v == 8) return {{"GAME.001", 0x69}, {"GAME.002", 0x69}};
  return {{"GAME.SM1", 0x69}, {"GAME.SM2", 0x69}};
}

// Where blocks of rooms, objects, palettes, costumes and sounds begin in the
// unscrambled bytes of a data file (versions 5 to 9: their tags, with a size
// that fits the file before them in 5 to 7, after them in 8 and 9); the
// classic room files have no tags: none.
std::vector<size_t> block_places(int v, const writer::Bytes& plain) {
  std::vector<size_t> at;
  if (v <= 4) return at;
  const std::vector<std::string> tags =
      v <= 7 ? std::vector<std::string>{"OI", "OC", "PA", "BM", "BX", "CO", "SO", "HD"}
             : std::vector<std::string>{"OBIM", "OBCD", "CLUT", "APAL", "RMIM", "BOXD", "COST", "SOUN", "RMHD"};
  for (size_t i = 4; i + 4 <= plain.size(); i++)
    for (const std::string& t : tags) {
      if (memcmp(&plain[i], t.data(), t.size()) != 0) continue;
      if (v <= 7) {
        const uint32_t size = plain[i - 4] | plain[i - 3] << 8 | plain[i - 2] << 16 | (uint32_t)plain[i - 1] << 24;
        if (size >= 6 && i - 4 + size <= plain.size()) at.push_back(i - 4);
      } else if (i + 8 <= plain.size()) {
        const uint32_t size = (uint32_t)plain[i + 4] << 24 | plain[i + 5] << 16 | plain[i + 6] << 8 | plain[i + 7];
        if (size >= 8 && i + size <= plain.size()) at.push_back(i);
      }
    }
  return at;
}

// Damaged copies of small games (fixed seeds): a block of a room, an object,
// a palette, a costume or a sound zeroed (1 KiB, or to the file's end), a
// few bytes flipped in it, or the file cut inside it; the classic versions
// at places spread over their room files. Whatever the damage, -j 4 writes
// the files, prints the lines and exits with the status of -j 1.
TEST(ExportParallelDamage, SameFilesLinesAndStatusWhateverTheDamage) {
  for (int v : {3, 5, 6, 8, 9}) {
    fx::TempDir game;
    std::string err;
    ASSERT_TRUE(writer::write_game(small_game(v), game.path, &err)) << err;
    std::mt19937 rng(2024u + (unsigned)v);
    for (int round = 0; round < 9; round++) {
      const auto [name, key] = data_files(v)[rng() % 2];
      const std::string path = game.path + name;
      const writer::Bytes good = kvtest::read_file(path);
      ASSERT_GT(good.size(), 64u) << name;
      writer::Bytes plain = good;
      writer::xor_bytes(plain, key);
      const std::vector<size_t> places = block_places(v, plain);
      const size_t at = places.empty() ? 16 + rng() % (good.size() - 16) : places[rng() % places.size()];
      writer::Bytes bad = good;
      const char* kinds[] = {"zeroed", "flipped", "cut"};
      const int kind = round % 3;
      if (kind == 0) {
        std::fill(bad.begin() + (long)at, bad.begin() + (long)std::min(at + 1024, bad.size()), key);
      } else if (kind == 1) {
        for (int k = 0; k < 4; k++) bad[std::min(at + rng() % 64, bad.size() - 1)] ^= (uint8_t)(1 + rng() % 255);
      } else {
        bad.resize(std::min(at + 1 + rng() % 64, bad.size() - 1));
      }
      SCOPED_TRACE("version " + std::to_string(v) + ", " + name + " " + kinds[kind] + " at " + std::to_string(at));
      ASSERT_TRUE(writer::write_file(path, bad));
      fx::TempDir one, four;
      CliResult a = run_cli_err("export " + game.path + " " + one.path + " --raw -j 1");
      CliResult b = run_cli_err("export " + game.path + " " + four.path + " --raw -j 4");
      EXPECT_TRUE(a.code == 0 || a.code == 1) << a.code << " " << a.err;
      EXPECT_EQ(b.code, a.code);
      EXPECT_EQ(b.err, a.err);
      expect_same_files(tree(one.path), tree(four.path));
      ASSERT_TRUE(writer::write_file(path, good));
    }
  }
}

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
