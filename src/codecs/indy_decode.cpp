// Strip pictures of version 6. As with the VGA strips, a table of 32-bit
// offsets (from the start position, after a 4-byte lead) finds each strip of
// 8 pixels; its method byte picks raw bytes, run pairs, a nibble code, a
// local palette or a first-order delta code. Every method fills its strip
// column by column and draws every pixel.
#include <allegro.h>

#include <algorithm>
#include <cstring>

#include "codecs/codecs.h"
#include "codecs/strip_input.h"
#include "rooms/room.h"

namespace {

// Method 7 decodes eight bits at a time through a table: for the step
// before them (+1 or -1) and the next 8 bits, the whole codes "0", "10" and
// "110" they hold, up to the first "111" (whose 8 colour bits need more
// room) or the first code cut off at the end of the 8 bits. An entry gives
// the colour of each of its pixels as an offset from the colour before it,
// one byte each, so that the pixels are made with one bytewise addition.
// The bits an entry takes do not depend on the step, and have a table of
// their own: the next lookup waits only on that one byte.
struct DeltaRun {
  uint64_t offsets;  // byte i: the offset of pixel i (mod 256)
  uint8_t pixels;    // codes decoded, one pixel each (1 to 8)
  uint8_t turns;     // 1 when the step after them is the other one
  uint8_t last;      // the offset of the colour after them
};

struct DeltaTable {
  uint8_t bits[256];     // [next 8 bits]: bits taken; 11 for "111" + 8 bits
  DeltaRun run[2][256];  // [step is -1][next 8 bits, the first lowest]
};

constexpr DeltaTable delta_table() {
  DeltaTable t{};
  for (int down = 0; down < 2; down++)
    for (unsigned w = 0; w < 256; w++) {
      DeltaRun r{};
      int step = down ? -1 : 1, colour = 0;
      unsigned pos = 0;
      for (;;) {
        const unsigned v = w >> pos;
        unsigned len = 0;
        if (!(v & 1)) {
          len = 1;
        } else if (!(v & 2)) {
          len = 2;
        } else if (!(v & 4)) {
          len = 3;
        } else {
          break;  // "111", or the end of the bits
        }
        if (pos + len > 8) break;  // cut off
        if (len == 2) step = -step;
        if (len >= 2) colour -= step;
        r.offsets |= (uint64_t)(uint8_t)colour << (8 * r.pixels);
        r.pixels++;
        pos += len;
      }
      for (unsigned k = r.pixels; k < 8 && r.pixels; k++)  // the rest repeats the last
        r.offsets |= (uint64_t)(uint8_t)colour << (8 * k);
      r.turns = (step < 0) != (down != 0);
      r.last = (uint8_t)colour;
      t.run[down][w] = r;
      t.bits[w] = (uint8_t)(pos ? pos : 11);  // nothing before a "111": the "111" itself
    }
  return t;
}

constexpr DeltaTable DELTA = delta_table();

// The bytes of a and b added one by one, each modulo 256.
inline uint64_t add_bytes(uint64_t a, uint64_t b) {
  const uint64_t high = 0x8080808080808080ull;
  return ((a & ~high) + (b & ~high)) ^ ((a ^ b) & high);
}

// The decoding state of method 7 between buffers.
struct DeltaCodes {
  StripInput& in;
  int colour;
  bool down;  // the step is -1

