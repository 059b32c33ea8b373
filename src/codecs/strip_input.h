// Byte and bit input shared by the strip codecs (VGA strips, version 6
// strips, strip masks). Every byte comes through the XOR-keyed reader. The
// reader answers 0 once the file has run out, so a decoder loop that only
// looked at the values could spin on those zeros for ever; StripInput notes
// the end of the file instead, and the decoders stop at the first byte that
// is not there.
#pragma once
#include <cstdio>

#include "gamedata/reader.h"

// Codes that draw nothing (runs of length 0, register loads) are allowed up
// to the strip's pixel count plus this slack. More of them do not come from
// a picture: they end the strip, so that a file full of them costs time by
// the picture's size, not by the file's.
enum { IDLE_SLACK = 256 };

struct StripInput {
  FILE* f;
  bool eof = false;
  unsigned cur = 0;      // byte the bits are taken from
  unsigned mask = 0x80;  // bit last taken; 0x80 makes the next bit fetch a byte

  explicit StripInput(FILE* file) : f(file) {}

  // The end test is only needed when the reader answered 0.
  int byte() {
    int c = lucas_read_char(f);
    if (c == 0 && at_end()) eof = true;
    return c;
  }

  bool at_end() const {
#ifdef __GLIBC__
    return feof_unlocked(f) != 0;
#else
    return feof(f) != 0;
#endif
  }

  // The next bit, least significant first; a fresh byte every eight bits.
  unsigned bit() {
    mask <<= 1;
    if (mask == 0x100) {
      cur = (unsigned)byte();
      mask = 1;
    }
    return (cur & mask) != 0;
  }

  // n bits as a number, least significant bit first.
  unsigned bits(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; i++) v |= bit() << i;
    return v;
  }

  // A new strip starts with a fresh byte for its bits.
  void reset_bits() { mask = 0x80; }

  // Positions the file; a position that cannot be reached counts as the end.
  bool seek(long pos) {
    eof = pos < 0 || fseek(f, pos, SEEK_SET) != 0;
    return !eof;
  }
};
