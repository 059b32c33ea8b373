// korvane-cli: the headless front end. Detects a game directory, prints what
// it holds, and exports its entries. It never opens a display: alerts go to
// stderr and file selection cancels.
//
// The command line: a command and its words, with options anywhere among
// them (before the command too), as `--opt value`, `--opt=value`, `-j 4` or
// `-j4`; `--` ends the options. The commands and the options are the two
// tables below: a new option is a line in OPTIONS and its name in the
// command's list, a new command a line in COMMANDS.
#include <dirent.h>
#include <fnmatch.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/atlas.h"
#include "cli/cli.h"
#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/cores.h"
#include "platform/fs.h"
#include "platform/out_file.h"
#include "platform/ui.h"
#include "rooms/image_out.h"
#include "viewers/costume.h"

// ---- the seam: alerts on stderr ---------------------------------------------

// An alert that a file is missing ("File" PATH "not found!", or "File"
// "not found!" after a room file whose name the reader built into `file`)
// says the system's reason instead when the file is there but cannot be
// read.
static int cli_alert(const char* l1, const char* l2, const char* l3, const char*, const char*,
                     const char*) {
  const bool file_word = l1 && !strcmp(l1, "File");
  const char* missing = nullptr;
  if (file_word && l3 && !strcmp(l3, "not found!") && l2)
    missing = l2;
  else if (file_word && l2 && !strcmp(l2, "not found!"))
    missing = file;
  std::string why = missing ? unreadable_reason(missing) : "";
  if (!why.empty()) {
    fprintf(stderr, "korvane-cli: %s: %s\n", missing, why.c_str());
    return 1;
  }
  fprintf(stderr, "korvane-cli: %s\n", alert_line(l1, l2, l3).c_str());
  return 1;
}
static int cli_select(const char*, char*, size_t, const char*) { return 0; }
static void cli_redraw(unsigned) {}
static const UiOps cli_ui = {cli_alert, cli_select, cli_redraw, nullptr};

// ---- stdout -----------------------------------------------------------------

// The reason the first write to stdout failed; stdio forgets it once a later
// flush has nothing left to write.
static int stdout_errno = 0;

void say_bytes(const void* data, size_t size) {
  if (size && fwrite(data, 1, size, stdout) != size && !stdout_errno) stdout_errno = errno ? errno : EIO;
}

void say(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  if (vprintf(fmt, ap) < 0 && !stdout_errno) stdout_errno = errno ? errno : EIO;
  va_end(ap);
}

// ---- loading the game -------------------------------------------------------

// The directory the detection looks in for PATH.
static std::string directory_of(const char* path) {
  struct stat st;
  if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) return path;
  const char* slash = strrchr(path, '/');
  if (!slash) return ".";
  return slash == path ? "/" : std::string(path, (size_t)(slash - path));
}

// A file the detection or the index loader reads in `dir` that is there but
// cannot be read, with the reason; false when there is none.
static bool unreadable_game_file(const std::string& dir, std::string& name, std::string& why) {
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    bool read = false;
    for (const char* p : {"00.LFL", "000.LFL", "DISK01.LEC", "*.000", "*.SM0"})
      read |= fnmatch(p, n.c_str(), FNM_CASEFOLD) == 0;
    if (!read) continue;
    std::string path = dir + (dir.back() == '/' ? "" : "/") + n;
    why = unreadable_reason(path.c_str());
    if (!why.empty()) {
      name = path;
      return true;
    }
  }
  return false;
}

static bool unknown_version = false;
// "File PATH lists no entries!", held: an index that cannot be read lists
// nothing either, and then its reason is said instead.
static std::string empty_index;
static int loading_alert(const char* l1, const char* l2, const char* l3, const char* b1,
                         const char* b2, const char* b3) {
  if (l1 && !strcmp(l1, "Unknown file version!") && !(l2 && *l2) && !(l3 && *l3)) {
    unknown_version = true;
    return 1;
  }
  if (l1 && !strcmp(l1, "File") && l2 && l3 && !strcmp(l3, "lists no entries!")) {
    empty_index = std::string(l1) + " " + l2 + " " + l3;
    return 1;
  }
  return cli_alert(l1, l2, l3, b1, b2, b3);
}
static const UiOps loading_ui = {loading_alert, cli_select, cli_redraw, nullptr};

