// Mask decoders. A mask is one bit per pixel, coded as rows of 8 pixels (bit
// 7 leftmost) by a byte-oriented run code:
//   0x01-0x7F  that many literal row bytes follow
//   0x00 n     n literal row bytes follow
//   0x81-0xFF  one row byte, repeated (code & 0x7F) times
//   0x80 n     one row byte, repeated n times
// new_mask reads strip masks (versions 4 to 9) with a 16-bit offset table;
// versions 8 and 9 keep one "ZP" block per plane and draw plane p in palette
// index 1 << p, all planes XORed on top of each other. lamask reads the
// version 3 stream, which runs down the 8-pixel columns one after another.
#include <allegro.h>

#include <algorithm>
#include <cstring>

#include "codecs/codecs.h"
#include "codecs/strip_input.h"
#include "gamedata/game.h"
#include "rooms/pixel_runs.h"
#include "rooms/room.h"

namespace {

// Palette indices stop at 255: planes 8 and up have no index of their own
// and are not drawn.
enum { MAX_PLANES = 8 };

// Restores solid drawing on every way out of new_mask.
struct XorMode {
  XorMode() { drawing_mode(DRAW_MODE_XOR, nullptr, 0, 0); }
  ~XorMode() { drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0); }
};

// Reads row codes and hands each row to emit(row) until done() holds before
// a code. A code is completed even past the last row. Codes that give no row
// are counted: more of them than `rows` plus the slack end the walk, as
// does the end of the file.
template <class Emit, class Done>
void mask_rows(StripInput& in, int rows, Emit emit, Done done) {
  const int idle_max = rows + IDLE_SLACK;
  int idle = 0;
  while (!done()) {
    unsigned c = (unsigned)in.byte();
    if (in.eof) return;
    unsigned n = c & 0x7F;
    if (n == 0) n = (unsigned)in.byte();
    if (c & 0x80) {
      unsigned row = (unsigned)in.byte();
      if (in.eof) return;
      for (unsigned i = 0; i < n; i++) emit(row);
    } else {
      for (unsigned i = 0; i < n; i++) {
        unsigned row = (unsigned)in.byte();
        if (in.eof) return;
        emit(row);
      }
    }
    if (in.eof) return;
    if (n == 0 && ++idle > idle_max) return;
  }
}

// Rows of mask bits down one 8-pixel column, plotted a buffer at a time.
struct MaskColumn {
  enum { CHUNK = 1024 };
  PixelRuns& out;
  int x, y;   // where the first row in buf lands
  int value;  // the colour of a set bit; a clear one is colour 0
  int n = 0;  // rows in buf
  uint8_t buf[CHUNK];

  MaskColumn(PixelRuns& o, int left, int colour) : out(o), x(left), y(0), value(colour) {}

  void put(unsigned row) {
    buf[n++] = (uint8_t)row;
    if (n == CHUNK) flush();
  }
  void flush() {
    out.bits_down(x, y, buf, n, value, 0);
    y += n;
    n = 0;
  }
  int rows() const { return y + n; }
};

// Bytes between the mask's position and its strip table.
int table_lead() {
  if (version >= 8) return 8;
  if (version == 6) return 4;
  if (version == 5 || version == 7) return 2;
  return 0;
}

}  // namespace

void new_mask(FILE* f, int32_t position, BITMAP* bmp, int width, int height) {
  if (!f || !bmp || width <= 0 || height <= 0 || position < 0) return;
  const bool planes = version >= 8;
  const int lead = table_lead();
  // Strips wholly right of the bitmap and rows below it cannot show.
  const int strips = std::min((width + 7) / 8, (bmp->w + 7) / 8);
  const int rows = std::min(height, bmp->h);
  StripInput in(f);
  XorMode xor_mode;
  PixelRuns out;
  pixel_runs_start(out, bmp);
  long q = position;
  for (int p = 0; p < MAX_PLANES; p++) {
    uint32_t size = 0;
    if (planes) {
      if (!in.seek(q + 4)) return;
      size = flip(in.le32());
      // A block shorter than its own header would lead back onto itself.
      if (in.eof || size < 8 || size < (uint32_t)(width / 8)) return;
    }
    const int value = 1 << p;
    // The table is read a slice at a time rather than seeking back to it
    // for every strip.
    enum { SLICE = 256 };
    uint16_t offsets[SLICE];
    for (int k0 = 0; k0 < strips; k0 += SLICE) {
      if (!in.seek(q + lead + 2L * k0)) return;
      int n = 0;
      while (n < SLICE && k0 + n < strips) {
        unsigned offset = in.le16();
        if (in.eof) break;  // the table runs past the end of the file
        offsets[n++] = (uint16_t)offset;
      }
      const bool table_ended = in.eof;
      for (int i = 0; i < n; i++) {
        if (offsets[i] == 0) continue;  // an empty strip keeps what the bitmap held
        if (!in.seek(q + (long)offsets[i])) continue;
        MaskColumn col(out, 8 * (k0 + i), value);
        mask_rows(
            in, rows, [&](unsigned row) { col.put(row); }, [&] { return col.rows() >= rows; });
        col.flush();
      }
      if (table_ended) break;
    }
    if (!planes) return;
    if (!in.seek(q + (long)size)) return;
    char tag[4];
    for (char& c : tag) c = (char)in.byte();
    if (in.eof || memcmp(tag, "ZP", 2) != 0) return;
    q += (long)size;
  }
}

void lamask(FILE* f, int32_t position, BITMAP* bmp, int width, int height) {
  if (!f || !bmp || width <= 0 || height <= 0 || position < 0) return;
  // Columns wholly right of the bitmap cannot show; the stream ends there.
  const int right = std::min(width, bmp->w);
  StripInput in(f);
  if (!in.seek(position)) return;
  PixelRuns out;
  pixel_runs_start(out, bmp);
  MaskColumn col(out, 0, 1);
  mask_rows(
      in, ((right + 7) / 8) * height,
      [&](unsigned row) {
        col.put(row);
        if (col.rows() == height) {
          col.flush();
          col.x += 8;
          col.y = 0;
        }
      },
      [&] { return col.x >= right; });
  col.flush();
}
