// The viewers in the window: a costume's pictures one by one (the left
// button goes on, the right button stops), a font in the room view and a
// script in the text view, each as korvane-cli exports it, and a long
// script scrolled by keys and by the text view's scroll bar.
#include <fstream>

#include "shell/fixture.h"

namespace kvwin {
namespace {

using Viewers = WindowTest;

TEST_F(Viewers, CostumeGoOnAndStopThenFontThenScript) {
  // Script 2 is longer than the text view holds: numbered words, wrapped
  // into many more lines than the view's twelve.
  writer::GameDesc g = writer::sample_game();
  std::string long_text = "top";
  for (int i = 1; i <= 120; i++) long_text += " word" + std::to_string(1000 + i);
  long_text += " end";
  ASSERT_EQ(g.scripts[1].number, 2u);
  g.scripts[1].data.assign(long_text.begin(), long_text.end());
  GameDir game(g);
  std::vector<std::string> lines = catalogue(game.path);
  ASSERT_EQ(lines[3], "Costume #001 in Room #001");
  ASSERT_EQ(lines[5], "Script  #001 in Room #001");
  ASSERT_EQ(lines[6], "Script  #002 in Room #002");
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

  // The long script scrolls: with the pointer over the text view (the keys
  // go to the element under it, here at the end of the top line) End shows its last word and Home its first again;
  // a click low on its scroll bar moves the text a page on.
  ASSERT_TRUE(activate(lines[6]));
  const Rect top_line = {ROOM_VIEW.x, ROOM_VIEW.y, ROOM_VIEW.w - 12, 2 * LINE_H};
  ASSERT_TRUE(wait_text("top word1001", top_line, BLACK, WHITE, true).ok);
  EXPECT_FALSE(find_text(w().shot(), "end", ROOM_VIEW, BLACK, WHITE, true).ok) << "the end is out of sight";
  w().move(ROOM_VIEW.x + 300, ROOM_VIEW.y + 4);
  w().key_held("End");
  EXPECT_TRUE(wait_text("end", ROOM_VIEW, BLACK, WHITE, true).ok) << "End scrolls to the last line";
  EXPECT_FALSE(find_text(w().shot(), "top", ROOM_VIEW, BLACK, WHITE, true).ok);
  w().key_held("Home");
  EXPECT_TRUE(wait_text("top word1001", top_line, BLACK, WHITE, true).ok) << "Home scrolls back to the top";
  w().click(ROOM_VIEW.x + ROOM_VIEW.w - 5, ROOM_VIEW.y + ROOM_VIEW.h - 10);
  w().park();
  EXPECT_TRUE(w().wait_for([&](const Shot& sh) { return !find_text(sh, "top", ROOM_VIEW, BLACK, WHITE, true).ok; },
                           nullptr))
      << "a click on the scroll bar moves the text";
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

}  // namespace
}  // namespace kvwin
