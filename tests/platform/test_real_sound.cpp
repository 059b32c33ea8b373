// Real sound: a sample, a MIDI piece on DIGMID with the freepats patches, and a
// ripped CD track, played through the window's sound seam into ALSA's file
// device, and what arrives there heard back. Allegro's timer needs a system
// driver that only starts with a display, so each test starts this program
// again as a child on an X server of its own (Xvfb), with ALSA writing into a
// file, and the parent listens to the file.
#include <allegro.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "cd_fixture.h"
#include "gamedata/game.h"
#include "platform/sound_setup.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"
#include "viewers/cdaudio.h"
#include "viewers/sound.h"

extern char** environ;

namespace {

using kvtest::TempDir;

// ---- the child -------------------------------------------------------------

// A sine of `freq` Hz lasting `seconds` as the players' unsigned 8-bit sample.
Sample sine_sample(double freq, double seconds, unsigned rate) {
  Sample s;
  s.rate = rate;
  for (unsigned i = 0; i < (unsigned)(seconds * rate); i++)
    s.data.push_back((uint8_t)(128 + 90 * std::sin(2 * M_PI * freq * i / rate)));
  return s;
}

// One piano note A4 (program 0, key 69) held for two quarter notes.
MidiPiece piano_note() {
  MidiPiece m;
  m.division = 480;
  m.track = {0x00, 0xC0, 0x00,                    // program 0
             0x00, 0x90, 0x45, 0x64,              // note on
             0x87, 0x40, 0x80, 0x45, 0x00,        // 960 ticks later, note off
             0x00, 0xFF, 0x2F, 0x00};             // end of track
  return m;
}

// Plays what `mode` names through the window's seam. Returns the exit code.
int child_main(const char* mode) {
  // The test runner started Allegro without a display: start it again on the
  // X server.
  allegro_exit();
  if (allegro_init() != 0) {
    fprintf(stderr, "allegro_init: %s\n", allegro_error);
    return 10;
  }
  if (install_timer() != 0) return 11;
  // A configuration of the test's own (nothing of the machine's counts, and
  // nothing is written back): ALSA's device as the parent chose it.
  set_config_data("", 0);
  set_config_string("sound", "alsa_device", getenv("KV_SOUND_DEVICE"));
  int r = sound_setup("korvane");
  printf("setup=%d digi=%d midi=%d (%s, %s)\n", r, digi_driver->id, midi_driver->id, digi_driver->name,
         midi_driver->name);
  const SoundOps* ops = window_sound_ops();
  set_sound_ops(ops);
  // "all" only shows that every kind returns: it holds each briefly.
  bool all = strcmp(mode, "all") == 0;
  auto hold = [all](int ms) { rest(all ? 200 : ms); };
  int rc = 0;
  if (all || strcmp(mode, "sample") == 0) {
    if (!ops->play_sample) return 12;
    ops->play_sample(sine_sample(440, 1.0, 22050));
    hold(1300);
    ops->stop_sample();
  }
  if (all || strcmp(mode, "midi") == 0) {
    if (!ops->play_midi) return 13;
    ops->play_midi(piano_note());
    hold(1200);
    ops->stop_midi();
  }
  if (all || strcmp(mode, "cd") == 0) {
    snprintf(game_dir, sizeof game_dir, "%s", getenv("KV_SOUND_GAME"));
    int init = cd_init();
    int played = ops->cd_play(1);
    printf("cd_init=%d cd_play=%d\n", init, played);
    if (init != 0 || !played) rc = 14;
    // To the track's end: what was decoded while it played is heard too.
    hold(2700);
    ops->cd_stop();
    cd_exit();
  }
  set_sound_ops(nullptr);
  remove_sound();
  allegro_exit();
  return rc;
}

// ---- the parent ------------------------------------------------------------

bool on_path(const char* name) {
  const char* path = getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  for (size_t at = 0; at <= p.size();) {
    size_t end = p.find(':', at);
    if (end == std::string::npos) end = p.size();
    std::string full = p.substr(at, end - at) + "/" + name;
    if (access(full.c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// Waits for a process for at most `seconds`; kills it when it takes longer.
// Returns its exit status, or -1 when it had to be killed or did not exit.
int wait_for(pid_t pid, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What arrived in the ALSA file: unsigned 16-bit little-endian stereo at
// 44100 Hz. Only the stretch from the first to the last loud sample counts.
struct Heard {
  size_t frames = 0;   // frames in the file
  double seconds = 0;  // length of the loud stretch
  double rms = 0;      // of the left channel over that stretch
  double freq = 0;     // from its zero crossings
  double crest = 0;    // peak over rms: 1.41 for a sine, 1 for a square wave
};

Heard listen(const std::string& path) {
  Heard h;
  std::vector<uint8_t> b = kvtest::read_file(path);
  h.frames = b.size() / 4;
  std::vector<int> left(h.frames);
  for (size_t i = 0; i < h.frames; i++) left[i] = (b[4 * i] | b[4 * i + 1] << 8) - 32768;
  size_t first = h.frames, last = 0;
  for (size_t i = 0; i < h.frames; i++) {
    if (std::abs(left[i]) < 400) continue;
    if (first == h.frames) first = i;
    last = i;
  }
  if (first >= last) return h;
  double sum = 0, peak = 0;
  int crossings = 0, sign = 0;
  for (size_t i = first; i <= last; i++) {
    sum += (double)left[i] * left[i];
    peak = std::max(peak, (double)std::abs(left[i]));
    // Crossings with a little hysteresis, so that noise near zero does not count.
    int s = left[i] > 100 ? 1 : left[i] < -100 ? -1 : 0;
    if (s && sign && s != sign) crossings++;
    if (s) sign = s;
  }
  size_t n = last - first + 1;
  h.seconds = n / 44100.0;
  h.rms = std::sqrt(sum / n);
  h.freq = crossings / 2.0 / h.seconds;
  h.crest = h.rms > 0 ? peak / h.rms : 0;
  return h;
}

struct RealSound : ::testing::Test {
  static kvtest::Xvfb* xvfb;
  static std::string why_not;  // why the tests are skipped: no Xvfb

  static void SetUpTestSuite() {
    if (getenv("KV_SOUND_CHILD")) return;
    if (!on_path("Xvfb")) {
      why_not = "Xvfb is not installed (Debian package xvfb): no X server for Allegro's timer";
      return;
    }
    xvfb = new kvtest::Xvfb("320x240x16");
  }

  static void TearDownTestSuite() {
    delete xvfb;
    xvfb = nullptr;
  }

  TempDir tmp;
  std::string out = tmp + "out.raw", log_out = tmp + "stdout.txt", log_err = tmp + "stderr.txt";

  // Runs this very test again as the child, playing `mode` into ALSA `device`.
  int run_child(const char* mode, const std::string& device) {
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string("--gtest_filter=") + t->test_suite_name() + "." + t->name();
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) {
      std::string v = *e;
      for (const char* drop : {"DISPLAY=", "HOME=", "XDG_CACHE_HOME=", "LSAN_OPTIONS="})
        if (v.rfind(drop, 0) == 0) v.clear();
      if (!v.empty()) env.push_back(v);
    }
    // Leaks that LeakSanitizer finds inside Allegro, ALSA and the X libraries.
    std::string supp = std::filesystem::path(__FILE__).parent_path() / "sound_lsan.supp";
    const char* lsan = getenv("LSAN_OPTIONS");
    env.push_back(std::string("LSAN_OPTIONS=") + (lsan ? std::string(lsan) + ":" : "") + "suppressions=" + supp + ":fast_unwind_on_malloc=0");
    env.push_back("DISPLAY=" + xvfb->display());
    env.push_back("HOME=" + tmp.path);  // the patch directory goes to its cache
    env.push_back("XDG_CACHE_HOME=" + tmp.path + "cache");
    env.push_back(std::string("KV_SOUND_CHILD=") + mode);
    env.push_back(std::string("KV_SOUND_DEVICE=") + device);
    env.push_back("KV_SOUND_GAME=" + tmp.path + "game/");
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    char exe[] = "/proc/self/exe";
    char* argv[] = {exe, filter.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, log_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, log_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    int r = posix_spawn(&pid, exe, &fa, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (r != 0) return -1;
    return wait_for(pid, 60);
  }

  std::string file_device() const { return "file:'" + out + "',raw"; }

  std::string logs() const {
    auto o = kvtest::read_file(log_out), e = kvtest::read_file(log_err);
    return "stdout:\n" + std::string(o.begin(), o.end()) + "stderr:\n" + std::string(e.begin(), e.end());
  }

  void SetUp() override {
    if (const char* mode = getenv("KV_SOUND_CHILD")) {
      fflush(stdout);
      int rc = child_main(mode);
      fflush(stdout);
      exit(rc);  // the child ends here, through exit so that leaks are checked
    }
    if (!why_not.empty()) {
      if (getenv("CI")) FAIL() << why_not << " (tools/install-deps.sh installs it)";
      GTEST_SKIP() << why_not;
    }
    // Installed but not running is a fault of the machine the tests must show.
    ASSERT_TRUE(xvfb && xvfb->ok()) << "Xvfb is installed but did not start a display";
    std::filesystem::create_directories(tmp + "game");
  }
};

kvtest::Xvfb* RealSound::xvfb = nullptr;
std::string RealSound::why_not;

TEST_F(RealSound, ASampleIsHeard) {
  ASSERT_EQ(run_child("sample", file_device()), 0) << logs();
  Heard h = listen(out);
  EXPECT_GT(h.rms, 1000) << logs();
  EXPECT_GT(h.seconds, 0.9);
  EXPECT_NEAR(h.freq, 440, 440 * 0.05);
  EXPECT_NEAR(h.crest, std::sqrt(2.0), 0.06);  // still a sine
}

TEST_F(RealSound, MidiIsHeardThroughDigmidOnFreepats) {
  if (access(FREEPATS_CFG, R_OK) != 0) GTEST_SKIP() << FREEPATS_CFG << " is not installed (package freepats)";
  ASSERT_EQ(run_child("midi", file_device()), 0) << logs();
  std::string o = logs();
  EXPECT_NE(o.find("midi=" + std::to_string(MIDI_DIGMID) + " "), std::string::npos) << o;
  // The patch directory went to the user's cache directory.
  EXPECT_TRUE(std::filesystem::exists(tmp + "cache/korvane/freepats/default.cfg"));
  Heard h = listen(out);
  EXPECT_GT(h.rms, 300) << o;
  EXPECT_GT(h.seconds, 0.5);
}

TEST_F(RealSound, ARippedTrackIsHeard) {
  // Longer than the part decoded before it starts: the rest is decoded by
  // Allegro's timer while it plays.
  ASSERT_TRUE(cd_test::write_tone(tmp + "game/Track01.FLAC", cd_test::FLAC, 2.6, 44100, 2, 660));
  ASSERT_EQ(run_child("cd", file_device()), 0) << logs();
  Heard h = listen(out);
  EXPECT_GT(h.rms, 1000) << logs();
  // Past the first two seconds, which are decoded before it starts.
  EXPECT_GT(h.seconds, 2.3);
  EXPECT_LT(h.seconds, 2.7);
  EXPECT_NEAR(h.freq, 660, 660 * 0.05);
  EXPECT_NEAR(h.crest, std::sqrt(2.0), 0.06);  // still a sine
}

TEST_F(RealSound, NoSoundDeviceMeansSilenceNotAHang) {
  ASSERT_TRUE(cd_test::write_tone(tmp + "game/track01.wav", cd_test::WAV, 0.5));
  // A device that is not there: Allegro falls back to its silent drivers,
  // and every kind of sound returns (the child ends within its time).
  ASSERT_EQ(run_child("all", "hw:97"), 0) << logs();
  std::string o = logs();
  EXPECT_NE(o.find("setup=0 digi=0 midi=0 "), std::string::npos) << o;
  EXPECT_NE(o.find("cd_init=0 cd_play=1"), std::string::npos) << o;
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
