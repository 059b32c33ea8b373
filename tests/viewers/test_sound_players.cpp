// The players on written games: what they hand to the sound seam, the alerts
// they hold the user in, and their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gamedata/view.h"
#include "sound_fixture.h"
#include "support/recorder.h"
#include "writer/enc_sound.h"
#include "writer/enc_voc.h"
#include "writer/writer.h"

namespace {

using namespace sound_test;
using writer::Bytes;
using writer::MidiVariant;
using writer::VocDesc;

// Scans the catalogue from the start and returns the first entry that matches. ADD_FAILURE marks
// the test as failed but does not end it, so callers still receive -1, an index the players
// ignore.
int entry_of(uint8_t kind, unsigned number) {
  for (int i = 0; i < resource_count; i++)
    if (resource_list[i].kind == kind && resource_list[i].number == number) return i;
  ADD_FAILURE() << "no entry of kind " << (int)kind << " number " << number;
  return -1;
}

std::vector<std::string> lines(const RecordedAlert& a) { return a.lines; }

// A version 8 game whose sounds hold MIDI versions and samples.
struct MidiGame : ::testing::Test {
  // Holds the written game for the length of one test. Some tests delete a file from it after
  // loading, so that the failure happens when the sound is played.
  TempDir dir;
  Bytes tune1 = writer::demo_tune(0), tune2 = writer::demo_tune(1), tune3 = writer::demo_tune(2);
  VocDesc wave = voc(writer::demo_tone(900, 30));
  // The second argument is the time code of the Creative Voice block, which stands for 1000000 /
  // (256 - code) samples a second. 0xA5 is 165 and gives 10989; 0x83 is 131 and gives 8000. Two
  // rates show that each sound keeps its own.
  std::vector<VocDesc> digis = {voc(writer::demo_tone(1200, 24), 0xA5),
                                voc(writer::demo_tone(300, 12), 0x83)};
  // Writes the game to disk and loads it back, so the tests run on a catalogue that load_game
  // built. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    writer::GameDesc g;
    g.version = 8;
    g.name = "TUNES";
    g.rooms = {room(1, "hall"), room(2, "cellar")};
    // A copy, because sound 1 below still needs the unpacked wave. Only the packing byte differs,
    // so nothing else can be the cause when sound 3 is refused.
    VocDesc packed = wave;
    packed.packing = 1;
    // One sound for each path through play_mid: two MIDI versions with a sample, a version without
    // tracks, a packed sample alone, and a track written without its header.
    g.sounds = {
        sound(1, 1, writer::midi_sound({variant(96, {tune1}), variant(192, {tune2})}, &wave)),
        sound(2, 1, writer::midi_sound({variant(96, {})})),
        sound(3, 2, writer::midi_sound({}, &packed)),
        sound(4, 2, writer::midi_sound({variant(0, {tune3}, false)})),
    };
    // The digital sounds are looked up by their position in this list, counted from 0, so digis[n]
    // is what entry n must play.
    for (const auto& d : digis) g.digis.push_back(writer::voc_file(d));
    std::string err;
    ASSERT_TRUE(writer::write_game(g, dir.path, &err)) << err;
    // Lives only until the end of SetUp, so an alert raised while loading does not count among
    // those of the test's own Recorder.
    Recorder rec;
    ASSERT_EQ(load_game(dir.path.c_str()), 1) << rec.last_alert();
  }
  // Runs after each test of this fixture, so the paths that end in a refusal or a missing file are
  // checked for a closed file as well.
  void TearDown() override { EXPECT_EQ(fin, nullptr) << "a player left the game file open"; }
};

