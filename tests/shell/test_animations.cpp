// The costume viewer's animations in the window, frame for frame as
// korvane-cli export --only animations writes them (the animated PNG files
// decoded by ffmpeg): Tab from the pictures to the animations, paused with
// Space, stepped with '.' and ',', anim and direction chosen with the arrow
// keys, played on (the frames follow each other), Tab back to the pictures
// and to the animations where they were, Esc and the right button ending
// with the frame and its status line left on show.
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <thread>

#include "shell/fixture.h"

namespace kvwin {
namespace {

using json = nlohmann::json;

bool have(const char* program) { return kvtest::sh(std::string("command -v ") + program).code == 0; }

// Every record's frames as the export wrote them, placed in the picture
// view as the viewer places them: the anchor where the union of every
// record's canvas lies centred in the 320 x 200 view.
struct ExportedFrames {
  Export ex;
  std::map<std::string, std::vector<Pic>> frames;  // by "anim (direction)", e.g. "2 (W)"
  explicit ExportedFrames(const std::string& game) : ex(game, "--only animations") {
    json doc = json::parse(kvtest::slurp(ex["COSTUME001.json"]));
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);
    for (const json& a : doc["animations"]) {
      const json& c = a["canvas"];
      x0 = std::min(x0, c["x"].get<int>());
      y0 = std::min(y0, c["y"].get<int>());
      x1 = std::max(x1, c["x"].get<int>() + c["width"].get<int>());
      y1 = std::max(y1, c["y"].get<int>() + c["height"].get<int>());
    }
    const int ax = (PICT_VIEW.w - (x1 - x0)) / 2 - x0, ay = (PICT_VIEW.h - (y1 - y0)) / 2 - y0;
    for (const json& a : doc["animations"]) {
      const json& c = a["canvas"];
      const int w = c["width"], h = c["height"];
      const std::string path = ex[a["file"].get<std::string>()];
      kvtest::RunResult r =
          kvtest::sh("ffmpeg -v error -i '" + path + "' -fps_mode passthrough -f rawvideo -pix_fmt rgba -");
      EXPECT_EQ(r.code, 0) << path;
      std::vector<Pic>& out = frames[std::to_string(a["anim"].get<int>()) + " (" + a["direction"].get<std::string>() + ")"];
      const size_t size = (size_t)w * h * 4;
      for (size_t at = 0; size && at + size <= r.out.size(); at += size) {
        Pic p;
        p.w = PICT_VIEW.w;
        p.h = PICT_VIEW.h;
        p.c.assign((size_t)p.w * p.h, GREY);
        for (int y = 0; y < h; y++)
          for (int x = 0; x < w; x++) {
            const uint8_t* px = (const uint8_t*)r.out.data() + at + ((size_t)y * w + x) * 4;
            const int vx = ax + c["x"].get<int>() + x, vy = ay + c["y"].get<int>() + y;
            if (px[3] != 0 && vx >= 0 && vy >= 0 && vx < p.w && vy < p.h) p.at(vx, vy) = c565(px[0], px[1], px[2]);
          }
        out.push_back(p);
      }
      EXPECT_EQ((int)out.size(), (int)a["frames"].size()) << path;
    }
  }
};

class AnimationsWindow : public WindowTest {
 protected:
  // Waits until the status line names frame k (from 1) of `record` ("2 (W)")
  // of n frames for one k, and returns it (0 when none came).
  int frame_on_show(const std::string& record, int n) {
    int k = 0;
    win_->wait_for(
        [&](const Shot& sh) {
          for (int i = 1; i <= n; i++)
            if (find_text(sh, "Costume #001 anim " + record + " frame " + std::to_string(i) + " of " + std::to_string(n),
                          STATUS_LINE, BLACK, WHITE, true)
                    .ok) {
              k = i;
              return true;
            }
          return false;
        },
        nullptr);
    if (!k) ADD_FAILURE() << "no frame of anim " << record << " on the status line; " << win_->report();
    return k;
  }
  // The frame of `record` on show once it has stayed for half a second
  // (paused: a key that pauses may reach the program late on a busy
  // machine), 0 when it does not settle.
  int paused_frame(const std::string& record, int n) {
    int k = frame_on_show(record, n);
    for (int attempt = 0; attempt < 10 && k; attempt++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const int again = frame_on_show(record, n);
      if (again == k) return k;
      k = again;
    }
    ADD_FAILURE() << "anim " << record << " does not stay at a frame";
    return 0;
  }
  // The status line names frame k of `record` and the picture view shows it
  // as the export wrote it.
  bool shows(const ExportedFrames& e, const std::string& record, int k) {
    const std::vector<Pic>& f = e.frames.at(record);
    const std::string line =
        "Costume #001 anim " + record + " frame " + std::to_string(k) + " of " + std::to_string(f.size());
    return wait_status(line) && wait_view(PICT_VIEW, f[(size_t)k - 1], 0, GREY, line.c_str());
  }
};

TEST_F(AnimationsWindow, PausedSteppedChosenPlayedAndEndedAsTheExportWritesThem) {
  if (!have("ffmpeg")) {
    if (getenv("CI")) FAIL() << "no ffmpeg; tools/install-deps.sh installs it";
    GTEST_SKIP() << "no ffmpeg";
  }
  GameDir game(writer::sample_game());
  ExportedFrames e(game.path);
  ASSERT_EQ(e.frames.at("2 (W)").size(), 4u);
  ASSERT_EQ(e.frames.at("3 (W)").size(), 1u);
  Export pictures(game.path, "--only costumes");
  const Pic first = load_pic(pictures["COSTUME001_000.png"]);
  const std::string costume = catalogue(game.path)[3];
  ASSERT_TRUE(start(args({game.path})));

  // The pictures first, as before; Tab plays the first record, anim 2 (W):
  // Space pauses it at some frame, shown as the export wrote it.
  ASSERT_TRUE(activate(costume));
  ASSERT_TRUE(wait_status("Costume #001 picture 1 of 3"));
  w().key("Tab");
  w().key("space");
  int k = paused_frame("2 (W)", 4);
  ASSERT_GT(k, 0);
  EXPECT_TRUE(shows(e, "2 (W)", k));

  // '.' a frame on (round after the last), ',' back.
  w().key("period");
  k = k % 4 + 1;
  EXPECT_TRUE(shows(e, "2 (W)", k));
  w().key("period");
  k = k % 4 + 1;
  EXPECT_TRUE(shows(e, "2 (W)", k));
  w().key("comma");
  k = (k + 2) % 4 + 1;
  EXPECT_TRUE(shows(e, "2 (W)", k));

  // The arrow keys: Right the next anim, Down the next direction, Left the
  // anim before, at their first frames.
  w().key("Right");
  EXPECT_TRUE(shows(e, "3 (W)", 1));
  w().key("Down");
  EXPECT_TRUE(shows(e, "3 (E)", 1));
  w().key("Left");
  EXPECT_TRUE(shows(e, "2 (E)", 1));
  w().key("Down");
  EXPECT_TRUE(shows(e, "2 (S)", 1));

  // Space plays: the frames follow each other; Space pauses again.
  w().key("space");
  EXPECT_TRUE(w().wait_for(
      [&](const Shot& sh) {
        for (int i = 2; i <= 4; i++)
          if (find_text(sh, "Costume #001 anim 2 (S) frame " + std::to_string(i) + " of 4", STATUS_LINE, BLACK, WHITE,
                        true)
                  .ok)
            return true;
        return false;
      },
      nullptr))
      << "the frames do not follow each other; " << w().report();
  w().key("space");
  k = paused_frame("2 (S)", 4);
  ASSERT_GT(k, 0);
  EXPECT_TRUE(shows(e, "2 (S)", k));

  // Tab: the picture the walk left; Tab again: the animation where it was.
  w().key("Tab");
  EXPECT_TRUE(wait_status("Costume #001 picture 1 of 3"));
  EXPECT_TRUE(wait_view(PICT_VIEW, first, 0, GREY, "the first picture again", ANY_EDGE));
  w().key("Tab");
  EXPECT_TRUE(shows(e, "2 (S)", k));

  // Esc ends it: the frame and its line stay, and the main screen answers
  // again (the About menu opens).
  w().key("Escape");
  Found about = wait_text("&About", MENU_STRIP);
  ASSERT_TRUE(about.ok);
  w().click(about.x + 4, about.y + 6);
  w().park();
  ASSERT_TRUE(wait_text("KORVANE " KV_VERSION, {0, 20, 800, 100}).ok);
  w().click(600, 560);
  w().park();
  EXPECT_TRUE(shows(e, "2 (S)", k));
  EXPECT_TRUE(w().running()) << "Esc ended the viewer, not the window";

  // The right button ends it too; the view shows a frame the export wrote.
  ASSERT_TRUE(activate(costume));
  ASSERT_TRUE(wait_status("Costume #001 picture 1 of 3"));
  w().key("Tab");
  ASSERT_GT(frame_on_show("2 (W)", 4), 0);
  w().click(600, 560, 3);
  w().park();
  // Ended: the frame stays still, and Esc ends the program.
  k = paused_frame("2 (W)", 4);
  EXPECT_TRUE(shows(e, "2 (W)", k));
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

}  // namespace
}  // namespace kvwin
