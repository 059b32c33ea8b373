// Files and directory search for game directories.
//
// Game files are looked up whatever their case (CD copies are often lower
// case), with '/' as separator and paths of any length. The directory search
// takes the place of the C runtime's _findfirst family: exact names and
// '*'/'?' patterns, matched case-insensitively, bare names returned.
#pragma once
#include <cstdio>
#include <cstddef>

// Capacity of every path buffer of the program. Names that do not fit are
// never cut: building them fails and the open fails like a missing file.
enum { KV_PATH = 4096 };

// Result of a directory search: the bare name of the file found.
struct kv_finddata {
  char name[KV_PATH];
};

struct kv_finder;  // an open search

// Starts a search for `pattern` (a path whose last part may hold '*' and '?').
// Returns the search with the first match in *data, or nullptr when nothing
// matches.
kv_finder* kv_findfirst(const char* pattern, kv_finddata* data);
// Next match into *data: 0 when found, -1 at the end.
int kv_findnext(kv_finder* f, kv_finddata* data);
void kv_findclose(kv_finder* f);

// Copies `name` into out with '*', '?', '[' and '\\' escaped, so that a
// pattern built from it matches that name literally. False when it does not
// fit.
bool kv_escape_pattern(const char* name, char* out, size_t size);

// True when at least one file matches `pattern`.
bool kv_exists(const char* pattern);

// Resolves `path` against the disk: when the exact path does not exist, its
// last part is matched case-insensitively within its directory. Writes the
// name found into out (out may equal path). Returns false when nothing matches.
bool kv_resolve(const char* path, char* out, size_t size);

// Opens a file for reading ("rb"), finding its name whatever its case.
FILE* kv_open_read(const char* path);

// While files are kept open (an export, which reads the same game files for
// every entry), kv_open_read opens each path once and keeps its descriptor:
// every stream it gives for that path reads the descriptor by position
// (pread), so that streams never move each other and opening, seeking and
// closing a stream ask nothing of the system. The streams are read-only. A
// path that cannot be opened is tried again each time. Reading by position
// leaves the descriptor's own offset alone, so that processes forked while
// files are kept may read them too. kv_keep_open(false) closes them.
void kv_keep_open(bool keep);

// Length of an open file in bytes; the position is kept.
long kv_file_length(FILE* f);

// True when the two paths name the same directory on disk.
bool kv_same_dir(const char* a, const char* b);

// Creates the directory `dir` and any missing parents. True when it exists as
// a directory afterwards; otherwise errno tells why.
bool kv_make_dirs(const char* dir);
