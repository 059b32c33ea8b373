// Benchmarks of the picture codecs and of the picture export.
//
// Codecs: each decodes a 1600 x 200 room picture (1600 x 160 for the
// character cells, whose tables hold 4096 cells) from a file into the 16-bit
// room bitmap, against two yardsticks measured in the same iterations, in
// processor time: plotting the same pixels with lucas_pixel, one call a
// pixel (x_plot), and the floor, the same pixels stored straight into the
// bitmap's lines, one store a pixel with the screen colour from a table,
// row by row (x_floor); the floor strip by strip and column by column
// beside it.
//
// Export: `korvane-cli export` of every room and object of a generated game
// of 200 version 8 rooms, as PNG (at the default compression level and at
// each level 0 to 9) and as PCX, in one process (-j 1) and spread over one
// worker process per core, and the whole export of a generated game of 73
// version 4 rooms with costumes, scripts and sounds as a real game of that
// version has them, against a plain read of the game files with the XOR
// undone in memory (x_read) and against writing the export's own output
// files again, by a plain loop (x_write) and by `cp -r` (x_cp).
// The same 200 rooms with a costume of a walking figure each: every
// animation of the costumes exported, against writing those files (x_write),
// and the export's peak memory, with 50 rooms and with pictures 4 times as
// large.
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/codecs.h"
#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/cores.h"
#include "rooms/room.h"
#include "writer/demo_room.h"
#include "writer/enc_costume.h"
#include "writer/enc_ega.h"
#include "writer/enc_font.h"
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

// The processor time of this thread, in seconds: the codec figures hold on
// a busy machine, where the thread waits for its core now and then.
double cpu_now() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// Plotting the picture's own pixels, the work every codec ends in.
double plot_once(const Picture& p) {
  const double t0 = cpu_now();
  for (unsigned y = 0; y < p.height; y++)
    for (unsigned x = 0; x < p.width; x++) lucas_pixel(background, (int)x, (int)y, p.at(x, y));
  return cpu_now() - t0;
}

// The floor under every codec: the picture's palette indices, each turned
// into its screen colour by a table and stored straight into the bitmap's
// lines, one store per pixel, row by row. No decoding, no clipping.
double floor_once(const Picture& p, const uint16_t screen[256]) {
  const double t0 = cpu_now();
  for (unsigned y = 0; y < p.height; y++) {
    uint16_t* d = (uint16_t*)background->line[y];
    const uint8_t* s = &p.pixels[(size_t)y * p.width];
    for (unsigned x = 0; x < p.width; x++) d[x] = screen[s[x]];
  }
  benchmark::ClobberMemory();
  return cpu_now() - t0;
}

// The same floor with the pixels stored column by column, the order in
// which the column-first codecs write them.
double floor_columns_once(const Picture& p, const uint16_t screen[256]) {
  const double t0 = cpu_now();
  for (unsigned x = 0; x < p.width; x++)
    for (unsigned y = 0; y < p.height; y++)
      ((uint16_t*)background->line[y])[x] = screen[p.pixels[(size_t)y * p.width + x]];
  benchmark::ClobberMemory();
  return cpu_now() - t0;
}

// The same floor strip by strip: 8 columns, row by row, then the next 8,
// the order in which the strip codecs write.
double floor_strips_once(const Picture& p, const uint16_t screen[256]) {
  const double t0 = cpu_now();
  for (unsigned x0 = 0; x0 < p.width; x0 += 8)
    for (unsigned y = 0; y < p.height; y++) {
      uint16_t* d = (uint16_t*)background->line[y];
      const uint8_t* s = &p.pixels[(size_t)y * p.width];
      for (unsigned x = x0; x < x0 + 8 && x < p.width; x++) d[x] = screen[s[x]];
    }
  benchmark::ClobberMemory();
  return cpu_now() - t0;
}

// The screen colour lucas_pixel gives each palette index in this version.
void screen_colours(uint16_t screen[256]) {
  BITMAP* one = create_bitmap_ex(16, 1, 1);
  for (int i = 0; i < 256; i++) {
    lucas_pixel(one, 0, 0, i);
    screen[i] = (uint16_t)getpixel(one, 0, 0);
  }
  destroy_bitmap(one);
}

