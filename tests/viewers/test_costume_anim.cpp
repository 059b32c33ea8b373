// Costume animations in the core: the records decoded as the writer wrote
// them, the frames composed pixel for pixel as drawn by hand, the length of
// a cycle and its cap, the colours, and damaged tables that give notes.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "anim_fixture.h"
#include "game_fixture.h"
#include "viewers/anim_files.h"
#include "viewers/costume.h"
#include "viewers/costume_anim.h"
#include "writer/enc_costume.h"

using namespace viewer_test;
using namespace anim_test;

namespace {

// A game of one costume, loaded, the costume opened as the export opens it
// and its animations decoded.
struct AnimGame {
  MediaGame m;
  CostumeLayout cl;
  CostumeSelection sel;
  CostumeAnims anims;
  bool ok = false;

  AnimGame(int v, const writer::CostumeDesc& d, bool small_header = true) : AnimGame(v, encode(d, v, small_header)) {}
  // An "AKOS" costume, in a game of version 8's generation-7 form.
  explicit AnimGame(const writer::AkosDesc& d) : AnimGame(kvtest::Form(8, 7), writer::encode_akos(d), false) {}
  AnimGame(kvtest::Form v, const writer::Bytes& data, bool wrap = true) : m(v) {
    m.g.costumes[0].data = data;
    m.g.costumes[0].wrap = wrap;
    std::string err;
    EXPECT_TRUE(writer::write_game(m.g, m.dir.path, &err)) << err;
    EXPECT_EQ(load_game(m.dir.path.c_str()), 1);
    if (!costume_open(MediaGame::entry(KIND_COSTUME), &cl)) return;
    CostumeBytes bytes;
    costume_bytes(fin, cl, &bytes);
    costume_selection(bytes, cl, &sel);
    ok = costume_anims(bytes, cl, sel, &anims);
    fclose(fin);
    fin = nullptr;
  }
  static writer::Bytes encode(writer::CostumeDesc d, int v, bool small_header) {
    d.small_header = small_header;
    return writer::encode_costume(d, v);
  }

  const AnimRecord* record(unsigned number) const {
    for (const AnimRecord& r : anims.records)
      if (r.number == number) return &r;
    return nullptr;
  }
  size_t place(unsigned number) const { return (size_t)(record(number) - anims.records.data()); }
};

// Frame k of f as the rows of costume colours it shows ('.' for the
// background), drawn by the core into a bitmap of the canvas; "?" for a
// pixel that is neither.
std::vector<std::string> drawn(const CostumeAnims& a, const AnimFrames& f, int k) {
  Bitmap8 bmp(f.canvas.w, f.canvas.h, a.colours.transparent);
  anim_draw(a, f, k, bmp.bmp, -f.canvas.x, -f.canvas.y);
  std::vector<std::string> rows;
  for (int y = 0; y < f.canvas.h; y++) {
    std::string row;
    for (int x = 0; x < f.canvas.w; x++) {
      const int v = bmp.at(x, y);
      char c = v == a.colours.transparent ? '.' : '?';
      for (int colour = 1; colour < 32 && c == '?'; colour++)
        if (a.colours.index[colour] == v) c = (char)('0' + colour);
      row += c;
    }
    rows.push_back(row);
  }
  return rows;
}

// The hand-drawn frames in a grid as wide as the canvas: the rows of each
// frame padded with '.'.
std::vector<std::string> padded(const std::vector<std::string>& rows, int h) {
  std::vector<std::string> out = rows;
  while ((int)out.size() < h) out.push_back(std::string(rows[0].size(), '.'));
  return out;
}

// Record `want.number` of g played: as many frames as drawn by hand, each
// pixel as drawn, on the canvas drawn, looping or not, over the record
// drawn.
void expect_hand_record(const AnimGame& g, const HandRecord& want) {
  SCOPED_TRACE("record " + std::to_string(want.number));
  const AnimRecord* r = g.record(want.number);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->over >= 0 ? (int)g.anims.records[(size_t)r->over].number : -1, want.over);
  AnimFrames f;
  anim_frames(g.anims, g.place(want.number), &f);
  ASSERT_EQ(f.count, (int)want.frames.size());
  EXPECT_EQ(f.period, want.frames.size());
  EXPECT_FALSE(f.capped);
  EXPECT_EQ(f.loops, want.loops);
  EXPECT_TRUE(f.drawable);
  int h = 0;
  for (const auto& rows : want.frames) h = std::max(h, (int)rows.size());
  EXPECT_EQ(f.canvas.x, want.x);
  EXPECT_EQ(f.canvas.y, want.y);
  EXPECT_EQ(f.canvas.w, (int)want.frames[0][0].size());
  EXPECT_EQ(f.canvas.h, h);
  for (int k = 0; k < f.count; k++) EXPECT_EQ(drawn(g.anims, f, k), padded(want.frames[(size_t)k], h)) << "frame " << k;
}

