// A reader over one resource of the open game file: it reads through the
// XOR-keyed reader and refuses every byte at or past the resource's end or
// the end of the file. Once it has refused a byte, `out` stays set and every
// further read gives 0, so the walks over resource data stop there.
#pragma once
#include <cstdio>

#include "gamedata/reader.h"

struct BoundedReader {
  FILE* f;
  long pos;
  long end;
  bool out = false;

  BoundedReader(FILE* file, long at, long end_pos) : f(file), pos(at), end(end_pos) {
    if (!f || at < 0 || fseek(f, at, SEEK_SET) != 0) out = true;
  }

  int byte() {
    if (out || pos >= end) {
      out = true;
      return 0;
    }
    int c = lucas_read_char(f);
    if (feof(f)) {
      out = true;
      return 0;
    }
    pos++;
    return c;
  }

  unsigned word() {
    unsigned lo = (unsigned)byte();
    unsigned hi = (unsigned)byte();
    return lo | (hi << 8);
  }

  unsigned long dword() {
    unsigned long lo = word();
    unsigned long hi = word();
    return lo | (hi << 16);
  }
};
