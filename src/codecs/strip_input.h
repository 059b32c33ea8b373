// Byte and bit input shared by the strip codecs (VGA strips, version 6
// strips, strip masks). Every byte comes through the XOR-keyed reader. The
// reader answers 0 once the file has run out, so a decoder loop that only
// looked at the values could spin on those zeros for ever; StripInput notes
// the end of the file instead, and the decoders stop at the first byte that
// is not there.
//
// Bits are taken least significant first, eight from each byte. They are
// kept in an accumulator that is topped up a byte at a time, so that a
// decoder can look at a whole code at once: fill(n), then peek at `acc`,
// then skip(length). A code longer than `avail` after fill ran into the end
// of the file. Topping up reads a few bytes ahead of the code being decoded,
// so the file position after a decoder is not where its last code ended;
// every strip seeks to its own data, and nothing else depends on it.
#pragma once
#include <cstdint>
#include <cstdio>

#include "gamedata/reader.h"

// Codes that draw nothing (runs of length 0, register loads) are allowed up
// to the strip's pixel count plus this slack. More of them do not come from
// a picture: they end the strip, so that a file full of them costs time by
// the picture's size, not by the file's.
enum { IDLE_SLACK = 256 };

struct StripInput {
  FILE* f;
  bool eof = false;    // a byte or bits asked for were not there
  bool ended = false;  // the file has no more bytes to top up from
  uint64_t acc = 0;  // bits not yet taken, the next one lowest
  int avail = 0;     // how many bits acc holds, at most 56
  long pos = -1;     // file position of the byte after those in acc; -1 unknown

  explicit StripInput(FILE* file) : f(file) {}

  // The next byte. Bits left of a partly used byte are dropped; whole bytes
  // already in the accumulator come first.
  int byte() {
    if (avail >= 8) {
      skip(avail % 8);
      int c = (int)(acc & 0xFF);
      skip(8);
      return c;
    }
    acc = 0;
    avail = 0;
    int c = file_byte();
    if (ended) eof = true;
    return c;
  }

  // Little-endian numbers; eof tells whether they were there.
  unsigned le16() {
    unsigned lo = (unsigned)byte();
    return lo | (unsigned)byte() << 8;
  }
  uint32_t le32() {
    uint32_t lo = le16();
    return lo | (uint32_t)le16() << 16;
  }

  bool at_end() const {
#ifdef __GLIBC__
    return feof_unlocked(f) != 0;
#else
    return feof(f) != 0;
#endif
  }

  // Makes at least n bits (n <= 48) available while the file has bytes.
  // It tops up to more than 48 at once, so that a decoder asks the file for
  // bytes in bursts rather than once per code.
  void fill(int n) {
    if (avail >= n) return;
    while (avail <= 48) {
      int c = file_byte();
      if (ended) return;
      acc |= (uint64_t)c << avail;
      avail += 8;
    }
  }

  void skip(int n) {
    acc >>= n;
    avail -= n;
  }

  // n bits (n <= 32) as a number, least significant bit first; sets eof
  // when the file has fewer.
  unsigned bits(int n) {
    fill(n);
    if (avail < n) {
      eof = true;
      return 0;
    }
    unsigned v = (unsigned)(acc & ((1ull << n) - 1));
    skip(n);
    return v;
  }

  // Positions the input at target, with a fresh byte for the bits. A position
  // among the bytes read ahead into the accumulator is served from there
  // (strips usually follow one another); a position that cannot be reached
  // counts as the end of the file.
  bool seek(long target) {
    const long whole = avail / 8;
    if (pos >= 0 && target <= pos && target >= pos - whole) {
      skip(avail - 8 * (int)(pos - target));
      eof = false;
      return true;
    }
    acc = 0;
    avail = 0;
    eof = ended = target < 0 || fseek(f, target, SEEK_SET) != 0;
    pos = eof ? -1 : target;
    return !eof;
  }

 private:
  // The end test is only needed when the reader answered 0.
  int file_byte() {
    int c = lucas_read_char(f);
    if (c == 0 && at_end()) {
      ended = true;
      return 0;
    }
    if (pos >= 0) pos++;
    return c;
  }
};

// The strip loop of the strip pictures: strip s's data lies at `start` plus
// the 32-bit offset in entry s of the table at `table`, and begins with its
// method byte. For each strip below `strips` whose entry and method byte are
// there, decode(s, method) is called with the input just after the method
// byte. The table is read a slice at a time, so that strips stored one after
// another are read without seeking back to it; a table cut short by the end
// of the file ends the picture.
template <class Decode>
void for_each_strip(StripInput& in, long start, long table, int strips, Decode decode) {
  enum { SLICE = 256 };
  uint32_t offsets[SLICE];
  for (int s0 = 0; s0 < strips; s0 += SLICE) {
    if (!in.seek(table + 4L * s0)) return;
    int n = 0;
    while (n < SLICE && s0 + n < strips) {
      uint32_t offset = in.le32();
      if (in.eof) break;
      offsets[n++] = offset;
    }
    const bool table_ended = in.eof;
    for (int i = 0; i < n; i++) {
      if (!in.seek(start + (long)offsets[i])) continue;
      int method = in.byte();
      if (!in.eof) decode(s0 + i, method);
    }
    if (table_ended) return;
  }
}
