// Encoders for masks: one bit per pixel (a nonzero palette index of the
// Picture is a set bit), coded as rows of 8 pixels, bit 7 leftmost, with the
// run code that new_mask and lamask read:
//   0x01-0x7F literal rows, 0x00 n literal rows, 0x81-0xFF repeated row,
//   0x80 n repeated row.
#pragma once
#include <vector>

#include "writer/writer.h"

namespace writer {

enum : int {
  MASK_SHORT = 0,    // the one-byte forms: literal 0x01-0x7F, repeat 0x81-0xFF
  MASK_LONG = 1,     // the counted forms 0x00 n and 0x80 n
  MASK_LITERAL = 2,  // literal rows only (0x01-0x7F)
  MASK_VARY = -1,    // the three in turn, strip by strip (lamask: run by run)
};

// A strip mask as new_mask reads it from its position Q: the lead bytes of
// the version (0 in version 4, 2 in 5 and 7, 4 in 6; in 8 and 9 the block
// header: `tag`, which must begin with "ZP", and the big-endian size), then
// one 16-bit offset per started strip (8k < width) counted from Q, then the
// row codes. A strip without a set bit gets offset 0 and no codes. The
// offsets are 16-bit: the result must stay below 64 KiB (std::length_error).
Bytes encode_mask(const Picture& mask, int version, int method = MASK_VARY,
                  const char* tag = "ZP01");

// Planes of versions 8 and 9: blocks "ZP01", "ZP02", ... one after another.
Bytes encode_mask_planes(const std::vector<Picture>& planes, int method = MASK_VARY);

// The version 3 column stream: the rows of column 0 (pixels 0 to 7) from
// the top down, then column 1, ...; codes run on across columns.
Bytes encode_lamask(const Picture& mask, int method = MASK_VARY);

// Versions 5 to 7: the picture with its mask right behind it, and the mask's
// offset from the picture's start in the picture's bytes 0-1.
Bytes attach_mask(const Bytes& picture, const Bytes& mask);

}  // namespace writer
