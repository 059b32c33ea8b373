// Shared helpers of the strip codec tests: a stream written to a scratch
// file (scrambled with a key, behind some lead bytes) and opened the way the
// renderers open game files, bit strings written as the decoders read them,
// bitmaps to decode into, and the globals the codecs read, put back after
// each test.
#pragma once
#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "gamedata/game.h"
#include "gamedata/reader.h"
#include "rooms/room.h"
#include "writer/bytes.h"
#include "writer/writer.h"

namespace strip_test {

using writer::Bytes;

// Index the test bitmaps start with: "not plotted".
constexpr int FILL = 0xEE;

// Packs a string of '0' and '1' (anything else is ignored) into bytes, the
// first bit into the least significant bit of the first byte.
inline Bytes bits(const std::string& s) {
  Bytes b;
  unsigned n = 0;
  for (char c : s) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) b.push_back(0);
    if (c == '1') b.back() |= (uint8_t)(1u << (n % 8));
    n++;
  }
  return b;
}

// k bits of v, least significant first, as a bit string.
inline std::string num(unsigned v, int k) {
  std::string s;
  for (int i = 0; i < k; i++) s += ((v >> i) & 1) ? '1' : '0';
  return s + ' ';
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) writer::append(b, p);
  return b;
}

// The stream in a scratch file, XORed with `key`, after `lead` bytes of
// noise; `f` is open at the stream's first byte as the game file `fin`, and
// lucas_crypt is the key.
struct StreamFile {
  std::string path;
  FILE* f = nullptr;
  FILE* saved_fin = nullptr;
  long start = 0;

  StreamFile(const Bytes& stream, uint8_t key, size_t lead = 0) {
    char name[] = "/tmp/korvane-codec-XXXXXX";
    int fd = mkstemp(name);
    path = name;
    Bytes all;
    for (size_t i = 0; i < lead; i++) all.push_back((uint8_t)(0xA5 ^ (i * 29)));
    writer::append(all, stream);
    writer::xor_bytes(all, key);
    if (fd >= 0) {
      ssize_t done = write(fd, all.data(), all.size());
      (void)done;
      close(fd);
    }
    lucas_crypt = key;
    f = kv_open_read(path.c_str());
    start = (long)lead;
    if (f) fseek(f, start, SEEK_SET);
    saved_fin = fin;
    fin = f;
  }
  ~StreamFile() {
    fin = saved_fin;
    if (f) fclose(f);
    unlink(path.c_str());
  }
};

// A memory bitmap filled with one value (a palette index in 8 bits).
struct Canvas {
  BITMAP* bmp;
  Canvas(int w, int h, int depth = 8, int fill = FILL) {
    bmp = create_bitmap_ex(depth, w, h);
    clear_to_color(bmp, fill);
  }
  ~Canvas() { destroy_bitmap(bmp); }
  int at(int x, int y) const { return getpixel(bmp, x, y); }
  // Rows 0 to h - 1 of columns 0 to w - 1, row by row.
  std::vector<int> pixels(int w, int h) const {
    std::vector<int> v;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) v.push_back(at(x, y));
    return v;
  }
};

// Keeps the globals the codecs read and restores them after each test.
class CodecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_version = version;
    saved_crypt = lucas_crypt;
    saved_trans = room.trans_color;
    for (int i = 0; i < 256; i++) saved_pal[i] = room.vga_pal[i];
  }
  void TearDown() override {
    version = saved_version;
    lucas_crypt = saved_crypt;
    room.trans_color = saved_trans;
    for (int i = 0; i < 256; i++) room.vga_pal[i] = saved_pal[i];
    drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
  }
  int8_t saved_version = 0;
  uint8_t saved_crypt = 0;
  uint8_t saved_trans = 0;
  PalEntry saved_pal[256];
};

// Cut lengths for truncation sweeps: all short ones, then a sample.
inline std::vector<size_t> cut_lengths(size_t size, std::mt19937& rng, size_t samples = 24) {
  std::vector<size_t> cuts;
  for (size_t n = 0; n < size && n < 24; n++) cuts.push_back(n);
  if (size > 24) {
    std::uniform_int_distribution<size_t> pick(24, size - 1);
    for (size_t i = 0; i < samples; i++) cuts.push_back(pick(rng));
  }
  return cuts;
}

// `count` copies of the stream, each with a few bytes changed.
inline std::vector<Bytes> flipped(const Bytes& stream, std::mt19937& rng, int count) {
  std::vector<Bytes> out;
  if (stream.empty()) return out;
  std::uniform_int_distribution<size_t> at(0, stream.size() - 1);
  std::uniform_int_distribution<int> val(0, 255), how_many(1, 4);
  for (int i = 0; i < count; i++) {
    Bytes b = stream;
    for (int k = how_many(rng); k > 0; k--) b[at(rng)] = (uint8_t)val(rng);
    out.push_back(b);
  }
  return out;
}

// Random bytes for a strip of the given method, drawn from a few kinds of
// noise so that long runs of one code, codes that draw nothing and plain
// garbage all turn up.
inline Bytes noise_strip(int method, std::mt19937& rng) {
  std::uniform_int_distribution<int> byte(0, 255), kind(0, 4), len(0, 600);
  Bytes b = {(uint8_t)method};
  const int k = kind(rng);
  const uint8_t fixed[] = {0x00, 0xFF, 0xCC, 0x01};
  for (int n = len(rng); n > 0; n--) {
    int v = byte(rng);
    if (k < 4 && v < 200) v = fixed[k] ^ (v < 16 ? 1 << (v & 7) : 0);
    b.push_back((uint8_t)v);
  }
  return b;
}

// A strip picture of noise: `lead` bytes, a table of 32-bit offsets counted
// from the start, and strips of noise of methods from `methods`, some of
// them sharing data or pointing into another strip's bytes or past the end.
inline Bytes noise_picture(size_t lead, int strips, const std::vector<int>& methods,
                           std::mt19937& rng) {
  std::uniform_int_distribution<int> pick(0, 99);
  Bytes body;
  std::vector<uint32_t> offsets;
  const uint32_t first = (uint32_t)(lead + 4 * (size_t)strips);
  for (int s = 0; s < strips; s++) {
    const int r = pick(rng);
    if (r < 10 && !offsets.empty()) {
      offsets.push_back(offsets[(size_t)r % offsets.size()]);
    } else if (r < 15) {
      offsets.push_back(first + (uint32_t)(body.size() * (size_t)r / 16));
    } else if (r < 17) {
      offsets.push_back(0xFFFFFF00u + (uint32_t)r);
    } else {
      offsets.push_back(first + (uint32_t)body.size());
      writer::append(body, noise_strip(methods[(size_t)r % methods.size()], rng));
    }
  }
  Bytes b(lead, 0);
  for (uint32_t o : offsets) writer::put32(b, o);
  writer::append(b, body);
  return b;
}

}  // namespace strip_test
