// The sample-game writer: builds a game directory of any file version 1 to 9
// from a description in code. Tests make their fixtures with it, and it makes
// the sample game that `make run` opens.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "writer/bytes.h"

namespace writer {

// A picture as palette indices, row by row.
struct Picture {
  unsigned width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height
  uint8_t at(unsigned x, unsigned y) const { return pixels[y * width + x]; }
};

struct BoxDesc {
  int32_t pts[8];  // x0 y0 x1 y1 x2 y2 x3 y3
  int32_t color;
};

// What a room stores for an object's image.
enum ImageForm {
  IMAGE_OWN = 0,  // its images (a blank picture of its size where the
                  // version needs one and `images` is empty)
  IMAGE_SHARED,   // versions 1 to 4: no image data of its own; its image
                  // offset names that of object `shares` of the room
  IMAGE_NONE,     // no image, in the version's form: version 4 a picture
                  // header whose code offset is 0, versions 5 to 7 an "OI"
                  // block holding only the number, 8 and 9 an "OBIM" without
                  // "SMAP" whose "IMHD" still counts one image
};

struct ObjectDesc {
  uint16_t id = 0;
  std::string name;  // bytes of the game's own code page
  uint16_t x = 0, y = 0, width = 0, height = 0;
  std::vector<Picture> images;  // drawn image first
  std::vector<Picture> masks;   // a mask per image where the format has them
  Bytes code;                   // object code bytes besides the name
  ImageForm image_form = IMAGE_OWN;
  int shares = -1;              // IMAGE_SHARED: the object (index in the room)
                                // whose image data this one's offset names
};

struct RoomDesc {
  unsigned number = 1;
  unsigned disk = 1;          // disk number in the index
  std::string name;           // room name (versions 5 to 9)
  uint16_t width = 320, height = 144;
  Picture picture;            // the room picture, or empty
  std::vector<Picture> masks; // z-planes (versions 8, 9 may have several)
  uint8_t palette[256][3] = {};
  unsigned palette_size = 768;  // versions 5 to 9: bytes of the palette its
                                // block holds (the first of them); 0: no
                                // palette block, below 768 a damaged one
  uint8_t trans_color = 0;
  std::vector<ObjectDesc> objects;
  std::vector<BoxDesc> boxes;
  int method = -1;            // picture coding choice; -1: the writer varies it
  uint8_t colors[3] = {0, 1, 2};  // versions 1, 2: room colours 0 to 2 (C64 numbers);
                                  // pictures hold C64 colour numbers there
  bool write_file = true;     // false: listed in the index, but no room file
  Bytes raw;                  // when not empty: the room block as it stands
  int disk_byte = -1;         // versions 1 to 4: the index's disk byte as it
                              // stands; -1: the character '0' + disk
};

// A costume, script or sound. `data` is the resource without the header the
// file version puts in front of it: versions 1 to 4 get a 16-bit length that
// counts the whole resource, 5 to 7 a small block, 8 and 9 a big block.
struct ResourceDesc {
  unsigned number = 0;
  unsigned room = 0;  // the room whose file holds it
  Bytes data;
  bool wrap = true;   // false: data already carries its header
  bool place = true;  // false: only the index entry, no bytes in a room
  long index_offset = -1;  // >= 0: the offset the index records instead of
                           // the place the data was written to
};

// A font: versions 4 and 6 keep fonts in files 99.LFL (slot 1) down to
// 95.LFL (slot 5), versions 5 and 7 in 900.LFL (slot 0) to 909.LFL (slot 9),
// written as `data` stands, unscrambled. Versions 8 and 9 keep them as "CHAR"
// blocks in a room: `data` is the block's body, wrapped in the "CHAR" header,
// unless it already begins with the letters "CHAR" (then it is the block).
struct FontDesc {
  unsigned slot = 0;
  unsigned room = 0;  // versions 8 and 9: the room that holds it
  Bytes data;         // the whole font as the locator returns it
  long index_offset = -1;  // versions 8, 9: >= 0, the offset "DCHR" records
};

// A file written into the game directory as it stands (no key applied).
struct ExtraFile {
  std::string name;
  Bytes data;
};

struct GameDesc {
  int version = 8;
  // Versions 8 and 9: the bytecode generation the index's "MAXS" block
  // tells by its size (5: 26 bytes, 6: 38, 7: 138); any other value writes
  // a "MAXS" of 38 bytes + (generation - 6) * 10 bytes, 0 none at all.
  // Generation 7 also writes the rooms' headers in its form (room_block),
  // "DOBJ" with a state byte, a room byte and a class word per object, and
  // an "ANAM" block at the end of the index. Costumes of the later kind
  // ("AKOS" blocks, enc_akos.h) are given whole (ResourceDesc.wrap false).
  int generation = 6;
  std::string name = "GAME";  // base name of the big-block files
  std::vector<RoomDesc> rooms;
  std::vector<ResourceDesc> costumes, scripts, sounds;
  std::vector<FontDesc> fonts;
  std::vector<Bytes> digis;    // Creative Voice files for MONSTER.SOU
  bool towns = false;          // write a *.EXP file
  unsigned numrooms = 0;       // index table sizes; 0: one more than the highest number used
  unsigned numcostumes = 0, numscripts = 0, numsounds = 0;
  bool lower_case = false;     // write every file name in lower case
  unsigned numfonts = 0;       // versions 8, 9: "DCHR" count; 0: highest slot + 1
  long index_size = 0;         // versions 1 to 4: 00.LFL padded with zero bytes
                               // to this length (0: as long as its fields)
  long disk1_size = 0;         // versions 5, 7: exact length of DISK01.LEC,
                               // made up by a skipped block at its end (0: as
                               // long as its blocks in version 5, 1,100,000 in 7)
  bool unscrambled = false;    // versions 8, 9: the index and disk files
                               // written without the key (a compiler's build
                               // before the copy the games ship)
  uint32_t disk_gap = 0;       // versions 8, 9: bytes of a block that no
                               // reader enters, put between "LOFF" and the
                               // rooms of each disk file and left as a hole
                               // in the file (rooms past 16 MiB, no memory)
  Bytes monster_raw;           // when not empty: MONSTER.SOU as it stands
  std::vector<ExtraFile> extra_files;
};

// Notes:
// - Version 4 is told from version 3 by 99.LFL: a version 4 game without a
//   font in slot 1 gets a small placeholder font there.
// - Version 6 is told by its index's first block size 503, which is the "0R"
//   block of 99 rooms: numrooms defaults to 99 there, and another count puts
//   a skipped block of 503 bytes first.
// - Rooms of versions 8 and 9 on disk 0 would land in the index file: they
//   are listed in the index only.

// The resource as the locator returns it: `data` with the header of its kind
// (2 costume, 5 script, 6 sound) and file version, or as it stands when
// r.wrap is false.
Bytes wrapped_resource(const ResourceDesc& r, int kind, int version);
// The font as the locator returns it (versions 8 and 9: the "CHAR" block).
Bytes wrapped_font(const FontDesc& f, int version);

// A Creative Voice file: 26-byte header, one unpacked 8-bit sound block at
// `rate` samples per second, terminator.
Bytes voc_file(const Bytes& samples, unsigned rate);
// MONSTER.SOU: a "VCTL" block in front of each Creative Voice file.
Bytes monster_sou(const std::vector<Bytes>& vocs);

// Writes the game into dir (created when missing). False on an I/O failure,
// with the reason in *err.
bool write_game(const GameDesc& game, const std::string& dir, std::string* err = nullptr);

// The room block of a room as its file version stores it (versions 1 to 4:
// the room resource with its length word; 5 to 7: the "RO" block; 8, 9: the
// "ROOM" block, its headers "RMHD", "IMHD" and "CDHD" in the form of the
// bytecode generation: 7 puts a 4-byte version field first in each, and its
// "CDHD" holds the object's number, parent and parent state). Picture,
// mask, box and object encoding live behind this.
Bytes room_block(const RoomDesc& room, int version, int generation = 6);

// The bundled sample game: a version 8 game with a few rooms, costumes,
// scripts, sounds and a font.
GameDesc sample_game();

}  // namespace writer
