// The text viewer: bytes become text by their low 7 bits, control codes and
// blanks become spaces; the buffer's capacity and the end of the file bound
// it; on written games it shows scripts and sounds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "game_fixture.h"
#include "gamedata/view.h"
#include "support/recorder.h"
#include "viewers/text.h"

using namespace viewer_test;

namespace {

std::string as_text(const writer::Bytes& bytes) {
  std::string s;
  for (uint8_t b : bytes) s += (char)((b & 0x7F) > 32 ? (b & 0x7F) : 32);
  return s;
}

}  // namespace

TEST(ResourceText, BytesBecomeTheirLowSevenBitsOrSpaces) {
  struct Case {
    writer::Bytes bytes;
    std::string text;
  };
  const Case cases[] = {
      {{0x41, 0x0A, 0xC2, 0x20, 0x7F}, "A B \x7f"},
      {{0x00, 0x21, 0xA1, 0x80, 0xFF}, " !! \x7f"},
      {{0x09, 0x0D, 0x1F, 0x20, 0xA0}, "     "},
      {{0xE1}, "a"},
  };
  for (const Case& c : cases) {
    OpenResource o(c.bytes, 0x69, 0);
    char out[16];
    // Scrambled with the key; read through it.
    EXPECT_EQ(resource_text(fin, (uint32_t)c.bytes.size(), out, sizeof out), c.text.size());
    EXPECT_EQ(std::string(out), c.text);
  }
}

TEST(ResourceText, StopsAtCapacityAndAtTheEndOfTheFile) {
  writer::Bytes bytes(100, 'x');
  {
    OpenResource o(bytes, 0, 0);
    char out[10];
    EXPECT_EQ(resource_text(fin, 100, out, sizeof out), 9u);
    EXPECT_EQ(std::string(out), "xxxxxxxxx");
  }
  {
    OpenResource o(bytes, 0, 0);
    static char out[SCR_TEXT_SIZE];
    EXPECT_EQ(resource_text(fin, 70000, out, sizeof out), 100u);
    EXPECT_EQ(std::string(out), std::string(100, 'x'));
  }
}

class TextViewer : public ::testing::TestWithParam<kvtest::Form> {};

// Scripts in every version, and sounds where the window shows them as text.
TEST_P(TextViewer, ShowsScriptAndSoundBytes) {
  const kvtest::Form v = GetParam();
  MediaGame m(v);
  ASSERT_TRUE(m.loaded);
  Recorder rec;
  for (uint8_t kind : {KIND_SCRIPT, KIND_SOUND}) {
    int index = MediaGame::entry(kind);
    ASSERT_GE(index, 0);
    view.el[EL_ROOM].hidden = false;
    view_unknown(index);
    EXPECT_FALSE(view.el[EL_TEXT].hidden);
    EXPECT_TRUE(view.el[EL_ROOM].hidden);
    EXPECT_EQ(fin, nullptr);
    // The text covers the resource as the locator returns it, header
    // included.
    std::string text = view.scr_text;
    const writer::Bytes& body = kind == KIND_SCRIPT ? m.script : m.sound;
    ASSERT_GE(text.size(), body.size());
    EXPECT_EQ(text.substr(text.size() - body.size()), as_text(body)) << "version " << v;
    size_t header = v <= 4 ? 2 : v <= 7 ? 6 : 8;
    EXPECT_EQ(text.size(), body.size() + header);
  }
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, TextViewer, ::testing::ValuesIn(kvtest::every_form()),
                         kvtest::form_name);

// A script longer than the text buffer shows its first 65535 characters.
TEST(TextViewerLimits, LongScriptsFillTheBufferAndStop) {
  MediaGame m(8, 70000);
  ASSERT_TRUE(m.loaded);
  view_unknown(MediaGame::entry(KIND_SCRIPT));
  std::string text = view.scr_text;
  EXPECT_EQ(text.size(), (size_t)SCR_TEXT_SIZE - 1);
  EXPECT_EQ(text.substr(8, 20), as_text(writer::Bytes(m.script.begin(), m.script.begin() + 20)));
}

// When the locator fails the text keeps what it showed.
TEST(TextViewerLimits, FailedLocateKeepsThePreviousText) {
  MediaGame m(6);
  ASSERT_TRUE(m.loaded);
  int index = MediaGame::entry(KIND_SCRIPT);
  view_unknown(index);
  std::string before = view.scr_text;
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(unlink((m.dir.path + "01.LFL").c_str()), 0);
  Recorder rec;
  view_unknown(index);
  EXPECT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(std::string(view.scr_text), before);
  EXPECT_FALSE(view.el[EL_TEXT].hidden);
  EXPECT_EQ(fin, nullptr);
}
