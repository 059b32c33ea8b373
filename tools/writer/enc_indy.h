// Encoder for the strip pictures of version 6: a picture of palette indices
// becomes the bytes that indy_decode reads from its start position. Each
// strip of 8 columns is filled column by column with one of the methods
// 1 (raw), 2 (run pairs), 3 (nibble code), 4 (local palette) and
// 7 (first-order delta code).
#pragma once
#include "writer/writer.h"

namespace writer {

enum : int {
  INDY_VARY = -1,      // each strip another of the five methods, in turn
  INDY_SMALLEST = -2,  // each strip the method that gives the fewest bytes
};

// One strip (columns 8s to 8s + 7) coded with method 1, 2, 3, 4 or 7,
// method byte first. Every method codes every strip.
Bytes encode_indy_strip(const Picture& pic, unsigned s, int method);

// The whole picture: 4 lead bytes (bytes 0-1 left 0 for the mask offset,
// see attach_mask), one 32-bit offset per whole strip counted from the
// start, then the strips (equal strips share one copy). `method` is 1, 2,
// 3, 4, 7, INDY_VARY or INDY_SMALLEST.
Bytes encode_indy(const Picture& pic, int method = INDY_VARY);

}  // namespace writer
