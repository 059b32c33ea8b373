// korvane-cli export of sounds and digital sounds, and `korvane-cli objects`,
// on written games: the files named, their contents parsed back, the standard
// tools' view of them, and object names in their own scripts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "viewers/sound_fixture.h"
#include "writer/enc_sound.h"
#include "writer/enc_voc.h"
#include "writer/writer.h"

namespace {

using sound_test::read_file;
using sound_test::TempDir;
using sound_test::room;
using sound_test::sound;
using sound_test::variant;
using sound_test::voc;
using writer::Bytes;
using writer::MidiVariant;
using writer::VocDesc;

struct CliRun {
  // Stays -1 when the shell itself was ended by a signal. An exit status lies between 0 and 255,
  // so -1 cannot match an expected one.
  int rc = -1;
  std::string out, err;
};

// Runs korvane-cli with the arguments (each quoted), capturing both streams.
CliRun cli(const std::vector<std::string>& args, const std::string& scratch) {
  // Single quotes keep spaces and commas inside one argument, but an argument holding a single
  // quote would break the command. The scratch path must end in a slash, since the two stream
  // files are named by appending to it. They are overwritten on each run, so the streams are read
  // back before the next call.
  std::string cmd = KV_CLI;
  for (const auto& a : args) cmd += " '" + a + "'";
  cmd += " >'" + scratch + "out.txt' 2>'" + scratch + "err.txt'";
  CliRun r;
  int rc = system(cmd.c_str());
  r.rc = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  Bytes o = read_file(scratch + "out.txt"), e = read_file(scratch + "err.txt");
  r.out.assign(o.begin(), o.end());
  r.err.assign(e.begin(), e.end());
  return r;
}

// Bare names without their directory. The iterator throws when the directory does not exist, so a
// test that expects an empty set also requires the export to have created its output directory.
std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

// Asks the shell, whose "command -v" exits with 0 when the name can be run. Tests use this to
// leave out checks that need a program the machine may lack.
bool have_tool(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}

// Output of a shell command, trailing newline removed.
std::string shell(const std::string& cmd) {
  // The exit status of the command is dropped and a failed popen gives an empty string, so callers
  // must judge by the text. Most of them add 2>&1, which makes an error message show up in the
  // failed comparison.
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Little-endian, as RIFF sizes are. The top byte is cast before the shift because 0x80 or more
// shifted by 24 does not fit a signed int. There is no bounds check: the caller must know that
// four bytes follow at.
uint32_t le32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
// Big-endian twin of le32, for the lengths in MIDI files, with the same demand on the caller.
uint32_t be32(const Bytes& b, size_t at) {
  return (uint32_t)b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

struct Wav {
  // Set once a data chunk has been read after a valid format chunk. The other fields mean nothing
  // to a test before this has been checked.
  bool ok = false;
  unsigned channels = 0, rate = 0, bits = 0;
  Bytes data;
};

// Walks the RIFF chunks of a WAV file.
Wav parse_wav(const Bytes& b) {
  Wav w;
  // The length test comes first so that the tag reads stay inside the buffer. The RIFF size leaves
  // out its own eight-byte header: a file of 2250 bytes must claim 2242, and a header not brought
  // up to date after a cut is refused here.
  if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
      std::string(b.begin() + 8, b.begin() + 12) != "WAVE" || le32(b, 4) != b.size() - 8)
    return w;
  bool fmt = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    std::string id(b.begin() + at, b.begin() + at + 4);
    uint32_t n = le32(b, at + 4);
    // A chunk that claims more bytes than the file holds ends the walk before anything of it is
    // copied.
    if (at + 8 + n > b.size()) return w;
    if (id == "fmt " && n >= 16) {
      if ((b[at + 8] | b[at + 9] << 8) != 1) return w;  // PCM only
      w.channels = b[at + 10] | b[at + 11] << 8;
      w.rate = le32(b, at + 12);
      w.bits = b[at + 22] | b[at + 23] << 8;
      fmt = true;
    } else if (id == "data") {
      w.data.assign(b.begin() + at + 8, b.begin() + at + 8 + n);
      // A data chunk that comes before the format chunk leaves ok false, since its samples could
      // not be interpreted in order.
      w.ok = fmt;
    }
    // Chunks start at even offsets, and the pad byte after an odd body is not counted in its size.
    // A body of 2205 bytes moves the walk on by 8 + 2205 + 1 = 2214.
    at += 8 + n + (n & 1);
  }
  return w;
}

struct Midi {
  bool ok = false;
  unsigned format = 0, tracks = 0, division = 0;
  // The body of the one track, without the "MTrk" tag and length, so that it compares directly
  // with the bytes given to the writer.
  Bytes track;
};

Midi parse_midi(const Bytes& b) {
  Midi m;
  // 22 bytes are the 14 of the file header plus the 8 of a track header, the least that the reads
  // below touch. The header's own length must be 6.
  if (b.size() < 22 || std::string(b.begin(), b.begin() + 4) != "MThd" || be32(b, 4) != 6) return m;
  m.format = b[8] << 8 | b[9];
  m.tracks = b[10] << 8 | b[11];
  m.division = b[12] << 8 | b[13];
  // The track has to fill the rest of the file exactly, so a second track, trailing bytes or a
  // wrong track length all leave ok false and track empty.
  if (std::string(b.begin() + 14, b.begin() + 18) != "MTrk" || 22 + be32(b, 18) != b.size()) return m;
  m.track.assign(b.begin() + 22, b.end());
  m.ok = true;
  return m;
}

// Games of versions 8 and 9 with MIDI sounds, samples and digital sounds.
class SoundExport : public ::testing::TestWithParam<kvtest::Form> {
 protected:
  TempDir game, scratch;
  // Three different tunes, kept as the expected track bytes, so that a file holding the wrong
  // variant is noticed.
  Bytes tunes[3] = {writer::demo_tune(0), writer::demo_tune(1), writer::demo_tune(2)};
  // The second argument is the time constant, from which the rate follows as 1000000 / (256 - tc).
  // 0xA5 is 165, which gives 1000000 / 91 = 10989 after truncation.
  VocDesc wave = voc(writer::demo_tone(4001, 40), 0xA5);
  // 0x38 is 56, giving 1000000 / 200 = 5000, so the two digital sounds differ in rate as well as
  // length. All the sample counts here are odd, which brings the padding rule of WAV chunks into
  // play.
  std::vector<VocDesc> digis = {voc(writer::demo_tone(2205, 20), 0xA5),
                                voc(writer::demo_tone(999, 30), 0x38)};
  void SetUp() override {
    writer::GameDesc g;
    g.version = GetParam();
    g.generation = GetParam().writer_generation();
    g.name = "TUNES";
    g.rooms = {room(1, "hall"), room(2, "cellar")};
    // Sound 1 holds two tunes and a sample. Sound 2 has a variant without a track, and no file is
    // expected for it. Sound 7 is written with 0 and false in place of a division, and its file is
    // expected to say 480.
    g.sounds = {
        sound(1, 1, writer::midi_sound({variant(96, {tunes[0]}), variant(192, {tunes[1]})}, &wave)),
        sound(2, 1, writer::midi_sound({variant(96, {})})),
        sound(7, 2, writer::midi_sound({variant(0, {tunes[2]}, false)})),
    };
    // Digital sounds carry no number of their own here: their place in this list, counted from 1,
    // becomes the number in DIGI001 and DIGI002.
    for (const auto& d : digis) g.digis.push_back(writer::voc_file(d));
    std::string err;
    ASSERT_TRUE(writer::write_game(g, game.path, &err)) << err;
  }
  // A directory below scratch, so that out.txt and err.txt, which cli() puts in scratch itself, do
  // not turn up in the listing of exported files.
  std::string out() const { return scratch.path + "out/"; }
};

TEST_P(SoundExport, FilesHoldWhatWasEncoded) {
  CliRun r = cli({"export", game.path, out(), "--only", "sounds,digis"}, scratch.path);
  ASSERT_EQ(r.rc, 0) << r.err;
  // The MIDI variants of a sound are numbered from _1 in their order, while its sample takes the
  // plain name. An exact set also catches files that should not be there, such as one for sound 2.
  EXPECT_EQ(files_in(out()), (std::set<std::string>{"SOUND001_1.mid", "SOUND001_2.mid", "SOUND001.wav",
                                                    "SOUND007_1.mid", "DIGI001.wav", "DIGI002.wav"}));
  const struct {
    const char* name;
    unsigned division;
    const Bytes& track;
  } mids[] = {{"SOUND001_1.mid", 96, tunes[0]}, {"SOUND001_2.mid", 192, tunes[1]},
              {"SOUND007_1.mid", 480, tunes[2]}};
  for (const auto& m : mids) {
    SCOPED_TRACE(m.name);
    Midi p = parse_midi(read_file(out() + m.name));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.format, 0u);
    EXPECT_EQ(p.tracks, 1u);
    EXPECT_EQ(p.division, m.division);
    EXPECT_EQ(p.track, m.track);
  }
  const struct {
    const char* name;
    const VocDesc& voc;
  } wavs[] = {{"SOUND001.wav", wave}, {"DIGI001.wav", digis[0]}, {"DIGI002.wav", digis[1]}};
  for (const auto& w : wavs) {
    SCOPED_TRACE(w.name);
    Wav p = parse_wav(read_file(out() + w.name));
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.channels, 1u);
    EXPECT_EQ(p.bits, 8u);
    EXPECT_EQ(p.rate, 1000000u / (256u - w.voc.tc));
    // Comparing whole vectors checks the length too: a pad byte counted as a sample would fail
    // here.
    EXPECT_EQ(p.data, w.voc.samples);
  }
}

