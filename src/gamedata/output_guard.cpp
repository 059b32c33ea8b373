#include "gamedata/output_guard.h"

#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "gamedata/game.h"
#include "platform/out_file.h"

// True when `name` is one the game reads from its directory.
static bool game_name_pattern(const char* name) {
  char literal[KV_PATH];
  if (!kv_escape_pattern(game_name, literal, sizeof literal)) literal[0] = 0;
  std::string own = std::string(literal) + ".*";
  const char* patterns[] = {"*.LFL", "*.LEC", "MONSTER.SOU", "*.EXP",
                            literal[0] ? own.c_str() : nullptr};
  for (const char* p : patterns)
    if (p && fnmatch(p, name, FNM_CASEFOLD) == 0) return true;
  return false;
}

// True when an existing `path` is the same file as one in the game directory
// (a hard link, or a name reached through a linked directory).
static bool same_file_as_game_file(const char* path) {
  struct stat target;
  if (stat(path, &target) != 0 || !S_ISREG(target.st_mode)) return false;
  DIR* d = opendir(game_dir);
  if (!d) return false;
  bool same = false;
  while (dirent* ent = readdir(d)) {
    std::string g = std::string(game_dir) + ent->d_name;
    struct stat st;
    if (stat(g.c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
      same = true;
      break;
    }
  }
  closedir(d);
  return same;
}

static bool lands_on_game_file(const char* path, int depth) {
  if (same_file_as_game_file(path)) return true;
  std::string p(path);
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "./" : p.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
  struct stat link_st;
  if (lstat(path, &link_st) == 0 && S_ISLNK(link_st.st_mode)) {
    // A link (even one to a file not there yet) is judged by where it leads;
    // links too deep or unreadable are refused.
    char target[KV_PATH];
    ssize_t n = readlink(path, target, sizeof target - 1);
    if (n <= 0 || depth >= 16) return true;
    target[n] = 0;
    std::string next = target[0] == '/' ? std::string(target) : dir + target;
    return lands_on_game_file(next.c_str(), depth + 1);
  }
  if (!kv_same_dir(dir.c_str(), game_dir)) return false;
  char real[KV_PATH];
  // Any file already there, whatever its case, belongs to the game directory.
  return game_name_pattern(base.c_str()) || kv_resolve(path, real, sizeof real);
}

bool is_game_file(const char* path) {
  if (!path || !game_dir[0]) return false;
  if (out_guarded()) return out_refused(path);
  return lands_on_game_file(path, 0);
}

// ---- the guard of a whole export ---------------------------------------------

namespace {

// The game directory as it was when the guard started: its identity, the
// identities of the files in it (links followed) and their names.
struct GameDirSeen {
  bool found = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<std::pair<dev_t, ino_t>> files;
  std::vector<std::string> names;
  std::unordered_map<std::string, bool> dirs;  // directory path -> is the game directory
};
GameDirSeen seen;

void look_at_game_dir() {
  seen = GameDirSeen{};
  struct stat st;
  if (stat(game_dir, &st) != 0) return;
  seen.found = true;
  seen.dev = st.st_dev;
  seen.ino = st.st_ino;
  DIR* d = opendir(game_dir);
  if (!d) return;
  while (dirent* ent = readdir(d)) {
    std::string g = std::string(game_dir) + ent->d_name;
    if (stat(g.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    seen.files.push_back({st.st_dev, st.st_ino});
    seen.names.push_back(ent->d_name);
  }
  closedir(d);
}

// As kv_same_dir(dir, game_dir), each directory asked once.
bool is_game_dir(const std::string& dir) {
  auto it = seen.dirs.find(dir);
  if (it != seen.dirs.end()) return it->second;
  struct stat st;
  const bool same = seen.found && stat(dir.c_str(), &st) == 0 && st.st_dev == seen.dev && st.st_ino == seen.ino;
  seen.dirs[dir] = same;
  return same;
}

// lands_on_game_file for the path writing lands on (no link), from what
// lstat said of it and what the guard saw of the game directory.
bool refuses(const char* target, const struct stat* st) {
  const bool file = st && S_ISREG(st->st_mode);
  if (file)
    for (const auto& f : seen.files)
      if (f.first == st->st_dev && f.second == st->st_ino) return true;
  std::string p(target);
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "./" : p.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
  if (!is_game_dir(dir)) return false;
  if (game_name_pattern(base.c_str()) || file) return true;
  // A file of the game directory whatever its case.
  for (const std::string& n : seen.names)
    if (strcasecmp(n.c_str(), base.c_str()) == 0) return true;
  return false;
}

}  // namespace

void guard_output(bool on) {
  if (on) look_at_game_dir();
  out_set_guard(on && game_dir[0] ? refuses : nullptr);
}
