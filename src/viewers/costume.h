// The costume viewer: walks a costume's picture table and decodes each
// picture from its run-length code.
//
// The decoding core works on an open game file positioned at the costume (as
// the locator leaves it) and the length the locator returned, so the viewer
// and the exporter share it. The header is read from the file; the table and
// the pictures are walked in the costume's bytes, read into memory once
// (CostumeBytes).
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "rooms/room.h"

struct BITMAP;

// The sub-blocks of an "AKOS" costume, the later kind of file versions 8
// and 9: a big block holding "AKHD" (the header), "AKPL" (costume colour to
// room palette index), "AKSQ" (animation commands), "AKCH" (animation
// records), "AKOF" (per picture: the offset of its codes in "AKCD", 4 bytes,
// and of its header in "AKCI", 2 bytes), "AKCI" (per picture: width, height,
// rel x, rel y, move x, move y, 2 bytes each) and "AKCD" (the run-length
// codes). Each part's body: its file position and size (0 and 0 when the
// block has none), the first block of each tag counting.
struct AkosPart {
  long at = 0;
  uint32_t size = 0;
};
struct AkosLayout {
  AkosPart akhd, akpl, aksq, akch, akof, akci, akcd;
  // "AKHD": its version, flags (bit 0 set: pictures of direction W are not
  // mirrored), the number of animation records and of pictures, and the
  // codec of the pictures (1: the run-length code of the classic costumes).
  unsigned version = 0, flags = 0, records = 0, pictures = 0, codec = 0;
};

// Reads the sub-blocks of the "AKOS" block that starts at file position
// `start` and ends at `end` (its header counted). Every walk stops at `end`,
// at the end of the file and at a block whose size is smaller than its
// header. False when the block is no "AKOS" block or has no "AKHD".
bool akos_layout(FILE* f, long start, long end, AkosLayout* out);

// Where a costume's parts lie, read from its header.
struct CostumeLayout {
  long start = 0;         // the resource position (where the locator left the file)
  long base = 0;          // file position every offset inside the costume counts from
  long end = 0;           // file position just after the costume's last byte
  uint32_t length = 0;    // the length the walk judges the last entry against
  uint8_t format = 0;     // format byte of the header
  int colour_bits = 4;    // width of the colour field: 4 (16 colours) or 5 (32)
  uint8_t palette[32] = {};  // costume colour to room palette index (versions 5 to 9)
  unsigned table = 0;     // offset of the picture table from base: the smallest
                          // non-zero table offset (0: no part in use)
  unsigned entries = 0;   // number of entries in the picture table
  long header = 0;        // file position of the header fields (classic costumes)
  // An "AKOS" costume: the walk's entries are its pictures, in the order of
  // "AKOF", and a picture's offset (from base, the start of the block) is
  // the offset of its "AKOF" entry.
  bool akos = false;
  AkosLayout parts;
  // Why the entry gives no pictures at all though the locator found it,
  // in the words both front ends use ("no costume (format byte 0x37)"), or
  // "" for a costume that can be walked. The layout then has no entries.
  char refusal[64] = {};
};

// Reads the header of the costume at the file's current position; `length`
// is what the locator returned. Returns false when the header runs past the
// end of the file or of the costume (the layout then has no entries). A
// costume whose table offsets are all 0 uses none of its parts: it has no
// entries.
//
// Versions 8 and 9 keep the costume in a big block: an "AKOS" block is read
// as such; in a classic one the offsets count from one of three places, the
// one whose header is consistent (its table offsets after the header
// fields, inside the costume and before the first picture, whose header
// lies inside the costume with a plausible size), tried in this order:
//   - version 8 with a small "CO" header inside the block: its start (8
//     bytes into the block), the header fields after it; version 8 without:
//     2 bytes into the block, the header fields right after the block
//     header; version 9: right after the block header, where its header
//     fields start;
//   - then the other two of: the "CO" header (where there is one), 2 bytes
//     into the block, right after the block header.
// When none is consistent the first is taken.
//
// An entry that is no costume gets a refusal and no entries: a format byte
// that is no costume format (from version 3 on: low seven bits 0x57, 0x58,
// 0x59, 0x60 or 0x61) or a table offset past the costume's end; an "AKOS"
// block without the blocks its pictures need, or whose pictures are in
// another code than the run-length code (codec 1), or whose palette is not
// of 16 or 32 colours.
bool costume_layout(FILE* f, uint32_t length, CostumeLayout* cl);

