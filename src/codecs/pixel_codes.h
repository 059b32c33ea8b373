// Prefix codes of one pixel each: the first-order codes of the VGA strips
// and of the version 6 strips, and the three-bit delta code of the VGA
// strips. Most of their codes are 1 to 5 bits long and move the colour by a
// small amount; now and then one brings a new colour or a run.
//
// decode_codes() turns them into palette indices in a buffer, eight bits at
// a time where it can: for the step before them (+1 or -1) and the next 8
// bits, a table gives the whole short codes those bits hold, up to the first
// code it does not hold (a new colour, a run, or a code cut off at the end of
// the 8 bits). An entry gives the colour of each of its pixels as an offset
// from the colour before them, one byte each, so that its pixels are made
// with one bytewise addition. The bits an entry takes do not depend on the
// step and have a table of their own, so that the next lookup waits only on
// that one byte. The codes the table does not hold are decoded one at a
// time, as are the last codes before the end of the buffer or the file.
// Flat areas are long runs of "0" codes (the same colour again), which are
// taken all at once.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "codecs/strip_input.h"
#include "codecs/strip_output.h"

// One code at the start of some bits, as a code set's classify() sees it.
struct PixelCode {
  int len;    // its bits; 0: a code the table does not hold
  int add;    // the colour moves by add x step ...
  bool turn;  // ... after the step has turned, when this is set
};

struct CodeRun {
  uint64_t offsets;  // byte i: the colour of pixel i minus the colour before (mod 256)
  uint8_t pixels;    // codes, one pixel each (0 to 8)
  uint8_t turns;     // 1 when the step after them is the other one
  uint8_t last;      // the colour after them minus the colour before (mod 256)
};

struct CodeTable {
  uint8_t bits[256];    // [next 8 bits]: the bits the entry takes; 0: none
  CodeRun run[2][256];  // [step is -1][next 8 bits, the first lowest]
};

template <class Codes>
constexpr CodeTable code_table() {
  CodeTable t{};
  for (int down = 0; down < 2; down++)
    for (unsigned w = 0; w < 256; w++) {
      CodeRun r{};
      int step = down ? -1 : 1, colour = 0;
      unsigned pos = 0;
      for (;;) {
        const PixelCode c = Codes::classify(w >> pos);
        if (!c.len || pos + (unsigned)c.len > 8) break;
        if (c.turn) step = -step;
        colour += c.add * step;
        r.offsets |= (uint64_t)(uint8_t)colour << (8 * r.pixels);
        r.pixels++;
        pos += (unsigned)c.len;
      }
      r.turns = (step < 0) != (down != 0);
      r.last = (uint8_t)colour;
      t.run[down][w] = r;
      t.bits[w] = (uint8_t)pos;
    }
  return t;
}

// The table of a code set, made once at compile time.
template <class Codes>
inline constexpr CodeTable CODE_TABLE = code_table<Codes>();

// Stores the 8 bytes colour + offset byte i (each modulo 256) at p.
inline void store_pixels(uint8_t* p, int colour, uint64_t offsets) {
#ifdef __SSE2__
  const __m128i sum =
      _mm_add_epi8(_mm_set1_epi8((char)colour), _mm_cvtsi64_si128((long long)offsets));
  _mm_storel_epi64((__m128i*)p, sum);
#else
  const uint64_t high = 0x8080808080808080ull, a = 0x0101010101010101ull * (unsigned)colour;
  const uint64_t sum = ((a & ~high) + (offsets & ~high)) ^ ((a ^ offsets) & high);
  memcpy(p, &sum, 8);
#endif
}

// A code's state between buffers.
struct CodeState {
  int colour;    // 0 to 255
  int step = 1;  // +1 or -1
  int idle = 0;  // codes so far that drew nothing
};

