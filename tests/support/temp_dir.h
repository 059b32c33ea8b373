// Scratch directories and file reading for tests.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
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

// What lies under dir (ending with '/'), links not followed: each path below
// it with its kind and bytes ("directory", "link -> TARGET", or the file's
// bytes as text). For tests that a command wrote or removed nothing there.
inline std::map<std::string, std::string> as_it_lies(const std::string& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> what;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string rel = e.path().string().substr(dir.size());
    if (e.is_symlink()) {
      what[rel] = "link -> " + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      what[rel] = "directory";
    } else {
      std::vector<uint8_t> b = read_file(e.path().string());
      what[rel].assign(b.begin(), b.end());
    }
  }
  return what;
}

}  // namespace kvtest
