// Game detection: works out the file version of a game directory from the
// files it holds, chooses the key and the loaders, registers the font files
// and the digital sounds that live outside the index, loads the index and
// builds the catalogue.
#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/ui.h"
#include "rooms/room.h"

int8_t version = 0;
int8_t oldversion = 0;
char temp_dir[KV_PATH];
char game_dir[KV_PATH];
char game_name[KV_PATH];
char pre[2] = {'0', '0'};
uint8_t towns = 0;
int8_t generation = 0;
bool unknown_names_directory = false;
uint16_t check = 0;
int32_t fsize = 0;
void (*load_table)() = nullptr;
int (*load_room)(unsigned room) = nullptr;
IndexTables idx;

// Size above which DISK01.LEC belongs to file version 7.
static const long DISK01_V7_SIZE = 1090000;

// Builds dir + name into out; false when it does not fit.
static bool dir_file(char* out, size_t size, const char* dir, const char* name) {
  int n = snprintf(out, size, "%s%s", dir, name);
  return n >= 0 && (size_t)n < size;
}

static bool exists_in(const char* dir, const char* pattern) {
  char p[KV_PATH];
  return dir_file(p, sizeof p, dir, pattern) && kv_exists(p);
}

// The directory of `path` with its trailing '/': the path itself when it is a
// directory, else everything up to its last '/' ("./" for a bare name).
static bool game_directory(const char* path, char* out, size_t size) {
  struct stat st;
  size_t len = strlen(path);
  if (len == 0) return dir_file(out, size, "./", "");
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
    if (path[len - 1] == '/') return dir_file(out, size, path, "");
    return dir_file(out, size, path, "/");
  }
  const char* slash = strrchr(path, '/');
  if (!slash) return dir_file(out, size, "./", "");
  size_t keep = (size_t)(slash - path) + 1;
  if (keep >= size) return false;
  memcpy(out, path, keep);
  out[keep] = 0;
  return true;
}

// Copies the bare name `name` into out, cut at its last dot.
static void base_name(const char* name, char* out, size_t size) {
  snprintf(out, size, "%s", name);
  char* dot = strrchr(out, '.');
  if (dot) *dot = 0;
}

// Rule 00.LFL: the first stored word, complemented, and the file's length.
static void rule_00(const char* dir) {
  char p[KV_PATH];
  if (!dir_file(p, sizeof p, dir, "00.LFL")) return;
  FILE* f = kv_open_read(p);
  if (!f) return;
  fsize = (int32_t)kv_file_length(f);
  unsigned char b[2];
  bool whole = fread(b, 1, 2, f) == 2;
  fclose(f);
  // A file without a complete first word matches no rule.
  if (!whole) return;
  check = (uint16_t)(b[0] | (b[1] << 8));
  check = (uint16_t)~check;
  if (check == 0x0A31)
    version = fsize > 1920 ? 1 : 2;
  else if (check == 0x0100)
    version = exists_in(dir, "99.LFL") ? 4 : 3;
  else if (check == 0xFE08)
    version = 6;
}

// Rule 000.LFL: version 5 or 7 by the length of DISK01.LEC, and the font
// files 900.LFL to 909.LFL.
static void rule_000(const char* dir) {
  if (!exists_in(dir, "000.LFL")) return;
  version = 5;
  char p[KV_PATH];
  // Without a readable DISK01.LEC the game stays version 5.
  if (dir_file(p, sizeof p, dir, "DISK01.LEC")) {
    if (FILE* f = kv_open_read(p)) {
      if (kv_file_length(f) > DISK01_V7_SIZE) version = 7;
      fclose(f);
    }
  }
  kv_finddata fd;
  if (!dir_file(p, sizeof p, dir, "90?.LFL")) return;
  kv_finder* s = kv_findfirst(p, &fd);
  if (!s) return;
  do {
    // The pattern matches seven-character names: the digit stands at [2].
    // A name whose character there is not a digit names no font.
    if (strlen(fd.name) != 7) continue;
    char c = fd.name[2];
    if (c < '0' || c > '9') continue;
    unsigned n = (unsigned)(c - '0');
    idx.fonts[n] = (uint16_t)(900 + n);
    idx.fontoff[n] = 0;
    if (idx.numfonts < n + 1) idx.numfonts = n + 1;
  } while (kv_findnext(s, &fd) == 0);
  kv_findclose(s);
}

