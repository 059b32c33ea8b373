// Drawing through a buffer.
//
// Allegro's pointer is an image that its timer thread draws onto the screen
// whenever the pointer moves, saving what lies under it and putting that
// back when it moves on. Anything else that draws onto the screen meanwhile
// races with it: Allegro's menus and alerts save the area they cover and put
// it back when they close, and a save that catches the pointer's image puts
// that image back later where the pointer no longer is (on a busy machine
// the pointer thread is often held up in the middle of a move, and the GUI's
// own guard, which only freezes the pointer while the area being drawn does
// not overlap it, comes too late). So nothing of the window draws onto the
// screen: Allegro's GUI draws into a memory bitmap of the screen's size
// (gui_set_screen), and so does our own drawing (frame_bitmap), and
// present() copies the parts that changed onto the screen with the pointer
// taken off it first. The pointer is the only thing ever drawn on the
// screen by anyone but present().
#include <allegro.h>

#include <chrono>
#include <cstring>

#include "shell/internal.h"

static BITMAP* frame = nullptr;  // what the window shows
static BITMAP* shown = nullptr;  // the part of it last copied onto the screen
static bool pointer_on = false;  // whether the pointer shows on the screen

bool frame_start() {
  frame = create_bitmap(SCREEN_W, SCREEN_H);
  shown = create_bitmap(SCREEN_W, SCREEN_H);
  if (!frame || !shown) {
    frame_end();
    return false;
  }
  clear_to_color(frame, 0);
  clear_to_color(shown, 0);
  blit(shown, screen, 0, 0, 0, 0, SCREEN_W, SCREEN_H);
  gui_set_screen(frame);
  return true;
}

void frame_end() {
  gui_set_screen(nullptr);
  if (frame) destroy_bitmap(frame);
  if (shown) destroy_bitmap(shown);
  frame = shown = nullptr;
}

BITMAP* frame_bitmap() { return frame ? frame : screen; }

void pointer_show(bool on) {
  pointer_on = on;
  if (mouse_driver) show_mouse(on ? screen : nullptr);
}

void pointer_back() {
  // Allegro's dialog runner puts the pointer onto the GUI's bitmap when it
  // is not there already: it belongs on the screen.
  if (pointer_on && mouse_driver) show_mouse(screen);
}

void present() {
  if (!frame || !screen) return;
  const int w = frame->w, h = frame->h;
  const int bpp = (bitmap_color_depth(frame) + 7) / 8;
  const size_t row = (size_t)w * bpp;
  bool hidden = false;
  for (int y = 0; y < h;) {
    if (memcmp(frame->line[y], shown->line[y], row) == 0) {
      y++;
      continue;
    }
    // A band of changed rows, as wide as their changes reach.
    const int y0 = y;
    size_t first = row, last = 0;
    for (; y < h && memcmp(frame->line[y], shown->line[y], row) != 0; y++) {
      const unsigned char* a = frame->line[y];
      const unsigned char* b = shown->line[y];
      size_t l = 0, r = row - 1;
      while (a[l] == b[l]) l++;
      while (a[r] == b[r]) r--;
      if (l < first) first = l;
      if (r > last) last = r;
    }
    const int x0 = (int)(first / bpp), x1 = (int)(last / bpp);
    if (!hidden && pointer_on && mouse_driver) {
      show_mouse(nullptr);
      hidden = true;
    }
    blit(frame, screen, x0, y0, x0, y0, x1 - x0 + 1, y - y0);
    blit(frame, shown, x0, y0, x0, y0, x1 - x0 + 1, y - y0);
  }
  if (hidden) show_mouse(screen);
}

void present_soon() {
  // From the idle loops of the dialogs: what Allegro drew shows within a
  // hundredth of a second, and comparing the two bitmaps costs a few
  // hundred microseconds a hundred times a second at most.
  using Clock = std::chrono::steady_clock;
  static Clock::time_point last;
  const Clock::time_point now = Clock::now();
  if (now - last < std::chrono::milliseconds(10)) return;
  last = now;
  present();
}
