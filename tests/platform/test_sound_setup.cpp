// The patch directory that DIGMID is pointed at: where it lives, what it
// holds, and when the user's own MIDI configuration is left alone.
#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sound_setup.h"
#include "support/temp_dir.h"

namespace {

using kvtest::TempDir;

std::string text_of(const std::string& path) {
  auto b = kvtest::read_file(path);
  return std::string(b.begin(), b.end());
}

void put(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  fputs(text.c_str(), f);
  fclose(f);
}

std::string link_of(const std::string& path) {
  char buf[4096];
  ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  return n < 0 ? "" : std::string(buf, (size_t)n);
}

// A patch set laid out as the freepats package lays it out: a configuration
// whose "dir" line names the directory of the patch directories.
struct PatchSet : ::testing::Test {
  TempDir tmp;
  std::string pats = tmp + "share/freepats", cfg = tmp + "freepats.cfg", out = tmp + "cache/korvane/freepats";
  std::string text;
  void SetUp() override {
    std::filesystem::create_directories(pats + "/Tone_000");
    std::filesystem::create_directories(pats + "/Drum_000");
    put(pats + "/Tone_000/000_Piano.pat", "patch");
    put(pats + "/README", "not a patch directory");
    text = "dir " + pats + "\n\nbank 0\n\n 0\tTone_000/000_Piano.pat amp=120\n";
    put(cfg, text);
  }
};

TEST_F(PatchSet, DefaultCfgBesideLinksToThePatchDirectories) {
  char path[4096];
  ASSERT_TRUE(prepare_patches(out.c_str(), cfg.c_str(), path, sizeof path));
  EXPECT_EQ(std::string(path), out + "/default.cfg");
  EXPECT_EQ(text_of(path), text);
  EXPECT_EQ(link_of(out + "/Tone_000"), pats + "/Tone_000");
  EXPECT_EQ(link_of(out + "/Drum_000"), pats + "/Drum_000");
  EXPECT_FALSE(std::filesystem::exists(out + "/README"));
  // A patch named in default.cfg is found relative to it.
  EXPECT_EQ(text_of(out + "/Tone_000/000_Piano.pat"), "patch");
}

TEST_F(PatchSet, ADirectoryMadeBeforeIsBroughtUpToDate) {
  char path[4096];
  std::filesystem::create_directories(out);
  put(out + "/default.cfg", "old");
  ASSERT_EQ(symlink("/nowhere", (out + "/Tone_000").c_str()), 0);
  ASSERT_TRUE(prepare_patches(out.c_str(), cfg.c_str(), path, sizeof path));
  EXPECT_EQ(text_of(path), text);
  EXPECT_EQ(link_of(out + "/Tone_000"), pats + "/Tone_000");
  // Again: nothing changes, nothing is left behind.
  ASSERT_TRUE(prepare_patches(out.c_str(), cfg.c_str(), path, sizeof path));
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(out)) entries += e.path().filename() != "";
  EXPECT_EQ(entries, 3);
}

TEST_F(PatchSet, NoConfigurationNoDirectory) {
  char path[4096] = "";
  EXPECT_FALSE(prepare_patches(out.c_str(), (tmp + "missing.cfg").c_str(), path, sizeof path));
  EXPECT_FALSE(std::filesystem::exists(out));
  // A directory that cannot be made (a file is in the way).
  put(tmp + "file", "x");
  EXPECT_FALSE(prepare_patches((tmp + "file/pats").c_str(), cfg.c_str(), path, sizeof path));
}

TEST(PatchSetReal, TheInstalledFreepatsBecomeAPatchDirectory) {
  if (access(FREEPATS_CFG, R_OK) != 0) GTEST_SKIP() << FREEPATS_CFG << " is not installed (package freepats)";
  TempDir tmp;
  char path[4096];
  ASSERT_TRUE(prepare_patches((tmp + "pats").c_str(), FREEPATS_CFG, path, sizeof path));
  EXPECT_TRUE(std::filesystem::is_directory(tmp + "pats/Tone_000/"));
  EXPECT_TRUE(std::filesystem::is_directory(tmp + "pats/Drum_000/"));
}

// Sets an environment variable for the scope, restoring the old value.
struct Env {
  std::string name, old;
  bool had;
  Env(const char* n, const char* value) : name(n) {
    const char* o = getenv(n);
    had = o != nullptr;
    if (had) old = o;
    if (value)
      setenv(n, value, 1);
    else
      unsetenv(n);
  }
  ~Env() {
    if (had)
      setenv(name.c_str(), old.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

TEST(PatchDir, TheUsersCacheDirectory) {
  char dir[4096];
  {
    Env c("XDG_CACHE_HOME", "/x/cache"), h("HOME", "/home/u");
    ASSERT_TRUE(freepats_dir(dir, sizeof dir));
    EXPECT_STREQ(dir, "/x/cache/korvane/freepats");
  }
  {
    Env c("XDG_CACHE_HOME", "relative"), h("HOME", "/home/u");
    ASSERT_TRUE(freepats_dir(dir, sizeof dir));
    EXPECT_STREQ(dir, "/home/u/.cache/korvane/freepats");
  }
  {
    Env c("XDG_CACHE_HOME", nullptr), h("HOME", nullptr);
    ASSERT_TRUE(freepats_dir(dir, sizeof dir));
    EXPECT_EQ(std::string(dir), "/tmp/korvane-" + std::to_string(getuid()) + "/freepats");
  }
  char small[8];
  Env c("XDG_CACHE_HOME", "/x/cache");
  EXPECT_FALSE(freepats_dir(small, sizeof small));
}

TEST(PatchDir, TheUsersOwnMidiSettingsWin) {
  // A configuration of the test's own, so that nothing of the machine's counts
  // and nothing is written back to a file.
  push_config_state();
  set_config_data("", 0);
  EXPECT_FALSE(user_midi_configured());
  for (const char* key : {"midi_card", "patches"}) {
    SCOPED_TRACE(key);
    set_config_data("", 0);
    set_config_string("sound", key, "x");
    EXPECT_TRUE(user_midi_configured());
    set_config_string("sound", key, "");
    EXPECT_FALSE(user_midi_configured());
  }
  pop_config_state();
}

}  // namespace
