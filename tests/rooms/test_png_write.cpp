// The PNG writer: files of every kind the program writes (indexed with and
// without a transparent entry, a palette shorter than the indices, RGB) at
// every size from 1 x 1 to rows of 1600 pixels read back with libpng with
// their pixels, palette and transparency at each compression level; the run
// coder's streams inflate, with libdeflate's decoder and with zlib's, to the
// bytes they were made of, whatever those hold; the same bytes always give
// the same stream; a stream that does not fit its room is given up without
// writing past it.
#include <allegro.h>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rooms/image_out.h"
#include "rooms/png_deflate.h"
#include "rooms/png_file.h"
#include "rooms/png_write.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Rng {
  uint32_t s;
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
};

// What a picture holds, as the games' pictures do in parts: flat areas, rows
// repeated, fine dither, noise.
enum class Fill { Flat, Bands, Dither, Noise, Mixed };

// Index of pixel (x, y): values up to `top` (inclusive).
int pixel_value(Fill f, int x, int y, int top, Rng& rng) {
  switch (f) {
    case Fill::Flat: return top / 2;
    case Fill::Bands: return (y / 3 * 7) % (top + 1);
    case Fill::Dither: return ((x + y) % 2 ? 3 : 11) % (top + 1);
    case Fill::Noise: return (int)(rng.next() % (unsigned)(top + 1));
    case Fill::Mixed:
    default:
      if (y < 40) return (y / 4) % (top + 1);                          // sky bands
      if (x % 97 < 30) return (int)(rng.next() % (unsigned)(top + 1));  // a noisy patch
      return ((x / 5 + y / 3) % 24 + (x + y) % 2) % (top + 1);          // texture
  }
}

struct PictureCase {
  const char* name;
  int w, h;
  Fill fill;
  int ncolours;     // palette entries written (indexed); 0: RGB
  int transparent;  // the transparent index, -1 none
  int top;          // the largest value drawn (beyond ncolours: written as 0)
};

const PictureCase kPictures[] = {
    {"one_pixel", 1, 1, Fill::Flat, 256, -1, 255},
    {"one_pixel_transparent", 1, 1, Fill::Flat, 16, 8, 15},
    {"one_pixel_rgb", 1, 1, Fill::Flat, 0, -1, 255},
    {"wide_room", 1600, 200, Fill::Mixed, 256, -1, 255},
    {"wide_row", 1600, 1, Fill::Noise, 256, -1, 255},
    {"tall_column", 1, 200, Fill::Bands, 32, -1, 31},
    {"ega_room", 320, 144, Fill::Mixed, 32, -1, 15},
    {"object_transparent", 57, 43, Fill::Mixed, 256, 5, 255},
    {"font_sheet_first_transparent", 128, 64, Fill::Dither, 256, 0, 255},
    {"last_entry_transparent", 40, 9, Fill::Bands, 256, 255, 255},
    {"indices_past_the_palette", 33, 7, Fill::Noise, 12, -1, 255},
    {"flat_costume", 24, 48, Fill::Flat, 256, 0, 255},
    {"noise_room", 640, 144, Fill::Noise, 256, -1, 255},
    {"rgb_room", 1600, 200, Fill::Mixed, 0, -1, 255},
    {"rgb_dither", 31, 17, Fill::Dither, 0, -1, 255},
};

std::string temp(const std::string& name) { return std::string(testing::TempDir()) + "png_" + name + ".png"; }

// A palette whose entries all differ: 8-bit components, none a multiple of 4.
void test_palette(Rgb8 pal[256]) {
  for (int i = 0; i < 256; i++) pal[i] = {(uint8_t)i, (uint8_t)(255 - i), (uint8_t)(i * 37 + 1)};
}

struct LevelGuard {
  ~LevelGuard() { set_png_level(DEFAULT_PNG_LEVEL); }
};

