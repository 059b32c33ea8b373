#include "platform/fs.h"

#include <dirent.h>
#include <errno.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

struct kv_finder {
  std::vector<std::string> names;
  size_t next = 0;
};

// Splits a path into its directory part (with the trailing '/', or empty)
// and its last part.
static void split_path(const char* path, std::string& dir, std::string& base) {
  const char* slash = strrchr(path, '/');
  if (slash) {
    dir.assign(path, slash - path + 1);
    base.assign(slash + 1);
  } else {
    dir.clear();
    base.assign(path);
  }
}

kv_finder* kv_findfirst(const char* pattern, kv_finddata* data) {
  std::string dir, base;
  split_path(pattern, dir, base);
  if (base.empty()) return nullptr;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return nullptr;
  kv_finder* f = new kv_finder;
  while (dirent* e = readdir(d)) {
    if (fnmatch(base.c_str(), e->d_name, FNM_CASEFOLD | FNM_PERIOD) != 0) continue;
    std::string full = dir + e->d_name;
    struct stat st;
    if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (strlen(e->d_name) >= KV_PATH) continue;
    f->names.push_back(e->d_name);
  }
  closedir(d);
  // Directory order is arbitrary; a sorted order makes every search repeatable.
  std::sort(f->names.begin(), f->names.end());
  if (kv_findnext(f, data) != 0) {
    delete f;
    return nullptr;
  }
  return f;
}

int kv_findnext(kv_finder* f, kv_finddata* data) {
  if (!f || f->next >= f->names.size()) return -1;
  snprintf(data->name, sizeof data->name, "%s", f->names[f->next++].c_str());
  return 0;
}

void kv_findclose(kv_finder* f) { delete f; }

bool kv_escape_pattern(const char* name, char* out, size_t size) {
  size_t n = 0;
  for (const char* c = name; *c; c++) {
    bool special = *c == '*' || *c == '?' || *c == '[' || *c == '\\';
    if (n + (special ? 2 : 1) >= size) return false;
    if (special) out[n++] = '\\';
    out[n++] = *c;
  }
  if (n >= size) return false;
  out[n] = 0;
  return true;
}

bool kv_exists(const char* pattern) {
  kv_finddata data;
  kv_finder* f = kv_findfirst(pattern, &data);
  if (!f) return false;
  kv_findclose(f);
  return true;
}

bool kv_resolve(const char* path, char* out, size_t size) {
  struct stat st;
  if (stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
    if (out != path) {
      if (strlen(path) >= size) return false;
      memmove(out, path, strlen(path) + 1);
    }
    return true;
  }
  std::string dir, base;
  split_path(path, dir, base);
  if (base.empty()) return false;
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool found = false;
  std::string full;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, base.c_str()) != 0) continue;
    full = dir + e->d_name;
    if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      found = true;
      break;
    }
  }
  closedir(d);
  if (!found || full.size() >= size) return false;
  memcpy(out, full.c_str(), full.size() + 1);
  return true;
}

FILE* kv_open_read(const char* path) {
  char real[KV_PATH];
  if (!kv_resolve(path, real, sizeof real)) return nullptr;
  return fopen(real, "rb");
}

long kv_file_length(FILE* f) {
  if (!f) return 0;
  long here = ftell(f);
  if (fseek(f, 0, SEEK_END) != 0) return 0;
  long len = ftell(f);
  fseek(f, here, SEEK_SET);
  return len < 0 ? 0 : len;
}

bool kv_same_dir(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool kv_make_dirs(const char* dir) {
  std::string p;
  for (const char* c = dir; *c; c++) {
    p += *c;
    if ((*c == '/' || !c[1]) && p != "/" && mkdir(p.c_str(), 0777) != 0 && errno != EEXIST)
      return false;
  }
  struct stat st;
  if (!dir[0] || stat(dir, &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) errno = ENOTDIR;  // for the caller's message
  return S_ISDIR(st.st_mode);
}
