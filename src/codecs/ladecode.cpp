// Pictures of version 3: run-length codes straight from the start position,
// column by column: colour runs and copies of the left neighbour. The
// object's mask follows the codes directly, so the decoder reads exactly its
// own bytes and leaves the file just after the last one.
#include <cstdio>

#include "codecs/codecs.h"
#include "codecs/column_runs.h"
#include "gamedata/reader.h"

void ladecode(FILE* f, BITMAP* bmp, int width, int height) {
  if (!f || !bmp) return;
  ColumnRuns cur(bmp, height);
  while (cur.x < width) {
    int c = lucas_read_char(f);
    if (at_end(f)) return;
    unsigned run = (c & 0x80) ? (c & 0x7F) : ((unsigned)c >> 4);
    if (!run) {
      run = lucas_read_char(f);
      if (at_end(f)) return;
    }
    if (c & 0x80)
      cur.copy_left(run);
    else
      cur.colour(c & 0x0F, run);
  }
}