class AnimVersions : public ::testing::TestWithParam<int> {};

}  // namespace

// Every record of the figure, W mirrored and W stored, as drawn by hand.
TEST_P(AnimVersions, FramesAreTheHandDrawnOnes) {
  const int v = GetParam();
  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "W stored" : "W mirrored");
    AnimGame g(v, figure(v, stored));
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.anims.mirror_west, !stored);
    EXPECT_EQ(g.anims.anchor_x, v <= 4 ? 72 : 0);
    EXPECT_EQ(g.anims.anchor_y, v <= 4 ? 100 : 0);
    for (const HandRecord& want : figure_frames(stored)) expect_hand_record(g, want);
  }
}

// The records as the writer wrote them: numbers, masks, per limb its slot,
// state, loop bit, start in the command array and commands, each picture
// command naming the entry its limb table gives; nothing to note.
TEST_P(AnimVersions, DecodedRunsAreTheWritersRecords) {
  const int v = GetParam();
  for (bool small : {true, false}) {
    if (!small && v != 8) continue;
    SCOPED_TRACE(small ? "" : "no small header");
    const writer::CostumeDesc d = figure(v);
    AnimGame g(v, d, small);
    ASSERT_TRUE(g.ok);
    EXPECT_TRUE(g.anims.notes.empty());
    EXPECT_EQ(g.anims.table_entries, 8u * 4 + 2);  // up to record 8 x 4 + E
    for (int slot = 0; slot < 3; slot++)
      EXPECT_EQ(g.anims.limb_table[slot], g.cl.table + 2 * (unsigned)d.limb_start[slot]) << slot;
    ASSERT_EQ(g.anims.records.size(), d.records.size());
    unsigned start = 0;  // where the writer puts each run, one after another
    for (size_t k = 0; k < d.records.size(); k++) {
      const writer::CostumeRecord& w = d.records[k];
      const AnimRecord& r = g.anims.records[k];
      SCOPED_TRACE("record " + std::to_string(w.number));
      EXPECT_EQ(r.number, w.number);
      EXPECT_EQ(r.anim, w.number / 4);
      EXPECT_EQ(r.direction, w.number % 4);
      EXPECT_TRUE(r.notes.empty()) << r.notes[0];
      ASSERT_EQ(r.limbs.size(), w.runs.size());
      unsigned mask = 0;
      for (size_t i = 0; i < w.runs.size(); i++) {
        const writer::CostumeRun& wr = w.runs[i];
        const LimbRun& l = r.limbs[i];
        mask |= 0x8000u >> wr.slot;
        EXPECT_EQ(l.slot, wr.slot);
        const LimbState state = wr.stopped                ? LimbState::Stopped
                                : wr.commands == std::vector<uint8_t>{HIDE} ? LimbState::Hide
                                : wr.commands == std::vector<uint8_t>{SHOW} ? LimbState::Show
                                                                            : LimbState::Run;
        EXPECT_EQ(limb_state_name(l.state), std::string(limb_state_name(state)));
        if (!wr.stopped) {
          if (state == LimbState::Run) {
            EXPECT_EQ(l.start, start);
          }
          start += (unsigned)wr.commands.size();
        }
        if (state != LimbState::Run) continue;
        EXPECT_EQ(l.loop, wr.loop);
        ASSERT_EQ(l.steps.size(), wr.commands.size());
        for (size_t s = 0; s < l.steps.size(); s++) {
          EXPECT_EQ(l.steps[s].command, wr.commands[s]);
          const int entry = wr.commands[s] == BLANK ? -1 : d.limb_start[wr.slot] + wr.commands[s];
          EXPECT_EQ(l.steps[s].entry, entry) << "step " << s;
        }
      }
      EXPECT_EQ(r.mask, mask);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, AnimVersions, ::testing::Range(3, 10),
                         [](const ::testing::TestParamInfo<int>& i) { return "v" + std::to_string(i.param); });

// Versions 1 and 2 store no animations the program knows.
TEST(Anim, VersionsOneAndTwoHaveNone) {
  for (int v : {1, 2}) {
    AnimGame g(v, writer::demo_costume(v));
    EXPECT_FALSE(g.ok);
    EXPECT_FALSE(g.anims.known);
    EXPECT_TRUE(g.anims.records.empty());
  }
}

// Looping runs of different lengths give the frames until all of them meet
// again, runs played once hold their last step, and a cycle past 256 frames
// is cut there.
TEST(Anim, FramesUntilTheLoopsMeetAgain) {
  struct Case {
    const char* what;
    std::vector<std::pair<unsigned, bool>> runs;  // length, loop
    int frames;
    uint64_t period;  // 0: past 2^64
    bool loops;
  };
  const Case cases[] = {
      {"loops of 3 and 4", {{3, true}, {4, true}}, 12, 12, true},
      {"a loop of 2 and a run of 5 once", {{2, true}, {5, false}}, 6, 6, true},
      {"runs of 3 and 5 once", {{3, false}, {5, false}}, 5, 5, false},
      {"a still loop and a run of 4 once", {{1, true}, {4, false}}, 4, 4, false},
      {"loops of 127 and 128", {{127, true}, {128, true}}, ANIM_MAX_FRAMES, 127 * 128, true},
      {"loops of 12 primes", {{127, true}, {113, true}, {109, true}, {107, true}, {103, true}, {101, true},
                              {97, true}, {89, true}, {83, true}, {79, true}, {73, true}, {71, true}},
       ANIM_MAX_FRAMES, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writer::CostumeDesc d;
    d.format = 0x58;
    for (int i = 0; i < 32; i++) d.palette[i] = (uint8_t)(40 + i);
    d.pictures = {picture({"1"}), picture({"2"})};
    d.places = {{0, 0, 1, 0}, {0, 0, 1, 0}};
    writer::CostumeRecord r;
    r.number = 2 * 4 + E;
    for (size_t i = 0; i < c.runs.size(); i++) {
      d.limb_start[i] = 0;
      std::vector<uint8_t> steps(c.runs[i].first, 0);
      steps.back() = 1;  // the last step shows the other picture
      r.runs.push_back(run((int)i, steps, c.runs[i].second));
    }
    d.records = {r};
    AnimGame g(8, d);
    ASSERT_TRUE(g.ok);
    AnimFrames f;
    anim_frames(g.anims, 0, &f);
    EXPECT_EQ(f.count, c.frames);
    EXPECT_EQ(f.period, c.period);
    EXPECT_EQ(f.capped, c.frames == ANIM_MAX_FRAMES);
    EXPECT_EQ(f.loops, c.loops);
    // Each limb (one pixel to the right of the one before) shows picture 2
    // exactly at the last step of each of its cycles, or from its last step
    // on when it plays once.
    for (int k = 0; k < f.count; k++) {
      const std::vector<std::string> rows = drawn(g.anims, f, k);
      ASSERT_EQ(rows.size(), 1u);
      for (size_t i = 0; i < c.runs.size(); i++) {
        const int n = (int)c.runs[i].first;
        const bool last = c.runs[i].second ? k % n == n - 1 : k >= n - 1;
        EXPECT_EQ(rows[0][i], last ? '2' : '1') << "frame " << k << " limb " << i;
      }
    }
  }
}

// Colour 0 is transparent: the background takes costume colour 0's own
// index unless another colour shows in it, then the first index no colour
// takes; versions up to 5 paint the colours as they stand.
TEST(Anim, TheBackgroundIndexIsNoColoursIndex) {
  struct Case {
    int version;
    std::vector<std::pair<int, int>> palette;  // costume colour, room index
    int transparent;
  };
  const Case cases[] = {
      {4, {{0, 9}, {1, 0}}, 0},           // palettes are not used up to version 5
      {8, {}, 40},                        // colour 0's own index (40)
      {8, {{0, 7}, {3, 7}}, 0},           // colour 3 shows in 7: index 0 is free
      {6, {{0, 0}, {1, 0}, {2, 1}, {3, 2}}, 3},  // 0, 1, 2 taken: 3
  };
  for (const Case& c : cases) {
    writer::CostumeDesc d = figure(c.version);
    for (const auto& p : c.palette) d.palette[p.first] = (uint8_t)p.second;
    AnimGame g(c.version, d);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.anims.colours.transparent, c.transparent) << "version " << c.version;
    EXPECT_EQ(g.anims.colours.count, c.version <= 5 ? 32 : 256);
    // The walk still shows exactly its pixels over that background.
    AnimFrames f;
    anim_frames(g.anims, g.place(2 * 4 + E), &f);
    EXPECT_EQ(drawn(g.anims, f, 3), padded(figure_frames()[2].frames[3], 3));
  }
}

// Damaged tables: a record, a run or a command past its table or the
// costume's end is a note on that record and draws nothing there; the
// other records are as written; every frame of every record can be drawn.
TEST(Anim, DamagedTablesAreNotesOnTheirRecords) {
  using Frames = std::vector<std::vector<std::string>>;
  // The talk record (4 E) as written: the head through both its pictures.
  const Frames talk = {{"113", "115"}, {"114", "115"}};
  struct Case {
    const char* what;
    void (*damage)(writer::CostumeDesc& d, int v);
    int record;  // the record noted, -1: the table as a whole
    const char* note;
    Frames frames;  // the record's frames: the damaged step draws nothing of its limb
  };
  const Case cases[] = {
      // No limbs of its own: the stand (over init) shows.
      {"a record past the costume's end", [](writer::CostumeDesc& d, int) { d.record_offsets[2 * 4 + E] = 0xFFF0; },
       2 * 4 + E, "the record lies past the costume's end", {{"113", "115"}}},
      // The walk's body has no steps: the stand's head and the walk's arm.
      {"a run past the costume's end",
       [](writer::CostumeDesc& d, int v) {
         d.records[2].runs[0].start = v >= 5 ? 0xFF00 : 0xF0;
         d.records[2].runs[0].length_byte = 0x7F;
       },
       2 * 4 + E, "slot 0: its run of 128 commands from", {{".3", ".5"}, {".3", ".."}, {".3", ".5"}}},
      {"a command past its limb table", [](writer::CostumeDesc& d, int) { d.records[5].runs[0].commands = {0, 2}; },
       4 * 4 + E, "slot 1, step 2: picture 2 lies past its limb table of 2 entries", {talk[0], {"11.", "115"}}},
      {"a command past the last limb table", [](writer::CostumeDesc& d, int) { d.records[0].runs[2].commands = {1}; },
       1 * 4 + E, "slot 2, step 1: picture 1 lies past its limb table of 1 entry", {{"113", "11."}}},
      {"a slot without a limb table",
       [](writer::CostumeDesc& d, int) {
         d.unused_parts = 1u << 5;
         d.records[5].runs.push_back(run(5, {0}));
       },
       4 * 4 + E, "slot 5, step 1: the slot has no limb table", talk},
      {"a sound cue within a run", [](writer::CostumeDesc& d, int) { d.records[5].runs[0].commands = {0, 0x72}; },
       4 * 4 + E, "slot 1, step 2: sound cue 2, drawn as nothing", {talk[0], {"11.", "115"}}},
      {"a count within a run", [](writer::CostumeDesc& d, int) { d.records[5].runs[0].commands = {0x7C, 1}; },
       4 * 4 + E, "slot 1, step 1: count, drawn as nothing", {{"11.", "115"}, talk[1]}},
      {"a hide within a run", [](writer::CostumeDesc& d, int) { d.records[5].runs[0].commands = {HIDE, 1}; },
       4 * 4 + E, "slot 1, step 1: hide within a longer run, drawn as nothing", {{"11.", "115"}, talk[1]}},
      // Taken as picture 1: it draws.
      {"a command with bit 7 set", [](writer::CostumeDesc& d, int) { d.records[5].runs[0].commands = {0, 0x81}; },
       4 * 4 + E, "slot 1, step 2: command 0x81 taken as 0x01", talk},
      {"a table claiming more records than the costume holds",
       [](writer::CostumeDesc&, int) {}, -1, "the animation table of 256 records", {}},
  };
  for (int v : {4, 8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", version " + std::to_string(v));
      writer::CostumeDesc d = figure(v);
      c.damage(d, v);
      writer::Bytes data = writer::encode_costume(d, v);
      if (c.record < 0) {
        // The table's count byte claims 256 records; only those written
        // follow, then the rest of the costume, read as offsets.
        const long h = writer::costume_base_in_data(d, v) + (v <= 4 ? 4 : 6);
        data[(size_t)h] = 0xFF;
      }
      AnimGame g(v, data);
      ASSERT_TRUE(g.ok);
      const std::vector<std::string>& notes = c.record < 0 ? g.anims.notes : g.record((unsigned)c.record)->notes;
      bool found = false;
      for (const std::string& n : notes) found |= n.find(c.note) == 0;
      EXPECT_TRUE(found) << (notes.empty() ? "no notes" : notes[0]);
      // The records before the damage are whole.
      if (c.record >= 0) {
        for (const AnimRecord& r : g.anims.records) {
          if (r.number == (unsigned)c.record) continue;
          EXPECT_TRUE(r.notes.empty()) << r.number << ": " << r.notes[0];
        }
        AnimFrames f;
        anim_frames(g.anims, g.place((unsigned)c.record), &f);
        ASSERT_EQ(f.count, (int)c.frames.size());
        int h = 0;
        for (const auto& rows : c.frames) h = std::max(h, (int)rows.size());
        for (int k = 0; k < f.count; k++)
          EXPECT_EQ(drawn(g.anims, f, k), padded(c.frames[(size_t)k], h)) << "frame " << k;
      }
      for (size_t r = 0; r < g.anims.records.size(); r++) {
        AnimFrames f;
        anim_frames(g.anims, r, &f);
        if (!f.drawable) continue;
        for (int k = 0; k < f.count; k++) drawn(g.anims, f, k);
      }
    }
  }
}

// The talk record of the figure, its head's second step past its table:
// that step shows no head, the first does.
TEST(Anim, AStepThatNamesNoPictureDrawsNothingOfItsLimb) {
  writer::CostumeDesc d = figure(8);
  d.records[5].runs[0].commands = {0, 2};
  AnimGame g(8, d);
  ASSERT_TRUE(g.ok);
  AnimFrames f;
  anim_frames(g.anims, g.place(4 * 4 + E), &f);
  ASSERT_EQ(f.count, 2);
  EXPECT_EQ(drawn(g.anims, f, 0), (std::vector<std::string>{"113", "115"}));
  EXPECT_EQ(drawn(g.anims, f, 1), (std::vector<std::string>{"11.", "115"}));
  EXPECT_EQ(g.record(4 * 4 + E)->limbs[0].steps[1].entry, -1);
}

// Format 0x57 (two-bit codes): the four bytes after the picture's size are
// rel x / 8, rel y counted upwards, move x / 8 and move y.
TEST(Anim, TwoBitCostumesPlaceByTheirByteHeaders) {
  writer::CostumeDesc d;
  d.format = 0x57;
  d.pictures = {picture({"11111111"}), picture({"22222222"})};
  d.limb_start[0] = 0;
  d.limb_start[1] = 1;
  // Stored as they stand: -1 (x 8), 1 (up), 1 (x 8), 1 (up).
  d.places = {{-8, 1, 8, 1}, {0, 0, 0, 0}};
  d.records = {record(2, E, {run(0, {0}), run(1, {0})}), record(2, W, {run(0, {0}), run(1, {0})})};
  AnimGame g(4, d);
  ASSERT_TRUE(g.ok);
  ASSERT_TRUE(g.record(2 * 4 + E)->notes.empty());
  AnimFrames f;
  anim_frames(g.anims, g.place(2 * 4 + E), &f);
  // The anchor of versions 3 and 4 is (72, 100) in the costume's coordinates.
  EXPECT_EQ(f.canvas.x, -8 - 72);
  EXPECT_EQ(f.canvas.y, -1 - 100);
  // The second limb's origin is 8 pixels right of the first's.
  EXPECT_EQ(drawn(g.anims, f, 0), (std::vector<std::string>{"11111111........22222222"}));
  anim_frames(g.anims, g.place(2 * 4 + W), &f);
  EXPECT_EQ(f.canvas.x, 64 - 8);
  EXPECT_EQ(drawn(g.anims, f, 0), (std::vector<std::string>{"22222222........11111111"}));
}

// A picture larger than a canvas may be (its bytes still paint it: one run
// after another) is held by no frame: the step notes it and draws nothing.
TEST(Anim, APictureTooLargeToDrawIsANote) {
  writer::CostumeDesc d = figure(8);
  writer::Picture huge;
  huge.width = 5000;
  huge.height = 4000;
  huge.pixels.assign((size_t)huge.width * huge.height, 1);
  d.pictures.push_back(huge);
  d.table.push_back(5);
  d.limb_start[3] = 5;
  d.places.push_back({});
  d.records[5].runs.push_back(run(3, {0}));  // talk: limb 3 shows it
  AnimGame g(8, d);
  ASSERT_TRUE(g.ok);
  ASSERT_EQ(g.sel.pictures.size(), 6u);  // the walk takes it for a picture
  const std::vector<std::string>& notes = g.record(4 * 4 + E)->notes;
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0], "slot 3, step 1: entry 5: a picture of 5000 x 4000 pixels, too many to draw");
  AnimFrames f;
  anim_frames(g.anims, g.place(4 * 4 + E), &f);
  EXPECT_EQ(drawn(g.anims, f, 1), (std::vector<std::string>{"114", "115"}));
}

