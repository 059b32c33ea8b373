// The costume viewer's animations, driven by scripted input: Tab from the
// pictures to the animations and back, the arrow keys choosing anim and
// direction, playing frame by frame on the timer, pausing, stepping both
// ways, a record played once holding its last frame, the end; each frame in
// the picture view pixel for pixel as drawn by hand, the anchor at one place
// for every record; and costumes without animations keeping their pictures.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "anim_fixture.h"
#include "game_fixture.h"
#include "gamedata/view.h"
#include "platform/ui.h"
#include "rooms/image_out.h"
#include "support/recorder.h"
#include "viewers/anim_view.h"
#include "viewers/costume.h"

using namespace viewer_test;
using namespace anim_test;

namespace {

// A game whose costume (number 3) is `d`, loaded.
struct CostumeGame {
  MediaGame m;
  CostumeGame(kvtest::Form f, const writer::CostumeDesc& d) : m(f) {
    m.g.costumes[0].data = writer::encode_costume(d, f.version);
    std::string err;
    EXPECT_TRUE(writer::write_game(m.g, m.dir.path, &err)) << err;
    EXPECT_EQ(load_game(m.dir.path.c_str()), 1);
  }
};

// Where the picture view shows the anchor: the union of every record's
// frames drawn by hand, centred in the 320 x 200 view.
struct Anchor {
  int x, y;
};
Anchor hand_anchor(const std::vector<HandRecord>& records) {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);
  for (const HandRecord& h : records) {
    x0 = std::min(x0, h.x);
    y0 = std::min(y0, h.y);
    x1 = std::max(x1, h.x + (int)h.frames[0][0].size());
    y1 = std::max(y1, h.y + (int)h.frames[0].size());
  }
  return {(OBJPICT_W - (x1 - x0)) / 2 - x0, (OBJPICT_H - (y1 - y0)) / 2 - y0};
}

// Pixels of the picture view that differ from frame `k` of record `number`
// drawn by hand at the anchor (grey around it); each costume colour digit
// shown as palette entry index(digit).
long frame_faults(const std::vector<HandRecord>& records, unsigned number, int k, int version) {
  const HandRecord* h = nullptr;
  for (const HandRecord& r : records)
    if (r.number == number) h = &r;
  if (!h || k < 0 || k >= (int)h->frames.size()) return -1;
  Rgb8 pal[256];
  shown_palette(pal);
  const Anchor a = hand_anchor(records);
  const std::vector<std::string>& rows = h->frames[(size_t)k];
  long wrong = 0;
  for (int y = 0; y < OBJPICT_H; y++)
    for (int x = 0; x < OBJPICT_W; x++) {
      const int cx = x - a.x - h->x, cy = y - a.y - h->y;
      char c = '.';
      if (cy >= 0 && cy < (int)rows.size() && cx >= 0 && cx < (int)rows[0].size()) c = rows[(size_t)cy][(size_t)cx];
      int want = grey_colour();
      if (c != '.') {
        const int i = version <= 5 ? c - '0' : 40 + 3 * (c - '0');
        want = makecol16(pal[i].r, pal[i].g, pal[i].b);
      }
      wrong += getpixel(objpict, x, y) != want;
    }
  return wrong;
}

// One wait of the viewer: the status line it waits with, whether it waits
// for the timer (playing) or for the user alone, the record and frame the
// picture view shows (record -1: a costume picture, not checked), and what
// the user does then.
struct Step {
  std::string status;
  bool timed;
  int record, frame;
  int input;
};

class AnimView : public ::testing::TestWithParam<int> {};

