// Files in the window: a game loaded through the File menu and the file
// selector (and a directory that holds none, which the alert names) with
// the window's title following it, entries and objects saved raw
// through the file selector (by right click and by Insert) byte for byte as
// korvane-cli saves them, and the room and object pictures saved as PCX and
// PNG.
#include <allegro.h>
#include <sys/stat.h>

#include <fstream>

#include "shell/fixture.h"

namespace kvwin {
namespace {

class Files : public WindowTest {
 protected:
  // Waits for the file selector with its title, types the path and presses
  // Return.
  void select_file(const char* title, const std::string& path) {
    ASSERT_TRUE(wait_text(title).ok);
    w().enter_path(path);
    w().park();
  }

  // A raw save on its way: the "to disk?" alert (its first line `title`,
  // its second the entry as `entry` names it) answered Yes, the file selector offering `name`, the file saved as
  // dir + name holding the bytes of `want_path` (korvane-cli's), and the
  // selector gone.
  void save_raw(const char* title, const std::string& entry, const std::string& name, const std::string& dir,
                const std::string& want_path) {
    Shot s;
    ASSERT_TRUE(wait_text("to disk?", SCREEN, BLACK, WHITE, false, &s).ok);
    EXPECT_TRUE(find_text(s, title, SCREEN, BLACK, WHITE).ok) << title;
    EXPECT_TRUE(find_text(s, entry, SCREEN, BLACK, WHITE).ok) << entry;
    ASSERT_TRUE(answer("Yes"));
    ASSERT_TRUE(wait_text("Enter file name:", SCREEN, BLACK, WHITE, false, &s).ok);
    EXPECT_TRUE(find_text(s, name, SCREEN, BLACK, WHITE, true).ok) << "the default name " << name;
    w().enter_path(dir + name);
    w().park();
    std::vector<uint8_t> want = kvtest::read_file(want_path);
    ASSERT_FALSE(want.empty());
    ASSERT_TRUE(w().wait_for([&](const Shot&) { return kvtest::read_file(dir + name) == want; }, nullptr))
        << "the bytes saved as " << name << " are korvane-cli's";
    ASSERT_TRUE(w().wait_for([&](const Shot& sh) { return !find_text(sh, "Enter file name:", SCREEN, BLACK, WHITE).ok; },
                             nullptr));
  }
};

TEST_F(Files, LoadThroughTheMenuAndAnUnknownDirectory) {
  GameDir game(writer::sample_game());
  std::vector<std::string> lines = catalogue(game.path);
  kvtest::TempDir nogame;
  { std::ofstream(nogame + "README.TXT") << "no game here\n"; }
  ASSERT_TRUE(start());
  // The window's title and class with no game.
  EXPECT_EQ(w().title(), "KORVANE");
  EXPECT_TRUE(w().has_class("korvane"));

  // A directory without a game: the alert names it, and the list stays
  // empty.
  ASSERT_TRUE(choose("&File", "&Load Lucasarts File"));
  select_file("Select a File in the Game Dir:", nogame + "README.TXT");
  Shot s;
  Found alert = wait_text("Unknown file version!", SCREEN, BLACK, WHITE, false, &s);
  ASSERT_TRUE(alert.ok);
  const std::string dir = nogame.path.substr(0, nogame.path.size() - 1);
  EXPECT_TRUE(find_text(s, dir, {0, alert.y + 1, 800, 3 * LINE_H}, BLACK, WHITE).ok) << dir;
  ASSERT_TRUE(answer("OK"));
  ASSERT_TRUE(w().wait_for([](const Shot& sh) { return sh.count_not({53, 51, 302, 198}, WHITE) == 0; }, &s))
      << "the resource list stays empty";
  EXPECT_EQ(w().title(), "KORVANE");

  // The sample game through the menu: the list shows its catalogue, the
  // title the game.
  ASSERT_TRUE(choose("&File", "&Load Lucasarts File"));
  select_file("Select a File in the Game Dir:", game.path + "SAMPLE.000");
  ASSERT_TRUE(w().wait_for([&](const Shot& sh) { return list_line(sh, lines[0]).ok; }, &s));
  for (size_t i = 0; i < 12; i++) EXPECT_TRUE(list_line(s, lines[i]).ok) << lines[i];
  EXPECT_EQ(w().title(), "KORVANE - " + game.path.substr(0, game.path.size() - 1) + " (file version 8)");
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

TEST_F(Files, RawSavePcxAndPngThroughTheFileSelector) {
  GameDir game(writer::sample_game());
  std::vector<std::string> lines = catalogue(game.path);
  Export ex(game.path, "--raw --only rooms,objects");
  kvtest::TempDir out;
  ASSERT_TRUE(start(args({game.path})));

  // A right click on room 2: "Save" ... "to disk?", then the file selector
  // offering ROOM.002 in the game directory.
  Found line;
  ASSERT_TRUE(w().wait_for([&](const Shot& sh) { return (line = list_line(sh, lines[1])).ok; }, nullptr));
  w().click(line.x + 8, line.y + LINE_H / 2, 3);
  w().park();
  ASSERT_NO_FATAL_FAILURE(save_raw("Save", "Room #002 on Disk #001 tavern", "ROOM.002", out.path, ex["ROOM.002"]));

  // The keyboard: Down selects room 3, Insert saves it raw the same way and
  // Space shows it. The keys go to the element under the pointer (here away
  // from the lines looked at).
  std::string room3 = lines[2].substr(0, lines[2].find_last_not_of(' ') + 1);
  w().move(RES_LIST.x + 290, RES_LIST.y + 190);
  w().key_held("Down");
  ASSERT_TRUE(w().wait_for([&](const Shot& sh) { return find_text(sh, room3, RES_LIST, WHITE, BLACK, true).ok; },
                           nullptr))
      << "Down selects the next line";
  w().key_held("Insert");
  ASSERT_NO_FATAL_FAILURE(save_raw("Save", "Room #003 on Disk #001 forest", "ROOM.003", out.path, ex["ROOM.003"]));
  w().move(RES_LIST.x + 290, RES_LIST.y + 190);
  w().key_held("space");
  w().park();
  ASSERT_TRUE(wait_view(ROOM_VIEW, load_pic(ex["ROOM003.png"]), 0, GREY, "room 3 shown by Space"));

  // Room 1 shown, its picture saved as PCX and its first object as PNG.
  ASSERT_TRUE(activate(lines[0]));
  Shot s;
  Pic room = load_pic(ex["ROOM001.png"]);
  ASSERT_TRUE(wait_view(ROOM_VIEW, room, 0, GREY, "room 1"));
  ASSERT_TRUE(choose("&File", "Save &Background Image"));
  ASSERT_TRUE(wait_text("Enter file name:", SCREEN, BLACK, WHITE, false, &s).ok);
  EXPECT_TRUE(find_text(s, "ROOM001.PCX", SCREEN, BLACK, WHITE, true).ok) << "the default name";
  w().enter_path(out + "ROOM001.PCX");
  w().park();
  ASSERT_TRUE(choose("&File", "Save &Object Image"));
  ASSERT_TRUE(wait_text("Enter file name:", SCREEN, BLACK, WHITE, false, &s).ok);
  EXPECT_TRUE(find_text(s, "OBJ017.PCX", SCREEN, BLACK, WHITE, true).ok) << "the default name";
  w().enter_path(out + "OBJ017.png");
  w().park();
  ASSERT_TRUE(w().wait_for([&](const Shot&) {
    struct stat st;
    return stat((out + "OBJ017.png").c_str(), &st) == 0 && st.st_size > 0;
  }, nullptr));

  // The object list from the keyboard (the pointer over it): Insert saves
  // the selected object raw, as korvane-cli does, and Space asks to draw it.
  w().move(OBJ_LIST.x + 290, OBJ_LIST.y + 190);
  w().key_held("Insert");
  ASSERT_NO_FATAL_FAILURE(save_raw("Save object", "#17 window", "OBJECT.017", out.path, ex["OBJECT.017"]));
  w().move(OBJ_LIST.x + 290, OBJ_LIST.y + 190);
  w().key_held("space");
  ASSERT_TRUE(wait_text("Draw object", SCREEN, BLACK, WHITE, false, &s).ok) << "Space asks to draw the object";
  EXPECT_TRUE(find_text(s, "to the screen?", SCREEN, BLACK, WHITE).ok);
  ASSERT_TRUE(answer("Cancel"));
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();

  // The PCX file holds the room's 640 x 144 pixels in their screen colours.
  PALETTE pal;
  BITMAP* pcx = load_pcx((out + "ROOM001.PCX").c_str(), pal);
  ASSERT_NE(pcx, nullptr);
  EXPECT_EQ(pcx->w, room.w);
  EXPECT_EQ(pcx->h, room.h);
  long faults = 0;
  int depth = bitmap_color_depth(pcx);
  for (int y = 0; y < std::min(pcx->h, room.h); y++)
    for (int x = 0; x < std::min(pcx->w, room.w); x++) {
      int c = getpixel(pcx, x, y);
      uint16_t got = depth == 8 ? c565(pal[c].r * 4, pal[c].g * 4, pal[c].b * 4)
                                : c565(getr_depth(depth, c), getg_depth(depth, c), getb_depth(depth, c));
      faults += got != room.at(x, y);
    }
  destroy_bitmap(pcx);
  EXPECT_EQ(faults, 0);
  // The PNG file is the one korvane-cli writes: the same pixels and palette.
  Png a = load_png(out + "OBJ017.png"), b = load_png(ex["OBJ017.png"]);
  EXPECT_EQ(a.w, b.w);
  EXPECT_EQ(a.h, b.h);
  EXPECT_EQ(a.px, b.px);
  EXPECT_EQ(a.pal.size(), b.pal.size());
  EXPECT_EQ(a.alpha, b.alpha);
  // Nothing landed in the game directory.
  for (const char* f : {"ROOM.002", "ROOM.003", "OBJECT.017", "ROOM001.PCX", "OBJ017.PCX", "OBJ017.png"}) {
    struct stat st;
    EXPECT_NE(stat((game.path + f).c_str(), &st), 0) << f;
  }
}

}  // namespace
}  // namespace kvwin
