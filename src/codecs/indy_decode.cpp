// Strip pictures of version 6. As with the VGA strips, a table of 32-bit
// offsets (from the start position, after a 4-byte lead) finds each strip of
// 8 pixels; its method byte picks raw bytes, run pairs, a nibble code, a
// local palette or a first-order delta code. Every method fills its strip
// column by column and draws every pixel.
#include <allegro.h>

#include <algorithm>
#include <cstring>

#include "codecs/codecs.h"
#include "codecs/pixel_codes.h"
#include "codecs/strip_input.h"
#include "codecs/strip_output.h"
#include "rooms/pixel_runs.h"
#include "rooms/room.h"

namespace {

// One strip. Pixels are counted in the strip's order (see StripOutput);
// single pixels and short runs wait in a buffer and are plotted a buffer at
// a time (a strip that fits the buffer whole is written a row at a time),
// long runs are plotted as runs.
struct IndyStrip {
  enum { CHUNK = 4096 };
  StripInput& in;
  const StripOutput& out;
  long total;    // 8 x height: the strip is full at this pixel
  long pos = 0;  // pixels so far
  int idle = 0;  // codes that drew nothing
  int idle_max;  // more of them end the strip
  int waiting = 0;  // pixels in buf, the last of them pixel pos - 1
  uint8_t buf[CHUNK];

  IndyStrip(StripInput& i, const StripOutput& o, int h)
      : in(i), out(o), total(8L * h), idle_max(8 * h + IDLE_SLACK) {}
  ~IndyStrip() { flush(); }

  void flush() {
    out.list(pos - waiting, buf, waiting);
    waiting = 0;
  }

  void put(int colour) {
    if (waiting == CHUNK) flush();
    buf[waiting++] = (uint8_t)colour;
    pos++;
  }

  // A run that passes the strip's last pixel goes on into the columns to
  // its right, as the format has it. Short runs wait with the single
  // pixels; long ones are plotted as runs.
  void run(int colour, int n) {
    enum { SHORT = 32 };
    if (n <= SHORT) {
      if (waiting + n > CHUNK) flush();
      memset(buf + waiting, colour, (size_t)n);
      waiting += n;
      pos += n;
      return;
    }
    flush();
    out.run(pos, n, colour);
    pos += n;
  }

  bool full() const { return pos >= total; }

  bool idle_code() { return ++idle > idle_max; }

  // Method 1: one byte per pixel.
  void raw() {
    while (!full()) {
      const int want = (int)std::min<long>(CHUNK - waiting, total - pos);
      const int got = in.bytes(buf + waiting, want);
      waiting += got;
      pos += got;
      if (got < want) return;
      if (waiting == CHUNK) flush();
    }
  }

  // Method 2: (count, colour) pairs, count + 1 pixels each.
  void run_pairs() {
    while (!full()) {
      int n = in.byte() + 1;
      int c = in.byte();
      if (in.eof) return;
      run(c, n);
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
          for (int i = (int)(k & 3) + 2; i > 0; i--) put(c);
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
      run(c, len);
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
  PixelRuns px;
  pixel_runs_start(px, bmp);
  for_each_strip(in, start, start + 4, strips, [&](int s, int m) {
    const StripOutput out{px, 8 * s, height, true};
    if (m == 7) {
      // Each code is one pixel: the strip is full after exactly 8 x height.
      decode_strip_codes(in, out, 8L * height, IndyCodes{});
      return;
    }
    IndyStrip st(in, out, height);
    switch (m) {
      case 1: st.raw(); break;
      case 2: st.run_pairs(); break;
      case 3: st.nibbles(); break;
      case 4: st.local_palette(); break;
      default: break;  // no such method: the strip keeps what it held
    }
  });
}
