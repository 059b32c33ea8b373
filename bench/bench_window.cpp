// Benchmark of the window: showing a room from its activation in the
// resource list (activate_entry: the room loaded, its names converted, the
// room and its first object drawn, the elements repainted into the window's
// buffer and what changed copied onto the screen, the status line written)
// against the core's decoding of the same room alone (render_room into a
// bitmap), on rooms 1600 pixels wide of file version 8 and of version 4.
// Two rooms of different pictures are shown in turn, so that every
// activation changes the whole room view on the screen. The counter `ratio`
// is the first time over the second.
//
// The window needs an X display: without a usable DISPLAY the benchmark
// starts an Xvfb server of its own for the run.
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "rooms/render.h"
#include "rooms/room.h"
#include "support/xvfb.h"
#include "shell/shell.h"
#include "writer/demo_room.h"
#include "writer/writer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A room of the writer's demo kind, widened to 1600 x 200 with a picture of
// hills, texture and noise (EGA colours up to version 5) and masks to match;
// `shade` shifts every colour.
writer::RoomDesc wide_room(int version, unsigned number, unsigned shade) {
  writer::RoomDesc r = writer::demo_room(version, number, 0xB16 + version);
  const unsigned w = 1600, h = 200;
  r.width = w;
  r.height = h;
  r.picture.width = w;
  r.picture.height = h;
  r.picture.pixels.assign((size_t)w * h, 0);
  uint32_t s = 99;
  for (unsigned y = 0; y < h; y++)
    for (unsigned x = 0; x < w; x++) {
      unsigned hill = h / 2 + (unsigned)(20 * std::sin(x / 41.0));
      unsigned c = 16 + y * 40 / h;
      if (y >= hill) c = 100 + (x / 5 + y / 3) % 30;
      if (x >= 900 && x < 1000 && y >= h - 60) {
        s = s * 1103515245 + 12345;
        c = 140 + (s >> 16) % 60;
      }
      c += shade;
      r.picture.pixels[(size_t)y * w + x] = (uint8_t)(version <= 5 ? c % 16 : c);
    }
  for (auto& m : r.masks) {
    m.width = w;
    m.height = h;
    m.pixels.assign((size_t)w * h, 0);
    for (unsigned y = h / 2; y < h; y++)
      for (unsigned x = 0; x < w; x++) m.pixels[(size_t)y * w + x] = (x / 64) % 2;
  }
  return r;
}

std::string write_wide_game(int version) {
  writer::GameDesc g;
  g.version = version;
  g.name = "WIDE";
  g.rooms = {wide_room(version, 1, 0), wide_room(version, 2, 7)};
  std::string dir =
      (std::filesystem::temp_directory_path() / ("kvbench-window-v" + std::to_string(version))).string() + "/";
  std::string err;
  if (!writer::write_game(g, dir, &err)) fprintf(stderr, "bench: %s\n", err.c_str());
  return dir;
}

// An Xvfb server for the run when DISPLAY names none that answers. It is
// never destroyed: Allegro still holds the display when the program's exit
// handlers run, and the server ends when the program does.
bool ensure_display() {
  if (kvtest::x_display_answers()) return true;
  static kvtest::Xvfb* xvfb = new kvtest::Xvfb;
  if (!xvfb->ok()) return false;
  setenv("DISPLAY", xvfb->display().c_str(), 1);
  return true;
}

// The window, opened once for the whole run on the version 8 game.
bool window_open(const std::string& game) {
  static int state = 0;  // 0 not tried, 1 open, -1 failed
  if (state == 0) {
    state = -1;
    if (ensure_display()) {
      // The runner started Allegro without a display: the window starts it
      // again on the X server.
      core_exit();
      allegro_exit();
      std::string arg0 = "korvane", arg1 = game;
      char* argv[] = {arg0.data(), arg1.data(), nullptr};
      if (shell_start(2, argv) == -1) state = 1;
    }
  }
  return state == 1;
}

void show_room(benchmark::State& state, int version) {
  static const std::string v8 = write_wide_game(8), v4 = write_wide_game(4);
  const std::string& game = version == 8 ? v8 : v4;
  if (!window_open(v8)) {
    state.SkipWithError("no X display for the window (DISPLAY, or Xvfb to start one)");
    return;
  }
  if (load_game(game.c_str()) != 1 || resource_count < 2) {
    state.SkipWithError("the game did not load");
    return;
  }
  BITMAP* target = create_bitmap(BACKGROUND_W, BACKGROUND_H);
  double window_s = 0, core_s = 0;
  int rounds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    activate_entry(rounds % 2);
    auto t1 = Clock::now();
    // The same room, decoded by the core alone.
    render_room(target, grey_colour(), false);
    auto t2 = Clock::now();
    window_s += std::chrono::duration<double>(t1 - t0).count();
    core_s += std::chrono::duration<double>(t2 - t1).count();
    rounds++;
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  destroy_bitmap(target);
  if (rounds > 0) {
    state.counters["window_ms"] = 1000 * window_s / rounds;
    state.counters["core_ms"] = 1000 * core_s / rounds;
    state.counters["ratio"] = window_s / core_s;
    state.counters["width"] = room.picwidth;
  }
}

void BM_window_show_room_v8(benchmark::State& state) { show_room(state, 8); }
void BM_window_show_room_v4(benchmark::State& state) { show_room(state, 4); }

}  // namespace

BENCHMARK(BM_window_show_room_v8)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
BENCHMARK(BM_window_show_room_v4)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(1.0);
