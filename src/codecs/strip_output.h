// Where the pixels of a strip picture land. A strip is 8 pixels wide and
// filled in one order: rows first (8 pixels left to right, then the next row
// down) or columns first (a column top to bottom, then the next column to
// the right). Its pixels are counted from 0 in that order; pixel i lies at
// column left + i % 8, row i / 8 (rows first) or at column left + i / height,
// row i % height (columns first), which puts pixels past the strip's last
// one below it (rows first) or in the columns to its right (columns first),
// as the formats have it.
#pragma once
#include <algorithm>
#include <cstdint>

#include "rooms/pixel_runs.h"

struct StripOutput {
  PixelRuns& out;
  int left;       // the strip's leftmost column
  int height;     // columns first: rows per column (at least 1)
  bool columns;   // columns first
  int skip = -1;  // a palette index left unplotted, or -1

  // Plots the n colours c as the strip's pixels first, first + 1, ...
  void list(long first, const uint8_t* c, long n) const {
    if (columns && first == 0 && n >= 8L * height) {
      // The whole strip at once: written a row at a time.
      out.columns_of_8(left, c, height, skip);
      c += 8L * height;
      first += 8L * height;
      n -= 8L * height;
    }
    if (columns) {
      while (n > 0) {
        const int y = (int)(first % height);
        const int k = (int)std::min<long>(n, height - y);
        out.down_list(left + (int)(first / height), y, c, k, skip);
        c += k;
        first += k;
        n -= k;
      }
      return;
    }
    // A part row, the whole rows, a part row.
    if (first % 8) {
      const int k = (int)std::min<long>(n, 8 - first % 8);
      out.across_list(left + (int)(first % 8), (int)(first / 8), c, k, skip);
      c += k;
      first += k;
      n -= k;
    }
    if (n >= 8) {
      const long rows = n / 8;
      out.rows_of_8(left, (int)(first / 8), c, (int)rows, skip);
      c += 8 * rows;
      first += 8 * rows;
      n -= 8 * rows;
    }
    if (n > 0) out.across_list(left, (int)(first / 8), c, (int)n, skip);
  }

  // n pixels of one colour from the strip's pixel `first` on, columns
  // first (the strips that have runs of their own).
  void run(long first, long n, int colour) const {
    if (colour == skip) return;
    while (n > 0) {
      const int y = (int)(first % height);
      const int k = (int)std::min<long>(n, height - y);
      out.down(left + (int)(first / height), y, k, colour);
      first += k;
      n -= k;
    }
  }
};
