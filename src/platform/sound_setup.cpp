#include "platform/sound_setup.h"

#include <alsa/asoundlib.h>
#include <allegro.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "viewers/cdaudio.h"
#include "viewers/sound.h"

static bool sound_ready = false;

// ---- the patch directory ---------------------------------------------------

bool user_midi_configured() {
  for (const char* key : {"midi_card", "patches"}) {
    const char* v = get_config_string("sound", key, nullptr);
    if (v && v[0]) return true;
  }
  return false;
}

bool freepats_dir(char* out, size_t size) {
  const char* cache = getenv("XDG_CACHE_HOME");
  const char* home = getenv("HOME");
  int n;
  if (cache && cache[0] == '/')
    n = snprintf(out, size, "%s/korvane/freepats", cache);
  else if (home && home[0] == '/')
    n = snprintf(out, size, "%s/.cache/korvane/freepats", home);
  else
    n = snprintf(out, size, "/tmp/korvane-%u/freepats", (unsigned)getuid());
  return n > 0 && (size_t)n < size;
}

static bool read_text(const char* path, std::string* out) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  out->clear();
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0 && out->size() < (1u << 20)) out->append(buf, n);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

// Writes the file through a temporary name, so that a program starting at the
// same time never reads half of it.
static bool write_text(const std::string& path, const std::string& text) {
  std::string tmp = path + "." + std::to_string((unsigned)getpid()) + ".tmp";
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = fclose(f) == 0 && ok;
  if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

// Makes `link` a symbolic link to `target`, replacing a link that points
// elsewhere. Anything else already there is left alone.
static void make_link(const std::string& link, const std::string& target) {
  struct stat st;
  if (lstat(link.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) return;
    char buf[KV_PATH];
    ssize_t n = readlink(link.c_str(), buf, sizeof buf - 1);
    if (n >= 0 && std::string(buf, (size_t)n) == target) return;
    unlink(link.c_str());
  }
  if (symlink(target.c_str(), link.c_str()) != 0 && errno != EEXIST) return;
}

// The directories named by the configuration's "dir" lines.
static std::vector<std::string> dir_lines(const std::string& text) {
  std::vector<std::string> dirs;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    size_t p = line.find_first_not_of(" \t");
    if (p == std::string::npos || line.compare(p, 3, "dir") != 0) continue;
    p += 3;
    if (p >= line.size() || (line[p] != ' ' && line[p] != '\t')) continue;
    p = line.find_first_not_of(" \t", p);
    size_t q = line.find_last_not_of(" \t\r");
    if (p != std::string::npos && q >= p) dirs.push_back(line.substr(p, q - p + 1));
  }
  return dirs;
}

bool prepare_patches(const char* dir, const char* cfg, char* out, size_t size) {
  std::string text;
  if (!read_text(cfg, &text) || !kv_make_dirs(dir)) return false;
  std::vector<std::string> sources = dir_lines(text);
  if (sources.empty()) {  // patch names are then relative to the configuration
    std::string c = cfg;
    size_t slash = c.rfind('/');
    sources.push_back(slash == std::string::npos ? "." : c.substr(0, slash));
  }
  std::string base = dir;
  if (base.back() != '/') base += '/';
  // DIGMID reads patch names relative to default.cfg: link each patch
  // directory beside it.
  for (const std::string& src : sources) {
    DIR* d = opendir(src.c_str());
    if (!d) continue;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::string target = src + "/" + e->d_name;
      struct stat st;
      if (stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) make_link(base + e->d_name, target);
    }
    closedir(d);
  }
  std::string path = base + "default.cfg", old;
  if (!(read_text(path.c_str(), &old) && old == text) && !write_text(path, text)) return false;
  int n = snprintf(out, size, "%s", path.c_str());
  return n > 0 && (size_t)n < size;
}

// ---- installing ------------------------------------------------------------

// ALSA's library reports on stderr every device it fails to open: while
// Allegro detects its drivers, a machine without a sound card gets some
// seventeen lines of them at every start. They are dropped during the
// detection only; ALSA reports as usual afterwards.
static void drop_alsa_report(const char*, int, const char*, int, const char*, ...) {}

int sound_setup(const char* argv0) {
  if (!user_midi_configured()) {
    char dir[KV_PATH], cfg[KV_PATH];
    if (freepats_dir(dir, sizeof dir) && prepare_patches(dir, FREEPATS_CFG, cfg, sizeof cfg)) {
      // An override, so that nothing is written into the user's own
      // configuration file.
      std::string data = std::string("[sound]\npatches = ") + cfg + "\n";
      override_config_data(data.c_str(), (int)data.size());
    }
  }
  snd_lib_error_set_handler(drop_alsa_report);
  int r = install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, argv0);
  // A MIDI driver that fails takes the digital one with it: try without MIDI,
  // then with the silent drivers, so that the players always run.
  if (r != 0) r = install_sound(DIGI_AUTODETECT, MIDI_NONE, argv0);
  if (r != 0) r = install_sound(DIGI_NONE, MIDI_NONE, argv0);
  snd_lib_error_set_handler(nullptr);
  sound_ready = r == 0;
  return r;
}

// ---- the seam --------------------------------------------------------------

static int window_cd_play(unsigned track) { return cd_play((int)track) == 0; }
static void window_cd_stop() { cd_stop(); }

const SoundOps* window_sound_ops() {
  static SoundOps ops;
  const SoundOps none = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  ops = sound_ready ? *allegro_sound_ops() : none;
  ops.cd_play = window_cd_play;
  ops.cd_stop = window_cd_stop;
  return &ops;
}