TEST_P(AnimView, TabArrowsSpaceAndStepsDriveTheAnimations) {
  const int v = GetParam();
  CostumeGame game(kvtest::Form(v), figure(v));
  const std::vector<HandRecord> hand = figure_frames();
  const std::string c = "Costume #003 ";
  auto anim = [&](const char* rest) { return c + rest; };
  // The figure's records: 1 E, 2 W, 2 E, 3 W, 3 E, 4 E, 5 E, 6 E, 7 E and 8 E.
  const std::vector<Step> steps = {
      {c + "picture 1 of 5", false, -1, 0, UI_MODE},
      {anim("anim 1 (E) frame 1 of 1"), true, 5, 0, UI_RIGHT},
      {anim("anim 2 (E) frame 1 of 4"), true, 9, 0, UI_TIME},
      {anim("anim 2 (E) frame 2 of 4"), true, 9, 1, UI_TIME},
      {anim("anim 2 (E) frame 3 of 4"), true, 9, 2, UI_TIME},
      {anim("anim 2 (E) frame 4 of 4"), true, 9, 3, UI_TIME},
      // A loop starts again.
      {anim("anim 2 (E) frame 1 of 4"), true, 9, 0, UI_PLAY},
      {anim("anim 2 (E) frame 1 of 4"), false, 9, 0, UI_STEP},
      {anim("anim 2 (E) frame 2 of 4"), false, 9, 1, UI_BACK},
      {anim("anim 2 (E) frame 1 of 4"), false, 9, 0, UI_BACK},
      {anim("anim 2 (E) frame 4 of 4"), false, 9, 3, UI_NEXT},
      {anim("anim 2 (E) frame 1 of 4"), false, 9, 0, UI_UP},
      // W drawn mirrored; a new anim keeps the direction where it has it.
      {anim("anim 2 (W) frame 1 of 4"), false, 8, 0, UI_RIGHT},
      {anim("anim 3 (W) frame 1 of 1"), false, 12, 0, UI_DOWN},
      {anim("anim 3 (E) frame 1 of 1"), false, 13, 0, UI_LEFT},
      {anim("anim 2 (E) frame 1 of 4"), false, 9, 0, UI_LEFT},
      {anim("anim 1 (E) frame 1 of 1"), false, 5, 0, UI_LEFT},
      // Round from the first anim to the last, and back to anim 7; it plays
      // once and holds its last frame, and plays from its first again.
      {anim("anim 8 (E) frame 1 of 1"), false, 33, 0, UI_LEFT},
      {anim("anim 7 (E) frame 1 of 2"), false, 29, 0, UI_PLAY},
      {anim("anim 7 (E) frame 1 of 2"), true, 29, 0, UI_TIME},
      {anim("anim 7 (E) frame 2 of 2"), true, 29, 1, UI_TIME},
      {anim("anim 7 (E) frame 2 of 2"), false, 29, 1, UI_PLAY},
      {anim("anim 7 (E) frame 1 of 2"), true, 29, 0, UI_MODE},
      // Back to the pictures where they were, on, and to the animations
      // where they were.
      {c + "picture 1 of 5", false, -1, 0, UI_NEXT},
      {c + "picture 2 of 5", false, -1, 0, UI_MODE},
      {anim("anim 7 (E) frame 1 of 2"), true, 29, 0, UI_KEY},
  };
  Recorder rec;
  rec.scripted = true;
  for (const Step& s : steps) rec.inputs.push_back(s.input);
  size_t at = 0;
  rec.at_wait = [&](int timeout_ms) {
    SCOPED_TRACE("wait " + std::to_string(at));
    ASSERT_LT(at, steps.size());
    const Step& s = steps[at++];
    EXPECT_EQ(view.info_text, s.status);
    if (s.timed) {
      EXPECT_GE(timeout_ms, 0);
      EXPECT_LE(timeout_ms, ANIM_VIEW_FRAME_MS);
    } else {
      EXPECT_EQ(timeout_ms, -1);
    }
    if (s.record >= 0) {
      EXPECT_EQ(frame_faults(hand, (unsigned)s.record, s.frame, v), 0);
    }
  };
  ASSERT_TRUE(draw_cost(MediaGame::entry(KIND_COSTUME)));
  EXPECT_EQ(at, steps.size());
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
  // Any other key ends the viewer: the frame and its line stay.
  EXPECT_EQ(view.info_text, anim("anim 7 (E) frame 1 of 2"));
  EXPECT_EQ(frame_faults(hand, 29, 0, v), 0);
  EXPECT_EQ(fin, nullptr);
}

// The corner-placed costumes of versions 3 and 4, and the room palettes
// from 6 on.
INSTANTIATE_TEST_SUITE_P(Versions, AnimView, ::testing::Values(4, 5, 6, 8));

// A costume with no animations keeps its pictures: Tab says so on the
// status line and the pictures go on.
TEST(AnimView, WithoutAnimationsThePicturesStay) {
  writer::CostumeDesc none = writer::demo_costume(5);
  none.records.clear();
  struct Case {
    int version;
    writer::CostumeDesc costume;
    std::string said;
  } cases[] = {
      {2, writer::demo_costume(2), "Costume #003: animations of file versions 1 and 2 are not known"},
      {5, none, "Costume #003 has no animations"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    CostumeGame game(kvtest::Form(k.version), k.costume);
    Recorder rec;
    rec.scripted = true;
    rec.inputs = {UI_MODE, UI_MODE, UI_NEXT, UI_STOP};
    std::vector<std::string> lines;
    rec.at_wait = [&](int) { lines.push_back(view.info_text); };
    ASSERT_TRUE(draw_cost(MediaGame::entry(KIND_COSTUME)));
    EXPECT_EQ(lines, (std::vector<std::string>{"Costume #003 picture 1 of 3", k.said, k.said,
                                               "Costume #003 picture 2 of 3"}));
    EXPECT_EQ(view.info_text, std::string("Costume #003: 2 of 3 pictures shown"));
  }
}

}  // namespace
