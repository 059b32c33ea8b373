// The viewers in the window: a costume's pictures one by one (the left
// button goes on, the right button stops), a font in the room view and a
// script in the text view, each as korvane-cli exports it.
#include <fstream>

#include "shell/fixture.h"

namespace kvwin {
namespace {

using Viewers = WindowTest;

TEST_F(Viewers, CostumeGoOnAndStopThenFontThenScript) {
  GameDir game(writer::sample_game());
  std::vector<std::string> lines = catalogue(game.path);
  ASSERT_EQ(lines[3], "Costume #001 in Room #001");
  ASSERT_EQ(lines[5], "Script  #001 in Room #001");
  ASSERT_EQ(lines[10], "Font    #000 in Room #001");
  Export ex(game.path, "--only costumes,fonts,scripts");
  // The costume viewer shows table entries 0, 2 and 3 (entry 1 is none).
  Pic first = load_pic(ex["COSTUME001_000.png"]), second = load_pic(ex["COSTUME001_002.png"]),
      third = load_pic(ex["COSTUME001_003.png"]);
  ASSERT_TRUE(start(args({game.path})));

  ASSERT_TRUE(activate(lines[3]));
  ASSERT_TRUE(wait_view(PICT_VIEW, first, 0, GREY, "costume picture 0", ANY_EDGE));
  // The left button goes on to the next picture.
  w().click(600, 560, 1);
  w().park();
  ASSERT_TRUE(wait_view(PICT_VIEW, second, 0, GREY, "costume picture 2", ANY_EDGE));
  // The right button stops: the main screen answers again (a click on a
  // menu title opens the menu; the viewer would have taken it to go on) and
  // the picture stays, the third never showing.
  w().click(600, 560, 3);
  w().park();
  Found about = find_text(w().shot(), "&About", MENU_STRIP, BLACK, WHITE);
  ASSERT_TRUE(about.ok);
  w().click(about.x + 4, about.y + 6);
  w().park();
  Shot s;
  ASSERT_TRUE(wait_text("KORVANE " KV_VERSION, {0, 20, 800, 100}, BLACK, WHITE, false, &s).ok);
  EXPECT_EQ(view_faults(s, PICT_VIEW, second, 0, GREY, nullptr, ANY_EDGE), 0) << "the last picture stays";
  w().click(600, 560);
  w().park();

  // The font's glyph sheet in the room view; the picture view is reset.
  ASSERT_TRUE(activate(lines[10]));
  Pic font = load_pic(ex["FONT000.png"], GREY);
  EXPECT_TRUE(wait_view(ROOM_VIEW, font, 0, GREY, "font"));
  EXPECT_EQ(w().shot().count_not(PICT_VIEW, GREY), 0);

  // The script's text, as korvane-cli writes it, in the text view.
  std::ifstream t(ex["SCRIPT.001.txt"]);
  std::string text((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  ASSERT_NE(text.find("script one: walk to the rope"), std::string::npos) << text;
  ASSERT_TRUE(activate(lines[5]));
  EXPECT_TRUE(wait_text(text, ROOM_VIEW, BLACK, WHITE, true).ok);
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

}  // namespace
}  // namespace kvwin
