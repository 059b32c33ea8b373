// Character-cell pictures of versions 1 and 2: old_decode and the painters.
#include <allegro.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "codecs/codecs.h"
#include "codecs/ega_support.h"
#include "gamedata/view.h"
#include "rooms/room.h"
#include "writer/enc_cells.h"

using namespace codec_test;

namespace {

// ---- old_decode --------------------------------------------------------------

struct DecodeCase {
  const char* name;
  const char* stream;
  unsigned length, capacity;
  const char* expect;  // the bytes stored, from the table's start
  long used;           // bytes taken from the file
};

const DecodeCase kDecodeCases[] = {
    {"table repeat 0xA4 stores t1 five times", "11 22 33 44 A4", 5, 64, "22 22 22 22 22", 5},
    {"table repeat 0xE0 stores t3 once", "11 22 33 44 E0", 1, 64, "44", 5},
    {"repeat 0x42 stores its byte three times", "11 22 33 44 42 7E", 3, 64, "7E 7E 7E", 6},
    {"literal 0x01 stores the next two bytes", "11 22 33 44 01 AB CD", 2, 64, "AB CD", 7},
    {"codes of every kind in a row", "11 22 33 44 01 AB CD 42 7E 80 E0", 7, 64,
     "AB CD 7E 7E 7E 11 44", 11},
    {"the longest codes", "11 22 33 44 7F 5A 9F", 96, 128,
     "5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A "
     "5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A 5A "
     "5A 5A 5A 5A 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 "
     "11 11 11 11 11 11",
     7},
    {"the last run goes past the length", "11 22 33 44 47 99", 3, 64,
     "99 99 99 99 99 99 99 99", 6},
    {"no code after the length is reached", "11 22 33 44 41 99 41 88", 2, 64, "99 99", 6},
    {"length 0 reads the table only", "11 22 33 44 41 99", 0, 64, "", 4},
    {"a run is cut at the capacity", "11 22 33 44 47 99", 8, 5, "99 99 99 99 99", 6},
    {"literal bytes beyond the capacity are read, not stored",
     "11 22 33 44 03 01 02 03 04 41 77", 6, 3, "01 02 03", 11},
    {"end of file in a literal", "11 22 33 44 02 AA BB", 3, 64, "AA BB", 7},
    {"end of file before a repeat's byte", "11 22 33 44 A0 41", 5, 64, "22", 6},
    {"end of file with a long way to go", "11 22 33 44 80", 4096, 4096, "11", 5},
    {"end of file in the table", "11 22", 4, 64, "", 2},
};

class OldDecode : public ::testing::TestWithParam<uint8_t> {};

TEST_P(OldDecode, HandMadeStreams) {
  for (const auto& c : kDecodeCases) {
    SCOPED_TRACE(c.name);
    Stream s(hex(c.stream), GetParam());
    std::vector<uint8_t> table(c.capacity + 80, 0xEE);
    old_decode(fin, table.data(), c.length, c.capacity);
    Bytes want = hex(c.expect);
    want.resize(table.size(), 0xEE);
    EXPECT_EQ(table, want);
    EXPECT_EQ(s.pos(), c.used);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, OldDecode, ::testing::Values(0x00, CLASSIC_KEY));

// Random bytes with runs of equal values among them.
Bytes random_bytes(size_t n, std::mt19937& rng) {
  Bytes b;
  while (b.size() < n) {
    uint8_t v = (uint8_t)(rng() % 4 ? rng() % 6 : rng() % 0xEE);  // never the marker
    size_t run = rng() % 3 ? 1 : 1 + rng() % 90;
    for (size_t i = 0; i < run && b.size() < n; ++i) b.push_back(v);
  }
  return b;
}

TEST(OldDecodeRoundTrip, EveryMethodGivesTheBytes) {
  std::mt19937 rng(1212);
  for (size_t n : {0, 1, 2, 63, 64, 65, 720, 2048, 4096})
    for (int m = 0; m < writer::OLD_METHOD_COUNT; ++m) {
      SCOPED_TRACE(testing::Message() << n << " bytes, method " << m);
      Bytes data = random_bytes(n, rng);
      Bytes stream = writer::old_encode(data, m);
      writer::append(stream, hex("41 99"));  // the next table's stream
      Stream s(stream, CLASSIC_KEY);
      std::vector<uint8_t> table(n + 64, 0xEE);
      old_decode(fin, table.data(), (unsigned)n, (unsigned)table.size());
      ASSERT_EQ(Bytes(table.begin(), table.begin() + n), data);
      ASSERT_EQ(std::count(table.begin() + n, table.end(), 0xEE), 64);
      ASSERT_EQ(s.pos(), (long)stream.size() - 2);
    }
}

// A cut stream stores a prefix of the bytes; a damaged one stays within the
// capacity. Neither hangs.
TEST(OldDecodeRobust, CutAndDamagedStreams) {
  std::mt19937 rng(909);
  for (int m = 0; m < writer::OLD_METHOD_COUNT; ++m) {
    SCOPED_TRACE(m);
    Bytes data = random_bytes(1500, rng);
    Bytes full = writer::old_encode(data, m);
    for (size_t cut : cut_lengths(full.size(), rng)) {
      Stream s(Bytes(full.begin(), full.begin() + cut), CLASSIC_KEY);
      std::vector<uint8_t> table(1600, 0xEE);
      old_decode(fin, table.data(), 1500, 1500);
      size_t stored = 0;
      while (stored < 1500 && table[stored] == data[stored]) ++stored;
      ASSERT_LT(stored, 1500u) << "cut " << cut;
      ASSERT_EQ(std::count(table.begin() + stored, table.end(), 0xEE),
                (long)(table.size() - stored))
          << "cut " << cut;
    }
    for (int i = 0; i < 40; ++i) {
      Stream s(flipped(full, rng), CLASSIC_KEY);
      std::vector<uint8_t> table(1600, 0xEE);
      old_decode(fin, table.data(), 1500, 1500);
      ASSERT_EQ(std::count(table.begin() + 1500, table.end(), 0xEE), 100);
    }
  }
}

// ---- painters ----------------------------------------------------------------

// Keeps the room tables and options of one test apart from the others.
class Cells : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(room.charmap, 0, sizeof room.charmap);
    memset(room.picmap, 0, sizeof room.picmap);
    memset(room.colormap, 0, sizeof room.colormap);
    memset(room.maskmap, 0, sizeof room.maskmap);
    memset(room.maskchar, 0, sizeof room.maskchar);
    memset(room.objmap, 0, sizeof room.objmap);
    saved_c64 = view.c64;
    saved_mask = view.mask;
    view.c64.checked = false;
    view.mask.checked = false;
  }
  void TearDown() override {
    view.c64 = saved_c64;
    view.mask = saved_mask;
  }
  // Character c of charmap (or of maskchar) filled with one selector.
  static void solid(uint8_t* set, unsigned c, unsigned s) {
    memset(set + 8 * c, (int)(s * 0x55), 8);
  }
  // The 8 pixels of row r of the cell at (i, j).
  static std::vector<int> cell_row(BITMAP* b, unsigned i, unsigned j, unsigned r) {
    std::vector<int> v;
    for (unsigned q = 0; q < 8; ++q) v.push_back(getpixel(b, 8 * i + q, 8 * j + r));
    return v;
  }
  RoomOption saved_c64, saved_mask;
  VersionScope v{2};
};