// Font files of versions 4 and 6: 99.LFL in slot 1 down to 95.LFL in slot 5.
// The font count is one more than the highest slot filled, so that a gap
// (97.LFL missing) hides no font file that exists.
static void fonts_4_6(const char* dir) {
  idx.numfonts = 1;
  for (unsigned n = 99; n >= 95; n--) {
    char name[16];
    snprintf(name, sizeof name, "%.2u.LFL", n);
    if (!exists_in(dir, name)) continue;
    unsigned slot = 100 - n;
    idx.fonts[slot] = (uint16_t)n;
    idx.fontoff[slot] = 0;
    if (idx.numfonts < slot + 1) idx.numfonts = slot + 1;
  }
}

// Scans MONSTER.SOU for its "VCTL" blocks; the Creative Voice file after each
// is one digital sound. The file is stored unscrambled.
static void scan_monster(const char* dir) {
  idx.numdigis = 0;
  char p[KV_PATH];
  if (!dir_file(p, sizeof p, dir, "MONSTER.SOU")) return;
  FILE* f = kv_open_read(p);
  if (!f) return;
  old_crypt = lucas_crypt;
  lucas_crypt = 0;
  const long end = kv_file_length(f);
  char tag[5];
  for (;;) {
    lucas_read_head(f, tag, 4);
    uint32_t size = flip(lucas_read_long(f));
    if (feof(f)) break;
    if (strcmp(tag, "VCTL") != 0) continue;  // the next header follows at once
    // A size below its own header would seek backwards: the scan ends.
    if (size < 8) break;
    if (fseek(f, (long)size - 8, SEEK_CUR) != 0) break;
    // A voice file would start here; at or past the end of the file there is
    // none, and no sound is listed for it.
    long pos = ftell(f);
    if (pos < 0 || pos >= end) break;
    // Positions beyond the table's capacity are dropped; the scan goes on
    // over them so that the file is walked in step.
    if (idx.numdigis < TABLE_SLOTS) idx.digioff[idx.numdigis++] = (uint32_t)pos;
    if (fseek(f, 27, SEEK_CUR) != 0) break;
    uint32_t len = lucas_read_int(f);
    len += (uint32_t)lucas_read_char(f) << 16;
    if (feof(f)) break;
    if (fseek(f, (long)len + 1, SEEK_CUR) != 0) break;
  }
  fclose(f);
  lucas_crypt = old_crypt;
}

// ---- the big-block games of a directory --------------------------------------

// The base name of a game file of versions 8 and 9 that `path` names
// (NAME.000 to NAME.009 give 8, NAME.SM0 to NAME.SM9 give 9, in any case),
// or 0 when it names none.
static int named_game(const char* path, char* base, size_t size) {
  struct stat st;
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return 0;
  const char* slash = strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  size_t n = strlen(name);
  if (n < 5 || name[n - 4] != '.' || !isdigit((unsigned char)name[n - 1])) return 0;
  const char a = (char)toupper((unsigned char)name[n - 3]), b = (char)toupper((unsigned char)name[n - 2]);
  int v = a == '0' && b == '0' ? 8 : a == 'S' && b == 'M' ? 9 : 0;
  if (!v || n - 4 >= size) return 0;
  memcpy(base, name, n - 4);
  base[n - 4] = 0;
  return v;
}

// The bare name of the first file matching dir + the literal `name` + the
// pattern `tail`, cut at its last dot, into out; false when none matches.
static bool find_game_file(const char* dir, const char* name, const char* tail, char* out,
                           size_t size) {
  char literal[KV_PATH], pattern[KV_PATH];
  if (!kv_escape_pattern(name, literal, sizeof literal)) return false;
  int n = snprintf(pattern, sizeof pattern, "%s%s%s", dir, literal, tail);
  if (n < 0 || (size_t)n >= sizeof pattern) return false;
  kv_finddata fd;
  kv_finder* s = kv_findfirst(pattern, &fd);
  if (!s) return false;
  base_name(fd.name, out, size);
  kv_findclose(s);
  return true;
}

// The base names of the files matching dir + pattern, sorted, each once.
static std::vector<std::string> game_names(const char* dir, const char* pattern) {
  std::vector<std::string> names;
  char p[KV_PATH];
  kv_finddata fd;
  if (!dir_file(p, sizeof p, dir, pattern)) return names;
  kv_finder* s = kv_findfirst(p, &fd);
  if (!s) return names;
  do {
    char base[KV_PATH];
    base_name(fd.name, base, sizeof base);
    names.push_back(base);
  } while (kv_findnext(s, &fd) == 0);
  kv_findclose(s);
  return names;
}

static std::string note_text;

const char* detection_note() { return note_text.c_str(); }

