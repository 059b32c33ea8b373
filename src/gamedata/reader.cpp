/*
 * Undoes the XOR scrambling byte by byte and works out which file holds a room. The wider readers
 * are built on lucas_read_char, so they use whatever key lucas_crypt holds when they are called.
 * open_room and check_room share one name builder, which overwrites the global `file` on each
 * call.
 */
#include "gamedata/reader.h"

#include <cstring>

#include "gamedata/game.h"

uint8_t lucas_crypt = CLASSIC_KEY;
uint8_t old_crypt = CLASSIC_KEY;
FILE* fin = nullptr;
char file[KV_PATH];

int lucas_read_char(FILE* f) {
  if (!f) return 0;
  int c = getc_unlocked(f);
  if (c == EOF) return 0;
  return (c ^ lucas_crypt) & 0xFF;
}

unsigned lucas_read_int(FILE* f) {
  // Low byte first, in separate statements: C++ does not fix the order in which two calls inside
  // one expression run.
  unsigned lo = lucas_read_char(f);
  unsigned hi = lucas_read_char(f);
  return lo | (hi << 8);
}

uint32_t lucas_read_long(FILE* f) {
  uint32_t b0 = lucas_read_char(f);
  uint32_t b1 = lucas_read_char(f);
  uint32_t b2 = lucas_read_char(f);
  uint32_t b3 = lucas_read_char(f);
  return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}

void lucas_read_head(FILE* f, char* buffer, int n) {
  for (int i = 0; i < n; i++) buffer[i] = (char)lucas_read_char(f);
  // The buffer needs room for n + 1 bytes.
  buffer[n] = 0;
}

uint32_t flip(uint32_t x) {
  return (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24);
}

uint32_t loff_position(uint32_t stored, long file_length) {
  // In a file of 0x800000 bytes, a stored 0x01000010 lies past the end and becomes 0x10.
  if (file_length > 0 && stored < (unsigned long)file_length) return stored;
  return stored & 0xFFFFFFu;
}

// Builds the room file's name into `file`; false when it does not fit.
static bool room_file_name(unsigned room) {
  int n;
  // A room past the table gets disk 0 rather than a read out of bounds.
  unsigned disk = room < TABLE_SLOTS ? idx.rooms[room] : 0;
  if (version == 8 || version == 9)
    n = snprintf(file, sizeof file, "%s%s.%c%c%u", game_dir, game_name, pre[0], pre[1], disk);
  else if (version <= 4 || version == 6)
    n = snprintf(file, sizeof file, "%s%.2u.LFL", game_dir, room);
  else
    n = snprintf(file, sizeof file, "%sDISK%.2u.LEC", game_dir, disk);
  return n >= 0 && (size_t)n < sizeof file;
}

FILE* open_room(unsigned room) {
  if (!room_file_name(room)) return nullptr;
  return kv_open_read(file);
}

int check_room(unsigned room) {
  if ((version <= 4 || version == 6) && room > 97) return 0;
  if (!room_file_name(room)) return 0;
  char real[KV_PATH];
  return kv_resolve(file, real, sizeof real) ? 1 : 0;
}
