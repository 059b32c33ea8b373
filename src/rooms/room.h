// The room state: at most one room is loaded; a room loader fills it and the
// renderers and codecs read it. Plain static storage, overwritten per load.
#pragma once
#include <cstdint>
#include <cstdio>

struct BITMAP;

enum { MAX_OBJECTS = 256, MAX_BOXES = 256, NAME_SIZE = 80 };

struct ObjectRecord {
  char name[NAME_SIZE];
  uint16_t id;
  uint16_t numimages;
  uint16_t x, y, width, height;
  int32_t imoff;
  int32_t imoff2;
  int32_t codeoff;
  int32_t maskoff;
  // Start of the object's code block, its length or block header included:
  // the classic code block (versions 1 to 4), the "OC" block (5 to 7) or the
  // "OBCD" block (8, 9); -1 when the room has none for this record.
  int32_t codeblock;
  // Whether the data at imoff is this object's own picture: set by the
  // loaders through judge_object_pictures, read through object_has_picture.
  bool own_picture;
};

struct PalEntry {
  uint8_t r, g, b, filler;
};

struct RoomState {
  uint16_t picwidth, picheight;
  int32_t picoff, mskoff;
  uint32_t numobjs;
  ObjectRecord objs[MAX_OBJECTS];
  uint32_t numboxes;
  int32_t walkbox[MAX_BOXES][8];
  int32_t walkcolor[MAX_BOXES];
  uint16_t boxoff;
  uint8_t trans_color;
  PalEntry vga_pal[256];
  // Whether vga_pal holds the room's own palette, read whole from its
  // palette block; without one it holds the grey ramp (see
  // clear_room_state).
  bool has_palette;
  uint8_t colors[4];
  uint8_t charmap[2048];
  uint8_t picmap[4096];
  uint8_t colormap[4096];
  uint8_t maskmap[4096];
  uint8_t maskchar[4096];
  uint8_t objmap[2048];
};
extern RoomState room;

// Constant tables: 16 EGA colours then 16 C64 colours (components 0 to 63),
// and C64 colour number to EGA colour number.
extern const PalEntry ega_pal[32];
extern const uint8_t c64table[16];

// The one plotting routine of every codec: a palette index becomes a screen
// colour by the file version (ega_pal x 4 up to version 5, vga_pal above).
// Into an 8-bit bitmap it plots the index itself.
void lucas_pixel(BITMAP* bmp, int x, int y, int colour);
// Copies the pixel left of (x, y) onto (x, y) as it stands on the bitmap (no
// palette lookup), as getpixel then putpixel do: nothing when x - 1 lies off
// the bitmap, and the target pixel obeys clipping and the drawing mode.
void lucas_copy_left(BITMAP* bmp, int x, int y);

// Puts the room state as no room has left it, before a room loader reads a
// room into it: no size, picture, mask, objects or boxes, every object
// record empty (its offsets -1, no number, name, place or size), the
// character-cell tables zero, transparent colour 0, and as the palette the
// grey ramp (entry i red, green and blue i) with has_palette false. Each
// room loader calls it once it has the room's file open (and, in versions 8
// and 9, the room's place in it), so that whatever the room's own data
// cannot give is the same whichever room was read before.
void clear_room_state();

// Room loaders (return nonzero when the room was loaded) and renderers.
int load_room_00(unsigned number);
int load_room_000(unsigned number);
int load_room_new(unsigned number);
void draw_room();
void draw_object(unsigned n);

// Whether object n of the loaded room has a picture of its own. Several
// objects of a room may name one image offset: one of them owns the picture
// stored there, the others (hotspots, objects drawn only in some states)
// have none, and decoded at their own size they would give noise. The rule,
// by file version, from the stored data:
//   - every version: a width and a height, and image data the room names
//     (versions 5 to 7: an "OI" block that holds more than the object's
//     number; 8 and 9: an "OBIM" with a "SMAP" and an image count);
//   - versions 3 and 4: the run codes of the object's size decode within
//     the room file and end exactly where the next part begins: in version 4
//     at the mask the picture's first header word names (the header words in
//     order: codes after the 4-byte header, mask after the codes), in version
//     3, whose mask follows the codes directly, with that mask at the next
//     position the room file names (another object's picture or code, the
//     room's picture, mask or boxes, a resource of the index, the file's
//     end).
// Objects that share one picture at one size all have it. The picture view,
// Draw, the export and `objects --json` all ask this. False for an index
// beyond the room's objects.
bool object_has_picture(unsigned n);

// Why the loaded room cannot be shown, in the words both front ends use, or
// nullptr when it can: "the room has no picture" for a room without a size
// or without a picture block (a room whose file is cut short, a resource
// room that holds only costumes, data of another engine's layout).
const char* room_fault();

// "the room has no palette" for a room of file versions 6 to 9 (those drawn
// in their room palette) whose palette block is missing or cannot be read
// whole, or nullptr. Such a room is drawn in the grey ramp, and both front
// ends say so; its picture is still shown and written.
const char* room_palette_fault();

// Judges every object of the room just loaded from f, the room's open game
// file (room `number`): sets own_picture. The room loaders call it last.
void judge_object_pictures(FILE* f, unsigned number);

// The object list's raw save of object `object_index` of the loaded room into
// out_path, headless: versions 1 to 4 write the classic code block (its own
// length word first), versions 5 to 7 the whole "OC" block and 8, 9 the whole
// "OBCD" block, headers included, key undone. Returns 1 when written, 0 after
// an alert with no file written (the file appears once complete; when it
// cannot be made or written, out_last_error() gives the system's reason).
int save_object_raw(unsigned object_index, const char* out_path);
