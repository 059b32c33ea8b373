// The decoding halves of the sound players: MIDI pieces and samples of sound
// resources of versions 8 and 9, towns samples and CD tracks, and digital
// sounds of MONSTER.SOU decode to exactly what the encoders put in.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sound_fixture.h"
#include "writer/enc_sound.h"
#include "writer/enc_voc.h"
#include "writer/writer.h"

namespace sound_test {

// One log serves every recording hook, because the hooks are plain functions without a context
// argument and have nowhere else to write. It is emptied when a RecordingSound is built, not when
// it is destroyed, so its contents can still be read after the recorder has gone.
static SoundLog the_log;
SoundLog& sound_log() { return the_log; }

// The event name and the sample go into separate lists, so the n-th "sample" event belongs to the
// n-th entry of samples. Keep both pushes together, or tests that match order against contents go
// wrong.
static void rec_play_sample(const Sample& s) {
  the_log.events.push_back("sample");
  the_log.samples.push_back(s);
}
static void rec_stop_sample() { the_log.events.push_back("stop sample"); }
static void rec_play_midi(const MidiPiece& m) {
  the_log.events.push_back("midi");
  the_log.pieces.push_back(m);
}
static void rec_stop_midi() { the_log.events.push_back("stop midi"); }
// The call is logged whether or not the CD is said to work. A test sets cd_works to choose the
// answer the player gets, and the track number becomes part of the event, such as "cd 4".
static int rec_cd_play(unsigned track) {
  the_log.events.push_back("cd " + std::to_string(track));
  return the_log.cd_works;
}
static void rec_cd_stop() { the_log.events.push_back("cd stop"); }
// The entries are matched to the fields of SoundOps by position. The three stop functions have the
// same signature, so swapping them would still compile and only show up as wrong event names. The
// table is static because its address is handed to set_sound_ops.
static const SoundOps recording_ops = {rec_play_sample, rec_stop_sample, rec_play_midi,
                                       rec_stop_midi,   rec_cd_play,     rec_cd_stop};

// The log is cleared before the hooks go in, so it holds only what happens from here on. A second
// recorder built while this one lives would also wipe the first one's events, as they share the
// log.
RecordingSound::RecordingSound() {
  the_log = SoundLog{};
  previous = set_sound_ops(&recording_ops);
}
// Puts back the table that was active at construction. Nested recorders must therefore end in the
// reverse of the order they began, which scoping gives them.
RecordingSound::~RecordingSound() { set_sound_ops(previous); }

}  // namespace sound_test

namespace {

using namespace sound_test;
using writer::Bytes;
using writer::MidiVariant;
using writer::VocDesc;

// A big block's size field.
uint32_t be32(const Bytes& b, size_t at) {
  // The bytes are widened to unsigned before shifting, since a top byte of 0x80 or more shifted by
  // 24 would not fit a signed int. Nothing checks the range: at + 3 must lie inside b.
  return (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | b[at + 3];
}
// Overwrites four bytes already there, highest first: k = 0 shifts by 24, k = 3 by 0. The value 2
// becomes 00 00 00 02. The buffer does not grow.
void set_be32(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; k++) b[at + k] = (uint8_t)(v >> (24 - 8 * k));
}

// Filler that is not meant as MIDI events: track(99, 3) is 99, 106, 113. The step of 7 is odd, so
// values do not repeat within 256 bytes, and a lost or shifted byte shows up in a comparison. It
// also shows that decode_sound hands on a whole track as stored.
Bytes track(uint8_t seed, unsigned n = 40) {
  Bytes t;
  for (unsigned i = 0; i < n; i++) t.push_back((uint8_t)(seed + i * 7));
  return t;
}

// One expected entry of SoundContents::midi. The assumed flag separates a division of 480 read
// from a header from the 480 used when no header came before the track.
struct Piece {
  unsigned division;
  bool assumed;
  Bytes track;
};

// The size is asserted first because the loop indexes sc.midi by the expected count. A failed
// assertion leaves only this helper, so the calling test carries on with its other checks.
void expect_pieces(const SoundContents& sc, const std::vector<Piece>& want) {
  ASSERT_EQ(sc.midi.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sc.midi[i].division, want[i].division);
    EXPECT_EQ(sc.midi[i].assumed_division, want[i].assumed);
    EXPECT_EQ(sc.midi[i].track, want[i].track);
  }
}

