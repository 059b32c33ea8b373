#include "viewers/costume.h"

#include <allegro.h>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/ui.h"
#include "rooms/room.h"
#include "rooms/status.h"
#include "viewers/bounded.h"

// True for formats whose picture headers carry 10 skipped bytes.
static bool long_headers(uint8_t format) { return (format & 0x7F) > 0x5F; }

bool costume_layout(FILE* f, uint32_t length, CostumeLayout* cl) {
  *cl = CostumeLayout{};
  if (!f) return false;
  long start = ftell(f);
  if (start < 0) return false;
  cl->start = start;
  cl->end = start + (long)length;
  cl->length = length;
  long data = 0;
  switch (version) {
    case 1:
    case 2:
      cl->base = start + 4;
      data = cl->base;
      break;
    case 3:
    case 4:
      cl->base = start;
      data = cl->base + 4;
      break;
    case 8: {
      // A small-block header ("CO" after a 4-byte size) inside the block
      // header moves the base to that small header.
      BoundedReader probe(f, start + 12, cl->end);
      unsigned tag = probe.word();
      cl->base = (!probe.out && tag == 0x4F43) ? start + 8 : start + 2;
      data = cl->base + 6;
      cl->length = length > 8 ? length - 8 : 0;
      break;
    }
    case 9:
      cl->base = start + 8;
      data = cl->base;
      cl->length = length > 8 ? length - 8 : 0;
      break;
    default:  // 5, 6, 7
      cl->base = start;
      data = cl->base + 6;
      break;
  }

  BoundedReader r(f, data, cl->end);
  r.byte();
  cl->format = (uint8_t)r.byte();
  cl->colour_bits = (cl->format & 1) ? 5 : 4;
  if (version >= 5)
    for (int i = 0; i < (1 << cl->colour_bits); i++) cl->palette[i] = (uint8_t)r.byte();
  if (version == 3 || version == 4) r.byte();
  r.word();
  // The table offsets are the starts of the costume's parts; a part the
  // costume does not use has offset 0. The smallest of the others starts the
  // picture table: taking a 0 would start it at the base, and its entries
  // would be the costume's own header and body.
  int offsets = version <= 2 ? 8 : 16;
  unsigned low = 0;
  for (int i = 0; i < offsets; i++) {
    unsigned v = r.word();
    if (v != 0 && (low == 0 || v < low)) low = v;
  }
  if (r.out) return false;
  cl->table = low;
  if (low == 0) return true;  // no part in use: no pictures

  // The table runs up to the first picture, the value of its first non-zero
  // entry.
  BoundedReader t(f, cl->base + (long)low, cl->end);
  unsigned first = 0;
  while (!t.out && first == 0) first = t.word();
  if (t.out) first = 0;
  cl->entries = first > low + 1 ? (first - low) / 2 : 0;
  return true;
}

uint32_t costume_entry(FILE* f, const CostumeLayout& cl, unsigned j) {
  if (!f || j >= cl.entries) return 0;
  BoundedReader r(f, cl.base + (long)cl.table + 2L * j, cl.end);
  uint32_t p1 = r.word();
  // The last entry is judged against the costume's end.
  uint32_t p2 = j + 1 == cl.entries ? cl.length - 1 : r.word();
  if (r.out || p1 == 0) return 0;
  uint32_t limit = long_headers(cl.format) ? 14 : 12;
  if ((uint32_t)(p2 - p1) <= limit) return 0;
  return p1;
}

// Reads a picture's width and height from r.
static void read_size(BoundedReader& r, int* width, int* height) {
  if (version <= 2) {
    *width = r.byte() * 8;
    *height = r.byte();
  } else {
    *width = (int)r.word();
    *height = (int)r.word();
  }
}

bool costume_size(FILE* f, const CostumeLayout& cl, uint32_t p1, int* width, int* height) {
  *width = *height = 0;
  if (!f) return false;
  BoundedReader r(f, cl.base + (long)p1, cl.end);
  read_size(r, width, height);
  return !r.out;
}