TEST_F(MidiGame, EveryVersionThenTheSample) {
  RecordingSound rs;
  Recorder rec;
  play_mid(entry_of(KIND_SOUND, 1));
  ASSERT_EQ(rec.alerts.size(), 3u);
  EXPECT_EQ(lines(rec.alerts[0]), (std::vector<std::string>{"Now playing MIDI...", "", ""}));
  EXPECT_EQ(lines(rec.alerts[1]), (std::vector<std::string>{"Now playing MIDI...", "", ""}));
  EXPECT_EQ(lines(rec.alerts[2]), (std::vector<std::string>{"Now playing...", "", ""}));
  for (const auto& a : rec.alerts) EXPECT_EQ(a.buttons, (std::vector<std::string>{"Stop"}));
  SoundLog& log = sound_log();
  // The order matters: each piece is stopped before the next one starts. The log has two events
  // for each of the three alerts above.
  EXPECT_EQ(log.events, (std::vector<std::string>{"midi", "stop midi", "midi", "stop midi", "sample",
                                                  "stop sample"}));
  ASSERT_EQ(log.pieces.size(), 2u);
  EXPECT_EQ(log.pieces[0].division, 96u);
  EXPECT_EQ(log.pieces[0].track, tune1);
  EXPECT_EQ(log.pieces[1].division, 192u);
  EXPECT_EQ(log.pieces[1].track, tune2);
  ASSERT_EQ(log.samples.size(), 1u);
  EXPECT_EQ(log.samples[0].data, wave.samples);
  // The rate that time code 0xA5 gives: 1000000 / (256 - 165) = 10989, with the fraction dropped.
  EXPECT_EQ(log.samples[0].rate, 10989u);
}

// A sound that holds neither MIDI nor a sample shows its bytes in the text
// view, as the sounds of the older versions do.
TEST_F(MidiGame, NothingToPlayShowsItsBytes) {
  RecordingSound rs;
  Recorder rec;
  reset_screen();
  // Emptied first, so that a "SOUN" found below can only come from this call and not from text
  // shown earlier.
  view.scr_text[0] = 0;
  // The result tells the caller which view was used: true when the bytes went to the text view,
  // false when the sound was played, as the last check of this test shows.
  EXPECT_TRUE(play_mid(entry_of(KIND_SOUND, 2)));
  EXPECT_TRUE(rec.alerts.empty());
  EXPECT_TRUE(sound_log().events.empty());
  EXPECT_FALSE(view.el[EL_TEXT].hidden);
  EXPECT_NE(std::string(view.scr_text).find("SOUN"), std::string::npos) << view.scr_text;
  EXPECT_FALSE(play_mid(entry_of(KIND_SOUND, 1))) << "a sound that plays is no text";
}

// Sampled sounds held as "SOUN" > "SOU " > "SBL " > "AUhd" and "AUdt", the
// "AUdt" body holding Creative Voice blocks: played like a digital sound,
// in versions 8 and 9.
class SblGame : public ::testing::TestWithParam<kvtest::Form> {
 protected:
  TempDir dir;
  // Both have the same time code and so can join into one sample. The block with 0x83 below cannot
  // follow them in the same sample.
  VocDesc one = voc(writer::demo_tone(700, 20), 0xA5), two = voc(writer::demo_tone(300, 14), 0xA5);
  VocDesc other_rate = voc(writer::demo_tone(50, 8), 0x83);
  void SetUp() override {
    writer::GameDesc g;
    g.version = GetParam();
    g.generation = GetParam().writer_generation();
    g.rooms = {room(1, "stage")};
    g.sounds = {
        sound(1, 1, writer::sbl_sound({one})),
        sound(2, 1, writer::sbl_sound({one}, false)),
        // Blocks at one rate make one sample; the terminator or a block at
        // another rate ends it.
        sound(3, 1, writer::sbl_sound({one, two}, true, true)),
        sound(4, 1, writer::sbl_sound({one, other_rate})),
        // The "AUhd" whose size counts its body only, as measured in a game
        // of one compiler; and the same with that size one short, which
        // names no "AUdt" then: no sample.
        sound(5, 1, writer::sbl_sound({one}, true, true, writer::AuhdSize::Body)),
        sound(6, 1, writer::sbl_sound({one}, true, true, writer::AuhdSize::Body)),
    };
    // Index 5 is sound 6. Byte 23 is the last of a big-endian size that follows a four-letter tag,
    // so "AUhd" starts at 16, after two headers of 8 bytes. The size falls from 3 to 2. This must
    // come before write_game, which puts the data on disk.
    g.sounds[5].data[23] = 2;  // the low byte of that "AUhd" size
    std::string err;
    ASSERT_TRUE(writer::write_game(g, dir.path, &err)) << err;
    Recorder rec;
    ASSERT_EQ(load_game(dir.path.c_str()), 1) << rec.last_alert();
  }
  void TearDown() override { EXPECT_EQ(fin, nullptr); }
};

