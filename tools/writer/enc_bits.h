// Bit output for the strip encoders: bits go least significant first into
// each byte, as the strip decoders take them, and the last byte is padded
// with zero bits.
#pragma once
#include <cstdint>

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

}  // namespace writer
