#include <allegro.h>
#include <allegro/internal/aintern.h>

#include <algorithm>
#include <cstring>

#include "gamedata/game.h"
#include "rooms/pixel_runs.h"
#include "rooms/room.h"

RoomState room;

const PalEntry ega_pal[32] = {
    {0, 0, 0, 0},    {0, 0, 42, 0},   {0, 42, 0, 0},   {0, 42, 42, 0},  {42, 0, 0, 0},
    {42, 0, 42, 0},  {42, 21, 0, 0},  {42, 42, 42, 0}, {21, 21, 21, 0}, {21, 21, 63, 0},
    {21, 63, 21, 0}, {21, 63, 63, 0}, {63, 21, 21, 0}, {63, 21, 63, 0}, {63, 63, 21, 0},
    {63, 63, 63, 0}, {0, 0, 0, 0},    {63, 63, 63, 0}, {51, 0, 0, 0},   {0, 63, 51, 0},
    {63, 0, 63, 0},  {0, 51, 0, 0},   {0, 0, 51, 0},   {63, 63, 0, 0},  {63, 34, 0, 0},
    {34, 17, 0, 0},  {63, 34, 34, 0}, {17, 17, 17, 0}, {34, 34, 34, 0}, {34, 63, 34, 0},
    {34, 34, 63, 0}, {51, 51, 51, 0},
};

const uint8_t c64table[16] = {0, 15, 4, 3, 5, 2, 1, 14, 12, 6, 12, 8, 7, 10, 9, 8};

void clear_room_state() {
  memset(&room, 0, sizeof room);
  room.picoff = room.mskoff = -1;
  for (ObjectRecord& o : room.objs) o.imoff = o.imoff2 = o.codeoff = o.maskoff = o.codeblock = -1;
  for (int i = 0; i < 256; i++) room.vga_pal[i] = {(uint8_t)i, (uint8_t)i, (uint8_t)i, 0};
}

namespace {

// The screen colour of palette index `colour` in a 16-bit bitmap.
inline int colour16(int colour) {
  if (version <= 5) {
    const PalEntry& p = ega_pal[colour & 31];
    return makecol16(p.r * 4, p.g * 4, p.b * 4);
  }
  const PalEntry& p = room.vga_pal[colour & 0xFF];
  return makecol16(p.r, p.g, p.b);
}

// True for the bitmaps whose pixels the fast paths below may touch
// directly: memory bitmaps (sub-bitmaps of them included: their lines point
// into the parent) of 8 or 16 bits, drawn in solid or XOR mode.
inline bool direct(BITMAP* bmp, int depth) {
  const int mode = _drawing_mode;
  return (depth == 8 || depth == 16) && is_memory_bitmap(bmp) &&
         (mode == DRAW_MODE_SOLID || mode == DRAW_MODE_XOR);
}

// Writes screen colour c at (x, y) as putpixel would: inside the clipping
// rectangle only, XORed onto the pixel in XOR mode. Without clipping the
// pixel still has to lie on the bitmap.
inline void plot(BITMAP* bmp, int depth, int x, int y, int c) {
  if (bmp->clip) {
    if (x < bmp->cl || x >= bmp->cr || y < bmp->ct || y >= bmp->cb) return;
  } else if ((unsigned)x >= (unsigned)bmp->w || (unsigned)y >= (unsigned)bmp->h) {
    return;
  }
  const bool xor_mode = _drawing_mode == DRAW_MODE_XOR;
  if (depth == 8) {
    uint8_t* d = bmp->line[y] + x;
    *d = (uint8_t)(xor_mode ? *d ^ c : c);
  } else {
    uint16_t* d = (uint16_t*)bmp->line[y] + x;
    *d = (uint16_t)(xor_mode ? *d ^ c : c);
  }
}

// The general case, kept out of line so that the fast path stays small.
__attribute__((noinline)) void slow_pixel(BITMAP* bmp, int x, int y, int colour) {
  putpixel(bmp, x, y, bitmap_color_depth(bmp) == 8 ? colour & 0xFF : colour16(colour));
}

}  // namespace

// Every codec plots every pixel through here, so the pixels of memory
// bitmaps are written straight into their lines; the result is the pixel
// putpixel gives. Other bitmaps and drawing modes go through putpixel.
void lucas_pixel(BITMAP* bmp, int x, int y, int colour) {
  const int depth = bitmap_color_depth(bmp);
  if (!direct(bmp, depth)) {
    slow_pixel(bmp, x, y, colour);
    return;
  }
  plot(bmp, depth, x, y, depth == 8 ? colour & 0xFF : colour16(colour));
}

void lucas_copy_left(BITMAP* bmp, int x, int y) {
  const int depth = bitmap_color_depth(bmp);
  if (!direct(bmp, depth)) {
    int c = getpixel(bmp, x - 1, y);
    if (c != -1) putpixel(bmp, x, y, c);
    return;
  }
  // getpixel gives -1 off the bitmap, whatever its clipping.
  if (x < 1 || x > bmp->w || (unsigned)y >= (unsigned)bmp->h) return;
  const int c = depth == 8 ? bmp->line[y][x - 1] : ((const uint16_t*)bmp->line[y])[x - 1];
  plot(bmp, depth, x, y, c);
}

void pixel_runs_start(PixelRuns& t, BITMAP* bmp) {
  const int depth = bitmap_color_depth(bmp);
  t.bmp = bmp;
  t.depth = direct(bmp, depth) ? depth : 0;
  t.xor_mode = _drawing_mode == DRAW_MODE_XOR;
  if (bmp->clip) {
    t.left = std::max(bmp->cl, 0);
    t.top = std::max(bmp->ct, 0);
    t.right = std::min(bmp->cr, bmp->w);
    t.bottom = std::min(bmp->cb, bmp->h);
  } else {
    t.left = t.top = 0;
    t.right = bmp->w;
    t.bottom = bmp->h;
  }
  if (t.depth == 16)
    for (int i = 0; i < 256; i++) t.screen[i] = (uint16_t)colour16(i);
}
