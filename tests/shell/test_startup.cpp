// The window's start-up: the empty main screen's layout and colours, the
// five menus with their items, ticks and disabled items, Quit and Esc, the
// command line, no display, a missing korvane.dat, and alerts answered by
// their keys.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "shell/fixture.h"

namespace kvwin {
namespace {

using Startup = WindowTest;

// The pointer's resting spot, which the screen checks leave out.
const Rect POINTER = {776, 552, 24, 28};

bool inside(int x, int y, const Rect& r) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; }

// Pixels of r's one-pixel frame that are not `frame`, and of its inside that
// are not `fill`.
long frame_faults(const Shot& s, const Rect& r, uint16_t frame, uint16_t fill) {
  long n = 0;
  for (int y = r.y; y < r.y + r.h; y++)
    for (int x = r.x; x < r.x + r.w; x++) {
      bool edge = x == r.x || y == r.y || x == r.x + r.w - 1 || y == r.y + r.h - 1;
      if (s.at(x, y) != (edge ? frame : fill)) n++;
    }
  return n;
}

TEST_F(Startup, EmptyScreenLayoutColoursAndEscEndsWithZero) {
  ASSERT_TRUE(start());
  Shot s;
  ASSERT_TRUE(w().wait_for([](const Shot& sh) { return sh.at(RES_LIST.x + 100, RES_LIST.y + 100) == WHITE; }, &s));

  // The resource list: white inside a black frame, empty; the status box
  // likewise, its status line empty.
  EXPECT_EQ(frame_faults(s, RES_LIST, BLACK, WHITE), 0);
  EXPECT_EQ(frame_faults(s, STATUS_BOX, BLACK, WHITE), 0);
  // The room view and the picture view show their grey bitmaps; the hidden
  // slider and object list are filled grey like the screen around them.
  for (const Rect& r : {ROOM_VIEW, PICT_VIEW, SLIDER, OBJ_LIST}) EXPECT_EQ(s.count_not(r, GREY), 0);
  // Everything else of the window is the grey screen, but for the menu bar
  // in the top left.
  long stray = 0;
  int bar_right = 0;
  for (int y = 0; y < 600; y++)
    for (int x = 0; x < 800; x++) {
      if (inside(x, y, RES_LIST) || inside(x, y, STATUS_BOX) || inside(x, y, POINTER)) continue;
      if (y < STATUS_BOX.y && s.at(x, y) != GREY) {
        bar_right = std::max(bar_right, x);
        continue;
      }
      if (s.at(x, y) != GREY) stray++;
    }
  EXPECT_EQ(stray, 0);

  // The menu bar: the five menus in order, black on white, their keys
  // underlined, and nothing right of the last one.
  int last_x = -1;
  for (const char* title : {"&File", "&Options", "&Scripts", "&Game Language", "&About"}) {
    Found f = find_text(s, title, MENU_STRIP, BLACK, WHITE);
    EXPECT_TRUE(f.ok) << title;
    EXPECT_GT(f.x, last_x) << title;
    last_x = f.x;
  }
  Found about = find_text(s, "&About", MENU_STRIP, BLACK, WHITE);
  EXPECT_LT(bar_right, about.x + render_text("&About").w + 16) << "the bar ends after its last menu";

  if (const char* out = getenv("KV_SCREENSHOT_EMPTY")) s.save_png(out);
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

// Opens a menu of the bar and checks its items: each shows, one under the
// other, black when enabled, in another colour when disabled, ticked or not.
struct Item {
  const char* text;
  bool enabled;
  bool ticked;
};
struct MenuCase {
  const char* title;
  std::vector<Item> items;
};

TEST_F(Startup, EachMenuShowsItsItemsAndQuitEndsWithZero) {
  ASSERT_TRUE(start());
  const std::vector<MenuCase> menus = {
      {"&File",
       {{"&Load Lucasarts File", true, false},
        {"Save &Background Image", true, false},
        {"Save &Object Image", true, false},
        {"&Quit", true, false}}},
      {"&Options",
       {{"Show &Walking Boxes", false, false},
        {"&C64 Palette", false, false},
        {"Show &Mask", false, false},
        {"Script &Bytes", true, false},
        {"&Set Mouse Speed", true, false}}},
      // The room's scripts: none without a room on show.
      {"&Scripts", {{"&Room Scripts", false, false}, {"&Object Scripts", false, false}}},
      {"&Game Language",
       {{"&Common", true, true},
        {"&Japanese", true, false},
        {"&Hebrew", true, false},
        {"&Spanish", true, false},
        {"&Italian", true, false},
        {"&German", true, false},
        {"&French", true, false}}},
  };
  Shot s = w().shot();
  for (const MenuCase& m : menus) {
    SCOPED_TRACE(m.title);
    Found t = find_text(s, m.title, MENU_STRIP, BLACK, WHITE);
    ASSERT_TRUE(t.ok);
    w().click(t.x + 4, t.y + 6);
    Found first = wait_text(m.items[0].text, {0, 20, 800, 580}, m.items[0].enabled ? BLACK : -1, WHITE, false, &s);
    ASSERT_TRUE(first.ok);
    int last_y = first.y - 1;
    for (const Item& it : m.items) {
      Found f = find_text(s, it.text, {first.x - 2, first.y, 400, 300}, it.enabled ? BLACK : -1, WHITE);
      EXPECT_TRUE(f.ok) << it.text;
      if (!f.ok) continue;
      EXPECT_EQ(f.x, first.x) << it.text;
      EXPECT_GT(f.y, last_y) << it.text;
      last_y = f.y;
      if (!it.enabled) {
        EXPECT_NE(f.fg, BLACK) << it.text << " is drawn as enabled";
      }
      // The tick stands left of the text.
      long tick = s.count_not({f.x - 8, f.y, 8, LINE_H}, WHITE);
      EXPECT_EQ(tick > 0, it.ticked) << it.text;
    }
    // A click on the grey screen closes the menu.
    w().click(600, 560);
    ASSERT_TRUE(w().wait_for(
        [&](const Shot& sh) { return !find_text(sh, m.items[0].text, SCREEN, -1, WHITE).ok; }, &s));
  }

  // About: three items without commands; choosing one only closes the menu.
  w().park();
  Shot before = w().shot();
  Found about = find_text(before, "&About", MENU_STRIP, BLACK, WHITE);
  ASSERT_TRUE(about.ok);
  w().click(about.x + 4, about.y + 6);
  // The popup: what changed below the bar.
  Rect below = {0, STATUS_BOX.y, 800, 600 - STATUS_BOX.y};
  auto changed = [&](const Shot& sh, Rect* box) {
    int x0 = 800, y0 = 600, x1 = -1, y1 = -1;
    for (int y = below.y; y < 600; y++)
      for (int x = 0; x < 800; x++)
        if (sh.at(x, y) != before.at(x, y) && !inside(x, y, POINTER) &&
            !(x >= about.x && x < about.x + 16 && y < about.y + 40)) {
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    if (box) *box = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    return x1 >= 0;
  };
  ASSERT_TRUE(w().wait_for([&](const Shot& sh) { return changed(sh, nullptr); }, &s));
  Rect popup;
  changed(s, &popup);
  EXPECT_GE(popup.x, about.x - 2);
  // Three lines of text, black on white: three bands of rows holding black
  // (the frame's rows are thinner than any line of text).
  int bands = 0, run = 0;
  for (int y = popup.y; y <= popup.y + popup.h; y++) {
    long black = 0;
    for (int x = popup.x + 2; x < popup.x + popup.w - 2 && y < popup.y + popup.h; x++) black += s.at(x, y) == BLACK;
    if (black > 0) {
      run++;
    } else {
      if (run >= 6) bands++;
      run = 0;
    }
  }
  EXPECT_EQ(bands, 3) << "the About menu has three items";
  bool closed = false;
  for (int attempt = 0; attempt < 3 && !closed; attempt++) {
    w().click(popup.x + popup.w / 2, popup.y + 8);
    w().park();
    closed = w().wait_for([&](const Shot& sh) { return !changed(sh, nullptr); }, &s, 2000);
  }
  ASSERT_TRUE(closed) << "choosing an About item closes the menu";
  EXPECT_TRUE(w().running());

  // File > Quit ends the program with 0.
  Found file = find_text(s, "&File", MENU_STRIP, BLACK, WHITE);
  w().click(file.x + 4, file.y + 6);
  Found quit = wait_text("&Quit", {0, 20, 800, 580});
  ASSERT_TRUE(quit.ok);
  w().click(quit.x + 8, quit.y + 6);
  EXPECT_EQ(w().wait_exit(), 0) << w().stderr_text();
}

// An alert takes Return, Space and Esc wherever the pointer is: the start-up
// alert of a path given on the command line that holds no game, then the
// same alert from the File menu twice, each answered by its key after the
// pointer went onto its button and off the alert again. Each names the
// directory looked at, and its button reads "OK".
TEST_F(Startup, AlertsTakeTheirKeysWhereverThePointerIs) {
  kvtest::TempDir nogame;
  { std::ofstream(nogame + "README.TXT") << "no game here\n"; }
  const std::string dir = nogame.path.substr(0, nogame.path.size() - 1);
  ASSERT_TRUE(start(args({nogame + "README.TXT"})));
  bool first = true;
  for (const char* key : {"Return", "space", "Escape"}) {
    SCOPED_TRACE(key);
    if (!first) {
      ASSERT_TRUE(choose("&File", "&Load Lucasarts File"));
      ASSERT_TRUE(wait_text("Select a File in the Game Dir:").ok);
      w().enter_path(nogame + "README.TXT");
    }
    first = false;
    Shot s;
    Found a = wait_text("Unknown file version!", SCREEN, BLACK, WHITE, false, &s);
    ASSERT_TRUE(a.ok);
    EXPECT_TRUE(find_text(s, dir, {0, a.y + 1, 800, 3 * LINE_H}, BLACK, WHITE).ok) << dir;
    Found ok = find_text(s, "OK", {0, a.y, 800, 6 * LINE_H}, -1, WHITE);
    ASSERT_TRUE(ok.ok) << "the button reads OK";
    // Onto the button (the GUI's focus follows the pointer there) and off
    // the alert again.
    w().move(ok.x + 4, ok.y + 6);
    w().move(ok.x + 8, ok.y + 7);
    w().park();
    w().key(key);
    EXPECT_TRUE(w().wait_for([](const Shot& sh) { return !find_text(sh, "Unknown file version!", SCREEN, BLACK, WHITE).ok; },
                             nullptr, 5000))
        << key << " does not answer the alert; " << w().report();
    EXPECT_TRUE(w().running());
  }
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

// Lines of text that the program itself wrote (ALSA's library prints its own
// complaints about a missing sound card on the same stream).
std::vector<std::string> own_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l))
    if (l.rfind("ALSA lib ", 0) != 0) lines.push_back(l);
  return lines;
}

// A display number that no server uses.
std::string dead_display() {
  for (int n = 3000; n < 4000; n++) {
    std::string sock = "/tmp/.X11-unix/X" + std::to_string(n), lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (access(sock.c_str(), F_OK) != 0 && access(lock.c_str(), F_OK) != 0) return ":" + std::to_string(n);
  }
  return ":3999";
}

TEST_F(Startup, CommandLineAndNoDisplay) {
  struct Case {
    std::vector<std::string> args;
    std::string display;
    int code;
    std::string out;  // stdout must hold this
    int err_lines;    // lines of its own on stderr
  };
  const Case cases[] = {
      {{"--version"}, x_->display(), 0, "korvane " KV_VERSION "\n", 0},
      {{"--help"}, x_->display(), 0, "--version", 0},
      {{}, "", 1, "", 1},                      // no display at all
      {{}, dead_display(), 1, "", 1},          // a display with no server
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "DISPLAY=" + c.display : c.args[0]);
    kvtest::TempDir t;
    std::vector<std::string> argv = {"sh", "-c", "\"$0\" \"$@\" 2>" + t.path + "err", korvane_binary()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string out;
    int rc = run_program(argv, {"DISPLAY=" + c.display, "HOME=" + t.path}, &out, 20000);
    EXPECT_EQ(rc, c.code);
    if (c.out.empty() || c.out.back() != '\n') {
      EXPECT_NE(out.find(c.out), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, c.out);
    }
    std::ifstream e(t.path + "err");
    std::string err((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
    EXPECT_EQ((int)own_lines(err).size(), c.err_lines) << err;
  }
}

// The program looks for korvane.dat in the current directory, beside
// itself and in ../share/korvane beside it. A copy of the program alone in
// a directory, run from another empty one, finds it nowhere.
TEST_F(Startup, MissingDatafileAlertThenExitOne) {
  kvtest::TempDir t;
  const std::string bin = t.path + "bin/", run = t.path + "run/";
  ASSERT_EQ(mkdir(bin.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(run.c_str(), 0755), 0);
  const std::string copy = bin + "korvane";
  std::vector<uint8_t> program = kvtest::read_file(korvane_binary());
  ASSERT_FALSE(program.empty());
  {
    std::ofstream f(copy, std::ios::binary);
    f.write((const char*)program.data(), (std::streamsize)program.size());
    ASSERT_TRUE(f.good());
  }
  chmod(copy.c_str(), 0755);
  Launch l;
  l.binary = copy;
  l.cwd = run;
  ASSERT_TRUE(start(l));
  // korvane.dat holds the window's font: the alert comes in Allegro's own.
  Shot s;
  Found f;
  ASSERT_TRUE(w().wait_for(
      [&](const Shot& sh) { return (f = find_text(sh, "KORVANE.DAT", SCREEN, BLACK, WHITE, false, Face::Builtin)).ok; },
      &s));
  EXPECT_TRUE(find_text(s, "not found!", {f.x - 200, f.y, 400, 40}, BLACK, WHITE, false, Face::Builtin).ok);
  Found ok = find_text(s, "OK", {f.x - 200, f.y, 400, 100}, BLACK, WHITE, false, Face::Builtin);
  ASSERT_TRUE(ok.ok);
  EXPECT_TRUE(w().running());
  w().click(ok.x + 4, ok.y + 6);
  EXPECT_EQ(w().wait_exit(), 1) << w().stderr_text();
}

}  // namespace
}  // namespace kvwin
