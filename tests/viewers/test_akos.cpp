// Costumes of the later kind, "AKOS" blocks: their parts found, their
// pictures decoded to exactly what was encoded through their palette, the
// placements read, and the blocks that cannot be shown refused with the
// reason; damaged ones never read past their blocks.
#include <allegro.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gamedata/game.h"
#include "viewer_fixture.h"
#include "viewers/costume.h"
#include "writer/enc_akos.h"

using namespace viewer_test;
using writer::AkosDesc;
using writer::Picture;

namespace {

// A picture of runs of `colours` colours, some longer than a code byte
// holds and some longer than 255.
Picture runs_picture(std::mt19937& rng, unsigned colours) {
  Picture p;
  p.width = 1 + rng() % 40;
  p.height = 1 + rng() % 40;
  p.pixels.assign(p.width * p.height, 0);
  size_t n = p.pixels.size(), i = 0;
  while (i < n) {
    const unsigned kind = rng() % 3;
    const size_t run = kind == 0 ? 1 + rng() % 3 : kind == 1 ? 4 + rng() % 20 : 100 + rng() % 300;
    const uint8_t colour = (uint8_t)(rng() % colours);
    for (size_t k = 0; k < run && i < n; k++, i++) p.pixels[(i % p.height) * p.width + i / p.height] = colour;
  }
  return p;
}

// The "AKOS" block written into a game file of version 8 and opened, its
// layout, bytes and selection read as the viewer reads them.
struct OpenedAkos {
  OpenResource file;
  CostumeLayout cl;
  CostumeBytes bytes;
  CostumeSelection sel;
  explicit OpenedAkos(const writer::Bytes& block, size_t trailer = 300) : file(block, DISK_KEY, trailer) {
    EXPECT_TRUE(costume_layout(fin, located_length(block, 8), &cl));
    costume_bytes(fin, cl, &bytes);
    costume_selection(bytes, cl, &sel);
  }
};

int differences(const CostumeLayout& cl, CostumeBytes& b, uint32_t offset, const Picture& p,
                const uint8_t* palette) {
  Bitmap8 bmp((int)p.width, (int)p.height, 0xEE);
  EXPECT_TRUE(costume_decode(b, cl, offset, bmp.bmp));
  int wrong = 0;
  for (unsigned y = 0; y < p.height; y++)
    for (unsigned x = 0; x < p.width; x++) wrong += bmp.at((int)x, (int)y) != palette[p.at(x, y)];
  return wrong;
}

}  // namespace

// Every picture of "AKOF" decodes to its pixels through "AKPL", in 16 and 32
// colours and with runs that take their length from the next byte; the
// walk shows them all, numbered by "AKOF", with the placements of "AKCI".
TEST(Akos, PicturesDecodeToWhatWasEncoded) {
  VersionScope scope(8);
  struct Case {
    unsigned colours;
    bool long_runs;
  } cases[] = {{16, false}, {32, false}, {16, true}, {32, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colours) + " colours" + (c.long_runs ? ", long runs" : ""));
    std::mt19937 rng(31 + c.colours + c.long_runs);
    AkosDesc d;
    d.colours = c.colours;
    d.long_runs = c.long_runs;
    for (int i = 0; i < 32; i++) d.palette[i] = (uint8_t)(rng() % 256);
    for (int k = 0; k < 4; k++) {
      d.pictures.push_back(runs_picture(rng, c.colours));
      d.places.push_back({(int16_t)(-3 - k), (int16_t)(-40 + k), (int16_t)(k * 2), (int16_t)-k});
    }
    d.records = {{0, 1}, {2, 3, 2}};
    OpenedAkos o(writer::encode_akos(d));
    ASSERT_TRUE(o.cl.akos);
    EXPECT_STREQ(o.cl.refusal, "");
    EXPECT_EQ(o.cl.colour_bits, c.colours == 32 ? 5 : 4);
    EXPECT_EQ(o.cl.parts.version, 1u);
    EXPECT_EQ(o.cl.parts.flags, 1u);
    EXPECT_EQ(o.cl.parts.records, 4u);  // four directions an animation
    EXPECT_EQ(o.cl.parts.pictures, 4u);
    EXPECT_EQ(o.cl.parts.codec, 1u);
    EXPECT_EQ(o.cl.parts.akpl.size, c.colours);
    // The parts lie in the block in the order they are written, each inside
    // the block.
    const AkosPart* parts[] = {&o.cl.parts.akhd, &o.cl.parts.akpl, &o.cl.parts.aksq, &o.cl.parts.akch,
                               &o.cl.parts.akof, &o.cl.parts.akci, &o.cl.parts.akcd};
    for (int k = 1; k < 7; k++) EXPECT_EQ(parts[k]->at, parts[k - 1]->at + (long)parts[k - 1]->size + 8);
    EXPECT_EQ(o.cl.parts.akcd.at + (long)o.cl.parts.akcd.size, o.cl.end);
    EXPECT_EQ(o.cl.parts.aksq.size, 5u);
    ASSERT_EQ(o.cl.entries, 4u);

    CostumeBytes& bytes = o.bytes;
    const CostumeSelection& sel = o.sel;
    EXPECT_EQ(sel.skipped, 0u);
    ASSERT_EQ(sel.pictures.size(), 4u);
    for (unsigned k = 0; k < 4; k++) {
      SCOPED_TRACE("picture " + std::to_string(k));
      const Picture& p = d.pictures[k];
      EXPECT_EQ(sel.pictures[k].entry, k);
      EXPECT_EQ(sel.pictures[k].width, (int)p.width);
      EXPECT_EQ(sel.pictures[k].height, (int)p.height);
      EXPECT_EQ(differences(o.cl, bytes, sel.pictures[k].offset, p, d.palette), 0);
      AkosPicture pic;
      ASSERT_TRUE(akos_picture(bytes, o.cl, k, &pic));
      EXPECT_EQ(pic.rel_x, d.places[k].rel_x);
      EXPECT_EQ(pic.rel_y, d.places[k].rel_y);
      EXPECT_EQ(pic.move_x, d.places[k].move_x);
      EXPECT_EQ(pic.move_y, d.places[k].move_y);
    }
    AkosPicture none;
    EXPECT_FALSE(akos_picture(bytes, o.cl, 4, &none));
  }
}

