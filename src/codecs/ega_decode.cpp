// Pictures of versions 4 and 5: a 4-byte header, then run-length codes down
// the picture column by column: colour runs, copies of the left neighbour
// and two-colour dithers.
#include <cstdio>

#include "codecs/codecs.h"
#include "codecs/column_runs.h"
#include "gamedata/reader.h"

void ega_decode(FILE* f, BITMAP* bmp, int width, int height) {
  if (!f || !bmp) return;
  lucas_read_int(f);  // the mask's offset, not the picture's business
  unsigned first = lucas_read_int(f);
  if (at_end(f)) return;
  // The code offset counts from the picture's start, 4 header bytes already read.
  if (first != 4 && fseek(f, (long)first - 4, SEEK_CUR) != 0) return;

  ColumnRuns cur(bmp, height);
  // The column test comes before each code only: the run in progress when
  // the last column fills is completed (at most 255 pixels past it).
  while (cur.x < width) {
    int c = lucas_read_char(f);
    if (at_end(f)) return;
    if (!(c & 0x80)) {
      unsigned run = (unsigned)c >> 4;
      if (!run) {
        run = lucas_read_char(f);
        if (at_end(f)) return;
      }
      cur.colour(c & 0x0F, run);
    } else if (c & 0x40) {
      int d = lucas_read_char(f);
      unsigned run = c & 0x3F;
      if (!run) run = lucas_read_char(f);
      if (at_end(f)) return;
      cur.dither(d, run);
    } else {
      unsigned run = c & 0x3F;
      if (!run) {
        run = lucas_read_char(f);
        if (at_end(f)) return;
      }
      cur.copy_left(run);
    }
  }
}
