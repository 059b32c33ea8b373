// What the status line shows of its text in the window font of korvane.dat:
// as much as fits the element's width, ended at a whole UTF-8 character,
// with '&' doubled for the GUI's text drawing.
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>

#include "rooms/status.h"
#include "viewers/dat.h"

namespace {

// The status line's width on the main screen.
const int STATUS_W = 736;

// What the GUI draws of a shown text: "&&" is one '&'.
std::string drawn(const std::string& shown) {
  std::string s;
  for (size_t i = 0; i < shown.size(); i++) {
    s += shown[i];
    if (shown[i] == '&' && i + 1 < shown.size() && shown[i + 1] == '&') i++;
  }
  return s;
}

std::string shown_of(const std::string& text, int width, size_t size = 256) {
  std::string out(size, '\x7F');
  status_shown(text.c_str(), dat_font(), width, &out[0], size);
  return out.c_str();
}

class StatusShown : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(load_datafile_once(), 0) << "korvane.dat not found"; }
  static void TearDownTestSuite() { unload_datafile_once(); }
  static int width(const std::string& s) { return text_length(dat_font(), s.c_str()); }
};

TEST_F(StatusShown, CutsToTheWidthAtWholeCharacters) {
  ASSERT_NE(dat_font(), nullptr);
  // The font's cells: Latin, Hebrew 8 pixels; kana 16.
  ASSERT_EQ(width("n"), 8);
  ASSERT_EQ(width("\xC3\xA9"), 8);
  ASSERT_EQ(width("\xD7\x90"), 8);
  ASSERT_EQ(width("\xE3\x81\x82"), 16);
  const std::string longest = "Room #65535 (65535,65535) Object #65535 " + std::string(31, 'n') +
                              " (65535,65535,65535,65535)";
  ASSERT_EQ(longest.size(), 97u);
  std::string e2, kana, hebrew;
  for (int i = 0; i < 10; i++) e2 += "\xC3\xA9", kana += "\xE3\x81\x82", hebrew += "\xD7\x90";
  struct Case {
    std::string text;
    int width;
    std::string want;
  } cases[] = {
      // The longest status text: 92 of its 97 characters fit the line.
      {longest, STATUS_W, longest.substr(0, 92)},
      {"Room #12 (320,144) ", STATUS_W, "Room #12 (320,144) "},
      {"abcdefgh", 64, "abcdefgh"},
      {"abcdefgh", 63, "abcdefg"},
      {"abcdefgh", 7, ""},
      {"abcdefgh", 0, ""},
      {"", STATUS_W, ""},
      // Two-byte, three-byte characters: never a part of one.
      {e2, 36, e2.substr(0, 8)},
      {hebrew, 24, hebrew.substr(0, 6)},
      {kana, 40, kana.substr(0, 6)},
      {kana, 47, kana.substr(0, 6)},
      {kana, 48, kana.substr(0, 9)},
      {"ab" + kana, 31, "ab"},
      // '&' shows as itself: doubled, and measured as the one it draws.
      {"Salt & Pepper", STATUS_W, "Salt && Pepper"},
      {"Salt & Pepper", 48, "Salt &&"},
      {"&&", 8, "&&"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.width));
    EXPECT_EQ(shown_of(c.text, c.width), c.want);
  }
}

// At every width, what is drawn is a start of the text ending at a whole
// character, no wider than the width, and one more character would not fit.
TEST_F(StatusShown, EveryWidthTakesTheLongestStartThatFits) {
  const std::string text = "Object #017 \xC3\xA9t\xC3\xA9 & \xE3\x81\x82\xE3\x81\x84 \xD7\x90\xD7\x91 end";
  for (int w = 0; w <= width(text) + 8; w++) {
    SCOPED_TRACE(w);
    std::string d = drawn(shown_of(text, w));
    ASSERT_EQ(text.compare(0, d.size(), d), 0);
    EXPECT_LE(width(d), w);
    if (d.size() == text.size()) continue;
    EXPECT_NE((unsigned char)text[d.size()] & 0xC0, 0x80u) << "cut inside a character";
    size_t next = d.size() + 1;
    while (next < text.size() && ((unsigned char)text[next] & 0xC0) == 0x80) next++;
    EXPECT_GT(width(text.substr(0, next)), w);
  }
}

