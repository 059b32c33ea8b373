// lucas_pixel and lucas_copy_left write memory bitmaps straight into their
// lines; the pixels must be exactly those that Allegro's putpixel and
// getpixel give, whatever the bitmap, clipping, drawing mode and palette.
// The runs of PixelRuns must in turn give what lucas_pixel gives pixel by
// pixel.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>

#include "gamedata/game.h"
#include "rooms/pixel_runs.h"
#include "rooms/room.h"

namespace {

enum { PW = 40, PH = 30 };

struct PixelCase {
  const char* name;
  int depth;     // 8, 16, or 32 (a depth only putpixel handles)
  bool sub;      // draw into a sub-bitmap of the 40 x 30 parent
  int clip[4];   // clipping rectangle x1 y1 x2 y2 of the target; x2 < 0: whole target
  bool no_clip;  // clipping switched off
  int mode;      // DRAW_MODE_SOLID, _XOR or _COPY_PATTERN
  int file_version;
};

const PixelCase kCases[] = {
    {"whole8", 8, false, {0, 0, -1, -1}, false, DRAW_MODE_SOLID, 8},
    {"whole16_vga", 16, false, {0, 0, -1, -1}, false, DRAW_MODE_SOLID, 8},
    {"whole16_ega", 16, false, {0, 0, -1, -1}, false, DRAW_MODE_SOLID, 5},
    {"whole16_v6", 16, false, {0, 0, -1, -1}, false, DRAW_MODE_SOLID, 6},
    {"clip8", 8, false, {3, 4, 20, 17}, false, DRAW_MODE_SOLID, 8},
    {"clip16", 16, false, {5, 2, 31, 9}, false, DRAW_MODE_SOLID, 3},
    {"clip_one_pixel16", 16, false, {7, 7, 7, 7}, false, DRAW_MODE_SOLID, 8},
    {"sub8", 8, true, {0, 0, -1, -1}, false, DRAW_MODE_SOLID, 8},
    {"sub16", 16, true, {0, 0, -1, -1}, false, DRAW_MODE_SOLID, 7},
    {"sub_clip16", 16, true, {2, 1, 12, 8}, false, DRAW_MODE_SOLID, 8},
    {"sub_no_clip8", 8, true, {0, 0, -1, -1}, true, DRAW_MODE_SOLID, 8},
    {"sub_no_clip16", 16, true, {0, 0, -1, -1}, true, DRAW_MODE_SOLID, 2},
    {"xor8", 8, false, {0, 0, -1, -1}, false, DRAW_MODE_XOR, 8},
    {"xor16_vga", 16, false, {0, 0, -1, -1}, false, DRAW_MODE_XOR, 9},
    {"xor16_ega", 16, true, {1, 1, 15, 10}, false, DRAW_MODE_XOR, 4},
    {"pattern16", 16, false, {2, 2, 30, 20}, false, DRAW_MODE_COPY_PATTERN, 8},
    {"depth32", 32, false, {4, 3, 25, 25}, false, DRAW_MODE_SOLID, 8},
    {"depth32_ega", 32, true, {0, 0, -1, -1}, false, DRAW_MODE_SOLID, 1},
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }

// The colour lucas_pixel is to plot, computed as the program always has.
int reference_colour(BITMAP* b, int colour) {
  if (bitmap_color_depth(b) == 8) return colour & 0xFF;
  if (version <= 5) {
    const PalEntry& p = ega_pal[colour & 31];
    return makecol16(p.r * 4, p.g * 4, p.b * 4);
  }
  const PalEntry& p = room.vga_pal[colour & 0xFF];
  return makecol16(p.r, p.g, p.b);
}

// A parent bitmap with a pattern in it (XOR mode and copies read it) and
// the target drawn into: the parent itself or a sub-bitmap of it.
struct Canvas {
  BITMAP* parent = nullptr;
  BITMAP* target = nullptr;
  Canvas(const PixelCase& c) {
    parent = create_bitmap_ex(c.depth, PW, PH);
    for (int y = 0; y < PH; y++)
      for (int x = 0; x < PW; x++) putpixel(parent, x, y, (x * 37 + y * 101) & 0xFFFF);
    target = c.sub ? create_sub_bitmap(parent, 6, 5, 17, 13) : parent;
    if (c.clip[2] >= 0)
      set_clip_rect(target, c.clip[0], c.clip[1], c.clip[2], c.clip[3]);
    else
      set_clip_rect(target, 0, 0, target->w - 1, target->h - 1);
    if (c.no_clip) set_clip_state(target, FALSE);
  }
  ~Canvas() {
    if (target != parent) destroy_bitmap(target);
    destroy_bitmap(parent);
  }
};

// Points over the whole target and a margin around it; colours beyond 255
// check that only the palette index counts. putpixel without clipping may
// only be given points on the bitmap.
template <class F>
void each_point(BITMAP* t, bool on_bitmap_only, F f) {
  for (int y = -3; y < t->h + 3; y++)
    for (int x = -3; x < t->w + 3; x++) {
      if (on_bitmap_only && (x < 0 || y < 0 || x >= t->w || y >= t->h)) continue;
      f(x, y, (x * 7 + y * 13 + (x & 4) * 64) & 0x3FF);
    }
}

void expect_same(BITMAP* fast, BITMAP* ref, const std::string& what) {
  int wrong = 0;
  for (int y = 0; y < PH; y++)
    for (int x = 0; x < PW; x++)
      if (getpixel(fast, x, y) != getpixel(ref, x, y) && wrong++ < 5)
        ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << getpixel(fast, x, y)
                      << ", putpixel gives " << getpixel(ref, x, y);
}

class PixelPaths : public testing::TestWithParam<PixelCase> {
 protected:
  int8_t saved_version = 0;
  PalEntry saved_pal[256];
  BITMAP* pattern = nullptr;

