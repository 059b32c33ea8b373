// A costume's animations played in the picture view: the records of its
// animation table (costume_anims), each composed frame by frame as `export
// --only animations` writes it (anim_frames, anim_draw), chosen, played,
// paused and stepped by the user's keys and buttons.
//
// The anchor (the actor's point) stays at one place of the view for every
// record of the costume, so that the figure turns and walks on the spot:
// where the union of every record's frames lies centred in the view.
#pragma once
#include <cstddef>
#include <vector>

#include "viewers/costume_anim.h"

struct BITMAP;

enum {
  // A frame's time while playing: the export's default rate, 10 frames a
  // second.
  ANIM_VIEW_FRAME_MS = 100,
};

struct AnimView {
  CostumeAnims anims;
  std::vector<AnimFrames> frames;  // per record of anims.records
  int x = 0, y = 0;                // where the anchor lies in the view
  size_t record = 0;               // the record on show
  int frame = 0;                   // its frame on show, from 0
  bool playing = true;
};

// Prepares the records of `anims` for a view of view_w x view_h pixels: each
// record's frames, the anchor placed so that the union of every record's
// frames lies centred in the view (from its top or left edge where the
// union is larger). Starts at the first record, frame 0, playing. False
// when the table names no record.
bool anim_view_open(CostumeAnims anims, int view_w, int view_h, AnimView* v);

// Goes `anim_step` anims on (or back, negative) among the anims that have a
// record, keeping the direction where the anim has it (else its first);
// `direction_step` directions on among the anim's records (W, E, S, N, as
// the anim has them), round at either end. Starts the record at frame 0.
void anim_view_choose(AnimView& v, int anim_step, int direction_step);

// Draws the frame on show into the 16-bit bitmap out (the picture view's):
// the palette colour of every index the export writes for it, `background`
// where the frame is transparent. `work` is an 8-bit bitmap at least as
// large as out.
void anim_view_draw(const AnimView& v, BITMAP* work, BITMAP* out, int background);

// Plays the costume's animations in the picture view (objpict) until the
// user stops, the status line naming the anim, its direction and the frame
// ("Costume #001 anim 2 (W) frame 3 of 8", of the costume whose catalogue
// label is `label`): the arrow keys Left and Right choose the anim, Up and
// Down its direction; Space plays and pauses; the left button or '.' goes a
// frame on, ',' a frame back (both pause); frames follow each other every
// ANIM_VIEW_FRAME_MS while playing; a record played once stops at its last
// frame. Returns UI_MODE for Tab (the user asks for the pictures one by
// one) and UI_STOP for the right button, Esc and any other key; the frame on
// show and its status line stay.
int anim_view_play(AnimView& v, const char* label);