// Sampled sounds held as "SOU " > "SBL " > "AUhd", "AUdt": SOUND001.wav at
// the sample's rate, the raw save the whole "SOUN" block as before. A sound
// that is neither MIDI nor a sample is named and counted, no failure.
TEST_P(SoundExport, SampledSoundsAndOnesThatAreNeither) {
  TempDir sbl, dir;
  writer::GameDesc g;
  g.version = GetParam();
  g.generation = GetParam().writer_generation();
  g.rooms = {room(1, "hall")};
  // 0x83 is 131, so b plays at 1000000 / 125 = 8000 against 10989 for a. A file made from the
  // wrong sample differs in rate, length and content.
  VocDesc a = voc(writer::demo_tone(1500, 30), 0xA5), b = voc(writer::demo_tone(600, 12), 0x83);
  g.sounds = {sound(1, 1, writer::sbl_sound({a})), sound(2, 1, writer::sbl_sound({b}, false, true)),
              // An "AUhd" whose size counts only its body, as one compiler's
              // games store it; the same with that size one short (no
              // "AUdt" where it leads: neither).
              sound(3, 1, writer::sbl_sound({a}, true, true, writer::AuhdSize::Body)),
              sound(4, 1, writer::sbl_sound({a}, true, true, writer::AuhdSize::Body)),
              sound(12, 1, writer::big_block("SOU ", writer::big_block("ADL ", Bytes(30, 7))))};
  // Index 3 is sound 4. The "SOU " and "SBL " headers take 8 bytes each and the "AUhd" tag 4 more,
  // so its big-endian size lies at 20 to 23. A change to the nesting above must move this index as
  // well.
  g.sounds[3].data[23] = 2;  // the low byte of that "AUhd" size
  std::string err;
  ASSERT_TRUE(writer::write_game(g, sbl.path, &err)) << err;
  CliRun r = cli({"export", sbl.path, dir.path + "out/", "--only", "sounds", "--raw"}, dir.path);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.err,
            "korvane-cli: SOUND004: neither MIDI nor a sample, not decoded\n"
            "korvane-cli: SOUND012: neither MIDI nor a sample, not decoded\n");
  // Names with another prefix are left out of the comparison. Sounds 4 and 12 still get their raw
  // files, although there is no decoded one for them.
  std::set<std::string> sounds;
  for (const auto& f : files_in(dir.path + "out/"))
    if (f.rfind("SOUND", 0) == 0) sounds.insert(f);
  EXPECT_EQ(sounds, (std::set<std::string>{"SOUND001.wav", "SOUND002.wav", "SOUND003.wav", "SOUND.001", "SOUND.002",
                                           "SOUND.003", "SOUND.004", "SOUND.012"}));
  // Sound 3 carries the same sample as sound 1 and differs in how its header size is counted, so
  // both must decode to a.
  const VocDesc* want[] = {&a, &b, &a};
  for (int k = 0; k < 3; k++) {
    Wav w = parse_wav(read_file(dir.path + "out/SOUND00" + std::to_string(k + 1) + ".wav"));
    ASSERT_TRUE(w.ok) << k;
    EXPECT_EQ(w.rate, 1000000u / (256u - want[k]->tc));
    EXPECT_EQ(w.data, want[k]->samples);
  }
  EXPECT_EQ(read_file(dir.path + "out/SOUND.001"), writer::big_block("SOUN", g.sounds[0].data));
}

