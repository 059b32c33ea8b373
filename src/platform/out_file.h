// Output files that appear whole or not at all.
//
// Each file is written as a file without a name in the directory it is meant
// for (O_TMPFILE), or where the file system has no such files under a
// temporary name there, and given its name once it is complete, so that a
// write that fails (a full disk, a closed device) or a process that is
// interrupted never leaves an empty or partial file under the final name. A
// file that already has the name is replaced as a rename replaces it. A path
// that is a symbolic link is written where the link leads, as opening it
// would, except below the output root (out_set_root): there the file takes
// the link's place.
#pragma once
#include <sys/stat.h>

#include <cstdio>

#include "platform/fs.h"

struct OutFile {
  int fd = -1;                // open on the file being written
  char path[KV_PATH] = "";    // where the file goes once complete
  char temp[KV_PATH] = "";    // its temporary name, "" while it has none
  int slot = -1;              // its place among the pending temporary files
  int err = 0;                // the first write that failed: its errno
  unsigned char* buf = nullptr;  // bytes put and not yet written
  size_t used = 0;
  bool look_again = false;    // the guard judges its name again if a file has it
};

// Creates the file for `path` in its directory (mode 0666 less the umask, as
// fopen gives); `named`: under a temporary name in any case (for writers
// that open the file by its name, o->temp). False, with out_last_error()
// telling why, when it cannot be made or the guard refuses it.
bool out_open(OutFile* o, const char* path, bool named = false);

// Writes `size` bytes; false (and the file will not be completed) when the
// write fails.
bool out_put(OutFile* o, const void* data, size_t size);

// Completes the file: writes what is left, gives it its name and closes it.
// When any write to it failed, or the close or the naming fails, the file
// is removed instead and the result is false, with out_last_error() telling
// why.
bool out_commit(OutFile* o);

// Removes the file of a write that is given up.
void out_abandon(OutFile* o);

// A whole file of `size` bytes in one call: out_open, write, out_commit.
bool out_write_file(const char* path, const void* data, size_t size);

// The system's reason (an errno value) for the last output file that could
// not be made, 0 when it was not the system's (nothing was asked to be
// written, say). Reset by each out_open.
int out_last_error();
// Sets it: for writers that fail on their own account (0) or through a
// library that reports the system's errno itself.
void out_set_error(int err);

// True for the reasons that no later file will do better: the file system
// is full, the user's quota or the file-size limit is reached.
bool out_error_is_full(int err);

// The output directory of a command that writes many files of its own
// names into it (the export, the atlas), as the user named it: the root and
// the path to it are taken as they are, but below it output never goes
// through a symbolic link (to a file or a directory, dangling or not).
// out_open's file replaces a link at its name, as tar replaces one when it
// extracts, and a link where a directory of the output goes is replaced by
// that directory (made by out_make_dirs, or by out_open for its file's
// directory). Links onto files of the game are still refused by the guard.
// nullptr or "" ends it: links are followed again (the window's saves, to a
// path the user picked).
void out_set_root(const char* root);
// Makes `dir` and the directories that lead to it, as kv_make_dirs does;
// below the output root every one of them is a directory of its own, a link
// in its place replaced. False with errno set.
bool out_make_dirs(const char* dir);

// Removes every temporary file this process has open. Safe to call from a
// signal handler (it only calls unlink).
void out_remove_pending();

// A guard over every file written from now on (an export, which writes
// hundreds): `refuses` judges the path that writing a file lands on (the
// path asked for, or where its links lead) with what lstat says of it
// (nullptr: no file of that name), and true refuses it. nullptr removes the
// guard.
using OutGuard = bool (*)(const char* target, const struct stat* st);
void out_set_guard(OutGuard refuses);
bool out_guarded();
// What out_last_error() gives for a file the guard refused.
enum { OUT_REFUSED = -1 };
// True when the guard refuses `path`, also for a link that cannot be
// followed. The path a check lets through is remembered: the out_open of it
// that follows does not look at it again. Each path is thus looked at once,
// by one lstat (and one more for every link on the way); a new file below
// the output root, in a directory out_open has made sure of, by none: it
// is judged as a name no file has, and judged again as it is, before its
// name is given, should a file have that name (out_commit then fails with
// OUT_REFUSED, nothing written).
bool out_refused(const char* path);
