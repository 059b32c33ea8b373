// Costume encoder: builds the costume resource of any file version from
// pictures of costume colours, in the run-length codes the costume viewer
// decodes.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "writer/writer.h"

namespace writer {

// Where a costume picture is drawn and how far it moves the limbs drawn after
// it: the picture header's rel x, rel y, move x and move y (format 0x57: rel x
// and move x in units of 8 pixels, rel y counted upwards, one byte each).
struct CostumePlace {
  int rel_x = 0, rel_y = 0, move_x = 0, move_y = 0;
};

// A limb's entry in an animation record: a run of commands (picture indices
// into the slot's limb table, or the other values 0x70 to 0x7F), played
// in a loop or once, or the limb stopped.
struct CostumeRun {
  int slot = 0;
  bool stopped = false;
  std::vector<uint8_t> commands;  // put into the command array in turn
  bool loop = true;
  int start = -1;        // >= 0: the start stored as it stands (damage)
  int length_byte = -1;  // >= 0: the length byte stored as it stands
};

// An animation record, number anim x 4 + direction (W 0, E 1, S 2, N 3).
struct CostumeRecord {
  unsigned number = 0;
  std::vector<CostumeRun> runs;  // in slot order
  int mask = -1;  // >= 0: the limb mask stored as it stands (damage); else
                  // bit 15 - slot for each run
};

struct CostumeDesc {
  // Format byte: bit 0 set gives 32 colours (5-bit colour field), clear 16;
  // 0x57 is the two-bit code; (format & 0x7F) > 0x5F gives picture headers
  // with 10 skipped bytes instead of 8.
  uint8_t format = 0x58;
  // Costume colour to room palette index (stored in versions 5 to 9).
  uint8_t palette[32] = {};
  // Pixel values are costume colours (below 16 or 32); for format 0x57 they
  // are 0 to 3, the two pixels of each pair equal and the width a multiple
  // of 8. Versions 1 and 2 store widths in units of 8 pixels.
  std::vector<Picture> pictures;
  // The picture table: picture numbers, -1 for an empty entry. Empty: every
  // picture once, in order. Pictures are stored in the order the table
  // first names them.
  std::vector<int> table;
  // Version 8: put a small "CO" header inside the block (offsets then count
  // from it); false: the header fields follow the block header directly.
  bool small_header = true;
  // Versions 8 and 9: where the offsets count from. BIG_DEFAULT: version 8
  // as small_header says, version 9 from the end of the block header, where
  // its header fields start. The others in either version: BIG_CO from a
  // small "CO" header 8 bytes into the block, the header fields after it;
  // BIG_TWO_IN from 2 bytes into the block, 6 before the header fields,
  // which follow the block header; BIG_AFTER_HEADER from the end of the
  // block header, where the header fields start.
  enum BigBase { BIG_DEFAULT, BIG_CO, BIG_TWO_IN, BIG_AFTER_HEADER };
  int big_base = BIG_DEFAULT;
  // Codes: when true, every run that fits the code byte still takes its
  // length from the next byte.
  bool long_runs = false;
  // The header's table offsets (8 in versions 1 and 2, 16 from 3 on) are the
  // starts of the costume's parts. Bit i set: part i is not used and its
  // offset is 0. Part 0, when used, starts at the table's last entry while
  // another part is in use; the other parts in use start at its first.
  uint16_t unused_parts = 0;
  // A damaged table: table position -> the entry stored there as it stands
  // (an offset from the base into another picture's header or codes, or past
  // the costume's end), in place of what the table names.
  std::map<unsigned, unsigned> strays;
  // Bytes left between the header and the picture table: 1 gives the
  // table's offset the other parity (versions 3 and 4 have it odd, the
  // others even).
  unsigned table_gap = 0;

  // Animations (file versions 3 to 9; versions 1 and 2 store none). The
  // header's animation offset table has `record_count` entries (0: one more
  // than the highest record number, at least 1), 0 for a number without a
  // record; the records follow it, then the command array, then the picture
  // table.
  std::vector<CostumeRecord> records;
  unsigned record_count = 0;
  // Damage: record number -> the offset stored in the table as it stands.
  std::map<unsigned, unsigned> record_offsets;
  // Limb tables as windows onto the picture table: slot i's table starts at
  // entry limb_start[i]. All -1: the part rule of unused_parts above. Else a
  // slot at -1 points at the table's end (a limb table of no entries), or
  // holds 0 when unused_parts lists it.
  int limb_start[16] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  // Per picture (by number) its placement; pictures past the end get zeros.
  std::vector<CostumePlace> places;
};

// The costume as ResourceDesc.data (without the length word, small block or
// big block the file version puts around it).
Bytes encode_costume(const CostumeDesc& desc, int version);

// The pixel codes of one picture alone, as the decoder reads them after the
// picture header.
Bytes encode_costume_codes(const Picture& pic, uint8_t format, bool long_runs = false);

// Offset of picture k's header from the costume's base, in the data
// encode_costume made (for tests that alter a picture). -1 when not stored.
long costume_picture_offset(const CostumeDesc& desc, int version, int k);

// Offset of the costume's base within ResourceDesc.data (negative when the
// base lies in the header the layout adds: versions 3 to 7).
long costume_base_in_data(const CostumeDesc& desc, int version);

// A small demo costume for a file version: a walking figure in a few
// pictures, in the format that suits the version.
CostumeDesc demo_costume(int version);
// The demo costume encoded for the version (ResourceDesc.data).
Bytes demo_costume_data(int version);

}  // namespace writer