// "AKOF" entries that name one picture show it at each; entries whose
// header lies past "AKCI" or whose codes lie past "AKCD" are no pictures.
TEST(Akos, EntriesOutsideTheirBlocksAreNoPictures) {
  VersionScope scope(8);
  AkosDesc d = writer::demo_akos();
  d.table = {2, 0, -1, 0, 1};
  d.strays[4] = 0xFFFF;  // both offsets past their blocks
  OpenedAkos o(writer::encode_akos(d));
  ASSERT_EQ(o.cl.entries, 5u);
  EXPECT_EQ(o.sel.skipped, 2u);
  std::vector<unsigned> entries;
  for (const CostumeShown& s : o.sel.pictures) entries.push_back(s.entry);
  ASSERT_EQ(entries, (std::vector<unsigned>{0, 1, 3}));
  EXPECT_EQ(differences(o.cl, o.bytes, o.sel.pictures[0].offset, d.pictures[2], d.palette), 0);
  EXPECT_EQ(differences(o.cl, o.bytes, o.sel.pictures[2].offset, d.pictures[0], d.palette), 0);
}

// Blocks whose pictures cannot be shown: no entries, and why.
TEST(Akos, BlocksThatCannotBeShownSaySo) {
  VersionScope scope(8);
  struct Case {
    const char* what;
    void (*change)(AkosDesc&);
    const char* refusal;
  } cases[] = {
      {"another codec", [](AkosDesc& d) { d.codec = 5; }, "pictures of codec 5, not decoded"},
      {"no AKCI", [](AkosDesc& d) { d.without = {"AKCI"}; }, "no costume (an \"AKOS\" block without \"AKCI\")"},
      {"no AKPL", [](AkosDesc& d) { d.without = {"AKPL"}; }, "no costume (an \"AKOS\" block without \"AKPL\")"},
      {"no AKHD", [](AkosDesc& d) { d.without = {"AKHD"}; }, "no costume (an \"AKOS\" block without \"AKHD\")"},
      {"a palette of 64", [](AkosDesc& d) { d.colours = 64; }, "a palette of 64 colours, not decoded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AkosDesc d = writer::demo_akos();
    c.change(d);
    OpenedAkos o(writer::encode_akos(d));
    EXPECT_STREQ(o.cl.refusal, c.refusal);
    EXPECT_EQ(o.cl.entries, 0u);
    EXPECT_TRUE(o.sel.pictures.empty());
  }
}

// Cut short and with bytes changed anywhere, the block's walks stay inside
// it and the file.
TEST(Akos, DamagedBlocksNeverRunAway) {
  VersionScope scope(8);
  std::mt19937 rng(808);
  const writer::Bytes whole = writer::demo_akos_data();
  const uint32_t length = located_length(whole, 8);
  auto walk = [](uint32_t len) {
    CostumeLayout cl;
    costume_layout(fin, len, &cl);
    CostumeBytes b;
    costume_bytes(fin, cl, &b);
    CostumeSelection sel;
    costume_selection(b, cl, &sel);
    Bitmap8 bmp(64, 64);
    for (unsigned j = 0; j < cl.entries + 2; j++) {
      int w, h;
      costume_frame(b, cl, j, bmp.bmp, &w, &h);
      AkosPicture pic;
      akos_picture(b, cl, j, &pic);
    }
  };
  for (int k = 0; k < 40; k++) {
    writer::Bytes part(whole.begin(), whole.begin() + (long)(rng() % whole.size()));
    OpenResource o(part, DISK_KEY, 0);
    walk(length);
  }
  for (int k = 0; k < 120; k++) {
    writer::Bytes bad = whole;
    const int flips = 1 + (int)(rng() % 6);
    for (int i = 0; i < flips; i++) bad[rng() % bad.size()] ^= (uint8_t)(1 + rng() % 255);
    OpenResource o(bad, DISK_KEY, k % 2 ? 0 : 64);
    walk(located_length(bad, 8));
  }
}
