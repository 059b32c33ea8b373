// Costume animations: the records of a costume's animation table decoded into
// limb runs, and the frames that playing a record composes.
//
// A costume draws up to 16 pictures at once, one per limb slot. Its header
// holds an animation offset table indexed by record number (anim x 4 +
// direction, W E S N) and a command array shared by all records. A record
// sets some limbs, each to a run of commands (picture indices into the
// slot's limb table, blanks, hide, show) played in a loop or once, or stops
// it. Playing a record advances every running limb one command a step; the
// frame of a step is each drawn limb's picture placed by its header (rel x,
// rel y) plus the moves of the limbs drawn before it, west mirrored when the
// format says so, colour 0 transparent, later slots over earlier ones.
//
// The decode works on the costume's bytes (CostumeBytes) and the pictures
// the viewer shows (CostumeSelection), so that every picture a frame draws
// is one `export --only costumes` writes. Frames are drawn into 8-bit memory
// bitmaps of palette indices (AnimColours); nothing here touches the screen.
// The window shows frame k of record r with anim_frames and anim_draw; the
// export writes the same frames as animated PNG or GIF files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "rooms/image_out.h"
#include "viewers/costume.h"

struct BITMAP;

enum {
  ANIM_SLOTS = 16,
  ANIM_MAX_FRAMES = 256,       // frames of one record, at most (the cap)
  ANIM_MAX_CANVAS = 1 << 24,   // pixels of one record's canvas, at most
  ANIM_MAX_HELD = 1 << 25,     // pixels of a costume's pictures held at once, at most
  // Steps of a costume's runs decoded, at most: twice what a classic costume
  // can hold (256 records x 16 limbs x 128 steps); an "AKOS" table can name
  // 65,535 records of 16 runs of 65,536 steps each, all the same record.
  ANIM_MAX_STEPS = 1 << 20,
  // Records of a costume read, at most: four times what a classic costume
  // can hold (its table of 256); an "AKOS" table can name 65,535, each one
  // a file of the export.
  ANIM_MAX_RECORDS = 1024,
};

// "W", "E", "S", "N" for directions 0 to 3.
const char* anim_direction_name(unsigned direction);

enum class LimbState : uint8_t {
  Run,      // a run of commands
  Stopped,  // the limb draws nothing
  Hide,     // the limb keeps its run but is not drawn
  Show,     // the limb is drawn again
};
// "run", "stopped", "hide", "show".
const char* limb_state_name(LimbState s);

// One command of a run.
struct AnimStep {
  uint8_t command = 0;  // the byte of the command array
  int entry = -1;       // the picture table entry it draws (COSTUMEnnn_jjj.png), -1: nothing
  int picture = -1;     // its place in CostumeAnims::pictures, -1: nothing
};

// What a record sets one limb to.
struct LimbRun {
  int slot = 0;
  LimbState state = LimbState::Run;
  bool loop = true;              // Run: back to the start after the last command; false: hold it
  unsigned start = 0;            // Run: index of its first command in the command array
  std::vector<AnimStep> steps;   // Run: its commands in order
};

struct AnimRecord {
  unsigned number = 0;     // anim x 4 + direction
  unsigned anim = 0, direction = 0;
  uint16_t mask = 0;       // bit 15 - i: the record sets slot i
  std::vector<LimbRun> limbs;  // in slot order
  // The record played first, as its place in CostumeAnims::records, or -1:
  // a record that leaves limbs alone which the stand record of its
  // direction (the init record, for the stand itself or when there is no
  // stand) sets is drawn over that record, as a game shows it after
  // standing.
  int over = -1;
  // What in the record's data is damaged or unknown, in words.
  std::vector<std::string> notes;
};

// A picture the animations draw: a picture the viewer shows (the entry that
// first names its offset), its placement and its pixels as costume colours.
struct AnimPicture {
  unsigned entry = 0;
  uint32_t offset = 0;
  int width = 0, height = 0;
  int rel_x = 0, rel_y = 0;    // its top-left from the limb's origin
  int move_x = 0, move_y = 0;  // what it adds to the origin of the limbs after it (y upwards)
  std::vector<uint8_t> colours;  // width x height, row by row; 0 is transparent
};

