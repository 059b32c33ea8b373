// Character-cell pictures of versions 1 and 2: the byte run-length decoder
// that unpacks the cell tables, and the painters that turn the tables into
// pixels.
#include <allegro.h>

#include <cstdint>
#include <cstdio>

#include "codecs/codecs.h"
#include "codecs/column_runs.h"
#include "gamedata/reader.h"
#include "gamedata/view.h"
#include "rooms/pixel_runs.h"
#include "rooms/room.h"

// Stream: four table bytes, then codes until `length` bytes are out. A final
// run may go past `length`; whatever would fall at or beyond `capacity` is
// read from the file but stored nowhere.
void old_decode(FILE* f, uint8_t* table, unsigned length, unsigned capacity) {
  if (!f) return;
  uint8_t t[4];
  for (auto& v : t) v = (uint8_t)lucas_read_char(f);
  if (at_end(f)) return;
  if (!table) capacity = 0;

  uint64_t pos = 0;
  auto store = [&](uint8_t v, unsigned n) {
    for (; n; --n, ++pos)
      if (pos < capacity) table[pos] = v;
  };
  while (pos < length) {
    int c = lucas_read_char(f);
    if (at_end(f)) return;
    if (c < 0x40) {
      for (int n = c + 1; n; --n) {
        int v = lucas_read_char(f);
        if (at_end(f)) return;
        store((uint8_t)v, 1);
      }
    } else if (c < 0x80) {
      int v = lucas_read_char(f);
      if (at_end(f)) return;
      store((uint8_t)v, (c & 0x3F) + 1);
    } else {
      store(t[(c >> 5) & 3], (c & 0x1F) + 1);
    }
  }
}

// Palette index of C64 colour k: the C64 colours themselves with "&C64
// Palette" on, their nearest EGA colours otherwise. Only the low four bits
// count, so damaged colour bytes stay within both tables.
static int c64_colour(unsigned k) {
  k &= 0x0F;
  return view.c64.checked ? (int)k + 16 : c64table[k];
}

// Cells painted down one column of cells, from the top, a buffer of them at
// a time. In a cell each pattern byte is one pixel row of four 2-bit
// selectors, leftmost in bits 7-6, each covering two pixels.
struct CellColumn {
  enum { CELLS = 64 };
  PixelRuns& out;
  int x, y = 0;  // the top left pixel of the first cell in buf
  int n = 0;     // cells in buf
  uint8_t buf[CELLS * 64];

  CellColumn(PixelRuns& o, uint64_t i) : out(o), x((int)(i * 8)) {}
  ~CellColumn() { flush(); }

  void cell(const uint8_t* pattern, const int colours[4]) {
    uint8_t* d = buf + 64 * n;
    for (int r = 0; r < 8; ++r, d += 8) {
      const unsigned b = pattern[r];
      for (int q = 0; q < 8; q += 2) d[q] = d[q + 1] = (uint8_t)colours[(b >> (6 - q)) & 3];
    }
    if (++n == CELLS) flush();
  }
  void flush() {
    out.rows_of_8(x, y, buf, 8 * n);
    y += 8 * n;
    n = 0;
  }
};

// Colours of a picture cell whose own colour (selector 3) comes from the
// cell's colour byte; the byte's low three bits count.
static void picture_colours(uint8_t cell_colour, int out[4]) {
  room.colors[3] = cell_colour & 7;
  for (int s = 0; s < 4; ++s) out[s] = c64_colour(room.colors[s]);
}

static void mask_colours(int out[4]) {
  for (int s = 0; s < 4; ++s) out[s] = c64_colour((unsigned)s);
}

constexpr uint64_t CELL_TABLE = sizeof room.picmap, OBJ_TABLE = sizeof room.objmap;

// The room tables are stored column by column; cells beyond the tables'
// capacity are not painted.
void old_back(FILE*, BITMAP* bmp, unsigned wcells, unsigned hcells) {
  if (!bmp) return;
  PixelRuns px;
  pixel_runs_start(px, bmp);
  int out[4];
  for (uint64_t i = 0; i < wcells; ++i) {
    CellColumn col(px, i);
    for (uint64_t j = 0; j < hcells; ++j) {
      uint64_t n = i * hcells + j;
      if (n >= CELL_TABLE) return;
      picture_colours(room.colormap[n], out);
      col.cell(room.charmap + 8u * room.picmap[n], out);
    }
  }
}

void old_mask(FILE*, BITMAP* bmp, unsigned wcells, unsigned hcells) {
  if (!bmp) return;
  PixelRuns px;
  pixel_runs_start(px, bmp);
  int out[4];
  mask_colours(out);
  for (uint64_t i = 0; i < wcells; ++i) {
    CellColumn col(px, i);
    for (uint64_t j = 0; j < hcells; ++j) {
      uint64_t n = i * hcells + j;
      if (n >= CELL_TABLE) return;
      col.cell(room.maskchar + 8u * room.maskmap[n], out);
    }
  }
}

// An object's three tables, each W x H bytes stored row by row: character
// numbers, cell colours, mask character numbers. A cell whose entries lie
// beyond `objmap` is not painted.
void old_obj(FILE* f, BITMAP* bmp, unsigned wcells, unsigned hcells) {
  const uint64_t W = wcells, H = hcells, cells = W * H;
  const uint64_t want = cells * 3;
  old_decode(f, room.objmap, want > UINT32_MAX ? UINT32_MAX : (unsigned)want, OBJ_TABLE);
  if (!bmp || !cells) return;
  PixelRuns px;
  pixel_runs_start(px, bmp);

  // Only cells with j * W + i < OBJ_TABLE can have entries in the table.
  const uint64_t wmax = W < OBJ_TABLE ? W : OBJ_TABLE;
  const uint64_t hlim = (OBJ_TABLE + W - 1) / W;
  const uint64_t hmax = H < hlim ? H : hlim;
  int out[4];
  // Cells are painted from the top of each column down; the table ends a
  // column's run of them.
  for (uint64_t i = 0; i < wmax; ++i) {
    CellColumn col(px, i);
    for (uint64_t j = 0; j < hmax; ++j) {
      uint64_t n = j * W + i;
      if (n + cells >= OBJ_TABLE) break;
      picture_colours(room.objmap[cells + n], out);
      col.cell(room.charmap + 8u * room.objmap[n], out);
    }
  }
  if (!view.mask.checked) return;
  mask_colours(out);
  for (uint64_t i = 0; i < wmax; ++i) {
    CellColumn col(px, i);
    for (uint64_t j = 0; j < hmax; ++j) {
      uint64_t n = j * W + i;
      if (n + 2 * cells >= OBJ_TABLE) break;
      col.cell(room.maskchar + 8u * room.objmap[2 * cells + n], out);
    }
  }
}