// One row of the table below. The sample is encoded only when with_sample is set, and wave is the
// status expected for it, SOUND_NONE standing for a resource in which no sample was found.
struct SoundCase {
  const char* what;
  std::vector<MidiVariant> variants;
  bool with_sample;
  VocDesc sample;
  std::vector<Piece> pieces;
  int wave;
};

// Each row is encoded, wrapped as a version 8 resource and decoded again, once with key 0 and once
// with the disk key, so the walk is checked on plain and on encrypted bytes.
TEST(DecodeSound, PiecesAndSampleAsEncoded) {
  const Bytes a = track(1), b = track(50, 90), c = track(99, 3);
  const Bytes tone = writer::demo_tone(700, 20);
  VocDesc packed = voc(tone);
  packed.packing = 1;
  VocDesc other = voc(tone);
  other.type = 2;
  VocDesc too_short = voc({});
  too_short.length = 1;
  const SoundCase cases[] = {
      {"one MIDI version", {variant(96, {a})}, false, {}, {{96, false, a}}, SOUND_NONE},
      {"two versions play in turn",
       {variant(96, {a}), variant(192, {b})}, false, {}, {{96, false, a}, {192, false, b}}, SOUND_NONE},
      {"tracks of one header share its division",
       {variant(384, {a, b, c})}, false, {}, {{384, false, a}, {384, false, b}, {384, false, c}},
       SOUND_NONE},
      {"a track before any header gets 480",
       {variant(96, {a}, false), variant(120, {b})}, false, {}, {{480, true, a}, {120, false, b}},
       SOUND_NONE},
      {"a header outlives its version", {variant(96, {a}), variant(0, {b}, false)}, false, {},
       {{96, false, a}, {96, false, b}}, SOUND_NONE},
      {"versions without a container", {variant(60, {a}, true, ""), variant(61, {b}, true, "")},
       false, {}, {{60, false, a}, {61, false, b}}, SOUND_NONE},
      {"MIDI then the sample", {variant(96, {a})}, true, voc(tone), {{96, false, a}}, SOUND_OK},
      {"a sample alone", {}, true, voc(tone, 0x00), {}, SOUND_OK},
      {"nothing to play", {variant(96, {})}, false, {}, {}, SOUND_NONE},
      {"packed sample", {}, true, packed, {}, SOUND_COMPRESSED},
      {"sample block of another type", {variant(96, {a})}, true, other, {{96, false, a}}, SOUND_COMPLEX},
      {"sample block without samples", {}, true, too_short, {}, SOUND_NOT_VALID},
  };
  for (uint8_t key : {(uint8_t)0, DISK_KEY}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Bytes res = wrap_sound(writer::midi_sound(c.variants, c.with_sample ? &c.sample : nullptr), 8);
      // A complete track chunk lies in the file right behind the resource. A walk that ran past
      // the given length would pick it up as one more piece, and the count in expect_pieces would
      // fail.
      OpenResource r(res, key, writer::midi_chunk("MTrk", track(200)));
      SoundContents sc;
      decode_sound(fin, (uint32_t)res.size(), &sc);
      expect_pieces(sc, c.pieces);
      EXPECT_EQ(sc.wave, c.wave);
      // The rate and data are compared only for SOUND_OK. For the other statuses nothing is laid
      // down about what the sample holds.
      if (c.wave == SOUND_OK) {
        EXPECT_EQ(sc.sample.rate, voc_rate(c.sample.tc));
        EXPECT_EQ(sc.sample.data, c.sample.samples);
      }
    }
  }
}

// The rate is 1000000 / (256 - tc) in whole numbers: 0xA5 is 165, leaving 91, and 1000000 / 91
// gives 10989. For 0x00 the divisor is 256 and the result 3906; for 0xFF it is 1.
TEST(DecodeSound, RateOfTheTimeConstant) {
  const struct {
    uint8_t tc;
    unsigned rate;
  } cases[] = {{0xA5, 10989}, {0x00, 3906}, {0xFF, 1000000}, {0xD3, 22222}};
  for (const auto& c : cases) EXPECT_EQ(voc_rate(c.tc), c.rate) << (int)c.tc;
  // Common rates do not survive the trip through one byte. 1000000 / 11025 is about 90.7, stored
  // as a divisor of 91, which reads back as 10989; 22050 is stored as 45 and reads back as 22222.
  EXPECT_EQ(voc_rate(writer::voc_time_constant(11025)), 10989u);
  EXPECT_EQ(voc_rate(writer::voc_time_constant(22050)), 22222u);
}

