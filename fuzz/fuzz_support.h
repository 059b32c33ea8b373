// Shared pieces of the fuzz harnesses: one-time headless start, a scratch
// directory of this process (the harnesses run as several workers at once),
// file helpers, the fixture games the game and room harnesses start from,
// and the guard that nothing lands in a game directory.
#pragma once
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "gamedata/game.h"
#include "gamedata/reader.h"
#include "gamedata/view.h"
#include "platform/ui.h"
#include "rooms/room.h"
#include "viewers/sound.h"
#include "writer/bytes.h"
#include "writer/demo_room.h"
#include "writer/writer.h"

namespace fz {

using writer::Bytes;

// The user of the harnesses: answers every alert with its first button,
// cancels file selection, plays a costume's animations a little, and stops
// a picture sequence after PICTURES_SHOWN pictures, as a user who has seen
// enough does (a damaged costume table may name tens of thousands of
// pictures).
enum { PICTURES_SHOWN = 16 };
inline int& pictures_seen() {
  static int n = 0;
  return n;
}
inline const UiOps* harness_ui() {
  static const UiOps ops = {
      [](const char*, const char*, const char*, const char*, const char*, const char*) { return 1; },
      [](const char*, char*, size_t, const char*) { return 0; },
      [](unsigned) {},
      [] { return ++pictures_seen() < PICTURES_SHOWN ? 1 : 0; },
      // The costume viewer's waits: its animations first (Tab), played,
      // chosen and stepped by every key they take, then the pictures.
      [](int) {
        static const int played[] = {UI_MODE, UI_TIME, UI_TIME, UI_RIGHT, UI_TIME, UI_DOWN, UI_STEP,
                                     UI_BACK, UI_UP,   UI_LEFT, UI_PLAY,  UI_TIME, UI_MODE};
        const int n = pictures_seen()++, k = (int)(sizeof played / sizeof played[0]);
        return n < k ? played[n] : n < k + PICTURES_SHOWN ? (int)UI_NEXT : (int)UI_STOP;
      }};
  return &ops;
}

// Starts the core headless once, with the harness user and silent sound.
inline void init_once() {
  static bool done = false;
  if (done) return;
  done = true;
  if (core_init() != 0) {
    fprintf(stderr, "cannot start Allegro without a display\n");
    abort();
  }
  set_ui(harness_ui());
  set_sound_ops(nullptr);
}

// Removes the scratch directories of harness processes that have ended
// (libFuzzer ends a run without the exit handlers that would remove them).
inline void remove_stale_scratch(const std::string& base) {
  DIR* d = opendir(base.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* e = readdir(d)) {
    int pid = 0;
    if (sscanf(e->d_name, "kvfuzz.%d", &pid) == 1 && pid > 0 && kill(pid, 0) != 0 && errno == ESRCH)
      stale.push_back(base + "/" + e->d_name);
  }
  closedir(d);
  for (const auto& s : stale) {
    std::string cmd = "rm -rf '" + s + "'";
    if (system(cmd.c_str()) != 0) {
    }
  }
}

// A scratch directory of this process, in memory when /dev/shm is there.
// Ends with '/'.
inline const std::string& scratch() {
  static std::string dir;
  if (dir.empty()) {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    remove_stale_scratch(base);
    dir = std::string(base) + "/kvfuzz." + std::to_string(getpid()) + "/";
    mkdir(dir.c_str(), 0700);
    atexit([] {
      std::string cmd = "rm -rf '" + scratch() + "'";
      if (system(cmd.c_str()) != 0) {
      }
    });
  }
  return dir;
}

inline std::string subdir(const std::string& name) {
  std::string d = scratch() + name + "/";
  mkdir(d.c_str(), 0700);
  return d;
}

inline Bytes read_file(const std::string& path) {
  Bytes b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return b;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  fclose(f);
  return b;
}

inline void write_file(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && fwrite(data, 1, size, f) != size) abort();
  fclose(f);
}

// The regular files of a directory, sorted by name.
inline std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

inline void empty_dir(const std::string& dir) {
  for (const auto& n : list_dir(dir)) unlink((dir + n).c_str());
}

