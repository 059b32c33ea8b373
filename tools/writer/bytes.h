// Little helpers for building game files byte by byte.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace writer {

using Bytes = std::vector<uint8_t>;

inline void put8(Bytes& b, unsigned v) { b.push_back((uint8_t)v); }
inline void put16(Bytes& b, unsigned v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
inline void put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}
inline void put32be(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; i--) b.push_back((uint8_t)(v >> (8 * i)));
}
inline void put_tag(Bytes& b, const char* tag) {
  for (const char* p = tag; *p; p++) b.push_back((uint8_t)*p);
}
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void set16(Bytes& b, size_t at, unsigned v) {
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}
inline void set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}

// A small block (versions 5 to 7): 32-bit little-endian size counting the
// 6-byte header, two-letter tag, body.
inline Bytes small_block(const char* tag, const Bytes& body) {
  Bytes b;
  put32(b, (uint32_t)(body.size() + 6));
  put_tag(b, tag);
  append(b, body);
  return b;
}

// A big block (versions 8, 9, MONSTER.SOU): four-letter tag, 32-bit big-endian
// size counting the 8-byte header, body.
inline Bytes big_block(const char* tag, const Bytes& body) {
  Bytes b;
  put_tag(b, tag);
  put32be(b, (uint32_t)(body.size() + 8));
  append(b, body);
  return b;
}

inline void xor_bytes(Bytes& b, uint8_t key) {
  if (key)
    for (auto& c : b) c ^= key;
}

bool write_file(const std::string& path, const Bytes& data);
// Writes head, then `gap` bytes that are left as a hole in the file (zeros
// when read), then tail.
bool write_file_gap(const std::string& path, const Bytes& head, uint64_t gap, const Bytes& tail);

}  // namespace writer
