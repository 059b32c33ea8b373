// The font viewer on written games of every file version with fonts: the
// glyphs in the room view, the key put back, and a missing font file.
#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "game_fixture.h"
#include "gamedata/view.h"
#include "rooms/room.h"
#include "support/recorder.h"
#include "viewers/font.h"

using namespace viewer_test;

namespace {

int ega_colour(int v) {
  const PalEntry& e = ega_pal[v & 31];
  return makecol16(e.r * 4, e.g * 4, e.b * 4);
}

class FontViewer : public ::testing::TestWithParam<int> {};

}  // namespace

// The demo font's glyphs stand side by side on the first line, bottoms on
// its base line, value 0 leaving the background grey.
TEST_P(FontViewer, DrawsTheGlyphsIntoTheRoomView) {
  int v = GetParam();
  MediaGame m(v);
  ASSERT_TRUE(m.loaded);
  int index = MediaGame::entry(KIND_FONT);
  ASSERT_GE(index, 0);
  uint8_t game_key = old_crypt;
  clear_to_color(background, makecol16(1, 2, 3));
  view.el[EL_TEXT].hidden = false;
  Recorder rec;
  view_font(index);
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
  EXPECT_FALSE(view.el[EL_ROOM].hidden);
  EXPECT_TRUE(view.el[EL_TEXT].hidden);
  EXPECT_NE(rec.redraws & (1u << EL_ROOM), 0u);
  EXPECT_EQ(fin, nullptr);
  EXPECT_EQ(lucas_crypt, game_key);

  const writer::FontFace& s = m.font;
  int line = (int)s.line_height, x0 = 0, wrong = 0;
  for (const writer::Picture& g : s.glyphs) {
    for (int y = 0; y < line; y++)
      for (int x = 0; x < (int)g.width; x++) {
        int r = y - (line - (int)g.height);
        int value = r >= 0 ? g.at(x, r) : 0;
        int want = value ? ega_colour(value) : grey_colour();
        if (getpixel(background, x0 + x, y) != want && wrong++ < 3)
          ADD_FAILURE() << "version " << v << " pixel " << x0 + x << "," << y;
      }
    x0 += (int)g.width;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(getpixel(background, x0 + 1, 2), grey_colour());
  EXPECT_EQ(getpixel(background, 319, 199), grey_colour());
}

INSTANTIATE_TEST_SUITE_P(EveryVersionWithFonts, FontViewer, ::testing::Range(4, 10),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return "v" + std::to_string(i.param);
                         });

// A version 5 font file that has gone: the locator's alert, nothing drawn,
// and the game's key still active for what follows.
TEST(FontViewerFailure, MissingFontFileDrawsNothing) {
  MediaGame m(5);
  ASSERT_TRUE(m.loaded);
  uint8_t game_key = old_crypt;
  ASSERT_EQ(unlink((m.dir.path + "900.LFL").c_str()), 0);
  int marker = makecol16(8, 16, 24);
  clear_to_color(background, marker);
  Recorder rec;
  view_font(MediaGame::entry(KIND_FONT));
  ASSERT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(rec.alerts[0].lines[2], "not found!");
  EXPECT_EQ(getpixel(background, 0, 0), marker);
  EXPECT_EQ(lucas_crypt, game_key);
  EXPECT_EQ(fin, nullptr);
}
