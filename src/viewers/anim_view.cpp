/*
 * Readies the records of a costume for viewing and plays them on screen under the user's control.
 * Opening builds the frames of every record and one drawing offset shared by all of them; the play
 * loop then waits for input or the next frame's time, changes the record, frame or playing state
 * in AnimView, and redraws. Drawing goes through an 8-bit bitmap of palette indices that is
 * translated to screen colours. A view must have been opened successfully before it is played,
 * since records and frames are looked up by the same index.
 */
#include "viewers/anim_view.h"

#include <allegro.h>

#include <algorithm>
#include <chrono>
#include <climits>

#include "gamedata/view.h"
#include "platform/ui.h"
#include "rooms/status.h"

bool anim_view_open(CostumeAnims anims, int view_w, int view_h, AnimView* v) {
  *v = AnimView{};
  if (anims.records.empty()) return false;
  v->anims = std::move(anims);
  const size_t n = v->anims.records.size();
  v->frames.resize(n);
  // The union of the canvases of every record that can be drawn.
  long x0 = LONG_MAX, y0 = LONG_MAX, x1 = LONG_MIN, y1 = LONG_MIN;
  for (size_t r = 0; r < n; r++) {
    anim_frames(v->anims, r, &v->frames[r]);
    const AnimFrames& f = v->frames[r];
    // A record that cannot be drawn keeps its slot in frames, so indices still match the records;
    // it only stays out of the union.
    if (!f.drawable) continue;
    x0 = std::min(x0, (long)f.canvas.x);
    y0 = std::min(y0, (long)f.canvas.y);
    x1 = std::max(x1, (long)f.canvas.x + f.canvas.w);
    y1 = std::max(y1, (long)f.canvas.y + f.canvas.h);
  }
  // With nothing drawable the limits still hold their start values, whose difference would
  // overflow in place.
  if (x0 > x1) x0 = x1 = y0 = y1 = 0;
  auto place = [](long lo, long hi, int size) {
    const long w = hi - lo;
    // Centres a span that fits, else puts its low edge at 0. For -20 to 60 in a view of 320: (320
    // - 80) / 2 + 20 = 140, so it covers 120 to 200.
    const long at = w <= size ? (size - w) / 2 - lo : -lo;
    return (int)std::max((long)INT_MIN / 2, std::min((long)INT_MAX / 2, at));
  };
  v->x = place(x0, x1, view_w);
  v->y = place(y0, y1, view_h);
  return true;
}

void anim_view_choose(AnimView& v, int anim_step, int direction_step) {
  const std::vector<AnimRecord>& recs = v.anims.records;
  if (recs.empty()) return;
  const AnimRecord& now = recs[v.record];
  size_t pick = v.record;
  if (anim_step) {
    // The anims that have a record, in order (the records are by number).
    std::vector<unsigned> anims;
    for (const AnimRecord& r : recs)
      if (anims.empty() || anims.back() != r.anim) anims.push_back(r.anim);
    const long k = (long)(std::find(anims.begin(), anims.end(), now.anim) - anims.begin());
    const long m = (long)anims.size();
    // The remainder of a negative number is negative in C++, hence the second one: from k = 0 a
    // step of -1 among 4 gives -1, then 3, the last.
    const unsigned want = anims[(size_t)(((k + anim_step) % m + m) % m)];
    // Its record of the direction on show, else its first.
    bool found = false;
    for (size_t i = 0; i < recs.size(); i++) {
      if (recs[i].anim != want) continue;
      if (!found) pick = i;
      found = true;
      if (recs[i].direction == now.direction) {
        pick = i;
        break;
      }
    }
  }
  // Starts from pick, not v.record, so a call with both steps turns within the anim just chosen.
  if (direction_step) {
    std::vector<size_t> same;
    for (size_t i = 0; i < recs.size(); i++)
      if (recs[i].anim == recs[pick].anim) same.push_back(i);
    const long k = (long)(std::find(same.begin(), same.end(), pick) - same.begin());
    const long m = (long)same.size();
    pick = same[(size_t)(((k + direction_step) % m + m) % m)];
  }
  v.record = pick;
  // The old frame number may lie past the end of the new record.
  v.frame = 0;
}

