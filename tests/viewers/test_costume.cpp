// The costume decoder and walk: pictures encoded by the writer decode to
// exactly their pixels in every file version and format; the walk's rules
// for empty and too-close entries; particular code bytes.
#include <allegro.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gamedata/game.h"
#include "rooms/room.h"
#include "viewer_fixture.h"
#include "viewers/costume.h"
#include "writer/enc_costume.h"

using namespace viewer_test;
using writer::CostumeDesc;
using writer::Picture;

namespace {

// A picture of random runs (some longer than one code byte holds, some
// longer than 255) in the colours the format has.
Picture random_picture(std::mt19937& rng, int version, uint8_t format) {
  Picture p;
  bool two_bit = format == 0x57;
  unsigned colours = two_bit ? 4 : (format & 1) ? 32 : 16;
  p.width = (two_bit || version <= 2) ? 8 * (1 + rng() % 4) : 1 + rng() % 40;
  p.height = 1 + rng() % 40;
  p.pixels.assign(p.width * p.height, 0);
  if (two_bit) {
    // Rows of four two-pixel values; rows often repeat the one above.
    for (unsigned x0 = 0; x0 < p.width; x0 += 8)
      for (unsigned y = 0; y < p.height; y++) {
        bool same = y > 0 && rng() % 3 != 0;
        for (unsigned k = 0; k < 4; k++) {
          uint8_t v = same ? p.at(x0 + 2 * k, y - 1) : (uint8_t)(rng() % 4);
          p.pixels[y * p.width + x0 + 2 * k] = v;
          p.pixels[y * p.width + x0 + 2 * k + 1] = v;
        }
      }
    return p;
  }
  size_t n = p.pixels.size(), i = 0;
  while (i < n) {
    unsigned kind = rng() % 4;
    size_t run = kind == 0 ? 1 + rng() % 3 : kind == 1 ? 4 + rng() % 20 : kind == 2 ? 1 : 100 + rng() % 300;
    uint8_t colour = (uint8_t)(rng() % colours);
    for (size_t k = 0; k < run && i < n; k++, i++) {
      unsigned x = (unsigned)(i / p.height), y = (unsigned)(i % p.height);
      p.pixels[y * p.width + x] = colour;
    }
  }
  return p;
}

struct Opened {
  OpenResource file;
  CostumeLayout cl;
  Opened(const writer::Bytes& data, int version, size_t trailer = 300)
      : file(wrap_resource(data, version), game_key(version), trailer) {
    uint32_t length = located_length(wrap_resource(data, version), version);
    EXPECT_TRUE(costume_layout(fin, length, &cl));
  }
};

// The entries of the table that the walk shows.
std::vector<unsigned> shown_entries(const CostumeLayout& cl) {
  std::vector<unsigned> shown;
  for (unsigned j = 0; j < cl.entries; j++)
    if (costume_entry(fin, cl, j)) shown.push_back(j);
  return shown;
}

int expected_index(const CostumeDesc& d, int version, uint8_t value) {
  if (d.format == 0x57 || version <= 5) return value;
  return d.palette[value];
}

struct RoundTrip {
  int version;
  uint8_t format;
  bool small_header;
  bool long_runs;
};

class CostumeRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

}  // namespace

