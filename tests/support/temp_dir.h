// Scratch directories and file reading for tests.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kvtest {

// A directory under /tmp, removed with everything in it at the end.
struct TempDir {
  std::string path;  // ends with '/'
  TempDir() {
    char tmpl[] = "/tmp/kvtest.XXXXXX";
    const char* p = mkdtemp(tmpl);
    path = std::string(p ? p : "/tmp") + "/";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator+(const std::string& name) const { return path + name; }
};

// The whole file, or nothing when it cannot be read.
inline std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> b;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return b;
  int c;
  while ((c = getc(f)) != EOF) b.push_back((uint8_t)c);
  fclose(f);
  return b;
}

}  // namespace kvtest
