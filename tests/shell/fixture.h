// The window tests' fixture: an X server per test, the program on it, the
// main screen's rectangles and the games the tests open.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "rooms/png_file.h"
#include "shell/window.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"
#include "writer/writer.h"

namespace kvwin {

// The main screen's elements on the 800 x 600 screen (the status box and
// line take their height from the window font, 16 pixels).
const Rect ROOM_VIEW = {432, 50, 320, 200};
const Rect SLIDER = {442, 258, 300, 30};
const Rect RES_LIST = {52, 50, 304, 200};
const Rect PICT_VIEW = {432, 300, 320, 200};
const Rect OBJ_LIST = {52, 300, 304, 200};
const Rect STATUS_BOX = {30, 24, 740, 22};
const Rect STATUS_LINE = {33, 27, 736, 16};
const Rect SCREEN = {0, 0, 800, 600};
const Rect MENU_STRIP = {0, 0, 800, 24};
const int LINE_H = 16;  // a list line

// An `edge` of view_faults that may hold anything (a costume picture's last
// run may go on into the column after it).
const int ANY_EDGE = -2;

// A picture as screen colours, row by row.
struct Pic {
  int w = 0, h = 0;
  std::vector<uint16_t> c;
  uint16_t at(int x, int y) const { return c[(size_t)y * w + x]; }
  uint16_t& at(int x, int y) { return c[(size_t)y * w + x]; }
};

// A PNG file that korvane-cli wrote, as the window shows it: indexed pixels
// through the palette (or through `pal` when given), a transparent entry as
// `transparent`, RGB pixels as they are.
inline Pic colours(const Png& p, uint16_t transparent, const std::vector<png_color>* pal = nullptr) {
  Pic r;
  r.w = p.w;
  r.h = p.h;
  r.c.resize((size_t)p.w * p.h);
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      uint16_t v;
      if (p.type == PNG_COLOR_TYPE_PALETTE) {
        int i = p.sample(x, y);
        const png_color& e = (pal ? *pal : p.pal)[i];
        v = i < (int)p.alpha.size() && p.alpha[i] == 0 ? transparent : c565(e.red, e.green, e.blue);
      } else {
        v = c565(p.sample(x, y, 0), p.sample(x, y, 1), p.sample(x, y, 2));
      }
      r.at(x, y) = v;
    }
  return r;
}

// Pixels of the view `r` on the screen that differ from the picture shown
// from column `offset` on, with `rest` where the picture ends (the views
// show their bitmap's background colour there). `edge` is the colour of the
// one column and row after the picture (-1: rest): the window clears an
// object's clipping rectangle, its corners (0, 0) and (width, height) both
// inclusive, to the mask colour before decoding. The first difference is
// described in *first.
inline long view_faults(const Shot& s, const Rect& r, const Pic& p, int offset, uint16_t rest,
                        std::string* first = nullptr, int edge = -1) {
  long n = 0;
  for (int y = 0; y < r.h; y++)
    for (int x = 0; x < r.w; x++) {
      int px = x + offset;
      uint16_t want = px < p.w && y < p.h ? p.at(px, y) : rest;
      bool on_edge = (px == p.w && y <= p.h) || (y == p.h && px <= p.w);
      if (edge == ANY_EDGE && on_edge) continue;
      if (edge >= 0 && on_edge) want = (uint16_t)edge;
      uint16_t got = s.at(r.x + x, r.y + y);
      if (got != want && n++ == 0 && first) {
        char b[128];
        snprintf(b, sizeof b, "first at %d,%d of the view: %04X, not %04X", x, y, got, want);
        *first = b;
      }
    }
  return n;
}

inline Png load_png(const std::string& path) {
  Png p;
  EXPECT_TRUE(read_png(path, &p)) << path;
  return p;
}

// What the window leaves of a transparent object pixel of versions 8 and 9.
const uint16_t MASK_COLOUR = 0xF81F;

inline Pic load_pic(const std::string& path, uint16_t transparent = MASK_COLOUR) {
  return colours(load_png(path), transparent);
}

// What korvane-cli exports of the game into a new directory.
struct Export {
  kvtest::TempDir dir;
  Export(const std::string& game, const std::string& flags) {
    EXPECT_EQ(kvtest::run_cli("export " + game + " " + dir.path + "out " + flags), 0);
  }
  std::string operator[](const std::string& name) const { return dir.path + "out/" + name; }
};

