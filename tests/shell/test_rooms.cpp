// Rooms in the window: a game given on the command line, a room shown by a
// double click pixel for pixel as korvane-cli exports it, its first object
// in the picture view, the status line and object list, scrolling by the
// slider and by dragging with their clamps, the Options toggles, Draw and
// Remove, the language ticks, and rooms of other file versions.
#include <allegro.h>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "rooms/render.h"
#include "shell/fixture.h"
#include "writer/demo_room.h"

namespace kvwin {
namespace {

using Rooms = WindowTest;

// A bitmap of the core's as screen colours (the core keeps 16-bit bitmaps in
// the screen's 5-6-5 order).
Pic bitmap_colours(BITMAP* b) {
  Pic p;
  p.w = b->w;
  p.h = b->h;
  p.c.resize((size_t)p.w * p.h);
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) p.at(x, y) = (uint16_t)getpixel(b, x, y);
  return p;
}

// The masks of a room and of its first object as the core draws them into
// the window's bitmaps (korvane-cli's mask export holds the mask values, but
// the window XORs the planes over the grey background, so what shows
// depends on which strips of each plane hold data).
struct CoreMask {
  Pic room, object;
};
CoreMask core_mask(const std::string& game, int entry) {
  CoreMask m;
  EXPECT_EQ(load_game(game.c_str()), 1);
  ViewState saved = view;
  view.resource_current = (int16_t)entry;
  EXPECT_NE(load_room(resource_list[entry].room), 0);
  view.mask.checked = true;
  EXPECT_TRUE(render_room(background, grey_colour(), false));
  EXPECT_TRUE(render_object(0, objpict, grey_colour(), MASK_COLOUR));
  m.room = bitmap_colours(background);
  m.object = bitmap_colours(objpict);
  view = saved;
  return m;
}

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
  Pic room = load_pic(ex["ROOM001.png"]);
  ASSERT_EQ(room.w, 640);
  ASSERT_TRUE(wait_view(ROOM_VIEW, room, 0, GREY, "room 1 at offset 0"));
  Pic obj = load_pic(ex["OBJ017.png"]);
  EXPECT_TRUE(wait_view(PICT_VIEW, obj, 0, GREY, "object #017", MASK_COLOUR));
  s = w().shot();
  EXPECT_TRUE(
      find_text(s, "Room #1 (640,144) Object #017 window (408,96,24,43)", STATUS_LINE, BLACK, WHITE, true).ok);
  for (const char* l : {"#017 window", "#018 lamp of the house", "#019 chest", "#020 key"}) {
    EXPECT_TRUE(list_line(s, l, OBJ_LIST).ok) << l;
  }
  EXPECT_GT(s.count_not(SLIDER, GREY), 0) << "the slider shows for a room wider than the view";
  // The README's picture of the window: the sample game, its first room on show.
  if (const char* out = getenv("KV_SCREENSHOT")) {
    EXPECT_TRUE(s.crop(SCREEN).save_png(out)) << out;
  }

  // The slider dragged past its right end stops at the room's end: offset
  // 640 - 320.
  int handle0 = handle(s);
  w().drag(SLIDER.x + 4, SLIDER.x + SLIDER.w + 40, SLIDER.y + SLIDER.h / 2);
  w().park();
  ASSERT_TRUE(wait_view(ROOM_VIEW, room, 320, GREY, "slider at its right end"));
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
    EXPECT_TRUE(wait_view(ROOM_VIEW, room, d.offset, GREY, "room view after the drag"));
    // The slider's handle moved with the view, in proportion.
    int h = handle(w().shot());
    EXPECT_NEAR(h, handle0 + d.offset * (handle_max - handle0) / 320, 1);
  }

  // Room 3 is 320 wide: no slider, and the view cannot be dragged.
  ASSERT_TRUE(activate(g.lines[2]));
  Pic room3 = load_pic(ex["ROOM003.png"]);
  ASSERT_TRUE(wait_view(ROOM_VIEW, room3, 0, GREY, "room 3"));
  EXPECT_EQ(w().shot().count_not(SLIDER, GREY), 0);
  w().drag(600, 400, ROOM_VIEW.y + 100);
  w().park();
  EXPECT_TRUE(wait_view(ROOM_VIEW, room3, 0, GREY, "room 3 after a drag"));
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

}  // namespace
}  // namespace kvwin

