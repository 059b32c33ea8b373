// The menu bar and the pointer: menus opened and closed again and again
// (by a click elsewhere and by Esc) leave the bar as it was, with no pointer
// image left behind anywhere, and no title stays highlighted while the
// dialog of its command is open.
#include "shell/fixture.h"

namespace kvwin {
namespace {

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

  // Each menu with its first item; closed by a click on the grey screen and
  // by Esc, three rounds.
  const std::pair<const char*, const char*> menus[] = {{"&File", "&Load Lucasarts File"},
                                                       {"&Options", "Show &Walking Boxes"},
                                                       {"&Game Language", "&Common"},
                                                       {"&About", "KORVANE " KV_VERSION}};
  for (int round = 0; round < 3; round++)
    for (const auto& m : menus)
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

}  // namespace
}  // namespace kvwin