// Counters: decode_ms, plot_ms (lucas_pixel per pixel), floor_ms (row by
// row), floor_strip_ms and floor_col_ms, in processor time, and the decode
// against the first two (x_plot, x_floor).
template <typename Decode>
void run_codec(benchmark::State& state, int file_version, const Picture& pic, Decode decode) {
  version = (int8_t)file_version;
  lucas_crypt = old_crypt = 0;
  room.trans_color = 255;
  for (int i = 0; i < 256; i++)
    room.vga_pal[i] = {(uint8_t)i, (uint8_t)(i * 3), (uint8_t)(255 - i), 0};
  set_clip_rect(background, 0, 0, W - 1, H - 1);
  uint16_t screen[256];
  screen_colours(screen);
  double decode_s = 0, plot_s = 0, floor_s = 0, floor_col_s = 0, floor_strip_s = 0;
  for (auto _ : state) {
    const double t0 = cpu_now();
    decode();
    decode_s += cpu_now() - t0;
    plot_s += plot_once(pic);
    floor_s += floor_once(pic, screen);
    floor_col_s += floor_columns_once(pic, screen);
    floor_strip_s += floor_strips_once(pic, screen);
  }
  const double n = (double)state.iterations();
  state.counters["decode_ms"] = benchmark::Counter(decode_s * 1e3 / n);
  state.counters["plot_ms"] = benchmark::Counter(plot_s * 1e3 / n);
  state.counters["floor_ms"] = benchmark::Counter(floor_s * 1e3 / n);
  state.counters["x_plot"] = benchmark::Counter(decode_s / plot_s);
  state.counters["x_floor"] = benchmark::Counter(decode_s / floor_s);
  state.counters["floor_col_ms"] = benchmark::Counter(floor_col_s * 1e3 / n);
  state.counters["floor_strip_ms"] = benchmark::Counter(floor_strip_s * 1e3 / n);
}

// The VGA strips as the writer codes them smallest (the landscape comes out
// in the three-bit delta code), every strip in another method family, and
// every strip in one method (BM_vga_method/M: 0 raw bytes, 18 the
// first-order code columns first, 28 rows first).
void vga_bench(benchmark::State& state, int method) {
  Picture pic = landscape(W, H, 256);
  FILE* f = stream_file("vga", writer::encode_vga(pic, 8, method));
  run_codec(state, 8, pic, [&] {
    fseek(f, 0, SEEK_SET);
    vga_decode(f, background, W, H);
  });
  fclose(f);
}
void BM_vga_decode(benchmark::State& state) { vga_bench(state, writer::VGA_SMALLEST); }
void BM_vga_decode_vary(benchmark::State& state) { vga_bench(state, writer::VGA_VARY); }
void BM_vga_method(benchmark::State& state) { vga_bench(state, (int)state.range(0)); }

// Version 6 strips: smallest (the landscape comes out in the first-order
// code, method 7), every strip in another method, and every strip in one
// method (BM_indy_method/M: 1 raw, 2 run pairs, 3 nibble code, 4 local
// palette).
void indy_bench(benchmark::State& state, int method) {
  Picture pic = landscape(W, H, 256);
  FILE* f = stream_file("indy", writer::encode_indy(pic, method));
  run_codec(state, 6, pic, [&] {
    fseek(f, 0, SEEK_SET);
    indy_decode(f, background, W, H);
  });
  fclose(f);
}
void BM_indy_decode(benchmark::State& state) { indy_bench(state, writer::INDY_SMALLEST); }
void BM_indy_decode_vary(benchmark::State& state) { indy_bench(state, writer::INDY_VARY); }
void BM_indy_method(benchmark::State& state) { indy_bench(state, (int)state.range(0)); }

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

// A generated game on disk: its directory and files.
struct BigGame {
  std::string dir;
  std::vector<std::string> files;
  uint64_t bytes = 0;
};

BigGame write_bench_game(const char* name, const writer::GameDesc& game) {
  BigGame b;
  b.dir = temp_path(name) + "/";
  std::filesystem::remove_all(b.dir);
  std::string err;
  if (!writer::write_game(game, b.dir, &err)) fprintf(stderr, "bench: %s\n", err.c_str());
  for (auto& e : std::filesystem::directory_iterator(b.dir)) {
    b.files.push_back(e.path().string());
    b.bytes += std::filesystem::file_size(e.path());
  }
  return b;
}