// The body holds track a, a sample, track b and a second sample, in that order. Only the first two
// may come out. The two tones differ in their second argument, so taking the later sample would be
// noticed.
TEST(DecodeSound, TheFirstSampleEndsTheWalk) {
  const Bytes a = track(1), b = track(2);
  Bytes body = writer::midi_sound({variant(96, {a})}, nullptr);
  VocDesc s = voc(writer::demo_tone(64, 8));
  writer::append(body, writer::wave_chunks(s));
  writer::append(body, writer::midi_variant(variant(96, {b})));
  VocDesc s2 = voc(writer::demo_tone(64, 16));
  writer::append(body, writer::wave_chunks(s2));
  Bytes res = wrap_sound(body, 9);
  OpenResource r(res, DISK_KEY);
  SoundContents sc;
  decode_sound(fin, (uint32_t)res.size(), &sc);
  expect_pieces(sc, {{96, false, a}});
  EXPECT_EQ(sc.sample.data, s.samples);
}

TEST(DecodeSound, HeaderLongerThanItsFields) {
  // An "MThd" of 10 bytes: the walk goes on after all of them.
  Bytes h = {0, 0, 0, 1, 0x01, 0xE0, 9, 9, 9, 9};
  // The division bytes 01 E0 make 480, the same number a track without a header gets. Only the
  // false assumed flag in the expectation proves that this header was read. The unrelated "MDpg"
  // chunk must be stepped over by its size.
  Bytes body = writer::midi_chunk("MThd", h);
  writer::append(body, writer::midi_chunk("MDpg", Bytes(5, 0x77)));
  writer::append(body, writer::midi_chunk("MTrk", track(3)));
  Bytes res = wrap_sound(body, 8);
  OpenResource r(res, 0);
  SoundContents sc;
  decode_sound(fin, (uint32_t)res.size(), &sc);
  expect_pieces(sc, {{480, false, track(3)}});
}

TEST(DecodeSound, WalkKeepsToTheResource) {
  const Bytes a = writer::demo_tune(0);
  // The cuts below take 20 and 25 bytes off the end. A longer tune makes sure that they fall
  // inside the track and leave part of it.
  ASSERT_GT(a.size(), 40u);
  Bytes inner = writer::midi_sound({variant(96, {a})});
  Bytes res = wrap_sound(inner, 8);
  // What a track cut short plays and writes: its whole events before the
  // cut, then an end of track.
  auto closed = [&](size_t cut_off) {
    // The expectation comes from playable_track itself, so its result is checked here as well: it
    // must end in the four bytes 00 FF 2F 00 and be shorter than the uncut tune.
    Bytes kept(a.begin(), a.end() - (long)cut_off);
    Bytes whole = playable_track(kept);
    EXPECT_TRUE(whole.size() >= 4 && std::equal(whole.end() - 4, whole.end(), Bytes{0, 0xFF, 0x2F, 0}.begin()));
    EXPECT_LT(whole.size(), a.size());
    return whole;
  };
  // A whole second track follows the resource in the file: not read.
  {
    OpenResource r(res, DISK_KEY, writer::midi_chunk("MTrk", track(9)));
    SoundContents sc;
    decode_sound(fin, (uint32_t)res.size(), &sc);
    expect_pieces(sc, {{96, false, a}});
    EXPECT_FALSE(sc.cut);
  }
  // The resource's length cuts its last track: what lies inside is kept,
  // closed.
  {
    OpenResource r(res, DISK_KEY, Bytes(100, 0x11));
    SoundContents sc;
    // Only the claimed length shrinks; the file still holds the 20 bytes. That is the difference
    // from the next block, where the claim stays whole and the file is short, which is what sets
    // cut.
    decode_sound(fin, (uint32_t)res.size() - 20, &sc);
    expect_pieces(sc, {{96, false, closed(20)}});
    EXPECT_FALSE(sc.cut) << "the file holds all the resource says it has";
  }
  // The file ends inside the track: the sound is cut short.
  {
    OpenResource r(res, DISK_KEY, {}, (long)res.size() - 25);
    SoundContents sc;
    decode_sound(fin, (uint32_t)res.size(), &sc);
    expect_pieces(sc, {{96, false, closed(25)}});
    EXPECT_TRUE(sc.cut);
  }
  // A header that ends exactly at the resource's end is still read; its
  // empty track holds nothing to play.
  {
    Bytes body = writer::midi_chunk("MThd", {0, 0, 0, 1, 0, 96});
    writer::append(body, writer::midi_chunk("MTrk", {}));
    Bytes res2 = wrap_sound(body, 8);
    OpenResource r(res2, 0, writer::midi_chunk("MTrk", track(5)));
    SoundContents sc;
    // If the walk went one chunk too far, track(5) would turn up here with division 96 from the
    // header.
    decode_sound(fin, (uint32_t)res2.size(), &sc);
    EXPECT_TRUE(sc.midi.empty());
  }
}

