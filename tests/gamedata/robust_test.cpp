// Damaged games: truncated and corrupted copies of every file of each file
// version's standard game go through detection, index loading, cataloguing
// and the locator (every entry) without a crash, a hang or a write out of
// bounds. Cut lengths are sampled and the corruption uses a fixed seed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "gamedata/fixtures.h"
#include "gamedata/game.h"
#include "support/recorder.h"

namespace {

using writer::Bytes;

// Loads the game in dir and locates every entry of its catalogue.
void exercise(const std::string& dir) {
  Recorder rec;
  int loaded = load_game(dir.c_str());
  ASSERT_TRUE(loaded == 0 || loaded == 1);
  ASSERT_LE(resource_count, (unsigned)CATALOGUE_SLOTS);
  ASSERT_LE(idx.numrooms, (unsigned)TABLE_SLOTS);
  ASSERT_LE(idx.numdigis, (unsigned)TABLE_SLOTS);
  if (!loaded) return;
  for (unsigned i = 0; i < resource_count; i++) {
    uint32_t len = load_resource((int)i);
    if (len) {
      ASSERT_NE(fin, nullptr);
      // Read a little of it, as a viewer would.
      for (uint32_t k = 0; k < len && k < 64; k++) lucas_read_char(fin);
      fclose(fin);
      fin = nullptr;
    } else {
      ASSERT_EQ(fin, nullptr);
    }
    lucas_crypt = old_crypt;
  }
}

// A copy of the game in `base` whose file `name` holds `bytes`; the other
// files are hard links to the originals.
void damaged_copy(const std::string& base, const std::vector<std::string>& names,
                  const std::string& name, const Bytes& bytes, const std::string& copy) {
  for (const auto& n : names) {
    if (n == name) continue;
    ASSERT_EQ(link((base + n).c_str(), (copy + n).c_str()), 0);
  }
  ASSERT_TRUE(writer::write_file(copy + name, bytes));
}

class Damaged : public ::testing::TestWithParam<kvtest::Form> {};

TEST_P(Damaged, TruncatedAndCorruptedFilesNeverBreakTheLoaders) {
  const kvtest::Form v = GetParam();
  fx::TempDir base;
  ASSERT_TRUE(writer::write_game(fx::standard_game(v), base.path));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(base.path))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::mt19937 rng(1000u + (unsigned)v);
  for (const auto& name : names) {
    Bytes original = fx::read_file(base + name);
    const size_t len = original.size();
    std::vector<size_t> cuts = {0, 1, 2, 5, 6, 7, 8, 9, 13, 27, len / 4, len / 2, len - 1};
    for (int k = 0; k < 4; k++) cuts.push_back(len ? rng() % len : 0);
    for (size_t cut : cuts) {
      if (cut >= len) continue;
      SCOPED_TRACE(name + " cut at " + std::to_string(cut));
      fx::TempDir copy;
      damaged_copy(base.path, names, name, Bytes(original.begin(), original.begin() + cut),
                   copy.path);
      exercise(copy.path);
      if (HasFatalFailure()) return;
    }
    // Corruption: a few bytes replaced, mostly near the start where the
    // headers and tables are.
    for (int k = 0; k < 8 && len; k++) {
      Bytes b = original;
      size_t span = k == 7 ? len : std::min<size_t>(len, 4096);
      int flips = 1 + (int)(rng() % 8);
      for (int f = 0; f < flips; f++) b[rng() % span] = (uint8_t)rng();
      SCOPED_TRACE(name + " corruption " + std::to_string(k));
      fx::TempDir copy;
      damaged_copy(base.path, names, name, b, copy.path);
      exercise(copy.path);
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, Damaged, ::testing::ValuesIn(kvtest::every_form()),
                         kvtest::form_name);

}  // namespace
