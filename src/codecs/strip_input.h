// Byte and bit input shared by the strip codecs (VGA strips, version 6
// strips, strip masks). The bytes are read from the game file a block at a
// time and the file's XOR key (lucas_crypt) undone on the block, as the
// game file reader does byte by byte. A decoder loop that only looked at
// the values could spin for ever on a file that has run out; StripInput
// notes the end of the file instead, and the decoders stop at the first
// byte that is not there.
//
// Bits are taken least significant first, eight from each byte. They are
// kept in an accumulator that is topped up a byte at a time, so that a
// decoder can look at a whole code at once: fill(n), then peek at `acc`,
// then skip(length). A code longer than `avail` after fill ran into the end
// of the file. Reading ahead leaves the file position beyond the last code
// decoded; every strip seeks to its own data, and nothing else depends on
// it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gamedata/reader.h"

// Codes that draw nothing (runs of length 0, register loads) are allowed up
// to the strip's pixel count plus this slack. More of them do not come from
// a picture: they end the strip, so that a file full of them costs time by
// the picture's size, not by the file's.
enum { IDLE_SLACK = 256 };

struct StripInput {
  enum { BLOCK = 512 };
  FILE* f;
  bool eof = false;    // a byte or bits asked for were not there
  bool ended = false;  // the file has no more bytes to top up from
  uint64_t acc = 0;  // bits not yet taken, the next one lowest
  int avail = 0;     // how many bits acc holds, at most 63
  // File position of the byte after those in acc (-1: unknown, before the
  // first seek), which is where block[next] was read from.
  long pos = -1;
  int next = 0, have = 0;  // block[next] to block[have - 1] follow acc
  uint8_t block[BLOCK];

  explicit StripInput(FILE* file) : f(file) {}

  // The next byte. Bits left of a partly used byte are dropped; whole bytes
  // already in the accumulator come first.
  int byte() {
    if (!avail && next < have) {  // the usual case: straight from the block
      if (pos >= 0) pos++;
      return block[next++];
    }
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

  // Up to n bytes into d, as n calls of byte() would give them; answers how
  // many were there (fewer than n: the file ended, and eof is set).
  int bytes(uint8_t* d, int n) {
    int got = 0;
    if (avail >= 8) {
      skip(avail % 8);
      for (; got < n && avail >= 8; got++) {
        d[got] = (uint8_t)(acc & 0xFF);
        skip(8);
      }
    }
    acc = 0;
    avail = 0;
    while (got < n) {
      if (next == have && !refill()) {
        eof = true;
        break;
      }
      const int k = std::min(n - got, have - next);
      memcpy(d + got, block + next, (size_t)k);
      next += k;
      got += k;
      if (pos >= 0) pos += k;
    }
    return got;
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

  // Makes at least n bits (n <= 48) available while the file has bytes.
  // It tops up to more than 48 at once, so that a decoder asks for bytes in
  // bursts rather than once per code.
  void fill(int n) {
    if (avail >= n) return;
    if (have - next >= 8 && avail <= 48) {
      // Whole bytes while they all fit, (63 - avail) / 8 of them, from one
      // load of eight; the bits above them stay clear.
      const int k = (63 - avail) / 8;
      uint64_t v;
      memcpy(&v, block + next, 8);
      acc |= (v << avail) & ((1ull << (avail + 8 * k)) - 1);
      next += k;
      avail += 8 * k;
      if (pos >= 0) pos += k;
      return;
    }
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
  // among the bytes already read (strips usually follow one another) is
  // served from them; a position that cannot be reached counts as the end
  // of the file.
  bool seek(long target) {
    if (pos >= 0 && target >= pos - avail / 8 && target <= pos + (have - next)) {
      if (target <= pos) {
        skip(avail - 8 * (int)(pos - target));
      } else {
        acc = 0;
        avail = 0;
        next += (int)(target - pos);
        pos = target;
      }
      eof = false;
      return true;
    }
    acc = 0;
    avail = 0;
    next = have = 0;
    eof = ended = target < 0 || fseek(f, target, SEEK_SET) != 0;
    pos = eof ? -1 : target;
    return !eof;
  }

 private:
  int file_byte() {
    if (next == have && !refill()) return 0;
    if (pos >= 0) pos++;
    return block[next++];
  }

  // The next block from the file, the key undone; false at the end of the
  // file (or a read error), which ends the input.
  bool refill() {
    next = have = 0;
    if (ended) return false;
#ifdef __GLIBC__
    const size_t n = fread_unlocked(block, 1, BLOCK, f);
#else
    const size_t n = fread(block, 1, BLOCK, f);
#endif
    if (n == 0) {
      ended = true;
      return false;
    }
    const uint8_t key = lucas_crypt;
    for (size_t i = 0; i < n; i++) block[i] ^= key;
    have = (int)n;
    return true;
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