// Rules *.000 and *.SM0: the game of versions 8 and 9 that the path names,
// else the first of the directory by name (the *.000 files first), with a
// note naming the others when there are several. The name goes into
// found_name, the version into `version`.
static void rule_big(const char* dir, const char* path, char* found_name, size_t size) {
  char base[KV_PATH];
  const int named = path ? named_game(path, base, sizeof base) : 0;
  bool chosen = false;  // the path named the game
  if (named == 8 && find_game_file(dir, base, ".000", found_name, size)) {
    version = 8;
    chosen = true;
  } else if (named == 9 && find_game_file(dir, base, ".SM0", found_name, size)) {
    version = 9;
    return;
  } else if (find_game_file(dir, "", "*.000", found_name, size)) {
    version = 8;
  }
  // The base name found by *.000 starts the *.SM0 pattern literally.
  char sm_name[KV_PATH];
  if (find_game_file(dir, found_name, "*.SM0", sm_name, sizeof sm_name)) {
    version = 9;
    snprintf(found_name, size, "%s", sm_name);
  }
  if (chosen) return;

  std::vector<std::string> games = game_names(dir, "*.000");
  for (const std::string& n : game_names(dir, "*.SM0")) games.push_back(n);
  std::sort(games.begin(), games.end());
  games.erase(std::unique(games.begin(), games.end()), games.end());
  if (games.size() < 2) return;
  std::string d = dir;
  if (d.size() > 1 && d.back() == '/') d.pop_back();
  note_text = "several games in " + d + ": ";
  for (size_t i = 0; i < games.size(); i++) note_text += (i ? ", " : "") + games[i];
  note_text += std::string("; reading ") + found_name + " (name one of its files to choose)";
}

// ---- the index ------------------------------------------------------------

// Whether the index just loaded lists any entry at all: a room on a disk, a
// costume, script or sound in a room, a font of the big-block index.
static bool index_lists_entries() {
  auto any = [](const uint8_t* rooms, uint32_t n) {
    for (uint32_t i = 0; i < n && i < TABLE_SLOTS; i++)
      if (rooms[i] != 0 && rooms[i] != 255) return true;
    return false;
  };
  if (idx.numrooms && (version == 6 || any(idx.rooms, idx.numrooms))) return true;
  if (any(idx.costumes, idx.numcostumes) || any(idx.scripts, idx.numscripts) ||
      any(idx.sounds, idx.numsounds))
    return true;
  if (version >= 8)
    for (uint32_t i = 0; i < idx.numfonts && i < TABLE_SLOTS; i++)
      if (idx.fonts[i] != 0 && idx.fonts[i] != 255) return true;
  return false;
}

// The index file of the game being loaded, as it is named on the disk.
static void index_file(char* out, size_t size) {
  int n;
  if (version >= 8)
    n = snprintf(out, size, "%s%s.%c%c0", game_dir, game_name, pre[0], pre[1]);
  else
    n = snprintf(out, size, "%s%s", game_dir, version == 5 || version == 7 ? "000.LFL" : "00.LFL");
  if (n < 0 || (size_t)n >= size) return;
  kv_resolve(out, out, size);
}

// Clears the index tables a loader fills, so that nothing of the previous
// game survives in a table the new index lacks.
static void clear_index() {
  memset(idx.rooms, 0, sizeof idx.rooms);
  idx.numrooms = 0;
  memset(idx.roomnames, 0, sizeof idx.roomnames);
  memset(idx.costumes, 0, sizeof idx.costumes);
  memset(idx.costoff, 0, sizeof idx.costoff);
  idx.numcostumes = 0;
  memset(idx.scripts, 0, sizeof idx.scripts);
  memset(idx.scroff, 0, sizeof idx.scroff);
  idx.numscripts = 0;
  memset(idx.sounds, 0, sizeof idx.sounds);
  memset(idx.sndoff, 0, sizeof idx.sndoff);
  idx.numsounds = 0;
}

// What a load that finds an empty index puts back: the previous game.
struct LoadedGame {
  int8_t version, generation;
  char game_dir[KV_PATH], game_name[KV_PATH], pre[2];
  uint8_t towns, lucas_crypt, old_crypt;
  void (*load_table)();
  int (*load_room)(unsigned);
  IndexTables idx;
};

static void keep_game(LoadedGame& g) {
  g.version = version;
  g.generation = generation;
  memcpy(g.game_dir, game_dir, sizeof g.game_dir);
  memcpy(g.game_name, game_name, sizeof g.game_name);
  memcpy(g.pre, pre, sizeof g.pre);
  g.towns = towns;
  g.lucas_crypt = lucas_crypt;
  g.old_crypt = old_crypt;
  g.load_table = load_table;
  g.load_room = load_room;
  g.idx = idx;
}

