// Benchmarks of the picture codecs and of the picture export.
//
// Codecs: each decodes a 1600 x 200 room picture (1600 x 160 for the
// character cells, whose tables hold 4096 cells) from a file into the room
// bitmap; the counter `ratio` is its time over the time of plotting the same
// pixels with lucas_pixel alone.
//
// Export: `korvane-cli export` of every room and object of a generated game
// of 200 version 8 rooms, as PNG (at the default compression level and
// without compression) and as PCX, against reading every byte of the same
// game files through the XOR reader (`ratio`), in one process (-j 1) and
// spread over one worker process per core.
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/codecs.h"
#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/cores.h"
#include "rooms/room.h"
#include "writer/demo_room.h"
#include "writer/enc_ega.h"
#include "writer/enc_indy.h"
#include "writer/enc_mask.h"
#include "writer/enc_vga.h"
#include "writer/writer.h"

namespace {

using Clock = std::chrono::steady_clock;
using writer::Bytes;
using writer::Picture;

enum { W = 1600, H = 200 };

// A wide landscape: sky gradient, sun, textured hills, a patch of noise.
Picture landscape(unsigned w, unsigned h, unsigned colours) {
  Picture p;
  p.width = w;
  p.height = h;
  p.pixels.resize((size_t)w * h);
  uint32_t s = 12345;
  for (unsigned y = 0; y < h; y++)
    for (unsigned x = 0; x < w; x++) {
      unsigned hill = h / 2 + (unsigned)(15 * std::sin(x / 37.0));
      unsigned c = 16 + y * 32 / h;
      if (y >= hill) c = 100 + (x / 4 + y / 3) % 24;
      int dx = (int)x - 1200, dy = (int)y - 30;
      if (dx * dx + dy * dy < 400) c = 250;
      if (x >= 200 && x < 280 && y >= h - 48) {
        s = s * 1103515245 + 12345;
        c = 128 + (s >> 16) % 64;
      }
      p.pixels[(size_t)y * w + x] = (uint8_t)(colours == 16 ? c % 16 : c);
    }
  return p;
}

std::string temp_path(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("kvbench-") + name)).string();
}

FILE* stream_file(const char* name, const Bytes& data) {
  std::string path = temp_path(name);
  writer::write_file(path, data);
  return fopen(path.c_str(), "rb");
}

double seconds(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

// Plotting the picture's own pixels, the work every codec ends in.
double plot_once(const Picture& p) {
  auto t0 = Clock::now();
  for (unsigned y = 0; y < p.height; y++)
    for (unsigned x = 0; x < p.width; x++) lucas_pixel(background, (int)x, (int)y, p.at(x, y));
  return seconds(t0, Clock::now());
}

template <typename Decode>
void run_codec(benchmark::State& state, int file_version, const Picture& pic, Decode decode) {
  version = (int8_t)file_version;
  lucas_crypt = old_crypt = 0;
  room.trans_color = 255;
  for (int i = 0; i < 256; i++) room.vga_pal[i] = {(uint8_t)i, (uint8_t)(i * 3), (uint8_t)(255 - i), 0};
  set_clip_rect(background, 0, 0, W - 1, H - 1);
  double decode_s = 0, plot_s = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    decode();
    decode_s += seconds(t0, Clock::now());
    plot_s += plot_once(pic);
  }
  state.counters["decode_ms"] = benchmark::Counter(decode_s * 1e3 / (double)state.iterations());
  state.counters["plot_ms"] = benchmark::Counter(plot_s * 1e3 / (double)state.iterations());
  state.counters["ratio"] = benchmark::Counter(decode_s / plot_s);
}

void BM_vga_decode(benchmark::State& state) {
  Picture pic = landscape(W, H, 256);
  FILE* f = stream_file("vga", writer::encode_vga(pic, 8, writer::VGA_SMALLEST));
  run_codec(state, 8, pic, [&] {
    fseek(f, 0, SEEK_SET);
    vga_decode(f, background, W, H);
  });
  fclose(f);
}

void BM_indy_decode(benchmark::State& state) {
  Picture pic = landscape(W, H, 256);
  FILE* f = stream_file("indy", writer::encode_indy(pic, writer::INDY_SMALLEST));
  run_codec(state, 6, pic, [&] {
    fseek(f, 0, SEEK_SET);
    indy_decode(f, background, W, H);
  });
  fclose(f);
}

void BM_ega_decode(benchmark::State& state) {
  Picture pic = landscape(W, H, 16);
  FILE* f = stream_file("ega", writer::ega_encode(pic, writer::EGA_MIXED));
  run_codec(state, 5, pic, [&] {
    fseek(f, 0, SEEK_SET);
    ega_decode(f, background, W, H);
  });
  fclose(f);
}

void BM_ladecode(benchmark::State& state) {
  Picture pic = landscape(W, H, 16);
  FILE* f = stream_file("la", writer::la_encode(pic, writer::EGA_MIXED));
  run_codec(state, 3, pic, [&] {
    fseek(f, 0, SEEK_SET);
    ladecode(f, background, W, H);
  });
  fclose(f);
}

