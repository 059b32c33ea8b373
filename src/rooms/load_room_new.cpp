// The big-block room loader (file versions 8 and 9). The disk file is a tree
// of big blocks: a four-letter tag, then a 32-bit big-endian size counting
// the 8 header bytes. The "LOFF" table near the start of the file gives the
// position of each room's block; the room's children are walked into the
// room state, entering the containers "PALS", "WRAP" and "OBCD" and, one
// level down, the image containers "RMIM" and "OBIM".
//
// Games of bytecode generation 7 put a 4-byte version field first in the
// room header "RMHD", the object image header "IMHD" and the object code
// header "CDHD"; the rest of "RMHD" and "IMHD" is as in the other games, and
// "CDHD" holds no more than the object's number after it (then its parent
// and the parent's state, one byte each, which the loader does not need).
#include <cstring>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/ui.h"
#include "rooms/room_io.h"

namespace {

enum { BIG_HEAD = 8, IMAGE_SLOTS = 3 };

struct Head {
  char tag[5];
  uint32_t size;
};

void read_head(FILE* f, Head& h) {
  lucas_read_head(f, h.tag, 4);
  h.size = flip(lucas_read_long(f));
}

bool check_head(const Head& h, const char* name) { return strncmp(h.tag, name, strlen(name)) == 0; }

// Passes over the version field that generation 7 puts first in "RMHD",
// "IMHD" and "CDHD".
void skip_header_version(FILE* f) {
  if (generation == 7) lucas_read_long(f);
}

// Finds the room's block in the "LOFF" table (loff_position); -1 when the
// table or the room is missing. Only the table's own entries are looked at: the five bytes
// after it belong to the next block, whatever room number they seem to name.
int64_t find_room(FILE* f, unsigned number) {
  Head h;
  for (;;) {
    read_head(f, h);
    if (feof(f)) return -1;
    if (!strcmp(h.tag, "LOFF")) break;
  }
  unsigned n = (unsigned)lucas_read_char(f);
  const long length = kv_file_length(f);
  for (unsigned e = 0; e < n; e++) {
    unsigned r = (unsigned)lucas_read_char(f);
    uint32_t off = loff_position(lucas_read_long(f), length);
    if (feof(f)) return -1;
    if (r == number) return off;
  }
  return -1;
}

void read_boxes(FILE* f) {
  view.walkboxes.enabled = true;
  unsigned count = lucas_read_int(f);
  room.numboxes = count < MAX_BOXES ? count : (unsigned)MAX_BOXES;
  for (unsigned b = 0; b < room.numboxes; b++) {
    for (int k = 0; k < 8; k++) room.walkbox[b][k] = read_box_corner(f);
    room.walkcolor[b] = (int32_t)lucas_read_int(f);
    lucas_read_int(f);
  }
}

// Where an image walk is, and what it does with the children it meets.
struct ImageWalk {
  bool object;           // "OBIM" (else "RMIM")
  ObjectRecord* rec;     // the record an "OBIM" fills, or null past the table
  unsigned images = 0;   // "SMAP" blocks met so far
};

// Walks the children of an "RMIM" or "OBIM" block from the current position
// up to `end`. Blocks whose tag begins with "IM0" are entered: their children
// are read as if they were children of the image block.
void walk_images(FILE* f, int64_t end, ImageWalk& w) {
  Head h;
  for (;;) {
    int64_t start = ftell(f);
    if (start >= end) break;
    read_head(f, h);
    if (feof(f) || h.size < BIG_HEAD) break;
    if (check_head(h, "SMAP")) {
      if (!w.object) {
        room.picoff = (int32_t)start;
      } else if (w.rec) {
        if (w.images == 0) {
          w.rec->imoff = (int32_t)start;
          w.rec->maskoff = -1;
        } else if (w.images == 1) {
          w.rec->imoff2 = (int32_t)start;
        } else if (w.images == 2) {
          w.rec->codeoff = (int32_t)start;
        }
      }
      w.images++;
    } else if (check_head(h, "ZP")) {
      if (!w.object) {
        if (room.mskoff == -1) room.mskoff = (int32_t)start;
      } else if (w.rec && w.images == 1 && w.rec->maskoff == -1) {
        // The mask of the image that is drawn: a plane block between the
        // first "SMAP" and the next one.
        w.rec->maskoff = (int32_t)start;
      }
    } else if (w.object && w.rec && check_head(h, "IMHD")) {
      ObjectRecord& o = *w.rec;
      skip_header_version(f);
      o.id = (uint16_t)lucas_read_int(f);
      o.numimages = (uint16_t)lucas_read_int(f);
      lucas_read_long(f);
      o.x = (uint16_t)lucas_read_int(f);
      o.y = (uint16_t)lucas_read_int(f);
      o.width = (uint16_t)lucas_read_int(f);
      o.height = (uint16_t)lucas_read_int(f);
    }
    if (!check_head(h, "IM0")) seek_to(f, start + (int64_t)h.size);
  }
}

}  // namespace