// A sound whose bytes run past the end of its game file: one line, exit 1,
// and what is there written as whole files (a MIDI file closed by an end of
// track with its track length right, a WAV file of the samples there).
TEST_P(SoundExport, CutShortByTheEndOfItsFile) {
  const Bytes tune = tunes[1];
  const struct {
    const char* what;
    Bytes data;
    long cut;  // bytes taken off the end of the disk file
    std::set<std::string> files;
  } cases[] = {
      {"MIDI", writer::midi_sound({variant(96, {tunes[0]}), variant(192, {tune})}), 7,
       {"SOUND003_1.mid", "SOUND003_2.mid"}},
      {"a sample", writer::midi_sound({}, &wave), 1000, {"SOUND003.wav"}},
      {"a sampled sound", writer::sbl_sound({wave}, true, false, writer::AuhdSize::Body), 1000, {"SOUND003.wav"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir cut, dir;
    writer::GameDesc g;
    g.version = GetParam();
    g.rooms = {room(1, "hall"), room(2, "end")};
    // A disk of its own for room 2 keeps sound 3 at the very end of a file, so that shortening
    // this file cuts the sound and leaves room 1 whole.
    g.rooms[1].disk = 2;
    // The last bytes of the second disk file: the sound of its one room.
    g.sounds = {sound(3, 2, c.data)};
    std::string err;
    ASSERT_TRUE(writer::write_game(g, cut.path, &err)) << err;
    // No name is set for this game, so its files are expected under GAME, not under TUNES as in
    // SetUp. The extension depends on the version.
    const std::string disk = cut.path + (GetParam() == 8 ? "GAME.002" : "GAME.SM2");
    Bytes bytes = read_file(disk);
    bytes.resize(bytes.size() - (size_t)c.cut);
    ASSERT_TRUE(writer::write_file(disk, bytes));
    // One job and four must give the same message, status and files. Each run has its own
    // directory, so the second cannot pass on what the first left behind.
    for (const char* jobs : {"1", "4"}) {
      SCOPED_TRACE(jobs);
      const std::string out = dir.path + "out" + jobs + "/";
      CliRun r = cli({"export", cut.path, out, "--only", "sounds", "-j", jobs}, dir.path);
      EXPECT_EQ(r.rc, 1);
      EXPECT_EQ(r.err, "korvane-cli: SOUND003: cut short by the end of its file\n");
      EXPECT_EQ(files_in(out), c.files);
      if (c.files.count("SOUND003.wav")) {
        Wav w = parse_wav(read_file(out + "SOUND003.wav"));
        ASSERT_TRUE(w.ok);
        // The samples are the last bytes of the disk file, so each byte cut costs one sample: 4001
        // - 1000 = 3001 must remain.
        EXPECT_EQ(w.data, Bytes(wave.samples.begin(), wave.samples.end() - c.cut));
        continue;
      }
      // The first variant lies wholly before the cut and must come through unchanged.
      EXPECT_EQ(parse_midi(read_file(out + "SOUND003_1.mid")).track, tunes[0]);
      Midi m = parse_midi(read_file(out + "SOUND003_2.mid"));
      ASSERT_TRUE(m.ok) << "a standard MIDI file, its track length right";
      EXPECT_EQ(m.division, 192u);
      // Guards the iterators below, which step back four bytes from the end. Those four are a
      // delta time of 0 and the end of track event FF 2F 00.
      ASSERT_GE(m.track.size(), 4u);
      EXPECT_EQ(Bytes(m.track.end() - 4, m.track.end()), (Bytes{0, 0xFF, 0x2F, 0}));
      // The whole events before the cut, then the end of track.
      EXPECT_EQ(Bytes(m.track.begin(), m.track.end() - 4),
                Bytes(tune.begin(), tune.begin() + (long)m.track.size() - 4));
      // A lower bound, so that an almost empty track does not pass as a prefix. Without the four
      // closing bytes, fewer than 16 bytes of the tune may be missing: 7 for the cut, the others
      // for an event left incomplete by it.
      EXPECT_GT(m.track.size(), tune.size() - 12);
    }
  }
}

TEST_P(SoundExport, OnlyTheChosenKinds) {
  const struct {
    const char* kinds;
    std::set<std::string> files;
  } cases[] = {
      {"digis", {"DIGI001.wav", "DIGI002.wav"}},
      {"sounds", {"SOUND001_1.mid", "SOUND001_2.mid", "SOUND001.wav", "SOUND007_1.mid"}},
      {"rooms,costumes", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kinds);
    // Named after the kinds so that no case sees the files of another.
    std::string dir = scratch.path + c.kinds + "/";
    CliRun r = cli({"export", game.path, dir, "--only", c.kinds}, scratch.path);
    ASSERT_EQ(r.rc, 0) << r.err;
    // Rooms and costumes may write files of their own. They are filtered out, since the case asks
    // whether sounds appear that were not chosen.
    std::set<std::string> sounds;
    for (const auto& f : files_in(dir))
      if (f.rfind("SOUND0", 0) == 0 || f.rfind("DIGI", 0) == 0) sounds.insert(f);
    EXPECT_EQ(sounds, c.files);
  }
}

TEST_P(SoundExport, StandardToolsReadTheFiles) {
  CliRun r = cli({"export", game.path, out(), "--only", "sounds,digis"}, scratch.path);
  ASSERT_EQ(r.rc, 0) << r.err;
  // The skip leaves the test at this point, so the export above has been checked even where sox is
  // absent. The skip for timidity further down likewise comes after the WAV checks.
  if (!have_tool("sox")) GTEST_SKIP() << "sox is not installed";
  const struct {
    const char* name;
    unsigned rate, samples;
  } wavs[] = {{"SOUND001.wav", 10989, 4001}, {"DIGI001.wav", 10989, 2205}, {"DIGI002.wav", 5000, 999}};
  for (const auto& w : wavs) {
    SCOPED_TRACE(w.name);
    std::string f = "'" + out() + w.name + "'";
    // sox prints a single value for each option: -r the rate, -s the samples, -c the channels, -b
    // the bits. With stderr merged in, a warning about the header also breaks the equality.
    EXPECT_EQ(shell("sox --i -r " + f + " 2>&1"), std::to_string(w.rate));
    EXPECT_EQ(shell("sox --i -s " + f + " 2>&1"), std::to_string(w.samples));
    EXPECT_EQ(shell("sox --i -c " + f + " 2>&1"), "1");
    EXPECT_EQ(shell("sox --i -b " + f + " 2>&1"), "8");
  }
  // Only the freepats patches are installed: the stock configuration sources a
  // sound font that timidity merely recommends.
  if (!have_tool("timidity")) GTEST_SKIP() << "timidity is not installed";
  // Takes in the three divisions 96, 192 and 480. The same 960 ticks last 5, 2.5 and 1 seconds.
  for (const char* m : {"SOUND001_1.mid", "SOUND001_2.mid", "SOUND007_1.mid"}) {
    SCOPED_TRACE(m);
    std::string rendered = scratch.path + m + ".wav";
    std::string cmd = "timidity -c /etc/timidity/freepats.cfg -Ow -o '" + rendered + "' '" + out() + m + "' >/dev/null 2>&1";
    EXPECT_EQ(system(cmd.c_str()), 0);
    // Eight notes of 120 ticks at 500000 us per quarter note: a second at a
    // division of 480, five at 96.
    double seconds = atof(shell("sox --i -D '" + rendered + "' 2>&1").c_str());
    // atof gives 0 for text that is no number, so an unreadable rendering fails here. The upper
    // bound leaves room for notes to die away after the 5 seconds of the longest tune.
    EXPECT_GT(seconds, 0.5);
    EXPECT_LT(seconds, 8.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, SoundExport, ::testing::ValuesIn(kvtest::big_block_forms()), kvtest::form_name);

TEST(SoundExportFailures, RefusedSamplesAreNamed) {
  TempDir game, scratch;
  writer::GameDesc g;
  g.version = 8;
  g.rooms = {room(1, "hall")};
  VocDesc packed = voc(writer::demo_tone(100, 10), 0xA5);
  // Each sample must have a single reason to be refused: this one its packing, while other, copied
  // from it, gets packing 0 back before its type is changed.
  packed.packing = 2;
  VocDesc other = packed;
  other.packing = 0;
  other.type = 3;
  g.sounds = {sound(1, 1, writer::midi_sound({variant(96, {writer::demo_tune(0)})}, &packed)),
              sound(2, 1, writer::midi_sound({}, &other))};
  std::string err;
  ASSERT_TRUE(writer::write_game(g, game.path, &err)) << err;
  CliRun r = cli({"export", game.path, scratch.path + "out/", "--only", "sounds"}, scratch.path);
  // One refused sample is enough for status 1, even though the MIDI file of sound 1 is written.
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("korvane-cli: SOUND001.wav: Compressed .VOC file!"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("korvane-cli: SOUND002.wav: Complex .VOC file!"), std::string::npos) << r.err;
  // The MIDI piece in front of the refused sample is still written.
  EXPECT_EQ(files_in(scratch.path + "out/"), (std::set<std::string>{"SOUND001_1.mid"}));
}

// Sounds numbered 256 and above and the 257th digital sound keep their whole
// numbers in the file names instead of overwriting sound 44 and DIGI001.
TEST(SoundExportNumbers, EntriesAbove255KeepTheirNumbers) {
  TempDir game, scratch;
  writer::GameDesc g;
  g.version = 8;
  g.rooms = {room(1, "hall")};
  const Bytes low = writer::demo_tune(0), high = writer::demo_tune(1);
  // 300 - 256 = 44, so a number cut to eight bits would make these two collide. Their different
  // tunes show which one a file holds.
  g.sounds = {sound(44, 1, writer::midi_sound({variant(96, {low})})),
              sound(300, 1, writer::midi_sound({variant(192, {high})}))};
  // The number of the sound is spread over the first two bytes: 0 gives 00 00 80 and 256 gives 00
  // 01 80, which differ although their low bytes are equal.
  auto samples = [](unsigned n) { return Bytes{(uint8_t)n, (uint8_t)(n >> 8), 0x80}; };
  for (unsigned n = 0; n < 257; n++) g.digis.push_back(writer::voc_file(voc(samples(n))));
  std::string err;
  ASSERT_TRUE(writer::write_game(g, game.path, &err)) << err;
  CliRun r = cli({"export", game.path, scratch.path + "out/", "--only", "sounds,digis"}, scratch.path);
  ASSERT_EQ(r.rc, 0) << r.err;
  std::set<std::string> files = files_in(scratch.path + "out/");
  // Two sounds and 257 digital sounds. Any two entries that shared a name would make this count
  // smaller.
  EXPECT_EQ(files.size(), 2u + 257u);
  EXPECT_EQ(parse_midi(read_file(scratch.path + "out/SOUND044_1.mid")).track, low);
  EXPECT_EQ(parse_midi(read_file(scratch.path + "out/SOUND300_1.mid")).track, high);
  // The first entry, the last one whose index fits in eight bits and the one after it, found as
  // DIGI001, DIGI256 and DIGI257.
  for (unsigned n : {0u, 255u, 256u}) {
    char name[32];
    snprintf(name, sizeof name, "out/DIGI%.3u.wav", n + 1);  // as the list numbers them
    EXPECT_EQ(parse_wav(read_file(scratch.path + name)).data, samples(n)) << name;
  }
}

// Games with *.EXP files.
class TownsExport : public ::testing::TestWithParam<int> {};

TEST_P(TownsExport, SamplesAndCdTracks) {
  TempDir game, scratch;
  int v = GetParam();
  writer::GameDesc g;
  g.version = v;
  g.towns = true;
  g.rooms = {room(1, "pier")};
  Bytes samples = writer::demo_tone(3001, 60);
  // Sound 1 is a CD track and is expected to give no file. Sound 3 is all zero bytes, 50 with its
  // header in either version, and is the entry that must be refused.
  g.sounds = {sound(1, 1, writer::towns_cd_track(v, 11)),
              sound(2, 1, writer::towns_sample(v, "SPLASH", samples)),
              sound(3, 1, Bytes(50 - writer::resource_header_size(v), 0))};
  std::string err;
  ASSERT_TRUE(writer::write_game(g, game.path, &err)) << err;
  CliRun r = cli({"export", game.path, scratch.path + "out/", "--only", "sounds"}, scratch.path);
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("korvane-cli: SOUND003.wav: Not valid!"), std::string::npos) << r.err;
  std::set<std::string> sounds;
  for (const auto& f : files_in(scratch.path + "out/"))
    if (f.rfind("SOUND", 0) == 0) sounds.insert(f);
  EXPECT_EQ(sounds, (std::set<std::string>{"SOUND002.wav"}));
  Wav w = parse_wav(read_file(scratch.path + "out/SOUND002.wav"));
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.rate, 11000u);
  EXPECT_EQ(w.bits, 8u);
  EXPECT_EQ(w.data, samples);
  // An extra check where sox is present. There is no skip here, because the contents have already
  // been compared.
  if (have_tool("sox")) {
    EXPECT_EQ(shell("sox --i -r '" + scratch.path + "out/SOUND002.wav'"), "11000");
  }
}

TEST_P(TownsExport, CdTrackNamedInTheProgress) {
  // The progress lines appear only on a terminal: script(1) gives one.
  if (!have_tool("script")) GTEST_SKIP() << "script is not installed";
  TempDir game, scratch;
  int v = GetParam();
  writer::GameDesc g;
  g.version = v;
  g.towns = true;
  g.rooms = {room(1, "pier")};
  g.sounds = {sound(4, 1, writer::towns_cd_track(v, 11))};
  std::string err;
  ASSERT_TRUE(writer::write_game(g, game.path, &err)) << err;
  // cli() cannot be used, as it sends both streams to files. The paths are in single quotes
  // because the whole command goes inside double quotes below.
  std::string cmd = std::string(KV_CLI) + " export '" + game.path + "' '" + scratch.path +
                    "out/' --only sounds";
  // script keeps its own record in /dev/null, and -q silences its start and end notes. What the
  // program shows on the terminal still reaches standard output, where shell() collects it.
  std::string shown = shell("script -qec \"" + cmd + "\" /dev/null");
  EXPECT_NE(shown.find("SOUND004: CD track #11"), std::string::npos) << shown;
  EXPECT_TRUE(files_in(scratch.path + "out/").empty());
}

INSTANTIATE_TEST_SUITE_P(Versions, TownsExport, ::testing::Values(4, 5));

// ---- objects ----------------------------------------------------------------

writer::ObjectDesc object(uint16_t id, const std::string& name, uint16_t x, uint16_t y, uint16_t w,
                          uint16_t h) {
  writer::ObjectDesc o;
  o.id = id;
  o.name = name;
  o.x = x;
  o.y = y;
  o.width = w;
  o.height = h;
  return o;
}

// Each room holds names in one script. The byte 0x81 occurs in all three: it is bet in Hebrew, the
// first half of a two-byte character in Japanese and u with umlaut in the European room, so the
// language decides the result.
class ObjectsCommand : public ::testing::TestWithParam<kvtest::Form> {
 protected:
  TempDir game, scratch;
  void SetUp() override {
    writer::GameDesc g;
    g.version = GetParam();
    g.generation = GetParam().writer_generation();
    writer::RoomDesc hebrew = room(1, "hebrew");
    // Alef-lamef-pe-he (0x80 0x8C 0x94 0x84), then "2"; bet-yod-tav.
    hebrew.objects = {object(17, "\x80\x8C\x94\x84 2", 8, 16, 24, 32),
                      object(18, "\x81\x89\x9A", 40, 48, 16, 8)};
    // Names are Shift-JIS, where the second byte may look like ASCII: 0x5B is "[" and 0x76 is "v".
    // A decoder that went byte by byte would get them wrong.
    writer::RoomDesc japanese = room(2, "japanese");
    // "rope" in katakana; "key" in kanji followed by "(1)".
    japanese.objects = {object(30, "\x83\x8D\x81\x5B\x83\x76", 0, 0, 8, 8),
                        object(31, "\x8C\xAE(1)", 64, 24, 32, 16)};
    // A \x escape takes in every hex digit that follows it. These names work because a space, "m"
    // or "s" comes next; a letter from a to f would need the literal to be split.
    writer::RoomDesc european = room(3, "european");
    european.objects = {object(40, "caf\x82 cr\x8Ame", 16, 8, 8, 8),
                        object(41, "Schl\x81ssel", 24, 8, 8, 8)};
    g.rooms = {hebrew, japanese, european};
    std::string err;
    ASSERT_TRUE(writer::write_game(g, game.path, &err)) << err;
  }
};

// Each line is the id padded to three digits, then x, y, width and height, then the name in UTF-8.
// Hebrew letters come out in their stored order.
TEST_P(ObjectsCommand, NamesInTheirOwnScripts) {
  const struct {
    const char* room;
    const char* lang;
    const char* out;
  } cases[] = {
      {"1", "hebrew",
       "#017 8 16 24 32 \xD7\x90\xD7\x9C\xD7\xA4\xD7\x94 2\n"
       "#018 40 48 16 8 \xD7\x91\xD7\x99\xD7\xAA\n"},
      {"2", "japanese",
       "#030 0 0 8 8 \xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x97\n"
       "#031 64 24 32 16 \xE9\x8D\xB5(1)\n"},
      {"3", "common", "#040 16 8 8 8 caf\xC3\xA9 cr\xC3\xA8me\n#041 24 8 8 8 Schl\xC3\xBCssel\n"},
      {"3", "german", "#040 16 8 8 8 caf\xC3\xA9 cr\xC3\xA8me\n#041 24 8 8 8 Schl\xC3\xBCssel\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.room) + " " + c.lang);
    CliRun r = cli({"objects", game.path, c.room, "--lang", c.lang}, scratch.path);
    EXPECT_EQ(r.rc, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  // Common is the default language.
  CliRun r = cli({"objects", game.path, "3"}, scratch.path);
  EXPECT_EQ(r.rc, 0);
  // Index 2 is room 3 with "common". The index must follow if the cases are reordered.
  EXPECT_EQ(r.out, cases[2].out);
}

TEST_P(ObjectsCommand, BadArguments) {
  // Status 2 covers a command that cannot be carried out as given, including a directory without a
  // game. Status 1 is for a well-formed room number that the game does not have: 9 gives 1, while
  // 99999 is refused like a word.
  const struct {
    std::vector<std::string> args;
    int rc;
  } cases[] = {
      {{"objects", game.path}, 2},
      {{"objects", game.path, "1", "--lang"}, 2},
      {{"objects", game.path, "1", "--lang", "klingon"}, 2},
      {{"objects", game.path, "1", "--language", "hebrew"}, 2},
      {{"objects", game.path, "one"}, 2},
      {{"objects", game.path, "-1"}, 2},
      {{"objects", game.path, "99999"}, 2},
      {{"objects", scratch.path, "1"}, 2},  // no game there
      {{"objects", game.path, "9"}, 1},     // no such room
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    CliRun r = cli(c.args, scratch.path);
    EXPECT_EQ(r.rc, c.rc) << r.err;
    // Nothing may reach standard output on failure, so that a caller reading the list does not
    // take a message for an object.
    EXPECT_EQ(r.out, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, ObjectsCommand, ::testing::Values(5, 8, kvtest::Form(8, 7)),
                         kvtest::form_name);

}  // namespace
