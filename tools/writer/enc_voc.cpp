/*
 * Encodes Creative Voice data: a rate becomes a time constant, a description becomes a block, and
 * a file is that block between a header and a terminator.
 */
#include "writer/enc_voc.h"

namespace writer {

uint8_t voc_time_constant(unsigned rate) {
  if (rate == 0) return 0;
  // 11025 gives 91, hence 165 (0xA5).
  unsigned period = (1000000 + rate / 2) / rate;  // 256 - tc, rounded
  if (period < 1) period = 1;
  if (period > 256) period = 256;
  return (uint8_t)(256 - period);
}

Bytes voc_block(const VocDesc& v) {
  Bytes b;
  // The 2 counts the time constant and packing bytes.
  uint32_t len = v.length >= 0 ? (uint32_t)v.length : (uint32_t)v.samples.size() + 2;
  put8(b, v.type);
  put8(b, len & 0xFF);
  put8(b, (len >> 8) & 0xFF);
  put8(b, (len >> 16) & 0xFF);
  put8(b, v.tc);
  put8(b, v.packing);
  append(b, v.samples);
  return b;
}

Bytes voc_file(const VocDesc& v) {
  Bytes b;
  for (const char* p = "Creative Voice File"; *p; p++) put8(b, (uint8_t)*p);
  put8(b, 0x1A);
  put16(b, v.header);
  put16(b, 0x010A);
  put16(b, (~0x010Au + 0x1234u) & 0xFFFF);
  while (b.size() < v.header) put8(b, 0);
  append(b, voc_block(v));
  put8(b, 0);
  return b;
}

}  // namespace writer
