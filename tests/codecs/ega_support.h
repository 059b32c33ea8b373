// Shared pieces of the run-length codec tests: a stream written to a temp
// file and opened as a game file through the XOR reader, bitmaps read back in
// column-first order, and random pictures with the structure real pictures
// have (runs, dithers, columns repeating their left neighbour).
#pragma once
#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "gamedata/game.h"
#include "gamedata/reader.h"
#include "platform/fs.h"
#include "writer/bytes.h"
#include "writer/writer.h"

namespace codec_test {

using writer::Bytes;

// "07 20 c3" -> bytes.
inline Bytes hex(const char* s) {
  Bytes b;
  unsigned v;
  int used;
  while (sscanf(s, " %x%n", &v, &used) == 1) {
    b.push_back((uint8_t)v);
    s += used;
  }
  return b;
}

// The bytes written scrambled with `key` to a temp file and opened for
// reading as the game file `fin`, with lucas_crypt set to the key. Restores
// fin and the key and removes the file when done.
class Stream {
 public:
  Stream(const Bytes& plain, uint8_t key) : saved_(lucas_crypt) {
    char tmpl[] = "/tmp/kv-codec-XXXXXX";
    int fd = mkstemp(tmpl);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    path_ = tmpl;
    Bytes b = plain;
    writer::xor_bytes(b, key);
    EXPECT_TRUE(writer::write_file(path_, b));
    lucas_crypt = key;
    f_ = kv_open_read(path_.c_str());
    EXPECT_NE(f_, nullptr);
    saved_fin_ = fin;
    fin = f_;
  }
  ~Stream() {
    fin = saved_fin_;
    if (f_) fclose(f_);
    unlink(path_.c_str());
    lucas_crypt = saved_;
  }
  FILE* f() const { return f_; }
  long pos() const { return ftell(f_); }

