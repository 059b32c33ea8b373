// Mask decoders: the row code, the strip table of each version, the planes
// of versions 8 and 9, the version 3 column stream, round trips of the
// encoders, and damaged streams.
#include "codecs/codecs.h"
#include "codecs/strip_fixture.h"
#include "writer/enc_indy.h"
#include "writer/enc_mask.h"

using namespace strip_test;
using writer::Picture;

namespace {

// The value expected wherever a decoder leaves the canvas alone. A toggled pixel over the same
// background reads F ^ 1.
constexpr int F = FILL;

// Bytes between the mask's position and its strip table.
size_t lead_of(int version) {
  // Versions 8 and 9 have a four-byte tag and a four-byte size here. Strip offsets count from the
  // mask's position, so the lead is part of every nonzero offset.
  return version >= 8 ? 8 : version == 6 ? 4 : (version == 5 || version == 7) ? 2 : 0;
}

// A mask of one strip per entry of `strips` (empty: offset 0). Versions 8
// and 9 get a block tagged `tag`, followed by a block of another kind.
Bytes mask_stream(int version, const std::vector<Bytes>& strips, const char* tag = "ZP01",
                  bool follow = true) {
  // The lead and the table start as the filler 0x5A. Below version 8 the lead keeps it, so a
  // decoder that took lead bytes for table entries would get a wrong offset.
  const size_t lead = lead_of(version);
  Bytes b(lead + 2 * strips.size(), 0x5A);
  for (size_t k = 0; k < strips.size(); k++) {
    if (strips[k].empty()) {
      writer::set16(b, lead + 2 * k, 0);
      continue;
    }
    // The offset is the size before the strip is appended. With one strip it is 2 + 2 = 4 in
    // version 5 and 8 + 2 = 10 in version 8.
    writer::set16(b, lead + 2 * k, (unsigned)b.size());
    writer::append(b, strips[k]);
  }
  if (version >= 8) {
    for (int i = 0; i < 4; i++) b[i] = (uint8_t)tag[i];
    // Taken after all strips are in, so the size covers header, table and codes. One strip of two
    // code bytes gives 8 + 2 + 2 = 12, stored high byte first as 00 00 00 0C.
    uint32_t size = (uint32_t)b.size();
    for (int i = 0; i < 4; i++) b[4 + i] = (uint8_t)(size >> (24 - 8 * i));
    // The other tag ends the chain of planes. Callers that join several planes, or need the file
    // to end with the mask, pass false.
    if (follow) writer::append(b, writer::big_block("OTHR", {1, 2, 3, 4}));
  }
  return b;
}

// One row of 8 mask values from a row byte, bit 7 leftmost.
std::vector<int> row(unsigned byte, int value = 1) {
  std::vector<int> r;
  for (int i = 7; i >= 0; i--) r.push_back((byte >> i) & 1 ? value : 0);
  return r;
}

// Joins the rows from top to bottom, the order in which Canvas::pixels returns an 8 wide canvas,
// so the two can be compared directly.
std::vector<int> rows(std::initializer_list<unsigned> bytes) {
  std::vector<int> v;
  for (unsigned b : bytes) {
    auto r = row(b);
    v.insert(v.end(), r.begin(), r.end());
  }
  return v;
}

// One strip's codes and the canvas they must leave. A canvas_h above height shows what happens
// below the picture's last row.
struct MaskCase {
  const char* name;
  int height;    // picture height, one strip wide
  int canvas_h;  // bitmap height
  // The low seven bits of a code count rows and bit 7 means one row byte repeated; a count of 0
  // takes the count from the next byte. So 83 A0 is three rows of A0, and 80 03 0F three rows of
  // 0F.
  Bytes codes;
  std::vector<int> expect;  // 8 x canvas_h
};

// The height matters between codes, not inside one: at height 1, 83 FF still fills three rows,
// while 01 0F 01 F0 stops after its first code.
const std::vector<MaskCase>& mask_cases() {
  static const std::vector<MaskCase> cases = {
      {"literal run", 2, 2, {0x02, 0x81, 0x18}, rows({0x81, 0x18})},
      {"counted literal run", 3, 3, {0x00, 0x03, 0x01, 0x02, 0xC0}, rows({0x01, 0x02, 0xC0})},
      {"repeat run", 3, 3, {0x83, 0xA0}, rows({0xA0, 0xA0, 0xA0})},
      {"counted repeat run", 3, 3, {0x80, 0x03, 0x0F}, rows({0x0F, 0x0F, 0x0F})},
      {"counted literal of 0 rows, then a code", 1, 1, {0x00, 0x00, 0x01, 0xFF}, rows({0xFF})},
      {"counted repeat of 0 rows still reads its row byte", 1, 1, {0x80, 0x00, 0x55, 0x01, 0xF0},
       rows({0xF0})},
      {"codes in turn", 4, 4, {0x01, 0x11, 0x82, 0x22, 0x00, 0x01, 0x33},
       rows({0x11, 0x22, 0x22, 0x33})},
      {"a code passing the last row is completed below", 1, 3, {0x83, 0xFF},
       rows({0xFF, 0xFF, 0xFF})},
      {"no code after the last row", 1, 2, {0x01, 0x0F, 0x01, 0xF0}, rows({0x0F, 0x00})},
      {"codes cut short by the end of the file", 3, 3, {0x03, 0xFF}, rows({0xFF, 0x00, 0x00})},
      {"repeat without its row byte", 2, 2, {0x82}, rows({0x00, 0x00})},
  };
  return cases;
}

// new_mask gets no version argument, so each test sets the global `version` before it decodes; a
// stream built for another version would be read with the wrong lead.
class MaskDecode : public CodecTest {};

// The row codes are the same in all six versions and only the lead before the table differs, so
// one list of cases and expected pixels serves them all.
TEST_F(MaskDecode, RowCodesInEveryVersion) {
  for (int v : {4, 5, 6, 7, 8, 9}) {
    for (const MaskCase& c : mask_cases()) {
      uint8_t key = v >= 8 ? DISK_KEY : v == 6 ? 0 : 0x33;
      SCOPED_TRACE(std::string(c.name) + " version " + std::to_string(v));
      version = (int8_t)v;
      // The mask starts at byte 21, so offsets wrongly taken from the start of the file would miss
      // the strip. No block follows, because the cases cut short need the file to end right after
      // the codes.
      StreamFile sf(mask_stream(v, {c.codes}, "ZP01", false), key, 21);
      Canvas cv(8, c.canvas_h, 8, 0);
      new_mask(sf.f, (int32_t)sf.start, cv.bmp, 8, c.height);
      EXPECT_EQ(cv.pixels(8, c.canvas_h), c.expect);
    }
  }
}

TEST_F(MaskDecode, BitsAreXoredIntoTheBitmap) {
  // Set bits toggle the value; clear bits XOR index 0, which changes nothing.
  version = 5;
  StreamFile sf(mask_stream(5, {{0x01, 0xF0}}), 0);
  Canvas cv(8, 1, 8, 0x03);
  new_mask(sf.f, 0, cv.bmp, 8, 1);
  // Row F0 turns the left four pixels from 3 into 3 ^ 1 = 2; the right four keep 3.
  EXPECT_EQ(cv.pixels(8, 1), (std::vector<int>{2, 2, 2, 2, 3, 3, 3, 3}));
  // Drawing is solid again afterwards.
  putpixel(cv.bmp, 0, 0, 9);
  // The second write tells the modes apart: in XOR mode the pair would cancel and leave the 2 from
  // before, in solid mode the pixel is 9.
  putpixel(cv.bmp, 0, 0, 9);
  EXPECT_EQ(cv.at(0, 0), 9);
}

TEST_F(MaskDecode, StripTable) {
  // Three strips of a picture 20 wide (the last one partial, still in the
  // table and drawn 8 wide); the middle one has offset 0 and keeps what
  // the bitmap held.
  for (int v : {4, 6, 8}) {
    SCOPED_TRACE(v);
    version = (int8_t)v;
    StreamFile sf(mask_stream(v, {{0x81, 0x80}, {}, {0x81, 0xFF}}), 0, 40);
    Canvas cv(32, 2);
    new_mask(sf.f, 40, cv.bmp, 20, 1);
    std::vector<int> want(32, F);
    // Row 80 sets only the strip's leftmost bit, so one pixel toggles.
    want[0] = F ^ 1;
    for (int x = 1; x < 8; x++) want[x] = F;
    // The third strip covers columns 16 to 23 although the picture ends at column 19.
    for (int x = 16; x < 24; x++) want[x] = F ^ 1;
    EXPECT_EQ(cv.pixels(32, 1), want);
    // Column 16 toggled in row 0; the row below it must stay as it was, since the picture is one
    // row high.
    EXPECT_EQ(cv.pixels(32, 2)[32 + 16], F);
  }
}

// The planes of the three-plane cases: rows 0xF0, 0xCC, 0xAA.
Bytes three_planes(const char* fourth) {
  Bytes b = mask_stream(8, {{0x01, 0xF0}}, "ZP01", false);
  writer::append(b, mask_stream(8, {{0x01, 0xCC}}, "ZP02", false));
  writer::append(b, mask_stream(8, {{0x01, 0xAA}}, "ZP03", false));
  // Row FF would toggle bit 3 of every pixel, so it shows at once whether this block was taken for
  // a plane.
  writer::append(b, mask_stream(8, {{0x01, 0xFF}}, fourth, false));
  return b;
}

TEST_F(MaskDecode, PlanesOfVersionsEightAndNine) {
  // Plane p toggles bit p of the index. The three rows give 7 3 5 1 6 2 4 0 from left to right, a
  // different value for each pixel, so a swapped or lost plane shows.
  std::vector<int> want;
  for (int i = 7; i >= 0; i--)
    want.push_back(((0xF0 >> i) & 1) ^ (((0xCC >> i) & 1) << 1) ^ (((0xAA >> i) & 1) << 2));
  struct Chain {
    const char* name;
    Bytes stream;
    std::vector<int> expect;
  } chains[] = {
      {"three ZP blocks, then another tag", three_planes("RMIH"), want},
      {"a fourth plane", three_planes("ZP04"),
       [&] {
         auto w = want;
         // The fourth plane adds 1 << 3 to every pixel, turning 7 into 15 and 0 into 8.
         for (int& p : w) p ^= 8;
         return w;
       }()},
  };
  for (int v : {8, 9}) {
    for (const Chain& c : chains) {
      SCOPED_TRACE(std::string(c.name) + " version " + std::to_string(v));
      version = (int8_t)v;
      StreamFile sf(c.stream, DISK_KEY, 8);
      Canvas cv(8, 1, 8, 0);
      new_mask(sf.f, 8, cv.bmp, 8, 1);
      EXPECT_EQ(cv.pixels(8, 1), c.expect);
    }
  }
}

TEST_F(MaskDecode, PlaneChainsThatEndEarly) {
  version = 8;
  // Size 0 would lead back onto its own header; its table is not read.
  Bytes tiny = {'Z', 'P', '0', '1', 0, 0, 0, 0, 10, 0, 0x01, 0x80};
  // The size 3 is less than the eight bytes of the header itself. The chain must end here, so the
  // plane placed behind this block may not change the expected 1.
  Bytes three = {'Z', 'P', '0', '2', 0, 0, 0, 3};
  // A width of 160 needs 20 table entries, 40 bytes, but the block has room for just one.
  Bytes short_table = {'Z', 'P', '0', '1', 0, 0, 0, 10, 0, 0};  // 10 < 160 / 8
  // A complete plane of 12 bytes that toggles only pixel (0, 0). Without its last byte the code 01
  // has no row to draw, and the pixel stays 0.
  Bytes one = mask_stream(8, {{0x01, 0x80}}, "ZP01", false);
  struct Chain {
    const char* name;
    Bytes stream;
    int width;
    int first;  // expected value of pixel (0, 0)
  } chains[] = {
      {"a block of size 0 (a picture narrower than a strip)", tiny, 4, 0},
      {"a second block smaller than its header", cat({one, three, one}), 8, 1},
      {"a block too small for the strip table", short_table, 160, 0},
      {"the last block ends the file", one, 8, 1},
      {"a plane cut short", Bytes(one.begin(), one.end() - 1), 8, 0},
  };
  for (const Chain& c : chains) {
    SCOPED_TRACE(c.name);
    StreamFile sf(c.stream, DISK_KEY);
    Canvas cv(16, 1, 8, 0);
    new_mask(sf.f, 0, cv.bmp, c.width, 1);
    EXPECT_EQ(cv.at(0, 0), c.first);
    // Pixel 1 is clear in these streams, so two XOR writes would bring it back to 0. This checks
    // that every early end restores solid drawing.
    putpixel(cv.bmp, 1, 0, 9);
    putpixel(cv.bmp, 1, 0, 9);
    EXPECT_EQ(cv.at(1, 0), 9) << "drawing mode left as XOR";
  }
}

TEST_F(MaskDecode, PlanesFromTheNinthOnAreNotDrawn) {
  // Palette indices end at 255, so plane 8 (index 256) has no colour. Every
  // plane XORs the colour of index 0 into the pixels of its clear bits:
  // eight planes toggle it an even number of times, a ninth is left out.
  version = 9;
  // White at index 0 makes clear bits visible: each plane inverts the grey, so an odd number of
  // planes would leave another colour.
  room.vga_pal[0] = {255, 255, 255, 0};
  Bytes chain;
  for (int p = 0; p < 9; p++) {
    char tag[5];
    snprintf(tag, sizeof tag, "ZP%02d", p + 1);
    // Row 00 has every bit clear, so all eight pixels get the colour of index 0 from each plane
    // drawn.
    writer::append(chain, mask_stream(9, {{0x01, 0x00}}, tag, false));
  }
  StreamFile sf(chain, DISK_KEY);
  const int grey = makecol16(127, 127, 127);
  Canvas cv(8, 1, 16, grey);
  new_mask(sf.f, 0, cv.bmp, 8, 1);
  EXPECT_EQ(cv.at(3, 0), grey);
}

// ---- the version 3 column stream ---------------------------------------------

struct LaCase {
  const char* name;
  int width, height;
  int canvas_w, canvas_h;
  Bytes codes;
  std::vector<int> expect;
};

TEST_F(MaskDecode, ColumnStream) {
  // Pixels listed here are 0 or 1 though the canvas starts as F: lamask overwrites where new_mask
  // XORs. Rows missing from c1 are expected untouched.
  auto cols = [](std::vector<unsigned> c0, std::vector<unsigned> c1) {
    // two columns of equal height into rows of 16 pixels
    std::vector<int> v;
    for (size_t y = 0; y < c0.size(); y++) {
      auto a = row(c0[y]), b = row(y < c1.size() ? c1[y] : 0);
      v.insert(v.end(), a.begin(), a.end());
      if (y < c1.size()) {
        v.insert(v.end(), b.begin(), b.end());
      } else {
        v.insert(v.end(), 8, F);
      }
    }
    return v;
  };
  // Codes fill a column from top to bottom and go on at the top of the next. With height 2, the
  // literal run 04 80 40 20 10 puts 80 40 in the first column and 20 10 in the second.
  const LaCase cases[] = {
      {"a literal run crosses into the next column", 16, 2, 16, 2,
       {0x04, 0x80, 0x40, 0x20, 0x10}, cols({0x80, 0x40}, {0x20, 0x10})},
      {"a repeat run crosses into the next column", 16, 3, 16, 3, {0x82, 0x0F, 0x80, 0x04, 0xF0},
       cols({0x0F, 0x0F, 0xF0}, {0xF0, 0xF0, 0xF0})},
      {"a run past the last column is completed to its right", 8, 2, 16, 2, {0x83, 0xFF},
       cols({0xFF, 0xFF}, {0xFF})},
      {"codes of 0 rows", 8, 1, 8, 1, {0x00, 0x00, 0x80, 0x00, 0x12, 0x01, 0x3C}, rows({0x3C})},
      {"a stream cut short", 16, 2, 16, 2, {0x03, 0xFF, 0x01},
       {1, 1, 1, 1, 1, 1, 1, 1, F, F, F, F, F, F, F, F, 0, 0, 0, 0, 0, 0, 0, 1,
        F, F, F, F, F, F, F, F}},
  };
  version = 3;
  for (const LaCase& c : cases) {
    for (uint8_t key : {CLASSIC_KEY, (uint8_t)0}) {
      SCOPED_TRACE(std::string(c.name) + " key " + std::to_string(key));
      StreamFile sf(c.codes, key, 6);
      Canvas cv(c.canvas_w, c.canvas_h);
      lamask(sf.f, 6, cv.bmp, c.width, c.height);
      EXPECT_EQ(cv.pixels(c.canvas_w, c.canvas_h), c.expect);
    }
  }
}

TEST_F(MaskDecode, ColumnStreamOfZeroRowCodesEnds) {
  version = 3;
  Bytes idle;
  for (int i = 0; i < 20000; i++) writer::append(idle, {0x00, 0x00});
  // This code would paint a row of ones if the decoder got to it. The expected canvas is
  // untouched, so decoding has to give up within the 20000 empty codes before it.
  writer::append(idle, {0x01, 0xFF});
  StreamFile sf(idle, CLASSIC_KEY);
  Canvas cv(16, 4);
  lamask(sf.f, 0, cv.bmp, 16, 4);
  EXPECT_EQ(cv.pixels(16, 4), std::vector<int>(64, F));
}

// ---- round trips ------------------------------------------------------------

// Blobs, stripes, empty strips and noise.
Picture mask_picture(unsigned width, unsigned height, std::mt19937& rng) {
  Picture p;
  p.width = width;
  p.height = height;
  std::uniform_int_distribution<int> pct(0, 99);
  for (unsigned y = 0; y < height; y++)
    for (unsigned x = 0; x < width; x++) {
      // The strip number picks the pattern, in turns of four. Only the noise strips draw from rng,
      // so pictures of one size differ from each other in those strips alone.
      unsigned strip = x / 8;
      int v;
      if (strip % 4 == 1) v = 0;                                     // empty strip
      else if (strip % 4 == 2) v = (y / 5) % 2 ? (x % 3 == 0) : 1;   // long runs
      else if (strip % 4 == 3) v = pct(rng) < 50;                    // noise
      else v = (x + y) % 7 < 3;
      p.pixels.push_back((uint8_t)v);
    }
  return p;
}

// Starts from 0 and XORs 1 << p for each set pixel of plane p, so a canvas for new_mask must be
// filled with 0. canvas_w must be at least the picture's width, or pixels would land in the next
// row.
std::vector<int> expected_planes(const std::vector<Picture>& planes, unsigned canvas_w) {
  const Picture& p0 = planes[0];
  std::vector<int> v(canvas_w * p0.height, 0);
  for (size_t p = 0; p < planes.size(); p++)
    for (unsigned y = 0; y < p0.height; y++)
      for (unsigned x = 0; x < p0.width; x++)
        if (planes[p].at(x, y)) v[y * canvas_w + x] ^= 1 << p;
  return v;
}

TEST_F(MaskDecode, RoundTripStripMasks) {
  std::mt19937 rng(31);
  const int methods[] = {writer::MASK_SHORT, writer::MASK_LONG, writer::MASK_LITERAL,
                         writer::MASK_VARY};
  for (int v : {4, 5, 6, 7, 8, 9}) {
    for (int m : methods) {
      SCOPED_TRACE("version " + std::to_string(v) + " method " + std::to_string(m));
      version = (int8_t)v;
      // 77 columns make ten strips, the last with five columns of picture, which is why the canvas
      // is 80 wide. One count byte cannot cover 300 rows, so a strip needs several codes.
      Picture mask = mask_picture(8 * 9 + 5, 300, rng);  // codes longer than 255 rows
      Bytes coded = writer::encode_mask(mask, v, m);
      // A block with another tag follows the plane, so the decoder must stop at the tag and not at
      // the end of the file.
      if (v >= 8) writer::append(coded, writer::big_block("RMIH", {0, 0}));
      StreamFile sf(coded, v == 6 ? 0 : 0x69, 3);
      const unsigned cw = 80;
      Canvas cv((int)cw, 300, 8, 0);
      new_mask(sf.f, 3, cv.bmp, (int)mask.width, 300);
      EXPECT_EQ(cv.pixels((int)cw, 300), expected_planes({mask}, cw));
    }
  }
}

TEST_F(MaskDecode, RoundTripMoreStripsThanOneTableSlice) {
  // 300 strips: the strip table is read in several pieces.
  std::mt19937 rng(35);
  // The table takes 600 bytes in each plane. The second plane shows that the chain is still
  // followed correctly after a long table.
  std::vector<Picture> planes = {mask_picture(8 * 300, 4, rng), mask_picture(8 * 300, 4, rng)};
  version = 9;
  StreamFile sf(writer::encode_mask_planes(planes), DISK_KEY);
  Canvas cv(8 * 300, 4, 8, 0);
  new_mask(sf.f, 0, cv.bmp, 8 * 300, 4);
  EXPECT_EQ(cv.pixels(8 * 300, 4), expected_planes(planes, 8 * 300));
}

TEST_F(MaskDecode, RoundTripPlanes) {
  std::mt19937 rng(32);
  std::vector<Picture> planes;
  for (int p = 0; p < 4; p++) planes.push_back(mask_picture(64, 50, rng));
  for (int v : {8, 9}) {
    SCOPED_TRACE(v);
    version = (int8_t)v;
    Bytes coded = writer::encode_mask_planes(planes);
    writer::append(coded, writer::big_block("OBCD", {0, 0, 0}));
    StreamFile sf(coded, DISK_KEY);
    Canvas cv(64, 50, 8, 0);
    new_mask(sf.f, 0, cv.bmp, 64, 50);
    EXPECT_EQ(cv.pixels(64, 50), expected_planes(planes, 64));
  }
}

TEST_F(MaskDecode, RoundTripColumnStream) {
  std::mt19937 rng(33);
  version = 3;
  for (int m : {(int)writer::MASK_SHORT, (int)writer::MASK_LONG, (int)writer::MASK_LITERAL,
                (int)writer::MASK_VARY}) {
    SCOPED_TRACE(m);
    // 59 columns need eight byte columns of 140 rows, and runs may cross from one to the next. The
    // canvas starts as FILL, so the zeros expected in columns 59 to 63 show that the last byte
    // column is written whole.
    Picture mask = mask_picture(8 * 7 + 3, 140, rng);
    StreamFile sf(writer::encode_lamask(mask, m), CLASSIC_KEY, 1);
    Canvas cv(64, 140);
    lamask(sf.f, 1, cv.bmp, (int)mask.width, 140);
    EXPECT_EQ(cv.pixels(64, 140), expected_planes({mask}, 64));
  }
}

TEST_F(MaskDecode, PictureWithItsMaskBehind) {
  // Version 6 objects: the picture's first word leads to the mask.
  std::mt19937 rng(34);
  version = 6;
  Picture pic;
  pic.width = 32;
  pic.height = 16;
  for (unsigned i = 0; i < 32 * 16; i++) pic.pixels.push_back((uint8_t)(i / 7));
  Picture mask = mask_picture(32, 16, rng);
  Bytes both = writer::attach_mask(writer::encode_indy(pic), writer::encode_mask(mask, 6));
  StreamFile sf(both, 0, 50);
  long p = sf.start;
  unsigned l = lucas_read_int(sf.f);
  // Reading the word moved the file position, and indy_decode takes no offset, so the file must go
  // back to the start of the picture.
  fseek(sf.f, p, SEEK_SET);
  Canvas image(32, 16), bits(32, 16, 8, 0);
  indy_decode(sf.f, image.bmp, 32, 16);
  // The word counts from the picture's start, while new_mask wants a position in the file, hence p
  // + l.
  new_mask(sf.f, (int32_t)(p + l), bits.bmp, 32, 16);
  EXPECT_EQ(image.pixels(32, 16), std::vector<int>(pic.pixels.begin(), pic.pixels.end()));
  EXPECT_EQ(bits.pixels(32, 16), expected_planes({mask}, 32));
}

// ---- damaged streams ----------------------------------------------------------

TEST_F(MaskDecode, DamagedStreamsEnd) {
  std::mt19937 rng(9);
  std::vector<Picture> planes;
  for (int p = 0; p < 3; p++) planes.push_back(mask_picture(64, 40, rng));
  struct Kind {
    int version;
    Bytes coded;
  } kinds[] = {
      {8, writer::encode_mask_planes(planes)},
      {5, writer::encode_mask(planes[0], 5)},
      {3, writer::encode_lamask(planes[0])},
  };
  for (const Kind& k : kinds) {
    version = (int8_t)k.version;
    std::vector<Bytes> streams;
    // Each stream is tried as prefixes of several lengths and then at full length with damaged
    // bytes.
    for (size_t n : cut_lengths(k.coded.size(), rng))
      streams.emplace_back(k.coded.begin(), k.coded.begin() + (long)n);
    for (Bytes& b : flipped(k.coded, rng, 40)) streams.push_back(b);
    for (const Bytes& b : streams) {
      StreamFile sf(b, 0x69);
      // The canvas is larger than the 64x40 picture, leaving room for runs that pass its edge. No
      // picture is compared: the decoder has to return and leave solid drawing behind.
      Canvas cv(80, 48, 8, 0);
      if (k.version == 3)
        lamask(sf.f, 0, cv.bmp, 64, 40);
      else
        new_mask(sf.f, 0, cv.bmp, 64, 40);
      putpixel(cv.bmp, 0, 0, 9);
      putpixel(cv.bmp, 0, 0, 9);
      ASSERT_EQ(cv.at(0, 0), 9) << "drawing mode left as XOR";
    }
  }
}

}  // namespace
