// VGA strip pictures of versions 7, 8 and 9. The picture is cut into strips
// 8 pixels wide; a table of 32-bit offsets (counted from the start position)
// finds each strip, whose first byte is its method: family = method / 10
// picks raw bytes, the first-order code or the three-bit delta code, and
// method % 10 is the number of bits of a new colour in the bit stream.
#include <allegro.h>

#include <algorithm>

#include "codecs/codecs.h"
#include "codecs/strip_input.h"
#include "gamedata/game.h"
#include "rooms/room.h"

namespace {

// Methods 30-49 (first-order code) and 80-89, 120-129 (three-bit delta code)
// leave the pixels of the room's transparent colour untouched in versions 8
// and 9; every other method is opaque.
bool transparent_method(int m) {
  return (m >= 30 && m <= 49) || (m >= 80 && m <= 89) || (m >= 120 && m <= 129);
}

struct VgaStrip {
  StripInput& in;
  BITMAP* bmp;
  int x0, x1;    // the strip's columns, x0 to x1 - 1
  int height;    // picture height: column-first order turns at this row
  int rows;      // row-first order is done at this row
  int x, y;      // cursor
  uint8_t colour = 0;
  int trans;     // colour left unplotted, or -1
  int idle = 0;  // codes that drew nothing

  VgaStrip(StripInput& i, BITMAP* b, int left, int h, int r, int t)
      : in(i), bmp(b), x0(left), x1(left + 8), height(h), rows(r), x(left), y(0), trans(t) {}

  template <bool ColFirst>
  void put() {
    if (colour != trans) lucas_pixel(bmp, x, y, colour);
    if (ColFirst) {
      if (++y >= height) {
        y = 0;
        ++x;
      }
    } else if (++x >= x1) {
      x = x0;
      ++y;
    }
  }

  template <bool ColFirst>
  bool more() const {
    return ColFirst ? x < x1 : y < rows;
  }

  // Family 0: one byte per pixel, rows first. Always opaque.
  void raw() {
    while (y < rows) {
      colour = (uint8_t)in.byte();
      if (in.eof) return;
      lucas_pixel(bmp, x, y, colour);
      if (++x >= x1) {
        x = x0;
        ++y;
      }
    }
  }

  // Families 1 to 4: "0" same colour, "10" + bits new colour (step +1),
  // "110" colour - step, "111" reverses the step, then colour - step.
  // The first three bits of the accumulator pick the code from a table, so
  // that the colour arithmetic needs no branch per code.
  template <bool ColFirst>
  void first_order(int width_bits) {
    struct Code {
      int8_t len, sign, moves, fresh;
    };
    static const Code codes[8] = {{1, 1, 0, 0}, {2, 1, 0, 1}, {1, 1, 0, 0}, {3, 1, 1, 0},
                                  {1, 1, 0, 0}, {2, 1, 0, 1}, {1, 1, 0, 0}, {3, -1, 1, 0}};
    const unsigned wmask = (1u << width_bits) - 1;
    int step = 1;
    colour = (uint8_t)in.byte();
    if (in.eof) return;
    put<ColFirst>();
    while (more<ColFirst>()) {
      in.fill(2 + 9);
      const uint32_t a = (uint32_t)in.acc;
      const Code& c = codes[a & 7];
      const int len = c.len + (c.fresh ? width_bits : 0);
      if (len > in.avail) return;  // the file ended inside the code
      in.skip(len);
      const int turned = step * c.sign;
      const int moved = colour - turned * c.moves;
      colour = (uint8_t)(c.fresh ? (int)((a >> 2) & wmask) : moved);
      step = c.fresh ? 1 : turned;
      put<ColFirst>();
    }
  }

  // Family 5 and above, rows first: "0" same colour, "10" + bits new colour,
  // "11" + 3 bits d: d = 4 is a run of an 8-bit length, else colour += d - 4.
  // The first five bits of the accumulator pick the code from a table.
  void delta(int width_bits) {
    struct Code {
      int8_t len, add, kind;  // kind 0: add to the colour, 1: new colour, 2: run
    };
    Code codes[32];
    for (int i = 0; i < 32; i++) {
      if (!(i & 1)) {
        codes[i] = {1, 0, 0};
      } else if (!(i & 2)) {
        codes[i] = {(int8_t)(2 + width_bits), 0, 1};
      } else {
        int d = (i >> 2) & 7;
        codes[i] = d == 4 ? Code{13, 0, 2} : Code{5, (int8_t)(d - 4), 0};
      }
    }
    const unsigned wmask = (1u << width_bits) - 1;
    colour = (uint8_t)in.byte();
    if (in.eof) return;
    put<false>();
    while (y < rows) {
      in.fill(2 + 3 + 8);
      const uint32_t a = (uint32_t)in.acc;
      const Code& c = codes[a & 31];
      if (c.len > in.avail) return;  // the file ended inside the code
      in.skip(c.len);
      if (c.kind == 2) {
        // A run may pass the strip's last row: it lands below the picture,
        // where the bitmap's clipping keeps it.
        const unsigned r = (a >> 5) & 0xFF;
        for (unsigned i = 0; i < r; i++) put<false>();
        if (r == 0 && ++idle > 8 * rows + IDLE_SLACK) return;
        continue;
      }
      colour = (uint8_t)(c.kind ? (int)((a >> 2) & wmask) : colour + c.add);
      put<false>();
    }
  }
};

}  // namespace

void vga_decode(FILE* f, BITMAP* bmp, int width, int height) {
  if (!f || !bmp || width < 8 || height <= 0) return;
  const long start = ftell(f);
  if (start < 0) return;
  const long table = start + (version >= 8 ? 8 : 4);
  // Strips wholly right of the bitmap and rows below it cannot show.
  const int strips = std::min(width / 8, (bmp->w + 7) / 8);
  const int rows = std::min(height, bmp->h);
  StripInput in(f);
  for_each_strip(in, start, table, strips, [&](int s, int m) {
    int trans = (version >= 8 && transparent_method(m)) ? room.trans_color : -1;
    VgaStrip st(in, bmp, 8 * s, height, rows, trans);
    int family = m / 10, bits = m % 10;
    if (family == 0)
      st.raw();
    else if (family == 1 || family == 3)
      st.first_order<true>(bits);
    else if (family == 2 || family == 4)
      st.first_order<false>(bits);
    else
      st.delta(bits);
  });
}
