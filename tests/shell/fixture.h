// The window tests' fixture: an X server per test, the program on it, the
// main screen's rectangles and the games the tests open.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "shell/window.h"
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

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string missing;
    if (!tools_present(&missing)) GTEST_SKIP() << "the window tests need " << missing << " on the PATH";
    x_ = std::make_unique<XServer>();
    ASSERT_TRUE(x_->ok()) << x_->error();
  }
  void TearDown() override {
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
    if (!ok) ADD_FAILURE() << "\"" << text << "\" did not show";
    if (last) *last = std::move(s);
    return f;
  }

  // A line of the resource list (plain text, black on white or, selected,
  // white on black).
  Found list_line(const Shot& s, const std::string& label, const Rect& list = RES_LIST) {
    Found f = find_text(s, label, list, BLACK, WHITE, true);
    if (!f.ok) f = find_text(s, label, list, WHITE, BLACK, true);
    return f;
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