// Decodes codes into p, one pixel each (a run: its pixels), while p is
// before `limit`, and answers where the pixels end. It stops before `limit`
// only when the strip ends there: the file ended (inside a code or before
// one) or the code set said so. A run may carry p up to 254 bytes past
// `limit`, and bytes up to 7 past `limit` may be written; the buffer must
// have 255 bytes of room beyond `limit`.
//
// Codes provides: LONGEST, the bits of its longest code; TURNS, whether its
// codes turn the step; classify(), the short codes for its table; and
// one(acc, avail, state, p), which decodes one code of any kind from the
// next `avail` bits in acc, writes its pixels at p and moves p past them,
// and answers the bits it took, 0 when the code is longer than `avail`
// (nothing written), or -1 when the strip ends here.
template <class Codes>
uint8_t* decode_codes(StripInput& in, CodeState& state, uint8_t* p, uint8_t* const limit,
                      const Codes& codes) {
  // The bits, colour and step are worked on in locals, since the stores
  // into the buffer could alias them.
  uint64_t acc = in.acc;
  int avail = in.avail;
  CodeState s = state;
  unsigned down = s.step < 0;
  auto top_up = [&](int n) {
    if (avail >= n) return;
    in.acc = acc;
    in.avail = avail;
    in.fill(n);
    acc = in.acc;
    avail = in.avail;
  };
  bool ended = false;
  while (limit - p >= 8) {
    top_up(Codes::LONGEST);
    if (avail < Codes::LONGEST) break;
    const unsigned w = (unsigned)acc & 0xFF;
    if (!w) {
      // Eight or more "0" codes, the same colour again: all of them up to
      // the end of the bits or of the buffer at once.
      const int z = std::min({acc ? __builtin_ctzll(acc) : 64, avail, (int)(limit - p)});
      const uint64_t same = 0x0101010101010101ull * (unsigned)s.colour;
      for (int i = 0; i < z; i += 8) memcpy(p + i, &same, 8);
      p += z;
      acc >>= z;
      avail -= z;
      continue;
    }
    const int n = CODE_TABLE<Codes>.bits[w];
    if (n) {
      const CodeRun& r = CODE_TABLE<Codes>.run[Codes::TURNS ? down : 0][w];
      store_pixels(p, s.colour, r.offsets);
      p += r.pixels;
      s.colour = (s.colour + r.last) & 0xFF;
      down ^= r.turns;
      acc >>= n;
      avail -= n;
      continue;
    }
    s.step = down ? -1 : 1;
    const int k = codes.one(acc, avail, s, p);
    down = s.step < 0;
    if (k <= 0) {
      ended = true;
      break;
    }
    acc >>= k;
    avail -= k;
  }
  s.step = down ? -1 : 1;
  while (!ended && p < limit) {
    top_up(Codes::LONGEST);
    const int k = codes.one(acc, avail, s, p);
    if (k <= 0) break;
    acc >>= k;
    avail -= k;
  }
  in.acc = acc;
  in.avail = avail;
  state = s;
  return p;
}

// The first-order code of version 6 strips: "0" the same colour, "10" turns
// the step, then colour - step; "110" colour - step; "111" + 8 bits a new
// colour, step +1.
struct IndyCodes {
  static constexpr int LONGEST = 11;
  static constexpr bool TURNS = true;
  static constexpr PixelCode classify(unsigned v) {
    if (!(v & 1)) return {1, 0, false};
    if (!(v & 2)) return {2, -1, true};
    if (!(v & 4)) return {3, -1, false};
    return {0, 0, false};
  }

  int one(uint64_t acc, int avail, CodeState& s, uint8_t*& p) const {
    const int len = !(acc & 1) ? 1 : !(acc & 2) ? 2 : !(acc & 4) ? 3 : 11;
    if (len > avail) return 0;
    if (len == 2) s.step = -s.step;
    if (len == 2 || len == 3) s.colour = (s.colour - s.step) & 0xFF;
    if (len == 11) {
      s.colour = (int)((acc >> 3) & 0xFF);
      s.step = 1;
    }
    *p++ = (uint8_t)s.colour;
    return len;
  }
};