bool costume_decode(FILE* f, const CostumeLayout& cl, uint32_t p1, BITMAP* bmp) {
  if (!f || !bmp) return false;
  BoundedReader r(f, cl.base + (long)p1, cl.end);
  int width, height;
  read_size(r, &width, &height);
  int skip = long_headers(cl.format) ? 10 : cl.format == 0x57 ? 4 : 8;
  for (int i = 0; i < skip; i++) r.byte();

  int x = 0, y = 0;
  if (cl.format == 0x57) {
    // Two-bit code: each row byte paints one row of an 8-pixel column, four
    // values of two pixels each, the top bits leftmost.
    while (x < width && !r.out) {
      int code = r.byte();
      if (r.out) break;
      bool repeat = (code & 0x80) != 0;
      int count = code & 0x7F;
      int row = repeat ? r.byte() : 0;
      for (int i = 0; i < count && !r.out; i++) {
        if (!repeat) row = r.byte();
        if (r.out) break;
        for (int k = 0; k < 4; k++) {
          int v = (row >> (2 * k)) & 3;
          lucas_pixel(bmp, x + 6 - 2 * k, y, v);
          lucas_pixel(bmp, x + 7 - 2 * k, y, v);
        }
        if (++y >= height) {
          y = 0;
          x += 8;
        }
      }
    }
    return x >= width;
  }

  // Colour runs, painted down the columns.
  int c = cl.colour_bits;
  int run_mask = (1 << (8 - c)) - 1;
  while (x < width && !r.out) {
    int code = r.byte();
    if (r.out) break;
    int run = code & run_mask;
    if (run == 0) run = r.byte();
    if (r.out) break;
    int colour = code >> (8 - c);
    int index = version >= 6 ? cl.palette[colour] : colour;
    for (int i = 0; i < run; i++) {
      lucas_pixel(bmp, x, y, index);
      if (++y >= height) {
        y = 0;
        x++;
      }
    }
  }
  return x >= width;
}

bool costume_picture(FILE* f, const CostumeLayout& cl, unsigned j, CostumePicture* pic) {
  *pic = CostumePicture{};
  pic->offset = costume_entry(f, cl, j);
  if (!pic->offset) return false;
  pic->sized = costume_size(f, cl, pic->offset, &pic->width, &pic->height);
  return true;
}

bool costume_frame(FILE* f, const CostumeLayout& cl, unsigned j, BITMAP* bmp, int* width,
                   int* height) {
  CostumePicture pic;
  bool shown = costume_picture(f, cl, j, &pic) && pic.sized;
  *width = pic.width;
  *height = pic.height;
  if (shown) costume_decode(f, cl, pic.offset, bmp);
  return shown;
}

// Opens fin at the costume; false (the file closed) when the locator fails.
static uint32_t locate_costume(int index) {
  uint32_t length = load_resource(index);
  if (length == 0 && fin) {  // a stored length of 0 leaves the file open
    fclose(fin);
    fin = nullptr;
  }
  return length;
}

bool costume_open(int index, CostumeLayout* cl) {
  *cl = CostumeLayout{};
  if (index < 0 || index >= resource_count) return false;
  uint32_t length;
  if (version >= 6 && load_room) {
    // The costume is looked for first: a game file that is missing or
    // damaged is then reported once, by the locator, and the room on show
    // stays loaded. Once found, the costume's room is loaded for its
    // palette and the costume located again.
    if (!locate_costume(index)) return false;
    fclose(fin);
    fin = nullptr;
    load_room(resource_list[index].room);
  }
  length = locate_costume(index);
  if (length == 0) return false;
  costume_layout(fin, length, cl);
  return true;
}

// Whether table entry j is one of the pictures the viewer shows.
static bool shown_picture(const CostumeLayout& cl, unsigned j, CostumePicture* pic) {
  return costume_picture(fin, cl, j, pic);
}

bool draw_cost(int index) {
  CostumeLayout cl;
  if (!costume_open(index, &cl)) return false;
  reset_screen();
  const char* label = resource_list[index].label;
  CostumePicture pic;
  unsigned pictures = 0, shown = 0;
  for (unsigned j = 0; j < cl.entries; j++)
    if (shown_picture(cl, j, &pic)) pictures++;
  char line[INFO_TEXT_SIZE];
  // The walk visits every entry of the table, however long it is.
  for (unsigned j = 0; j < cl.entries; j++) {
    if (!shown_picture(cl, j, &pic)) continue;
    set_clip_rect(objpict, 0, 0, objpict->w - 1, objpict->h - 1);
    clear_to_color(objpict, grey_colour());
    // Only the picture's own rectangle is drawn: what a run paints beyond
    // the last column or row is dropped.
    set_clip_rect(objpict, 0, 0, pic.width - 1, pic.height - 1);
    if (pic.width > 0 && pic.height > 0) costume_decode(fin, cl, pic.offset, objpict);
    update_draw(EL_PICT);
    draw_draw();
    costume_status(label, ++shown, pictures, false, line, sizeof line);
    show_status(line);
    if (!ui_wait_next()) break;
  }
  // The picture view keeps the last picture, the status line says how many
  // were shown; later drawing into objpict gets the whole bitmap again.
  set_clip_rect(objpict, 0, 0, objpict->w - 1, objpict->h - 1);
  costume_status(label, shown, pictures, true, line, sizeof line);
  show_status(line);
  fclose(fin);
  fin = nullptr;
  return true;
}