// A row byte 0xE4 holds selectors 3, 2, 1, 0 from the left, each for two
// pixels; selector 3 is the cell's colour, of which only the low three bits
// count.
TEST_F(Cells, SelectorsAndColours) {
  const uint8_t colours[4] = {0, 1, 2, 9};
  memcpy(room.colors, colours, 4);
  room.charmap[8 * 1 + 0] = 0xE4;
  room.picmap[0] = 1;
  room.colormap[0] = 0x0D;
  Bitmap bmp(8, 8);
  old_back(nullptr, bmp, 1, 1);
  EXPECT_EQ(room.colors[3], 5);
  EXPECT_EQ(cell_row(bmp, 0, 0, 0), (std::vector<int>{2, 2, 4, 4, 15, 15, 0, 0}));
  EXPECT_EQ(cell_row(bmp, 0, 0, 1), std::vector<int>(8, 0));  // selector 0: black
  view.c64.checked = true;
  old_back(nullptr, bmp, 1, 1);
  EXPECT_EQ(cell_row(bmp, 0, 0, 0), (std::vector<int>{21, 21, 18, 18, 17, 17, 16, 16}));
}

// In a 16-bit bitmap the C64 palette shows as the C64 colours of ega_pal.
TEST_F(Cells, C64ColoursOnTheScreen) {
  VersionScope v1(1);
  const uint8_t colours[4] = {0, 1, 2, 0};
  memcpy(room.colors, colours, 4);
  solid(room.charmap, 0, 2);  // colour 2: red
  Bitmap bmp(8, 8, 16);
  old_back(nullptr, bmp, 1, 1);
  EXPECT_EQ(getpixel(bmp, 3, 3), makecol16(42 * 4, 0, 0));
  view.c64.checked = true;
  old_back(nullptr, bmp, 1, 1);
  EXPECT_EQ(getpixel(bmp, 3, 3), makecol16(51 * 4, 0, 0));
}

