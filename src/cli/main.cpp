// korvane-cli: the headless front end. Detects a game directory, prints what
// it holds, and exports its entries. It never opens a display: alerts go to
// stderr and file selection cancels.
#include <limits.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/cli.h"
#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/cores.h"
#include "platform/ui.h"
#include "rooms/image_out.h"
#include "viewers/costume.h"

static int cli_alert(const char* l1, const char* l2, const char* l3, const char*, const char*,
                     const char*) {
  std::string s;
  for (const char* l : {l1, l2, l3}) {
    if (!l || !*l) continue;
    if (!s.empty()) s += ' ';
    s += l;
  }
  fprintf(stderr, "korvane-cli: %s\n", s.c_str());
  return 1;
}
static int cli_select(const char*, char*, size_t, const char*) { return 0; }
static void cli_redraw(unsigned) {}
static const UiOps cli_ui = {cli_alert, cli_select, cli_redraw, nullptr};

static const char USAGE[] =
    "usage: korvane-cli info PATH [--json]\n"
    "       korvane-cli list PATH [--json]\n"
    "       korvane-cli export PATH OUTDIR [--raw] [--only KINDS] [--mask] [--boxes]\n"
    "                          [--c64] [--format png|pcx] [--png-level 0-9] [-j N]\n"
    "                          [--palette-room N]\n"
    "       korvane-cli objects PATH ROOM [--lang LANG] [--json]\n"
    "       korvane-cli --help | --version\n"
    "PATH is any file of a game directory, or the directory itself.\n"
    "KINDS is a comma list of rooms, objects, costumes, scripts, sounds, fonts, digis.\n"
    "-j N spreads the export over N processes (default: one per core).\n"
    "--palette-room N shows costumes whose room's palette is all black in room N's.\n"
    "--json prints one JSON document (UTF-8) instead of the text lines.\n";

int cli_load_game(const char* path) {
  int loaded = load_game(path);
  if (detection_note()[0]) fprintf(stderr, "korvane-cli: %s\n", detection_note());
  return loaded;
}

// Bad arguments: the usage on stderr, exit code 2.
static int usage() {
  fputs(USAGE, stderr);
  return 2;
}

static int count_kind(uint8_t kind) {
  int n = 0;
  for (unsigned i = 0; i < resource_count; i++) n += resource_list[i].kind == kind;
  return n;
}

static int cmd_info(const char* path, bool json) {
  if (!cli_load_game(path)) return 2;
  GameCounts c;
  c.version = version;
  c.key = old_crypt;
  c.rooms = count_kind(KIND_ROOM);
  c.costumes = count_kind(KIND_COSTUME);
  c.scripts = count_kind(KIND_SCRIPT);
  c.sounds = count_kind(KIND_SOUND);
  c.fonts = count_kind(KIND_FONT);
  c.digis = count_kind(KIND_DIGI);
  if (json) return print_info_json(c);
  printf("version: %d\n", c.version);
  printf("key: 0x%02X\n", c.key);
  printf("rooms: %d\n", c.rooms);
  printf("costumes: %d\n", c.costumes);
  printf("scripts: %d\n", c.scripts);
  printf("sounds: %d\n", c.sounds);
  printf("fonts: %d\n", c.fonts);
  printf("digital sounds: %d\n", c.digis);
  return 0;
}

static int cmd_list(const char* path, bool json) {
  if (!cli_load_game(path)) return 2;
  if (json) return print_list_json();
  for (unsigned i = 0; i < resource_count; i++) printf("%s\n", resource_list[i].label);
  return 0;
}

// The directory that `dir` names once it exists: each word is resolved on
// the disk while the path so far exists; words of directories not made yet
// are taken as they stand (".." steps back over them), since those cannot be
// links.
static std::string lands_at(const std::string& dir) {
  char real[PATH_MAX];
  std::string base = !dir.empty() && dir[0] == '/' ? "/" : realpath(".", real) ? real : ".";
  int missing = 0;  // words at the end of base that name no directory yet
  size_t i = 0;
  while (i < dir.size()) {
    size_t slash = dir.find('/', i);
    if (slash == std::string::npos) slash = dir.size();
    std::string word = dir.substr(i, slash - i);
    i = slash + 1;
    if (word.empty() || word == ".") continue;
    if (missing == 0) {
      std::string next = base + (base == "/" ? "" : "/") + word;
      if (realpath(next.c_str(), real)) {
        base = real;
        continue;
      }
    }
    if (word == "..") {
      if (missing == 0) continue;  // base is no directory: the path cannot be made
      base.erase(base.rfind('/'));
      if (base.empty()) base = "/";
      missing--;
    } else {
      base += (base == "/" ? "" : "/") + word;
      missing++;
    }
  }
  return base;
}

static const char* const KINDS[] = {"rooms", "objects", "costumes", "scripts",
                                    "sounds", "fonts",   "digis"};