int load_room_new(unsigned number) {
  lucas_crypt = old_crypt;
  FILE* f = open_room(number);
  if (!f) {
    // open_room has built the data file's name into `file`.
    ui_alert("File", file, "not found!", "OK");
    return 0;
  }
  fin = f;
  int64_t at = find_room(f, number);
  if (at < 0) {
    ui_alert("Room", "not found!", "", "OK");
    fclose(f);
    fin = nullptr;
    return 0;
  }

  Head h;
  seek_to(f, at);
  read_head(f, h);
  const int64_t room_end = at + (int64_t)h.size;
  unsigned k = 0;          // "OBIM" blocks met
  int j = -1;              // the record the next "OBNA" names
  int64_t code_block = -1;  // the "OBCD" block being walked
  view.mask.enabled = true;
  // What the room's blocks do not give is nothing, never an earlier room's.
  clear_room_state();

  while (!feof(f)) {
    int64_t start = ftell(f);
    if (start >= room_end) break;
    read_head(f, h);
    if (feof(f) || h.size < BIG_HEAD) break;
    const int64_t end = start + (int64_t)h.size;

    if (!strcmp(h.tag, "RMHD")) {
      skip_header_version(f);
      room.picwidth = (uint16_t)lucas_read_int(f);
      room.picheight = (uint16_t)lucas_read_int(f);
      unsigned n = lucas_read_int(f);
      room.numobjs = n < MAX_OBJECTS ? n : (unsigned)MAX_OBJECTS;
    } else if (!strcmp(h.tag, "TRNS")) {
      room.trans_color = (uint8_t)lucas_read_char(f);
    } else if (!strcmp(h.tag, "CLUT") || !strcmp(h.tag, "APAL")) {
      // The first palette the room holds whole.
      if (!room.has_palette && h.size >= BIG_HEAD + 768) room.has_palette = read_palette(f, room.vga_pal);
    } else if (!strcmp(h.tag, "BOXD")) {
      read_boxes(f);
    } else if (!strcmp(h.tag, "RMIM")) {
      room.mskoff = -1;
      ImageWalk w{false, nullptr};
      walk_images(f, end, w);
    } else if (!strcmp(h.tag, "OBIM")) {
      // Records beyond the table's 256 are walked past unread.
      ImageWalk w{true, k < MAX_OBJECTS ? &room.objs[k] : nullptr};
      if (w.rec) {
        // The images this block holds, and no other.
        w.rec->imoff = w.rec->imoff2 = w.rec->codeoff = w.rec->maskoff = -1;
        w.rec->numimages = 0;
        walk_images(f, end, w);
      }
      k++;
    } else if (!strcmp(h.tag, "OBCD")) {
      code_block = start;
    } else if (!strcmp(h.tag, "CDHD")) {
      skip_header_version(f);
      unsigned id = lucas_read_int(f);
      unsigned filled = k < MAX_OBJECTS ? k : (unsigned)MAX_OBJECTS;
      // The first record of that number no code block has taken: of two
      // objects of one number the second code block is the second's.
      j = (int)filled;
      for (unsigned r = 0; r < filled; r++)
        if (room.objs[r].id == id && room.objs[r].codeblock < 0) {
          j = (int)r;
          break;
        }
      if (j >= MAX_OBJECTS) j = -1;
      if (j >= 0) room.objs[j].codeblock = (int32_t)code_block;
    } else if (!strcmp(h.tag, "OBNA")) {
      // A name before any "CDHD" of the room has no record to go to.
      if (j >= 0) read_room_name(f, room.objs[j].name);
    }

    if (strcmp(h.tag, "PALS") && strcmp(h.tag, "WRAP") && strcmp(h.tag, "OBCD")) seek_to(f, end);
  }

  judge_object_pictures(f, number);
  fclose(f);
  fin = nullptr;
  return 1;
}