namespace kvwin {
namespace {

// Room 1 of the sample game with its pictures as korvane-cli exports them:
// plain, with the walking boxes, and as masks.
struct ShownRoom {
  GameDir game{writer::sample_game()};
  std::vector<std::string> lines = catalogue(game.path);
  Export plain{game.path, "--only rooms,objects"};
  Export boxes{game.path, "--only rooms,objects --boxes"};
  Export mask{game.path, "--only rooms,objects --mask"};
};

TEST_F(Rooms, OptionsTogglesAndTogglingTwiceGivesThePlainPicture) {
  ShownRoom r;
  ASSERT_TRUE(start(args({r.game.path})));
  ASSERT_TRUE(activate(r.lines[0]));
  Pic room = load_pic(r.plain["ROOM001.png"]), obj = load_pic(r.plain["OBJ017.png"]);
  ASSERT_TRUE(wait_view(ROOM_VIEW, room, 0, GREY, "plain room"));
  const std::vector<std::string> options = {"Show &Walking Boxes", "&C64 Palette", "Show &Mask"};
  EXPECT_EQ(ticks("&Options", options), (std::vector<bool>{false, false, false}));

  // The walking boxes lie over the room as korvane-cli lays them (RGB);
  // the object stays as it was.
  ASSERT_TRUE(choose("&Options", "Show &Walking Boxes"));
  EXPECT_TRUE(wait_view(ROOM_VIEW, load_pic(r.boxes["ROOM001.png"]), 0, GREY, "room with the walking boxes"));
  EXPECT_TRUE(wait_view(PICT_VIEW, obj, 0, GREY, "object unchanged", MASK_COLOUR));
  EXPECT_EQ(ticks("&Options", options), (std::vector<bool>{true, false, false}));
  ASSERT_TRUE(choose("&Options", "Show &Walking Boxes"));
  EXPECT_TRUE(wait_view(ROOM_VIEW, room, 0, GREY, "room without the walking boxes again"));
  EXPECT_EQ(ticks("&Options", options), (std::vector<bool>{false, false, false}));

  // The masks of the room and the object, as the core draws them.
  ASSERT_TRUE(choose("&Options", "Show &Mask"));
  CoreMask m = core_mask(r.game.path, 0);
  EXPECT_TRUE(wait_view(ROOM_VIEW, m.room, 0, GREY, "room mask"));
  EXPECT_TRUE(wait_view(PICT_VIEW, m.object, 0, GREY, "object mask"));
  Shot s = w().shot();
  EXPECT_GT(view_faults(s, ROOM_VIEW, room, 0, GREY), 10000) << "the mask is not the picture";
  EXPECT_EQ(ticks("&Options", options), (std::vector<bool>{false, false, true}));
  ASSERT_TRUE(choose("&Options", "Show &Mask"));
  EXPECT_TRUE(wait_view(ROOM_VIEW, room, 0, GREY, "room without the mask again"));
  EXPECT_TRUE(wait_view(PICT_VIEW, obj, 0, GREY, "object without the mask again", MASK_COLOUR));
  EXPECT_EQ(ticks("&Options", options), (std::vector<bool>{false, false, false}));

  // The mouse speed dialog: both fields with their labels; OK closes it and
  // the object it covered shows again.
  ASSERT_TRUE(choose("&Options", "&Set Mouse Speed"));
  Shot d;
  ASSERT_TRUE(wait_text("Mouse X Speed:", SCREEN, BLACK, WHITE, false, &d).ok);
  Found ys = find_text(d, "Mouse Y Speed:", SCREEN, BLACK, WHITE);
  EXPECT_TRUE(ys.ok);
  EXPECT_GT(view_faults(d, PICT_VIEW, obj, 0, GREY, nullptr, MASK_COLOUR), 0)
      << "the dialog lies over the picture view";
  ASSERT_TRUE(answer("OK"));
  EXPECT_TRUE(w().wait_for([](const Shot& sh) { return !find_text(sh, "Mouse X Speed:", SCREEN, BLACK, WHITE).ok; },
                           nullptr))
      << "OK closes the mouse speed dialog";
  EXPECT_TRUE(wait_view(PICT_VIEW, obj, 0, GREY, "object after the mouse speed dialog", MASK_COLOUR));
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

TEST_F(Rooms, ObjectSelectedDrawnThenRemoved) {
  ShownRoom r;
  ASSERT_TRUE(start(args({r.game.path})));
  ASSERT_TRUE(activate(r.lines[0]));
  Pic room = load_pic(r.plain["ROOM001.png"]), obj = load_pic(r.plain["OBJ018.png"]);
  ASSERT_TRUE(wait_view(ROOM_VIEW, room, 0, GREY, "plain room"));

  // A click on its line shows object #018 in the picture view and on the
  // status line.
  Found line;
  ASSERT_TRUE(w().wait_for([&](const Shot& sh) { return (line = list_line(sh, "#018 lamp of the house", OBJ_LIST)).ok; },
                           nullptr));
  w().click(line.x + 8, line.y + LINE_H / 2);
  w().park();
  EXPECT_TRUE(wait_view(PICT_VIEW, obj, 0, GREY, "object #018", MASK_COLOUR));
  EXPECT_TRUE(wait_text("Room #1 (640,144) Object #018 lamp of the house (104,32,48,27)", STATUS_LINE, BLACK,
                        WHITE, true)
                  .ok);

  // Draw: the object's pixels over the room at its place (104, 32), the room
  // showing through its transparent ones.
  Pic drawn = room;
  for (int y = 0; y < obj.h; y++)
    for (int x = 0; x < obj.w; x++)
      if (obj.at(x, y) != MASK_COLOUR) drawn.at(104 + x, 32 + y) = obj.at(x, y);
  for (const auto& step : {std::make_pair("Draw", &drawn), std::make_pair("Remove", &room)}) {
    SCOPED_TRACE(step.first);
    w().dclick(line.x + 8, line.y + LINE_H / 2);
    w().park();
    Shot s;
    ASSERT_TRUE(wait_text("Draw object", SCREEN, BLACK, WHITE, false, &s).ok);
    EXPECT_TRUE(find_text(s, "#18 lamp of the house", SCREEN, BLACK, WHITE).ok);
    EXPECT_TRUE(find_text(s, "to the screen?", SCREEN, BLACK, WHITE).ok);
    for (const char* b : {"Draw", "Remove", "Cancel"}) EXPECT_TRUE(find_text(s, b, SCREEN, -1, WHITE).ok) << b;
    ASSERT_TRUE(answer(step.first));
    EXPECT_TRUE(wait_view(ROOM_VIEW, *step.second, 0, GREY, "room view"));
  }
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

// The Game Language menu ticks the language chosen, and no other; object
// names of the next room shown come in that language's characters, as
// korvane-cli converts them.
TEST_F(Rooms, LanguageTicksAndObjectNamesInTheirOwnCharacters) {
  writer::GameDesc g = writer::sample_game();
  g.rooms[0].objects[0].name = "\x80\x85\x92 lamp";
  GameDir game(g);
  std::vector<std::string> lines = catalogue(game.path);
  std::string out;
  run_program({KV_CLI, "objects", game.path, "1", "--lang", "hebrew"}, {}, &out);
  // "#017 X Y WIDTH HEIGHT NAME" gives the list line "#017 NAME".
  const std::string line = out.substr(0, out.find('\n'));
  size_t at = 0;
  for (int field = 0; field < 5; field++) at = line.find(' ', at) + 1;
  std::string name = line.substr(0, line.find(' ')) + " " + line.substr(at);
  ASSERT_NE(name.find("\xd7\x90"), std::string::npos) << out;  // U+05D0

  ASSERT_TRUE(start(args({game.path})));
  const std::vector<std::string> langs = {"&Common", "&Japanese", "&Hebrew", "&Spanish",
                                          "&Italian", "&German", "&French"};
  EXPECT_EQ(ticks("&Game Language", langs), (std::vector<bool>{true, false, false, false, false, false, false}));
  for (size_t k : {4, 3, 2}) {  // Italian, Spanish (the same code), Hebrew
    SCOPED_TRACE(langs[k]);
    ASSERT_TRUE(choose("&Game Language", langs[k]));
    std::vector<bool> want(langs.size(), false);
    want[k] = true;
    EXPECT_EQ(ticks("&Game Language", langs), want);
  }
  ASSERT_TRUE(activate(lines[0]));
  EXPECT_TRUE(w().wait_for([&](const Shot& sh) { return list_line(sh, name, OBJ_LIST).ok; }, nullptr)) << name;
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

}  // namespace
}  // namespace kvwin

namespace kvwin {
namespace {

// Rooms of the writer's games of other file versions: the room and its first
// object as korvane-cli exports them; in versions 1 and 2 the C64 colours
// too, on and off again.
struct VersionCase {
  int version;
  bool c64;
};

class RoomVersions : public WindowTest, public ::testing::WithParamInterface<VersionCase> {};

// Gives room colours 1 and 2 of a cell room (versions 1 and 2) new numbers,
// its pictures recoloured to match: the same room as the game would hold it
// with those colours. The new numbers must differ from colour 0 and from the
// cells' own colours (0 to 7).
void recolour(writer::RoomDesc* r, uint8_t c1, uint8_t c2) {
  const uint8_t o1 = r->colors[1], o2 = r->colors[2];
  auto paint = [&](writer::Picture& p) {
    for (auto& v : p.pixels) v = v == o1 ? c1 : v == o2 ? c2 : v;
  };
  paint(r->picture);
  for (auto& o : r->objects)
    for (auto& img : o.images) paint(img);
  r->colors[1] = c1;
  r->colors[2] = c2;
}

// Two colours from 0xA to 0xE that are not `c0`, in order.
std::pair<uint8_t, uint8_t> hex_colours(uint8_t c0, int skip = 0) {
  std::vector<uint8_t> free;
  for (uint8_t c = 0xA; c <= 0xE; c++)
    if (c != c0) free.push_back(c);
  return {free[(size_t)skip], free[(size_t)skip + 1]};
}

TEST_P(RoomVersions, RoomAndFirstObjectAsExported) {
  const VersionCase& c = GetParam();
  writer::GameDesc g;
  g.version = c.version;
  g.rooms = {writer::demo_room(c.version, 1, 0x4711 + c.version)};
  // Versions 1 and 2: room colours 1 and 2 that show as letters in the room
  // colour dialog, and the same game with colour 1 changed as that dialog
  // will change it.
  const auto hex = hex_colours(g.rooms[0].colors[0]);
  const uint8_t new_c1 = hex_colours(g.rooms[0].colors[0], 1).second;
  writer::GameDesc changed = g;
  if (c.c64) {
    recolour(&g.rooms[0], hex.first, hex.second);
    changed.rooms[0] = g.rooms[0];
    recolour(&changed.rooms[0], new_c1, hex.second);
  }
  GameDir game(g);
  std::vector<std::string> lines = catalogue(game.path);
  ASSERT_FALSE(lines.empty());
  std::string objs;
  run_program({KV_CLI, "objects", game.path, "1"}, {}, &objs);
  ASSERT_EQ(objs.rfind("#", 0), 0u) << "the room has objects";
  unsigned first_obj = (unsigned)atoi(objs.c_str() + 1);
  Export plain(game.path, "--only rooms,objects");
  Pic room = load_pic(plain["ROOM001.png"], GREY);
  Pic obj = load_pic(plain[kvtest::numbered("OBJ%.3u.png", first_obj)], GREY);

  ASSERT_TRUE(start(args({game.path})));
  ASSERT_TRUE(activate(lines[0]));
  EXPECT_TRUE(wait_view(ROOM_VIEW, room, 0, GREY, "room"));
  EXPECT_TRUE(wait_view(PICT_VIEW, obj, 0, GREY, "first object", ANY_EDGE));
  const std::vector<std::string> options = {"Show &Walking Boxes", "&C64 Palette", "Show &Mask"};
  if (c.c64) {
    Export c64(game.path, "--only rooms,objects --c64");
    ASSERT_TRUE(choose("&Options", "&C64 Palette"));
    EXPECT_TRUE(wait_view(ROOM_VIEW, load_pic(c64["ROOM001.png"], GREY), 0, GREY, "room in C64 colours"));
    EXPECT_TRUE(wait_view(PICT_VIEW, load_pic(c64[kvtest::numbered("OBJ%.3u.png", first_obj)], GREY), 0, GREY,
                          "object in C64 colours", ANY_EDGE));
    EXPECT_EQ(ticks("&Options", options), (std::vector<bool>{false, true, false}));
    ASSERT_TRUE(choose("&Options", "&C64 Palette"));
    EXPECT_TRUE(wait_view(ROOM_VIEW, room, 0, GREY, "room in its own colours again"));
    EXPECT_TRUE(wait_view(PICT_VIEW, obj, 0, GREY, "object in its own colours again", ANY_EDGE));

    // The room colour dialog by a right click on the room view: the two
    // colours as hexadecimal digits. A digit typed into the first field (in
    // lower case) changes colour 1 on the screen; the second field emptied
    // leaves colour 2 as it was.
    w().click(ROOM_VIEW.x + 100, ROOM_VIEW.y + 60, 3);
    w().park();
    Shot d;
    Found fields[2];
    const uint8_t shown[2] = {hex.first, hex.second};
    ASSERT_TRUE(wait_text("Room Color 1 (0-F): ", SCREEN, BLACK, WHITE, false, &d).ok);
    for (int i = 0; i < 2; i++) {
      std::string label = "Room Color " + std::to_string(i + 1) + " (0-F): ";
      Found l = find_text(d, label, SCREEN, BLACK, WHITE);
      ASSERT_TRUE(l.ok) << label;
      Rect field = {l.x + render_text(label).w + 14, l.y - 2, 40, LINE_H + 4};
      char digit[2] = {"0123456789ABCDEF"[shown[i]], 0};
      fields[i] = find_text(d, digit, field, BLACK, WHITE, true);
      EXPECT_TRUE(fields[i].ok) << label << "shows " << digit;
      if (!fields[i].ok) fields[i] = {true, field.x + 2, l.y, BLACK};
    }
    // A field takes the keys once a click has put the cursor in it (a
    // click the dialog did not take is made again).
    auto edit = [&](int i, const std::string& text) {
      Rect spot = {fields[i].x - 2, fields[i].y - 2, 40, LINE_H + 4};
      char old[2] = {"0123456789ABCDEF"[shown[i]], 0};
      const std::string& want = text;  // as typed: the digit is read when the dialog closes
      for (int attempt = 0; attempt < 3; attempt++) {
        w().click(fields[i].x + 2, fields[i].y + 6);
        w().park();
        w().key_held("End");
        w().key_held("BackSpace");
        if (!text.empty()) w().key_held(text);
        w().park();
        bool done = w().wait_for(
            [&](const Shot& sh) {
              return want.empty() ? !find_text(sh, old, spot, BLACK, WHITE, true).ok
                                  : find_text(sh, want, spot, BLACK, WHITE, true).ok;
            },
            nullptr, 2000);
        if (done) return true;
      }
      ADD_FAILURE() << "field " << i + 1 << " does not take \"" << text << "\"";
      return false;
    };
    ASSERT_TRUE(edit(0, std::string(1, "0123456789abcdef"[new_c1])));
    ASSERT_TRUE(edit(1, ""));
    ASSERT_TRUE(answer("OK"));
    GameDir changed_game(changed);
    Export after(changed_game.path, "--only rooms");
    EXPECT_TRUE(wait_view(ROOM_VIEW, load_pic(after["ROOM001.png"], GREY), 0, GREY,
                          "room with colour 1 changed and colour 2 kept"));
  }
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Versions, RoomVersions, ::testing::Values(VersionCase{4, false}, VersionCase{1, true}),
                         [](const auto& info) { return "v" + std::to_string(info.param.version); });

}  // namespace
}  // namespace kvwin