void BM_new_mask(benchmark::State& state) {
  Picture mask = landscape(W, H, 256);
  for (auto& p : mask.pixels) p = p >= 100 ? 1 : 0;
  FILE* f = stream_file("mask", writer::encode_mask_planes({mask}));
  run_codec(state, 8, mask, [&] { new_mask(f, 0, background, W, H); });
  fclose(f);
}

// Character cells: the painter works from the tables the loader unpacked.
void BM_old_back(benchmark::State& state) {
  const unsigned wc = W / 8, hc = 160 / 8;
  uint32_t s = 99;
  for (auto& c : room.charmap) c = (uint8_t)((s = s * 1103515245 + 12345) >> 16);
  for (unsigned n = 0; n < wc * hc; n++) {
    room.picmap[n] = (uint8_t)(n % 97);
    room.colormap[n] = (uint8_t)(n % 8);
  }
  room.colors[0] = 0;
  room.colors[1] = 5;
  room.colors[2] = 9;
  version = 2;
  // The pixels the painter draws, for the plotting baseline.
  old_back(nullptr, background, wc, hc);
  Picture pic;
  pic.width = W;
  pic.height = 160;
  pic.pixels.resize((size_t)W * 160);
  for (unsigned y = 0; y < 160; y++)
    for (unsigned x = 0; x < W; x++) {
      int c = getpixel(background, (int)x, (int)y), k = 0;
      while (k < 32 && makecol16(ega_pal[k].r * 4, ega_pal[k].g * 4, ega_pal[k].b * 4) != c) k++;
      pic.pixels[(size_t)y * W + x] = (uint8_t)k;
    }
  run_codec(state, 2, pic, [&] { old_back(nullptr, background, wc, hc); });
}

// ---- export ------------------------------------------------------------------

struct BigGame {
  std::string dir;
  std::vector<std::string> files;
  uint64_t bytes = 0;
};

const BigGame& big_game() {
  static BigGame g = [] {
    BigGame b;
    b.dir = temp_path("game") + "/";
    std::filesystem::remove_all(b.dir);
    writer::GameDesc game;
    game.version = 8;
    for (unsigned r = 1; r <= 200; r++) game.rooms.push_back(writer::demo_room(8, r, 2024));
    std::string err;
    if (!writer::write_game(game, b.dir, &err)) fprintf(stderr, "bench: %s\n", err.c_str());
    for (auto& e : std::filesystem::directory_iterator(b.dir)) {
      b.files.push_back(e.path().string());
      b.bytes += std::filesystem::file_size(e.path());
    }
    return b;
  }();
  return g;
}

double read_all(const BigGame& g) {
  auto t0 = Clock::now();
  uint32_t sum = 0;
  lucas_crypt = DISK_KEY;
  for (const std::string& p : g.files) {
    FILE* f = fopen(p.c_str(), "rb");
    for (;;) {
      int c = lucas_read_char(f);
      if (feof(f)) break;
      sum += (uint32_t)c;
    }
    fclose(f);
  }
  benchmark::DoNotOptimize(sum);
  return seconds(t0, Clock::now());
}

void run_export(benchmark::State& state, const char* extra) {
  const BigGame& g = big_game();
  std::string out = temp_path("out");
  double export_s = 0, read_s = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(out);
    std::string cmd = std::string(KV_CLI) + " export " + g.dir + " " + out +
                      " --only rooms,objects " + extra + " 2>/dev/null";
    auto t0 = Clock::now();
    int rc = system(cmd.c_str());
    export_s += seconds(t0, Clock::now());
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) state.SkipWithError("export failed");
    read_s += read_all(g);
  }
  size_t written = 0;
  uint64_t out_bytes = 0;
  for (auto& e : std::filesystem::directory_iterator(out))
    if (e.is_regular_file()) {
      written++;
      out_bytes += e.file_size();
    }
  state.counters["files"] = benchmark::Counter((double)written);
  state.counters["out_MB"] = benchmark::Counter((double)out_bytes / 1e6);
  state.counters["game_MB"] = benchmark::Counter((double)g.bytes / 1e6);
  state.counters["export_ms"] = benchmark::Counter(export_s * 1e3 / (double)state.iterations());
  state.counters["read_ms"] = benchmark::Counter(read_s * 1e3 / (double)state.iterations());
  state.counters["ratio"] = benchmark::Counter(export_s / read_s);
}

// One process, as the export ran before -j.
void BM_export_png(benchmark::State& state) { run_export(state, "-j 1"); }
void BM_export_png_uncompressed(benchmark::State& state) { run_export(state, "-j 1 --png-level 0"); }
void BM_export_png_level6(benchmark::State& state) { run_export(state, "-j 1 --png-level 6"); }
void BM_export_pcx(benchmark::State& state) { run_export(state, "-j 1 --format pcx"); }

// The same export spread over one worker process per core it may use.
void BM_export_png_all_cores(benchmark::State& state) {
  long cores = usable_cores();
  run_export(state, ("-j " + std::to_string(cores)).c_str());
  state.counters["jobs"] = benchmark::Counter((double)cores);
}

}  // namespace

BENCHMARK(BM_vga_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_indy_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ega_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ladecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_new_mask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_old_back)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_export_png)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_export_png_all_cores)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_export_png_uncompressed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_export_png_level6)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_export_pcx)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  if (core_init() != 0) {
    fprintf(stderr, "korvane-bench: cannot start Allegro\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  core_exit();
  return 0;
}