// The index file of the loaded game.
static std::string index_file() {
  if (version == 5 || version == 7) return std::string(game_dir) + "000.LFL";
  if (version == 8) return std::string(game_dir) + game_name + ".000";
  if (version == 9) return std::string(game_dir) + game_name + ".SM0";
  return std::string(game_dir) + "00.LFL";
}

bool open_game(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0) {
    fprintf(stderr, "korvane-cli: %s: %s\n", path, strerror(errno));
    return false;
  }
  const std::string dir = directory_of(path);
  if (DIR* d = opendir(dir.c_str())) {
    closedir(d);
  } else {
    fprintf(stderr, "korvane-cli: %s: %s\n", dir.c_str(), strerror(errno));
    return false;
  }
  unknown_version = false;
  empty_index.clear();
  const UiOps* shown = set_ui(&loading_ui);
  const bool loaded = load_game(path) != 0;
  set_ui(shown);
  // Several games in one directory: which one is read.
  if (detection_note()[0]) fprintf(stderr, "korvane-cli: %s\n", detection_note());
  std::string name, why;
  if (!loaded) {
    if (unreadable_game_file(dir, name, why))
      fprintf(stderr, "korvane-cli: %s: %s\n", name.c_str(), why.c_str());
    else if (!empty_index.empty())
      fprintf(stderr, "korvane-cli: %s\n", empty_index.c_str());
    else if (unknown_version)
      fprintf(stderr, "korvane-cli: %s: Unknown file version!\n", dir.c_str());
    return false;
  }
  // The index that names every entry is there but cannot be read.
  name = index_file();
  why = unreadable_reason(name.c_str());
  if (!why.empty()) {
    fprintf(stderr, "korvane-cli: %s: %s\n", name.c_str(), why.c_str());
    return false;
  }
  return true;
}

// ---- the commands -----------------------------------------------------------

static int count_kind(uint8_t kind) {
  int n = 0;
  for (unsigned i = 0; i < resource_count; i++) n += resource_list[i].kind == kind;
  return n;
}

// The words and options of one command line.
struct CommandLine {
  std::vector<std::string> words;  // after the command
  std::vector<std::pair<std::string, std::string>> options;  // name, value
  bool has(const char* name) const {
    for (const auto& o : options)
      if (o.first == name) return true;
    return false;
  }
};

static int cmd_info(const CommandLine& cl) {
  if (!open_game(cl.words[0].c_str())) return 2;
  GameCounts c;
  c.version = version;
  c.generation = generation;
  c.key = old_crypt;
  c.rooms = count_kind(KIND_ROOM);
  c.costumes = count_kind(KIND_COSTUME);
  c.scripts = count_kind(KIND_SCRIPT);
  c.sounds = count_kind(KIND_SOUND);
  c.fonts = count_kind(KIND_FONT);
  c.digis = count_kind(KIND_DIGI);
  if (cl.has("--json")) return print_info_json(c);
  say("version: %d\n", c.version);
  say("key: 0x%02X\n", c.key);
  if (c.generation)
    say("bytecode: generation %d\n", c.generation);
  else
    say("bytecode: none known\n");
  say("rooms: %d\n", c.rooms);
  say("costumes: %d\n", c.costumes);
  say("scripts: %d\n", c.scripts);
  say("sounds: %d\n", c.sounds);
  say("fonts: %d\n", c.fonts);
  say("digital sounds: %d\n", c.digis);
  return 0;
}

static int cmd_list(const CommandLine& cl) {
  if (!open_game(cl.words[0].c_str())) return 2;
  if (cl.has("--json")) return print_list_json();
  for (unsigned i = 0; i < resource_count; i++) say("%s\n", resource_list[i].label);
  return 0;
}

static int cmd_objects_line(const CommandLine& cl) {
  const char* lang = nullptr;
  for (const auto& o : cl.options)
    if (o.first == "--lang") lang = o.second.c_str();
  return cmd_objects(cl.words[0].c_str(), cl.words[1].c_str(), lang, cl.has("--json"));
}