// 200 rooms of version 8.
const BigGame& big_game() {
  static BigGame g = [] {
    writer::GameDesc game;
    game.version = 8;
    for (unsigned r = 1; r <= 200; r++) game.rooms.push_back(writer::demo_room(8, r, 2024));
    return write_bench_game("game", game);
  }();
  return g;
}

// A costume figure of 16 colours, w x h: head, body, legs apart by `stride`,
// a shaded coat, an outline of colour 0 left around it.
Picture figure(unsigned w, unsigned h, unsigned stride, unsigned shade) {
  Picture p;
  p.width = w;
  p.height = h;
  p.pixels.assign((size_t)w * h, 0);
  auto fill = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1, uint8_t v) {
    for (unsigned y = y0; y < y1 && y < h; y++)
      for (unsigned x = x0; x < x1 && x < w; x++) p.pixels[(size_t)y * w + x] = v;
  };
  const unsigned c = w / 2;
  fill(c - 3, 1, c + 3, h / 8, 6);             // hair
  fill(c - 3, h / 8, c + 3, h / 4, 14);        // face
  for (unsigned y = h / 4; y < h * 5 / 8; y++)  // coat, shaded across
    for (unsigned x = c - w / 4; x < c + w / 4; x++)
      p.pixels[(size_t)y * w + x] = (uint8_t)(1 + (x * 3 + y + shade) / 5 % 4);
  fill(c - 2 - stride, h * 5 / 8, c - stride, h - 1, 8);  // legs
  fill(c + stride, h * 5 / 8, c + 2 + stride, h - 1, 8);
  return p;
}

// What a real game of version 4 holds, 73 rooms of it: rooms of 320 to 352
// by 144 pixels with two to four objects each, 110 costumes of 6 to 40
// pictures (figures of 24 to 40 by 40 to 64 pixels), 160 scripts of 200 to
// 2,600 bytes and 70 sounds of 1 to 9 KiB, a font.
const BigGame& ega_game() {
  static BigGame g = [] {
    writer::GameDesc game;
    game.version = 4;
    for (unsigned r = 1; r <= 73; r++) game.rooms.push_back(writer::demo_room(4, r, 1990));
    uint32_t s = 4;
    auto next = [&](unsigned n) {
      s = s * 1103515245 + 12345;
      return (s >> 16) % n;
    };
    auto resource = [&](unsigned number, Bytes data) {
      writer::ResourceDesc d;
      d.number = number;
      d.room = 1 + next(73);
      d.data = std::move(data);
      return d;
    };
    for (unsigned k = 1; k <= 110; k++) {
      writer::CostumeDesc d;
      d.format = 0x58;
      const unsigned w = 24 + 8 * next(3), h = 40 + 8 * next(4), n = 6 + next(35);
      for (unsigned i = 0; i < n; i++) d.pictures.push_back(figure(w, h, i % 4, i));
      game.costumes.push_back(resource(k, writer::encode_costume(d, 4)));
    }
    for (unsigned k = 1; k <= 160; k++) {
      Bytes b(200 + next(2400));
      for (uint8_t& x : b) x = (uint8_t)(next(4) ? next(64) : next(256));
      game.scripts.push_back(resource(k, b));
    }
    for (unsigned k = 1; k <= 70; k++) {
      Bytes b(1024 + next(8192));
      for (size_t i = 0; i < b.size(); i++) b[i] = (uint8_t)(i % 7 ? next(16) : 0x90 + next(16));
      game.sounds.push_back(resource(k, b));
    }
    writer::FontDesc f;
    f.slot = 1;
    f.data = writer::demo_font_data(4);
    game.fonts.push_back(f);
    return write_bench_game("ega-game", game);
  }();
  return g;
}

