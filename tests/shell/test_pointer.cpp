// The menu bar and the pointer: menus opened and closed again and again
// (by a click elsewhere and by Esc) leave the bar as it was, with no pointer
// image left behind anywhere, and no title stays highlighted while the
// dialog of its command is open; clicks taken where their button came up.
#include <chrono>
#include <fstream>
#include <thread>

#include "shell/fixture.h"

namespace kvwin {
namespace {

// The menus of the bar, each with its first item.
const std::pair<const char*, const char*> MENUS[] = {{"&File", "&Load Lucasarts File"},
                                                     {"&Options", "Show &Walking Boxes"},
                                                     {"&Game Language", "&Common"},
                                                     {"&About", "KORVANE " KV_VERSION}};

class Menus : public WindowTest {
 protected:
  // Waits until the menu strip is `want` again (but for the pointer's own
  // image, where it stands over the bar) and the screen holds no pointer
  // image but the pointer's own.
  bool bar_as_it_was(const Shot& want, const char* what) {
    auto clean = [&](const Shot& sh) {
      const Spot at = w().pointer();
      for (int y = MENU_STRIP.y; y < MENU_STRIP.y + MENU_STRIP.h; y++)
        for (int x = MENU_STRIP.x; x < MENU_STRIP.x + MENU_STRIP.w; x++) {
          bool under_pointer = x >= at.x - 1 && x < at.x + 10 && y >= at.y - 1 && y < at.y + 16;
          if (sh.at(x, y) != want.at(x, y) && !under_pointer) return false;
        }
      for (const Spot& p : pointer_images(sh))
        if (p.x != w().pointer().x || p.y != w().pointer().y) return false;
      return true;
    };
    bool ok = w().wait_for(clean, nullptr, 5000);
    if (!ok) ADD_FAILURE() << what << ": the menu bar is not as it was; " << w().report();
    return ok;
  }
};

TEST_F(Menus, OpenedAndClosedAgainAndAgainLeaveTheBarAsItWas) {
  GameDir game(writer::sample_game());
  std::vector<std::string> lines = catalogue(game.path);
  ASSERT_TRUE(start(args({game.path})));
  ASSERT_TRUE(activate(lines[0]));
  w().park();
  Shot bar;
  ASSERT_TRUE(wait_text("&About", MENU_STRIP, BLACK, WHITE, false, &bar).ok);

  // Each menu, closed by a click on the grey screen and by Esc, three
  // rounds.
  for (int round = 0; round < 3; round++)
    for (const auto& m : MENUS)
      for (bool esc : {false, true}) {
        std::string what = std::string(m.first) + (esc ? " closed by Esc" : " closed by a click") + ", round " +
                           std::to_string(round + 1);
        SCOPED_TRACE(what);
        Found t = find_text(bar, m.first, MENU_STRIP, BLACK, WHITE);
        ASSERT_TRUE(t.ok);
        w().click(t.x + 4, t.y + 6);
        ASSERT_TRUE(wait_text(m.second, {0, 20, 800, 580}, -1).ok);
        // Esc leaves the pointer over the title; the title is plain again
        // all the same.
        if (esc)
          w().key("Escape");
        else
          w().click(600, 560);
        ASSERT_TRUE(w().wait_for([&](const Shot& sh) { return !find_text(sh, m.second, SCREEN, -1, WHITE).ok; },
                                 nullptr))
            << "the menu does not close; " << w().report();
        ASSERT_TRUE(bar_as_it_was(bar, what.c_str()));
        w().park();
        ASSERT_TRUE(bar_as_it_was(bar, what.c_str()));
      }

  // While the dialog of a menu command is open no title is highlighted.
  struct Command {
    const char *title, *item, *dialog, *close;
  };
  const Command commands[] = {
      {"&File", "&Load Lucasarts File", "Select a File in the Game Dir:", "Escape"},
      {"&File", "Save &Object Image", "Enter file name:", "Escape"},
      {"&Options", "&Set Mouse Speed", "Mouse X Speed:", "Escape"},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.item);
    ASSERT_TRUE(choose(c.title, c.item));
    ASSERT_TRUE(wait_text(c.dialog).ok);
    EXPECT_TRUE(bar_as_it_was(bar, c.item));
    w().key(c.close);
    EXPECT_TRUE(w().wait_for([&](const Shot& sh) { return !find_text(sh, c.dialog, SCREEN, BLACK, WHITE).ok; },
                             nullptr))
        << c.dialog << " does not close; " << w().report();
    EXPECT_TRUE(bar_as_it_was(bar, c.item));
  }
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

// A click is taken where its button came up, also when the program reads
// the release only after the pointer has moved on (a quick hand, or a
// program held up between the two): an alert's button, a menu item without
// a command and one with a command, each clicked once. A menu stays whole
// while the pointer is on it, also over its part that lies above the
// resource list. A release and the next press that come at once are two
// clicks, not one long press.
TEST_F(Menus, AClickIsTakenWhereItsButtonCameUp) {
  kvtest::TempDir nogame;
  { std::ofstream(nogame + "README.TXT") << "no game here\n"; }
  ASSERT_TRUE(start(args({nogame + "README.TXT"})));
  const Spot away = {600, 560};

  Found ok = wait_text("OK", SCREEN, -1);
  ASSERT_TRUE(ok.ok);
  w().click_and_leave(ok.x + 2, ok.y + 6, away.x, away.y);
  EXPECT_TRUE(w().wait_for(
      [](const Shot& sh) { return !find_text(sh, "Unknown file version!", SCREEN, BLACK, WHITE).ok; }, nullptr, 5000))
      << "the alert's button was not taken; " << w().report();

  struct Case {
    const char *title, *item, *last;  // the menu, the item clicked, the menu's last item
  };
  for (const Case& c : {Case{"&About", "KORVANE " KV_VERSION, "Keys and mouse: see korvane(1)"},
                        Case{"&Game Language", "&Japanese", "&French"}}) {
    SCOPED_TRACE(c.item);
    w().park();
    const Spot parked = w().pointer();
    Shot before = w().shot();
    Found t = find_text(before, c.title, MENU_STRIP, BLACK, WHITE);
    ASSERT_TRUE(t.ok);
    // The menu opens for a press that comes with the pointer's arrival on
    // its title.
    w().arrive_and_click(t.x + 4, t.y + 6);
    Found i = wait_text(c.item, {0, 20, 800, 580}, -1);
    ASSERT_TRUE(i.ok);
    // On the item: it is highlighted (its line black left of the text,
    // where the pointer's image is not), and the whole menu still shows.
    w().move(i.x + 8, i.y + 6);
    Shot on;
    EXPECT_TRUE(w().wait_for([&](const Shot& sh) { return sh.at(i.x - 3, i.y + 2) == BLACK; }, &on, 5000))
        << "the item under the pointer is not highlighted; " << w().report();
    EXPECT_TRUE(find_text(on, c.last, {0, i.y, 800, 300}, BLACK, WHITE).ok) << c.last << " is not drawn";

    // Taken: the menu closes and the screen is as before it opened, but for
    // the pointer's image where it was then and where it is now, and the
    // resource list's focus frame: the item lies over the list, and where
    // the program reads the release before the move away (the two may come
    // in different reads), the pointer is on the list when the menu closes
    // and the keys follow it there.
    w().click_and_leave(i.x + 8, i.y + 6, away.x, away.y);
    const Rect frame = {RES_LIST.x + 1, RES_LIST.y + 1, RES_LIST.w - 2, RES_LIST.h - 2};
    auto on_frame = [&](int x, int y) {
      const bool across = x >= frame.x && x < frame.x + frame.w, down = y >= frame.y && y < frame.y + frame.h;
      return (across && (y == frame.y || y == frame.y + frame.h - 1)) ||
             (down && (x == frame.x || x == frame.x + frame.w - 1));
    };
    auto as_before = [&](const Shot& sh) {
      for (int y = 0; y < 600; y++)
        for (int x = 0; x < 800; x++) {
          bool pointer = false;
          for (const Spot& p : {parked, away}) pointer |= x >= p.x - 2 && x < p.x + 12 && y >= p.y - 2 && y < p.y + 20;
          if (!pointer && !on_frame(x, y) && sh.at(x, y) != before.at(x, y)) return false;
        }
      return true;
    };
    EXPECT_TRUE(w().wait_for(as_before, nullptr, 5000)) << "the menu item was not taken; " << w().report();
  }
  // A click outside an open menu closes it, also when it comes in one go
  // with the release of the press that opened the menu.
  {
    w().park();
    Shot before = w().shot();
    Found t = find_text(before, "&About", MENU_STRIP, BLACK, WHITE);
    ASSERT_TRUE(t.ok);
    w().move(t.x + 4, t.y + 6);
    w().press(1);
    ASSERT_TRUE(wait_text("KORVANE " KV_VERSION, {0, 20, 800, 580}, -1).ok);
    w().release_and_click(away.x, away.y);
    EXPECT_TRUE(w().wait_for([](const Shot& sh) { return !find_text(sh, "KORVANE " KV_VERSION, SCREEN, -1, WHITE).ok; },
                             nullptr, 5000))
        << "the click outside the menu was not taken; " << w().report();
  }
  // The language chosen carries the tick now.
  EXPECT_EQ(ticks("&Game Language", {"&Common", "&Japanese"}), (std::vector<bool>{false, true}));
  // Under the sanitizers, a menu started twice for one press (and the first
  // one lost) fails the exit with the leak check's report.
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

// An Esc typed right after the click that opened a menu closes it, also
// when the program reads the click and the key at once: the menu, shown
// the press, must not empty the key buffer of a key that came after the
// release. Each menu of the bar, twice.
TEST_F(Menus, AnEscTypedWithTheClickThatOpenedAMenuClosesIt) {
  GameDir game(writer::sample_game());
  ASSERT_TRUE(start(args({game.path})));
  w().park();
  Shot bar;
  ASSERT_TRUE(wait_text("&About", MENU_STRIP, BLACK, WHITE, false, &bar).ok);
  for (int round = 0; round < 2; round++)
    for (const auto& m : MENUS) {
      SCOPED_TRACE(std::string(m.first) + ", round " + std::to_string(round + 1));
      Found t = find_text(bar, m.first, MENU_STRIP, BLACK, WHITE);
      ASSERT_TRUE(t.ok);
      w().click_and_key(t.x + 4, t.y + 6, "Escape");
      // Closed, and the screen stays so (an Esc lost leaves the menu open).
      EXPECT_TRUE(w().wait_for([&](const Shot& sh) { return !find_text(sh, m.second, SCREEN, -1, WHITE).ok; },
                               nullptr, 5000))
          << "the menu did not close; " << w().report();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_FALSE(find_text(w().shot(), m.second, SCREEN, -1, WHITE).ok) << "the menu is open";
      w().park();
    }
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

}  // namespace
}  // namespace kvwin
