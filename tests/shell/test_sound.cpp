// Sound in the window: a digital sound of the sample game and a ripped CD
// track beside a game with *.EXP files, each played from the resource list
// into ALSA's file device (named in the user's Allegro configuration,
// ~/.allegrorc) and heard back there at its own pitch.
#include <cmath>
#include <fstream>

#include "shell/fixture.h"
#include "writer/enc_sound.h"

namespace kvwin {
namespace {

// What arrived in ALSA's file: unsigned 16-bit little-endian stereo at
// 44100 frames a second. The left channel's audible stretch: its length and
// its pitch from the zero crossings.
struct Heard {
  double seconds = 0;
  double freq = 0;
};
Heard listen(const std::string& path) {
  std::vector<uint8_t> b = kvtest::read_file(path);
  size_t frames = b.size() / 4;
  std::vector<int> left(frames);
  for (size_t i = 0; i < frames; i++) left[i] = (b[4 * i] | b[4 * i + 1] << 8) - 32768;
  size_t first = frames, last = 0;
  for (size_t i = 0; i < frames; i++)
    if (std::abs(left[i]) > 1500) {
      first = std::min(first, i);
      last = i;
    }
  Heard h;
  if (first >= last) return h;
  h.seconds = (double)(last - first) / 44100;
  int crossings = 0, sign = 0;
  for (size_t i = first; i <= last; i++) {
    int s = left[i] > 500 ? 1 : left[i] < -500 ? -1 : 0;
    if (s && sign && s != sign) crossings++;
    if (s) sign = s;
  }
  h.freq = crossings / 2.0 / h.seconds;
  return h;
}

// A 16-bit stereo WAV file of a sine.
void write_wav(const std::string& path, double freq, double seconds) {
  const unsigned rate = 44100, frames = (unsigned)(seconds * rate);
  std::ofstream f(path, std::ios::binary);
  auto u32 = [&](uint32_t v) { f.put((char)v).put((char)(v >> 8)).put((char)(v >> 16)).put((char)(v >> 24)); };
  auto u16 = [&](uint16_t v) { f.put((char)v).put((char)(v >> 8)); };
  f << "RIFF";
  u32(36 + frames * 4);
  f << "WAVEfmt ";
  u32(16);
  u16(1);
  u16(2);
  u32(rate);
  u32(rate * 4);
  u16(4);
  u16(16);
  f << "data";
  u32(frames * 4);
  for (unsigned i = 0; i < frames; i++) {
    int16_t v = (int16_t)(12000 * std::sin(2 * M_PI * freq * i / rate));
    u16((uint16_t)v);
    u16((uint16_t)v);
  }
}

class Sound : public WindowTest {
 protected:
  // The program's Allegro configuration: ALSA's file device.
  Launch with_alsa_file(const std::string& game) {
    Launch l = args({game});
    l.home = home.path;
    std::ofstream(home + ".allegrorc") << "[sound]\nalsa_device = file:'" << out() << "',raw\n";
    return l;
  }
  std::string out() const { return home.path + "out.raw"; }
  // Plays the list line: "Now playing...", the audio heard at about `freq`,
  // then Stop.
  void play(const std::string& line, const char* second_line, double freq) {
    ASSERT_TRUE(activate(line));
    Shot s;
    ASSERT_TRUE(wait_text("Now playing...", SCREEN, BLACK, WHITE, false, &s).ok);
    if (second_line) {
      EXPECT_TRUE(find_text(s, second_line, SCREEN, BLACK, WHITE).ok) << second_line;
    }
    Heard h;
    EXPECT_TRUE(w().wait_for([&](const Shot&) { return (h = listen(out())).freq > 0 && h.seconds > 0.15; },
                             nullptr, 10000))
        << "no sound arrived in " << out();
    EXPECT_NEAR(h.freq, freq, freq * 0.05);
    ASSERT_TRUE(answer("Stop"));
    EXPECT_TRUE(w().wait_for([](const Shot& sh) { return !find_text(sh, "Now playing...", SCREEN, BLACK, WHITE).ok; },
                             nullptr));
  }
  kvtest::TempDir home;
};

// Digital sound 1 of the sample game: a triangle wave of 20 samples a period
// at 11025 samples a second.
TEST_F(Sound, DigitalSoundIntoAlsaFileDevice) {
  GameDir game(writer::sample_game());
  std::vector<std::string> lines = catalogue(game.path);
  ASSERT_EQ(lines[11], "Digital Sound #001");
  ASSERT_TRUE(start(with_alsa_file(game.path)));
  play(lines[11], nullptr, 11025.0 / 20);
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

// A game with *.EXP files whose sound 1 names CD track 0, with the ripped
// track01.wav beside it and no CD drive: the track plays from the file.
TEST_F(Sound, RippedCdTrackIntoAlsaFileDevice) {
  writer::GameDesc g;
  g.version = 4;
  g.towns = true;
  writer::ResourceDesc snd;
  snd.number = 1;
  snd.room = 1;
  snd.data = writer::towns_cd_track(4, 0);
  g.sounds = {snd};
  writer::RoomDesc r;
  r.number = 1;
  g.rooms = {r};
  GameDir game(g);
  write_wav(game.path + "track01.wav", 300, 1.5);
  std::vector<std::string> lines = catalogue(game.path);
  std::string sound_line;
  for (const auto& l : lines)
    if (l.rfind("Sound", 0) == 0) sound_line = l;
  ASSERT_FALSE(sound_line.empty());
  ASSERT_TRUE(start(with_alsa_file(game.path)));
  play(sound_line, "CD track #0", 300);
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

}  // namespace
}  // namespace kvwin