// The old yardstick: every byte of the game files through the game reader,
// one call and one end-of-file test per byte.
double read_through_reader(const BigGame& g) {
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

// A plain read of the game files: blocks of 64 KiB, the XOR undone in memory.
double read_plain(const BigGame& g) {
  static std::vector<uint8_t> block(1 << 16);
  auto t0 = Clock::now();
  uint32_t sum = 0;
  for (const std::string& p : g.files) {
    int fd = open(p.c_str(), O_RDONLY);
    if (fd < 0) continue;
    ssize_t n;
    while ((n = read(fd, block.data(), block.size())) > 0) {
      for (ssize_t i = 0; i < n; i++) block[(size_t)i] ^= DISK_KEY;
      for (ssize_t i = 0; i < n; i += 64) sum += block[(size_t)i];
    }
    close(fd);
  }
  benchmark::DoNotOptimize(sum);
  return seconds(t0, Clock::now());
}

struct OutFile {
  std::string name;
  std::vector<char> bytes;
};

// The export's output files, read into memory.
std::vector<OutFile> output_files(const std::string& dir) {
  std::vector<OutFile> files;
  for (auto& e : std::filesystem::directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    OutFile o{e.path().filename().string(), std::vector<char>((size_t)e.file_size())};
    FILE* f = fopen(e.path().c_str(), "rb");
    if (f) {
      if (fread(o.bytes.data(), 1, o.bytes.size(), f) != o.bytes.size()) o.bytes.clear();
      fclose(f);
    }
    files.push_back(std::move(o));
  }
  return files;
}

// The physical floor of the export: the same files written into a new
// directory by a plain loop (create, one write, close).
double write_plain(const std::vector<OutFile>& files, const std::string& dir) {
  std::filesystem::remove_all(dir);
  auto t0 = Clock::now();
  mkdir(dir.c_str(), 0755);
  for (const OutFile& o : files) {
    int fd = open((dir + "/" + o.name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) continue;
    ssize_t done = write(fd, o.bytes.data(), o.bytes.size());
    (void)done;
    close(fd);
  }
  return seconds(t0, Clock::now());
}

// `cp -r` of the export's output, the process start included.
double copy_with_cp(const std::string& from, const std::string& to) {
  std::filesystem::remove_all(to);
  const std::string cmd = "cp -r " + from + " " + to;
  auto t0 = Clock::now();
  int rc = system(cmd.c_str());
  const double s = seconds(t0, Clock::now());
  return WIFEXITED(rc) && WEXITSTATUS(rc) == 0 ? s : NAN;
}

// Counters: export_ms; the yardsticks read_ms (plain read), write_ms (the
// output written by a plain loop), cp_ms (cp -r of it) and reader_ms (the
// game reader byte by byte); the export against the first three (x_read,
// x_write, x_cp). Each iteration measures the export and then each
// yardstick once, in turn.
void run_export(benchmark::State& state, const BigGame& g, const char* args) {
  const std::string out = temp_path("out"), copy = temp_path("copy");
  double export_s = 0, read_s = 0, write_s = 0, cp_s = 0, reader_s = 0;
  std::vector<OutFile> files;
  for (auto _ : state) {
    std::filesystem::remove_all(out);
    std::string cmd = std::string(KV_CLI) + " export " + g.dir + " " + out + " " + args + " 2>/dev/null";
    auto t0 = Clock::now();
    int rc = system(cmd.c_str());
    export_s += seconds(t0, Clock::now());
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) state.SkipWithError("export failed");
    if (files.empty()) files = output_files(out);
    read_s += read_plain(g);
    write_s += write_plain(files, copy);
    cp_s += copy_with_cp(out, copy);
    reader_s += read_through_reader(g);
  }
  std::filesystem::remove_all(copy);
  uint64_t out_bytes = 0;
  for (const OutFile& o : files) out_bytes += o.bytes.size();
  const double n = (double)state.iterations();
  state.counters["files"] = benchmark::Counter((double)files.size());
  state.counters["out_MB"] = benchmark::Counter((double)out_bytes / 1e6);
  state.counters["game_MB"] = benchmark::Counter((double)g.bytes / 1e6);
  state.counters["export_ms"] = benchmark::Counter(export_s * 1e3 / n);
  state.counters["read_ms"] = benchmark::Counter(read_s * 1e3 / n);
  state.counters["write_ms"] = benchmark::Counter(write_s * 1e3 / n);
  state.counters["cp_ms"] = benchmark::Counter(cp_s * 1e3 / n);
  state.counters["reader_ms"] = benchmark::Counter(reader_s * 1e3 / n);
  state.counters["x_read"] = benchmark::Counter(export_s / read_s);
  state.counters["x_write"] = benchmark::Counter(export_s / write_s);
  state.counters["x_cp"] = benchmark::Counter(export_s / cp_s);
}

// The rooms and objects of the 200-room game, in one process as the export
// ran before -j: at the default level, at each level given, as PCX.
void BM_export_png(benchmark::State& state) { run_export(state, big_game(), "--only rooms,objects -j 1"); }
void BM_export_png_level(benchmark::State& state) {
  const std::string args = "--only rooms,objects -j 1 --png-level " + std::to_string(state.range(0));
  run_export(state, big_game(), args.c_str());
}
void BM_export_pcx(benchmark::State& state) {
  run_export(state, big_game(), "--only rooms,objects -j 1 --format pcx");
}

// The same export spread over one worker process per core it may use.
void BM_export_png_all_cores(benchmark::State& state) {
  long cores = usable_cores();
  run_export(state, big_game(), ("--only rooms,objects -j " + std::to_string(cores)).c_str());
  state.counters["jobs"] = benchmark::Counter((double)cores);
}

// Everything of the game of version 4 (rooms, objects, costumes, scripts,
// sounds, the font) in one process.
void BM_export_ega(benchmark::State& state) { run_export(state, ega_game(), "-j 1"); }

// ---- costume tables of entries that are no pictures ---------------------------

enum { COSTUME_ENTRIES = 2500 };

// A version 8 game of one room and one costume of COSTUME_ENTRIES small
// distinct pictures. With `strays` every table entry but the first and the
// last two names no picture, as damaged and odd tables of real games do:
// half of them a place past the costume's end, half the zero bytes inside a
// picture's header (a picture of no size). The costume's bytes are the same
// either way; only the table's values differ.
std::string costume_game(bool strays) {
  const std::string dir = temp_path(strays ? "costume-strays" : "costume-pictures") + "/";
  std::filesystem::remove_all(dir);
  writer::CostumeDesc d;
  d.format = 0x58;
  for (int i = 0; i < 16; i++) d.palette[i] = (uint8_t)(16 + i);
  for (unsigned k = 0; k < COSTUME_ENTRIES; k++) {
    Picture p;
    p.width = p.height = 4;
    p.pixels.assign(16, (uint8_t)(1 + k % 15));
    for (unsigned x = 0; x < 4; x++) p.pixels[x] = (uint8_t)(1 + (k / 15) % 15);
    d.pictures.push_back(p);
    d.table.push_back((int)k);
  }
  if (strays)
    for (unsigned j = 1; j + 2 < COSTUME_ENTRIES; j++)
      d.strays[j] = j % 2 ? (unsigned)(writer::costume_picture_offset(d, 8, (int)j) + 4) : 0xF000u + j;
  writer::GameDesc game;
  game.version = 8;
  game.rooms.push_back(writer::demo_room(8, 1, 7));
  writer::ResourceDesc c;
  c.number = 1;
  c.room = 1;
  c.data = writer::encode_costume(d, 8);
  game.costumes.push_back(c);
  std::string err;
  if (!writer::write_game(game, dir, &err)) fprintf(stderr, "bench: %s\n", err.c_str());
  return dir;
}

// Export of the costume of stray entries against the costume of its size
// whose entries are all pictures, one after the other in each iteration
// (`-j 1`): counters strays_ms, pictures_ms and x_pictures, the first over
// the second.
void BM_export_costume_strays(benchmark::State& state) {
  static const std::string stray_game = costume_game(true), picture_game = costume_game(false);
  const std::string out = temp_path("costume-out");
  double strays_s = 0, pictures_s = 0;
  auto export_costumes = [&](const std::string& game) {
    std::filesystem::remove_all(out);
    const std::string cmd = std::string(KV_CLI) + " export " + game + " " + out + " --only costumes -j 1 2>/dev/null";
    auto t0 = Clock::now();
    int rc = system(cmd.c_str());
    const double s = seconds(t0, Clock::now());
    // Exit status 1: the stray entries are reported as skipped.
    if (!WIFEXITED(rc) || WEXITSTATUS(rc) > 1) state.SkipWithError("export failed");
    return s;
  };
  size_t stray_files = 0;
  for (auto _ : state) {
    strays_s += export_costumes(stray_game);
    stray_files = (size_t)std::distance(std::filesystem::directory_iterator(out), {});
    pictures_s += export_costumes(picture_game);
  }
  const size_t picture_files = (size_t)std::distance(std::filesystem::directory_iterator(out), {});
  std::filesystem::remove_all(out);
  const double n = (double)state.iterations();
  state.counters["entries"] = benchmark::Counter(COSTUME_ENTRIES);
  state.counters["stray_files"] = benchmark::Counter((double)stray_files);
  state.counters["picture_files"] = benchmark::Counter((double)picture_files);
  state.counters["strays_ms"] = benchmark::Counter(strays_s * 1e3 / n);
  state.counters["pictures_ms"] = benchmark::Counter(pictures_s * 1e3 / n);
  state.counters["x_pictures"] = benchmark::Counter(strays_s / pictures_s);
}

// ---- costume animations ---------------------------------------------------------

// A costume of a walking figure as the games have them: legs, body and head
// on three limbs, the body placed on the legs and the head on the body by
// the pictures' moves; a walk of 8 steps, a stand and a talk (the head
// looping over 4 mouths, drawn over the stand) in each direction, W
// mirrored from E's pictures, and an init. `scale` multiplies the
// pictures' sides.
writer::CostumeDesc walker(unsigned seed, int scale) {
  writer::CostumeDesc d;
  d.format = 0x58;
  for (int i = 0; i < 16; i++) d.palette[i] = (uint8_t)(16 + 7 * i);
  uint32_t rng = seed * 2654435761u + 1;
  auto next = [&] { return rng = rng * 1103515245u + 12345u, (rng >> 16) & 0x7FFF; };
  // A shape of its size, rounded at the corners, striped in a few colours
  // with some noise: runs of several pixels, as drawn figures have.
  auto shape = [&](unsigned w, unsigned h, unsigned base) {
    Picture p;
    p.width = w * (unsigned)scale;
    p.height = h * (unsigned)scale;
    p.pixels.assign((size_t)p.width * p.height, 0);
    for (unsigned y = 0; y < p.height; y++)
      for (unsigned x = 0; x < p.width; x++) {
        const int dx = 2 * (int)x - (int)p.width, dy = 2 * (int)y - (int)p.height;
        if (dx * dx + dy * dy > (int)(p.width * p.width + p.height * p.height) / 2) continue;
        p.pixels[(size_t)y * p.width + x] = (uint8_t)(1 + (base + y / 3 + (next() % 11 == 0)) % 15);
      }
    return p;
  };
  // Slot 0: 8 legs for each of E, S, N; slot 1: a body each; slot 2: 4
  // heads each.
  for (unsigned k = 0; k < 24; k++) d.pictures.push_back(shape(24, 20, k));
  for (unsigned k = 0; k < 3; k++) d.pictures.push_back(shape(28, 30, 5 + k));
  for (unsigned k = 0; k < 12; k++) d.pictures.push_back(shape(14, 14, 9 + k));
  d.limb_start[0] = 0;
  d.limb_start[1] = 24;
  d.limb_start[2] = 27;
  const int s = scale;
  for (unsigned k = 0; k < d.pictures.size(); k++) {
    const writer::CostumePlace legs{-12 * s, -20 * s, 0, 20 * s}, body{-14 * s, -30 * s, 0, 28 * s},
        head{-7 * s, -14 * s, 0, 0};
    d.places.push_back(k < 24 ? legs : k < 27 ? body : head);
  }
  using writer::CostumeRecord;
  using writer::CostumeRun;
  auto record = [](unsigned number, std::vector<CostumeRun> runs) {
    CostumeRecord r;
    r.number = number;
    r.runs = std::move(runs);
    return r;
  };
  auto loop = [](int slot, std::vector<uint8_t> commands) { return CostumeRun{slot, false, std::move(commands), true}; };
  for (unsigned dir = 0; dir < 4; dir++) {
    const uint8_t pics = (uint8_t)(dir == 0 ? 0 : dir - 1);  // W: E's pictures
    std::vector<uint8_t> walk;
    for (uint8_t i = 0; i < 8; i++) walk.push_back((uint8_t)(pics * 8 + i));
    d.records.push_back(record(2 * 4 + dir, {loop(0, walk), loop(1, {pics}), loop(2, {(uint8_t)(pics * 4)})}));
    d.records.push_back(record(3 * 4 + dir, {loop(0, {(uint8_t)(pics * 8)}), loop(1, {pics}), loop(2, {(uint8_t)(pics * 4)})}));
    std::vector<uint8_t> talk;
    for (uint8_t i = 0; i < 4; i++) talk.push_back((uint8_t)(pics * 4 + i));
    d.records.push_back(record(4 * 4 + dir, {loop(2, talk)}));
  }
  d.records.push_back(record(1 * 4 + 1, {loop(0, {8}), loop(1, {1}), loop(2, {4})}));
  std::sort(d.records.begin(), d.records.end(), [](const CostumeRecord& a, const CostumeRecord& b) { return a.number < b.number; });
  return d;
}

// The export benchmark's rooms (the first `rooms` of its 200), each with a
// walker of its own (pictures `scale` times as large).
std::string walker_game(unsigned rooms, int scale) {
  const std::string dir = temp_path(("walkers-" + std::to_string(rooms) + "x" + std::to_string(scale)).c_str()) + "/";
  std::filesystem::remove_all(dir);
  writer::GameDesc game;
  game.version = 8;
  for (unsigned r = 1; r <= rooms; r++) {
    game.rooms.push_back(writer::demo_room(8, r, 2024));
    writer::ResourceDesc c;
    c.number = r;
    c.room = r;
    c.data = writer::encode_costume(walker(r, scale), 8);
    game.costumes.push_back(c);
  }
  std::string err;
  if (!writer::write_game(game, dir, &err)) fprintf(stderr, "bench: %s\n", err.c_str());
  return dir;
}

// Runs korvane-cli with the arguments (stderr to /dev/null) and waits for
// it: its wall time in seconds, or a negative time when it failed, and its
// peak resident memory in KiB as /usr/bin/time measures it (0 without
// that program: the resource use a parent reads counts the memory of the
// benchmark the child was started from).
double run_cli_measured(const std::vector<std::string>& args, long* peak_kb) {
  static const bool timed = access("/usr/bin/time", X_OK) == 0;
  const std::string peak_file = temp_path("anim-peak");
  std::vector<std::string> words;
  if (timed) words = {"/usr/bin/time", "-f", "%M", "-o", peak_file};
  words.push_back(KV_CLI);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  auto t0 = Clock::now();
  pid_t pid;
  const int err = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  int status = 0;
  if (err != 0 || waitpid(pid, &status, 0) != pid) return -1;
  const double s = seconds(t0, Clock::now());
  *peak_kb = 0;
  if (timed) {
    FILE* f = fopen(peak_file.c_str(), "r");
    if (f && fscanf(f, "%ld", peak_kb) != 1) *peak_kb = 0;
    if (f) fclose(f);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

// Every animation of every costume of a game of walkers (Arg 0: rooms, one
// walker each; Arg 1: the pictures' scale) exported, `-j 1`, against
// writing the same files again by a plain loop (x_write): export_ms,
// write_ms, x_write, the files written and the export's peak memory
// (peak_kb).
void BM_export_animations(benchmark::State& state) {
  const unsigned rooms = (unsigned)state.range(0);
  const int scale = (int)state.range(1);
  const std::string game = walker_game(rooms, scale);
  const std::string out = temp_path("anim-out"), copy = temp_path("anim-copy");
  double export_s = 0, write_s = 0;
  long peak = 0;
  std::vector<OutFile> files;
  for (auto _ : state) {
    std::filesystem::remove_all(out);
    long kb = 0;
    const double s = run_cli_measured({"export", game, out, "--only", "animations", "-j", "1"}, &kb);
    if (s < 0) state.SkipWithError("export failed");
    export_s += s;
    peak = std::max(peak, kb);
    if (files.empty()) files = output_files(out);
    write_s += write_plain(files, copy);
  }
  std::filesystem::remove_all(copy);
  std::filesystem::remove_all(out);
  uint64_t out_bytes = 0;
  for (const OutFile& o : files) out_bytes += o.bytes.size();
  const double n = (double)state.iterations();
  state.counters["files"] = benchmark::Counter((double)files.size());
  state.counters["out_MB"] = benchmark::Counter((double)out_bytes / 1e6);
  state.counters["export_ms"] = benchmark::Counter(export_s * 1e3 / n);
  state.counters["write_ms"] = benchmark::Counter(write_s * 1e3 / n);
  state.counters["x_write"] = benchmark::Counter(export_s / write_s);
  state.counters["peak_kb"] = benchmark::Counter((double)peak);
}

}  // namespace

BENCHMARK(BM_vga_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vga_decode_vary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vga_method)->Arg(0)->Arg(18)->Arg(28)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_indy_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_indy_decode_vary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_indy_method)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ega_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ladecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_new_mask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_old_back)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_export_png)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_export_png_all_cores)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_export_costume_strays)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_export_ega)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_export_png_level)->DenseRange(0, 9)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_export_pcx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_export_animations)->Args({200, 1})->Args({50, 1})->Args({50, 4})->Unit(benchmark::kMillisecond)->Iterations(3);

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