// The key a game file is scrambled with, so that the fuzzer works on the
// plain bytes: 0 for the files stored unscrambled (fonts of 4 to 7,
// MONSTER.SOU, version 6), the game key otherwise.
inline uint8_t file_key(int version, const std::string& name) {
  std::string up;
  for (char c : name) up += (char)toupper((unsigned char)c);
  if (up == "MONSTER.SOU" || up.find(".EXP") != std::string::npos) return 0;
  if (version == 6) return 0;
  if (version <= 4) {
    if (version == 4 && up.size() == 6 && up.compare(0, 2, "95") >= 0 && up.compare(0, 2, "99") <= 0)
      return 0;
    return CLASSIC_KEY;
  }
  if (version == 5 || version == 7) {
    if (up.size() == 7 && up[0] == '9' && up.compare(3, 4, ".LFL") == 0) return 0;  // 900.LFL ...
    if (up == "000.LFL") return 0;
    return DISK_KEY;
  }
  return DISK_KEY;
}

// ---- fixture games ---------------------------------------------------------

enum { FIXTURES = 20 };

// Fixture k: 0 to 8 a plain game of version k+1 (rooms with and without
// files, resources in rooms that are missing, fonts, digital sounds), 9 to 17
// a game of demo rooms of version k-8 with pictures, masks, boxes and
// objects, 18 the sample game, 19 the demo-room game of version 8 in
// bytecode generation 7 (its costume an "AKOS" block).
writer::GameDesc fixture(unsigned k);
// The demo-room game of version v (fixture 8 + v).
writer::GameDesc demo_game(int v);

// The fixture game written once per process into its own directory; `files`
// holds the name and bytes of every file written.
struct FixtureDir {
  std::string dir;
  int version = 0;
  std::vector<std::pair<std::string, Bytes>> files;
};
const FixtureDir& fixture_dir(unsigned k);

// Fails hard when a file of the game directory is not what was written: the
// program must never write into a game's files.
inline void check_unchanged(const FixtureDir& fd, size_t replaced, const Bytes& replacement,
                            const std::string& extra) {
  std::vector<std::string> now = list_dir(fd.dir);
  size_t expected = fd.files.size() + (extra.empty() ? 0 : 1);
  if (now.size() != expected) {
    fprintf(stderr, "game directory has %zu files, %zu written\n", now.size(), expected);
    abort();
  }
  for (size_t i = 0; i < fd.files.size(); i++) {
    const Bytes& want = i == replaced ? replacement : fd.files[i].second;
    struct stat st;
    const std::string path = fd.dir + fd.files[i].first;
    // Small files are compared byte for byte, the large disk files by size.
    if (stat(path.c_str(), &st) != 0 || (size_t)st.st_size != want.size() ||
        (want.size() < 262144 && read_file(path) != want)) {
      fprintf(stderr, "game file %s changed\n", fd.files[i].first.c_str());
      abort();
    }
  }
}

// The input of the game harnesses laid onto a fixture game directory:
// byte 0 picks the fixture game (see fixture()), byte 1 the file (its low 6
// bits, counted over the sorted file names; bit 6 lays the rest over the
// start of the file as written, keeping its length, so that large disk files
// stay large; bit 7 adds a *.EXP file), the rest is the file's plain content
// (scrambled here with the file's key). restore() puts the fixture back.
struct GameInput {
  const FixtureDir* fd = nullptr;
  size_t which = 0;
  Bytes content;
  std::string extra;

  bool apply(const uint8_t* data, size_t size) {
    if (size < 2) return false;
    fd = &fixture_dir(data[0]);
    which = (data[1] & 0x3F) % fd->files.size();
    const Bytes& orig = fd->files[which].second;
    content.assign(data + 2, data + size);
    writer::xor_bytes(content, file_key(fd->version, fd->files[which].first));
    if ((data[1] & 0x40) && content.size() < orig.size())
      content.insert(content.end(), orig.begin() + (long)content.size(), orig.end());
    write_file(fd->dir + fd->files[which].first, content.data(), content.size());
    extra = (data[1] & 0x80) ? "TOWNS.EXP" : "";
    if (!extra.empty()) write_file(fd->dir + extra, nullptr, 0);
    return true;
  }

  // Checks that the game directory holds what was written, then restores it.
  void restore() {
    check_unchanged(*fd, which, content, extra);
    const Bytes& orig = fd->files[which].second;
    write_file(fd->dir + fd->files[which].first, orig.data(), orig.size());
    if (!extra.empty()) unlink((fd->dir + extra).c_str());
  }
};

// A state as after program start, before the next game is loaded.
inline void fresh_state() {
  version = 0;
  resource_count = 0;
  load_table = nullptr;
  load_room = nullptr;
  lucas_crypt = old_crypt = 0;
  view.resource_current = -1;
  view.walkboxes.checked = view.c64.checked = view.mask.checked = false;
}

}  // namespace fz
