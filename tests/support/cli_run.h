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

// What a command gave: its exit code (-1 when it did not exit normally) and
// what it wrote to stdout and stderr.
struct RunResult {
  int code = -1;
  std::string out, err;
};

// The whole file as text, or "" when it cannot be read.
inline std::string slurp(const std::string& path) {
  std::vector<uint8_t> b = read_file(path);
  return std::string(b.begin(), b.end());
}

// Runs a shell command line (stdin from /dev/null), capturing both streams.
inline RunResult sh(const std::string& command) {
  TempDir io;
  std::string cmd = "( " + command + " ) >" + io.path + "out 2>" + io.path + "err </dev/null";
  int status = system(cmd.c_str());
  RunResult r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(io + "out");
  r.err = slurp(io + "err");
  return r;
}

// Runs korvane-cli with the arguments (each quoted for the shell).
inline RunResult cli(const std::vector<std::string>& args) {
  std::string cmd = "'" KV_CLI "'";
  for (const auto& a : args) cmd += " '" + a + "'";
  return sh(cmd);
}

// A file name built from a format with one number, e.g. "ROOM%.3u.png".
inline std::string numbered(const char* fmt, unsigned n) {
  char b[64];
  snprintf(b, sizeof b, fmt, n);
  return b;
}

}  // namespace kvtest