// Every picture named by the table decodes to exactly its pixels, through
// the costume palette from version 6 on; empty entries are passed over.
TEST_P(CostumeRoundTrip, PicturesDecodeToWhatWasEncoded) {
  const RoundTrip t = GetParam();
  VersionScope scope(t.version);
  std::mt19937 rng(1000 + t.version * 7 + t.format);
  CostumeDesc d;
  d.format = t.format;
  d.small_header = t.small_header;
  d.long_runs = t.long_runs;
  for (int i = 0; i < 32; i++) d.palette[i] = (uint8_t)(rng() % 256);
  for (int k = 0; k < 3; k++) d.pictures.push_back(random_picture(rng, t.version, t.format));
  d.table = {0, -1, 1, 2, -1};

  Opened o(writer::encode_costume(d, t.version), t.version);
  ASSERT_EQ(o.cl.entries, 5u);
  EXPECT_EQ(shown_entries(o.cl), (std::vector<unsigned>{0, 2, 3}));

  const unsigned picture_of_entry[] = {0, 0, 1, 2, 0};
  for (unsigned j : {0u, 2u, 3u}) {
    const Picture& p = d.pictures[picture_of_entry[j]];
    int w = 0, h = 0;
    ASSERT_TRUE(costume_size(fin, o.cl, costume_entry(fin, o.cl, j), &w, &h));
    ASSERT_EQ(w, (int)p.width) << "entry " << j;
    ASSERT_EQ(h, (int)p.height) << "entry " << j;
    Bitmap8 bmp(w, h, 0xEE);
    int fw, fh;
    ASSERT_TRUE(costume_frame(fin, o.cl, j, bmp.bmp, &fw, &fh));
    EXPECT_EQ(fw, w);
    EXPECT_EQ(fh, h);
    int wrong = 0;
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        if (bmp.at(x, y) != expected_index(d, t.version, p.at(x, y)) && wrong++ < 5)
          ADD_FAILURE() << "entry " << j << " pixel " << x << "," << y << ": " << bmp.at(x, y)
                        << " instead of " << expected_index(d, t.version, p.at(x, y));
    EXPECT_EQ(wrong, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryVersionAndFormat, CostumeRoundTrip,
    ::testing::Values(RoundTrip{1, 0x57, true, false}, RoundTrip{1, 0x58, true, false},
                      RoundTrip{2, 0x57, true, false}, RoundTrip{2, 0x59, true, true},
                      RoundTrip{3, 0x58, true, false}, RoundTrip{3, 0x57, true, false},
                      RoundTrip{4, 0x59, true, false}, RoundTrip{4, 0x60, true, true},
                      RoundTrip{5, 0x58, true, false}, RoundTrip{5, 0x61, true, false},
                      RoundTrip{6, 0x58, true, false}, RoundTrip{6, 0x59, true, true},
                      RoundTrip{6, 0x57, true, false}, RoundTrip{7, 0x60, true, false},
                      RoundTrip{7, 0xD9, true, false}, RoundTrip{8, 0x58, true, false},
                      RoundTrip{8, 0x61, false, false}, RoundTrip{8, 0x57, false, false},
                      RoundTrip{9, 0x59, true, false}, RoundTrip{9, 0xE0, true, true}),
    [](const ::testing::TestParamInfo<RoundTrip>& i) {
      char name[64];
      snprintf(name, sizeof name, "v%d_%02X%s%s", i.param.version, i.param.format,
               i.param.small_header ? "" : "_bare", i.param.long_runs ? "_long" : "");
      return std::string(name);
    });

namespace {

// Costumes whose unused parts have table offset 0, in every file version.
struct UnusedParts {
  const char* what;
  uint16_t unused;     // parts whose offset is 0 (bit i: part i)
  unsigned gap;        // bytes between the header and the table
  bool pictures;       // false: no part in use, so no pictures
};
const UnusedParts UNUSED_PARTS[] = {
    {"parts_2_to_15_unused", 0xFFFC, 0, true},
    {"parts_2_to_15_unused_other_parity", 0xFFFC, 1, true},
    {"part_0_unused", 0x0001, 0, true},
    {"only_part_0_in_use", 0xFFFE, 1, true},
    {"one_part_in_use_other_parity", 0xFFF7, 1, true},
    {"no_part_in_use", 0xFFFF, 0, false},
};

class CostumeUnusedParts : public ::testing::TestWithParam<int> {};

}  // namespace

// The table starts at the smallest non-zero offset, whatever its parity, and
// is numbered from there: the walk shows exactly the pictures written, each
// decoded to its pixels, and nothing of the header or the pictures' bodies.
TEST_P(CostumeUnusedParts, OnlyTheRealPicturesAreShown) {
  const int v = GetParam();
  VersionScope scope(v);
  const uint8_t format = v <= 2 ? 0x57 : v % 2 ? 0x59 : 0x60;
  for (const UnusedParts& c : UNUSED_PARTS) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(77 + v);
    CostumeDesc d;
    d.format = format;
    d.unused_parts = c.unused;
    d.table_gap = c.gap;
    for (int i = 0; i < 32; i++) d.palette[i] = (uint8_t)(rng() % 256);
    for (int k = 0; k < 3; k++) d.pictures.push_back(random_picture(rng, v, format));
    d.table = {-1, 0, -1, 1, 2, 1};
    writer::Bytes data = writer::encode_costume(d, v);
    Opened o(data, v);
    if (!c.pictures) {
      EXPECT_EQ(o.cl.entries, 0u);
      EXPECT_TRUE(shown_entries(o.cl).empty());
      continue;
    }
    const long table = writer::costume_picture_offset(d, v, 0) - 2 * (long)d.table.size();
    EXPECT_EQ((long)o.cl.table, table);
    EXPECT_EQ(o.cl.table % 2, v == 3 || v == 4 ? 1u - c.gap : c.gap);
    ASSERT_EQ(o.cl.entries, d.table.size());
    ASSERT_EQ(shown_entries(o.cl), (std::vector<unsigned>{1, 3, 4, 5}));
    for (unsigned j : {1u, 3u, 4u, 5u}) {
      const Picture& p = d.pictures[d.table[j]];
      EXPECT_EQ((long)costume_entry(fin, o.cl, j), writer::costume_picture_offset(d, v, d.table[j]));
      Bitmap8 bmp(p.width, p.height, 0xEE);
      int w = 0, h = 0;
      ASSERT_TRUE(costume_frame(fin, o.cl, j, bmp.bmp, &w, &h)) << "entry " << j;
      ASSERT_EQ(w, (int)p.width);
      ASSERT_EQ(h, (int)p.height);
      int wrong = 0;
      for (unsigned y = 0; y < p.height; y++)
        for (unsigned x = 0; x < p.width; x++)
          wrong += bmp.at(x, y) != expected_index(d, v, p.at(x, y));
      EXPECT_EQ(wrong, 0) << "entry " << j;
      EXPECT_TRUE(costume_decode(fin, o.cl, costume_entry(fin, o.cl, j), bmp.bmp));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, CostumeUnusedParts, ::testing::Range(1, 10),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return "v" + std::to_string(i.param);
                         });

namespace {

// A version 5 costume written byte by byte: 16 colours unless `format` says
// otherwise, the table at offset `min`, then `body`. Offsets count from the
// small block's start, 6 bytes before the header fields.
struct RawCostume {
  uint8_t format = 0x58;
  std::vector<unsigned> table;
  writer::Bytes body;  // pictures, starting right after the table
  unsigned min() const { return 6 + 2 + ((format & 1) ? 32 : 16) + 2 + 32; }
  writer::Bytes data() const {
    writer::Bytes b;
    writer::put8(b, 0);
    writer::put8(b, format);
    for (int i = 0; i < ((format & 1) ? 32 : 16); i++) writer::put8(b, i + 100);
    writer::put16(b, 0);
    for (int i = 0; i < 16; i++) writer::put16(b, min());
    for (unsigned v : table) writer::put16(b, v);
    writer::append(b, body);
    return b;
  }
};

// A picture of version 3 and later: width, height, the skipped bytes, codes.
writer::Bytes picture(unsigned w, unsigned h, const writer::Bytes& codes, unsigned skip = 8) {
  writer::Bytes b;
  writer::put16(b, w);
  writer::put16(b, h);
  for (unsigned i = 0; i < skip; i++) writer::put8(b, 0);
  writer::append(b, codes);
  return b;
}

}  // namespace

// Entries closer than a picture header are no pictures; the last entry is
// judged against the costume's length.
TEST(CostumeWalk, EntriesTooCloseToTheNextAreNoPictures) {
  VersionScope scope(5);
  struct Case {
    uint8_t format;
    unsigned gap;         // bytes from entry 0's picture to entry 1's
    unsigned tail;        // bytes after entry 1's picture start
    std::vector<unsigned> shown;
  };
  const Case cases[] = {
      {0x58, 12, 40, {1}},     // 12 apart: entry 0 is passed over
      {0x58, 13, 40, {0, 1}},  // 13 apart: shown
      {0x60, 14, 40, {1}},     // long headers: 14 apart passed over
      {0x60, 15, 40, {0, 1}},
      // The last entry stands at L - 13 (L - 15): too close to the end.
      {0x58, 20, 13, {0}},
      {0x58, 20, 14, {0, 1}},
      {0x60, 20, 15, {0}},
      {0x60, 20, 16, {0, 1}},
  };
  for (const Case& c : cases) {
    RawCostume rc;
    rc.format = c.format;
    unsigned p0 = rc.min() + 4;
    rc.table = {p0, p0 + c.gap};
    // The resource's length L is the small block's: 6 + data. The last
    // picture starts at p0 + gap; tail bytes follow it.
    rc.body.assign(c.gap + c.tail, 0x01);
    Opened o(rc.data(), 5);
    ASSERT_EQ(o.cl.entries, 2u);
    EXPECT_EQ(o.cl.length, 6 + rc.data().size());
    EXPECT_EQ(shown_entries(o.cl), c.shown) << "format " << (int)c.format << " gap " << c.gap
                                            << " tail " << c.tail;
  }
}

// Zero entries are passed over; an entry followed by a smaller one (a zero
// entry, or an earlier picture) counts as a picture.
TEST(CostumeWalk, ZeroEntriesAndDescendingOffsets) {
  VersionScope scope(5);
  RawCostume rc;
  unsigned p0 = rc.min() + 2 * 6;
  rc.table = {0, p0, 0, p0 + 20, p0, 0};
  rc.body.assign(60, 0x01);
  Opened o(rc.data(), 5);
  ASSERT_EQ(o.cl.entries, 6u);
  EXPECT_EQ(shown_entries(o.cl), (std::vector<unsigned>{1, 3, 4}));
}

// A table of more than 256 entries is walked to its end.
TEST(CostumeWalk, TablesLongerThan256EntriesAreWalkedInFull) {
  VersionScope scope(6);
  CostumeDesc d;
  d.format = 0x58;
  Picture dot;
  dot.width = dot.height = 1;
  dot.pixels = {5};
  d.pictures.assign(300, dot);
  Opened o(writer::encode_costume(d, 6), 6);
  ASSERT_EQ(o.cl.entries, 300u);
  EXPECT_EQ(shown_entries(o.cl).size(), 300u);
  EXPECT_NE(costume_entry(fin, o.cl, 299), 0u);
}

// A costume whose last picture's codes run on far past the first stretch of
// bytes read into memory: the walk reads on in stretches and every pixel
// comes out as encoded, the pictures before it too, and its selection is
// the same as for a costume of the first stretch alone.
TEST(CostumeWalk, PicturesPastTheFirstStretchReadDecodeWhole) {
  VersionScope scope(6);
  CostumeDesc d;
  d.format = 0x58;
  for (int i = 0; i < 16; i++) d.palette[i] = (uint8_t)(40 + i);
  Picture small, big;
  small.width = 3;
  small.height = 2;
  small.pixels = {1, 2, 3, 4, 5, 6};
  // Every pixel another colour than the one above it: one code byte each.
  big.width = 1200;
  big.height = 300;
  for (unsigned y = 0; y < big.height; y++)
    for (unsigned x = 0; x < big.width; x++) big.pixels.push_back((uint8_t)((x * 7 + y) % 2 ? 9 : 2 + x % 5));
  d.pictures = {small, big};
  d.table = {0, 1};
  Opened o(writer::encode_costume(d, 6), 6);
  CostumeBytes bytes;
  costume_bytes(fin, o.cl, &bytes);
  ASSERT_LT(bytes.bytes.size(), (size_t)big.width * big.height * 9 / 10) << "the first stretch holds it all";
  CostumeSelection sel;
  costume_selection(bytes, o.cl, &sel);
  ASSERT_EQ(sel.pictures.size(), 2u);
  EXPECT_EQ(sel.skipped, 0u);
  EXPECT_FALSE(sel.cut);
  for (size_t k = 0; k < 2; k++) {
    const Picture& p = d.pictures[k];
    Bitmap8 bmp((int)p.width, (int)p.height, 0xEE);
    EXPECT_TRUE(costume_decode(bytes, o.cl, sel.pictures[k].offset, bmp.bmp));
    int wrong = 0;
    for (unsigned y = 0; y < p.height; y++)
      for (unsigned x = 0; x < p.width; x++) wrong += bmp.at((int)x, (int)y) != d.palette[p.at(x, y)];
    EXPECT_EQ(wrong, 0) << "picture " << k;
  }
  EXPECT_GT(bytes.bytes.size(), (size_t)big.width * big.height * 9 / 10);
}

// Particular code bytes, in 8-bit bitmaps (palette indices) and through the
// palettes the versions show.
TEST(CostumeCodes, RunsColoursAndEscapes) {
  struct Case {
    int version;
    uint8_t format;
    writer::Bytes codes;
    unsigned pixels;  // painted down column 0 of a 1-wide picture
    int colour;       // costume colour
  };
  const Case cases[] = {
      {5, 0x58, {0x33}, 3, 3},         // 3 pixels of colour 3
      {6, 0x58, {0x33}, 3, 3},         // the same through the palette
      {5, 0x58, {0x30, 0x05}, 5, 3},   // run length from the next byte
      {5, 0x58, {0x30, 0x00, 0x32}, 2, 3},  // an escape to 0 paints nothing
      {5, 0x59, {0xF9}, 1, 31},        // 32 colours: 1 pixel of colour 31
      {7, 0x59, {0xF8, 0x06}, 6, 31},  // and an escaped run of 6
  };
  for (const Case& c : cases) {
    VersionScope scope(c.version);
    for (int i = 0; i < 256; i++) room.vga_pal[i] = {(uint8_t)i, (uint8_t)(255 - i), 77, 0};
    RawCostume rc;
    rc.format = c.format;
    rc.table = {rc.min() + 2};  // one entry, the picture right after it
    unsigned skip = (c.format & 0x7F) > 0x5F ? 10 : 8;
    rc.body = picture(1, 8, c.codes, skip);
    rc.body.resize(rc.body.size() + 20, 0);
    writer::Bytes data = rc.data();
    Opened o(data, c.version);
    ASSERT_EQ(shown_entries(o.cl), (std::vector<unsigned>{0}))
        << o.cl.entries << " " << o.cl.table << " " << o.cl.length << " " << costume_entry(fin, o.cl, 0);
    uint32_t p1 = costume_entry(fin, o.cl, 0);
    int expect_index = c.version >= 6 ? 100 + c.colour : c.colour;
    Bitmap8 bmp(1, 8, 0xEE);
    costume_decode(fin, o.cl, p1, bmp.bmp);
    BITMAP* b16 = create_bitmap_ex(16, 1, 8);
    clear_to_color(b16, 0x1234);
    costume_decode(fin, o.cl, p1, b16);
    int expect_colour;
    if (c.version <= 5) {
      const PalEntry& e = ega_pal[c.colour];
      expect_colour = makecol16(e.r * 4, e.g * 4, e.b * 4);
    } else {
      const PalEntry& e = room.vga_pal[expect_index];
      expect_colour = makecol16(e.r, e.g, e.b);
    }
    for (unsigned y = 0; y < 8; y++) {
      EXPECT_EQ(bmp.at(0, y), y < c.pixels ? expect_index : 0xEE) << "v" << c.version << " row " << y;
      EXPECT_EQ(getpixel(b16, 0, y), y < c.pixels ? expect_colour : 0x1234);
    }
    destroy_bitmap(b16);
  }
}

// A two-bit picture of version 1 with width byte 3 is 24 pixels wide,
// painted as three 8-pixel columns; repeated rows come from one byte.
TEST(CostumeCodes, TwoBitPictureOfVersion1) {
  VersionScope scope(1);
  // Version 1: base 4 bytes into the resource, header fields at the base;
  // 8 table offsets. Data starts 2 bytes before the base.
  writer::Bytes data = {0, 0};  // the two bytes between length word and base
  unsigned min = 2 + 2 + 16;
  writer::put8(data, 0);
  writer::put8(data, 0x57);
  writer::put16(data, 0);
  for (int i = 0; i < 8; i++) writer::put16(data, min);
  writer::put16(data, min + 2);  // the table: one entry
  writer::put8(data, 3);         // width byte: 24 pixels
  writer::put8(data, 2);         // height
  for (int i = 0; i < 4; i++) writer::put8(data, 0);
  // Column 0: two literal rows; column 1: one row byte for two rows;
  // column 2: a zero count (no rows), then a literal pair.
  const uint8_t codes[] = {0x02, 0xE4, 0x1B, 0x82, 0x55, 0x00, 0x02, 0xFF, 0x00};
  for (uint8_t b : codes) writer::put8(data, b);
  data.resize(data.size() + 16, 0);
  Opened o(data, 1);
  ASSERT_EQ(o.cl.entries, 1u);
  int w, h;
  ASSERT_TRUE(costume_size(fin, o.cl, costume_entry(fin, o.cl, 0), &w, &h));
  EXPECT_EQ(w, 24);
  EXPECT_EQ(h, 2);
  Bitmap8 bmp(24, 2, 0xEE);
  ASSERT_TRUE(costume_frame(fin, o.cl, 0, bmp.bmp, &w, &h));
  // 0xE4 = 11 10 01 00: values 3, 2, 1, 0 from the left, two pixels each.
  const int row0[24] = {3, 3, 2, 2, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3};
  const int row1[24] = {0, 0, 1, 1, 2, 2, 3, 3, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int x = 0; x < 24; x++) {
    EXPECT_EQ(bmp.at(x, 0), row0[x]) << "x " << x;
    EXPECT_EQ(bmp.at(x, 1), row1[x]) << "x " << x;
  }
}

// A run that passes the last column is completed beyond it: into a larger
// bitmap the overflow shows, so the viewer's clipping is what drops it.
TEST(CostumeCodes, RunPastTheLastColumnContinuesBeyondIt) {
  VersionScope scope(5);
  RawCostume rc;
  rc.table = {rc.min() + 2};  // one entry, the picture right after it
  rc.body = picture(2, 2, {0x15});  // 5 pixels of colour 1 in a 2 by 2 picture
  rc.body.resize(rc.body.size() + 20, 0);
  Opened o(rc.data(), 5);
  Bitmap8 bmp(4, 4, 0xEE);
  costume_decode(fin, o.cl, costume_entry(fin, o.cl, 0), bmp.bmp);
  EXPECT_EQ(bmp.at(0, 0), 1);
  EXPECT_EQ(bmp.at(1, 1), 1);
  EXPECT_EQ(bmp.at(2, 0), 1);   // the fifth pixel, beyond the picture
  EXPECT_EQ(bmp.at(2, 1), 0xEE);
}

// The decoder tells whether the codes filled the picture: codes that end at
// the end of the costume before the last column, or an escape whose length
// byte is missing, leave it unfilled.
TEST(CostumeCodes, CodesEndingBeforeTheLastColumnLeaveThePictureUnfilled) {
  VersionScope scope(5);
  struct Case {
    const char* what;
    writer::Bytes codes;
    bool filled;
  };
  const Case cases[] = {
      {"two runs fill 2 by 2", {0x12, 0x22}, true},
      {"one run of 5 overfills", {0x15}, true},
      {"one run of 3 falls short", {0x13}, false},
      {"an escape without its length", {0x12, 0x20}, false},
  };
  for (const Case& c : cases) {
    RawCostume rc;
    rc.table = {rc.min() + 2};
    rc.body = picture(2, 2, c.codes);  // the costume ends with the codes
    OpenResource file(wrap_resource(rc.data(), 5), game_key(5), 300);
    CostumeLayout cl;
    ASSERT_TRUE(costume_layout(fin, located_length(wrap_resource(rc.data(), 5), 5), &cl));
    Bitmap8 bmp(4, 4, 0xEE);
    EXPECT_EQ(costume_decode(fin, cl, rc.min() + 2, bmp.bmp), c.filled) << c.what;
  }
}

// Version 8: with a "CO" header inside the block, offsets count from it;
// without, from 6 bytes before the header fields. The same pictures decode
// in both.
TEST(CostumeLayoutTest, Version8BaseDependsOnTheSmallHeader) {
  VersionScope scope(8);
  CostumeDesc d = writer::demo_costume(8);
  for (bool small : {true, false}) {
    d.small_header = small;
    writer::Bytes data = writer::encode_costume(d, 8);
    EXPECT_EQ(data[4] == 'C' && data[5] == 'O', small);
    Opened o(data, 8);
    EXPECT_EQ(o.cl.base, o.file.at + (small ? 8 : 2));
    EXPECT_EQ(o.cl.length, data.size());
    EXPECT_EQ(shown_entries(o.cl), (std::vector<unsigned>{0, 2, 3}));
    int w, h;
    Bitmap8 bmp(16, 24);
    ASSERT_TRUE(costume_frame(fin, o.cl, 3, bmp.bmp, &w, &h));
    EXPECT_EQ(bmp.at(12, 20), d.palette[d.pictures[2].at(12, 20)]);
  }
}

// Versions 8 and 9: the offsets count from 8 bytes into the block after a
// small "CO" header, from 2 bytes into it, or from the end of the block
// header; whichever the costume uses, the base whose header is consistent
// is taken, and every picture decodes to its pixels.
TEST(CostumeLayoutTest, Versions8And9TakeTheBaseWhoseHeaderIsConsistent) {
  using Base = CostumeDesc::BigBase;
  const struct {
    Base base;
    long base_at, header_at;  // from the block's start
  } forms[] = {{CostumeDesc::BIG_CO, 8, 14}, {CostumeDesc::BIG_TWO_IN, 2, 8}, {CostumeDesc::BIG_AFTER_HEADER, 8, 8}};
  for (int v : {8, 9})
    for (const auto& form : forms)
      for (uint8_t format : {0x58, 0x61, 0x57}) {
        SCOPED_TRACE("version " + std::to_string(v) + " base " + std::to_string(form.base_at) + " header " +
                     std::to_string(form.header_at) + " format " + std::to_string(format));
        VersionScope scope(v);
        std::mt19937 rng(500 + v * 16 + form.base + format);
        CostumeDesc d;
        d.format = format;
        d.big_base = form.base;
        for (int i = 0; i < 32; i++) d.palette[i] = (uint8_t)(rng() % 256);
        for (int k = 0; k < 3; k++) d.pictures.push_back(random_picture(rng, v, format));
        d.table = {0, -1, 1, 2};
        Opened o(writer::encode_costume(d, v), v);
        EXPECT_EQ(o.cl.base, o.file.at + form.base_at);
        EXPECT_EQ(o.cl.header, o.file.at + form.header_at);
        EXPECT_STREQ(o.cl.refusal, "");
        ASSERT_EQ(shown_entries(o.cl), (std::vector<unsigned>{0, 2, 3}));
        const unsigned picture_of_entry[] = {0, 0, 1, 2};
        for (unsigned j : {0u, 2u, 3u}) {
          const Picture& p = d.pictures[picture_of_entry[j]];
          Bitmap8 bmp((int)p.width, (int)p.height, 0xEE);
          int w = 0, h = 0;
          ASSERT_TRUE(costume_frame(fin, o.cl, j, bmp.bmp, &w, &h));
          ASSERT_EQ(w, (int)p.width);
          ASSERT_EQ(h, (int)p.height);
          int wrong = 0;
          for (unsigned y = 0; y < p.height; y++)
            for (unsigned x = 0; x < p.width; x++) wrong += bmp.at((int)x, (int)y) != expected_index(d, v, p.at(x, y));
          EXPECT_EQ(wrong, 0) << "entry " << j;
        }
      }
}

// When no base gives a consistent header the first is kept: the block
// header's end in version 9, the "CO" header in version 8 when it is there.
TEST(CostumeLayoutTest, WithoutAConsistentHeaderTheFirstBaseIsKept) {
  for (int v : {8, 9}) {
    VersionScope scope(v);
    CostumeDesc d = writer::demo_costume(v);
    d.format = 0x37;  // no costume format: no base is consistent
    d.big_base = CostumeDesc::BIG_CO;
    Opened o(writer::encode_costume(d, v), v);
    EXPECT_EQ(o.cl.base, o.file.at + 8) << "version " << v;
    EXPECT_EQ(o.cl.header, o.file.at + (v == 8 ? 14 : 8)) << "version " << v;
    EXPECT_EQ(o.cl.entries, 0u);
  }
}

// Catalogue entries that are no costume: a format byte that is no costume
// format (from version 3 on; the costumes of versions 1 and 2 are not told
// by it) or a table offset past the costume's end. They have no entries and
// say why; the costume formats with and without bit 7 pass.
TEST(CostumeKind, EntriesThatAreNoCostumeSayWhy) {
  // Where the table offsets lie in the data the writer makes (versions 1 to
  // 7, 16 colours from version 5 on): after the bytes before the header
  // fields, the two first bytes, the palette, version 3 and 4's extra byte
  // and a word.
  auto offsets_at = [](int v) { return v <= 2 ? 6 : v <= 4 ? 7 : 20; };
  struct Case {
    int version;
    uint8_t format;
    int offset;  // >= 0: a value for table offset 3, from the costume's end (0: at the end)
    const char* refusal;
  } cases[] = {
      {4, 0x37, -1, "no costume (format byte 0x37)"},
      {6, 0xB7, -1, "no costume (format byte 0xB7)"},
      {8, 0x62, -1, "no costume (format byte 0x62)"},
      {9, 0x00, -1, "no costume (format byte 0x00)"},
      {1, 0x37, -1, ""},  // versions 1 and 2: not told by the format byte
      {2, 0x13, -1, ""},
      {4, 0x58, -1, ""},
      {5, 0xD9, -1, ""},
      {7, 0xE0, -1, ""},
      {8, 0xE1, -1, ""},
      {9, 0xD7, -1, ""},
      {4, 0x61, 0, "no costume (a table offset past its end)"},
      {1, 0x58, 0, "no costume (a table offset past its end)"},
      {6, 0x58, 0, "no costume (a table offset past its end)"},
      {4, 0x61, 1, ""},  // the last byte of the costume
      {6, 0x58, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + " format " + std::to_string(c.format) + " offset " +
                 std::to_string(c.offset));
    VersionScope scope(c.version);
    CostumeDesc d = writer::demo_costume(c.version);
    d.format = c.format;
    writer::Bytes data = writer::encode_costume(d, c.version);
    if (c.offset >= 0) {
      // The costume's length from its base: what the locator returns less
      // the bytes before the base.
      const long from_base = (long)located_length(wrap_resource(data, c.version), c.version) -
                             (c.version <= 2 ? 4 : 0);
      writer::set16(data, (size_t)offsets_at(c.version) + 6, (unsigned)(from_base - c.offset));
    }
    Opened o(data, c.version);
    EXPECT_STREQ(o.cl.refusal, c.refusal);
    if (c.refusal[0]) {
      EXPECT_EQ(o.cl.entries, 0u);
      EXPECT_TRUE(shown_entries(o.cl).empty());
    } else {
      EXPECT_EQ(shown_entries(o.cl).size(), 3u);
    }
  }
}