static void put_back(const LoadedGame& g) {
  version = g.version;
  generation = g.generation;
  memcpy(game_dir, g.game_dir, sizeof game_dir);
  memcpy(game_name, g.game_name, sizeof game_name);
  memcpy(pre, g.pre, sizeof pre);
  towns = g.towns;
  lucas_crypt = g.lucas_crypt;
  old_crypt = g.old_crypt;
  load_table = g.load_table;
  load_room = g.load_room;
  idx = g.idx;
}

// The generation the file version holds, and for versions 8 and 9 the one
// the size of the index's "MAXS" block tells.
static int8_t bytecode_generation(int v, uint32_t maxs) {
  if (v == 3 || v == 4 || v == 6) return 3;
  if (v == 5 || v == 7) return 4;
  if (v >= 8) {
    switch (maxs) {
      case 26: return 5;
      case 38: return 6;
      case 138: return 7;
    }
  }
  return 0;
}

int load_game(const char* path) {
  static LoadedGame previous;
  keep_game(previous);
  note_text.clear();
  oldversion = version;
  version = 0;
  idx.numfonts = 0;
  memset(idx.fonts, 0, sizeof idx.fonts);
  memset(idx.fontoff, 0, sizeof idx.fontoff);

  char dir[KV_PATH];
  if (!path || !game_directory(path, dir, sizeof dir)) dir[0] = 0;
  snprintf(temp_dir, sizeof temp_dir, "%s", dir);

  if (dir[0]) {
    rule_00(dir);
    rule_000(dir);
  }
  towns = dir[0] && exists_in(dir, "*.EXP") ? 1 : 0;
  if (dir[0] && (version == 4 || version == 6)) fonts_4_6(dir);

  char found_name[KV_PATH] = "";
  if (dir[0]) rule_big(dir, path, found_name, sizeof found_name);

  idx.numdigis = 0;
  if (dir[0]) scan_monster(dir);

  if (version == 0) {
    // The directory looked at, whole and without its closing '/' (the path
    // as given when it names no directory).
    char looked[KV_PATH] = "";
    if (unknown_names_directory) {
      char real[PATH_MAX];
      if (dir[0] && realpath(dir, real))
        snprintf(looked, sizeof looked, "%s", real);
      else
        snprintf(looked, sizeof looked, "%s", dir[0] ? dir : path ? path : "");
      size_t n = strlen(looked);
      if (n > 1 && looked[n - 1] == '/') looked[n - 1] = 0;
    }
    ui_alert("Unknown file version!", unknown_names_directory ? looked : nullptr, nullptr, "OK");
    version = oldversion;
    return 0;
  }

  if (version <= 4)
    lucas_crypt = CLASSIC_KEY;
  else if (version == 6)
    lucas_crypt = 0;
  else
    lucas_crypt = DISK_KEY;
  old_crypt = lucas_crypt;

  snprintf(game_dir, sizeof game_dir, "%s", temp_dir);
  if (version >= 8) {
    snprintf(game_name, sizeof game_name, "%s", found_name);
    pre[0] = version == 8 ? '0' : 'S';
    pre[1] = version == 8 ? '0' : 'M';
  }

  if (version <= 4) {
    load_table = load_table_00;
    load_room = load_room_00;
  } else if (version <= 7) {
    load_table = load_table_000;
    load_room = load_room_000;
  } else {
    load_table = load_table_new;
    load_room = load_room_new;
  }
  clear_index();
  load_table();
  generation = bytecode_generation(version, maxs_size);
  // An index that lists nothing (the wrong game's, or one read with the
  // wrong key) is no game to show: the previous one stays.
  if (!index_lists_entries()) {
    char p[KV_PATH];
    index_file(p, sizeof p);
    put_back(previous);
    ui_alert("File", p, "lists no entries!", "OK");
    return 0;
  }

  reset_screen();
  reset_menu();
  view.resource_current = -1;
  view.el[EL_LIST].d1 = 0;
  view.el[EL_LIST].d2 = 0;
  build_catalogue();
  return 1;
}

int load_proc() {
  char path[KV_PATH];
  snprintf(path, sizeof path, "%s", game_dir);
  if (!ui_file_select("Select a File in the Game Dir:", path, sizeof path, "LFL;000;SM0;LA1"))
    return 2;
  load_game(path);
  return 2;
}
