// VGA strip pictures of versions 7, 8 and 9. The picture is cut into strips
// 8 pixels wide; a table of 32-bit offsets (counted from the start position)
// finds each strip, whose first byte is its method: family = method / 10
// picks raw bytes, the first-order code or the three-bit delta code, and
// method % 10 is the number of bits of a new colour in the bit stream.
#include <allegro.h>

#include <algorithm>

#include "codecs/codecs.h"
#include "codecs/pixel_codes.h"
#include "codecs/strip_input.h"
#include "codecs/strip_output.h"
#include "gamedata/game.h"
#include "rooms/pixel_runs.h"
#include "rooms/room.h"

namespace {

// Methods 30-49 (first-order code) and 80-89, 120-129 (three-bit delta code)
// leave the pixels of the room's transparent colour untouched in versions 8
// and 9; every other method is opaque.
bool transparent_method(int m) {
  return (m >= 30 && m <= 49) || (m >= 80 && m <= 89) || (m >= 120 && m <= 129);
}

// Family 0: one byte per pixel, rows first, `total` pixels.
void raw_strip(StripInput& in, const StripOutput& out, long total) {
  enum { CHUNK = 4096 };
  uint8_t buf[CHUNK];
  for (long done = 0; done < total;) {
    const int want = (int)std::min<long>(CHUNK, total - done);
    const int n = in.bytes(buf, want);
    out.list(done, buf, n);
    done += n;
    if (n < want) return;
  }
}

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
  PixelRuns px;
  pixel_runs_start(px, bmp);
  for_each_strip(in, start, table, strips, [&](int s, int m) {
    const int family = m / 10, bits = m % 10;
    const bool columns = family == 1 || family == 3;
    const int trans = (version >= 8 && transparent_method(m)) ? room.trans_color : -1;
    const StripOutput out{px, 8 * s, height, columns, trans};
    // Rows first, the strip is done below the bitmap's last row; columns
    // first, every column is decoded to the picture's last row.
    const long total = 8L * (columns ? height : rows);
    if (family == 0)
      raw_strip(in, out, total);
    else if (family <= 4)
      decode_strip_codes(in, out, total, VgaFirstOrderCodes{bits});
    else
      decode_strip_codes(in, out, total, VgaDeltaCodes{bits, 8 * rows + IDLE_SLACK});
  });
}