// A damaged "AKOS" table that names one record of 16 runs of 4,096 steps
// 64 times (4,194,304 steps): the runs are cut after ANIM_MAX_STEPS steps
// in all, the first records whole, the costume noted once; every record
// stays and plays.
TEST(AnimAkos, RunsPastTheCostumesStepBudgetAreCut) {
  AnimGame g(kvtest::Form(8, 7), akos_one_record_many_times(64, 4096), false);
  ASSERT_TRUE(g.ok);
  ASSERT_EQ(g.anims.records.size(), 64u);
  size_t steps = 0;
  for (const AnimRecord& r : g.anims.records)
    for (const LimbRun& l : r.limbs) steps += l.steps.size();
  EXPECT_EQ(steps, (size_t)ANIM_MAX_STEPS);
  const size_t whole = ANIM_MAX_STEPS / (16 * 4096);
  for (size_t k = 0; k < whole; k++)
    for (const LimbRun& l : g.anims.records[k].limbs) EXPECT_EQ(l.steps.size(), 4096u) << k;
  EXPECT_TRUE(g.anims.records[whole].limbs[0].steps.empty());
  EXPECT_EQ(g.anims.notes, std::vector<std::string>{"its records' runs hold more than 1048576 steps in all: the "
                                                    "runs past the first 1048576 cut"});
  for (size_t k : {(size_t)0, whole}) {
    AnimFrames f;
    anim_frames(g.anims, k, &f);
    EXPECT_EQ(f.count, k < whole ? (int)ANIM_MAX_FRAMES : 1);
  }
}