// The costume's bytes from its start on, the key undone, read from the game
// file as the walk reaches them: the first stretch at once (a whole costume
// of ordinary size), more in doubling stretches up to the costume's end or
// the file's, whichever comes first. A costume whose stored length claims
// far more than it holds so costs no more than what is walked. `f` must stay
// open while the bytes are read.
struct CostumeBytes {
  enum { FIRST = 256 * 1024 };
  FILE* f = nullptr;
  long start = 0;  // file position of bytes[0]
  long limit = 0;  // file position no byte is read at or past
  std::vector<uint8_t> bytes;
  bool failed = false;  // a read failed: nothing past `bytes` is read
  // Makes sure the byte at file position `pos` is held, when it lies below
  // `limit`; false when it is not there.
  bool reach(long pos);
};

// Reads the first stretch of the costume at cl from f (positioned anywhere).
void costume_bytes(FILE* f, const CostumeLayout& cl, CostumeBytes* out);

// The walk's functions take the costume's bytes; each of them also has a
// form that reads the bytes it needs from f itself (for one look at one
// entry).

// Offset (from base) of the picture of table entry j, or 0 when entry j is no
// picture or cannot be read.
uint32_t costume_entry(CostumeBytes& b, const CostumeLayout& cl, unsigned j);
uint32_t costume_entry(FILE* f, const CostumeLayout& cl, unsigned j);

// Width and height of the picture at offset p1; false when they cannot be
// read.
bool costume_size(CostumeBytes& b, const CostumeLayout& cl, uint32_t p1, int* width, int* height);
bool costume_size(FILE* f, const CostumeLayout& cl, uint32_t p1, int* width, int* height);

// Decodes the picture at offset p1 into bmp, from its top-left corner. Into a
// 16-bit bitmap the pixels go through the palette the file version is shown
// in; into an 8-bit bitmap they are the palette indices themselves (ega_pal
// indices up to version 5, room palette indices above, the two-bit values of
// format 0x57). Nothing outside the bitmap's clipping rectangle is drawn.
// Reading stops at the end of the costume and of the file. Returns true when
// the codes filled every column of the picture, false when the reading
// stopped first (no real picture ends so).
bool costume_decode(CostumeBytes& b, const CostumeLayout& cl, uint32_t p1, BITMAP* bmp);
bool costume_decode(FILE* f, const CostumeLayout& cl, uint32_t p1, BITMAP* bmp);

// A picture of an "AKOS" costume, picture number n of "AKOF": where its codes
// lie (file position) and the fields of its "AKCI" header. False when the
// costume is no "AKOS" costume, or its "AKOF" entry or header cannot be read.
struct AkosPicture {
  long codes = 0;
  int width = 0, height = 0;
  int rel_x = 0, rel_y = 0, move_x = 0, move_y = 0;
};
bool akos_picture(CostumeBytes& b, const CostumeLayout& cl, unsigned n, AkosPicture* pic);

// A picture of the walk: the offset (from base) that table entry j names and
// the picture's size; `sized` is false when the size cannot be read.
struct CostumePicture {
  uint32_t offset = 0;
  int width = 0;
  int height = 0;
  bool sized = false;
};

// Table entry j as the walk judges it: false when it is no picture.
bool costume_picture(CostumeBytes& b, const CostumeLayout& cl, unsigned j, CostumePicture* pic);

// Decodes picture j (table entry j) into bmp and reports its size. Returns
// false when entry j is no picture.
bool costume_frame(CostumeBytes& b, const CostumeLayout& cl, unsigned j, BITMAP* bmp, int* width,
                   int* height);
