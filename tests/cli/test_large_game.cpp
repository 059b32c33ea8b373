// Game files past 16 MiB: the disk files of the later games reach about
// 50 MB, and the rooms stored past 16 MiB must come out as those stored
// before. The game is made at test time with a hole of 16 MiB in front of
// its rooms (a sparse file, nothing held in memory) and is never kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/cli_run.h"
#include "writer/demo_room.h"
#include "writer/enc_costume.h"

namespace {

std::map<std::string, std::vector<uint8_t>> tree(const std::string& dir) {
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) files[e.path().filename().string()] = kvtest::read_file(e.path());
  return files;
}

writer::GameDesc rooms_and_costumes(int v) {
  writer::GameDesc g;
  g.version = v;
  for (unsigned n = 1; n <= 3; n++) {
    g.rooms.push_back(writer::demo_room(v, n, 60 + n));
    writer::ResourceDesc c;
    c.number = n;
    c.room = n;
    c.data = writer::demo_costume_data(v);
    g.costumes.push_back(c);
  }
  return g;
}

TEST(LargeGame, RoomsPast16MiBComeOutAsBefore) {
  for (int v : {8, 9}) {
    SCOPED_TRACE("version " + std::to_string(v));
    kvtest::TempDir small_game, large_game, small_out, large_out;
    writer::GameDesc g = rooms_and_costumes(v);
    std::string err;
    ASSERT_TRUE(writer::write_game(g, small_game.path, &err)) << err;
    g.disk_gap = 16u << 20;
    ASSERT_TRUE(writer::write_game(g, large_game.path, &err)) << err;
    const std::string disk = large_game.path + (v == 8 ? "GAME.001" : "GAME.SM1");
    ASSERT_GT(std::filesystem::file_size(disk), 16u << 20);

    kvtest::RunResult a = kvtest::cli({"export", small_game.path, small_out.path, "--raw"});
    kvtest::RunResult b = kvtest::cli({"export", large_game.path, large_out.path, "--raw"});
    EXPECT_EQ(b.code, a.code) << b.err;
    EXPECT_EQ(b.err, a.err);
    auto want = tree(small_out.path), got = tree(large_out.path);
    EXPECT_GE(want.size(), 3u * 3);
    for (const auto& [name, bytes] : want) {
      auto it = got.find(name);
      ASSERT_NE(it, got.end()) << name;
      EXPECT_TRUE(it->second == bytes) << name;
    }
    EXPECT_EQ(got.size(), want.size());
  }
}

}  // namespace