// A table that names one record more often than a costume can hold records
// is read as far as the cap, with one note; each record read is whole.
TEST(AnimAkos, RecordsPastTheCapAreNotRead) {
  AnimGame g(kvtest::Form(8, 7), akos_one_record_many_times(ANIM_MAX_RECORDS + 500, 2), false);
  ASSERT_TRUE(g.ok);
  ASSERT_EQ(g.anims.records.size(), (size_t)ANIM_MAX_RECORDS);
  EXPECT_EQ(g.anims.records.back().number, ANIM_MAX_RECORDS - 1u);
  for (const LimbRun& l : g.anims.records.back().limbs) EXPECT_EQ(l.steps.size(), 2u);
  EXPECT_EQ(g.anims.notes, std::vector<std::string>{"its animation table names more than 1024 records: those after "
                                                    "record 1023 not read"});
}

// A frame already on a sheet at its cap is that cell; only a new one is
// refused.
TEST(AnimSheetCap, ARepeatOnAFullSheetIsItsCell) {
  Bitmap8 a(2, 2, 1), b(2, 2, 2);
  AnimSheet sheet;
  ASSERT_EQ(anim_sheet_add(&sheet, a.bmp, 0, 0, 2, 2), 0);
  sheet.pixels = ANIM_MAX_SHEET - 1;  // as if the other cells held the rest
  EXPECT_EQ(anim_sheet_add(&sheet, a.bmp, 0, 0, 2, 2), 0);
  EXPECT_EQ(anim_sheet_add(&sheet, b.bmp, 0, 0, 2, 2), -1);
  EXPECT_EQ(sheet.cells.size(), 1u);
}

