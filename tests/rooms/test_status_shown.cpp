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