// Room tables run column by column: cell (i, j) is entry i * hcells + j.
TEST_F(Cells, RoomCellsColumnByColumn) {
  for (unsigned c = 0; c < 6; ++c) {
    solid(room.charmap, c, 3);
    room.picmap[c] = (uint8_t)c;
    room.colormap[c] = (uint8_t)c;  // colours 0 to 5
  }
  Bitmap bmp(24, 16);
  old_back(nullptr, bmp, 3, 2);
  for (unsigned i = 0; i < 3; ++i)
    for (unsigned j = 0; j < 2; ++j)
      EXPECT_EQ(getpixel(bmp, 8 * i + 5, 8 * j + 6), c64table[i * 2 + j]) << i << "," << j;
}

// A mask selector is the colour number itself: 1 is white, or C64 index 17.
TEST_F(Cells, MaskSelectors) {
  room.maskchar[8 * 3 + 2] = 0x1B;  // selectors 0, 1, 2, 3
  room.maskmap[1] = 3;              // cell (0, 1)
  Bitmap bmp(8, 16);
  old_mask(nullptr, bmp, 1, 2);
  EXPECT_EQ(cell_row(bmp, 0, 1, 2), (std::vector<int>{0, 0, 15, 15, 4, 4, 3, 3}));
  EXPECT_EQ(cell_row(bmp, 0, 0, 2), std::vector<int>(8, 0));
  view.c64.checked = true;
  old_mask(nullptr, bmp, 1, 2);
  EXPECT_EQ(cell_row(bmp, 0, 1, 2), (std::vector<int>{16, 16, 17, 17, 18, 18, 19, 19}));
}

// A room of more cells than the tables hold paints the cells the tables
// hold and leaves the others alone.
TEST_F(Cells, RoomBeyondTheTables) {
  solid(room.charmap, 0, 1);
  solid(room.maskchar, 0, 1);
  room.colors[1] = 1;
  Bitmap bmp(1600, 200);
  for (auto painter : {old_back, old_mask}) {
    clear_to_color(bmp, UNTOUCHED);
    painter(nullptr, bmp, 200, 25);  // 5000 cells; cell 4096 is (163, 21)
    EXPECT_EQ(getpixel(bmp, 8 * 163 + 7, 8 * 20 + 7), 15);
    EXPECT_EQ(getpixel(bmp, 8 * 163, 8 * 21), UNTOUCHED);
    EXPECT_EQ(getpixel(bmp, 8 * 199 + 7, 8 * 24 + 7), UNTOUCHED);
  }
}

// An object of 3 x 2 cells unpacks 18 bytes, each table row by row: the cell
// in column 2, row 1 uses entries 5, 11 and 17. With the mask shown, the
// mask covers the picture.
TEST_F(Cells, ObjectTables) {
  for (unsigned c = 0; c < 6; ++c) {
    solid(room.charmap, c, 3);
    solid(room.maskchar, 10 + c, c % 4);
  }
  // characters 0..5, colours 2..7, mask characters 10..15, as one literal run
  Bytes stream = hex("00 00 00 00 11  00 01 02 03 04 05  02 03 04 05 06 07"
                     "  0A 0B 0C 0D 0E 0F  99");
  for (bool mask : {false, true}) {
    SCOPED_TRACE(mask);
    view.mask.checked = mask;
    Stream s(stream, CLASSIC_KEY);
    Bitmap bmp(24, 16);
    old_obj(fin, bmp, 3, 2);
    EXPECT_EQ(s.pos(), (long)stream.size() - 1);
    for (unsigned i = 0; i < 3; ++i)
      for (unsigned j = 0; j < 2; ++j) {
        unsigned n = j * 3 + i;
        int want = mask ? c64table[n % 4] : c64table[n + 2];
        EXPECT_EQ(getpixel(bmp, 8 * i + 1, 8 * j + 1), want) << i << "," << j;
      }
  }
}