// "AKOS" costumes: the records as the writer wrote them (a mode, a start in
// "AKSQ", picture numbers that are the picture entries) and their frames as
// drawn by hand, W mirrored (flag bit 0 clear) and stored.
TEST(AnimAkos, RecordsAndFramesAreTheWritersAndTheHandDrawnOnes) {
  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "W stored" : "W mirrored");
    const writer::AkosDesc d = akos_figure(stored);
    AnimGame g(d);
    ASSERT_TRUE(g.ok);
    EXPECT_TRUE(g.cl.akos);
    EXPECT_EQ(g.anims.mirror_west, !stored);
    EXPECT_EQ(g.anims.anchor_x, 0);
    EXPECT_EQ(g.anims.table_entries, 6u * 4);
    EXPECT_TRUE(g.anims.notes.empty());
    ASSERT_EQ(g.anims.records.size(), d.anims.size());
    unsigned start = 0;
    for (size_t k = 0; k < d.anims.size(); k++) {
      const writer::CostumeRecord& w = d.anims[k];
      const AnimRecord& r = g.anims.records[k];
      SCOPED_TRACE("record " + std::to_string(w.number));
      EXPECT_EQ(r.number, w.number);
      EXPECT_TRUE(r.notes.empty()) << r.notes[0];
      ASSERT_EQ(r.limbs.size(), w.runs.size());
      for (size_t i = 0; i < w.runs.size(); i++) {
        const LimbRun& l = r.limbs[i];
        EXPECT_EQ(l.slot, w.runs[i].slot);
        EXPECT_EQ(l.state == LimbState::Stopped, w.runs[i].stopped);
        if (w.runs[i].stopped) continue;
        EXPECT_EQ(l.loop, w.runs[i].loop);
        EXPECT_EQ(l.start, start);
        start += (unsigned)w.runs[i].commands.size();
        ASSERT_EQ(l.steps.size(), w.runs[i].commands.size());
        for (size_t s = 0; s < l.steps.size(); s++) EXPECT_EQ(l.steps[s].entry, w.runs[i].commands[s]);
      }
    }
    for (const HandRecord& want : akos_figure_frames(stored)) expect_hand_record(g, want);
  }
}

