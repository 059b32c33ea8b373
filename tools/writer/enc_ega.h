// Encoders of the EGA run-length pictures: the version 4/5 stream that
// ega_decode reads (a 4-byte header, then codes) and the version 3 stream
// that ladecode reads (codes only). Pictures hold EGA palette indices 0 to
// 15 (only the low four bits are coded); the codes run down the picture
// column by column.
//
// Every method codes the same pixels; they differ in the codes they use, so
// that tests and sample games exercise every code of the decoders.
#pragma once
#include <cstdint>

#include "writer/bytes.h"
#include "writer/writer.h"

namespace writer {

enum EgaMethod {
  EGA_RUNS = 0,  // colour runs only: one-byte codes up to 7 pixels, a count byte beyond
  EGA_LONG,      // as EGA_MIXED, every code in its counted form, after an empty run of each kind
  EGA_COPY,      // colour runs and copies of the left neighbour where they are longer
  EGA_DITHER,    // colour runs and two-colour dithers where they are longer
  EGA_MIXED,     // at each point the longest of colour run, copy and dither
  EGA_METHOD_COUNT
};

// Version 4 and 5 picture, as it stands at the picture's start position:
// word `first_word` (an object's mask offset from the start, a version 5
// room's mask offset; the decoder ignores it), word code offset (4 + gap),
// `gap` filler bytes, then the codes. To point first_word past the codes,
// encode, then set16(bytes, 0, bytes.size()).
Bytes ega_encode(const Picture& pic, int method, uint16_t first_word = 0, unsigned gap = 0);

// Version 3 picture: the codes only, nothing after them. Version 3 has no
// dither code: EGA_DITHER codes like EGA_RUNS, EGA_MIXED like EGA_COPY.
Bytes la_encode(const Picture& pic, int method);

}  // namespace writer
