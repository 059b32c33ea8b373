// Creative Voice (VOC) encoders: the sound-data block that the digital sound
// player and the "WVdt" block of a sound resource hold, and whole VOC files
// for MONSTER.SOU. Every field can be set by hand so that tests can write the
// blocks the players refuse.
#pragma once
#include <cstdint>

#include "writer/bytes.h"

namespace writer {

struct VocDesc {
  Bytes samples;         // unsigned 8-bit, 0x80 silence
  uint8_t tc = 0xA5;     // time constant: rate = 1000000 / (256 - tc)
  uint8_t type = 1;      // block type; 1 is sound data
  uint8_t packing = 0;   // 0: unpacked 8-bit
  long length = -1;      // the 24-bit length field; -1: samples + 2
  uint16_t header = 26;  // VOC files: offset of the first block
};

// The time constant of the nearest rate the format can give (at least 3907).
uint8_t voc_time_constant(unsigned rate);

// Type, 24-bit length, time constant, packing, samples.
Bytes voc_block(const VocDesc& v);
// A VOC file: "Creative Voice File", 0x1A, the header size, version 1.10 and
// its check word, zero padding up to the header size, the block, and the
// terminator block 0.
Bytes voc_file(const VocDesc& v);

}  // namespace writer
