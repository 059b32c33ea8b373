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

struct ObjectDesc {
  uint16_t id = 0;
  std::string name;  // bytes of the game's own code page
  uint16_t x = 0, y = 0, width = 0, height = 0;
  std::vector<Picture> images;  // drawn image first
  std::vector<Picture> masks;   // a mask per image where the format has them
  Bytes code;                   // object code bytes besides the name
};

struct RoomDesc {
  unsigned number = 1;
  unsigned disk = 1;          // disk number in the index
  std::string name;           // room name (versions 5 to 9)
  uint16_t width = 320, height = 144;
  Picture picture;            // the room picture, or empty
  std::vector<Picture> masks; // z-planes (versions 8, 9 may have several)
  uint8_t palette[256][3] = {};
  uint8_t trans_color = 0;
  std::vector<ObjectDesc> objects;
  std::vector<BoxDesc> boxes;
  int method = -1;            // picture coding choice; -1: the writer varies it
  bool write_file = true;     // false: listed in the index, but no room file
  Bytes raw;                  // when not empty: the room block as it stands
};

// A costume, script or sound. `data` is the resource without the header the
// file version puts in front of it: versions 1 to 4 get a 16-bit length that
// counts the whole resource, 5 to 7 a small block, 8 and 9 a big block.
struct ResourceDesc {
  unsigned number = 0;
  unsigned room = 0;  // the room whose file holds it
  Bytes data;
  bool wrap = true;   // false: data already carries its header
};

// A font: versions 4 to 7 keep fonts in files of their own (slot, file
// number), 8 and 9 as "CHAR" blocks in a room.
struct FontDesc {
  unsigned slot = 0;
  unsigned room = 0;  // versions 8 and 9: the room that holds it
  Bytes data;         // the whole font as the locator returns it
};

struct GameDesc {
  int version = 8;
  std::string name = "GAME";  // base name of the big-block files
  std::vector<RoomDesc> rooms;
  std::vector<ResourceDesc> costumes, scripts, sounds;
  std::vector<FontDesc> fonts;
  std::vector<Bytes> digis;    // Creative Voice files for MONSTER.SOU
  bool towns = false;          // write a *.EXP file
  unsigned numrooms = 0;       // index table sizes; 0: one more than the highest number used
  unsigned numcostumes = 0, numscripts = 0, numsounds = 0;
  bool lower_case = false;     // write every file name in lower case
};

// Writes the game into dir (created when missing). False on an I/O failure,
// with the reason in *err.
bool write_game(const GameDesc& game, const std::string& dir, std::string* err = nullptr);

// The room block of a room as its file version stores it (versions 1 to 4:
// the room resource with its length word; 5 to 7: the "RO" block; 8, 9: the
// "ROOM" block). Picture, mask, box and object encoding live behind this.
Bytes room_block(const RoomDesc& room, int version);

// The bundled sample game: a version 8 game with a few rooms, costumes,
// scripts, sounds and a font.
GameDesc sample_game();

}  // namespace writer