  // Decodes one pixel per code into p until `limit` and answers where it
  // stopped: before `limit` only when the file ended (inside a code or
  // before one). The bits, colour and step are worked on in locals, since
  // the stores into the buffer could alias them.
  uint8_t* decode(uint8_t* p, uint8_t* const limit) {
    uint64_t acc = in.acc;
    int avail = in.avail;
    int c = colour;
    unsigned d = down;
    auto top_up = [&](int n) {
      if (avail >= n) return;
      in.acc = acc;
      in.avail = avail;
      in.fill(n);
      acc = in.acc;
      avail = in.avail;
    };
    // One table entry: up to eight pixels, or the one of a "111" code.
    auto one = [&] {
      const unsigned w = (unsigned)acc & 0xFF;
      const int n = DELTA.bits[w];
      const DeltaRun& r = DELTA.run[d][w];
      const uint64_t a0 = acc;
      acc >>= n;
      avail -= n;
      if (n == 11) {  // "111": a new colour, step +1
        c = (int)((a0 >> 3) & 0xFF);
        d = 0;
        *p++ = (uint8_t)c;
        return;
      }
      const uint64_t pixels = add_bytes(0x0101010101010101ull * (unsigned)c, r.offsets);
      memcpy(p, &pixels, 8);
      p += r.pixels;
      c = (c + r.last) & 0xFF;
      d ^= r.turns;
    };
    // Four entries at a time while the buffer has room for their pixels and
    // the file has the bits of four of the longest codes, then one at a time.
    while (limit - p >= 32) {
      top_up(44);
      if (avail < 44) break;
      one();
      one();
      one();
      one();
    }
    while (limit - p >= 8) {
      top_up(11);
      if (avail < 11) break;
      one();
    }
    // The last pixels before `limit`, and those near the end of the file,
    // one code at a time.
    int step = d ? -1 : 1;
    while (p < limit) {
      top_up(11);
      int len;
      if (!(acc & 1)) {
        len = 1;
      } else if (!(acc & 2)) {
        len = 2;
      } else if (!(acc & 4)) {
        len = 3;
      } else {
        len = 11;
      }
      if (len > avail) break;  // the file ended inside the code
      if (len == 2) step = -step;
      if (len == 2 || len == 3) c = (c - step) & 0xFF;
      if (len == 11) {
        c = (int)((acc >> 3) & 0xFF);
        step = 1;
      }
      acc >>= len;
      avail -= len;
      *p++ = (uint8_t)c;
    }
    in.acc = acc;
    in.avail = avail;
    colour = c;
    down = step < 0;
    return p;
  }
};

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

  // Plots n pixels of one colour as put would, a piece of a column at a time.
  void run(int colour, int n) {
    while (n > 0) {
      const int k = std::min(n, height - y);
      for (int i = 0; i < k; i++) lucas_pixel(bmp, x, y + i, colour);
      n -= k;
      if ((y += k) >= height) {
        y = 0;
        ++x;
      }
    }
  }

  // Plots n decoded pixels from the cursor on, as n calls of put would.
  void plot(const uint8_t* colours, int n) {
    while (n > 0) {
      const int k = std::min(n, height - y);
      for (int i = 0; i < k; i++) lucas_pixel(bmp, x, y + i, colours[i]);
      colours += k;
      n -= k;
      if ((y += k) >= height) {
        y = 0;
        ++x;
      }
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
          run(16 * high + (int)((a >> 4) & 15), (int)(k & 3) + 2);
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

  // Method 7: "0" same colour, "10" reverses the step then colour - step,
  // "110" colour - step, "111" + 8 bits a new colour (step +1).
  //
  // The codes are decoded into a buffer, up to eight at a time (see
  // DeltaCodes), and plotted from there a column at a time, so that neither
  // loop waits on the other's branches. Each code is one pixel, so the strip
  // is full after exactly 8 x height codes; they are decoded a buffer's
  // worth at a time.
  void first_order() {
    enum { CHUNK = 4096 };
    uint8_t buf[CHUNK];
    DeltaCodes d{in, in.byte(), false};
    if (in.eof) return;
    buf[0] = (uint8_t)d.colour;
    int64_t left = 8 * (int64_t)height;  // pixels not yet decoded
    int have = 1;
    for (;;) {
      const int room = (int)std::min<int64_t>(CHUNK, left);
      have = (int)(d.decode(buf + have, buf + room) - buf);
      plot(buf, have);
      left -= have;
      if (have < room || left == 0) return;  // the file ended, or the strip is full
      have = 0;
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
