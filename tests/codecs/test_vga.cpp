// VGA strip pictures (versions 7, 8, 9): hand-made strips for every method
// family and code, the strip table, transparency per method, round trips of
// the encoder through the decoder, and damaged streams.
#include <set>

#include "codecs/codecs.h"
#include "codecs/strip_fixture.h"
#include "writer/enc_vga.h"

using namespace strip_test;
using writer::Picture;

namespace {

// Checks vga_decode in two ways: strips written out bit by bit must give listed pixels, and
// pictures coded by writer::encode_vga must come back unchanged. The version, the transparent
// colour and the palette are not arguments of the decoder, so a test sets the shared version and
// room before the call and reads the canvas afterwards. F stands for a pixel that was left alone,
// which is how skipped colours, columns beyond the last whole strip and streams that end early are
// told from drawn pixels.
constexpr int F = FILL;

// A one-strip picture: lead bytes, one table entry, the strip.
Bytes one_strip(int version, const Bytes& strip) {
  // The table entry counts the lead bytes and itself: it holds 8 in version 7 and 12 in versions 8
  // and 9.
  size_t lead = version >= 8 ? 8 : 4;
  Bytes b(lead, 0);
  if (version >= 8) b = {'S', 'M', 'A', 'P', 0, 0, 0, 0};
  writer::put32(b, (uint32_t)(lead + 4));
  writer::append(b, strip);
  return b;
}

// The expected pixels cover the whole canvas, so a canvas_h above height lets a case state what
// happens in the rows below the strip.
struct VgaCase {
  const char* name;
  int version;
  int trans;
  int height;    // picture height; the picture is one strip wide
  int canvas_h;  // bitmap height
  Bytes strip;   // method byte onward
  std::vector<int> expect;  // 8 x canvas_h, row by row
};

// Codes of the first-order case, rows first: 100 100 7 6 5 6 7 6.
const std::string order_codes = "0 10" + num(7, 8) + "110 110 111 110 111";
// Codes of the first-order case, columns first.
const std::string column_codes =
    "0 10" + num(200, 8) + "0 110 111 110" + std::string(9, '0');
// The sequence 3 3 200 200 199 200 201 201 fills the first four columns, two pixels each. After a
// new colour, 110 steps by -1; 111 turns the direction round before it steps. So 200 goes to 199
// with 110, back to 200 with 111, and on to 201 with the next 110.
const std::vector<int> column_expect = {3, 200, 199, 201, 201, 201, 201, 201,
                                        3, 200, 200, 201, 201, 201, 201, 201};
// Every code of the three-bit delta code, including a run of length 0.
const std::string delta_codes = "0 10" + num(20, 8) + "11" + num(0, 3) + "11" + num(3, 3) +
                                "11" + num(5, 3) + "11" + num(7, 3) + "11" + num(4, 3) +
                                num(3, 8) + "11" + num(4, 3) + num(0, 8) + "11" + num(6, 3) +
                                "0 11" + num(4, 3) + num(4, 8);
// A three-bit value n adds n - 4: after 20, value 0 gives 16, 3 gives 15, 5 gives 16 and 7 gives
// 19. Value 4 would add nothing, so it announces a run with an 8-bit length: 3 repeats 19 three
// times, 0 draws nothing.
const std::vector<int> delta_expect = {10, 10, 20, 16, 15, 16, 19, 19,
                                       19, 19, 21, 21, 21, 21, 21, 21};

std::string zero_runs(int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += "11" + num(4, 3) + num(0, 8);
  return s;
}

// Several cases feed the same codes to two methods that differ in transparency: with 6 as the
// transparent colour, method 28 draws it and method 48 leaves F. The byte after the method is the
// first pixel and obeys the same rule. The width 0 case also fixes that a new colour sets the
// direction back to -1: 10 111 10 110 gives 0, 1, 0, 255.
const std::vector<VgaCase>& vga_cases() {
  static const std::vector<VgaCase> cases = {
      {"raw bytes, rows first", 8, 0, 2, 2,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"raw method 9 draws the transparent colour too", 8, 3, 1, 1,
       {9, 3, 3, 4, 5, 6, 7, 8, 9}, {3, 3, 4, 5, 6, 7, 8, 9}},
      {"first-order rows first, every code", 8, 6, 1, 1, cat({{28, 100}, bits(order_codes)}),
       {100, 100, 7, 6, 5, 6, 7, 6}},
      {"first-order family 4 skips the transparent colour", 8, 6, 1, 1,
       cat({{48, 100}, bits(order_codes)}), {100, 100, 7, F, 5, F, 7, F}},
      {"first-order family 4 in version 9", 9, 100, 1, 1, cat({{48, 100}, bits(order_codes)}),
       {F, F, 7, 6, 5, 6, 7, 6}},
      {"first-order columns first", 8, 200, 2, 2, cat({{18, 3}, bits(column_codes)}),
       column_expect},
      {"family 3 is family 1; version 7 draws every pixel", 7, 200, 2, 2,
       cat({{38, 3}, bits(column_codes)}), column_expect},
      {"family 3 skips the transparent colour", 8, 200, 2, 2, cat({{38, 3}, bits(column_codes)}),
       {3, F, 199, 201, 201, 201, 201, 201, 3, F, F, 201, 201, 201, 201, 201}},
      {"width 0: a new colour is 0; 0 - 1 wraps to 255", 8, 0, 1, 1,
       cat({{20, 9}, bits("10 111 10 110 0 0 0")}), {9, 0, 1, 0, 255, 255, 255, 255}},
      {"width 9: the ninth bit is dropped; 255 + 1 wraps to 0", 8, 0, 1, 1,
       cat({{29, 1}, bits("10" + num(0x1FF, 9) + "111 00000")}), {1, 255, 0, 0, 0, 0, 0, 0}},
      {"width 3 reads three bits", 8, 0, 1, 1, cat({{23, 50}, bits("10" + num(5, 3) + "000000")}),
       {50, 5, 5, 5, 5, 5, 5, 5}},
      {"three-bit delta, every code", 8, 16, 2, 2, cat({{58, 10}, bits(delta_codes)}),
       delta_expect},
      {"delta method 248 is opaque", 8, 16, 2, 2, cat({{248, 10}, bits(delta_codes)}),
       delta_expect},
      {"delta methods 80-89 skip the transparent colour", 9, 16, 2, 2,
       cat({{88, 10}, bits(delta_codes)}),
       {10, 10, 20, F, 15, F, 19, 19, 19, 19, 21, 21, 21, 21, 21, 21}},
      {"delta methods 120-129 skip the transparent colour", 8, 21, 2, 2,
       cat({{128, 10}, bits(delta_codes)}),
       {10, 10, 20, 16, 15, 16, 19, 19, 19, 19, F, F, F, F, F, F}},
      {"delta methods 90-119 are opaque", 8, 21, 2, 2, cat({{118, 10}, bits(delta_codes)}),
       delta_expect},
      {"delta steps -3 and -2 wrap; width 2", 8, 0, 1, 1,
       cat({{52, 1},
            bits("11" + num(1, 3) + "11" + num(2, 3) + "10" + num(3, 2) + "11" + num(7, 3) +
                 "11" + num(6, 3) + "10" + num(0, 2) + "11" + num(3, 3))}),
       {1, 254, 252, 3, 6, 8, 0, 255}},
      {"a run passes the strip's last row into the bitmap below", 8, 0, 1, 3,
       cat({{58, 7}, bits("11" + num(4, 3) + num(10, 8))}),
       {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, F, F, F, F, F, F, F, F, F, F, F, F, F}},
      {"codes cut short by the end of the file", 8, 0, 1, 1, {58, 7},
       {7, F, F, F, F, F, F, F}},
      {"runs of length 0 up to the end of the file", 8, 0, 1, 1,
       cat({{58, 7}, bits(zero_runs(8))}),  // 8 x 13 bits: no padding bits
       {7, F, F, F, F, F, F, F}},
      {"raw strip cut short", 7, 0, 1, 1, {0, 1, 2, 3}, {1, 2, 3, F, F, F, F, F}},
  };
  return cases;
}

class VgaDecode : public CodecTest {};

TEST_F(VgaDecode, HandMadeStrips) {
  for (uint8_t key : {(uint8_t)0, DISK_KEY}) {
    for (const VgaCase& c : vga_cases()) {
      SCOPED_TRACE(std::string(c.name) + (key ? " (key 0x69)" : " (key 0)"));
      version = (int8_t)c.version;
      room.trans_color = (uint8_t)c.trans;
      StreamFile sf(one_strip(c.version, c.strip), key, 13);
      ASSERT_NE(sf.f, nullptr);
      // The decoder is told height, not canvas_h. In the case of the long run, 1 + 10 pixels go to
      // a strip of 8, which fills its row and three pixels of the next.
      Canvas cv(8, c.canvas_h);
      vga_decode(sf.f, cv.bmp, 8, c.height);
      EXPECT_EQ(cv.pixels(8, c.canvas_h), c.expect);
    }
  }
}

TEST_F(VgaDecode, StripTableFromTheStartPosition) {
  // 100 pixels wide: 12 whole strips, all sharing one raw strip; columns 96
  // to 99 stay as they were. The table counts from the start position, not
  // from the start of the file.
  for (int v : {7, 8}) {
    SCOPED_TRACE(v);
    version = (int8_t)v;
    size_t lead = v >= 8 ? 8 : 4;
    Bytes b(lead, 0);
    // The shared strip starts at 52 in version 7 and at 56 in version 8. With equal entries the
    // decoder must go back for each strip; reading on from the previous one would run out of data.
    uint32_t data = (uint32_t)(lead + 4 * 12);
    for (int s = 0; s < 12; s++) writer::put32(b, data);
    writer::append(b, {0, 11, 12, 13, 14, 15, 16, 17, 18});
    StreamFile sf(b, v >= 8 ? DISK_KEY : 0, 301);
    Canvas cv(104, 2);
    vga_decode(sf.f, cv.bmp, 100, 1);
    for (int x = 0; x < 104; x++) {
      EXPECT_EQ(cv.at(x, 0), x < 96 ? 11 + x % 8 : F) << "column " << x;
      EXPECT_EQ(cv.at(x, 1), F) << "column " << x;
    }
  }
}

TEST_F(VgaDecode, StripsFoundThroughTheTable) {
  // Strip 1's data comes first in the file; each strip is found by its
  // entry and starts with a fresh bit reader.
  version = 8;
  Bytes s0 = cat({{28, 50}, bits("10" + num(60, 8) + "000000")});
  Bytes s1 = cat({{28, 70}, bits("0000000")});
  Bytes b = {'S', 'M', 'A', 'P', 0, 0, 0, 0};
  // The table ends at 16. Strip 1 takes two bytes and one byte of codes, so strip 0 starts at 16 +
  // 3 = 19.
  writer::put32(b, (uint32_t)(16 + s1.size()));
  writer::put32(b, 16);
  writer::append(b, s1);
  writer::append(b, s0);
  StreamFile sf(b, DISK_KEY);
  Canvas cv(16, 1);
  vga_decode(sf.f, cv.bmp, 16, 1);
  EXPECT_EQ(cv.pixels(16, 1),
            (std::vector<int>{50, 60, 60, 60, 60, 60, 60, 60, 70, 70, 70, 70, 70, 70, 70, 70}));
}

TEST_F(VgaDecode, PlotsRoomPaletteColoursInSixteenBits) {
  version = 8;
  room.trans_color = 2;
  room.vga_pal[1] = {255, 0, 0, 0};
  room.vga_pal[2] = {0, 255, 0, 0};
  room.vga_pal[3] = {0, 0, 255, 0};
  const int grey = makecol16(127, 127, 127);
  // An opaque strip draws colour 2; a transparent one leaves it alone.
  for (int m : {28, 48}) {
    SCOPED_TRACE(m);
    StreamFile sf(one_strip(8, {(uint8_t)m, 1, 0x00, 0x00}), DISK_KEY);  // all "0": colour 1
    // The whole strip is the transparent colour. It goes over the red strip on the same canvas, so
    // skipped pixels stay red, not grey.
    Bytes raw = {(uint8_t)m, 2};
    writer::append(raw, bits("0000000"));
    StreamFile sf2(one_strip(8, raw), DISK_KEY);
    Canvas cv(8, 1, 16, grey);
    vga_decode(sf.f, cv.bmp, 8, 1);
    EXPECT_EQ(cv.at(7, 0), makecol16(255, 0, 0));
    vga_decode(sf2.f, cv.bmp, 8, 1);
    EXPECT_EQ(cv.at(7, 0), m == 28 ? makecol16(0, 255, 0) : makecol16(255, 0, 0));
  }
}

TEST_F(VgaDecode, NothingToDecode) {
  version = 8;
  // Each entry stops the decoder for another reason: 7 / 8 gives no strip, 0 rows give no pixels,
  // one byte is too short for a table entry, and the offset 0x7F000000 lies far beyond the data.
  struct Bad {
    const char* name;
    Bytes stream;
    int width, height;
  } bad[] = {
      {"picture narrower than a strip", one_strip(8, {0, 1, 2, 3, 4, 5, 6, 7, 8}), 7, 1},
      {"no rows", one_strip(8, {0, 1, 2, 3, 4, 5, 6, 7, 8}), 8, 0},
      {"table past the end of the file", {'S', 'M', 'A', 'P', 0, 0, 0, 0, 12}, 8, 1},
      {"offset past the end of the file", {'S', 'M', 'A', 'P', 0, 0, 0, 0, 0, 0, 0, 0x7F}, 8, 1},
      {"empty file", {}, 64, 64},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    StreamFile sf(b.stream, DISK_KEY);
    Canvas cv(16, 2);
    vga_decode(sf.f, cv.bmp, b.width, b.height);
    EXPECT_EQ(cv.pixels(16, 2), std::vector<int>(32, F));
  }
}

// ---- round trips ------------------------------------------------------------

bool first_order_family(int m) { return m >= 10 && m < 50; }
bool column_first(int m) { return (m >= 10 && m < 20) || (m >= 30 && m < 40); }

// A picture that method m can code at its own colour width: runs, steps the
// code can express, and jumps to colours that fit in the width.
Picture picture_for(int m, unsigned width, unsigned height, std::mt19937& rng) {
  Picture p;
  p.width = width;
  p.height = height;
  p.pixels.assign(width * height, 0);
  // The last digit of the method is the bit width of a new colour: method 23 can jump to 0-7, and
  // a width of 0 to colour 0 alone. Widths 8 and 9 both reach 256 colours, since a pixel is one
  // byte.
  const int bitsw = m % 10;
  const unsigned limit = bitsw >= 8 ? 256 : 1u << bitsw;
  std::uniform_int_distribution<int> pct(0, 99), byte(0, 255), small(-4, 3);
  std::uniform_int_distribution<unsigned> fit(0, limit - 1);
  for (unsigned s = 0; s < width / 8; s++) {
    std::vector<uint8_t> seq;
    uint8_t c = (uint8_t)byte(rng);
    seq.push_back(c);
    while (seq.size() < 8 * height) {
      int r = pct(rng);
      if (m < 10) c = (uint8_t)byte(rng);
      else if (r < 35) {
      } else if (r < 45 && m >= 50) {
        // Adds 14 to 43 pixels, fewer at the strip's end. A run costs 13 bits and a single repeat
        // one bit, so from 14 repeats on the run is the shorter code.
        for (int k = 14 + pct(rng) % 30; k > 0 && seq.size() < 8 * height; k--) seq.push_back(c);
        continue;
      } else if (r < 75) {
        int d = first_order_family(m) ? (pct(rng) < 50 ? 1 : -1) : small(rng);
        // A step of 0 has no code of its own, because that value starts a run. The first-order
        // choice is 1 or -1 and never gets here with 0.
        if (d == 0) d = 3;
        c = (uint8_t)(c + d);
      } else {
        c = (uint8_t)fit(rng);
      }
      seq.push_back(c);
    }
    bool cols = column_first(m);
    for (unsigned i = 0; i < seq.size(); i++) {
      // With 9 rows, entry 10 lands in column 1, row 1 for a column method and in column 2, row 1
      // for a row method.
      unsigned x = cols ? i / height : i % 8, y = cols ? i % height : i / 8;
      p.pixels[y * width + 8 * s + x] = seq[i];
    }
  }
  return p;
}

Picture noise(unsigned width, unsigned height, std::mt19937& rng) {
  Picture p;
  p.width = width;
  p.height = height;
  std::uniform_int_distribution<int> pct(0, 99), byte(0, 255);
  uint8_t c = 0;
  for (unsigned i = 0; i < width * height; i++) {
    int r = pct(rng);
    if (r < 10) c = (uint8_t)byte(rng);
    else if (r < 30) c = (uint8_t)(c + 1);
    else if (r < 40) c = (uint8_t)(c - 2);
    p.pixels.push_back(c);
  }
  return p;
}

// Decodes the encoded picture and compares: pixels of the transparent
// colour stay untouched in transparent strips of versions 8 and 9.
void expect_round_trip(const Picture& pic, const Bytes& coded, int v, uint8_t key,
                       const std::vector<bool>& transparent_strip) {
  version = (int8_t)v;
  StreamFile sf(coded, key, 5);
  ASSERT_NE(sf.f, nullptr);
  Canvas cv((int)pic.width, (int)pic.height);
  vga_decode(sf.f, cv.bmp, (int)pic.width, (int)pic.height);
  for (unsigned y = 0; y < pic.height; y++)
    for (unsigned x = 0; x < pic.width; x++) {
      int want = pic.at(x, y);
      // The list has entries for whole strips only. In a picture 141 wide, columns 136 to 140 give
      // index 17 of a list of 17, so the size must be tested first.
      if (x / 8 < transparent_strip.size() && transparent_strip[x / 8] && v >= 8 &&
          want == room.trans_color)
        want = F;
      if (x >= pic.width / 8 * 8) want = F;
      ASSERT_EQ(cv.at((int)x, (int)y), want) << "pixel " << x << "," << y;
    }
}

TEST_F(VgaDecode, RoundTripEveryMethod) {
  std::mt19937 rng(1234);
  for (int m = 0; m < 256; m++) {
    SCOPED_TRACE("method " + std::to_string(m));
    Picture pic = picture_for(m, 24, 9, rng);
    // An empty result would mean that the method cannot code the strip, so this confirms that
    // picture_for kept to the method's steps and colour width.
    for (unsigned s = 0; s < 3; s++) ASSERT_FALSE(writer::encode_vga_strip(pic, s, m).empty());
    room.trans_color = pic.at(5, 3);
    std::vector<bool> trans(3, writer::vga_method_transparent(m));
    // Version and key vary with the method: 48 runs as version 7, where even a transparent method
    // draws every pixel, and 49 as version 8.
    int v = 7 + m % 3;
    Bytes coded = writer::encode_vga(pic, v, m);
    expect_round_trip(pic, coded, v, m % 2 ? DISK_KEY : 0, trans);
  }
}

TEST_F(VgaDecode, RoundTripVariedAndSmallest) {
  std::mt19937 rng(99);
  struct Mode {
    int method;
    bool transparent;
  } modes[] = {{writer::VGA_VARY, false}, {writer::VGA_VARY, true},
               {writer::VGA_SMALLEST, false}, {writer::VGA_SMALLEST, true}};
  for (int v : {7, 8, 9}) {
    for (const Mode& md : modes) {
      SCOPED_TRACE("version " + std::to_string(v) + " method " + std::to_string(md.method) +
                   (md.transparent ? " transparent" : ""));
      Picture pic = noise(8 * 17 + 5, 23, rng);  // a rest of 5 columns is not coded
      room.trans_color = pic.at(40, 10);
      Bytes coded = writer::encode_vga(pic, v, md.method, md.transparent);
      // The encoder chooses a method for each strip, so the test reads the choice back: the table
      // entry gives an offset, and the byte there is the method.
      std::vector<bool> trans;
      std::set<int> methods;
      size_t lead = v >= 8 ? 8 : 4;
      for (unsigned s = 0; s < 17; s++) {
        uint32_t off = coded[lead + 4 * s] | coded[lead + 4 * s + 1] << 8 |
                       coded[lead + 4 * s + 2] << 16 | (uint32_t)coded[lead + 4 * s + 3] << 24;
        ASSERT_LT(off, coded.size());
        trans.push_back(writer::vga_method_transparent(coded[off]));
        methods.insert(coded[off] / 10 < 5 ? coded[off] / 10 : 5);
        if (!md.transparent) {
          EXPECT_FALSE(trans.back());
        }
      }
      if (md.method == writer::VGA_VARY) {
        EXPECT_GE(methods.size(), md.transparent ? 3u : 4u);
      }
      expect_round_trip(pic, coded, v, v == 7 ? 0 : DISK_KEY, trans);
    }
  }
}

TEST_F(VgaDecode, RoundTripMoreStripsThanOneTableSlice) {
  // 300 strips: the strip table is read in several pieces.
  std::mt19937 rng(5);
  Picture pic = noise(8 * 300, 3, rng);
  room.trans_color = 0;
  expect_round_trip(pic, writer::encode_vga(pic, 9, writer::VGA_VARY), 9, DISK_KEY,
                    std::vector<bool>(300, false));
}

TEST_F(VgaDecode, SmallestCodingOfFlatAreas) {
  // A flat picture codes in a few bytes per strip with runs.
  Picture pic;
  pic.width = 64;
  pic.height = 200;
  pic.pixels.assign(64 * 200, 42);
  Bytes coded = writer::encode_vga(pic, 8, writer::VGA_SMALLEST);
  // The bound leaves under 40 bytes for eight strips. One strip needs 1599 repeats, which is seven
  // runs of at most 255, or 91 bits: 12 bytes, and 14 with method and colour. Eight separate
  // copies would take 112, so equal strips have to share their data through the table.
  EXPECT_LT(coded.size(), 8 + 4 * 8 + 40u);
  room.trans_color = 0;
  expect_round_trip(pic, coded, 8, DISK_KEY, std::vector<bool>(8, false));
}

// ---- damaged streams ----------------------------------------------------------

TEST_F(VgaDecode, DamagedStreamsEnd) {
  std::mt19937 rng(7);
  version = 8;
  room.trans_color = 3;
  Picture pic = noise(64, 40, rng);
  for (int method : {(int)writer::VGA_VARY, 0, 18, 58}) {
    Bytes coded = writer::encode_vga(pic, 8, method);
    std::vector<Bytes> streams;
    for (size_t n : cut_lengths(coded.size(), rng)) streams.emplace_back(coded.begin(), coded.begin() + (long)n);
    for (Bytes& b : flipped(coded, rng, 40)) streams.push_back(b);
    for (const Bytes& b : streams) {
      StreamFile sf(b, DISK_KEY, 3);
      // The canvas has 8 spare rows because a run can draw below the strip. No pixels are compared
      // here; what counts is that the decoder returns.
      Canvas cv(64, 48);
      vga_decode(sf.f, cv.bmp, 64, 40);
    }
  }
  // A long strip of runs of length 0 ends once it has read far more of them
  // than the strip has pixels: the "0" codes after them are not drawn.
  StreamFile sf(one_strip(8, cat({{58, 0}, bits(zero_runs(4000)), {0x00, 0x00}})), DISK_KEY);
  // The strip has 32 pixels against 4000 empty runs. Pixel 0 gets the first colour, which shows
  // that decoding began. The sixteen "0" codes at the end would paint pixel 1 with 0 if they were
  // reached.
  Canvas cv(8, 8);
  vga_decode(sf.f, cv.bmp, 8, 4);
  EXPECT_EQ(cv.at(0, 0), 0);
  EXPECT_EQ(cv.at(1, 0), F);
}

}  // namespace