TEST(DecodeSound, SampleCutByTheResource) {
  VocDesc s = voc(writer::demo_tone(300, 30));
  Bytes res = wrap_sound(writer::wave_chunks(s), 8);
  OpenResource r(res, 0, Bytes(64, 0x42));
  SoundContents sc;
  // The block was encoded for 300 samples, but the resource is said to end 100 bytes earlier, so
  // 200 are expected. The 0x42 bytes behind it would show in the data if the reader went by the
  // block's own size.
  decode_sound(fin, (uint32_t)res.size() - 100, &sc);
  ASSERT_EQ(sc.wave, SOUND_OK);
  EXPECT_EQ(sc.sample.data, Bytes(s.samples.begin(), s.samples.end() - 100));
}

// Samples the file's end cuts short: the samples there, and the sound says
// it is cut.
TEST(DecodeSound, SampleCutByTheEndOfTheFile) {
  VocDesc s = voc(writer::demo_tone(300, 30));
  // The same cut is tried on both ways of storing a sample, the plain wave chunks and the "SBL "
  // form, as the end of the file has to be noticed in each.
  for (const Bytes& body : {writer::wave_chunks(s), writer::sbl_sound({s}, true, true)}) {
    Bytes res = wrap_sound(body, 8);
    OpenResource r(res, DISK_KEY, {}, (long)res.size() - 101);
    SoundContents sc;
    decode_sound(fin, (uint32_t)res.size(), &sc);
    ASSERT_EQ(sc.wave, SOUND_OK);
    EXPECT_TRUE(sc.cut);
    // The sbl form ends with the terminator byte, one more than the cut takes.
    const long lost = body.size() == writer::wave_chunks(s).size() ? 101 : 100;
    // Of 300 samples, 199 are left in the wave form and 200 in the other. The body's size tells
    // which of the two is being checked.
    EXPECT_EQ(sc.sample.data, Bytes(s.samples.begin(), s.samples.end() - lost));
  }
}