// The directory that `dir` names once it exists: each word is resolved on
// the disk while the path so far exists; words of directories not made yet
// are taken as they stand (".." steps back over them), since those cannot be
// links.
std::string lands_at(const std::string& dir) {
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

static const char* const KINDS[] = {"rooms", "objects", "costumes", "animations",
                                    "scripts", "sounds", "fonts", "digis"};

static bool parse_kinds(const std::string& s, ExportOptions& o) {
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

// The number of worker processes `-j N` asks for (default: one per core
// the process may use); false after saying why N is none.
static bool parse_jobs(const CommandLine& cl, int& jobs) {
  long n = usable_cores();
  for (const auto& opt : cl.options) {
    if (opt.first != "-j") continue;
    const char* v = opt.second.c_str();
    char* end = nullptr;
    n = strtol(v, &end, 10);
    if (!isdigit((unsigned char)v[0]) || *end || n < 1 || n > MAX_JOBS) {
      fprintf(stderr, "korvane-cli: \"%s\" is no number of processes from 1 to %d\n", v, MAX_JOBS);
      return false;
    }
  }
  jobs = n < 1 ? 1 : n > MAX_JOBS ? (int)MAX_JOBS : (int)n;
  return true;
}

bool prepare_outdir(std::string& outdir, const char* command) {
  if (outdir.empty()) {
    fprintf(stderr, "korvane-cli: %s: OUTDIR is empty\n", command);
    return false;
  }
  if (outdir.back() != '/') outdir += '/';
  // Nothing may be written onto the game's own files: the game directory
  // itself, by whatever path it is reached, is no output directory.
  if (kv_same_dir(outdir.c_str(), game_dir) || lands_at(outdir) == lands_at(game_dir)) {
    fprintf(stderr, "korvane-cli: %s is the game directory; choose another output directory\n",
            outdir.c_str());
    return false;
  }
  if (!kv_make_dirs(outdir.c_str())) {
    fprintf(stderr, "korvane-cli: cannot create %s: %s\n", outdir.c_str(), strerror(errno));
    return false;
  }
  // Inside OUTDIR a symbolic link at a name of the output is replaced by the
  // file, never written through.
  out_set_root(outdir.c_str());
  return true;
}

static int cmd_export(const CommandLine& cl) {
  const char* path = cl.words[0].c_str();
  ExportOptions o;
  o.outdir = cl.words[1];
  int jobs = 1;
  if (!parse_jobs(cl, jobs)) return 2;
  for (const auto& opt : cl.options) {
    const std::string& a = opt.first;
    const char* v = opt.second.c_str();
    if (a == "--raw") {
      o.raw = true;
    } else if (a == "--mask") {
      o.mask = true;
    } else if (a == "--boxes") {
      o.boxes = true;
    } else if (a == "--c64") {
      o.c64 = true;
    } else if (a == "--only") {
      if (!parse_kinds(opt.second, o)) return 2;
    } else if (a == "--format") {
      o.format = opt.second;
      if (o.format != "png" && o.format != "pcx" && o.format != "gif") {
        fprintf(stderr, "korvane-cli: unknown format \"%s\"\n", o.format.c_str());
        return 2;
      }
    } else if (a == "--palette-room") {
      char* end = nullptr;
      long n = strtol(v, &end, 10);
      if (!isdigit((unsigned char)v[0]) || *end || n > 0xFFFF) {
        fprintf(stderr, "korvane-cli: \"%s\" is no room number\n", v);
        return 2;
      }
      costume_palette.room = (int)n;
    } else if (a == "--png-level") {
      if (v[0] < '0' || v[0] > '9' || v[1]) {
        fprintf(stderr, "korvane-cli: PNG level \"%s\" is not 0 to 9\n", v);
        return 2;
      }
      set_png_level(v[0] - '0');
    } else if (a == "--sheet") {
      o.sheet = true;
    } else if (a == "--fps") {
      // GIF files keep delays in hundredths of a second, and browsers show
      // those below 2 slower: 50 frames a second is the most both hold.
      char* end = nullptr;
      long n = strtol(v, &end, 10);
      if (!isdigit((unsigned char)v[0]) || *end || n < 1 || n > 50) {
        fprintf(stderr, "korvane-cli: \"%s\" is no frame rate from 1 to 50\n", v);
        return 2;
      }
      o.fps = (int)n;
    }
  }
  if (o.outdir.empty()) {
    fprintf(stderr, "korvane-cli: export: OUTDIR is empty\n");
    return 2;
  }
  if (!open_game(path)) return 2;
  if (costume_palette.room >= 0 && !has_room((unsigned)costume_palette.room)) {
    fprintf(stderr, "korvane-cli: --palette-room %d: the game has no room %d\n", costume_palette.room,
            costume_palette.room);
    return 2;
  }
  if (!prepare_outdir(o.outdir, "export")) return 2;
  ExportStats st;
  run_export(o, st, jobs);
  return st.failed ? 1 : 0;
}

static const char* option_value(const CommandLine& cl, const char* name) {
  const char* v = nullptr;
  for (const auto& o : cl.options)
    if (o.first == name) v = o.second.c_str();
  return v;
}

static int cmd_scripts_line(const CommandLine& cl) { return cmd_scripts(cl.words[0].c_str(), cl.has("--json")); }
static int cmd_script_line(const CommandLine& cl) { return cmd_script(cl.words[0].c_str(), cl.words[1].c_str()); }
static int cmd_text_line(const CommandLine& cl) {
  return cmd_text(cl.words[0].c_str(), option_value(cl, "--format"), option_value(cl, "--lang"));
}

static int cmd_atlas_line(const CommandLine& cl) {
  int jobs = 1;
  if (!parse_jobs(cl, jobs)) return 2;
  return cmd_atlas(cl.words[0].c_str(), cl.words[1], jobs);
}

// ---- the tables -------------------------------------------------------------

struct OptionDef {
  const char* name;   // "--only", or a short option "-j"
  const char* alias;  // a short spelling, or nullptr
  const char* value;  // what its value is called, or nullptr for none
};

static const OptionDef OPTIONS[] = {
    {"--help", "-h", nullptr},     {"--version", "-V", nullptr}, {"--json", nullptr, nullptr},
    {"--raw", nullptr, nullptr},   {"--only", nullptr, "KINDS"}, {"--mask", nullptr, nullptr},
    {"--boxes", nullptr, nullptr}, {"--c64", nullptr, nullptr},  {"--format", nullptr, "FORMAT"},
    {"--png-level", nullptr, "0-9"}, {"-j", nullptr, "N"},       {"--lang", nullptr, "LANG"},
    {"--palette-room", nullptr, "N"}, {"--sheet", nullptr, nullptr}, {"--fps", nullptr, "N"},
};

struct CommandDef {
  const char* name;
  std::vector<const char*> words;    // the words it takes, in order
  int optional_words;                // how many of the last words may be left out
  std::vector<const char*> options;  // the options it takes
  const char* synopsis;              // its usage line(s) after "korvane-cli "
  const char* notes;                 // what its usage tells below them
  int (*run)(const CommandLine&);
};

static const char PATH_NOTE[] = "PATH is any file of a game directory, or the directory itself.\n";
static const char JSON_NOTE[] = "--json prints one JSON document (UTF-8) instead of the text lines.\n";
static const char KINDS_NOTE[] =
    "KINDS is a comma list of rooms, objects, costumes, animations, scripts, sounds,\n"
    "fonts, digis.\n"
    "-j N spreads the export over N processes (default: one per core).\n"
    "--palette-room N shows costumes whose room's palette is all black in room N's.\n"
    "Animations: animated PNG files (--format gif: GIF), --fps N frames a second\n"
    "(1 to 50, default 10), --sheet also a sprite sheet of each costume's frames.\n";
static const char ID_NOTE[] =
    "ID names a script as `scripts` lists it: 12 (global script 12), room5:entry,\n"
    "room5:exit, room5:local200, room5:object17:verb3.\n";
static const char TEXT_NOTE[] =
    "--format: tab-separated lines (tsv, the default), one JSON array (json) or a\n"
    "gettext catalogue (po); --lang: the game's characters, as for objects.\n" KV_LANG_LINE;
static const char LANG_NOTE[] = KV_LANG_LINE;

static const CommandDef COMMANDS[] = {
    {"info", {"PATH"}, 0, {"--json"}, "info PATH [--json]\n", JSON_NOTE, cmd_info},
    {"list", {"PATH"}, 0, {"--json"}, "list PATH [--json]\n", JSON_NOTE, cmd_list},
    {"export",
     {"PATH", "OUTDIR"},
     0,
     {"--raw", "--only", "--mask", "--boxes", "--c64", "--format", "--png-level", "-j",
      "--palette-room", "--sheet", "--fps"},
     "export PATH OUTDIR [--raw] [--only KINDS] [--mask] [--boxes]\n"
     "                          [--c64] [--format png|pcx|gif] [--png-level 0-9] [-j N]\n"
     "                          [--palette-room N] [--sheet] [--fps N]\n",
     KINDS_NOTE,
     cmd_export},
    {"objects", {"PATH", "ROOM"}, 0, {"--lang", "--json"}, "objects PATH ROOM [--lang LANG] [--json]\n",
     LANG_NOTE, cmd_objects_line},
    {"scripts", {"PATH"}, 0, {"--json"}, "scripts PATH [--json]\n", JSON_NOTE, cmd_scripts_line},
    {"script", {"PATH", "ID"}, 0, {}, "script PATH ID\n", ID_NOTE, cmd_script_line},
    {"text", {"PATH"}, 0, {"--format", "--lang"}, "text PATH [--format tsv|json|po] [--lang LANG]\n",
     TEXT_NOTE, cmd_text_line},
    {"atlas", {"PATH", "OUTDIR"}, 0, {"-j"}, "atlas PATH OUTDIR [-j N]\n",
     "-j N spreads the work over N processes (default: one per core).\n", cmd_atlas_line},
    {"help", {"COMMAND"}, 1, {}, "help [COMMAND]\n", "", nullptr},
};

static const CommandDef* find_command(const std::string& name) {
  for (const CommandDef& c : COMMANDS)
    if (name == c.name) return &c;
  return nullptr;
}

static const OptionDef* find_option(const std::string& name) {
  for (const OptionDef& o : OPTIONS)
    if (name == o.name || (o.alias && name == o.alias)) return &o;
  return nullptr;
}

// The synopsis lines, the first after "usage: ", the others indented as far.
static void put_synopsis(std::string& out, const char* synopsis, bool first) {
  std::string s = synopsis;
  size_t at = 0;
  while (at < s.size()) {
    size_t nl = s.find('\n', at);
    std::string line = s.substr(at, nl - at);
    at = nl + 1;
    if (line.compare(0, 2, "  ") == 0) {  // a continuation, indented as it stands
      out += line + '\n';
      continue;
    }
    out += first ? "usage: " : "       ";
    first = false;
    out += "korvane-cli " + line + '\n';
  }
}

static std::string usage_of(const CommandDef* only) {
  std::string out;
  if (only) {
    put_synopsis(out, only->synopsis, true);
    if (only->run) out += PATH_NOTE;
    out += only->notes;
    return out;
  }
  bool first = true;
  for (const CommandDef& c : COMMANDS) {
    put_synopsis(out, c.synopsis, first);
    first = false;
  }
  out += "       korvane-cli --help | --version\n"
         "       korvane-cli COMMAND --help\n";
  out += PATH_NOTE;
  out += KINDS_NOTE;
  out += ID_NOTE;
  out += LANG_NOTE;
  out += JSON_NOTE;
  return out;
}

// Bad arguments: the message, the usage (of the command, when known) on
// stderr, exit code 2.
static int usage_error(const CommandDef* cmd, const std::string& message) {
  if (!message.empty()) fprintf(stderr, "korvane-cli: %s\n", message.c_str());
  fputs(usage_of(cmd).c_str(), stderr);
  return 2;
}

// What the command line asks.
struct Parsed {
  CommandLine line;
  std::string command;  // the first word
  bool help = false, version = false;
  std::string error;  // the first fault found
};

static Parsed parse(int argc, char** argv) {
  Parsed p;
  auto fault = [&](const std::string& e) {
    if (p.error.empty()) p.error = e;
  };
  bool words_only = false;
  bool have_command = false;
  auto word = [&](const std::string& w) {
    if (!have_command) {
      p.command = w;
      have_command = true;
    } else {
      p.line.words.push_back(w);
    }
  };
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (words_only || a == "-" || a.empty() || a[0] != '-') {
      word(a);
      continue;
    }
    if (a == "--") {
      words_only = true;
      continue;
    }
    // --name=value, --name, -x, -xVALUE
    std::string name = a, value;
    bool attached = false;
    if (a.compare(0, 2, "--") == 0) {
      size_t eq = a.find('=');
      if (eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        attached = true;
      }
    } else if (a.size() > 2) {
      const OptionDef* o = find_option(a.substr(0, 2));
      if (o && o->value) {
        name = a.substr(0, 2);
        value = a.substr(2);
        attached = true;
      }
    }
    const OptionDef* o = find_option(name);
    if (!o) {
      fault("unknown option \"" + a + "\"");
      continue;
    }
    if (!o->value && attached) {
      fault(std::string(o->name) + " takes no value");
      continue;
    }
    if (o->value && !attached) {
      if (i + 1 >= argc) {
        fault(std::string(o->name) + ": " + o->value + " missing");
        continue;
      }
      value = argv[++i];
    }
    if (!strcmp(o->name, "--help"))
      p.help = true;
    else if (!strcmp(o->name, "--version"))
      p.version = true;
    else
      p.line.options.push_back({o->name, value});
  }
  return p;
}

// Checks the words and options against the command; "" when they fit.
static std::string misfit(const CommandDef& c, const CommandLine& cl) {
  for (const auto& o : cl.options) {
    bool taken = false;
    for (const char* t : c.options) taken |= o.first == t;
    if (!taken) return std::string(c.name) + ": unknown option \"" + o.first + "\"";
  }
  const size_t least = c.words.size() - (size_t)c.optional_words;
  if (cl.words.size() < least) return std::string(c.name) + ": " + c.words[cl.words.size()] + " missing";
  if (cl.words.size() > c.words.size())
    return std::string(c.name) + ": unexpected argument \"" + cl.words[c.words.size()] + "\"";
  return "";
}

static int print_usage(const CommandDef* cmd) {
  const std::string text = usage_of(cmd);
  say_bytes(text.data(), text.size());
  return 0;
}

static int run(int argc, char** argv) {
  const Parsed p = parse(argc, argv);
  const CommandDef* cmd = find_command(p.command);
  // --help and --version answer whatever else the command line holds.
  if (p.help) return print_usage(cmd && cmd->run ? cmd : nullptr);
  if (p.version) {
    say("korvane-cli %s\n", KV_VERSION);
    return 0;
  }
  if (!p.error.empty()) return usage_error(cmd, p.error);
  if (p.command.empty()) return usage_error(nullptr, "COMMAND missing");
  if (!cmd) return usage_error(nullptr, "unknown command \"" + p.command + "\"");
  std::string bad = misfit(*cmd, p.line);
  if (!bad.empty()) return usage_error(cmd, bad);
  if (!cmd->run) {  // help [COMMAND]
    if (p.line.words.empty()) return print_usage(nullptr);
    const CommandDef* about = find_command(p.line.words[0]);
    if (!about) return usage_error(nullptr, "unknown command \"" + p.line.words[0] + "\"");
    return print_usage(about);
  }
  if (core_init() != 0) {
    fprintf(stderr, "korvane-cli: cannot start Allegro\n");
    return 2;
  }
  return cmd->run(p.line);
}

// Whatever the command printed must have reached stdout: a write or a close
// that fails (a full disk, a device that is gone) is a failure.
static int finish(int code) {
  int err = stdout_errno;
  errno = 0;
  if (fflush(stdout) != 0 && !err) err = errno ? errno : EIO;
  if (ferror(stdout) && !err) err = EIO;
  if (fclose(stdout) != 0 && !err) err = errno ? errno : EIO;
  if (!err) return code;
  fprintf(stderr, "korvane-cli: write error: %s\n", strerror(err));
  return code ? code : 1;
}

int main(int argc, char** argv) {
  // A file-size limit (ulimit -f) ends a process that writes past it by
  // SIGXFSZ unless the signal is ignored; ignored, the write fails with
  // EFBIG, and the export ends as on a full disk: one line with the reason,
  // exit status 1 (the workers inherit it).
  signal(SIGXFSZ, SIG_IGN);
  set_ui(&cli_ui);
  return finish(run(argc, argv));
}