// The colours frames are drawn in: the palette pictures of the costume are
// exported in (shown_palette), each costume colour's index in it, and an
// index that no visible pixel takes, for the transparent background.
struct AnimColours {
  Rgb8 palette[256] = {};
  int count = 0;        // palette entries in use (32 up to file version 5, 256 above)
  int transparent = 0;  // the index of the background, written as transparent
  uint8_t index[32] = {};  // costume colour -> palette index
};

struct CostumeAnims {
  bool known = false;        // the file version has animations (3 to 9)
  bool mirror_west = false;  // W records are drawn mirrored (format bit 7 clear)
  // The actor's point in the costume's picture coordinates: (0, 0) from
  // file version 5 on; versions 3 and 4 place their pictures from a corner,
  // about (72, 100) above and left of the feet.
  int anchor_x = 0, anchor_y = 0;
  unsigned table_entries = 0;  // entries of the animation offset table
  unsigned commands = 0;       // offset of the command array from the base
  uint16_t limb_table[ANIM_SLOTS] = {};  // limb table offsets from the base
  std::vector<AnimRecord> records;  // every record the table names, by number
  std::vector<AnimPicture> pictures;
  std::vector<std::string> notes;   // about the table as a whole
  AnimColours colours;
};

// Decodes every record of the costume at cl (its bytes b and the pictures
// the viewer shows, sel) and decodes the pictures they draw. Every walk is
// bounded by the costume's end and its tables: what lies past them is a
// note on the record, never read; runs past ANIM_MAX_STEPS steps in all are
// cut (a note on the costume). The colours are those of the loaded room
// (costume_open loads it). False when the file version has no animations
// (versions 1 and 2) or the header cannot be read.
bool costume_anims(CostumeBytes& b, const CostumeLayout& cl, const CostumeSelection& sel,
                   CostumeAnims* out);

// The colours of the costume at cl in the loaded game (and room).
void anim_colours(const CostumeLayout& cl, AnimColours* out);

// A rectangle from the anchor (the actor's point); w or h 0: empty.
struct AnimRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// A picture placed in a frame, its top-left from the anchor.
struct AnimPlaced {
  int picture = 0;
  int x = 0, y = 0;
  bool mirrored = false;
};

// The frames of one record as played: the steps until every looping run is
// back at its start (the least common multiple of their lengths, and at
// least as many as the longest run played once), at most ANIM_MAX_FRAMES.
struct AnimFrames {
  int count = 0;          // frames composed (1 at least)
  uint64_t period = 0;    // steps of the whole cycle; 0: more than 2^64
  bool capped = false;    // the cycle is longer than ANIM_MAX_FRAMES: cut there
  bool loops = false;     // a looping run of more than one step is drawn: play forever
  AnimRect canvas;        // the union of every frame (a 1 x 1 pixel at the anchor when none draws)
  bool drawable = false;  // the canvas holds at most ANIM_MAX_CANVAS pixels
  std::vector<AnimRect> rect;     // per frame, what its pictures cover (w 0: nothing)
  std::vector<AnimPlaced> placed;  // every frame's pictures in drawing order
  std::vector<unsigned> first;     // frame k's pictures: placed[first[k] .. first[k + 1])
};

// Plays record `r` of a (over the record it is drawn over) into f.
void anim_frames(const CostumeAnims& a, size_t r, AnimFrames* f);

// Draws frame k of f into the 8-bit memory bitmap bmp with the anchor at
// (x, y) of the bitmap, within its clipping rectangle: the pictures' pixels
// as palette indices (a.colours), colour 0 leaving the bitmap as it is.
void anim_draw(const CostumeAnims& a, const AnimFrames& f, int k, BITMAP* bmp, int x, int y);

// The record's stem name, "COSTUME001_A02_W" for costume 1, anim 2, W.
std::string anim_record_name(unsigned costume, const AnimRecord& r);