// An object whose tables exceed objmap: the stream is read to its end but
// nothing is stored past objmap, and cells without entries are not painted.
TEST_F(Cells, ObjectBeyondTheTable) {
  const unsigned W = 40, H = 20, cells = W * H;  // 2400 table bytes
  solid(room.charmap, 0, 3);
  solid(room.maskchar, 0, 1);
  Bytes data(3 * cells, 0);
  for (unsigned n = 0; n < cells; ++n) data[cells + n] = 2;  // colour 2: EGA 4
  Bytes stream = writer::old_encode(data, writer::OLD_LITERAL);
  view.mask.checked = true;
  Stream s(stream, CLASSIC_KEY);
  Bitmap bmp(8 * W, 8 * H);
  old_obj(fin, bmp, W, H);
  EXPECT_EQ(s.pos(), (long)stream.size());
  // mask entries 2 * cells + n fit while n < 448: cell (7, 11) is the last
  EXPECT_EQ(getpixel(bmp, 8 * 7, 8 * 11), 15);
  EXPECT_EQ(getpixel(bmp, 8 * 8, 8 * 11), 4);
  EXPECT_EQ(getpixel(bmp, 8 * 39 + 7, 8 * 19 + 7), 4);
}

// ---- round trips through the cell tables -------------------------------------

// A picture the cells can hold: C64 colours, equal pixel pairs, the room's
// three colours plus one colour of its own (0 to 7) per cell, patterns drawn
// from a small pool. The mask likewise from its own pool.
struct CellPicture {
  writer::Picture pic, mask;
  uint8_t colors[3];
};

CellPicture random_cells_with(unsigned wcells, unsigned hcells, const uint8_t colors[3],
                              std::mt19937& rng) {
  CellPicture c;
  memcpy(c.colors, colors, 3);
  std::vector<std::array<uint8_t, 8>> pool(60), mpool(20);
  for (auto* p : {&pool, &mpool})
    for (auto& pat : *p)
      for (auto& row : pat) row = (uint8_t)(rng() % 3 ? rng() : 0);
  for (writer::Picture* p : {&c.pic, &c.mask}) {
    p->width = 8 * wcells;
    p->height = 8 * hcells;
    p->pixels.assign((size_t)p->width * p->height, 0);
  }
  for (unsigned i = 0; i < wcells; ++i)
    for (unsigned j = 0; j < hcells; ++j) {
      const auto& pat = pool[rng() % pool.size()];
      const auto& mpat = mpool[rng() % mpool.size()];
      uint8_t own = (uint8_t)(1 + rng() % 7);
      for (unsigned r = 0; r < 8; ++r)
        for (unsigned q = 0; q < 8; ++q) {
          unsigned s = (pat[r] >> (6 - 2 * (q / 2))) & 3;
          size_t at = (size_t)(8 * j + r) * c.pic.width + 8 * i + q;
          c.pic.pixels[at] = s == 3 ? own : c.colors[s];
          c.mask.pixels[at] = (mpat[r] >> (6 - 2 * (q / 2))) & 3;
        }
    }
  return c;
}

// Room colours: black and two of the colours 8 to 15, so that a cell's own
// colour (1 to 7) is never one of them.
CellPicture random_cells(unsigned wcells, unsigned hcells, std::mt19937& rng) {
  uint8_t colors[3] = {0, (uint8_t)(8 + rng() % 8), 0};
  colors[2] = (uint8_t)(8 + (colors[1] - 8 + 1 + rng() % 7) % 8);
  return random_cells_with(wcells, hcells, colors, rng);
}

// Every pixel of the bitmap against the picture's colours as the painters
// show them.
void expect_painted(BITMAP* b, const writer::Picture& p, bool c64) {
  for (unsigned y = 0; y < p.height; ++y)
    for (unsigned x = 0; x < p.width; ++x) {
      int k = p.at(x, y);
      ASSERT_EQ(getpixel(b, x, y), c64 ? k + 16 : c64table[k]) << x << "," << y;
    }
}

TEST_F(Cells, RoomRoundTrip) {
  std::mt19937 rng(2020);
  const unsigned W = 40, H = 18;  // 720 cells
  for (int m = 0; m < writer::OLD_METHOD_COUNT; ++m) {
    SCOPED_TRACE(m);
    CellPicture c = random_cells(W, H, rng);
    writer::CellSets sets;
    writer::CellTables t;
    std::string err;
    ASSERT_TRUE(writer::picture_to_cells(c.pic, c.colors, &c.mask, writer::CELLS_COLUMN_FIRST,
                                         &sets, &t, &err))
        << err;
    // The tables one after another, as a room file holds them.
    Bytes file, charmap = sets.charmap_table();
    for (const Bytes* tb : {&charmap, &t.picmap, &t.colormap, &t.maskmap, &sets.maskchar})
      writer::append(file, writer::old_encode(*tb, m));
    Stream s(file, CLASSIC_KEY);
    old_decode(fin, room.charmap, 2048, sizeof room.charmap);
    old_decode(fin, room.picmap, W * H, sizeof room.picmap);
    old_decode(fin, room.colormap, W * H, sizeof room.colormap);
    old_decode(fin, room.maskmap, W * H, sizeof room.maskmap);
    old_decode(fin, room.maskchar, (unsigned)sets.maskchar.size(), sizeof room.maskchar);
    EXPECT_EQ(s.pos(), (long)file.size());
    memcpy(room.colors, c.colors, 3);
    Bitmap bmp(8 * W, 8 * H);
    for (bool c64 : {false, true}) {
      view.c64.checked = c64;
      old_back(nullptr, bmp, W, H);
      expect_painted(bmp, c.pic, c64);
      old_mask(nullptr, bmp, W, H);
      expect_painted(bmp, c.mask, c64);
    }
  }
}

