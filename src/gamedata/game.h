// Game-wide state of the loaded game and the operations of game data access:
// detection, the index loaders, the catalogue and the locator.
#pragma once
#include <cstdint>

#include "gamedata/reader.h"

// ---- the loaded game -------------------------------------------------------
extern int8_t version;        // file version 1 to 9; 0 while no game is loaded
extern int8_t oldversion;     // version before the detection now running
extern char temp_dir[KV_PATH];
extern char game_dir[KV_PATH];   // ends with '/'
extern char game_name[KV_PATH];  // base name of the big-block files
extern char pre[2];              // "00" (version 8) or "SM" (version 9)
extern uint8_t towns;            // 1 when the directory holds *.EXP files
// Whether "Unknown file version!" names the directory it looked at on its
// second line (the window's alert does; korvane-cli words its own lines).
extern bool unknown_names_directory;
extern uint16_t check;
extern int32_t fsize;
// The bytecode generation of the loaded game's scripts, told from its data
// once, when the index is read: 3 for file versions 3, 4 and 6, 4 for 5 and
// 7 (generations 3 and 4 share one instruction set), and for versions 8 and
// 9 the size of the index's "MAXS" block: 26 bytes give 5, 38 give 6, 138
// give 7. 0 where none is known: versions 1 and 2, and a big-block index
// whose "MAXS" is missing or of another size. Generation 7 also changes the
// room's data ("RMHD", "CDHD", "IMHD", "LSCR") and keeps costumes as "AKOS".
extern int8_t generation;
// The size of the "MAXS" block load_table_new last read (header included),
// 0 when its index had none.
extern uint32_t maxs_size;
extern void (*load_table)();
extern int (*load_room)(unsigned room);

// ---- index tables ----------------------------------------------------------
enum { TABLE_SLOTS = 1024, ROOM_NAMES = 100 };

struct IndexTables {
  uint8_t rooms[TABLE_SLOTS];
  uint32_t numrooms;
  char roomnames[ROOM_NAMES][10];
  uint8_t costumes[TABLE_SLOTS];
  uint32_t costoff[TABLE_SLOTS];
  uint32_t numcostumes;
  uint8_t scripts[TABLE_SLOTS];
  uint32_t scroff[TABLE_SLOTS];
  uint32_t numscripts;
  uint8_t sounds[TABLE_SLOTS];
  uint32_t sndoff[TABLE_SLOTS];
  uint32_t numsounds;
  uint16_t fonts[TABLE_SLOTS];
  uint32_t fontoff[TABLE_SLOTS];
  uint32_t numfonts;
  uint32_t digioff[TABLE_SLOTS];
  uint32_t numdigis;
};
extern IndexTables idx;

void load_table_00();
void load_table_000();
void load_table_new();

// ---- the catalogue ---------------------------------------------------------
enum ResourceKind : uint8_t {
  KIND_COSTUME = 2,
  KIND_ROOM = 4,
  KIND_SCRIPT = 5,
  KIND_SOUND = 6,
  KIND_FONT = 10,
  KIND_DIGI = 11,
};

struct ResourceEntry {
  char label[80];
  uint8_t kind;
  uint16_t room;
  uint32_t offset;
  uint8_t number;
};

enum { CATALOGUE_SLOTS = 1024 };
extern ResourceEntry resource_list[CATALOGUE_SLOTS];
extern uint16_t resource_count;

// Rebuilds resource_list from the index tables (at most CATALOGUE_SLOTS
// entries; the rest are dropped), and raises catalogue_serial: what is kept
// of the game shown before is stale once it changes.
void build_catalogue();
extern uint32_t catalogue_serial;

// The list callback: for index < 0 stores resource_count into *list_size.
const char* list_getter(int index, int* list_size);

// ---- detection -------------------------------------------------------------
// Detects the game in `path` (any file of the game directory, or the directory
// itself), loads its index and builds the catalogue. A path that names a game
// file of versions 8 and 9 (NAME.000 to NAME.009, NAME.SM0 to NAME.SM9) reads
// that game; otherwise the directory's first game by name is read, and when
// it holds several, detection_note() says so. Returns 1 when a game was
// loaded; 0 after the alert "Unknown file version!", or "File" / the index
// file / "lists no entries!" for an index that lists nothing (the previous
// game stays).
int load_game(const char* path);
// What the last load_game chose without being told: "several games in DIR:
// A, B; reading A (name one of its files to choose)", or "".
const char* detection_note();
// The File menu command: asks the seam for a file, then load_game. Returns 2.
int load_proc();

// ---- the locator -----------------------------------------------------------
// Opens fin at the bytes of catalogue entry `index` and returns their length,
// or 0 after an alert with no file left open.
//   - Fonts of versions 4 to 7 and digital sounds are stored unscrambled: the
//     locator returns with lucas_crypt 0 (the game key kept in old_crypt); the
//     caller sets lucas_crypt back from old_crypt once it has read them.
//   - Digital sounds: the whole Creative Voice file that starts at the entry's
//     position in MONSTER.SOU (its header and its blocks up to the terminator
//     block 0), fin at its first byte.
//   - A length of 0 (a length word 0, or a block too small for its header)
//     is reported as "Not valid!" and the file closed.
uint32_t load_resource(int index);

// Writes the raw bytes of catalogue entry `index` into out_path (the steps of
// the resource list's raw save after the file name is chosen). The file is
// made under a temporary name and renamed into place once complete, so that
// no empty or partial file is ever left under out_path. Returns SAVE_WHOLE
// when the file holds the entry's bytes; SAVE_FAILED after an alert, with no
// file written: a path that lands in the game directory (by any path, or
// through a link onto a game file) and a file that cannot be made or written
// are told with "File" / path / "cannot be written!" (out_last_error() then
// gives the system's reason), a locator failure by the locator. When the game
// file ends before the entry's length, the output holds the bytes that were
// there and the result is SAVE_CUT (no alert). The key is the game key
// afterwards.
enum SaveResult { SAVE_FAILED = 0, SAVE_WHOLE = 1, SAVE_CUT = 2 };
int save_raw(int index, const char* out_path);

// Default output name of an entry: "COSTUME.%.3u", "ROOM.%.3u" ... with the
// entry's whole number (entry_number), without a directory part. Empty for a
// kind without one.
void raw_name(const ResourceEntry& e, char* out, unsigned size);

// The entry's whole number as its list line shows it (digital sounds counted
// from 1, as "Digital Sound #001" is the first): the entry's number field
// keeps only the low 8 bits (and counts digital sounds from 0), so names
// built from it would make costume 300 overwrite costume 44.
unsigned entry_number(const ResourceEntry& e);