 private:
  uint8_t saved_;
  FILE* saved_fin_ = nullptr;
  std::string path_;
  FILE* f_ = nullptr;
};

// Sets the file version for one test and puts the old one back.
struct VersionScope {
  int8_t saved;
  explicit VersionScope(int v) : saved(version) { version = (int8_t)v; }
  ~VersionScope() { version = saved; }
};

// Index never produced by the codecs: marks pixels a decoder left alone.
constexpr int UNTOUCHED = 0xEE;

struct Bitmap {
  BITMAP* b;
  Bitmap(int w, int h, int depth = 8, int fill = UNTOUCHED) : b(create_bitmap_ex(depth, w, h)) {
    clear_to_color(b, fill);
  }
  ~Bitmap() { destroy_bitmap(b); }
  operator BITMAP*() const { return b; }
};

// The bitmap's pixels column by column as hex digits, '.' for untouched and
// '?' for any other value, columns separated by a blank.
inline std::string columns(BITMAP* b) {
  std::string s;
  for (int x = 0; x < b->w; ++x) {
    if (x) s += ' ';
    for (int y = 0; y < b->h; ++y) {
      int c = getpixel(b, x, y);
      s += c == UNTOUCHED ? '.' : c < 16 ? "0123456789ABCDEF"[c] : '?';
    }
  }
  return s;
}

// A picture of EGA colours 0 to 15 made of solid runs and two-colour dithers
// down the columns, some of them carrying on into the next column, and of
// columns that repeat their left neighbour with a few changes.
inline writer::Picture random_picture(unsigned w, unsigned h, std::mt19937& rng) {
  auto pick = [&](unsigned n) { return (unsigned)(rng() % n); };
  std::vector<uint8_t> col((size_t)w * h);  // column-first
  size_t left = 0;                           // pixels of the current run still to come
  unsigned parity = 0;
  uint8_t a = 0, b = 0;
  for (unsigned x = 0; x < w; ++x) {
    uint8_t* c = &col[(size_t)x * h];
    if (x > 0 && pick(5) < 2) {
      for (unsigned y = 0; y < h; ++y) c[y] = c[(int)y - (int)h];
      for (unsigned k = pick(3); k; --k) c[pick(h)] = (uint8_t)pick(16);
      left = 0;
      continue;
    }
    for (unsigned y = 0; y < h; ++y) {
      if (!left) {
        left = 1 + pick(pick(4) == 0 ? 300 : 12);
        a = (uint8_t)pick(16);
        b = pick(3) == 0 ? (uint8_t)pick(16) : a;
        parity = 0;
      }
      c[y] = (parity++ & 1) ? b : a;
      --left;
    }
  }
  writer::Picture p;
  p.width = w;
  p.height = h;
  p.pixels.resize((size_t)w * h);
  for (unsigned x = 0; x < w; ++x)
    for (unsigned y = 0; y < h; ++y) p.pixels[(size_t)y * w + x] = col[(size_t)x * h + y];
  return p;
}

// The picture column by column in the form columns() prints, without the
// blanks between columns.
inline std::string picture_columns(const writer::Picture& p) {
  std::string s;
  for (unsigned x = 0; x < p.width; ++x)
    for (unsigned y = 0; y < p.height; ++y) s += "0123456789ABCDEF"[p.at(x, y) & 15];
  return s;
}

inline std::string without_blanks(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// What a decoder painted from a stream cut short: the picture's leading
// pixels (column by column) up to the first untouched one, nothing after
// it, and not the whole picture.
inline ::testing::AssertionResult painted_a_prefix(BITMAP* b, const std::string& want) {
  const std::string got = without_blanks(columns(b));
  size_t painted = got.find('.');
  if (painted == std::string::npos) painted = got.size();
  if (got.substr(0, painted) != want.substr(0, painted))
    return ::testing::AssertionFailure() << "painted pixels differ from the picture: " << got;
  if (got.find_first_not_of('.', painted) != std::string::npos)
    return ::testing::AssertionFailure() << "pixels painted after an untouched one: " << got;
  if (painted >= want.size()) return ::testing::AssertionFailure() << "the whole picture was painted";
  return ::testing::AssertionSuccess();
}

// Sampled cut lengths of a stream of n bytes: the first few, the last few
// and some in between.
inline std::vector<size_t> cut_lengths(size_t n, std::mt19937& rng, int between = 24) {
  std::vector<size_t> cuts;
  for (size_t c = 0; c < 8 && c < n; ++c) cuts.push_back(c);
  for (size_t c = n > 4 ? n - 4 : 0; c < n; ++c) cuts.push_back(c);
  for (int i = 0; i < between && n > 0; ++i) cuts.push_back(rng() % n);
  return cuts;
}

// A copy of b with 1 to 3 bytes from `from` on changed at random.
inline Bytes flipped(const Bytes& b, std::mt19937& rng, size_t from = 0) {
  Bytes c = b;
  if (c.size() <= from) return c;
  for (unsigned k = 1 + rng() % 3; k; --k)
    c[from + rng() % (c.size() - from)] ^= (uint8_t)(1 + rng() % 255);
  return c;
}

// The robustness sweep of the run-length decoders: for every method, a
// random w x h picture coded by encode(pic, method), cut at sampled lengths
// (what is painted must be a leading part of the picture) and with bytes
// from `keep` on changed (the decoder must simply return, with the
// sanitizers quiet). Neither may hang or read beyond the file.
template <class Encode, class Decode>
void cut_and_damaged_streams(uint32_t seed, int methods, Encode encode, Decode decode,
                             size_t keep) {
  std::mt19937 rng(seed);
  const unsigned w = 48, h = 40;
  for (int m = 0; m < methods; ++m) {
    SCOPED_TRACE(m);
    writer::Picture pic = random_picture(w, h, rng);
    Bytes full = encode(pic, m);
    std::string want = picture_columns(pic);
    for (size_t cut : cut_lengths(full.size(), rng)) {
      Bytes b(full.begin(), full.begin() + cut);
      Stream s(b, CLASSIC_KEY);
      Bitmap bmp(w, h);
      decode(fin, bmp, w, h);
      ASSERT_TRUE(painted_a_prefix(bmp, want)) << "cut " << cut;
    }
    for (int i = 0; i < 40; ++i) {
      Stream s(flipped(full, rng, keep), CLASSIC_KEY);
      Bitmap bmp(w + 1, h, 16);
      decode(fin, bmp, w, h);
    }
  }
}

// Picture sizes of the round trips: single rows and columns, sizes that are
// no multiple of a strip, and a whole room.
struct Size {
  unsigned w, h;
};
const Size kSizes[] = {{1, 1}, {1, 300}, {300, 1}, {8, 3}, {37, 17}, {64, 200}, {320, 144}};

}  // namespace codec_test
