// Plotting many pixels at a time, each exactly as lucas_pixel plots it: the
// codecs hand over a run down a column, a list of colours along a row or
// down a column, or a row of mask bits, and the pixels are written straight
// into the lines of 8-bit and 16-bit memory bitmaps, the clipping rectangle
// tested once per run and the screen colour of an index taken from a table
// made once per picture. Other bitmaps and drawing modes go through
// lucas_pixel pixel by pixel, so that the result is the same everywhere.
//
// A PixelRuns is made for one picture: it keeps the drawing mode, file
// version and palette as they were when it was made.
#pragma once
#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "rooms/room.h"

// The loops over the 8 pixels of a strip's row, written out.
#define KV_UNROLL_8 _Pragma("GCC unroll 8")

struct PixelRuns {
  BITMAP* bmp;
  int depth;      // 8 or 16: written into the lines; 0: every pixel through lucas_pixel
  bool xor_mode;  // pixels are XORed onto the bitmap
  // The pixels that may change: the clipping rectangle, or the whole bitmap
  // with clipping off; columns left to right - 1, rows top to bottom - 1.
  int left, top, right, bottom;
  uint16_t screen[256];  // 16 bits: the screen colour of each palette index

  // n pixels of one colour down column x from row y.
  void down(int x, int y, int n, int colour) {
    if (!depth) {
      for (int i = 0; i < n; i++) lucas_pixel(bmp, x, y + i, colour);
      return;
    }
    if (x < left || x >= right) return;
    const int y0 = std::max(y, top), y1 = (int)std::min<long>((long)y + n, bottom);
    with_kind([&](auto px, auto xor_tag) {
      using P = decltype(px);
      const P v = value<P>(colour);
      for (int r = y0; r < y1; r++) store<decltype(xor_tag)::value>((P*)bmp->line[r] + x, v);
    });
  }

  // n pixels down column x from row y, alternately of colours a and b, a
  // first.
  void down_alternating(int x, int y, int n, int a, int b) {
    if (!depth) {
      for (int i = 0; i < n; i++) lucas_pixel(bmp, x, y + i, (i & 1) ? b : a);
      return;
    }
    if (x < left || x >= right) return;
    const int y0 = std::max(y, top), y1 = (int)std::min<long>((long)y + n, bottom);
    with_kind([&](auto px, auto xor_tag) {
      using P = decltype(px);
      const P v[2] = {value<P>(a), value<P>(b)};
      for (int r = y0; r < y1; r++)
        store<decltype(xor_tag)::value>((P*)bmp->line[r] + x, v[(r - y) & 1]);
    });
  }

  // The n colours c down column x from row y; pixels of colour `skip` (a
  // palette index, or -1 for none) are left as they are.
  void down_list(int x, int y, const uint8_t* c, int n, int skip = -1) {
    if (!depth) {
      for (int i = 0; i < n; i++)
        if (c[i] != skip) lucas_pixel(bmp, x, y + i, c[i]);
      return;
    }
    if (x < left || x >= right) return;
    const int y0 = std::max(y, top), y1 = (int)std::min<long>((long)y + n, bottom);
    with_kind([&](auto px, auto xor_tag) {
      using P = decltype(px);
      constexpr bool X = decltype(xor_tag)::value;
      if (skip < 0) {
        for (int r = y0; r < y1; r++) store<X>((P*)bmp->line[r] + x, value<P>(c[r - y]));
      } else {
        for (int r = y0; r < y1; r++)
          if (c[r - y] != skip) store<X>((P*)bmp->line[r] + x, value<P>(c[r - y]));
      }
    });
  }

  // The n colours c along row y from column x, as down_list.
  void across_list(int x, int y, const uint8_t* c, int n, int skip = -1) {
    if (!depth) {
      for (int i = 0; i < n; i++)
        if (c[i] != skip) lucas_pixel(bmp, x + i, y, c[i]);
      return;
    }
    if (y < top || y >= bottom) return;
    const int x0 = std::max(x, left), x1 = (int)std::min<long>((long)x + n, right);
    with_kind([&](auto px, auto xor_tag) {
      using P = decltype(px);
      constexpr bool X = decltype(xor_tag)::value;
      P* d = (P*)bmp->line[y];
      const uint8_t* s = c - x;
      if (skip < 0) {
        for (int i = x0; i < x1; i++) store<X>(d + i, value<P>(s[i]));
      } else {
        for (int i = x0; i < x1; i++)
          if (s[i] != skip) store<X>(d + i, value<P>(s[i]));
      }
    });
  }