bool costume_frame(FILE* f, const CostumeLayout& cl, unsigned j, BITMAP* bmp, int* width,
                   int* height);

// A picture the viewer shows and the export writes: table entry `entry`
// names the picture at `offset` (from base) of width x height; `same_as` is
// the place in the list of the earlier picture at the same offset, or -1.
struct CostumeShown {
  unsigned entry = 0;
  uint32_t offset = 0;
  int width = 0, height = 0;
  int same_as = -1;
};

// What a costume shows: its pictures in table order, the number of table
// entries taken for pictures that cannot be, and whether the costume runs
// past the end of its file (what the cut took is not counted as skipped).
struct CostumeSelection {
  std::vector<CostumeShown> pictures;
  unsigned skipped = 0;
  bool cut = false;
};

// Entries the walk takes for pictures but that cannot be: a size that runs
// past the costume's end, an empty picture or one wider or higher than
// COSTUME_MAX_SIDE pixels, more pixels than the costume's bytes from it on can
// paint (no code byte paints more than COSTUME_PIXELS_PER_BYTE), codes that
// end before the picture's last column, and the pictures found once the
// costume's distinct pictures together claim more than twice what all its
// bytes can paint. Without these bounds a damaged table of thousands of
// entries makes minutes of gigapixels of nothing; the pictures of a real
// costume lie apart and are painted by their own bytes, so they pass.
enum { COSTUME_PIXELS_PER_BYTE = 512, COSTUME_MAX_SIDE = 8192 };

// The pictures of the costume at cl that the viewer shows and the export
// writes, the same ones in the same order.
void costume_selection(CostumeBytes& b, const CostumeLayout& cl, CostumeSelection* out);
void costume_selection(FILE* f, const CostumeLayout& cl, CostumeSelection* out);

// Why the costume cannot be shown (whole), in the words both front ends
// use, or nullptr: "cut short by the end of its file", "no pictures".
const char* costume_fault(const CostumeSelection& s);

// Where a costume of versions 6 to 9 takes its colours when every colour its
// palette bytes select in its own room's palette is black (the games that
// keep their costumes in a small resource room with an all-black palette):
// the room the user chose (`room`, korvane-cli's --palette-room), else the
// room on show in the window (`shown`, its palette kept in `shown_pal` when
// it is not all black itself), else the first room of the game whose
// palette is not all black.
struct CostumePalette {
  int room = -1;
  bool shown = false;
  PalEntry shown_pal[256] = {};
  // Set by costume_open: the room whose palette the costume opened last is
  // shown in instead of its own, or -1 (its own, or no other found; -2: the
  // room on show in the window).
  int used = -1;
};
extern CostumePalette costume_palette;

// Opens catalogue entry `index` as the viewer does: the locator opens fin
// at the costume and its header is read; versions 6 to 9 load the
// costume's room in between (its palette bytes index that room's palette),
// once the costume has been found, and a costume that its room's palette
// shows all black gets the palette of costume_palette's rule in
// room.vga_pal. False, with no file left open and the room state as it
// was, when the locator fails (it has said why, once).
bool costume_open(int index, CostumeLayout* cl);

// The viewer: shows the pictures of catalogue entry `index` that the export
// writes (costume_selection) in the picture view, one after another,
// waiting for the user after each (ui_wait_input: UI_STOP ends the walk,
// UI_MODE plays the costume's animations from there, anim_view_play, until
// the user ends them or asks for the pictures again; anything else goes
// on). The status line counts the pictures while they show and says how
// many were shown at the end (or, ended while its animations play, names
// the frame on show); a costume without animations says so on the status
// line when they are asked for. A costume that cannot be opened gives one alert naming
// it and what the locator said; one with no pictures the alert "Costume
// #042 has no pictures"; one cut short by the end of its file says so
// first; an entry that is no costume (or whose pictures cannot be decoded)
// the alert "Costume #172" / its refusal. False, with nothing on the screen
// changed, when nothing is shown.
bool draw_cost(int index);
