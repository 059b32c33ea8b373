// Each picture and mask codec alone on a raw stream, with the picture size,
// mask position, file version, room options and target bitmap taken from the
// input.
//
// Input: byte 0 the codec (% 10: vga_decode, indy_decode, new_mask, lamask,
// ega_decode, ladecode, old_decode, old_back, old_mask, old_obj), bytes 1-2
// the width, 3-4 the height (little-endian), byte 5 flags (bits 0-3 the file
// version % 10, bit 4 mask mode, bit 5 C64 palette, bit 6 an 8-bit target,
// bit 7 clip the target to the picture as objects are), bytes 6-9 the mask
// position, the rest the stream (stored unscrambled; bit 7 of byte 0 reads it
// through the disk key instead).
#include <allegro.h>

#include <cstring>

#include "codecs/codecs.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz::init_once();
  if (size < 10) return 0;
  const unsigned codec = (data[0] & 0x7F) % 10;
  const uint8_t key = (data[0] & 0x80) ? DISK_KEY : 0;
  const int width = data[1] | data[2] << 8;
  const int height = data[3] | data[4] << 8;
  const uint8_t flags = data[5];
  int32_t position;
  memcpy(&position, data + 6, 4);
  fz::Bytes stream(data + 10, data + size);

  // The painters of versions 1 and 2 read the room's cell tables, which the
  // room loader fills: here they come from the stream, cyclically.
  if (codec == 7 || codec == 8) {
    if (stream.empty()) return 0;
    size_t k = 0;
    for (uint8_t* t : {room.charmap, room.picmap, room.colormap, room.maskmap, room.maskchar}) {
      size_t n = t == room.charmap ? sizeof room.charmap : sizeof room.picmap;
      for (size_t i = 0; i < n; i++) t[i] = stream[k++ % stream.size()];
    }
  }
  for (int i = 0; i < 3; i++) room.colors[i] = (uint8_t)(data[1 + i] & 15);

  writer::xor_bytes(stream, key);
  static const std::string path = fz::scratch() + "codec.bin";
  fz::write_file(path, stream.data(), stream.size());
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) abort();
  fin = f;
  lucas_crypt = key;
  version = (int8_t)(flags & 15) % 10;
  view.mask.checked = (flags & 0x10) != 0;
  view.c64.checked = (flags & 0x20) != 0;

  static BITMAP* bmp8 = create_bitmap_ex(8, BACKGROUND_W, BACKGROUND_H);
  BITMAP* bmp = (flags & 0x40) ? bmp8 : (codec == 9 ? objpict : background);
  set_clip_rect(bmp, 0, 0, bmp->w - 1, bmp->h - 1);
  if (flags & 0x80) set_clip_rect(bmp, 0, 0, width, height);

  switch (codec) {
    case 0: vga_decode(f, bmp, width, height); break;
    case 1: indy_decode(f, bmp, width, height); break;
    case 2: new_mask(f, position, bmp, width, height); break;
    case 3: lamask(f, position, bmp, width, height); break;
    case 4: ega_decode(f, bmp, width, height); break;
    case 5: ladecode(f, bmp, width, height); break;
    case 6: {
      // The room loader's tables and a length from the input.
      static uint8_t* targets[] = {room.charmap, room.picmap, room.colormap, room.maskmap,
                                   room.maskchar, room.objmap};
      static const unsigned caps[] = {sizeof room.charmap, sizeof room.picmap, sizeof room.colormap,
                                      sizeof room.maskmap, sizeof room.maskchar, sizeof room.objmap};
      unsigned t = (unsigned)(position & 0x7FFFFFFF) % 6;
      old_decode(f, targets[t], (unsigned)(width | height << 16), caps[t]);
      break;
    }
    case 7: old_back(f, bmp, (unsigned)width / 8u, (unsigned)height / 8u); break;
    case 8: old_mask(f, bmp, (unsigned)width / 8u, (unsigned)height / 8u); break;
    default: old_obj(f, bmp, (unsigned)width / 8u, (unsigned)height / 8u); break;
  }
  set_clip_rect(bmp, 0, 0, bmp->w - 1, bmp->h - 1);
  fclose(f);
  fin = nullptr;
  lucas_crypt = 0;
  return 0;
}