// Writes the case at `level` and reads it back; the failures name the case.
void write_and_check(const PictureCase& c, int level) {
  SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
  LevelGuard restore;
  set_png_level(level);
  Rng rng{(uint32_t)(c.w * 131 + c.h)};
  const std::string path = temp(std::string(c.name) + "_" + std::to_string(level));
  Png png;
  if (c.ncolours) {
    // A bitmap larger than the area written: only the area counts.
    BITMAP* b = create_bitmap_ex(8, c.w + 3, c.h + 2);
    ASSERT_NE(b, nullptr);
    clear_to_color(b, 77);
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) b->line[y][x] = (uint8_t)pixel_value(c.fill, x, y, c.top, rng);
    Rgb8 pal[256];
    test_palette(pal);
    ASSERT_TRUE(save_png_indexed(path.c_str(), b, c.w, c.h, pal, c.ncolours, c.transparent));
    ASSERT_TRUE(read_png(path, &png));
    ASSERT_EQ(png.type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(png.w, c.w);
    ASSERT_EQ(png.h, c.h);
    ASSERT_EQ(png.pal.size(), (size_t)c.ncolours);
    for (int i = 0; i < c.ncolours; i++) {
      EXPECT_EQ(png.pal[i].red, pal[i].r) << i;
      EXPECT_EQ(png.pal[i].green, pal[i].g) << i;
      EXPECT_EQ(png.pal[i].blue, pal[i].b) << i;
    }
    if (c.transparent < 0) {
      EXPECT_TRUE(png.alpha.empty());
    } else {
      ASSERT_EQ(png.alpha.size(), (size_t)c.transparent + 1);
      for (int i = 0; i <= c.transparent; i++) EXPECT_EQ(png.alpha[i], i == c.transparent ? 0 : 255) << i;
    }
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        const int v = b->line[y][x];
        ASSERT_EQ(png.sample(x, y), v < c.ncolours ? v : 0) << x << "," << y;
      }
    destroy_bitmap(b);
  } else {
    BITMAP* b = create_bitmap_ex(16, c.w, c.h);
    ASSERT_NE(b, nullptr);
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        const int v = pixel_value(c.fill, x, y, c.top, rng);
        putpixel(b, x, y, makecol16(v, (v * 3 + y) & 0xFF, (x * 5) & 0xFF));
      }
    ASSERT_TRUE(save_png_rgb(path.c_str(), b, c.w, c.h));
    ASSERT_TRUE(read_png(path, &png));
    ASSERT_EQ(png.type, PNG_COLOR_TYPE_RGB);
    ASSERT_EQ(png.w, c.w);
    ASSERT_EQ(png.h, c.h);
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++) {
        const int v = getpixel(b, x, y);
        ASSERT_EQ(png.sample(x, y, 0), getr16(v)) << x << "," << y;
        ASSERT_EQ(png.sample(x, y, 1), getg16(v)) << x << "," << y;
        ASSERT_EQ(png.sample(x, y, 2), getb16(v)) << x << "," << y;
      }
    destroy_bitmap(b);
  }
  remove(path.c_str());
}

class PngPictures : public testing::TestWithParam<PictureCase> {};

// The levels an export uses most: none, the run coder (the default), and
// libdeflate's. Level 9 is libdeflate's slowest and is tried on the
// smaller pictures only.
TEST_P(PngPictures, ReadBackExactAtEachLevel) {
  const PictureCase& c = GetParam();
  for (int level : {0, 1, 2, 6, 9}) {
    if (level == 9 && c.w * c.h > 100000) continue;
    write_and_check(c, level);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PngPictures, testing::ValuesIn(kPictures),
                         [](const testing::TestParamInfo<PictureCase>& i) { return std::string(i.param.name); });

// ---- the chunk interface --------------------------------------------------------

bool write_whole(const PngOut& out, const std::string& path) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(out.buf.data(), 1, out.len, f) == out.len;
  return fclose(f) == 0 && ok;
}

// A file made of the chunk calls alone, with a chunk of text written in
// place, reads back whole: libpng checks every chunk's CRC and the zlib
// stream's checksum, and drops an ancillary chunk whose CRC is wrong.
TEST(PngChunks, AFileOfChunksReadsBackWithItsText) {
  const int w = 5, h = 3;
  PngRows rows;
  png_rows_begin(&rows, w, h, 1);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) png_row(&rows, y)[x] = (uint8_t)(x + y);
  PngOut out;
  png_start(&out);
  png_ihdr(&out, w, h, 8, PNG_PALETTE);
  const uint8_t plte[3 * 8] = {0, 0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13};
  png_chunk(&out, "PLTE", plte, sizeof plte);
  const char text[] = "Comment\0made in place";
  uint8_t* at = png_chunk_open(&out, "tEXt", 100);
  memcpy(at, text, sizeof text - 1);
  png_chunk_close(&out, sizeof text - 1);
  ASSERT_TRUE(png_zlib_chunk(&out, "IDAT", nullptr, 0, &rows));
  png_end(&out);
  const std::string path = temp("chunks");
  ASSERT_TRUE(write_whole(out, path));

  Png png;
  ASSERT_TRUE(read_png(path, &png));
  EXPECT_EQ(png.w, w);
  EXPECT_EQ(png.h, h);
  ASSERT_EQ(png.pal.size(), 8u);
  EXPECT_EQ(png.pal[7].blue, 13);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) EXPECT_EQ(png.sample(x, y), x + y);

  FILE* fp = fopen(path.c_str(), "rb");
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  ASSERT_FALSE(setjmp(png_jmpbuf(p)));
  png_init_io(p, fp);
  png_read_png(p, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_textp texts = nullptr;
  int ntext = 0;
  png_get_text(p, info, &texts, &ntext);
  ASSERT_EQ(ntext, 1);
  EXPECT_STREQ(texts[0].key, "Comment");
  EXPECT_STREQ(texts[0].text, "made in place");
  png_destroy_read_struct(&p, &info, nullptr);
  fclose(fp);
  remove(path.c_str());
}

