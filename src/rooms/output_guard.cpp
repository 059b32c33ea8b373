/*
 * Checks the path's directory against the game's first, then matches the bare file name against
 * wildcard patterns.
 */
#include "rooms/output_guard.h"

#include <fnmatch.h>

#include <cstring>
#include <string>

#include "gamedata/game.h"

bool is_game_file(const char* path) {
  if (!path || !game_dir[0]) return false;
  const char* slash = strrchr(path, '/');
  // Keeping the slash turns "/a.png" into "/", not an empty directory.
  std::string dir = slash ? std::string(path, (size_t)(slash - path + 1)) : std::string("./");
  const char* base = slash ? slash + 1 : path;
  if (!kv_same_dir(dir.c_str(), game_dir)) return false;
  std::string own = std::string(game_name) + ".*";
  // With an empty game_name, own would be ".*" and match every dot file; null drops it.
  const char* patterns[] = {"*.LFL", "*.LEC", "MONSTER.SOU", "*.EXP", game_name[0] ? own.c_str() : nullptr};
  for (const char* p : patterns)
    if (p && fnmatch(p, base, FNM_CASEFOLD) == 0) return true;
  return false;
}
