// Plain reference decoders of every picture and mask codec: the stream in
// memory, read one byte or one bit at a time, and every pixel plotted on
// its own through lucas_pixel (copies of the left pixel through
// lucas_copy_left), so that the bitmap receives exactly what one call per
// pixel gives it, clipping, sub-bitmaps, drawing mode and palettes
// included. They keep the decoders' rules for damaged streams: a code that
// the end of the stream cuts short draws nothing; a strip table cut short
// ends the picture; codes that draw nothing end a strip after as many codes
// as it has pixels plus IDLE_SLACK.
//
// Positions in the stream count from its first byte, which is where the
// real decoders find the file positioned.
#pragma once
#include <allegro.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codecs/strip_input.h"
#include "gamedata/game.h"
#include "gamedata/reader.h"
#include "gamedata/view.h"
#include "rooms/room.h"
#include "writer/bytes.h"

namespace reference {

using writer::Bytes;

// Bytes and least-significant-first bits of the stream.
struct Source {
  const Bytes& d;
  size_t p = 0;
  bool eof = false;
  unsigned buffer = 0, mask = 0x80;

  explicit Source(const Bytes& data) : d(data) {}
  void at(size_t pos) {
    p = pos;
    eof = false;
  }
  int byte() {
    if (p >= d.size()) {
      eof = true;
      return 0;
    }
    return d[p++];
  }
  unsigned le16() {
    unsigned lo = (unsigned)byte();
    return lo | (unsigned)byte() << 8;
  }
  uint32_t le32() {
    uint32_t lo = le16();
    return lo | (uint32_t)le16() << 16;
  }
  void fresh_bits() { mask = 0x80; }
  // k bits as a number; false when the stream ran out first.
  bool bits(int k, unsigned& v) {
    v = 0;
    for (int i = 0; i < k; i++) {
      mask <<= 1;
      if (mask == 0x100) {
        buffer = (unsigned)byte();
        mask = 1;
        if (eof) return false;
      }
      if (buffer & mask) v |= 1u << i;
    }
    return true;
  }
  bool bit(unsigned& b) { return bits(1, b); }
};

// The cursor of a strip: pixel i of the strip lies at column left + i % 8,
// row i / 8 (rows first) or at column left + i / height, row i % height.
struct StripCursor {
  BITMAP* bmp;
  int left, height;
  bool columns;
  int skip;  // colour not plotted, or -1
  long i = 0;
  void put(int colour) {
    if (colour != skip) {
      const int x = columns ? left + (int)(i / height) : left + (int)(i % 8);
      const int y = columns ? (int)(i % height) : (int)(i / 8);
      lucas_pixel(bmp, x, y, colour);
    }
    i++;
  }
};

// VGA strips of versions 7, 8 and 9.
inline void vga(const Bytes& d, BITMAP* bmp, int width, int height) {
  if (width < 8 || height <= 0) return;
  Source in(d);
  const size_t table = version >= 8 ? 8 : 4;
  const int strips = std::min(width / 8, (bmp->w + 7) / 8);
  const int rows = std::min(height, bmp->h);
  for (int s = 0; s < strips; s++) {
    in.at(table + 4 * (size_t)s);
    const uint32_t offset = in.le32();
    if (in.eof) return;
    in.at(offset);
    const int m = in.byte();
    if (in.eof) continue;
    const int family = m / 10, width_bits = m % 10;
    const bool transparent = (m >= 30 && m <= 49) || (m >= 80 && m <= 89) || (m >= 120 && m <= 129);
    const bool columns = family == 1 || family == 3;
    StripCursor cur{bmp, 8 * s, height, columns,
                    version >= 8 && transparent ? room.trans_color : -1};
    const long total = 8L * (columns ? height : rows);
    if (family == 0) {
      cur.skip = -1;
      while (cur.i < total) {
        int c = in.byte();
        if (in.eof) break;
        cur.put(c);
      }
      continue;
    }
    in.fresh_bits();
    int colour = in.byte(), step = 1, idle = 0;
    if (in.eof) continue;
    cur.put(colour);
    unsigned b, v;
    while (cur.i < total) {
      if (!in.bit(b)) break;
      if (!b) {
        cur.put(colour);
        continue;
      }
      if (!in.bit(b)) break;
      if (!b) {  // "10": a new colour
        if (!in.bits(width_bits, v)) break;
        colour = (int)(v & 0xFF);
        step = 1;
        cur.put(colour);
        continue;
      }
      if (family <= 4) {  // "110" colour - step, "111" turn, then colour - step
        if (!in.bit(b)) break;
        if (b) step = -step;
        colour = (colour - step) & 0xFF;
        cur.put(colour);
        continue;
      }
      if (!in.bits(3, v)) break;
      if (v != 4) {
        colour = (colour + (int)v - 4) & 0xFF;
        cur.put(colour);
        continue;
      }
      unsigned run;
      if (!in.bits(8, run)) break;
      for (unsigned k = 0; k < run; k++) cur.put(colour);
      if (run == 0 && ++idle > 8 * rows + IDLE_SLACK) break;
    }
  }
}

// Version 6 strips.
inline void indy(const Bytes& d, BITMAP* bmp, int width, int height) {
  if (width < 8 || height <= 0) return;
  Source in(d);
  const int strips = std::min(width / 8, (bmp->w + 7) / 8);
  const long total = 8L * height;
  const int idle_max = 8 * height + IDLE_SLACK;
  for (int s = 0; s < strips; s++) {
    in.at(4 + 4 * (size_t)s);
    const uint32_t offset = in.le32();
    if (in.eof) return;
    in.at(offset);
    const int m = in.byte();
    if (in.eof) continue;
    StripCursor cur{bmp, 8 * s, height, true, -1};
    int idle = 0;
    in.fresh_bits();
    switch (m) {
      case 1:
        while (cur.i < total) {
          int c = in.byte();
          if (in.eof) break;
          cur.put(c);
        }
        break;
      case 2:
        while (cur.i < total) {
          int n = in.byte() + 1, c = in.byte();
          if (in.eof) break;
          while (n--) cur.put(c);
        }
        break;
      case 3: {
        unsigned high = 0, k, v;
        while (cur.i < total) {
          if (!in.bits(4, k)) break;
          if (k < 4) {
            if (!in.bits(4, v)) break;
            for (unsigned i = 0; i < (k & 3) + 2; i++) cur.put((int)(16 * high + v));
          } else if (k < 8) {
            bool cut = false;
            for (unsigned i = 0; i < (k & 3) + 1 && !cut; i++) {
              cut = !in.bits(4, v);
              if (!cut) cur.put((int)(16 * high + v));
            }
            if (cut) break;
          } else if (k < 12) {
            if (!in.bits(4, high) || ++idle > idle_max) break;
          } else if (++idle > idle_max) {
            break;
          }
        }
        break;
      }
      case 4: {
        int pal[256];
        const int n = in.byte();
        for (int i = 0; i < n; i++) pal[i] = in.byte();
        if (in.eof) break;
        while (cur.i < total) {
          const int b = in.byte();
          if (in.eof) break;
          if (b < n) {
            cur.put(pal[b]);
            continue;
          }
          int len = (b - n + 1) % 256;
          const int c = in.byte();
          if (in.eof || (len == 0 && ++idle > idle_max)) break;
          while (len--) cur.put(c);
        }
        break;
      }
      case 7: {
        int step = 1, colour = in.byte();
        if (in.eof) break;
        cur.put(colour);
        while (cur.i < total) {
          unsigned ones = 0, b = 1, v;
          bool cut = false;
          while (ones < 3) {
            if (!in.bit(b)) {
              cut = true;
              break;
            }
            if (!b) break;
            ones++;
          }
          if (cut) break;
          if (ones == 1) {
            step = -step;
            colour = (colour - step) & 0xFF;
          } else if (ones == 2) {
            colour = (colour - step) & 0xFF;
          } else if (ones == 3) {
            if (!in.bits(8, v)) break;
            colour = (int)v;
            step = 1;
          }
          cur.put(colour);
        }
        break;
      }
      default:
        break;
    }
  }
}

// The mask row codes from the source's position: emit(row) for each row
// until done() holds before a code.
template <class Emit, class Done>
void mask_rows(Source& in, int rows, Emit emit, Done done) {
  int idle = 0;
  while (!done()) {
    const unsigned c = (unsigned)in.byte();
    if (in.eof) return;
    unsigned n = c & 0x7F;
    if (n == 0) n = (unsigned)in.byte();
    if (c & 0x80) {
      const unsigned row = (unsigned)in.byte();
      if (in.eof) return;
      for (unsigned i = 0; i < n; i++) emit(row);
    } else {
      for (unsigned i = 0; i < n; i++) {
        const unsigned row = (unsigned)in.byte();
        if (in.eof) return;
        emit(row);
      }
    }
    if (in.eof) return;
    if (n == 0 && ++idle > rows + IDLE_SLACK) return;
  }
}

inline void mask_row(BITMAP* bmp, int x, int y, unsigned row, int value) {
  for (int i = 0; i < 8; i++) lucas_pixel(bmp, x + i, y, (row >> (7 - i)) & 1 ? value : 0);
}

// Strip masks of versions 4 to 9 at stream position q, XORed on; planes in
// versions 8 and 9.
inline void new_mask(const Bytes& d, size_t q, BITMAP* bmp, int width, int height) {
  if (width <= 0 || height <= 0) return;
  Source in(d);
  const bool planes = version >= 8;
  const size_t lead = version >= 8 ? 8 : version == 6 ? 4 : version == 5 || version == 7 ? 2 : 0;
  const int strips = std::min((width + 7) / 8, (bmp->w + 7) / 8);
  const int rows = std::min(height, bmp->h);
  drawing_mode(DRAW_MODE_XOR, nullptr, 0, 0);
  for (int p = 0; p < 8; p++) {
    uint32_t size = 0;
    if (planes) {
      in.at(q + 4);
      size = flip(in.le32());
      if (in.eof || size < 8 || size < (uint32_t)(width / 8)) break;
    }
    for (int k = 0; k < strips; k++) {
      in.at(q + lead + 2 * (size_t)k);
      const unsigned offset = in.le16();
      if (in.eof) break;
      if (offset == 0) continue;
      in.at(q + offset);
      int y = 0;
      mask_rows(
          in, rows, [&](unsigned row) { mask_row(bmp, 8 * k, y++, row, 1 << p); },
          [&] { return y >= rows; });
    }
    if (!planes) break;
    in.at(q + size);
    char tag[4];
    for (char& c : tag) c = (char)in.byte();
    if (in.eof || memcmp(tag, "ZP", 2) != 0) break;
    q += size;
  }
  drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
}

// The version 3 column stream at stream position q.
inline void lamask(const Bytes& d, size_t q, BITMAP* bmp, int width, int height) {
  if (width <= 0 || height <= 0) return;
  Source in(d);
  in.at(q);
  const int right = std::min(width, bmp->w);
  int x = 0, y = 0;
  mask_rows(
      in, ((right + 7) / 8) * height,
      [&](unsigned row) {
        mask_row(bmp, x, y, row, 1);
        if (++y == height) {
          y = 0;
          x += 8;
        }
      },
      [&] { return x >= right; });
}

// The cursor of the EGA run-length pictures, down the columns.
struct ColumnCursor {
  BITMAP* bmp;
  int height;
  int x = 0, y = 0;
  void step() {
    if (++y >= height) {
      y = 0;
      ++x;
    }
  }
  void colour(int c, unsigned run) {
    for (; run; --run, step()) lucas_pixel(bmp, x, y, c);
  }
  void copy_left(unsigned run) {
    for (; run; --run, step()) lucas_copy_left(bmp, x, y);
  }
};

// Pictures of versions 4 and 5.
inline void ega(const Bytes& d, BITMAP* bmp, int width, int height) {
  Source in(d);
  in.le16();
  const unsigned first = in.le16();
  if (in.eof) return;
  in.at(first);
  ColumnCursor cur{bmp, height};
  while (cur.x < width) {
    const int c = in.byte();
    if (in.eof) return;
    if (!(c & 0x80)) {
      unsigned run = (unsigned)c >> 4;
      if (!run) run = (unsigned)in.byte();
      if (in.eof) return;
      cur.colour(c & 0x0F, run);
    } else if (c & 0x40) {
      const int dither = in.byte();
      unsigned run = c & 0x3F;
      if (!run) run = (unsigned)in.byte();
      if (in.eof) return;
      for (unsigned i = 0; i < run; i++)
        cur.colour(i & 1 ? dither & 0x0F : (dither >> 4) & 0x0F, 1);
    } else {
      unsigned run = c & 0x3F;
      if (!run) run = (unsigned)in.byte();
      if (in.eof) return;
      cur.copy_left(run);
    }
  }
}

// Pictures of version 3.
inline void la(const Bytes& d, BITMAP* bmp, int width, int height) {
  Source in(d);
  ColumnCursor cur{bmp, height};
  while (cur.x < width) {
    const int c = in.byte();
    if (in.eof) return;
    unsigned run = (c & 0x80) ? (c & 0x7F) : ((unsigned)c >> 4);
    if (!run) run = (unsigned)in.byte();
    if (in.eof) return;
    if (c & 0x80)
      cur.copy_left(run);
    else
      cur.colour(c & 0x0F, run);
  }
}

// Character cells of versions 1 and 2, painted from the tables that are in
// the room state.
inline int c64_colour(unsigned k) {
  k &= 0x0F;
  return view.c64.checked ? (int)k + 16 : c64table[k];
}

inline void cell(BITMAP* bmp, uint64_t i, uint64_t j, const uint8_t* pattern, const int out[4]) {
  for (int r = 0; r < 8; r++)
    for (int q = 0; q < 8; q++)
      lucas_pixel(bmp, (int)(8 * i) + q, (int)(8 * j) + r,
                  out[(pattern[r] >> (6 - 2 * (q / 2))) & 3]);
}

inline void picture_colours(uint8_t cell_colour, int out[4]) {
  room.colors[3] = cell_colour & 7;
  for (int s = 0; s < 4; s++) out[s] = c64_colour(room.colors[s]);
}

inline void old_back(BITMAP* bmp, unsigned wcells, unsigned hcells) {
  int out[4];
  for (uint64_t i = 0; i < wcells; i++)
    for (uint64_t j = 0; j < hcells; j++) {
      const uint64_t n = i * hcells + j;
      if (n >= sizeof room.picmap) return;
      picture_colours(room.colormap[n], out);
      cell(bmp, i, j, room.charmap + 8u * room.picmap[n], out);
    }
}

inline void old_mask(BITMAP* bmp, unsigned wcells, unsigned hcells) {
  int out[4];
  for (int s = 0; s < 4; s++) out[s] = c64_colour((unsigned)s);
  for (uint64_t i = 0; i < wcells; i++)
    for (uint64_t j = 0; j < hcells; j++) {
      const uint64_t n = i * hcells + j;
      if (n >= sizeof room.maskmap) return;
      cell(bmp, i, j, room.maskchar + 8u * room.maskmap[n], out);
    }
}

// An object's cells from the tables already unpacked into objmap.
inline void old_obj_cells(BITMAP* bmp, unsigned wcells, unsigned hcells) {
  const uint64_t W = wcells, H = hcells, cells = W * H, table = sizeof room.objmap;
  int out[4];
  for (uint64_t i = 0; i < W; i++)
    for (uint64_t j = 0; j < H; j++) {
      const uint64_t n = j * W + i;
      if (n + cells >= table) continue;
      picture_colours(room.objmap[cells + n], out);
      cell(bmp, i, j, room.charmap + 8u * room.objmap[n], out);
    }
  if (!view.mask.checked) return;
  for (int s = 0; s < 4; s++) out[s] = c64_colour((unsigned)s);
  for (uint64_t i = 0; i < W; i++)
    for (uint64_t j = 0; j < H; j++) {
      const uint64_t n = j * W + i;
      if (n + 2 * cells >= table) continue;
      cell(bmp, i, j, room.maskchar + 8u * room.objmap[2 * cells + n], out);
    }
}

}  // namespace reference
