// Encoders of the character-cell pictures of versions 1 and 2: the byte
// run-length stream that old_decode unpacks, and the conversion of a picture
// into the cell tables (character set, character numbers, cell colours, mask
// characters) that the painters draw from.
#pragma once
#include <cstdint>
#include <string>

#include "writer/bytes.h"
#include "writer/writer.h"

namespace writer {

// How old_encode codes the bytes. Every method gives back the same bytes.
enum OldMethod {
  OLD_LITERAL = 0,  // literal runs of up to 64 bytes only
  OLD_REPEAT,       // every run of equal bytes as a repeat code (1 to 64)
  OLD_TABLE,        // the four commonest values as table repeats (1 to 32), literals between
  OLD_MIXED,        // table repeats, repeats of 3 or more, literals for the rest
  OLD_METHOD_COUNT
};

// The stream for `data`: four table bytes, then codes that give exactly
// data.size() bytes.
Bytes old_encode(const Bytes& data, int method);

// Cell order of the tables: rooms store cells column by column (cell i, j at
// i * hcells + j), objects row by row (at j * wcells + i).
enum CellOrder { CELLS_COLUMN_FIRST, CELLS_ROW_FIRST };

// The character sets of one room, shared by the room picture and its
// objects: object tables number their characters in the room's sets. Start
// with empty sets and convert the room and every object with the same ones.
struct CellSets {
  Bytes charmap;   // 8 row bytes per character, at most 256 characters
  Bytes maskchar;  // 8 row bytes per mask character, at most 256
  // The character set as the room loader unpacks it: 2048 bytes, the unused
  // characters zero. (The mask set is stored with its own length.)
  Bytes charmap_table() const;
};

// The per-cell tables of one picture.
struct CellTables {
  unsigned wcells = 0, hcells = 0;
  Bytes picmap;    // character number per cell
  Bytes colormap;  // cell colour per cell (0 to 7)
  Bytes maskmap;   // mask character number per cell
};

// Turns a picture into cell tables, adding its patterns to *sets. The
// picture holds C64 colour numbers (0 to 15), as drawn: the painters show
// colour k as palette index c64table[k], or k + 16 with the C64 palette. It
// is representable when its size is a multiple of 8, the two pixels of each
// pair are equal, every cell uses only colors[0..2] plus at most one colour
// of its own from 0 to 7, and the sets stay within 256 patterns. `mask`,
// when given, has the picture's size and holds mask selectors 0 to 3 in
// equal pairs; without it the mask is all 0. False, with the reason in
// *err, when the picture cannot be coded (the sets may then have grown).
bool picture_to_cells(const Picture& pic, const uint8_t colors[3], const Picture* mask,
                      CellOrder order, CellSets* sets, CellTables* out,
                      std::string* err = nullptr);

// The bytes old_obj unpacks for an object (tables made with CELLS_ROW_FIRST):
// character numbers, then cell colours, then mask character numbers.
Bytes cells_object_data(const CellTables& t);

}  // namespace writer
