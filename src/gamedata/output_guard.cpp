#include "gamedata/output_guard.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "gamedata/game.h"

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
  return lands_on_game_file(path, 0);
}
