// Driving the real window: an Xvfb server of its own per test, the korvane
// program started on it, real input through xdotool, screenshots read from
// the X server (GetImage on the root window), and the checks the window
// tests share (colours as 5-6-5 values, texts found on the screen in the
// window's own font, pointer images where the pointer is not).
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/xvfb.h"

namespace kvwin {

// A 16-bit screen colour, 5 bits red, 6 green, 5 blue.
inline uint16_t c565(int r, int g, int b) {
  return (uint16_t)(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
const uint16_t GREY = 0x7BEF;  // makecol(127,127,127)
const uint16_t WHITE = 0xFFFF;
const uint16_t BLACK = 0x0000;

struct Rect {
  int x, y, w, h;
};

// A screenshot as 5-6-5 colours, row by row.
struct Shot {
  int w = 0, h = 0;
  std::vector<uint16_t> px;
  bool valid() const { return w > 0 && h > 0; }
  uint16_t at(int x, int y) const { return px[(size_t)y * w + x]; }
  // Pixels inside r that differ from colour (r cut to the shot).
  long count_not(const Rect& r, uint16_t colour) const;
  // The part inside r (cut to the shot).
  Shot crop(const Rect& r) const;
  // Writes the shot as an 8-bit RGB PNG (for the README and for failures).
  bool save_png(const std::string& path) const;
};

// Runs a program and waits for it (at most timeout_ms; then it is killed).
// `env` entries (NAME=VALUE) are added to the environment. Returns the exit
// status, 128 + signal when killed by one, -1 when it could not start.
int run_program(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                std::string* out = nullptr, int timeout_ms = 10000);

// True when Xvfb and xdotool are both on the PATH.
bool tools_present(std::string* missing);

// A screenshot of the root window of an X display, read over the display's
// local socket with the core protocol's GetImage (no client library, no
// helper program: one request, one reply). Colours are converted through
// the root visual's masks.
class XCapture {
 public:
  explicit XCapture(const std::string& display) : display_(display) {}
  ~XCapture();
  XCapture(const XCapture&) = delete;
  XCapture& operator=(const XCapture&) = delete;
  // An invalid shot when the server cannot be reached or refuses.
  Shot shot();

 private:
  bool connect();
  int fd_ = -1;
  std::string display_;
  uint32_t root_ = 0, red_ = 0, green_ = 0, blue_ = 0;
  int width_ = 0, height_ = 0, bpp_ = 0, pad_ = 32;
};

// Allegro's pointer image (its default arrow, black with a white inside):
// where it shows in a screenshot, each by its hot spot (the point the
// pointer stands for, one pixel inside the arrow's tip).
struct Spot {
  int x, y;
};
std::vector<Spot> pointer_images(const Shot& s);
bool pointer_image_at(const Shot& s, int x, int y);

// An Xvfb server on a free display, stopped with its owner.
using XServer = kvtest::Xvfb;

struct Launch {
  std::vector<std::string> args;  // after the program name
  std::string binary;             // empty: the built korvane
  std::string cwd;                // empty: a scratch directory of its own
  std::string home;               // empty: a scratch directory of its own
  std::vector<std::string> env;   // extra NAME=VALUE entries
};

// One run of the program on an X server, with the input and capture helpers.
class Window {
 public:
  Window(const XServer& x, const Launch& launch);
  ~Window();  // a program still running is killed (the test has failed then)
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Waits for the 800 x 600 window; false (with the reason in error()) when
  // it does not come or the program ends first.
  bool wait_window(int timeout_ms = 20000);
  const std::string& error() const { return error_; }
  const std::string& home() const { return home_; }
  const std::string& cwd() const { return cwd_; }

  // Input: pointer moves, clicks (a press 100 ms long), double clicks, drags,
  // keys.
  void move(int x, int y);
  void click(int x, int y, int button = 1);
  // A left click at (x, y) whose release reaches the program together with
  // a move of the pointer to (x2, y2), as a quick hand's click or one made
  // while the program is held up: by the time the program reads the
  // release, the pointer is already elsewhere.
  void click_and_leave(int x, int y, int x2, int y2);
  // A left click whose press reaches the program together with the
  // pointer's move to (x, y): the program learns of both at once.
  void arrive_and_click(int x, int y);
  // Lets go of the left button held and clicks at (x, y): the release, the
  // move and the new press reach the program at once.
  void release_and_click(int x, int y);
  // A left click at (x, y) and the key `keysym` right after it: the
  // press, the release and the key reach the program at once.
  void click_and_key(int x, int y, const std::string& keysym);
  void dclick(int x, int y);
  // Presses the left button at (x0, y), moves to (x1, y) by way of the
  // middle, and lets go there.
  void drag(int x0, int x1, int y);
  void press(int button);    // button down at the pointer
  void release(int button);  // button up
  void key(const std::string& keysym);         // a press and release, e.g. "Escape"
  void key_held(const std::string& keysym);    // down, 50 ms, up (for keys the
                                               // program reads as held)
  // Replaces the text of the file selector's edit field (typed again when it
  // does not show the path after the typing) and presses Return.
  void enter_path(const std::string& path);
  // Moves the pointer to a spot of plain grey screen (the pointer is drawn
  // into the screen and so into screenshots).
  void park();

  Shot shot();
  // Takes screenshots until pred holds; false when timeout_ms pass first or
  // the program ends. The last screenshot is left in *last.
  bool wait_for(const std::function<bool(const Shot&)>& pred, Shot* last,
                int timeout_ms = 20000);
  // What the screen showed when the last wait_for ended without its
  // condition, so that a fault of the program reads differently from
  // slowness: whether the program still ran, pointer images where the
  // pointer is not, whether the screen was still changing, and where its
  // last screenshot was kept. Empty while the last wait succeeded.
  const std::string& report() const { return report_; }
  // Where the pointer was last moved to.
  Spot pointer() const { return pointer_; }
  // The window's title and whether its X class is `cls`.
  std::string title();
  bool has_class(const std::string& cls);

  // Whether the program still runs; its exit status once it has ended
  // (128 + signal when a signal ended it).
  bool running();
  int status() const { return status_; }
  // Waits for the end; -1 when it does not come in time.
  int wait_exit(int timeout_ms = 20000);
  // Presses Escape and waits for the end: the exit status, or -1.
  int quit();
  // What the program wrote to stderr so far.
  std::string stderr_text() const;

 private:
  void xdo(const std::vector<std::string>& args, std::string* out = nullptr);

  // still_ms: how long the screen had not changed (-1: not known).
  std::string describe(const Shot& last, long waited_ms, long still_ms);

  std::string display_, scratch_, cwd_, home_, err_path_, error_, report_;
  std::string window_id_;
  std::unique_ptr<XCapture> capture_;
  Spot pointer_ = {-1, -1};
  pid_t pid_ = -1;
  int status_ = -1;
};

// A text in the window's font (korvane.dat's entry 5), laid out as the
// dialogs draw it ('&' underlines the next letter unless `plain`).
struct TextMask {
  int w = 0, h = 0;
  std::vector<uint8_t> on;
  bool at(int x, int y) const { return on[(size_t)y * w + x] != 0; }
};
// Allegro's own 8 x 8 font draws what the program shows before korvane.dat
// is loaded.
enum class Face { Window, Builtin };
TextMask render_text(const std::string& utf8, bool plain = false, Face face = Face::Window);

struct Found {
  bool ok = false;
  int x = 0, y = 0;    // top-left of the text
  uint16_t fg = 0;     // the colour its strokes have
};
// Finds the text inside `area`: every stroke pixel in one colour (fg, or any
// colour other than bg when fg is -1) and every other pixel of its box in bg.
Found find_text(const Shot& s, const std::string& text, const Rect& area, int fg, uint16_t bg,
                bool plain = false, Face face = Face::Window);

// Whether the strokes of `text` show inside `area` in one colour other than
// `bg`, whatever the pixels between them (a button's focus frame, say).
bool strokes_show(const Shot& s, const std::string& text, const Rect& area, uint16_t bg);

// Where the tests' files live.
std::string korvane_binary();
std::string build_dir();
std::string lsan_suppressions();

}  // namespace kvwin