  // `rows` rows of eight colours each, c row by row, into columns x to
  // x + 7 from row y down, as across_list row by row.
  void rows_of_8(int x, int y, const uint8_t* c, int rows, int skip = -1) {
    if (!depth) {
      for (int r = 0; r < rows; r++) across_list(x, y + r, c + 8 * r, 8, skip);
      return;
    }
    const int x0 = std::max(x, left), x1 = std::min(x + 8, right);
    const int y0 = std::max(y, top), y1 = (int)std::min<long>((long)y + rows, bottom);
    if (x0 >= x1) return;
    with_kind([&](auto px, auto xor_tag) {
      using P = decltype(px);
      constexpr bool X = decltype(xor_tag)::value;
      for (int r = y0; r < y1; r++) {
        P* d = (P*)bmp->line[r];
        const uint8_t* s = c + 8 * (r - y) - x;
        if (skip >= 0) {
          for (int i = x0; i < x1; i++)
            if (s[i] != skip) store<X>(d + i, value<P>(s[i]));
        } else if (x1 - x0 == 8) {
          KV_UNROLL_8
          for (int i = 0; i < 8; i++) store<X>(d + x + i, value<P>(s[x + i]));
        } else {
          for (int i = x0; i < x1; i++) store<X>(d + i, value<P>(s[i]));
        }
      }
    });
  }

  // Eight columns of `rows` colours each, c column by column, into columns
  // x to x + 7 from row 0 down; written row by row, so that each row's
  // pixels are stored together.
  void columns_of_8(int x, const uint8_t* c, int rows, int skip = -1) {
    const int x0 = std::max(x, left), x1 = std::min(x + 8, right);
    if (!depth || skip >= 0 || x0 != x || x1 != x + 8) {
      for (int k = 0; k < 8; k++) down_list(x + k, 0, c + (size_t)k * rows, rows, skip);
      return;
    }
    const int y1 = std::min(rows, bottom);
    with_kind([&](auto px, auto xor_tag) {
      using P = decltype(px);
      constexpr bool X = decltype(xor_tag)::value;
      const uint8_t* col[8];
      for (int k = 0; k < 8; k++) col[k] = c + (size_t)k * rows;
      for (int r = top; r < y1; r++) {
        P* d = (P*)bmp->line[r] + x;
        KV_UNROLL_8
        for (int k = 0; k < 8; k++) store<X>(d + k, value<P>(col[k][r]));
      }
    });
  }

  // n rows of eight pixels, columns x to x + 7 from row y down, one pixel
  // per bit of the row's byte in `bits` from bit 7: colour `on` for a set
  // bit, `off` for a clear one.
  void bits_down(int x, int y, const uint8_t* bits, int n, int on, int off) {
    if (!depth) {
      for (int r = 0; r < n; r++)
        for (int i = 0; i < 8; i++)
          lucas_pixel(bmp, x + i, y + r, (bits[r] >> (7 - i)) & 1 ? on : off);
      return;
    }
    const int x0 = std::max(x, left), x1 = std::min(x + 8, right);
    const int y0 = std::max(y, top), y1 = (int)std::min<long>((long)y + n, bottom);
    if (x0 >= x1) return;
    with_kind([&](auto px, auto xor_tag) {
      using P = decltype(px);
      constexpr bool X = decltype(xor_tag)::value;
      const P v[2] = {value<P>(off), value<P>(on)};
      for (int r = y0; r < y1; r++) {
        P* d = (P*)bmp->line[r];
        const unsigned b = bits[r - y];
        if (x1 - x0 == 8) {
          KV_UNROLL_8
          for (int i = 0; i < 8; i++) store<X>(d + x + i, v[(b >> (7 - i)) & 1]);
        } else {
          for (int i = x0; i < x1; i++) store<X>(d + i, v[(b >> (7 - (i - x))) & 1]);
        }
      }
    });
  }

  // n pixels down column x from row y, each a copy of the pixel to its left
  // as the bitmap holds it (no palette lookup), as lucas_copy_left.
  void copy_left_down(int x, int y, int n) {
    if (!depth) {
      for (int i = 0; i < n; i++) lucas_copy_left(bmp, x, y + i);
      return;
    }
    // The pixel copied must lie on the bitmap, the one written in the
    // clipping rectangle.
    if (x < 1 || x > bmp->w || x < left || x >= right) return;
    const int y0 = std::max({y, top, 0}), y1 = (int)std::min<long>({(long)y + n, bottom, bmp->h});
    with_kind([&](auto px, auto xor_tag) {
      using P = decltype(px);
      for (int r = y0; r < y1; r++) {
        P* d = (P*)bmp->line[r] + x;
        store<decltype(xor_tag)::value>(d, d[-1]);
      }
    });
  }

 private:
  // Calls f(P(), tag) with P the pixel type of the bitmap and tag telling
  // whether pixels are XORed on, so that each loop is made for its kind.
  template <class F>
  void with_kind(F f) {
    if (depth == 16) {
      if (xor_mode)
        f(uint16_t(), std::true_type());
      else
        f(uint16_t(), std::false_type());
    } else if (xor_mode) {
      f(uint8_t(), std::true_type());
    } else {
      f(uint8_t(), std::false_type());
    }
  }

  template <class P>
  P value(int colour) const {
    if constexpr (sizeof(P) == 1)
      return (uint8_t)colour;  // an 8-bit bitmap holds the index itself
    else
      return screen[colour & 0xFF];
  }

  template <bool Xor, class P>
  static void store(P* d, P v) {
    if (Xor)
      *d = (P)(*d ^ v);
    else
      *d = v;
  }
};

// Prepares t for plotting into bmp under the current drawing mode, file
// version and palette.
void pixel_runs_start(PixelRuns& t, BITMAP* bmp);
