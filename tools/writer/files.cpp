/*
 * Writes whole files, replacing what was there, and reports any failed step as false.
 */
#include <cstdio>

#include "writer/bytes.h"

namespace writer {

bool write_file(const std::string& path, const Bytes& data) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose comes first so that the file is closed even after a failed write.
  return fclose(f) == 0 && ok;
}

bool write_file_gap(const std::string& path, const Bytes& head, uint64_t gap, const Bytes& tail) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = head.empty() || fwrite(head.data(), 1, head.size(), f) == head.size();
  // Seeking past the end leaves a hole that reads as zeros.
  ok = ok && fseeko(f, (off_t)(head.size() + gap), SEEK_SET) == 0;
  ok = ok && (tail.empty() || fwrite(tail.data(), 1, tail.size(), f) == tail.size());
  return fclose(f) == 0 && ok;
}

}  // namespace writer
