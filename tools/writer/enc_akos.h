// Costumes of the later kind: "AKOS" blocks built from pictures of costume
// colours, with their palette, their placements and a few animation
// records, the pictures in the run-length code of the classic costumes
// (codec 1).
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "writer/enc_costume.h"
#include "writer/writer.h"

namespace writer {

// Where a picture is drawn from the limb's origin, and how far it moves the
// next limb ("AKCI" after the size).
struct AkosPlace {
  int16_t rel_x = 0, rel_y = 0, move_x = 0, move_y = 0;
};

struct AkosDesc {
  // The palette's size, 16 or 32 costume colours ("AKPL"): the width of the
  // colour field in the codes follows from it. Another size is written as
  // it stands (a palette the reader does not take).
  unsigned colours = 16;
  uint8_t palette[32] = {};
  // Pixel values are costume colours, below `colours`.
  std::vector<Picture> pictures;
  std::vector<AkosPlace> places;  // per picture; missing ones are all 0
  // The "AKOF" entries: picture numbers, each picture's codes and header
  // stored once. Empty: every picture once, in order.
  std::vector<int> table;
  // A damaged "AKOF": entry -> a value that stands for both its code and its
  // header offset (into other pictures' codes and headers, or past them).
  std::map<unsigned, uint32_t> strays;
  // Animation records ("AKCH"), each one loop of picture commands ("AKSQ")
  // on limb slot 0; the record count is rounded up to a multiple of 4 (four
  // directions an animation) with records that are missing (offset 0).
  std::vector<std::vector<uint8_t>> records;
  // Records of any limbs instead, when given: by number (anim x 4 +
  // direction), each run's commands picture numbers, played in a loop (mode
  // 2) or once (mode 3), or the limb stopped; `length_byte` is not used.
  // The record count is one more than the highest number, rounded up to a
  // multiple of 4, or `record_count` when that is not 0.
  std::vector<CostumeRecord> anims;
  unsigned record_count = 0;
  uint16_t codec = 1;
  uint8_t flags = 1;  // bit 0 set: pictures of direction W are not mirrored
  bool long_runs = false;  // every run takes its length from the next byte
  // "AKOS" sub-blocks left out, by tag ("AKPL", "AKCI", ...).
  std::vector<std::string> without;
};

// The whole "AKOS" block (for ResourceDesc.data with wrap false).
Bytes encode_akos(const AkosDesc& desc);

// The same pictures, palette and colours as a classic costume description
// (its format's bit 0 giving 32 colours), every picture once.
AkosDesc akos_from(const CostumeDesc& costume);

// The demo costume of version 8 as an "AKOS" costume, with a walk record
// for each direction.
AkosDesc demo_akos();
Bytes demo_akos_data();

}  // namespace writer