// The first-order code of VGA strips (method families 1 to 4): "0" the same
// colour; "10" + `width` bits a new colour, step +1; "110" colour - step;
// "111" turns the step, then colour - step.
struct VgaFirstOrderCodes {
  static constexpr int LONGEST = 2 + 9;
  static constexpr bool TURNS = true;
  static constexpr PixelCode classify(unsigned v) {
    if (!(v & 1)) return {1, 0, false};
    if (!(v & 2)) return {0, 0, false};
    return {3, -1, (v & 4) != 0};
  }
  int width;  // bits of a new colour, 0 to 9

  int one(uint64_t acc, int avail, CodeState& s, uint8_t*& p) const {
    int len = 1;
    if (!(acc & 1)) {
      if (avail < 1) return 0;
    } else if (!(acc & 2)) {
      len = 2 + width;
      if (len > avail) return 0;
      s.colour = (int)((acc >> 2) & ((1u << width) - 1) & 0xFF);
      s.step = 1;
    } else {
      len = 3;
      if (len > avail) return 0;
      if (acc & 4) s.step = -s.step;
      s.colour = (s.colour - s.step) & 0xFF;
    }
    *p++ = (uint8_t)s.colour;
    return len;
  }
};

// The three-bit delta code of VGA strips (method families 5 and up): "0" the
// same colour; "10" + `width` bits a new colour; "11" + 3 bits d: d = 4 is
// a run of an 8-bit length, any other d moves the colour by d - 4. The step
// plays no part.
struct VgaDeltaCodes {
  static constexpr int LONGEST = 2 + 3 + 8;
  static constexpr bool TURNS = false;
  static constexpr PixelCode classify(unsigned v) {
    if (!(v & 1)) return {1, 0, false};
    if (!(v & 2)) return {0, 0, false};
    const int d = (int)((v >> 2) & 7);
    if (d == 4) return {0, 0, false};
    return {5, d - 4, false};
  }
  int width;     // bits of a new colour, 0 to 9
  int idle_max;  // more runs of length 0 than this end the strip

  int one(uint64_t acc, int avail, CodeState& s, uint8_t*& p) const {
    if (avail < 1) return 0;
    if (!(acc & 1)) {
      *p++ = (uint8_t)s.colour;
      return 1;
    }
    if (!(acc & 2)) {
      if (2 + width > avail) return 0;
      s.colour = (int)((acc >> 2) & ((1u << width) - 1) & 0xFF);
      *p++ = (uint8_t)s.colour;
      return 2 + width;
    }
    const int d = (int)((acc >> 2) & 7);
    if (d != 4) {
      if (5 > avail) return 0;
      s.colour = (s.colour + d - 4) & 0xFF;
      *p++ = (uint8_t)s.colour;
      return 5;
    }
    if (13 > avail) return 0;
    const unsigned r = (unsigned)(acc >> 5) & 0xFF;
    memset(p, s.colour, r);
    p += r;
    if (r == 0 && ++s.idle > idle_max) return -1;
    return 13;
  }
};

// One strip of codes: its first colour byte, then codes until the strip
// has `total` pixels (a run may pass that), the file ends or the code set
// ends the strip; decoded a buffer at a time and each buffer plotted.
template <class Codes>
void decode_strip_codes(StripInput& in, const StripOutput& out, long total, const Codes& codes) {
  enum { CHUNK = 4096, RUN_ROOM = 256 };
  uint8_t buf[CHUNK + RUN_ROOM];
  CodeState s{in.byte()};
  if (in.eof) return;
  buf[0] = (uint8_t)s.colour;
  long done = 0;  // pixels plotted
  long have = 1;  // pixels in buf
  for (;;) {
    const long space = std::min<long>(CHUNK, total - done);
    uint8_t* end = buf + have;
    if (have < space) end = decode_codes(in, s, end, buf + space, codes);
    out.list(done, buf, end - buf);
    done += end - buf;
    if (end < buf + space || done >= total) return;
    have = 0;
  }
}
