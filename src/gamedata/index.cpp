// The three resource index loaders: the classic index of versions 1 to 4,
// the small-block index of 5 to 7 and the big-block index of 8 and 9. Each
// reads its file into the index tables and closes it. Every walk stops at the
// end of the file and at a block whose size is smaller than its header;
// entries beyond a table's capacity are read past and dropped.
#include <cstring>

#include "gamedata/game.h"

// Counts of the classic index where versions 1 and 2 store none.
struct ClassicCounts {
  unsigned objects, rooms, costumes, scripts, sounds;
};
static const ClassicCounts V1_COUNTS = {800, 55, 35, 200, 100};
static const ClassicCounts V2_COUNTS = {775, 61, 37, 155, 120};

static bool index_path(char* out, size_t size, const char* name) {
  int n = snprintf(out, size, "%s%s", game_dir, name);
  return n >= 0 && (size_t)n < size;
}

static void skip(FILE* f, long n) {
  if (n > 0) fseek(f, n, SEEK_CUR);
}

// A classic table: n rooms (8 bits each), then n offsets (16 bits each).
static void classic_table(FILE* f, unsigned n, uint8_t* rooms, uint32_t* offsets) {
  for (unsigned i = 0; i < n; i++) {
    unsigned r = (unsigned)lucas_read_char(f);
    if (i < TABLE_SLOTS) rooms[i] = (uint8_t)r;
  }
  for (unsigned i = 0; i < n; i++) {
    unsigned o = lucas_read_int(f);
    if (offsets && i < TABLE_SLOTS) offsets[i] = o;
  }
}

static uint32_t capped(uint32_t n) { return n < (uint32_t)TABLE_SLOTS ? n : (uint32_t)TABLE_SLOTS; }

void load_table_00() {
  char p[KV_PATH];
  if (!index_path(p, sizeof p, "00.LFL")) return;
  fin = kv_open_read(p);
  if (!fin) return;
  const bool fixed = version <= 2;
  const ClassicCounts& fc = version == 1 ? V1_COUNTS : V2_COUNTS;
  lucas_read_int(fin);  // the magic word, tested by the detection
  unsigned objects = fixed ? fc.objects : lucas_read_int(fin);
  skip(fin, (long)objects * (version == 4 ? 4 : 1));
  unsigned n = fixed ? fc.rooms : (unsigned)lucas_read_char(fin);
  idx.numrooms = capped(n);
  classic_table(fin, n, idx.rooms, nullptr);
  n = fixed ? fc.costumes : (unsigned)lucas_read_char(fin);
  idx.numcostumes = capped(n);
  classic_table(fin, n, idx.costumes, idx.costoff);
  n = fixed ? fc.scripts : (unsigned)lucas_read_char(fin);
  idx.numscripts = capped(n);
  classic_table(fin, n, idx.scripts, idx.scroff);
  n = fixed ? fc.sounds : (unsigned)lucas_read_char(fin);
  idx.numsounds = capped(n);
  classic_table(fin, n, idx.sounds, idx.sndoff);
  fclose(fin);
  fin = nullptr;
}

// Room names: n entries of a room number and nine complemented name bytes.
static void room_names(FILE* f, uint32_t n) {
  for (uint32_t e = 0; e < n; e++) {
    unsigned r = (unsigned)lucas_read_char(f);
    char name[10];
    for (int k = 0; k < 9; k++) name[k] = (char)~lucas_read_char(f);
    name[9] = 0;
    if (feof(f)) return;
    // roomnames holds rooms 0 to 99; names of higher rooms are dropped.
    if (r < ROOM_NAMES) memcpy(idx.roomnames[r], name, sizeof name);
  }
  lucas_read_char(f);  // the terminating byte
}

// A small-block table: count entries of room (8 bits) and offset (32 bits).
static uint32_t small_table(FILE* f, uint8_t* rooms, uint32_t* offsets) {
  unsigned count = lucas_read_int(f);
  for (unsigned i = 0; i < count && !feof(f); i++) {
    unsigned r = (unsigned)lucas_read_char(f);
    uint32_t o = lucas_read_long(f);
    if (i < TABLE_SLOTS) {
      rooms[i] = (uint8_t)r;
      if (offsets) offsets[i] = o;
    }
  }
  return capped(count);
}