// Truecolour rows are filtered row by row. Rows made so that one filter
// leaves (nearly) nothing to code (zeros: none; a ramp: sub; the row again:
// up; the mean of left and above: average; the Paeth predictor: Paeth) are
// each given that filter, and the file decodes to the rows exactly.
TEST(PngChunks, EachRowTakesTheFilterItSuitsAndDecodesExactly) {
  const int w = 50, h = 7, bpp = 3, n = w * bpp;
  std::vector<Bytes> want(h, Bytes(n, 0));
  Rng rng{9};
  for (int i = 0; i < n; i++) want[1][i] = (uint8_t)(i * 7);  // a ramp
  want[2] = want[1];
  for (int i = 0; i < n; i++) want[3][i] = (uint8_t)(((i >= bpp ? want[3][i - bpp] : 0) + want[2][i]) >> 1);
  // Stretches of noise and of one value in turn, so that the Paeth
  // predictor takes the byte above in the one and the byte left in the other.
  for (int i = 0; i < n; i++) want[4][i] = (uint8_t)(i / 30 % 2 ? 0x40 : rng.next());
  auto paeth = [](int a, int b, int c) {
    const int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  // The predictor from the second pixel on (from the first, it would copy
  // the row above all along).
  for (int i = 0; i < n; i++)
    want[5][i] = (uint8_t)(paeth(i >= bpp ? want[5][i - bpp] : 0, want[4][i], i >= bpp ? want[4][i - bpp] : 0) +
                           (i < bpp ? 100 : 0));
  for (int i = 0; i < n; i++) want[6][i] = (uint8_t)(rng.next() & 0x0F);
  const int expected_filter[h] = {0, 1, 2, 3, -1, 4, -1};

  PngRows rows;
  png_rows_begin(&rows, w, h, bpp);
  for (int y = 0; y < h; y++) memcpy(png_row(&rows, y), want[y].data(), (size_t)n);
  png_rows_filter(&rows);
  for (int y = 0; y < h; y++)
    if (expected_filter[y] >= 0) {
      EXPECT_EQ(png_row(&rows, y)[-1], expected_filter[y]) << "row " << y;
    }
  PngOut out;
  png_start(&out);
  png_ihdr(&out, w, h, 8, PNG_RGB);
  ASSERT_TRUE(png_zlib_chunk(&out, "IDAT", nullptr, 0, &rows));
  png_end(&out);
  const std::string path = temp("filters");
  ASSERT_TRUE(write_whole(out, path));
  Png png;
  ASSERT_TRUE(read_png(path, &png));
  ASSERT_EQ(png.type, PNG_COLOR_TYPE_RGB);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int k = 0; k < bpp; k++) ASSERT_EQ(png.sample(x, y, k), want[y][x * bpp + k]) << x << "," << y;
  remove(path.c_str());
}

// ---- the run coder --------------------------------------------------------------

struct StreamCase {
  const char* name;
  size_t stride;
  Bytes (*make)();
};

Bytes noise(size_t n, unsigned amplitude, uint32_t seed) {
  Rng rng{seed};
  Bytes b(n);
  for (size_t i = 0; i < n; i++) b[i] = (uint8_t)((i / 64) * 3 + rng.next() % amplitude);
  return b;
}

// Byte k appears fib(k) times, scattered: a minimum-redundancy code for them
// is far deeper than 15 bits, so the lengths must be limited.
Bytes fibonacci_counts() {
  Bytes b;
  uint32_t f0 = 1, f1 = 1;
  for (int k = 0; k < 25; k++) {
    b.insert(b.end(), f0, (uint8_t)(k * 10));
    const uint32_t t = f0 + f1;
    f0 = f1;
    f1 = t;
  }
  Rng rng{5};
  for (size_t i = b.size() - 1; i > 0; i--) std::swap(b[i], b[rng.next() % (i + 1)]);
  return b;
}

// 32768 bytes of noise, then the same again: matches exactly at the window's
// reach; then a copy from one byte further back, which must be coded anew.
Bytes window_edge() {
  Bytes b = noise(32768, 256, 3);
  Bytes again(b);
  b.insert(b.end(), again.begin(), again.end());
  b.push_back(0x5A);
  const Bytes further(b.begin() + 1, b.begin() + 2001);
  b.insert(b.end(), further.begin(), further.end());
  return b;
}

