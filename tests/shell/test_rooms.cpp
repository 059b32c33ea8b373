// Rooms in the window: a game given on the command line, a room shown by a
// double click pixel for pixel as korvane-cli exports it, its first object
// in the picture view, the status line and object list, scrolling by the
// slider and by dragging with their clamps, the Options toggles, Draw and
// Remove, the language ticks, and rooms of other file versions.
#include "shell/fixture.h"

namespace kvwin {
namespace {

const uint16_t MASK_COLOUR = 0xF81F;  // what the window leaves of a transparent object pixel

using Rooms = WindowTest;

// The left edge of the slider's handle: the first run of three black pixels
// in the rows above the slider's line (the dotted frame of a focused slider
// never has two in a row).
int handle(const Shot& s) {
  int best = -1;
  for (int y = SLIDER.y + 1; y < SLIDER.y + 9; y++)
    for (int x = SLIDER.x; x + 2 < SLIDER.x + SLIDER.w; x++)
      if (s.at(x, y) == BLACK && s.at(x + 1, y) == BLACK && s.at(x + 2, y) == BLACK) {
        if (best < 0 || x < best) best = x;
        break;
      }
  return best;
}

// The sample game, its first room 640 pixels wide with objects #017 to #020.
struct Sample {
  GameDir game{writer::sample_game()};
  std::vector<std::string> lines = catalogue(game.path);
};

TEST_F(Rooms, CommandLineGameRoomObjectStatusAndScrolling) {
  Sample g;
  Export ex(g.game.path, "--only rooms,objects");
  ASSERT_EQ(g.lines.size(), 13u);
  ASSERT_TRUE(start(args({g.game.path})));

  // The resource list shows the catalogue from its top: twelve lines fit.
  Shot s;
  ASSERT_TRUE(w().wait_for([&](const Shot& sh) { return list_line(sh, g.lines[0]).ok; }, &s));
  int last_y = -1;
  for (size_t i = 0; i < 12; i++) {
    Found f = list_line(s, g.lines[i]);
    EXPECT_TRUE(f.ok) << g.lines[i];
    EXPECT_GT(f.y, last_y) << g.lines[i];
    last_y = f.y;
  }

  // Room 1 by a double click: the room view shows its left 320 columns, the
  // rows under the 144 of the room grey; the picture view object #017.
  ASSERT_TRUE(activate(g.lines[0]));
  Png room = load_png(ex["ROOM001.png"]);
  ASSERT_EQ(room.w, 640);
  ASSERT_TRUE(wait_view(ROOM_VIEW, room, 0, GREY, MASK_COLOUR, "room 1 at offset 0"));
  Png obj = load_png(ex["OBJ017.png"]);
  EXPECT_TRUE(wait_view(PICT_VIEW, obj, 0, GREY, MASK_COLOUR, "object #017", MASK_COLOUR));
  s = w().shot();
  EXPECT_TRUE(
      find_text(s, "Room #1 (640,144) Object #017 window (408,96,24,43)", STATUS_LINE, BLACK, WHITE, true).ok);
  for (const char* l : {"#017 window", "#018 lamp of the house", "#019 chest", "#020 key"}) {
    EXPECT_TRUE(list_line(s, l, OBJ_LIST).ok) << l;
  }
  EXPECT_GT(s.count_not(SLIDER, GREY), 0) << "the slider shows for a room wider than the view";
  // The README's picture of the window: the sample game, its first room on show.
  if (const char* out = getenv("KV_SCREENSHOT")) {
    EXPECT_TRUE(s.save_png(out)) << out;
  }

  // The slider dragged past its right end stops at the room's end: offset
  // 640 - 320.
  int handle0 = handle(s);
  w().drag(SLIDER.x + 4, SLIDER.x + SLIDER.w + 40, SLIDER.y + SLIDER.h / 2);
  w().park();
  ASSERT_TRUE(wait_view(ROOM_VIEW, room, 320, GREY, MASK_COLOUR, "slider at its right end"));
  int handle_max = handle(w().shot());
  EXPECT_GT(handle_max, handle0 + 250) << "the handle stands at the slider's right end";

  // Dragging the room view: to the right shows parts further left, the
  // slider following; past either end it stops there.
  struct Drag {
    int from, to, offset;
  };
  const Drag drags[] = {
      {500, 600, 220},  // 320 - 100
      {740, 440, 320},  // 220 + 300, stopped at 320
      {460, 560, 220},
      {440, 790, 0},    // 220 - 350, stopped at 0
      {700, 650, 50},
  };
  for (const Drag& d : drags) {
    SCOPED_TRACE("drag from " + std::to_string(d.from) + " to " + std::to_string(d.to));
    w().drag(d.from, d.to, ROOM_VIEW.y + 100);
    w().park();
    EXPECT_TRUE(wait_view(ROOM_VIEW, room, d.offset, GREY, MASK_COLOUR, "room view after the drag"));
    // The slider's handle moved with the view, in proportion.
    int h = handle(w().shot());
    EXPECT_NEAR(h, handle0 + d.offset * (handle_max - handle0) / 320, 1);
  }

  // Room 3 is 320 wide: no slider, and the view cannot be dragged.
  ASSERT_TRUE(activate(g.lines[2]));
  Png room3 = load_png(ex["ROOM003.png"]);
  ASSERT_TRUE(wait_view(ROOM_VIEW, room3, 0, GREY, MASK_COLOUR, "room 3"));
  EXPECT_EQ(w().shot().count_not(SLIDER, GREY), 0);
  w().drag(600, 400, ROOM_VIEW.y + 100);
  w().park();
  EXPECT_TRUE(wait_view(ROOM_VIEW, room3, 0, GREY, MASK_COLOUR, "room 3 after a drag"));
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

}  // namespace
}  // namespace kvwin
