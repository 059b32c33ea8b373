// Strip pictures of version 6. As with the VGA strips, a table of 32-bit
// offsets (from the start position, after a 4-byte lead) finds each strip of
// 8 pixels; its method byte picks raw bytes, run pairs, a nibble code, a
// local palette or a first-order delta code. Every method fills its strip
// column by column and draws every pixel.
#include <allegro.h>

#include <algorithm>

#include "codecs/codecs.h"
#include "codecs/strip_input.h"
#include "rooms/room.h"

namespace {

struct IndyStrip {
  StripInput& in;
  BITMAP* bmp;
  int x, end;  // cursor column and the column after the strip
  int y = 0;
  int height;
  int idle = 0;   // codes that drew nothing
  int idle_max;   // more of them end the strip

  IndyStrip(StripInput& i, BITMAP* b, int left, int h)
      : in(i), bmp(b), x(left), end(left + 8), height(h), idle_max(8 * h + IDLE_SLACK) {}

  // Plots and moves one row down, to the next column's top after the last
  // row. A run that passes the strip's last pixel goes on into the columns
  // to its right, as the format has it.
  void put(int colour) {
    lucas_pixel(bmp, x, y, colour);
    if (++y >= height) {
      y = 0;
      ++x;
    }
  }

  bool full() const { return x >= end; }

  bool idle_code() { return ++idle > idle_max; }

  // Method 1: one byte per pixel.
  void raw() {
    while (!full()) {
      int c = in.byte();
      if (in.eof) return;
      put(c);
    }
  }

  // Method 2: (count, colour) pairs, count + 1 pixels each.
  void run_pairs() {
    while (!full()) {
      int n = in.byte() + 1;
      int c = in.byte();
      if (in.eof) return;
      while (n--) put(c);
    }
  }

  // Method 3: 4-bit commands k. k / 4 = 0: a run of k % 4 + 2 pixels of one
  // 4-bit value; 1: k % 4 + 1 single 4-bit values; 2: a new upper nibble;
  // 3: nothing. Colours are 16 x upper nibble + value.
  void nibbles() {
    int high = 0;
    while (!full()) {
      // The longest command, four single values, takes 4 + 16 bits.
      in.fill(4 + 16);
      const uint32_t a = (uint32_t)in.acc;
      const int have = in.avail;
      const unsigned k = a & 15;
      switch (k >> 2) {
        case 0: {
          if (have < 8) return;  // the file ended inside the command
          in.skip(8);
          const int c = 16 * high + (int)((a >> 4) & 15);
          for (unsigned i = (k & 3) + 2; i; i--) put(c);
          break;
        }
        case 1: {
          const int n = (int)(k & 3) + 1;
          for (int i = 0; i < n; i++) {
            if (have < 8 + 4 * i) return;  // the file ended before this value
            put(16 * high + (int)((a >> (4 + 4 * i)) & 15));
          }
          in.skip(4 + 4 * n);
          break;
        }
        case 2:
          if (have < 8) return;
          in.skip(8);
          high = (int)((a >> 4) & 15);
          if (idle_code()) return;
          break;
        default:
          if (have < 4) return;
          in.skip(4);
          if (idle_code()) return;
          break;
      }
    }
  }

  // Method 4: n palette bytes, then bytes b: b < n is one pixel of local
  // colour b; otherwise a run of (b - n + 1) mod 256 pixels of the colour in
  // the next byte.
  void local_palette() {
    uint8_t pal[256];
    int n = in.byte();
    for (int i = 0; i < n; i++) pal[i] = (uint8_t)in.byte();
    if (in.eof) return;
    while (!full()) {
      int b = in.byte();
      if (in.eof) return;
      if (b < n) {
        put(pal[b]);
        continue;
      }
      int len = (b - n + 1) & 0xFF;
      int c = in.byte();
      if (in.eof) return;
      if (len == 0 && idle_code()) return;
      while (len--) put(c);
    }
  }

  // Method 7: "0" same colour, "10" reverses the step then colour - step,
  // "110" colour - step, "111" + 8 bits a new colour (step +1).
  void first_order() {
    int step = 1;
    uint8_t colour = (uint8_t)in.byte();
    if (in.eof) return;
    put(colour);
    while (!full()) {
      in.fill(3 + 8);
      const uint32_t a = (uint32_t)in.acc;
      int len;
      if (!(a & 1)) {
        len = 1;
      } else if (!(a & 2)) {
        step = -step;
        colour = (uint8_t)(colour - step);
        len = 2;
      } else if (!(a & 4)) {
        colour = (uint8_t)(colour - step);
        len = 3;
      } else {
        colour = (uint8_t)(a >> 3);
        step = 1;
        len = 3 + 8;
      }
      if (len > in.avail) return;  // the file ended inside the code
      in.skip(len);
      put(colour);
    }
  }
};

}  // namespace

void indy_decode(FILE* f, BITMAP* bmp, int width, int height) {
  if (!f || !bmp || width < 8 || height <= 0) return;
  const long start = ftell(f);
  if (start < 0) return;
  // Strips wholly right of the bitmap cannot show.
  const int strips = std::min(width / 8, (bmp->w + 7) / 8);
  StripInput in(f);
  for_each_strip(in, start, start + 4, strips, [&](int s, int m) {
    IndyStrip st(in, bmp, 8 * s, height);
    switch (m) {
      case 1: st.raw(); break;
      case 2: st.run_pairs(); break;
      case 3: st.nibbles(); break;
      case 4: st.local_palette(); break;
      case 7: st.first_order(); break;
      default: break;  // no such method: the strip keeps what it held
    }
  });
}
