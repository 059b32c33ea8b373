// Small helpers shared by the room loaders and renderers.
#pragma once
#include <cstdint>
#include <cstdio>

#include "gamedata/game.h"
#include "gamedata/reader.h"
#include "rooms/room.h"

// Reads a NUL-terminated name into dst (NAME_SIZE bytes): at most 79
// characters are kept, the rest of a longer name is read past up to its NUL.
// Stops at the end of the file. Returns the number of characters kept.
inline unsigned read_room_name(FILE* f, char* dst) {
  unsigned n = 0;
  for (;;) {
    int c = lucas_read_char(f);
    if (feof(f) || c == 0) break;
    if (n < NAME_SIZE - 1) dst[n++] = (char)c;
  }
  dst[n] = 0;
  return n;
}

// One coordinate of a walking box corner (versions 4 to 9): a signed 16-bit
// word, so that a corner may lie left of or above the room (-32000, say).
inline int32_t read_box_corner(FILE* f) { return (int16_t)lucas_read_int(f); }

// Seeks to an absolute position given as a 64-bit value; positions that do
// not fit a long land at the end of the file, so the next read reports EOF.
inline void seek_to(FILE* f, int64_t pos) {
  if (pos < 0) pos = 0;
  if (pos > 0x7FFFFFFFLL) {
    fseek(f, 0, SEEK_END);
    return;
  }
  fseek(f, (long)pos, SEEK_SET);
}

// The room of catalogue entry `index` (the room shown for it), or -1 when the
// index names no entry. Entries keep the full room number in `room`; the
// `number` of a room entry holds only its low 8 bits.
inline int catalogue_room(int index) {
  if (index < 0 || index >= (int)resource_count) return -1;
  return (int)resource_list[index].room;
}

// Reads 256 palette entries of red, green and blue into pal; false, with
// pal untouched, when the file ends before them.
inline bool read_palette(FILE* f, PalEntry* pal) {
  uint8_t rgb[768];
  for (uint8_t& c : rgb) c = (uint8_t)lucas_read_char(f);
  if (feof(f)) return false;
  for (int i = 0; i < 256; i++) pal[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 0};
  return true;
}