// Objects number their characters in the room's sets: a room and two
// objects converted with the same sets paint their own pictures.
TEST_F(Cells, ObjectRoundTrip) {
  std::mt19937 rng(2121);
  const unsigned sizes[][2] = {{7, 5}, {1, 1}, {16, 4}};
  for (int m = 0; m < writer::OLD_METHOD_COUNT; ++m) {
    SCOPED_TRACE(m);
    CellPicture r = random_cells(10, 6, rng);
    writer::CellSets sets;
    writer::CellTables rt;
    ASSERT_TRUE(writer::picture_to_cells(r.pic, r.colors, &r.mask, writer::CELLS_COLUMN_FIRST,
                                         &sets, &rt));
    std::vector<CellPicture> objects;
    std::vector<Bytes> streams;
    for (const auto& sz : sizes) {
      CellPicture o = random_cells_with(sz[0], sz[1], r.colors, rng);
      writer::CellTables t;
      std::string err;
      ASSERT_TRUE(writer::picture_to_cells(o.pic, o.colors, &o.mask, writer::CELLS_ROW_FIRST,
                                           &sets, &t, &err))
          << err;
      objects.push_back(o);
      streams.push_back(writer::old_encode(writer::cells_object_data(t), m));
    }
    Bytes charmap = sets.charmap_table();
    memcpy(room.charmap, charmap.data(), 2048);
    memcpy(room.maskchar, sets.maskchar.data(), sets.maskchar.size());
    memcpy(room.colors, r.colors, 3);
    for (size_t k = 0; k < objects.size(); ++k)
      for (bool mask : {false, true}) {
        SCOPED_TRACE(testing::Message() << "object " << k << " mask " << mask);
        view.mask.checked = mask;
        Stream s(streams[k], CLASSIC_KEY);
        Bitmap bmp(8 * sizes[k][0], 8 * sizes[k][1]);
        old_obj(fin, bmp, sizes[k][0], sizes[k][1]);
        EXPECT_EQ(s.pos(), (long)streams[k].size());
        expect_painted(bmp, mask ? objects[k].mask : objects[k].pic, false);
      }
  }
}

// Pictures the cells cannot hold are refused with a reason.
TEST(CellEncoder, RefusesWhatCellsCannotHold) {
  const uint8_t colors[3] = {0, 1, 2};
  struct Bad {
    const char* name;
    unsigned w, h;
    int x, y, k;  // pixels x and x + 1 (x even) set to k, or none when x < 0
    bool pair;    // false: pixel x only
  } bad[] = {
      {"size not a whole number of cells", 12, 8, -1, 0, 0, true},
      {"pixel pair differs", 8, 8, 3, 2, 1, false},
      {"own colour above 7", 8, 8, 2, 0, 9, true},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    writer::Picture p;
    p.width = b.w;
    p.height = b.h;
    p.pixels.assign(b.w * b.h, 0);
    if (b.x >= 0) p.pixels[b.y * b.w + b.x] = (uint8_t)b.k;
    if (b.x >= 0 && b.pair) p.pixels[b.y * b.w + b.x + 1] = (uint8_t)b.k;
    writer::CellSets sets;
    writer::CellTables t;
    std::string err;
    EXPECT_FALSE(
        writer::picture_to_cells(p, colors, nullptr, writer::CELLS_ROW_FIRST, &sets, &t, &err));
    EXPECT_FALSE(err.empty());
  }
  writer::Picture two;
  two.width = two.height = 8;
  two.pixels.assign(64, 0);
  two.pixels[0] = two.pixels[1] = 5;
  two.pixels[2] = two.pixels[3] = 6;
  writer::CellSets sets;
  writer::CellTables t;
  EXPECT_FALSE(writer::picture_to_cells(two, colors, nullptr, writer::CELLS_ROW_FIRST, &sets, &t));
}

}  // namespace