// "SOUN" > "SOU " > "SBL " > "AUhd", "AUdt" as the games of one compiler
// store it, measured in a real SOUND.001: "AUhd" of size 3 (its body 00 00 80
// counted, not its header), "AUdt" right after that body, at offset 35 of
// the resource, its size counting its header.
TEST(DecodeSound, SblHeaderCountingItsBodyOnly) {
  VocDesc s = voc(writer::demo_tone(500, 25), 0xE9);
  const Bytes res = wrap_sound(writer::sbl_sound({s}, true, true, writer::AuhdSize::Body), 8);
  // Three nested headers of 8 bytes put "AUhd" at 24. Its own header and 3 body bytes then lead to
  // 24 + 8 + 3 = 35 for "AUdt".
  ASSERT_EQ(std::string(res.begin() + 24, res.begin() + 28), "AUhd");
  EXPECT_EQ(be32(res, 28), 3u);
  ASSERT_EQ(std::string(res.begin() + 35, res.begin() + 39), "AUdt");
  // The sizes of "AUdt" and of the three outer blocks count their own headers, so start plus size
  // reaches the end of the resource for each. Only "AUhd" departs from this.
  EXPECT_EQ(35 + be32(res, 39), res.size());
  EXPECT_EQ(be32(res, 4), res.size());
  EXPECT_EQ(be32(res, 12), res.size() - 8);
  EXPECT_EQ(be32(res, 20), res.size() - 16);

  // The child's size is a body length only where the next tag then is
  // "AUdt" and inside "SBL "; else the walk reads it as before.
  Bytes off_by_one = res;
  set_be32(off_by_one, 28, 2);  // lands one byte before "AUdt"
  Bytes outside = wrap_sound(
      writer::big_block("SOU ", [&] {
        // The same 11 bytes of "AUhd" as in the accepted form, but directly inside "SOU ". The
        // sample behind them must stay unfound, which shows that the exception depends on the
        // parent block.
        Bytes b = {'A', 'U', 'h', 'd', 0, 0, 0, 3, 0, 0, 0x80};
        writer::append(b, writer::big_block("AUdt", writer::voc_block(s)));
        return b;
      }()),
      8);
  const struct {
    const char* what;
    const Bytes* bytes;
    int wave;
  } cases[] = {
      {"the body form", &res, SOUND_OK},
      {"a size that lands elsewhere", &off_by_one, SOUND_NONE},
      {"outside \"SBL \"", &outside, SOUND_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpenResource r(*c.bytes, DISK_KEY);
    SoundContents sc;
    decode_sound(fin, (uint32_t)c.bytes->size(), &sc);
    EXPECT_EQ(sc.wave, c.wave);
    EXPECT_TRUE(sc.midi.empty());
    EXPECT_FALSE(sc.cut);
    if (c.wave == SOUND_OK) {
      EXPECT_EQ(sc.sample.rate, voc_rate(0xE9));
      EXPECT_EQ(sc.sample.data, s.samples);
    }
  }
}

// ---- towns ------------------------------------------------------------------

TEST(DecodeTowns, ConversionOfSignAndMagnitude) {
  // With the top bit set a byte is kept as it is; with it clear it becomes 0x7F minus the byte, so
  // 0x10 gives 0x6F. Stored 0x00 and 0x80 thus land side by side in the middle, at 0x7F and 0x80.
  // Each value has one partner, so the writer's inverse can be checked on the same rows.
  const struct {
    uint8_t stored, played;
  } cases[] = {{0x00, 0x7F}, {0x7F, 0x00}, {0x80, 0x80}, {0xFF, 0xFF}, {0x10, 0x6F}, {0x81, 0x81}};
  for (const auto& c : cases) {
    EXPECT_EQ(towns_to_unsigned(c.stored), c.played) << (int)c.stored;
    EXPECT_EQ(writer::towns_from_unsigned(c.played), c.stored) << (int)c.played;
  }
}

TEST(DecodeTowns, ByLength) {
  const Bytes samples = writer::demo_tone(500, 25);
  for (int v : {3, 5}) {
    SCOPED_TRACE(v);
    // The lengths in the case names are those of the whole resource. Taking the header size off
    // gives the data to wrap, so Bytes(23 - h, 9) makes a 23-byte resource in either version, with
    // the track number at offset 22. For samples the smallest valid length is 55, one sample at
    // offset 54.
    unsigned h = writer::resource_header_size(v);
    struct Case {
      const char* what;
      Bytes data;
      int status;
      bool cd;
      unsigned track;
      Bytes samples;
      const char* name;
    };
    const Case cases[] = {
        {"CD track", writer::towns_cd_track(v, 4), SOUND_OK, true, 4, {}, ""},
        {"CD track 0", writer::towns_cd_track(v, 0), SOUND_OK, true, 0, {}, ""},
        {"23 bytes: the track byte last", Bytes(23 - h, 9), SOUND_OK, true, 9, {}, ""},
        {"22 bytes: no track byte", Bytes(22 - h, 9), SOUND_NOT_VALID, false, 0, {}, ""},
        {"31 bytes", Bytes(31 - h, 0), SOUND_NOT_VALID, false, 0, {}, ""},
        {"54 bytes", Bytes(54 - h, 0), SOUND_NOT_VALID, false, 0, {}, ""},
        {"55 bytes: one sample", writer::towns_sample(v, "ONE", {0x90}), SOUND_OK, false, 0, {0x90}, "ONE"},
        {"a sample", writer::towns_sample(v, "SPLASH01", samples), SOUND_OK, false, 0, samples, "SPLASH01"},
        {"name of eight letters and more", writer::towns_sample(v, "WATERFALL", {1, 2}), SOUND_OK, false,
         0, {1, 2}, "WATERFAL"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Bytes res = wrap_sound(c.data, v);
      // The key follows the version: classic up to 4, disk key above. The 80 bytes of 0x33 behind
      // the resource would end up in the samples if the given length were not respected.
      OpenResource r(res, v <= 4 ? CLASSIC_KEY : DISK_KEY, Bytes(80, 0x33));
      TownsSound ts;
      EXPECT_EQ(decode_towns(fin, (uint32_t)res.size(), &ts), c.status);
      // A refused resource promises nothing about the fields of ts, so they are not looked at.
      if (c.status != SOUND_OK) continue;
      EXPECT_EQ(ts.cd, c.cd);
      if (c.cd) {
        EXPECT_EQ(ts.track, c.track);
      } else {
        EXPECT_EQ(ts.sample.rate, 11000u);
        EXPECT_EQ(ts.sample.data, c.samples);
        EXPECT_STREQ(ts.name, c.name);
      }
    }
  }
}

TEST(DecodeTowns, FileEndingInsideTheSamples) {
  const Bytes samples = writer::demo_tone(200, 10);
  Bytes res = wrap_sound(writer::towns_sample(5, "CUT", samples), 5);
  OpenResource r(res, DISK_KEY, {}, (long)res.size() - 120);
  TownsSound ts;
  ASSERT_EQ(decode_towns(fin, (uint32_t)res.size(), &ts), SOUND_OK);
  // The claimed length is still the full one. Of 200 samples the file holds 80, which are kept and
  // marked as cut.
  EXPECT_EQ(ts.sample.data, Bytes(samples.begin(), samples.end() - 120));
  EXPECT_TRUE(ts.cut);
  // Cut before the first sample: nothing to play.
  OpenResource r2(res, DISK_KEY, {}, 54);
  EXPECT_EQ(decode_towns(fin, (uint32_t)res.size(), &ts), SOUND_NOT_VALID);
  EXPECT_TRUE(ts.cut);
  // Whole, with more of the file after it.
  OpenResource r3(res, DISK_KEY, Bytes(10, 1));
  // ts is used again with cut still true from the calls before, so this also checks that
  // decode_towns clears the flag itself.
  EXPECT_EQ(decode_towns(fin, (uint32_t)res.size(), &ts), SOUND_OK);
  EXPECT_FALSE(ts.cut);
}

// ---- digital sounds ---------------------------------------------------------

struct MonsterFixture : ::testing::Test {
  TempDir dir;
  std::vector<long> offsets;
  std::vector<VocDesc> vocs;
  // Must run before a test uses offsets, and points game_dir at the temporary directory, which is
  // how decode_digi finds the file. The name is written in lower case, while the missing-file test
  // sees "MONSTER.SOU" looked for, so the lookup has to accept either case.
  void write_monster(const std::vector<VocDesc>& v) {
    vocs = v;
    std::vector<Bytes> files;
    for (const auto& d : v) files.push_back(writer::voc_file(d));
    Bytes all = writer::monster_sou(files);
    // Each VOC file follows its 10-byte "VCTL" block.
    long at = 0;
    offsets.clear();
    for (const auto& f : files) {
      // The offset is that of the VOC file, past its "VCTL" block. The first is 10; with a first
      // file of 100 bytes the second would be 10 + 100 + 10 = 120.
      offsets.push_back(at + 10);
      at += 10 + (long)f.size();
    }
    ASSERT_TRUE(writer::write_file(dir.path + "monster.sou", all));
    snprintf(game_dir, sizeof game_dir, "%s", dir.path.c_str());
  }
};

TEST_F(MonsterFixture, EachSoundAsEncodedWithTheKeysKept) {
  VocDesc wide_header = voc(writer::demo_tone(90, 9), 0x83);
  // A VOC header is normally 26 bytes. With 32 the first block starts later, so a reader that
  // assumed the usual size would miss it.
  wide_header.header = 32;
  VocDesc packed = voc(writer::demo_tone(10, 5));
  packed.packing = 3;
  VocDesc other = voc(writer::demo_tone(10, 5));
  other.type = 9;
  VocDesc empty = voc({});
  write_monster({voc(writer::demo_tone(2000, 40)), wide_header, packed, other, empty,
                 voc(writer::demo_tone(1, 2), 0xF0)});
  const int want[] = {SOUND_OK, SOUND_OK, SOUND_COMPRESSED, SOUND_COMPLEX, SOUND_NOT_VALID, SOUND_OK};
  // The pairs are equal, different, and unlike the disk key, so both keys must really be put back
  // as they were. Setting them to a fixed value, or one from the other, would fail on some pair.
  for (auto keys : {std::pair<uint8_t, uint8_t>{DISK_KEY, DISK_KEY}, {0, DISK_KEY}, {CLASSIC_KEY, 0x12}}) {
    for (size_t i = 0; i < vocs.size(); i++) {
      SCOPED_TRACE(i);
      lucas_crypt = keys.first;
      old_crypt = keys.second;
      Sample s;
      EXPECT_EQ(decode_digi((uint32_t)offsets[i], &s), want[i]);
      EXPECT_EQ(lucas_crypt, keys.first);
      EXPECT_EQ(old_crypt, keys.second);
      if (want[i] == SOUND_OK) {
        EXPECT_EQ(s.data, vocs[i].samples);
        EXPECT_EQ(s.rate, voc_rate(vocs[i].tc));
      }
    }
  }
}

TEST_F(MonsterFixture, MissingFileNamesItAndKeepsTheKeys) {
  snprintf(game_dir, sizeof game_dir, "%s", dir.path.c_str());
  lucas_crypt = old_crypt = DISK_KEY;
  Sample s;
  EXPECT_EQ(decode_digi(0, &s), SOUND_MISSING);
  // The path tried is left in the global file, while the message holds just the word "File"; the
  // name has to be taken from there.
  EXPECT_EQ(std::string(file), dir.path + "MONSTER.SOU");
  EXPECT_EQ(lucas_crypt, DISK_KEY);
  EXPECT_EQ(old_crypt, DISK_KEY);
  EXPECT_STREQ(sound_message(SOUND_MISSING), "File");
}

TEST_F(MonsterFixture, OffsetsBeyondTheFile) {
  write_monster({voc(writer::demo_tone(50, 5))});
  // 100000 is simply past the end, 0x7FFFFFF0 is close enough to the signed 32-bit limit for a
  // small addition to overflow, and 0xFFFFFFFF is -1 when read as signed. The exact status is left
  // open; only success and leftover data are ruled out.
  for (uint32_t off : {100000u, 0x7FFFFFF0u, 0xFFFFFFFFu}) {
    Sample s;
    int st = decode_digi(off, &s);
    EXPECT_NE(st, SOUND_OK) << off;
    EXPECT_TRUE(s.data.empty());
  }
}

// ---- Allegro forms and files ------------------------------------------------

TEST(AllegroForms, SampleAndMidiHoldTheData) {
  Sample s;
  s.rate = 11000;
  s.data = writer::demo_tone(333, 11);
  SAMPLE* spl = make_allegro_sample(s);
  ASSERT_NE(spl, nullptr);
  EXPECT_EQ(spl->bits, 8);
  EXPECT_EQ(spl->stereo, 0);
  EXPECT_EQ(spl->freq, 11000);
  EXPECT_EQ(spl->len, 333u);
  EXPECT_EQ(memcmp(spl->data, s.data.data(), 333), 0);
  destroy_sample(spl);
  // No samples give no SAMPLE, so callers have to expect a null pointer.
  EXPECT_EQ(make_allegro_sample(Sample{}), nullptr);

  MidiPiece m;
  m.division = 192;
  m.track = writer::demo_tune(1);
  MIDI* midi = make_allegro_midi(m);
  ASSERT_NE(midi, nullptr);
  EXPECT_EQ(midi->divisions, 192);
  ASSERT_EQ(midi->track[0].len, (int)m.track.size());
  EXPECT_EQ(memcmp(midi->track[0].data, m.track.data(), m.track.size()), 0);
  // Only track 0 is filled. The others must be null with length 0, as Allegro's player goes
  // through the whole track array.
  for (int i = 1; i < MIDI_TRACKS; i++) {
    EXPECT_EQ(midi->track[i].data, nullptr);
    EXPECT_EQ(midi->track[i].len, 0);
  }
  free_allegro_midi(midi);
}

// What Allegro's player gets of a track: its whole events up to the
// end-of-track event, which a damaged track gets added.
TEST(AllegroForms, PlayableTrackEndsAfterItsLastWholeEvent) {
  const Bytes end = {0x00, 0xFF, 0x2F, 0x00};
  // Takes its bytes by value, so the end-of-track event is added to a copy and the caller's track
  // stays as it was.
  auto with_end = [&](Bytes b) {
    writer::append(b, end);
    return b;
  };
  const Bytes tune = writer::demo_tune(2);
  // In the running status row, 10 3C 00 borrows the status 0x90 and is whole, but 05 3E lacks its
  // last byte and is dropped. The system exclusive length 87 68 is 7 * 128 + 104 = 1000 with three
  // bytes present. MIDI allows four bytes for a delta time, so the five-byte one stops the track
  // at once.
  const struct {
    const char* what;
    Bytes track, played;
  } cases[] = {
      {"a whole tune", tune, tune},
      {"cut inside its end-of-track event", Bytes(tune.begin(), tune.end() - 1),
       with_end(Bytes(tune.begin(), tune.end() - 4))},
      {"bytes after the end-of-track event", with_end({0x00, 0x90, 0x3C, 0x64, 0x10, 0x3C, 0x00}),
       with_end({0x00, 0x90, 0x3C, 0x64, 0x10, 0x3C, 0x00})},
      {"running status, then a note cut short", {0x00, 0x90, 0x3C, 0x64, 0x10, 0x3C, 0x00, 0x05, 0x3E},
       with_end({0x00, 0x90, 0x3C, 0x64, 0x10, 0x3C, 0x00})},
      {"a data byte with no status before it", {0x00, 0x3C, 0x64}, end},
      {"program change of one data byte, then a cut", {0x00, 0xC0, 0x05, 0x00, 0xC1},
       with_end({0x00, 0xC0, 0x05})},
      {"system exclusive longer than the track", {0x00, 0xF0, 0x87, 0x68, 1, 2, 3}, end},
      {"meta event longer than the track", {0x00, 0xD0, 0x10, 0x00, 0xFF, 0x01, 0x20, 'a'},
       with_end({0x00, 0xD0, 0x10})},
      {"a delta time of five bytes", {0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x64}, end},
      {"a system message that belongs in no track", {0x00, 0x90, 0x3C, 0x64, 0x00, 0xF2, 0x00, 0x00},
       with_end({0x00, 0x90, 0x3C, 0x64})},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(playable_track(c.track), c.played) << c.what;
    MidiPiece m;
    m.track = c.track;
    MIDI* midi = make_allegro_midi(m);
    ASSERT_NE(midi, nullptr) << c.what;
    // The length is asserted before memcmp, which would otherwise read beyond a track that came
    // out too short.
    ASSERT_EQ(midi->track[0].len, (int)c.played.size()) << c.what;
    EXPECT_EQ(memcmp(midi->track[0].data, c.played.data(), c.played.size()), 0) << c.what;
    free_allegro_midi(midi);
  }
}

uint32_t le32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
TEST(SoundFiles, WavOfAnyLength) {
  for (unsigned n : {1u, 2u, 777u}) {
    Sample s;
    s.rate = 10989;
    s.data = writer::demo_tone(n, 7);
    Bytes w = wav_file(s);
    // Data of odd length gets a padding byte: 777 samples make 44 + 777 + 1 = 822 bytes. The RIFF
    // size counts that byte, while the size in the "data" chunk stays 777.
    ASSERT_EQ(w.size(), 44 + n + (n & 1));
    EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
    EXPECT_EQ(le32(w, 4), w.size() - 8);
    EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(w, 16), 16u);
    EXPECT_EQ(w[20] | w[21] << 8, 1);   // PCM
    EXPECT_EQ(w[22] | w[23] << 8, 1);   // mono
    EXPECT_EQ(le32(w, 24), 10989u);
    EXPECT_EQ(w[34] | w[35] << 8, 8);   // bits
    EXPECT_EQ(std::string(w.begin() + 36, w.begin() + 40), "data");
    EXPECT_EQ(le32(w, 40), n);
    EXPECT_EQ(Bytes(w.begin() + 44, w.begin() + 44 + n), s.data);
  }
}

TEST(SoundFiles, MidiFileOfFormatZero) {
  MidiPiece m;
  // The two bytes of 0x01E0 differ, so writing them in the wrong order would show in the header
  // comparison.
  m.division = 0x01E0;
  m.track = writer::demo_tune(2);
  Bytes f = midi_file(m);
  // The header chunk takes 8 + 6 bytes and the track's own header another 8, so the events begin
  // at 22.
  ASSERT_EQ(f.size(), 22 + m.track.size());
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "MThd");
  EXPECT_EQ(be32(f, 4), 6u);
  EXPECT_EQ(Bytes(f.begin() + 8, f.begin() + 14), (Bytes{0, 0, 0, 1, 0x01, 0xE0}));
  EXPECT_EQ(std::string(f.begin() + 14, f.begin() + 18), "MTrk");
  EXPECT_EQ(be32(f, 18), m.track.size());
  EXPECT_EQ(Bytes(f.begin() + 22, f.end()), m.track);
}

}  // namespace
