// The classic room loader (file versions 1 to 4): every room has a file of its
// own with a fixed header. Versions 1 and 2 keep the picture as compressed
// character-cell tables, which are unpacked here; versions 3 and 4 keep a
// compressed picture and mask that the codecs read straight from the file.
#include <cstring>

#include "codecs/codecs.h"
#include "gamedata/view.h"
#include "platform/ui.h"
#include "rooms/room_io.h"

namespace {

enum { CHARMAP_SIZE = 2048, CELL_TABLE_SIZE = 4096, MASKCHAR_SIZE = 4096 };

// Seeks to the 16-bit offset stored at `at` and unpacks `length` bytes there
// into table (never more than its capacity).
void unpack_at(FILE* f, long at, uint8_t* table, unsigned length, unsigned capacity) {
  fseek(f, at, SEEK_SET);
  unsigned off = lucas_read_int(f);
  fseek(f, off, SEEK_SET);
  if (feof(f)) return;
  old_decode(f, table, length < capacity ? length : capacity, capacity);
}

// The picture tables are reached through 16-bit offsets stored from byte 10 on. The picture,
// colour and mask maps hold one byte per cell, so their length is the width times the height in
// cells, and a 40 by 16 room needs 640 bytes of each.
void read_cell_tables(FILE* f) {
  view.c64.enabled = true;
  unsigned w = (unsigned)lucas_read_char(f);
  unsigned h = (unsigned)lucas_read_char(f);
  for (int i = 0; i < 4; i++) room.colors[i] = (uint8_t)lucas_read_char(f);
  room.picwidth = (uint16_t)w;
  room.picheight = (uint16_t)h;
  unpack_at(f, 10, room.charmap, CHARMAP_SIZE, CHARMAP_SIZE);
  unpack_at(f, 12, room.picmap, w * h, CELL_TABLE_SIZE);
  unpack_at(f, 14, room.colormap, w * h, CELL_TABLE_SIZE);
  unpack_at(f, 16, room.maskmap, w * h, CELL_TABLE_SIZE);
  fseek(f, 18, SEEK_SET);
  unsigned off = lucas_read_int(f);
  fseek(f, off, SEEK_SET);
  // The mask characters have no fixed length: a 16-bit count in front of the packed data tells how
  // many bytes to unpack.
  unsigned len = lucas_read_int(f);
  if (!feof(f)) old_decode(f, room.maskchar, len < MASKCHAR_SIZE ? len : (unsigned)MASKCHAR_SIZE, MASKCHAR_SIZE);
  // Only now do the sizes change from cells to pixels, 40 cells becoming 320.
  room.picwidth = (uint16_t)(w * 8);
  room.picheight = (uint16_t)(h * 8);
}

// Fills a record from the code block at o.codeoff, which must already be set. Field positions
// count from the start of that block, and version 4 keeps some of them two bytes further on.
void read_object(FILE* f, ObjectRecord& o, bool v4) {
  long c = o.codeoff;
  o.codeblock = o.codeoff;
  fseek(f, c + 4, SEEK_SET);
  o.id = (uint16_t)lucas_read_int(f);
  fseek(f, c + (v4 ? 16 : 14), SEEK_SET);
  // This byte is the distance from the start of the block to the name.
  unsigned n = (unsigned)lucas_read_char(f);
  fseek(f, c + n, SEEK_SET);
  read_room_name(f, o.name);
  fseek(f, c + 7, SEEK_SET);
  o.x = (uint16_t)(lucas_read_char(f) * 8);
  // Only the low four bits give the row: 0x85 yields 5, so y is 40.
  o.y = (uint16_t)((lucas_read_char(f) & 0x0F) * 8);
  fseek(f, c + 9, SEEK_SET);
  o.width = (uint16_t)(lucas_read_char(f) * 8);
  fseek(f, c + (v4 ? 15 : 13), SEEK_SET);
  // The height is already in pixels; dropping the low three bits leaves a multiple of 8, so 0x2B
  // gives 40.
  o.height = (uint16_t)(lucas_read_char(f) & 0xF8);
}

void read_box(FILE* f, unsigned b, bool v4) {
  int32_t* p = room.walkbox[b];
  if (v4) {
    for (int k = 0; k < 8; k++) p[k] = read_box_corner(f);
    room.walkcolor[b] = lucas_read_char(f);
    lucas_read_char(f);
    return;
  }
  int a = lucas_read_char(f), bb = lucas_read_char(f), c = lucas_read_char(f);
  int d = lucas_read_char(f), e = lucas_read_char(f), ff = lucas_read_char(f);
  int g = lucas_read_char(f);
  lucas_read_char(f);
  // Corners run upper left, lower left, lower right, upper right, as x, y pairs. Columns are 8
  // pixels wide and rows 2 high, and the added 7 and 1 reach the last pixel: a = 10 and bb = 20
  // give y from 20 to 41.
  const int32_t corners[8] = {8 * c, 2 * a, 8 * e, 2 * bb + 1, 8 * ff + 7, 2 * bb + 1, 8 * d + 7, 2 * a};
  memcpy(p, corners, sizeof corners);
  room.walkcolor[b] = g;
}

}  // namespace

int load_room_00(unsigned number) {
  FILE* f = open_room(number);
  if (!f) {
    ui_alert("File", file, "not found!", "OK");
    return 0;
  }
  fin = f;
  clear_room_state();
  const bool v4 = version == 4;
  fseek(f, 4, SEEK_SET);
  view.mask.enabled = true;
  if (version <= 2) {
    read_cell_tables(f);
  } else {
    room.picwidth = (uint16_t)lucas_read_int(f);
    room.picheight = (uint16_t)lucas_read_int(f);
    fseek(f, 10, SEEK_SET);
    room.picoff = (int32_t)lucas_read_int(f);
    room.mskoff = (int32_t)lucas_read_int(f);
  }

  fseek(f, 20, SEEK_SET);
  room.numobjs = (uint32_t)lucas_read_char(f);
  room.boxoff = (uint16_t)(v4 ? lucas_read_int(f) : (unsigned)lucas_read_char(f));
  fseek(f, v4 ? 29 : 28, SEEK_SET);
  // All image offsets come first, then all code offsets, so both loops must finish before
  // read_object moves the file position.
  for (uint32_t i = 0; i < room.numobjs; i++) room.objs[i].imoff = (int32_t)lucas_read_int(f);
  for (uint32_t i = 0; i < room.numobjs; i++) room.objs[i].codeoff = (int32_t)lucas_read_int(f);
  for (uint32_t i = 0; i < room.numobjs; i++) read_object(f, room.objs[i], v4);

  fseek(f, room.boxoff, SEEK_SET);
  room.numboxes = (uint32_t)lucas_read_char(f);
  view.walkboxes.enabled = true;
  for (uint32_t b = 0; b < room.numboxes; b++) read_box(f, b, v4);

  // Needs the file still open and the picture, mask, box and object offsets filled in.
  judge_object_pictures(f, number);
  fclose(f);
  fin = nullptr;
  return 1;
}