TEST_P(SblGame, PlayedLikeADigitalSound) {
  Bytes both = one.samples;
  writer::append(both, two.samples);
  // Indexed by n - 1. Only sound 3 yields both blocks; sound 4 yields its first block alone,
  // because the second has another rate.
  const Bytes want[] = {one.samples, one.samples, both, one.samples, one.samples};
  for (unsigned n = 1; n <= 5; n++) {
    SCOPED_TRACE("sound " + std::to_string(n));
    // Made anew on each pass, as the exact lists below hold the events and alerts of one sound
    // only.
    RecordingSound rs;
    Recorder rec;
    EXPECT_FALSE(play_mid(entry_of(KIND_SOUND, n)));
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_EQ(lines(rec.alerts[0]), (std::vector<std::string>{"Now playing...", "", ""}));
    EXPECT_EQ(rec.alerts[0].buttons, (std::vector<std::string>{"Stop"}));
    EXPECT_EQ(sound_log().events, (std::vector<std::string>{"sample", "stop sample"}));
    ASSERT_EQ(sound_log().samples.size(), 1u);
    // The same rate is right for all five sounds, since the one block with another rate is left
    // out of sound 4.
    EXPECT_EQ(sound_log().samples[0].rate, voc_rate(0xA5));
    EXPECT_EQ(sound_log().samples[0].data, want[n - 1]);
  }
}

TEST_P(SblGame, AHeaderSizeThatNamesNoSampleShowsTheBytes) {
  RecordingSound rs;
  Recorder rec;
  reset_screen();
  // Sound 6 differs from the playable sound 5 only in the patched size byte. It must take the path
  // of a sound with nothing to play: text and no alert.
  EXPECT_TRUE(play_mid(entry_of(KIND_SOUND, 6)));
  EXPECT_TRUE(rec.alerts.empty());
  EXPECT_TRUE(sound_log().events.empty());
  EXPECT_FALSE(view.el[EL_TEXT].hidden);
}

INSTANTIATE_TEST_SUITE_P(Versions, SblGame, ::testing::ValuesIn(kvtest::big_block_forms()), kvtest::form_name);

