// The small-block room loader (file versions 5 to 7). The disk file (or the
// room's own file in version 6) is a tree of small blocks: a 32-bit
// little-endian size counting the 6 header bytes, then a two-letter tag. The
// walk runs over the whole file, enters the blocks that lead to the requested
// room and passes over everything else by its size.
#include <cstring>

#include "gamedata/view.h"
#include "platform/ui.h"
#include "rooms/room_io.h"

namespace {

enum { SMALL_HEAD = 6, PALETTE_BLOCK = SMALL_HEAD + 2 + 768 };

void read_boxes(FILE* f) {
  view.walkboxes.enabled = true;
  unsigned count = (unsigned)lucas_read_char(f);
  // The count is one byte, so it never exceeds the 256 rows of the table.
  room.numboxes = count;
  for (unsigned b = 0; b < count; b++) {
    for (int k = 0; k < 8; k++) room.walkbox[b][k] = read_box_corner(f);
    room.walkcolor[b] = (int32_t)lucas_read_int(f);
    if (version != 6) lucas_read_int(f);
  }
}

// The record an "OC" block fills: the first listed record with its number
// that no "OC" block has filled (of two objects of one number the second
// block is the second's), else the one after the listed ones; -1 when that
// lies beyond the table.
int code_record(unsigned id) {
  uint32_t listed = room.numobjs < MAX_OBJECTS ? room.numobjs : (unsigned)MAX_OBJECTS;
  for (uint32_t r = 0; r < listed; r++)
    if (room.objs[r].id == id && room.objs[r].codeblock < 0) return (int)r;
  return room.numobjs < MAX_OBJECTS ? (int)room.numobjs : -1;
}

void read_object_code(FILE* f, int64_t b, unsigned id) {
  int r = code_record(id);
  if (r < 0) return;
  ObjectRecord& o = room.objs[r];
  o.codeoff = (int32_t)(b + 6);
  o.codeblock = (int32_t)b;
  lucas_read_char(f);
  o.x = (uint16_t)(lucas_read_char(f) * 8);
  o.y = (uint16_t)(lucas_read_char(f) * 8);
  o.width = (uint16_t)(lucas_read_char(f) * 8);
  for (int k = 0; k < 5; k++) lucas_read_char(f);
  o.height = (uint16_t)(lucas_read_char(f) & 0xF8);
  unsigned n = (unsigned)lucas_read_char(f);
  seek_to(f, b + n);
  read_room_name(f, o.name);
}

}  // namespace

int load_room_000(unsigned number) {
  int found = 0;
  FILE* f = open_room(number);
  if (!f) {
    ui_alert("File", file, "not found!", "OK");
    return 0;
  }
  fin = f;
  unsigned i = 0;
  view.walkboxes.enabled = false;
  view.mask.enabled = true;
  // What the room's blocks do not give (boxes, a picture, an object's image,
  // number, name, place or size, the palette) is nothing, never an earlier
  // room's.
  clear_room_state();

  char tag[3];
  for (;;) {
    int64_t b = ftell(f);
    uint32_t s = lucas_read_long(f);
    lucas_read_head(f, tag, 2);
    // A block smaller than its own header cannot be walked past: the rest of
    // the file is not trusted.
    if (feof(f) || s < SMALL_HEAD) break;
    const int64_t end = b + (int64_t)s;

    if (!strcmp(tag, "LF")) {
      if (lucas_read_int(f) != number) seek_to(f, end);
    } else if (!strcmp(tag, "HD")) {
      room.picwidth = (uint16_t)lucas_read_int(f);
      room.picheight = (uint16_t)lucas_read_int(f);
      unsigned n = lucas_read_int(f);
      room.numobjs = n < MAX_OBJECTS ? n : (unsigned)MAX_OBJECTS;
      seek_to(f, end);
      found = 1;
    } else if (!strcmp(tag, "BX")) {
      read_boxes(f);
      seek_to(f, end);
    } else if (!strcmp(tag, "PA")) {
      // Two bytes, then the 256 entries: taken only when the block and the
      // file hold them all.
      lucas_read_int(f);
      if (s >= PALETTE_BLOCK) room.has_palette = read_palette(f, room.vga_pal);
      // A palette block holds exactly these 776 bytes; going on at its end
      // keeps the walk in step should one be longer.
      seek_to(f, end);
    } else if (!strcmp(tag, "BM")) {
      room.picoff = (int32_t)(b + 6);
      unsigned w = lucas_read_int(f);
      int64_t mask = (int64_t)room.picoff + w;
      room.mskoff = mask + 16 > (int64_t)room.picoff + s ? -1 : (int32_t)mask;
      seek_to(f, end);
    } else if (!strcmp(tag, "OI")) {
      unsigned id = lucas_read_int(f);
      if (i < MAX_OBJECTS) {
        room.objs[i].id = (uint16_t)id;
        // A block that holds only the number holds no image.
        room.objs[i].imoff = s > 8 ? (int32_t)(b + 8) : -1;
      }
      seek_to(f, end);
      i++;
    } else if (!strcmp(tag, "OC")) {
      unsigned id = lucas_read_int(f);
      int r = code_record(id);
      read_object_code(f, b, id);
      seek_to(f, end);
      i = r < 0 ? (unsigned)MAX_OBJECTS : (unsigned)r + 1;
    } else if (!strcmp(tag, "LE") || !strcmp(tag, "RO")) {
      // Containers: their children follow.
    } else {
      seek_to(f, end);
    }
  }

  if (found) judge_object_pictures(f, number);
  fclose(f);
  fin = nullptr;
  if (!found) ui_alert("There is no room!", nullptr, nullptr, "OK");
  return found;
}