// Rows of a picture with its filter bytes: each row the one above shifted.
Bytes shifted_rows() {
  const size_t stride = 1601;
  Bytes b(stride * 200);
  Rng rng{11};
  for (size_t y = 0; y < 200; y++) {
    b[y * stride] = 0;
    for (size_t x = 1; x < stride; x++)
      b[y * stride + x] = y && x + 1 < stride && y % 5 ? b[(y - 1) * stride + x + 1] : (uint8_t)rng.next();
  }
  return b;
}

const StreamCase kStreams[] = {
    {"empty", 1, [] { return Bytes(); }},
    {"one_byte", 1, [] { return Bytes{42}; }},
    {"five_bytes", 1, [] { return Bytes{1, 1, 1, 1, 1}; }},
    {"zeros_past_many_matches", 1601, [] { return Bytes(1 << 20, 0); }},
    {"noise_stored_in_blocks", 1601, [] { return noise(300000, 256, 1); }},
    {"faint_noise_in_coded_blocks", 641, [] { return noise(400000, 4, 2); }},
    {"dither_of_two", 321, [] {
       Bytes b(321 * 144);
       for (size_t i = 0; i < b.size(); i++) b[i] = (uint8_t)(i % 2 ? 3 : 11);
       return b;
     }},
    {"rows_from_the_row_above", 1601, shifted_rows},
    {"no_row_above_in_reach", 40000, shifted_rows},
    {"no_rows", 0, shifted_rows},
    {"window_edge", 1, window_edge},
    {"code_lengths_limited", 1, fibonacci_counts},
};

// Inflates a zlib stream with libdeflate and with zlib: both must give
// exactly `want`.
void expect_inflates_to(const Bytes& z, const Bytes& want) {
  Bytes back(want.size() + 1);
  size_t got = 0;
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(libdeflate_zlib_decompress(d, z.data(), z.size(), back.data(), back.size(), &got), LIBDEFLATE_SUCCESS);
  libdeflate_free_decompressor(d);
  back.resize(got);
  EXPECT_TRUE(back == want) << "libdeflate: " << got << " bytes of " << want.size();
  Bytes zback(want.size() + 1);
  uLongf zgot = zback.size();
  EXPECT_EQ(uncompress(zback.data(), &zgot, z.data(), z.size()), Z_OK);
  zback.resize(zgot);
  EXPECT_TRUE(zback == want) << "zlib: " << zgot << " bytes of " << want.size();
}

Bytes deflate_runs(const Bytes& in, size_t stride) {
  Bytes z(png_deflate_runs_bound(in.size()));
  const size_t n = png_deflate_runs(in.data(), in.size(), stride, z.data(), z.size());
  z.resize(n);
  return z;
}

class RunCoder : public testing::TestWithParam<StreamCase> {};

TEST_P(RunCoder, InflatesToTheSameBytesWithinTheBound) {
  const StreamCase& c = GetParam();
  const Bytes in = c.make();
  const Bytes z = deflate_runs(in, c.stride);
  ASSERT_FALSE(z.empty());
  EXPECT_LE(z.size(), png_deflate_runs_bound(in.size()));
  expect_inflates_to(z, in);
}

INSTANTIATE_TEST_SUITE_P(Streams, RunCoder, testing::ValuesIn(kStreams),
                         [](const testing::TestParamInfo<StreamCase>& i) { return std::string(i.param.name); });

// The coder keeps a table of earlier positions from stream to stream; what
// came before must not change a stream's bytes, nor be taken for part of it
// (a stream that begins as the last one ended).
TEST(RunCoderState, TheSameBytesGiveTheSameStreamWhateverCameBefore) {
  const Bytes a = shifted_rows(), b = noise(100000, 8, 7), c = window_edge();
  const Bytes tail(c.end() - 3000, c.end());
  const Bytes first = deflate_runs(a, 1601), tail_first = deflate_runs(tail, 1);
  deflate_runs(b, 641);
  deflate_runs(c, 1);
  const Bytes tail_again = deflate_runs(tail, 1);
  EXPECT_TRUE(deflate_runs(a, 1601) == first);
  EXPECT_TRUE(tail_again == tail_first);
  expect_inflates_to(tail_again, tail);
  // Compresses: the shifted rows repeat four rows in five.
  EXPECT_LT(first.size(), a.size() / 3);
}

// Too little room: nothing is written past it and the stream is given up.
TEST(RunCoderState, TooLittleRoomGivesUpWithoutWritingPastIt) {
  const Bytes in = noise(50000, 256, 4);
  for (size_t cap : {(size_t)0, (size_t)5, (size_t)6, (size_t)100, in.size() / 2, in.size()}) {
    Bytes out(cap + 64, 0xEE);
    EXPECT_EQ(png_deflate_runs(in.data(), in.size(), 1, out.data(), cap), 0u) << cap;
    for (size_t i = cap; i < out.size(); i++) ASSERT_EQ(out[i], 0xEE) << "byte " << i << " past " << cap;
  }
}

}  // namespace
