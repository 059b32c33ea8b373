// The column-first cursor of the EGA run-length pictures (versions 3 to 5).
// The cursor starts at the top left; each pixel moves it one row down, and
// below the last row it goes to the top of the next column. A run carries on
// across column boundaries.
#pragma once
#include <allegro.h>

#include <cstdio>

#include "rooms/room.h"

// End-of-file test of the decoders' loops, made after every read. The
// readers return 0 at the end of the file, which is also a valid code, so
// this is what stops a cut stream.
inline bool at_end(FILE* f) {
#if defined(__GLIBC__)
  return feof_unlocked(f) != 0;  // the readers themselves read unlocked
#else
  return feof(f) != 0;
#endif
}

struct ColumnRuns {
  BITMAP* bmp;
  int x = 0, y = 0;
  int height;

  ColumnRuns(BITMAP* b, int h) : bmp(b), height(h) {}

  void step() {
    if (++y >= height) {
      y = 0;
      ++x;
    }
  }

  // `run` pixels of one palette colour.
  void colour(int c, unsigned run) {
    for (; run; --run) {
      lucas_pixel(bmp, x, y, c);
      step();
    }
  }

  // Two colours alternating, the high nibble of d first.
  void dither(int d, unsigned run) {
    const int c[2] = {(d >> 4) & 0x0F, d & 0x0F};
    for (unsigned i = 0; i < run; ++i) {
      lucas_pixel(bmp, x, y, c[i & 1]);
      step();
    }
  }

  // Copies the bitmap's pixel one column to the left, as it stands on the
  // bitmap (no palette lookup). Where there is no left neighbour (the
  // leftmost column) the pixel keeps what the bitmap holds, which is the
  // view's background the renderer cleared it to.
  void copy_left(unsigned run) {
    for (; run; --run) {
      lucas_copy_left(bmp, x, y);
      step();
    }
  }
};