TEST_F(StatusShown, SmallBuffersHoldWholeCharactersAndNoFontShowsNothing) {
  struct Case {
    std::string text;
    size_t size;
    std::string want;
  } cases[] = {
      {"a&b&cd", 6, "a&&b"},      // a second "&&" would not fit with the terminator
      {"a&b&cd", 7, "a&&b&&"},
      {"\xC3\xA9\xC3\xA9", 4, "\xC3\xA9"},
      {"\xE3\x81\x82", 3, ""},
      {"abc", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in " + std::to_string(c.size) + " bytes");
    EXPECT_EQ(shown_of(c.text, STATUS_W, c.size), c.want);
  }
  char out[8] = "old";
  status_shown("abc", nullptr, STATUS_W, out, sizeof out);
  EXPECT_STREQ(out, "");
  status_shown(nullptr, dat_font(), STATUS_W, out, sizeof out);
  EXPECT_STREQ(out, "");
}

}  // namespace

// The status lines of the viewers and players, and the entry texts they are
// made of.
#include "viewers/sound.h"
#include "writer/enc_sound.h"

namespace {

std::string out_of(void (*f)(const char*, char*, size_t), const char* label, size_t size = 128) {
  std::string out(size, '\x7F');
  f(label, &out[0], size);
  return out.c_str();
}

TEST(EntryTexts, TitleUpToTheNumberAndPlainLabel) {
  struct Case {
    const char* label;
    const char* title;
    const char* plain;
  } cases[] = {
      {"Costume #001 in Room #001", "Costume #001", "Costume #001 in Room #001"},
      {"Script  #012 in Room #003", "Script #012", "Script #012 in Room #003"},
      {"Room    #008 on Disk #001 harbour  ", "Room #008", "Room #008 on Disk #001 harbour"},
      {"Digital Sound #002", "Digital Sound #002", "Digital Sound #002"},
      {"  Font    #000", "Font #000", "Font #000"},
      // No number after the '#': the whole label, blanks made one.
      {"Odd  # entry ", "Odd # entry", "Odd # entry"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(out_of(entry_title, c.label), c.title);
    EXPECT_EQ(out_of(entry_plain, c.label), c.plain);
  }
  // A small buffer holds a start of the text.
  EXPECT_EQ(out_of(entry_plain, "Room    #008 on", 8), "Room #0");
  EXPECT_EQ(out_of(entry_title, nullptr), "");
}

TEST(EntryTexts, CountsAndDurations) {
  struct Count {
    unsigned long n;
    const char* text;
  } counts[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {1204, "1,204"}, {65536, "65,536"},
                {1234567, "1,234,567"}, {4294967295ul, "4,294,967,295"}};
  for (const Count& c : counts) {
    char b[32];
    with_commas(c.n, b, sizeof b);
    EXPECT_STREQ(b, c.text) << c.n;
  }
  struct Duration {
    double s;
    const char* text;
  } durations[] = {{0, "0.0 s"},   {0.04, "0.0 s"}, {0.2007, "0.2 s"}, {2.1, "2.1 s"}, {9.94, "9.9 s"},
                   {9.96, "10 s"}, {12.4, "12 s"},  {12.6, "13 s"},    {-1, "0.0 s"}};
  for (const Duration& d : durations) {
    char b[32];
    seconds_text(d.s, b, sizeof b);
    EXPECT_STREQ(b, d.text) << d.s;
  }
}

TEST(EntryTexts, ViewerAndPlayerStatusLines) {
  char b[128];
  struct Costume {
    unsigned picture, pictures;
    bool ended;
    const char* text;
  } costumes[] = {
      {3, 82, false, "Costume #001 picture 3 of 82"},
      {82, 82, true, "Costume #001: 82 pictures shown"},
      {3, 82, true, "Costume #001: 3 of 82 pictures shown"},
      {1, 1, false, "Costume #001 picture 1 of 1"},
      {1, 1, true, "Costume #001: 1 picture shown"},
      {0, 0, true, "Costume #001 has no pictures"},
  };
  for (const Costume& c : costumes) {
    costume_status("Costume #001 in Room #001", c.picture, c.pictures, c.ended, b, sizeof b);
    EXPECT_STREQ(b, c.text);
  }
  font_status("Font    #002 in Room #001", 95, b, sizeof b);
  EXPECT_STREQ(b, "Font #002 (95 glyphs)");
  font_status("Font    #002 in Room #001", 1, b, sizeof b);
  EXPECT_STREQ(b, "Font #002 (1 glyph)");
  text_status("Script  #012 in Room #003", 1204, b, sizeof b);
  EXPECT_STREQ(b, "Script #012 (1,204 bytes)");
  text_status("Sound   #004 in Room #002", 1, b, sizeof b);
  EXPECT_STREQ(b, "Sound #004 (1 byte)");
  midi_status("Sound   #004 in Room #002", 12.2, b, sizeof b);
  EXPECT_STREQ(b, "Sound #004 (MIDI, 12 s)");
  sample_status("Digital Sound #001", 2.1, 11025, b, sizeof b);
  EXPECT_STREQ(b, "Digital Sound #001 (2.1 s, 11025 Hz)");
  cd_status("Sound   #004 in Room #002", 3, b, sizeof b);
  EXPECT_STREQ(b, "Sound #004 (CD track #3)");
  // Cut to the buffer, terminated.
  char small[12];
  text_status("Script  #012 in Room #003", 1204, small, sizeof small);
  EXPECT_STREQ(small, "Script #012");
}

// How long a MIDI piece plays, from tracks whose length is known: n notes
// of (length + gap) ticks each, at a tempo and division.
TEST(EntryTexts, MidiPiecesPlayForTheirTicksAtTheirTempo) {
  auto notes = [](int n, unsigned length, unsigned gap) {
    return std::vector<writer::Note>((size_t)n, writer::Note{60, 100, length, gap});
  };
  auto piece = [](unsigned division, std::vector<uint8_t> track) {
    MidiPiece m;
    m.division = division;
    m.track = std::move(track);
    return m;
  };
  const std::vector<uint8_t> tune = writer::midi_track(notes(8, 96, 24));  // 960 ticks
  struct Case {
    const char* what;
    MidiPiece m;
    double seconds;
  } cases[] = {
      {"960 ticks at 480 a quarter of 0.5 s", piece(480, tune), 1.0},
      {"at 240 a quarter", piece(240, tune), 2.0},
      {"a quarter of 0.25 s", piece(480, writer::midi_track(notes(8, 96, 24), 0, 0, 250000)), 0.5},
      {"24 notes of 480 + 0 ticks, 0.6 s a quarter", piece(480, writer::midi_track(notes(24, 480, 0), 0, 0, 600000)),
       14.4},
      // SMPTE: 25 frames a second (top byte -25), 40 ticks a frame.
      {"25 fps, 40 ticks a frame", piece(0xE728, tune), 0.96},
      {"no division", piece(0, tune), 0},
      {"no track", piece(480, {}), 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(midi_seconds(c.m), c.seconds, 1e-9) << c.what;

  // A tempo change half way: 480 ticks at 0.5 s a quarter, then 480 at 1 s.
  std::vector<uint8_t> t = {0x00, 0x90, 60, 100,               // note on
                            0x83, 0x60, 0x80, 60, 0,            // 480 ticks later off
                            0x00, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40,  // tempo 1,000,000
                            0x83, 0x60, 0x90, 62, 100,          // 480 ticks later on
                            0x00, 0xFF, 0x2F, 0x00};
  EXPECT_NEAR(midi_seconds(piece(480, t)), 1.5, 1e-9);
  // Running status: the second note's events carry no status byte.
  std::vector<uint8_t> r = {0x00, 0x90, 60, 100, 0x60, 60, 0, 0x60, 62, 100, 0x60, 62, 0, 0x00, 0xFF, 0x2F, 0x00};
  EXPECT_NEAR(midi_seconds(piece(96, r)), 3 * 0.5, 1e-9);
  // Events after the end-of-track event, and an event cut short, count for
  // nothing.
  std::vector<uint8_t> after = t;
  after.insert(after.end(), {0x83, 0x60, 0x80, 62, 0});
  EXPECT_NEAR(midi_seconds(piece(480, after)), 1.5, 1e-9);
  // Cut after the delta time of the last note-on: its 480 ticks lead to no
  // event.
  std::vector<uint8_t> cut(t.begin(), t.begin() + 18);
  EXPECT_NEAR(midi_seconds(piece(480, cut)), 0.5, 1e-9);

  Sample s;
  s.rate = 10989;
  s.data.assign(2205, 0x80);
  EXPECT_NEAR(sample_seconds(s), 2205.0 / 10989, 1e-12);
  s.rate = 0;
  EXPECT_EQ(sample_seconds(s), 0);
}

}  // namespace