// A sound whose bytes run past the end of its game file: the player says so
// first, as for a cut costume, then plays what is there, the MIDI piece
// closed by an end of track.
TEST(CutSound, SaidThenPlayed) {
  const Bytes tune = writer::demo_tune(1);
  VocDesc wave = voc(writer::demo_tone(800, 20));
  const struct {
    const char* what;
    Bytes data;
    long cut;  // bytes taken off the end of the disk file
  } cases[] = {
      {"MIDI", writer::midi_sound({variant(96, {tune})}), 9},
      {"a sample", writer::midi_sound({}, &wave), 300},
      {"a sampled sound", writer::sbl_sound({wave}, true, true, writer::AuhdSize::Body), 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    writer::GameDesc g;
    g.version = 8;
    g.rooms = {room(1, "hall"), room(2, "end")};
    // Puts room 2 alone on a second disk file, so that cutting the end of that file damages the
    // sound and leaves room 1 whole.
    g.rooms[1].disk = 2;
    // The last bytes of GAME.002: the sound of its one room.
    g.sounds = {sound(3, 2, c.data)};
    std::string err;
    ASSERT_TRUE(writer::write_game(g, dir.path, &err)) << err;
    Bytes disk = read_file(dir.path + "GAME.002");
    // The cut is made on the finished file, so the sizes in the headers still promise the full
    // sound. That mismatch is what the player has to notice.
    disk.resize(disk.size() - (size_t)c.cut);
    ASSERT_TRUE(writer::write_file(dir.path + "GAME.002", disk));
    // Stays in use from loading through playing, so the count of two below also shows that
    // load_game raised no alert over the cut file.
    Recorder rec;
    ASSERT_EQ(load_game(dir.path.c_str()), 1) << rec.last_alert();
    RecordingSound rs;
    EXPECT_FALSE(play_mid(entry_of(KIND_SOUND, 3)));
    ASSERT_EQ(rec.alerts.size(), 2u);
    EXPECT_EQ(lines(rec.alerts[0]), (std::vector<std::string>{"Sound #003", "cut short by the end of its file", ""}));
    EXPECT_EQ(rec.alerts[0].buttons, (std::vector<std::string>{"OK"}));
    EXPECT_EQ(rec.alerts[1].buttons, (std::vector<std::string>{"Stop"}));
    // The log itself tells the cases apart: a piece was recorded for the MIDI case, a sample for
    // the other two.
    if (!sound_log().pieces.empty()) {
      const Bytes& t = sound_log().pieces[0].track;
      // The tune loses exactly the 9 bytes cut from the file, and playable_track then gives the
      // form in which the player must hand it on.
      EXPECT_EQ(t, playable_track(Bytes(tune.begin(), tune.end() - c.cut)));
      // A delta time of 0 followed by FF 2F 00, the end of track event of Standard MIDI Files. The
      // cut took the original ending away, so the player has to supply one.
      EXPECT_TRUE(std::equal(t.end() - 4, t.end(), Bytes{0, 0xFF, 0x2F, 0}.begin()));
    } else {
      ASSERT_EQ(sound_log().samples.size(), 1u);
      // In the plain sample case the samples are the last bytes, so all 300 bytes cut are samples.
      // The sampled sound has one more byte after them, so it loses 299. The case is recognised by
      // its data size, so the two sizes must stay different.
      const long lost = c.cut - (c.data.size() == writer::midi_sound({}, &wave).size() ? 0 : 1);
      EXPECT_EQ(sound_log().samples[0].data, Bytes(wave.samples.begin(), wave.samples.end() - lost));
    }
  }
}

TEST_F(MidiGame, PackedSampleIsRefused) {
  RecordingSound rs;
  Recorder rec;
  play_mid(entry_of(KIND_SOUND, 3));
  // One alert in all: the refusal comes in place of "Now playing...", not after it.
  ASSERT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(lines(rec.alerts[0]), (std::vector<std::string>{"Compressed .VOC file!", "", "E-mail me"}));
  EXPECT_EQ(rec.alerts[0].buttons, (std::vector<std::string>{"OK"}));
  EXPECT_TRUE(sound_log().events.empty());
}

TEST_F(MidiGame, TrackWithoutHeaderPlaysAt480) {
  RecordingSound rs;
  Recorder rec;
  play_mid(entry_of(KIND_SOUND, 4));
  ASSERT_EQ(sound_log().pieces.size(), 1u);
  // The variant was written with division 0 and no header, so 480 is the player's own default and
  // not a value read from the game.
  EXPECT_EQ(sound_log().pieces[0].division, 480u);
  EXPECT_EQ(sound_log().pieces[0].track, tune3);
  EXPECT_EQ(rec.alerts.size(), 1u);
}

TEST_F(MidiGame, WithoutASeamTheAlertsStillCome) {
  // Returns the operations that were active before. They are put back at the end, and since the
  // check between is an EXPECT, a failure there does not skip that step.
  const SoundOps* before = set_sound_ops(nullptr);
  Recorder rec;
  play_mid(entry_of(KIND_SOUND, 1));
  play_digi(entry_of(KIND_DIGI, 0));
  // Three from sound 1, with its two MIDI versions and its sample, and one from the digital sound.
  EXPECT_EQ(rec.alerts.size(), 4u);
  set_sound_ops(before);
}

TEST_F(MidiGame, LocatorFailureEndsThePlayer) {
  RecordingSound rs;
  Recorder rec;
  // Deleted only now, after SetUp has loaded the game, so the catalogue still lists sound 1 while
  // its file is gone.
  ASSERT_EQ(remove((dir.path + "TUNES.001").c_str()), 0);
  play_mid(entry_of(KIND_SOUND, 1));
  ASSERT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(rec.alerts[0].lines[0], "File");
  EXPECT_EQ(rec.alerts[0].lines[2], "not found!");
  EXPECT_TRUE(sound_log().events.empty());
  // Entries outside the catalogue do nothing at all.
  play_mid(-1);
  play_mid(resource_count);
  play_digi(resource_count + 5);
  EXPECT_EQ(rec.alerts.size(), 1u);
}

TEST_F(MidiGame, DigitalSoundsWithTheKeyKept) {
  // Fixes the starting state. The checks in the loop then show that playing a digital sound leaves
  // both the active and the saved key as they were.
  ASSERT_EQ(lucas_crypt, DISK_KEY);
  for (unsigned n = 0; n < digis.size(); n++) {
    SCOPED_TRACE(n);
    RecordingSound rs;
    Recorder rec;
    play_digi(entry_of(KIND_DIGI, n));
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_EQ(lines(rec.alerts[0]), (std::vector<std::string>{"Now playing...", "", ""}));
    EXPECT_EQ(rec.alerts[0].buttons, (std::vector<std::string>{"Stop"}));
    ASSERT_EQ(sound_log().samples.size(), 1u);
    EXPECT_EQ(sound_log().samples[0].data, digis[n].samples);
    EXPECT_EQ(sound_log().samples[0].rate, voc_rate(digis[n].tc));
    EXPECT_EQ(lucas_crypt, DISK_KEY);
    EXPECT_EQ(old_crypt, DISK_KEY);
  }
}

TEST_F(MidiGame, MonsterSouGoneAtPlayTime) {
  ASSERT_EQ(remove((dir.path + "MONSTER.SOU").c_str()), 0);
  RecordingSound rs;
  Recorder rec;
  play_digi(entry_of(KIND_DIGI, 1));
  ASSERT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(lines(rec.alerts[0]),
            (std::vector<std::string>{"File", dir.path + "MONSTER.SOU", "not found!"}));
  EXPECT_EQ(rec.alerts[0].buttons, (std::vector<std::string>{"OK"}));
  EXPECT_TRUE(sound_log().events.empty());
  // The keys must hold on the failure path too, since later reads of the game files depend on
  // them.
  EXPECT_EQ(lucas_crypt, DISK_KEY);
  EXPECT_EQ(old_crypt, DISK_KEY);
}

// VOC data the players refuse, in MONSTER.SOU and in a "WVdt" block: the
// alert names the reason over "E-mail me" with the one button "OK", nothing
// plays, the file is closed and the game key is active again.
TEST(RefusedVoc, EveryPlayerNamesTheReason) {
  struct Case {
    uint8_t type, packing;
    const char* message;
  };
  // Each case gives the block type, the packing byte and the alert expected. The type is refused
  // below and above 1, and the packing both as 1 and as 0x80, where only the high bit is set.
  const Case cases[] = {
      {2, 0, "Complex .VOC file!"},
      {0, 0, "Complex .VOC file!"},
      {1, 1, "Compressed .VOC file!"},
      {1, 0x80, "Compressed .VOC file!"},
      // The type is judged first.
      {5, 3, "Complex .VOC file!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message + std::string(" type ") + std::to_string(c.type));
    TempDir dir;
    VocDesc bad = voc(writer::demo_tone(200, 10));
    bad.type = c.type;
    bad.packing = c.packing;
    writer::GameDesc g;
    g.version = 8;
    g.name = "BAD";
    g.rooms = {room(1, "hall")};
    // The same bad block goes into the game file and into the digital sounds, so both players are
    // tested on identical data.
    g.sounds = {sound(1, 1, writer::midi_sound({}, &bad))};
    g.digis = {writer::voc_file(bad)};
    std::string err;
    ASSERT_TRUE(writer::write_game(g, dir.path, &err)) << err;
    {
      // The inner block ends this Recorder before the loop below makes its own.
      Recorder rec;
      ASSERT_EQ(load_game(dir.path.c_str()), 1) << rec.last_alert();
    }
    for (int kind : {KIND_SOUND, KIND_DIGI}) {
      RecordingSound rs;
      Recorder rec;
      if (kind == KIND_SOUND)
        play_mid(entry_of(KIND_SOUND, 1));
      else
        play_digi(entry_of(KIND_DIGI, 0));
      ASSERT_EQ(rec.alerts.size(), 1u) << "kind " << kind;
      EXPECT_EQ(lines(rec.alerts[0]), (std::vector<std::string>{c.message, "", "E-mail me"}));
      EXPECT_EQ(rec.alerts[0].buttons, (std::vector<std::string>{"OK"}));
      EXPECT_TRUE(sound_log().events.empty());
      EXPECT_EQ(fin, nullptr);
      EXPECT_EQ(lucas_crypt, DISK_KEY);
      EXPECT_EQ(old_crypt, DISK_KEY);
    }
  }
}

// Games with *.EXP files, of a classic and a small-block version.
class TownsGame : public ::testing::TestWithParam<int> {
 protected:
  TempDir dir;
  Bytes samples = writer::demo_tone(2000, 50);
  void SetUp() override {
    int v = GetParam();
    writer::GameDesc g;
    g.version = v;
    g.towns = true;
    g.rooms = {room(1, "pier"), room(2, "deck")};
    g.sounds = {
        sound(1, 1, writer::towns_cd_track(v, 4)),
        sound(2, 1, writer::towns_sample(v, "SPLASH", samples)),
        sound(3, 2, Bytes(40 - writer::resource_header_size(v), 0x55)),
    };
    std::string err;
    ASSERT_TRUE(writer::write_game(g, dir.path, &err)) << err;
    Recorder rec;
    ASSERT_EQ(load_game(dir.path.c_str()), 1) << rec.last_alert();
    // play_towns does nothing while this flag is 0, so without it the tests below would fail for a
    // misleading reason.
    ASSERT_EQ(towns, 1);
  }
  void TearDown() override { EXPECT_EQ(fin, nullptr); }
};

TEST_P(TownsGame, CdTrackReference) {
  RecordingSound rs;
  {
    Recorder rec;
    // Makes the seam report that the CD track could not be started. The player must then show the
    // error with "OK" and send no stop.
    sound_log().cd_works = false;
    play_towns(entry_of(KIND_SOUND, 1));
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_EQ(lines(rec.alerts[0]), (std::vector<std::string>{"Error playing", "CD track #4", ""}));
    EXPECT_EQ(rec.alerts[0].buttons, (std::vector<std::string>{"OK"}));
    // The alert shows track 4 while the seam is asked for 5: the number handed on is one higher
    // than the one displayed.
    EXPECT_EQ(sound_log().events, (std::vector<std::string>{"cd 5"}));
  }
  {
    Recorder rec;
    // Clears the events of the first half and also brings cd_works back to its default, under
    // which the track starts.
    sound_log() = SoundLog{};
    play_towns(entry_of(KIND_SOUND, 1));
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_EQ(lines(rec.alerts[0]), (std::vector<std::string>{"Now playing...", "CD track #4", ""}));
    EXPECT_EQ(rec.alerts[0].buttons, (std::vector<std::string>{"Stop"}));
    EXPECT_EQ(sound_log().events, (std::vector<std::string>{"cd 5", "cd stop"}));
  }
}

TEST_P(TownsGame, SampleWithItsName) {
  RecordingSound rs;
  Recorder rec;
  play_towns(entry_of(KIND_SOUND, 2));
  ASSERT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(lines(rec.alerts[0]), (std::vector<std::string>{"Now playing...", "SPLASH", ""}));
  ASSERT_EQ(sound_log().samples.size(), 1u);
  EXPECT_EQ(sound_log().samples[0].rate, 11000u);
  EXPECT_EQ(sound_log().samples[0].data, samples);
  EXPECT_EQ(sound_log().events, (std::vector<std::string>{"sample", "stop sample"}));
}

TEST_P(TownsGame, TooShortForASample) {
  RecordingSound rs;
  Recorder rec;
  play_towns(entry_of(KIND_SOUND, 3));
  ASSERT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(lines(rec.alerts[0]), (std::vector<std::string>{"Not valid!", "", ""}));
  EXPECT_EQ(rec.alerts[0].buttons, (std::vector<std::string>{"OK"}));
  EXPECT_TRUE(sound_log().events.empty());
}

TEST_P(TownsGame, OnlyForTownsGames) {
  RecordingSound rs;
  Recorder rec;
  // Changes the flag alone and leaves the loaded game as it is. Even sound 3, which otherwise
  // brings up "Not valid!", must stay silent. The flag is set back before the checks.
  towns = 0;
  for (unsigned n = 1; n <= 3; n++) play_towns(entry_of(KIND_SOUND, n));
  towns = 1;
  EXPECT_TRUE(rec.alerts.empty());
  EXPECT_TRUE(sound_log().events.empty());
}

// Version 3 puts a length word before a resource and version 5 a small block header, so the player
// has to find its data behind both.
INSTANTIATE_TEST_SUITE_P(Versions, TownsGame, ::testing::Values(3, 5));

}  // namespace
