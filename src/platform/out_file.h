// Output files that appear whole or not at all.
//
// Each file is written under a temporary name in the directory it is meant
// for and renamed onto its name once it is complete, so that a write that
// fails (a full disk, a closed device) or a process that is interrupted never
// leaves an empty or partial file under the final name. A path that is a
// symbolic link is written where the link leads, as opening it would.
#pragma once
#include <cstdio>

#include "platform/fs.h"

struct OutFile {
  FILE* f = nullptr;          // open on the temporary file while writing
  char path[KV_PATH] = "";    // where the file goes once complete
  char temp[KV_PATH] = "";    // the temporary file
  int slot = -1;              // its place among the pending temporary files
  int err = 0;                // the first write that failed: its errno
};

// Creates the temporary file for `path` beside it (mode 0666 less the umask,
// as fopen gives). False, with out_last_error() telling why, when it cannot be
// made.
bool out_open(OutFile* o, const char* path);

// Writes `size` bytes; false (and the file will not be completed) when the
// write fails.
bool out_put(OutFile* o, const void* data, size_t size);

// Completes the file: flushes and closes it and renames it onto its name.
// When any write to it failed, or the close or the rename fails, the
// temporary file is removed instead and the result is false, with
// out_last_error() telling why.
bool out_commit(OutFile* o);

// Removes the temporary file of a write that is given up.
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

// Removes every temporary file this process has open. Safe to call from a
// signal handler (it only calls unlink).
void out_remove_pending();
