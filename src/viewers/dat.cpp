/*
 * Locates the program's datafile, loads it through Allegro and gives access to its entries.
 * load_datafile_once passes the path from find_datafile to load_datafile_from, which stores the
 * result in `data` only after usable accepts it. Pointers from dat_entry and dat_font last until
 * the datafile is unloaded.
 */
#include "viewers/dat.h"

#include <allegro.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/fs.h"

DATAFILE* data = nullptr;

static const char kv_datafile_name[] = "korvane.dat";

// Appends the name to dir (which ends without '/') if it fits; true when the
// result names an existing file.
static bool try_dir(const char* dir, const char* sub, char* out, size_t size) {
  int n = snprintf(out, size, "%s%s%s/%s", dir, sub[0] ? "/" : "", sub, kv_datafile_name);
  // A result of size or more means the path was cut, so it is not tried.
  if (n < 0 || (size_t)n >= size) return false;
  FILE* f = fopen(out, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

bool find_datafile(char* out, size_t size) {
  if (try_dir(".", "", out, size)) return true;
  char exe[KV_PATH];
  // readlink adds no terminator, so one byte stays free for it.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    exe[n] = 0;
    char* slash = strrchr(exe, '/');
    if (slash) {
      *slash = 0;
      if (try_dir(exe, "", out, size)) return true;
      if (try_dir(exe, "../share/korvane", out, size)) return true;
    }
  }
  return false;
}

// True when the datafile holds the six entries the program uses.
static bool usable(DATAFILE* d) {
  for (int i = 0; i < KV_DAT_ENTRIES; i++)
    if (d[i].type == DAT_END) return false;
  return d[KV_DAT_FONT].type == DAT_FONT && d[KV_DAT_FONT].dat != nullptr;
}

int load_datafile_from(const char* path) {
  // Unloading comes first, so a failed load leaves `data` null, not the earlier file.
  unload_datafile_once();
  DATAFILE* d = load_datafile(path);
  if (!d) return -1;
  if (!usable(d)) {
    unload_datafile(d);
    return -1;
  }
  data = d;
  return 0;
}

int load_datafile_once() {
  if (data) return 0;
  char path[KV_PATH];
  if (!find_datafile(path, sizeof path)) return -1;
  return load_datafile_from(path);
}

void unload_datafile_once() {
  if (data) unload_datafile(data);
  data = nullptr;
}

const void* dat_entry(int n, long* size) {
  *size = 0;
  if (!data || n < 0) return nullptr;
  // The array is walked to its end marker: with three entries, n = 5 stops at slot 3.
  for (int i = 0; i <= n; i++)
    if (data[i].type == DAT_END) return nullptr;
  *size = data[n].size;
  return data[n].dat;
}

FONT* dat_font() { return data ? (FONT*)data[KV_DAT_FONT].dat : nullptr; }