void load_table_000() {
  memset(idx.roomnames, 0, sizeof idx.roomnames);
  old_crypt = lucas_crypt;
  lucas_crypt = 0;
  char p[KV_PATH];
  if (index_path(p, sizeof p, version == 6 ? "00.LFL" : "000.LFL")) fin = kv_open_read(p);
  if (fin) {
    char tag[3];
    for (;;) {
      uint32_t size = lucas_read_long(fin);
      lucas_read_head(fin, tag, 2);
      if (feof(fin) || size < 6) break;
      if (!strcmp(tag, "RN")) {
        room_names(fin, (size - 6) / 10);
      } else if (!strcmp(tag, "0R")) {
        idx.numrooms = small_table(fin, idx.rooms, nullptr);
      } else if (!strcmp(tag, "0S")) {
        idx.numscripts = small_table(fin, idx.scripts, idx.scroff);
      } else if (!strcmp(tag, "0N")) {
        idx.numsounds = small_table(fin, idx.sounds, idx.sndoff);
      } else if (!strcmp(tag, "0C")) {
        idx.numcostumes = small_table(fin, idx.costumes, idx.costoff);
      } else if (!strcmp(tag, "0O")) {
        skip(fin, (long)lucas_read_int(fin) * 4);
      } else if (fseek(fin, (long)size - 6, SEEK_CUR) != 0) {
        break;
      }
    }
    fclose(fin);
    fin = nullptr;
  }
  lucas_crypt = old_crypt;
}

// A big-block table: count, then count rooms (8 bits), then count offsets
// (32 bits).
template <typename Room>
static uint32_t big_table(FILE* f, Room* rooms, uint32_t* offsets) {
  unsigned count = lucas_read_int(f);
  for (unsigned i = 0; i < count && !feof(f); i++) {
    unsigned r = (unsigned)lucas_read_char(f);
    if (i < TABLE_SLOTS) rooms[i] = (Room)r;
  }
  for (unsigned i = 0; i < count && !feof(f); i++) {
    uint32_t o = lucas_read_long(f);
    if (offsets && i < TABLE_SLOTS) offsets[i] = o;
  }
  return capped(count);
}

uint32_t maxs_size = 0;

void load_table_new() {
  memset(idx.roomnames, 0, sizeof idx.roomnames);
  maxs_size = 0;
  char p[KV_PATH];
  int n = snprintf(p, sizeof p, "%s%s.%c%c0", game_dir, game_name, pre[0], pre[1]);
  if (n < 0 || (size_t)n >= sizeof p) return;
  fin = kv_open_read(p);
  if (!fin) return;
  char tag[5];
  for (;;) {
    lucas_read_head(fin, tag, 4);
    uint32_t size = flip(lucas_read_long(fin));
    if (feof(fin) || size < 8) break;
    if (!strcmp(tag, "RNAM")) {
      room_names(fin, (size - 8) / 10);
    } else if (!strcmp(tag, "MAXS")) {
      if (maxs_size == 0) maxs_size = size;
      if (fseek(fin, (long)size - 8, SEEK_CUR) != 0) break;
    } else if (!strcmp(tag, "DROO")) {
      idx.numrooms = big_table(fin, idx.rooms, (uint32_t*)nullptr);
    } else if (!strcmp(tag, "DSCR")) {
      idx.numscripts = big_table(fin, idx.scripts, idx.scroff);
    } else if (!strcmp(tag, "DSOU")) {
      idx.numsounds = big_table(fin, idx.sounds, idx.sndoff);
    } else if (!strcmp(tag, "DCOS")) {
      idx.numcostumes = big_table(fin, idx.costumes, idx.costoff);
    } else if (!strcmp(tag, "DCHR")) {
      idx.numfonts = big_table(fin, idx.fonts, idx.fontoff);
    } else if (fseek(fin, (long)size - 8, SEEK_CUR) != 0) {
      break;
    }
  }
  fclose(fin);
  fin = nullptr;
}
