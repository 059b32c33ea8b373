// Running korvane-cli from the tests.
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kvtest {

// Runs `korvane-cli ARGS` (stderr discarded) and returns its exit code, or -1
// when it did not exit normally.
inline int run_cli(const std::string& args) {
  std::string cmd = std::string(KV_CLI) + " " + args + " 2>/dev/null";
  int rc = system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// A file name built from a format with one number, e.g. "ROOM%.3u.png".
inline std::string numbered(const char* fmt, unsigned n) {
  char b[64];
  snprintf(b, sizeof b, fmt, n);
  return b;
}

}  // namespace kvtest
