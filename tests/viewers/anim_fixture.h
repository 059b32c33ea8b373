// A small costume with animations for the tests, and its frames drawn by
// hand.
//
// Five tiny pictures on three limbs: a body of two pictures (the first moves
// the limbs after it one pixel right and one up), a head of two and an arm
// whose left pixel is colour 0. The records: init (anim 1, E) sets all three
// limbs; stand (anim 3, W and E) the body and the head, so it is drawn over
// init's arm; walk (anim 2, W and E) loops the body through both pictures
// and plays the arm once through a blank step, over the stand's head; talk
// (anim 4, E) loops only the head; anim 5 (E) hides the arm, anim 6 (E)
// shows it and stops the head; anim 7 (E) plays the arm once, from a blank
// step; anim 8 (E) sets the body and the head as the stand does, so it is
// drawn over init's arm.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "writer/enc_akos.h"
#include "writer/enc_costume.h"

namespace anim_test {

// A picture from rows of costume colour digits, '.' for colour 0.
inline writer::Picture picture(std::initializer_list<const char*> rows) {
  writer::Picture p;
  p.height = (unsigned)rows.size();
  p.width = (unsigned)std::string(*rows.begin()).size();
  for (const char* r : rows)
    for (const char* c = r; *c; c++) p.pixels.push_back(*c == '.' ? 0 : (uint8_t)(*c - '0'));
  return p;
}

enum { W = 0, E = 1, S = 2, N = 3 };
enum { BLANK = 0x7B, HIDE = 0x79, SHOW = 0x7A };

inline writer::CostumeRun run(int slot, std::vector<uint8_t> commands, bool loop = true) {
  writer::CostumeRun r;
  r.slot = slot;
  r.commands = std::move(commands);
  r.loop = loop;
  return r;
}
inline writer::CostumeRun stopped(int slot) {
  writer::CostumeRun r;
  r.slot = slot;
  r.stopped = true;
  return r;
}
inline writer::CostumeRecord record(unsigned anim, unsigned dir, std::vector<writer::CostumeRun> runs) {
  writer::CostumeRecord r;
  r.number = anim * 4 + dir;
  r.runs = std::move(runs);
  return r;
}

// The format each file version's figure has: 16 and 32 colours, short and
// long picture headers; `west_stored` sets bit 7 (W drawn as stored).
inline uint8_t figure_format(int version, bool west_stored) {
  static const uint8_t formats[10] = {0, 0, 0, 0x58, 0x59, 0x58, 0x59, 0x60, 0x61, 0x58};
  return (uint8_t)(formats[version] | (west_stored ? 0x80 : 0));
}

inline writer::CostumeDesc figure(int version, bool west_stored = false) {
  writer::CostumeDesc d;
  d.format = figure_format(version, west_stored);
  for (int i = 0; i < 32; i++) d.palette[i] = (uint8_t)(40 + 3 * i);
  d.pictures = {picture({"11", "11"}), picture({"22", "2."}), picture({"3"}), picture({"4"}),
                picture({".5"})};
  d.table = {0, 1, 2, 3, 4};
  d.limb_start[0] = 0;  // body: entries 0 and 1
  d.limb_start[1] = 2;  // head: entries 2 and 3
  d.limb_start[2] = 4;  // arm: entry 4
  d.places = {{-1, -2, 1, 1}, {-1, -2, 0, 0}, {0, -1, 0, 0}, {0, -1, 0, 0}, {-1, 0, 0, 0}};
  // Versions 3 and 4 place from a corner 72 left of and 100 above the feet.
  if (version <= 4)
    for (writer::CostumePlace& p : d.places) {
      p.rel_x += 72;
      p.rel_y += 100;
    }
  d.records = {
      record(1, E, {run(0, {0}), run(1, {0}), run(2, {0})}),
      record(2, W, {run(0, {0, 1}), run(2, {0, BLANK, 0}, false)}),
      record(2, E, {run(0, {0, 1}), run(2, {0, BLANK, 0}, false)}),
      record(3, W, {run(0, {0}), run(1, {0})}),
      record(3, E, {run(0, {0}), run(1, {0})}),
      record(4, E, {run(1, {0, 1})}),
      record(5, E, {run(2, {HIDE})}),
      record(6, E, {stopped(1), run(2, {SHOW})}),
      record(7, E, {run(2, {BLANK, 0}, false)}),
      record(8, E, {run(0, {1}), run(1, {1})}),
  };
  return d;
}

// What a record of the figure shows: its frames, whether it loops.
struct HandRecord {
  unsigned number;
  bool loops;
  std::vector<std::vector<std::string>> frames;  // all on one canvas
  int x, y;                                       // the canvas from the anchor
  int over;                                       // the record number drawn first, -1 none
};

// The figure's records played: W as the mirror image of E, or (west_stored)
// as E.
inline std::vector<HandRecord> figure_frames(bool west_stored = false) {
  const std::vector<std::vector<std::string>> walk_e = {
      {"113", "115", "..."}, {"22.", "23.", "..."}, {"113", "115", "..."}, {"22.", "23.", ".5."}};
  const std::vector<std::vector<std::string>> walk_w = {
      {"311", "511", "..."}, {".22", ".32", "..."}, {"311", "511", "..."}, {".22", ".32", ".5."}};
  return {
      {1 * 4 + E, false, {{"113", "115"}}, -1, -2, -1},
      {2 * 4 + W, true, west_stored ? walk_e : walk_w, west_stored ? -1 : -2, -2, 3 * 4 + W},
      {2 * 4 + E, true, walk_e, -1, -2, 3 * 4 + E},
      // No init of W: the stand of W has no arm under it.
      {3 * 4 + W, false, {west_stored ? std::vector<std::string>{"113", "11."} : std::vector<std::string>{"311", ".11"}},
       west_stored ? -1 : -2, -2, -1},
      {3 * 4 + E, false, {{"113", "115"}}, -1, -2, 1 * 4 + E},
      {4 * 4 + E, true, {{"113", "115"}, {"114", "115"}}, -1, -2, 3 * 4 + E},
      {5 * 4 + E, false, {{"113", "11."}}, -1, -2, 3 * 4 + E},
      {6 * 4 + E, false, {{"11.", "115"}}, -1, -2, 3 * 4 + E},
      {7 * 4 + E, false, {{"113", "11."}, {"113", "115"}}, -1, -2, 3 * 4 + E},
      // It sets every limb the stand sets: drawn over init, with its arm.
      {8 * 4 + E, false, {{"22", "24", ".5"}}, -1, -2, 1 * 4 + E},
  };
}

// The figure as an "AKOS" costume: the same pictures, palette and
// placements, the commands picture numbers (the limb tables laid end to
// end), no blanks, hides or shows (the later kind has none): init, walk (the
// arm once, one step), stand and talk as above, and anim 5 (E) stops the
// head. `west_stored`: flag bit 0, W drawn as stored.
inline writer::AkosDesc akos_figure(bool west_stored = false) {
  const writer::CostumeDesc c = figure(8);
  writer::AkosDesc d = writer::akos_from(c);
  for (const writer::CostumePlace& p : c.places)
    d.places.push_back({(int16_t)p.rel_x, (int16_t)p.rel_y, (int16_t)p.move_x, (int16_t)p.move_y});
  d.flags = west_stored ? 1 : 0;
  d.anims = {
      record(1, E, {run(0, {0}), run(1, {2}), run(2, {4})}),
      record(2, W, {run(0, {0, 1}), run(2, {4}, false)}),
      record(2, E, {run(0, {0, 1}), run(2, {4}, false)}),
      record(3, W, {run(0, {0}), run(1, {2})}),
      record(3, E, {run(0, {0}), run(1, {2})}),
      record(4, E, {run(1, {2, 3})}),
      record(5, E, {stopped(1)}),
  };
  return d;
}

// Its records as drawn by hand: those of the classic figure it shares (init,
// stand, talk), its walk of two steps and anim 5.
inline std::vector<HandRecord> akos_figure_frames(bool west_stored = false) {
  std::vector<HandRecord> out;
  for (const HandRecord& h : figure_frames(west_stored))
    if (h.number / 4 == 1 || h.number / 4 == 3 || h.number / 4 == 4) out.push_back(h);
  HandRecord walk_w = figure_frames(west_stored)[1], walk_e = figure_frames(west_stored)[2];
  walk_w.frames = {walk_w.frames[0], walk_w.frames[3]};
  walk_e.frames = {walk_e.frames[0], walk_e.frames[3]};
  out.insert(out.begin() + 1, {walk_w, walk_e});
  out.push_back({5 * 4 + E, false, {{"11.", "115"}}, -1, -2, 3 * 4 + E});
  return out;
}

// A damaged "AKOS" costume: a table of `records` records that all name one
// record of 16 limbs, each a loop of `steps` commands of picture 0 (the
// runs sharing one stretch of "AKSQ"), so that a small costume names
// records x 16 x steps steps.
inline writer::Bytes akos_one_record_many_times(unsigned records, unsigned steps) {
  writer::AkosDesc d = akos_figure();
  writer::CostumeRecord rec;
  for (int slot = 0; slot < 16; slot++) {
    writer::CostumeRun r = run(slot, std::vector<uint8_t>(steps, 0));
    if (slot) r.start = 0;
    rec.runs.push_back(r);
  }
  d.anims = {rec};
  d.record_count = records;
  writer::Bytes b = writer::encode_akos(d);
  for (size_t i = 0; i + 8 < b.size(); i++)
    if (b[i] == 'A' && b[i + 1] == 'K' && b[i + 2] == 'C' && b[i + 3] == 'H') {
      const size_t table = i + 8;  // record 0's offset, copied to the others
      for (unsigned n = 1; n < records; n++) {
        b[table + 2 * n] = b[table];
        b[table + 2 * n + 1] = b[table + 1];
      }
      break;
    }
  return b;
}

}  // namespace anim_test
