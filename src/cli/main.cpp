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
#include "platform/ui.h"
#include "rooms/image_out.h"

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

static int usage() {
  fprintf(stderr,
          "usage: korvane-cli info PATH\n"
          "       korvane-cli list PATH\n"
          "       korvane-cli export PATH OUTDIR [--raw] [--only KINDS] [--mask] [--boxes]\n"
          "                          [--c64] [--format png|pcx] [--png-level 0-9] [-j N]\n"
          "       korvane-cli objects PATH ROOM [--lang LANG]\n"
          "PATH is any file of a game directory, or the directory itself.\n"
          "KINDS is a comma list of rooms, objects, costumes, scripts, sounds, fonts, digis.\n"
          "-j N spreads the export over N processes (default: one per core).\n");
  return 2;
}

static int count_kind(uint8_t kind) {
  int n = 0;
  for (unsigned i = 0; i < resource_count; i++) n += resource_list[i].kind == kind;
  return n;
}

static int cmd_info(const char* path) {
  if (!load_game(path)) return 2;
  printf("version: %d\n", version);
  printf("key: 0x%02X\n", (unsigned)old_crypt);
  printf("rooms: %d\n", count_kind(KIND_ROOM));
  printf("costumes: %d\n", count_kind(KIND_COSTUME));
  printf("scripts: %d\n", count_kind(KIND_SCRIPT));
  printf("sounds: %d\n", count_kind(KIND_SOUND));
  printf("fonts: %d\n", count_kind(KIND_FONT));
  printf("digital sounds: %d\n", count_kind(KIND_DIGI));
  return 0;
}

static int cmd_list(const char* path) {
  if (!load_game(path)) return 2;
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

// The most worker processes `export -j N` starts.
enum { MAX_JOBS = 256 };

static int cmd_export(int argc, char** argv) {
  if (argc < 4) return usage();
  const char* path = argv[2];
  ExportOptions o;
  o.outdir = argv[3];
  long jobs = sysconf(_SC_NPROCESSORS_ONLN);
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
  if (!load_game(path)) return 2;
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

int main(int argc, char** argv) {
  set_ui(&cli_ui);
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  if (cmd == "objects") {
    if (core_init() != 0) {
      fprintf(stderr, "korvane-cli: cannot start Allegro\n");
      return 2;
    }
    return cmd_objects(argc, argv);
  }
  if (cmd != "info" && cmd != "list" && cmd != "export") return usage();
  if ((cmd == "info" || cmd == "list") && argc != 3) return usage();
  if (core_init() != 0) {
    fprintf(stderr, "korvane-cli: cannot start Allegro\n");
    return 2;
  }
  if (cmd == "info") return cmd_info(argv[2]);
  if (cmd == "list") return cmd_list(argv[2]);
  return cmd_export(argc, argv);
}
