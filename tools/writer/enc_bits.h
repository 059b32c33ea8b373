// Bit output for the strip encoders: bits go least significant first into
// each byte, as the strip decoders take them, and the last byte is padded
// with zero bits.
#pragma once
#include <cstdint>
#include <map>

#include "writer/bytes.h"

namespace writer {

struct BitWriter {
  Bytes& out;
  unsigned used = 8;  // bits filled in the last byte; 8 starts a new one

  explicit BitWriter(Bytes& b) : out(b) {}

  void bit(unsigned v) {
    if (used == 8) {
      out.push_back(0);
      used = 0;
    }
    if (v) out.back() |= (uint8_t)(1u << used);
    used++;
  }

  // n bits of v, least significant first.
  void bits(unsigned v, int n) {
    for (int i = 0; i < n; i++) bit((v >> i) & 1);
  }
};

// A strip picture: `lead` bytes, a table of one 32-bit offset per strip
// (counted from the picture's first byte), then the strips' codes as
// code_strip(s) gives them. Strips whose codes are equal are stored once and
// share their offset.
template <class CodeStrip>
Bytes strip_picture(size_t lead, unsigned strips, CodeStrip code_strip) {
  Bytes out(lead + 4 * (size_t)strips, 0);
  std::map<Bytes, uint32_t> seen;
  for (unsigned s = 0; s < strips; s++) {
    Bytes b = code_strip(s);
    auto it = seen.find(b);
    if (it == seen.end()) {
      it = seen.emplace(b, (uint32_t)out.size()).first;
      append(out, b);
    }
    set32(out, lead + 4 * s, it->second);
  }
  return out;
}

}  // namespace writer