// The resource list's lines as korvane-cli lists them.
inline std::vector<std::string> catalogue(const std::string& game) {
  std::string out;
  run_program({KV_CLI, "list", game}, {}, &out);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A launch with these arguments.
inline Launch args(std::vector<std::string> a) {
  Launch l;
  l.args = std::move(a);
  return l;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!tools_present(&missing)) {
      // In CI the set-up script has installed them: a missing tool there is a
      // fault of the set-up, not a reason to leave the window untested.
      if (getenv("CI")) FAIL() << "the window tests need " << missing << " on the PATH (tools/install-deps.sh)";
      GTEST_SKIP() << "the window tests need " << missing << " on the PATH";
    }
    x_ = std::make_unique<XServer>();
    ASSERT_TRUE(x_->ok()) << x_->error();
  }
  void TearDown() override {
    // A failed test says what the screen showed at the end of its last
    // wait, when that wait failed too.
    if (HasFailure() && win_ && !win_->report().empty())
      fprintf(stderr, "the last wait that failed: %s\n", win_->report().c_str());
    win_.reset();
    x_.reset();
  }

  // Starts the program and waits for its window and dialog.
  bool start(const Launch& l = {}) {
    win_ = std::make_unique<Window>(*x_, l);
    bool ok = win_->wait_window();
    if (!ok) ADD_FAILURE() << win_->error();
    return ok;
  }
  Window& w() { return *win_; }

  // Waits until `text` shows inside `area` (fg -1: in any colour but bg).
  Found wait_text(const std::string& text, const Rect& area = SCREEN, int fg = BLACK,
                  uint16_t bg = WHITE, bool plain = false, Shot* last = nullptr) {
    Found f;
    Shot s;
    bool ok = win_->wait_for(
        [&](const Shot& sh) {
          f = find_text(sh, text, area, fg, bg, plain);
          return f.ok;
        },
        &s);
    if (!ok) ADD_FAILURE() << "\"" << text << "\" did not show; " << win_->report();
    if (last) *last = std::move(s);
    return f;
  }

  // Waits until the status line reads `text` and nothing more.
  bool wait_status(const std::string& text, int timeout_ms = 20000) {
    const int w = render_text(text, true).w;
    bool ok = win_->wait_for(
        [&](const Shot& sh) {
          Found f = find_text(sh, text, STATUS_LINE, BLACK, WHITE, true);
          return f.ok && f.x == STATUS_LINE.x && sh.count_not({f.x + w, f.y, 24, LINE_H}, WHITE) == 0;
        },
        nullptr, timeout_ms);
    if (!ok) ADD_FAILURE() << "the status line does not read \"" << text << "\"; " << win_->report();
    return ok;
  }

  // A line of a list (plain text, black on white or, selected, white on
  // black). Trailing blanks of a label are left out: the list cuts its lines
  // at its scroll bar.
  Found list_line(const Shot& s, std::string label, const Rect& list = RES_LIST) {
    while (!label.empty() && label.back() == ' ') label.pop_back();
    Found f = find_text(s, label, list, BLACK, WHITE, true);
    if (!f.ok) f = find_text(s, label, list, WHITE, BLACK, true);
    return f;
  }

  // Opens a menu of the bar with a click on its title and chooses one of
  // its items by the key its '&' marks (clicks on items are missed now and
  // then; a missed choice is made again by a click).
  bool choose(const std::string& title, const std::string& item) {
    win_->park();
    Found t = wait_text(title, MENU_STRIP);
    if (!t.ok) return false;
    win_->click(t.x + 4, t.y + 6);
    win_->park();
    Found i = wait_text(item, {0, 20, 800, 580}, -1);
    if (!i.ok) return false;
    size_t amp = item.find('&');
    std::string letter = amp == std::string::npos ? "" : std::string(1, (char)tolower(item[amp + 1]));
    auto closed = [&](const Shot& sh) { return !find_text(sh, item, {0, 20, 800, 580}, -1, WHITE).ok; };
    for (int attempt = 0; attempt < 3; attempt++) {
      if (attempt == 0 && !letter.empty()) {
        win_->key(letter);
      } else {
        win_->click(i.x + 4, i.y + 6);
        win_->park();
      }
      if (win_->wait_for(closed, nullptr, 1500)) return true;
    }
    ADD_FAILURE() << "the menu item " << item << " was not taken; " << win_->report();
    return false;
  }

  // Opens a menu and reads which of its items carry a tick (the mark left of
  // the text), then closes it with a click on the grey screen.
  std::vector<bool> ticks(const std::string& title, const std::vector<std::string>& items) {
    std::vector<bool> t;
    win_->park();
    Found m = wait_text(title, MENU_STRIP);
    if (!m.ok) return t;
    win_->click(m.x + 4, m.y + 6);
    Shot s;
    if (!wait_text(items[0], {0, 20, 800, 580}, -1, WHITE, false, &s).ok) return t;
    for (const auto& it : items) {
      Found f = find_text(s, it, {0, 20, 800, 580}, -1, WHITE);
      EXPECT_TRUE(f.ok) << it;
      t.push_back(f.ok && s.count_not({f.x - 8, f.y, 8, LINE_H}, WHITE) > 0);
    }
    // A click on the grey screen closes the menu (made again if the menu
    // did not take it).
    for (int attempt = 0; attempt < 3; attempt++) {
      win_->click(600, 560);
      win_->park();
      if (win_->wait_for([&](const Shot& sh) { return !find_text(sh, items[0], SCREEN, -1, WHITE).ok; }, nullptr,
                         1500))
        return t;
    }
    ADD_FAILURE() << "the menu " << title << " does not close; " << win_->report();
    return t;
  }

  // Waits for a line of the resource list and double-clicks it.
  bool activate(const std::string& label, const Rect& list = RES_LIST) {
    Found f;
    bool ok = win_->wait_for([&](const Shot& sh) { return (f = list_line(sh, label, list)).ok; }, nullptr);
    if (!ok) {
      ADD_FAILURE() << "no list line \"" << label << "\"; " << win_->report();
      return false;
    }
    win_->dclick(f.x + 8, f.y + LINE_H / 2);
    win_->park();
    return true;
  }

  // Waits until the view r shows the picture p from column offset on.
  bool wait_view(const Rect& r, const Pic& p, int offset, uint16_t rest, const char* what, int edge = -1) {
    std::string first;
    long n = 0;
    bool ok = win_->wait_for(
        [&](const Shot& sh) { return (n = view_faults(sh, r, p, offset, rest, &first, edge)) == 0; },
        nullptr, 10000);
    if (!ok) ADD_FAILURE() << what << ": " << n << " pixels differ, " << first << "; " << win_->report();
    return ok;
  }

  // Presses a button of an alert: the lowest text `button` on the screen
  // (an alert's lines may hold the same word above its buttons).
  // A click the alert did not take (its button still there a while later)
  // is made again.
  bool answer(const std::string& button) {
    Found b = wait_text(button, SCREEN, -1);
    if (!b.ok) return false;
    Shot s = win_->shot();
    for (Found f = b; f.ok; f = find_text(s, button, {0, f.y + 1, 800, 600 - f.y - 1}, -1, WHITE)) b = f;
    // Gone means its letters are gone: a button that took the focus but not
    // the click shows them inside a dotted frame.
    Rect spot = {b.x - 2, b.y - 2, render_text(button).w + 4, LINE_H + 4};
    auto gone = [&](const Shot& sh) { return !strokes_show(sh, button, spot, WHITE); };
    for (int attempt = 0; attempt < 3; attempt++) {
      win_->click(b.x + 2, b.y + 6);
      win_->park();
      if (win_->wait_for(gone, nullptr, 2000)) return true;
    }
    ADD_FAILURE() << "the button " << button << " was not taken; " << win_->report();
    return false;
  }

  std::unique_ptr<XServer> x_;
  std::unique_ptr<Window> win_;
};

// A game written by the writer into a scratch directory of its own.
struct GameDir {
  kvtest::TempDir dir;
  std::string path;  // the game directory, ending in '/'
  explicit GameDir(const writer::GameDesc& g) {
    path = dir.path + "game/";
    std::string err;
    EXPECT_TRUE(writer::write_game(g, path, &err)) << err;
  }
};

}  // namespace kvwin