void anim_view_draw(const AnimView& v, BITMAP* work, BITMAP* out, int background) {
  if (!work || !out || v.record >= v.frames.size()) return;
  const int w = std::min(work->w, out->w), h = std::min(work->h, out->h);
  const AnimColours& c = v.anims.colours;
  set_clip_rect(work, 0, 0, w - 1, h - 1);
  clear_to_color(work, c.transparent);
  anim_draw(v.anims, v.frames[v.record], v.frame, work, v.x, v.y);
  int colour[256];
  for (int i = 0; i < 256; i++) colour[i] = makecol16(c.palette[i].r, c.palette[i].g, c.palette[i].b);
  // Transparent pixels take the background through the same table as the others.
  colour[c.transparent & 0xFF] = background;
  // Clearing obeys the clip rectangle, so a smaller one left on the bitmap would keep old pixels
  // around the edge.
  set_clip_rect(out, 0, 0, out->w - 1, out->h - 1);
  clear_to_color(out, background);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) putpixel(out, x, y, colour[work->line[y][x]]);
}

namespace {

void show_frame(const AnimView& v, BITMAP* work, const char* label) {
  anim_view_draw(v, work, objpict, grey_colour());
  update_draw(EL_PICT);
  draw_draw();
  const AnimRecord& r = v.anims.records[v.record];
  char line[INFO_TEXT_SIZE];
  anim_status(label, r.anim, anim_direction_name(r.direction), (unsigned)v.frame + 1,
              (unsigned)v.frames[v.record].count, line, sizeof line);
  show_status(line);
}

}  // namespace

int anim_view_play(AnimView& v, const char* label) {
  if (!objpict || v.record >= v.frames.size()) return UI_STOP;
  BITMAP* work = create_bitmap_ex(8, objpict->w, objpict->h);
  if (!work) return UI_STOP;
  using Clock = std::chrono::steady_clock;
  const auto frame_time = std::chrono::milliseconds(ANIM_VIEW_FRAME_MS);
  show_frame(v, work, label);
  Clock::time_point due = Clock::now() + frame_time;
  int result = UI_STOP;
  // A break below leaves only the switch; the flag ends the loop, so that the work bitmap is freed
  // on the way out.
  for (bool going = true; going;) {
    const int count = v.frames[v.record].count;
    int wait = -1;
    if (v.playing) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()).count();
      // A time already past gives 0, never a negative number that could pass for the -1 of a
      // paused view.
      wait = (int)std::max<long long>(0, left);
    }
    const int in = ui_wait_input(wait);
    switch (in) {
      case UI_TIME:
        if (!v.playing) break;
        if (v.frame + 1 < count) {
          v.frame++;
        } else if (v.frames[v.record].loops) {
          v.frame = 0;
        } else {
          // A record played once holds its last frame.
          v.playing = false;
          break;
        }
        show_frame(v, work, label);
        // Each frame its time after the one before; a machine that held
        // the viewer up long past that starts counting again from now
        // rather than rushing through the frames it missed (and a wait that
        // ended early never puts the next frame further off than its time).
        due += frame_time;
        // With frames of 100 ms and due now 1100: at 1030 it stays, at 1250 it becomes 1350.
        if (due < Clock::now() || due > Clock::now() + frame_time) due = Clock::now() + frame_time;
        break;
      case UI_PLAY:
        v.playing = !v.playing;
        // Without the rewind, a record played once would stop again at its next tick.
        if (v.playing && v.frame + 1 >= count && !v.frames[v.record].loops) {
          v.frame = 0;
          show_frame(v, work, label);
        }
        due = Clock::now() + frame_time;
        break;
      case UI_LEFT:
      case UI_RIGHT:
      case UI_UP:
      case UI_DOWN:
        anim_view_choose(v, in == UI_LEFT ? -1 : in == UI_RIGHT ? 1 : 0, in == UI_UP ? -1 : in == UI_DOWN ? 1 : 0);
        show_frame(v, work, label);
        due = Clock::now() + frame_time;
        break;
      case UI_NEXT:
      case UI_STEP:
      case UI_BACK:
        v.playing = false;
        // Wraps both ways, even in a record played once: of 5 frames, back from 0 gives (0 + 4) %
        // 5 = 4.
        v.frame = (v.frame + (in == UI_BACK ? count - 1 : 1)) % count;
        show_frame(v, work, label);
        break;
      case UI_MODE:
        result = UI_MODE;
        going = false;
        break;
      default:
        going = false;
        break;
    }
  }
  destroy_bitmap(work);
  return result;
}