// Damaged "AKOS" records: notes on the record, never a read past the blocks.
TEST(AnimAkos, DamagedRecordsAreNotes) {
  struct Case {
    const char* what;
    void (*damage)(writer::AkosDesc& d);
    unsigned record;
    const char* note;
  };
  const Case cases[] = {
      {"a picture past the costume's pictures", [](writer::AkosDesc& d) { d.anims[5].runs[0].commands = {2, 9}; },
       4 * 4 + E, "slot 1, step 2: picture 9 lies past the costume's 5 pictures"},
      {"a run past its block",
       [](writer::AkosDesc& d) { d.anims[5].runs[0].start = 0x7000; },
       4 * 4 + E, "slot 1: its run of 2 commands from 28672 passes the end of its block"},
      {"a mask claiming limbs past the block", [](writer::AkosDesc& d) { d.anims.back().mask = 0xFFFF; },
       5 * 4 + E, "slot 1: the record's limb entries pass the end of its block"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writer::AkosDesc d = akos_figure();
    c.damage(d);
    AnimGame g(d);
    ASSERT_TRUE(g.ok);
    const AnimRecord* r = g.record(c.record);
    ASSERT_NE(r, nullptr);
    bool found = false;
    for (const std::string& n : r->notes) found |= n == c.note;
    EXPECT_TRUE(found) << (r->notes.empty() ? "no notes" : r->notes[0]);
    for (size_t k = 0; k < g.anims.records.size(); k++) {
      AnimFrames f;
      anim_frames(g.anims, k, &f);
      for (int i = 0; i < f.count; i++) drawn(g.anims, f, i);
    }
  }
}
