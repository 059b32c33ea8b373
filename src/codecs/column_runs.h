// The column-first cursor of the EGA run-length pictures (versions 3 to 5).
// The cursor starts at the top left; each pixel moves it one row down, and
// below the last row it goes to the top of the next column. A run carries on
// across column boundaries.
#pragma once
#include <allegro.h>

#include <algorithm>
#include <cstdio>

#include "rooms/pixel_runs.h"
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
  PixelRuns out;
  int x = 0, y = 0;
  int height;

  ColumnRuns(BITMAP* b, int h) : height(h) { pixel_runs_start(out, b); }

  // Hands a run of n pixels to plot(x, y, k, first) a piece of a column at
  // a time (first: the pixels of the run before the piece) and moves the
  // cursor past it. A picture of no rows still moves one column a pixel.
  template <class Plot>
  void pieces(unsigned n, Plot plot) {
    unsigned first = 0;
    while (n) {
      const unsigned k = std::min(n, (unsigned)std::max(height - y, 1));
      plot(x, y, (int)k, first);
      first += k;
      n -= k;
      y += (int)k;
      if (y >= height) {
        y = 0;
        ++x;
      }
    }
  }

  // `run` pixels of one palette colour.
  void colour(int c, unsigned run) {
    pieces(run, [&](int px, int py, int k, unsigned) { out.down(px, py, k, c); });
  }

  // Two colours alternating, the high nibble of d first.
  void dither(int d, unsigned run) {
    const int c[2] = {(d >> 4) & 0x0F, d & 0x0F};
    pieces(run, [&](int px, int py, int k, unsigned first) {
      out.down_alternating(px, py, k, c[first & 1], c[(first + 1) & 1]);
    });
  }

  // Copies the bitmap's pixel one column to the left, as it stands on the
  // bitmap (no palette lookup). Where there is no left neighbour (the
  // leftmost column) the pixel keeps what the bitmap holds, which is the
  // view's background the renderer cleared it to.
  void copy_left(unsigned run) {
    pieces(run, [&](int px, int py, int k, unsigned) { out.copy_left_down(px, py, k); });
  }
};