static bool parse_kinds(const char* list, ExportOptions& o) {
  std::string s(list);
  size_t start = 0;
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    std::string word = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    bool known = false;
    for (const char* k : KINDS) known |= word == k;
    if (!known) {
      fprintf(stderr, "korvane-cli: unknown kind \"%s\"\n", word.c_str());
      return false;
    }
    o.only.insert(word);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

static bool has_room(unsigned number) {
  for (unsigned i = 0; i < resource_count; i++)
    if (resource_list[i].kind == KIND_ROOM && resource_list[i].room == number) return true;
  return false;
}

// The most worker processes `export -j N` starts.
enum { MAX_JOBS = 256 };

static int cmd_export(int argc, char** argv) {
  if (argc < 4) return usage();
  const char* path = argv[2];
  ExportOptions o;
  o.outdir = argv[3];
  long jobs = usable_cores();
  for (int i = 4; i < argc; i++) {
    std::string a = argv[i];
    if (a == "-j" && i + 1 < argc) {
      const char* v = argv[++i];
      char* end = nullptr;
      jobs = strtol(v, &end, 10);
      if (!isdigit((unsigned char)v[0]) || *end || jobs < 1 || jobs > MAX_JOBS) {
        fprintf(stderr, "korvane-cli: \"%s\" is no number of processes from 1 to %d\n", v, MAX_JOBS);
        return 2;
      }
    } else if (a == "--raw") {
      o.raw = true;
    } else if (a == "--mask") {
      o.mask = true;
    } else if (a == "--boxes") {
      o.boxes = true;
    } else if (a == "--c64") {
      o.c64 = true;
    } else if (a == "--only" && i + 1 < argc) {
      if (!parse_kinds(argv[++i], o)) return 2;
    } else if (a == "--format" && i + 1 < argc) {
      o.format = argv[++i];
      if (o.format != "png" && o.format != "pcx") {
        fprintf(stderr, "korvane-cli: unknown format \"%s\"\n", o.format.c_str());
        return 2;
      }
    } else if (a == "--palette-room" && i + 1 < argc) {
      const char* v = argv[++i];
      char* end = nullptr;
      long n = strtol(v, &end, 10);
      if (!isdigit((unsigned char)v[0]) || *end || n > 0xFFFF) {
        fprintf(stderr, "korvane-cli: \"%s\" is no room number\n", v);
        return 2;
      }
      costume_palette.room = (int)n;
    } else if (a == "--png-level" && i + 1 < argc) {
      const char* v = argv[++i];
      if (v[0] < '0' || v[0] > '9' || v[1]) {
        fprintf(stderr, "korvane-cli: PNG level \"%s\" is not 0 to 9\n", v);
        return 2;
      }
      set_png_level(v[0] - '0');
    } else {
      fprintf(stderr, "korvane-cli: unknown option \"%s\"\n", a.c_str());
      return usage();
    }
  }
  if (o.outdir.empty()) return usage();
  if (o.outdir.back() != '/') o.outdir += '/';
  if (!cli_load_game(path)) return 2;
  if (costume_palette.room >= 0 && !has_room((unsigned)costume_palette.room)) {
    fprintf(stderr, "korvane-cli: --palette-room %d: the game has no room %d\n", costume_palette.room,
            costume_palette.room);
    return 2;
  }
  // Nothing may be written onto the game's own files: the game directory
  // itself, by whatever path it is reached, is no output directory.
  if (kv_same_dir(o.outdir.c_str(), game_dir) || lands_at(o.outdir) == lands_at(game_dir)) {
    fprintf(stderr, "korvane-cli: %s is the game directory; choose another output directory\n",
            o.outdir.c_str());
    return 2;
  }
  if (!kv_make_dirs(o.outdir.c_str())) {
    fprintf(stderr, "korvane-cli: cannot create %s\n", o.outdir.c_str());
    return 2;
  }
  ExportStats st;
  run_export(o, st, jobs < 1 ? 1 : jobs > MAX_JOBS ? (int)MAX_JOBS : (int)jobs);
  return st.failed ? 1 : 0;
}

// Words of the command line that are options of every command.
static bool is_help(const std::string& a) { return a == "--help" || a == "-h"; }
static bool is_version(const std::string& a) { return a == "--version" || a == "-V"; }

int main(int argc, char** argv) {
  set_ui(&cli_ui);
  // --help and --version answer whatever else the command line holds.
  for (int i = 1; i < argc; i++) {
    if (is_help(argv[i])) {
      fputs(USAGE, stdout);
      return fflush(stdout) == 0 ? 0 : 1;
    }
  }
  for (int i = 1; i < argc; i++) {
    if (is_version(argv[i])) {
      printf("korvane-cli %s\n", KV_VERSION);
      return fflush(stdout) == 0 ? 0 : 1;
    }
  }
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  // info, list and objects take --json anywhere after the command; it is
  // taken out of the words the command parses.
  bool json = false;
  if (cmd == "info" || cmd == "list" || cmd == "objects") {
    int kept = 2;
    for (int i = 2; i < argc; i++) {
      if (strcmp(argv[i], "--json") == 0)
        json = true;
      else
        argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;
  }
  if (cmd == "objects") {
    if (core_init() != 0) {
      fprintf(stderr, "korvane-cli: cannot start Allegro\n");
      return 2;
    }
    return cmd_objects(argc, argv, json);
  }
  if (cmd != "info" && cmd != "list" && cmd != "export") {
    fprintf(stderr, "korvane-cli: unknown %s \"%s\"\n", cmd[0] == '-' ? "option" : "command",
            cmd.c_str());
    return usage();
  }
  if (cmd == "info" || cmd == "list") {
    for (int i = 2; i < argc; i++) {
      if (argv[i][0] == '-' && argv[i][1]) {
        fprintf(stderr, "korvane-cli: unknown option \"%s\"\n", argv[i]);
        return usage();
      }
    }
    if (argc != 3) return usage();
  }
  if (core_init() != 0) {
    fprintf(stderr, "korvane-cli: cannot start Allegro\n");
    return 2;
  }
  if (cmd == "info") return cmd_info(argv[2], json);
  if (cmd == "list") return cmd_list(argv[2], json);
  return cmd_export(argc, argv);
}