  void SetUp() override {
    saved_version = version;
    memcpy(saved_pal, room.vga_pal, sizeof saved_pal);
    for (int i = 0; i < 256; i++)
      room.vga_pal[i] = {(uint8_t)(i * 5), (uint8_t)(255 - i), (uint8_t)(i * 3 + 1), 0};
    version = (int8_t)GetParam().file_version;
  }
  void TearDown() override {
    drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
    if (pattern) destroy_bitmap(pattern);
    version = saved_version;
    memcpy(room.vga_pal, saved_pal, sizeof saved_pal);
  }
  void set_mode() {
    const PixelCase& c = GetParam();
    if (c.mode == DRAW_MODE_COPY_PATTERN) {
      if (!pattern) {
        pattern = create_bitmap_ex(c.depth, 4, 4);
        for (int i = 0; i < 16; i++) putpixel(pattern, i % 4, i / 4, i * 999);
      }
      drawing_mode(c.mode, pattern, 0, 0);
    } else {
      drawing_mode(c.mode, nullptr, 0, 0);
    }
  }
};

TEST_P(PixelPaths, PlotsWhatPutpixelPlots) {
  const PixelCase& c = GetParam();
  Canvas fast(c), ref(c);
  // Two rooms one after the other: the second palette must show at once.
  for (int pass = 0; pass < 2; pass++) {
    if (pass == 1)
      for (int i = 0; i < 256; i += 3) room.vga_pal[i] = {(uint8_t)(i ^ 0x5A), 17, (uint8_t)i, 0};
    set_mode();
    each_point(fast.target, false, [&](int x, int y, int v) { lucas_pixel(fast.target, x, y, v); });
    each_point(ref.target, c.no_clip, [&](int x, int y, int v) {
      putpixel(ref.target, x, y, reference_colour(ref.target, v));
    });
    drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
    expect_same(fast.parent, ref.parent, std::string(c.name) + (pass ? " second room" : ""));
  }
}

TEST_P(PixelPaths, CopiesTheLeftPixelAsGetpixelAndPutpixelDo) {
  const PixelCase& c = GetParam();
  Canvas fast(c), ref(c);
  set_mode();
  // Left to right, so that copies are copied on.
  each_point(fast.target, false, [&](int x, int y, int) { lucas_copy_left(fast.target, x, y); });
  each_point(ref.target, c.no_clip, [&](int x, int y, int) {
    int v = getpixel(ref.target, x - 1, y);
    if (v != -1) putpixel(ref.target, x, y, v);
  });
  drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
  expect_same(fast.parent, ref.parent, c.name);
}

// The runs, rows and columns of PixelRuns against the same pixels plotted
// one at a time: random operations, at places on, beside and far off the
// bitmap, of lengths up to beyond its size.
TEST_P(PixelPaths, RunsPlotWhatLucasPixelPlots) {
  const PixelCase& c = GetParam();
  Canvas fast(c), ref(c);
  std::mt19937 rng(c.depth * 100 + c.file_version);
  auto pick = [&](int lo, int hi) { return lo + (int)(rng() % (unsigned)(hi - lo + 1)); };
  set_mode();
  PixelRuns runs;
  pixel_runs_start(runs, fast.target);
  for (int op = 0; op < 400; op++) {
    const int kind = pick(0, 6);
    const int x = pick(-12, fast.target->w + 12), y = pick(-12, fast.target->h + 12);
    const int n = pick(0, 3) ? pick(0, 20) : pick(20, 90);
    const int a = pick(0, 255), b = pick(0, 255);
    uint8_t list[96];
    for (auto& v : list) v = (uint8_t)(pick(0, 3) ? a ^ (int)(rng() % 8) : b);
    const int skip = pick(0, 1) ? -1 : a;
    auto plot = [&](int px, int py, int colour) {
      if (colour != skip || kind > 3) lucas_pixel(ref.target, px, py, colour);
    };
    switch (kind) {
      case 0:
        runs.down_list(x, y, list, n, skip);
        for (int i = 0; i < n; i++) plot(x, y + i, list[i]);
        break;
      case 1:
        runs.across_list(x, y, list, n, skip);
        for (int i = 0; i < n; i++) plot(x + i, y, list[i]);
        break;
      case 2: {
        const int rows = n / 8;
        runs.rows_of_8(x, y, list, rows, skip);
        for (int i = 0; i < 8 * rows; i++) plot(x + i % 8, y + i / 8, list[i]);
        break;
      }
      case 3:
        runs.down(x, y, n, a);
        for (int i = 0; i < n; i++) lucas_pixel(ref.target, x, y + i, a);
        break;
      case 4:
        runs.down_alternating(x, y, n, a, b);
        for (int i = 0; i < n; i++) lucas_pixel(ref.target, x, y + i, i % 2 ? b : a);
        break;
      case 5:
        runs.bits_down(x, y, list, n, a, b);
        for (int i = 0; i < 8 * n; i++)
          lucas_pixel(ref.target, x + i % 8, y + i / 8, (list[i / 8] >> (7 - i % 8)) & 1 ? a : b);
        break;
      default:
        runs.copy_left_down(x, y, n);
        for (int i = 0; i < n; i++) lucas_copy_left(ref.target, x, y + i);
        break;
    }
  }
  drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
  expect_same(fast.parent, ref.parent, c.name);
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, PixelPaths, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PixelCase>& i) {
                           return std::string(i.param.name);
                         });

}  // namespace
