// Game detection: works out the file version of a game directory from the
// files it holds, chooses the key and the loaders, registers the font files
// and the digital sounds that live outside the index, loads the index and
// builds the catalogue.
#include <limits.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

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

int load_game(const char* path) {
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
  kv_finddata fd;
  char p[KV_PATH];
  if (dir[0] && dir_file(p, sizeof p, dir, "*.000")) {
    if (kv_finder* s = kv_findfirst(p, &fd)) {
      base_name(fd.name, found_name, sizeof found_name);
      kv_findclose(s);
      version = 8;
    }
  }
  // The base name found by *.000 starts the *.SM0 pattern literally.
  char pattern[KV_PATH], literal[KV_PATH];
  bool sm9 = false;
  char sm_name[KV_PATH] = "";
  if (dir[0] && kv_escape_pattern(found_name, literal, sizeof literal) &&
      snprintf(pattern, sizeof pattern, "%s%s*.SM0", dir, literal) < (int)sizeof pattern) {
    if (kv_finder* s = kv_findfirst(pattern, &fd)) {
      base_name(fd.name, sm_name, sizeof sm_name);
      kv_findclose(s);
      sm9 = true;
    }
  }
  if (sm9) {
    version = 9;
    snprintf(found_name, sizeof found_name, "%s", sm_name);
  }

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

  reset_screen();
  reset_menu();
  view.resource_current = -1;
  view.el[EL_LIST].d1 = 0;
  view.el[EL_LIST].d2 = 0;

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
