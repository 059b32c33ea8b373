// The datafile korvane.dat: the language tables (entries 0 to 4) and the
// window font (entry 5), loaded once and kept for the whole run.
#pragma once
#include <cstddef>

struct DATAFILE;
struct FONT;

// The loaded datafile, or null while none is loaded.
extern DATAFILE* data;

enum { KV_DAT_TABLES = 5, KV_DAT_FONT = 5, KV_DAT_ENTRIES = 6 };

// Finds korvane.dat: in the current directory, else next to the running
// executable, else in ../share/korvane beside it (an installed program; the
// build tree has the file beside its programs). No path of the machine the
// program was built on is searched. Writes the path into out; false when
// none exists.
bool find_datafile(char* out, size_t size);

// Loads korvane.dat into `data` unless it is loaded already. A file that lacks
// any of the six entries or whose entry 5 is not a font counts as missing.
// Returns 0 on success, -1 when no usable datafile was found.
int load_datafile_once();
// Loads the datafile at `path` instead (the previous one is unloaded).
int load_datafile_from(const char* path);
void unload_datafile_once();

// Entry n of the loaded datafile: its data and size in bytes. Null and 0 when
// no datafile is loaded or it has no entry n.
const void* dat_entry(int n, long* size);
// The window font (entry 5), or null.
FONT* dat_font();
