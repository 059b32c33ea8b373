// Running korvane-cli from the tests.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kvtest {

// Runs `korvane-cli ARGS` (stderr discarded) and returns its exit code, or -1
// when it did not exit normally.
inline int run_cli(const std::string& args) {
  std::string cmd = std::string(KV_CLI) + " " + args + " 2>/dev/null";
  int rc = system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// What `korvane-cli ARGS` gave: its exit code (-1 when it did not exit
// normally) and its stderr.
struct CliResult {
  int code = -1;
  std::string err;
};

inline CliResult run_cli_err(const std::string& args) {
  TempDir io;
  std::string cmd = std::string(KV_CLI) + " " + args + " 2>" + io.path + "err </dev/null";
  int rc = system(cmd.c_str());
  CliResult r;
  r.code = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  std::vector<uint8_t> e = read_file(io.path + "err");
  r.err.assign(e.begin(), e.end());
  return r;
}

// A file name built from a format with one number, e.g. "ROOM%.3u.png".
inline std::string numbered(const char* fmt, unsigned n) {
  char b[64];
  snprintf(b, sizeof b, fmt, n);
  return b;
}

}  // namespace kvtest
