// Version 6 strip pictures: hand-made strips for each method and code, the
// strip table, round trips of the encoder through the decoder, and damaged
// streams.
#include "codecs/codecs.h"
#include "codecs/reference.h"
#include "codecs/strip_fixture.h"
#include "codecs/strip_input.h"
#include "writer/enc_indy.h"

using namespace strip_test;
using writer::Picture;

namespace {

constexpr int F = FILL;

// A one-strip picture: the 4 lead bytes, one table entry, the strip.
Bytes one_strip(const Bytes& strip) {
  Bytes b = {0x34, 0x12, 0, 0};
  writer::put32(b, 8);
  writer::append(b, strip);
  return b;
}

struct IndyCase {
  const char* name;
  int height;  // the picture is one strip wide
  int canvas_w, canvas_h;
  Bytes strip;
  std::vector<int> expect;  // canvas_w x canvas_h, row by row
};

std::string k(unsigned command) { return num(command, 4); }

std::vector<int> rows_of(int w, int h, std::initializer_list<std::vector<int>> rows) {
  std::vector<int> v;
  for (const auto& r : rows) v.insert(v.end(), r.begin(), r.end());
  v.resize((size_t)(w * h), F);
  return v;
}

const std::vector<IndyCase>& indy_cases() {
  static const std::vector<IndyCase> cases = {
      {"raw bytes fill columns first", 2, 8, 2,
       {1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       {1, 3, 5, 7, 9, 11, 13, 15, 2, 4, 6, 8, 10, 12, 14, 16}},
      {"run pairs of 1, 3 and 12 pixels", 2, 8, 2, {2, 0x00, 42, 0x02, 7, 0x0B, 9},
       {42, 7, 9, 9, 9, 9, 9, 9, 7, 7, 9, 9, 9, 9, 9, 9}},
      {"a run of 256 goes on into the columns to the right", 2, 136, 2, {2, 0xFF, 0x2A},
       [] {
         std::vector<int> v(136 * 2, F);
         for (int y = 0; y < 2; y++)
           for (int x = 0; x < 128; x++) v[(size_t)(y * 136 + x)] = 42;
         return v;
       }()},
      {"nibble code: runs, singles, upper nibble, nothing", 2, 8, 2,
       cat({{3}, bits(k(1) + num(5, 4) + k(9) + num(3, 4) + k(4) + num(1, 4) + k(7) + num(2, 4) +
                      num(3, 4) + num(4, 4) + num(5, 4) + k(12) + k(10) + num(0xA, 4) + k(3) +
                      num(0xF, 4) + k(0) + num(0, 4) + k(4) + num(6, 4))}),
       {5, 5, 50, 52, 175, 175, 175, 160, 5, 49, 51, 53, 175, 175, 160, 166}},
      {"local palette: entries and runs", 2, 8, 2, {4, 3, 10, 20, 30, 2, 5, 7, 0, 1, 12, 9},
       {30, 7, 10, 9, 9, 9, 9, 9, 7, 7, 20, 9, 9, 9, 9, 9}},
      {"empty local palette: byte 255 is a run of 0 with its colour byte", 2, 8, 2,
       {4, 0, 255, 99, 15, 8}, std::vector<int>(16, 8)},
      {"first-order delta code, every code", 1, 8, 1,
       cat({{7, 100}, bits("10 110 111" + num(33, 8) + "110 0 10 10")}),
       {100, 101, 102, 33, 32, 32, 33, 32}},
      {"method 5 draws nothing", 1, 8, 1, {5, 1, 2, 3, 4, 5, 6, 7, 8}, std::vector<int>(8, F)},
      {"method 6 draws nothing", 1, 8, 1, {6, 1, 2, 3, 4, 5, 6, 7, 8}, std::vector<int>(8, F)},
      {"method 0 draws nothing", 1, 8, 1, {0, 1, 2, 3, 4, 5, 6, 7, 8}, std::vector<int>(8, F)},
      {"raw strip cut short", 1, 8, 1, {1, 1, 2, 3}, rows_of(8, 1, {{1, 2, 3}})},
      {"run pair without its colour byte", 1, 8, 1, {2, 1, 4, 3}, rows_of(8, 1, {{4, 4}})},
      {"nibble commands that draw nothing, up to the end", 1, 8, 1,
       {3, 0xCC, 0xCC, 0xCC, 0xCD, 0xEF, 0x8A, 0x9B}, std::vector<int>(8, F)},
      {"local palette cut inside the palette", 1, 8, 1, {4, 200, 1, 2}, std::vector<int>(8, F)},
      {"delta code cut short", 2, 8, 2, {7, 9, 0x00},  // 9, then eight "0" codes
       {9, 9, 9, 9, 9, F, F, F, 9, 9, 9, 9, F, F, F, F}},
  };
  return cases;
}

class IndyDecode : public CodecTest {
 protected:
  void SetUp() override {
    CodecTest::SetUp();
    version = 6;
  }
};

TEST_F(IndyDecode, HandMadeStrips) {
  for (uint8_t key : {(uint8_t)0, DISK_KEY}) {
    for (const IndyCase& c : indy_cases()) {
      SCOPED_TRACE(std::string(c.name) + (key ? " (key 0x69)" : " (key 0)"));
      StreamFile sf(one_strip(c.strip), key, 11);
      ASSERT_NE(sf.f, nullptr);
      Canvas cv(c.canvas_w, c.canvas_h);
      indy_decode(sf.f, cv.bmp, 8, c.height);
      EXPECT_EQ(cv.pixels(c.canvas_w, c.canvas_h), c.expect);
    }
  }
}

TEST_F(IndyDecode, StripTableFromTheStartPosition) {
  // 20 pixels wide: two strips, the second's data first in the file;
  // columns 16 to 19 stay as they were.
  Bytes b = {0, 0, 0, 0};
  writer::put32(b, 12 + 3);
  writer::put32(b, 12);
  writer::append(b, {2, 7, 5});       // strip 1: 8 pixels of 5
  writer::append(b, {2, 1, 6, 5, 3}); // strip 0: 2 of 6, 6 of 3
  StreamFile sf(b, 0, 77);
  Canvas cv(24, 1);
  indy_decode(sf.f, cv.bmp, 20, 1);
  EXPECT_EQ(cv.pixels(24, 1), (std::vector<int>{6, 6, 3, 3, 3, 3, 3, 3, 5, 5, 5, 5, 5, 5, 5, 5,
                                                F, F, F, F, F, F, F, F}));
}

TEST_F(IndyDecode, PlotsRoomPaletteColoursInSixteenBits) {
  room.vga_pal[42] = {10, 200, 30, 0};
  StreamFile sf(one_strip({2, 7, 42}), 0);
  Canvas cv(8, 1, 16, 0);
  indy_decode(sf.f, cv.bmp, 8, 1);
  EXPECT_EQ(cv.at(3, 0), makecol16(10, 200, 30));
}

TEST_F(IndyDecode, NothingToDecode) {
  struct Bad {
    const char* name;
    Bytes stream;
    int width, height;
  } bad[] = {
      {"narrower than a strip", one_strip({1, 1, 2, 3, 4, 5, 6, 7, 8}), 7, 1},
      {"no rows", one_strip({2, 7, 5}), 8, 0},
      {"table past the end of the file", {0, 0, 0, 0, 8, 0}, 8, 1},
      {"offset past the end of the file", {0, 0, 0, 0, 0, 0, 0, 0x40}, 8, 1},
      {"empty file", {}, 40, 40},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    StreamFile sf(b.stream, 0);
    Canvas cv(16, 2);
    indy_decode(sf.f, cv.bmp, b.width, b.height);
    EXPECT_EQ(cv.pixels(16, 2), std::vector<int>(32, F));
  }
}

// ---- round trips ------------------------------------------------------------

// Flat areas, gradients, a few colours and noise, so that every code of
// every method turns up.
Picture scene(unsigned width, unsigned height, std::mt19937& rng) {
  Picture p;
  p.width = width;
  p.height = height;
  std::uniform_int_distribution<int> pct(0, 99), byte(0, 255);
  const uint8_t few[] = {3, 17, 18, 200, 201, 90};
  uint8_t c = 0;
  for (unsigned y = 0; y < height; y++)
    for (unsigned x = 0; x < width; x++) {
      int r = pct(rng);
      if (x / 8 % 3 == 0) {  // strips of a few colours and long runs
        if (r < 12) c = few[r % 6];
      } else if (r < 8) {
        c = (uint8_t)byte(rng);
      } else if (r < 30) {
        c = (uint8_t)(c + (r % 2 ? 1 : -1));
      } else if (r < 38) {
        c = (uint8_t)((c & 0xF0) | (r & 15));
      }
      p.pixels.push_back(c);
    }
  return p;
}

void expect_round_trip(const Picture& pic, const Bytes& coded, uint8_t key) {
  StreamFile sf(coded, key, 9);
  ASSERT_NE(sf.f, nullptr);
  Canvas cv((int)pic.width, (int)pic.height);
  indy_decode(sf.f, cv.bmp, (int)pic.width, (int)pic.height);
  const unsigned coded_w = pic.width / 8 * 8;
  for (unsigned y = 0; y < pic.height; y++)
    for (unsigned x = 0; x < pic.width; x++)
      ASSERT_EQ(cv.at((int)x, (int)y), x < coded_w ? pic.at(x, y) : F)
          << "pixel " << x << "," << y;
}

TEST_F(IndyDecode, RoundTripEveryMethod) {
  std::mt19937 rng(4242);
  for (int method : {1, 2, 3, 4, 7, (int)writer::INDY_VARY, (int)writer::INDY_SMALLEST}) {
    for (uint8_t key : {(uint8_t)0, DISK_KEY}) {
      SCOPED_TRACE("method " + std::to_string(method) + " key " + std::to_string(key));
      Picture pic = scene(8 * 11 + 3, 37, rng);
      Bytes coded = writer::encode_indy(pic, method);
      if (method > 0) {
        uint32_t first = coded[4] | coded[5] << 8 | coded[6] << 16 | (uint32_t)coded[7] << 24;
        ASSERT_EQ(coded[first], method);
      }
      expect_round_trip(pic, coded, key);
    }
  }
}

TEST_F(IndyDecode, RoundTripMoreStripsThanOneTableSlice) {
  // 300 strips: the strip table is read in several pieces.
  std::mt19937 rng(6);
  Picture pic = scene(8 * 300, 3, rng);
  expect_round_trip(pic, writer::encode_indy(pic, writer::INDY_VARY), 0);
}

TEST_F(IndyDecode, RoundTripFlatAndSingleColourPictures) {
  // Runs longer than a column, and palettes of one colour.
  Picture flat;
  flat.width = 48;
  flat.height = 150;
  flat.pixels.assign(48 * 150, 77);
  for (unsigned x = 0; x < 48; x++) flat.pixels[75 * 48 + x] = (uint8_t)x;
  for (int method : {1, 2, 3, 4, 7, (int)writer::INDY_VARY}) {
    SCOPED_TRACE(method);
    expect_round_trip(flat, writer::encode_indy(flat, method), 0);
  }
}

// ---- damaged streams ----------------------------------------------------------

TEST_F(IndyDecode, DamagedStreamsEnd) {
  std::mt19937 rng(8);
  Picture pic = scene(64, 40, rng);
  for (int method : {(int)writer::INDY_VARY, 2, 3, 4}) {
    Bytes coded = writer::encode_indy(pic, method);
    std::vector<Bytes> streams;
    for (size_t n : cut_lengths(coded.size(), rng))
      streams.emplace_back(coded.begin(), coded.begin() + (long)n);
    for (Bytes& b : flipped(coded, rng, 40)) streams.push_back(b);
    for (const Bytes& b : streams) {
      StreamFile sf(b, 0, 2);
      Canvas cv(80, 48);
      indy_decode(sf.f, cv.bmp, 64, 40);
    }
  }
  // Long strips of codes that draw nothing end after as many codes as the
  // strip has pixels.
  Bytes idle3 = {3};
  Bytes idle4 = {4, 0};
  for (int i = 0; i < 5000; i++) {
    idle3.push_back(0xCC);
    idle4.push_back(255);
    idle4.push_back(1);
  }
  for (const Bytes& strip : {idle3, idle4}) {
    StreamFile sf(cat({one_strip(strip), {1, 2, 3}}), 0);
    Canvas cv(8, 4);
    indy_decode(sf.f, cv.bmp, 8, 4);
    EXPECT_EQ(cv.pixels(8, 4), std::vector<int>(32, F));
  }
}

// ---- against a reference decode -------------------------------------------------
// (reference::indy, one byte or bit at a time from the stream in memory)

TEST_F(IndyDecode, MatchesAReferenceDecode) {
  std::mt19937 rng(2026);
  struct Input {
    std::string name;
    Bytes stream;
    int width, height;
  };
  std::vector<Input> inputs;
  // Pictures of many sizes; strips taller than 512 rows hold more than 4096
  // pixels. The ramps climb one colour a pixel, mostly by "110" codes with
  // the step reversed, so that a step lost anywhere in a long strip shows.
  struct Source {
    std::string name;
    Picture pic;
    std::vector<int> methods;
  };
  const std::vector<int> all = {1, 2, 3, 4, 7, (int)writer::INDY_VARY, (int)writer::INDY_SMALLEST};
  std::vector<Source> sources;
  const int sizes[][2] = {{8, 1},          {8, 2},           {19, 5},  {64, 37},
                          {8 * 11 + 3, 64}, {8 * 20 + 5, 90}, {16, 700}};
  for (const auto& wh : sizes)
    sources.push_back({std::to_string(wh[0]) + "x" + std::to_string(wh[1]),
                       scene((unsigned)wh[0], (unsigned)wh[1], rng), all});
  for (unsigned h : {600u, 1100u}) {
    Picture ramps;
    ramps.width = 24;
    ramps.height = h;
    std::uniform_int_distribution<int> pct(0, 99);
    ramps.pixels.resize(24 * h);
    uint8_t c = 0;
    for (unsigned x = 0; x < 24; x++)  // down each column, as the strips go
      for (unsigned y = 0; y < h; y++) {
        const int r = pct(rng);
        c = (uint8_t)(r < 90 ? c + 1 : r < 97 ? c : r);
        ramps.pixels[y * 24 + x] = c;
      }
    sources.push_back({"ramps 24x" + std::to_string(h), ramps, {7}});
  }
  // One colour with a speck: strips of long runs, which must end exactly at
  // the strip's last pixel, also where that is not the end of the file.
  for (unsigned h : {37u, 600u}) {
    Picture flat;
    flat.width = 24;
    flat.height = h;
    flat.pixels.assign(24 * h, 77);
    flat.pixels[h / 2 * 24 + 9] = 78;
    sources.push_back({"flat 24x" + std::to_string(h), flat, {2, 4, 7}});
  }
  for (const Source& src : sources) {
    const int w = (int)src.pic.width, h = (int)src.pic.height;
    for (int m : src.methods) {
      const std::string name = src.name + " method " + std::to_string(m);
      Bytes coded = writer::encode_indy(src.pic, m);
      inputs.push_back({name, coded, w, h});
      for (size_t n : cut_lengths(coded.size(), rng, 6))
        inputs.push_back({name + " cut at " + std::to_string(n),
                          Bytes(coded.begin(), coded.begin() + (long)n), w, h});
      int i = 0;
      for (Bytes& b : flipped(coded, rng, 6))
        inputs.push_back({name + " damaged " + std::to_string(i++), b, w, h});
    }
    for (int i = 0; i < 12; i++)
      inputs.push_back({src.name + " noise " + std::to_string(i), noise_picture(4, w / 8, {1, 2, 3, 4, 7, 7, 3, 0, 5}, rng), w, h});
  }
  std::uniform_int_distribution<int> key_pick(0, 3);
  for (const Input& in : inputs) {
    // The bitmap as large as the picture, narrower and shorter (clipped),
    // and larger (runs past a strip's end or the last row show).
    const int canvases[][2] = {{in.width, in.height},
                               {std::max(1, in.width - 13), std::max(1, in.height / 2)},
                               {in.width + 24, in.height + 3}};
    const uint8_t key = key_pick(rng) ? 0 : DISK_KEY;
    StreamFile sf(in.stream, key, 5);
    ASSERT_NE(sf.f, nullptr);
    for (const auto& c : canvases) {
      SCOPED_TRACE(in.name + " on " + std::to_string(c[0]) + "x" + std::to_string(c[1]) +
                   (key ? " (key 0x69)" : ""));
      fseek(sf.f, sf.start, SEEK_SET);
      Canvas cv(c[0], c[1]), ref(c[0], c[1]);
      indy_decode(sf.f, cv.bmp, in.width, in.height);
      reference::indy(in.stream, ref.bmp, in.width, in.height);
      ASSERT_EQ(cv.pixels(c[0], c[1]), ref.pixels(c[0], c[1]));
    }
  }
}

}  // namespace
