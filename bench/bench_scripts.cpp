// Benchmarks of the scripts: every script of a writer game of 200 version 8
// rooms (generation 6: each room's entry, exit and two local scripts, three
// verbs for each of its objects, and a global script in each room)
// disassembled into listings, and every text of it taken into a gettext
// catalogue, on one core, in processor time, against the yardstick measured
// in the same iterations: reading the bytes of every script once as the
// viewers read an entry's bytes, the locator finding the entry that holds
// them, the game's files kept open as the script commands keep them
// (x_read). The finding of the scripts is part of what is measured, not of
// the yardstick; a second yardstick reads the same bytes straight from the
// files by position, where the list says they are (x_pread).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/fs.h"
#include "scripts/script.h"
#include "viewers/dat.h"
#include "writer/demo_room.h"
#include "writer/demo_scripts.h"
#include "writer/writer.h"

namespace {

double cpu_now() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

// The game of `rooms` demo rooms with a global script in each, written once
// and loaded.
std::string script_game(unsigned rooms) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("kvbench-scripts-" + std::to_string(rooms))).string() + "/";
  std::filesystem::remove_all(dir);
  writer::GameDesc g;
  g.version = 8;
  for (unsigned r = 1; r <= rooms; r++) {
    g.rooms.push_back(writer::demo_room(8, r, 2024));
    writer::ResourceDesc s;
    s.number = r;
    s.room = r;
    s.data = writer::demo_global_script(6, r, "a line of room " + std::to_string(r) + "{newline}and another");
    g.scripts.push_back(s);
  }
  std::string err;
  if (!writer::write_game(g, dir, &err)) fprintf(stderr, "bench: %s\n", err.c_str());
  return dir;
}

void load(const std::string& dir) {
  static std::string loaded;
  if (loaded == dir) return;
  load_datafile_once();
  if (load_game(dir.c_str()) != 1) fprintf(stderr, "bench: %s does not load\n", dir.c_str());
  loaded = dir;
}

// The yardstick: the bytes of every script read once as every viewer reads
// an entry's bytes: the locator finds the entry that holds them (the global
// script's, or its room's), and they are read from there.
size_t read_once(const std::vector<ScriptRef>& list) {
  std::vector<uint8_t> b;
  size_t n = 0;
  for (const ScriptRef& s : list) {
    if (!load_resource(s.entry) || !fin) continue;
    const long base = ftell(fin);
    b.resize(s.length);
    fseek(fin, base + (long)s.offset, SEEK_SET);
    size_t got = fread(b.data(), 1, b.size(), fin);
    for (size_t i = 0; i < got; i++) b[i] ^= lucas_crypt;
    fclose(fin);
    fin = nullptr;
    n += got;
  }
  return n;
}

// The floor: the same bytes by position from the files, the key undone.
size_t read_by_position(const std::vector<ScriptRef>& list, const std::string& dir) {
  static std::vector<int> fds;
  if (fds.empty()) {
    for (int disk = 0; disk < 2; disk++) fds.push_back(open((dir + "GAME.00" + std::to_string(disk)).c_str(), O_RDONLY));
  }
  std::vector<uint8_t> b;
  size_t n = 0;
  for (const ScriptRef& s : list) {
    b.resize(s.length);
    ssize_t got = pread(fds[(size_t)s.file], b.data(), b.size(), (off_t)s.position);
    for (ssize_t i = 0; i < got; i++) b[(size_t)i] ^= DISK_KEY;
    n += got > 0 ? (size_t)got : 0;
  }
  return n;
}

void report(benchmark::State& state, double work, double read, double pread_s, size_t scripts, size_t bytes,
            size_t out) {
  const double n = (double)state.iterations();
  state.counters["scripts"] = benchmark::Counter((double)scripts);
  state.counters["script_kB"] = benchmark::Counter((double)bytes / 1e3);
  state.counters["out_MB"] = benchmark::Counter((double)out / 1e6);
  state.counters["work_ms"] = benchmark::Counter(work * 1e3 / n);
  state.counters["read_ms"] = benchmark::Counter(read * 1e3 / n);
  state.counters["x_read"] = benchmark::Counter(work / read);
  state.counters["x_pread"] = benchmark::Counter(work / pread_s);
}

// Runs `work` (which returns the size of what it made) on the 200-room game
// and the yardsticks after it in each iteration, and reports them.
template <typename Work>
void measure(benchmark::State& state, Work work) {
  const std::string dir = script_game(200);
  load(dir);
  kv_keep_open(true);
  const std::vector<ScriptRef> list = game_scripts();
  double work_s = 0, read_s = 0, pread_s = 0;
  size_t bytes = 0, out = 0;
  for (auto _ : state) {
    double t0 = cpu_now();
    out = work();
    double t1 = cpu_now();
    bytes = read_once(list);
    double t2 = cpu_now();
    benchmark::DoNotOptimize(read_by_position(list, dir));
    double t3 = cpu_now();
    work_s += t1 - t0;
    read_s += t2 - t1;
    pread_s += t3 - t2;
  }
  kv_keep_open(false);
  report(state, work_s, read_s, pread_s, list.size(), bytes, out);
}

// Every script found, read, decoded and listed as the export writes it.
void BM_scripts_disassemble(benchmark::State& state) {
  measure(state, [] {
    const Charset& cs = charset_for(LANG_COMMON);
    size_t out = 0;
    std::vector<uint8_t> b;
    for (const ScriptRef& s : game_scripts()) {
      script_bytes(s, b);
      DecodedScript d = decode_script(std::move(b), generation);
      out += script_listing(d, cs).text.size();
    }
    return out;
  });
}

// Every text of the game as the gettext catalogue of `korvane-cli text`.
void BM_scripts_text(benchmark::State& state) {
  measure(state, [] {
    std::string po;
    game_texts(charset_for(LANG_COMMON), [&](const TextEntry& t) {
      po += "\n#. " + std::string(t.kind) + "\nmsgctxt \"" + t.place + "\"\nmsgid \"" + t.text + "\"\nmsgstr \"\"\n";
    });
    return po.size();
  });
}

}  // namespace

BENCHMARK(BM_scripts_disassemble)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_scripts_text)->Unit(benchmark::kMillisecond)->MinTime(2);
