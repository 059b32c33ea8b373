// save_pcx_area writes memory bitmaps itself: the files must be those that
// Allegro's save_pcx writes, byte for byte, and load back with the same
// pixels.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "gamedata/game.h"
#include "rooms/image_out.h"
#include "rooms/room.h"

namespace {

struct PcxCase {
  const char* name;
  int depth;  // 8 or 16
  int w, h;   // the area written, of a bitmap 3 columns and 2 rows larger
  int pattern;
  int file_version;  // picks the palette: ega_pal up to 5, vga_pal above
};

void PrintTo(const PcxCase& c, std::ostream* os) { *os << c.name; }

enum { NOISE, LONG_RUNS, HIGH_SINGLES, PLANE_RUNS };

const PcxCase kCases[] = {
    {"noise8", 8, 37, 11, NOISE, 8},
    {"noise16", 16, 37, 11, NOISE, 8},
    {"noise16_ega", 16, 20, 9, NOISE, 4},
    {"long_runs8", 8, 200, 3, LONG_RUNS, 8},
    {"long_runs16", 16, 200, 3, LONG_RUNS, 6},
    {"high_singles8", 8, 33, 4, HIGH_SINGLES, 8},
    {"high_singles16", 16, 33, 4, HIGH_SINGLES, 8},
    {"runs_across_planes16", 16, 70, 2, PLANE_RUNS, 8},
    {"one_pixel8", 8, 1, 1, NOISE, 8},
    {"one_pixel16", 16, 1, 1, HIGH_SINGLES, 8},
    {"one_column16", 16, 1, 40, LONG_RUNS, 8},
};

// Pixel (x, y) of a pattern: a palette index for 8-bit bitmaps, a screen
// colour for 16-bit ones.
int pattern_pixel(const PcxCase& c, int x, int y) {
  uint32_t s = (uint32_t)(x * 7919 + y * 104729 + 17);
  s = s * 1103515245 + 12345;
  const int noise = (int)((s >> 8) & 0xFFFF);
  switch (c.pattern) {
    case LONG_RUNS:
      // Runs of 1 to 150 pixels of one value.
      return c.depth == 8 ? (x / 150 + y) * 40 % 256 : makecol16(200, 10 * (x / 150 + y), 250);
    case HIGH_SINGLES:
      // Single bytes at and above 0xC0 need a count in front of them.
      return c.depth == 8 ? 0xC0 + (x + y) % 64 : makecol16(0xC0 + x % 64, 0xFF - x % 3, 0xC8);
    case PLANE_RUNS:
      // One colour, so that each plane's last run meets the next plane's first.
      return c.depth == 8 ? 200 : makecol16(255, 255, 255);
    default:
      return c.depth == 8 ? noise & 0xFF : noise;
  }
}

std::vector<char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class PcxFiles : public testing::TestWithParam<PcxCase> {
 protected:
  int8_t saved_version = 0;
  PalEntry saved_pal[256];
  void SetUp() override {
    saved_version = version;
    memcpy(saved_pal, room.vga_pal, sizeof saved_pal);
    version = (int8_t)GetParam().file_version;
    for (int i = 0; i < 256; i++)
      room.vga_pal[i] = {(uint8_t)(i * 3), (uint8_t)(255 - i), (uint8_t)(i ^ 0xA5), 0};
  }
  void TearDown() override {
    version = saved_version;
    memcpy(room.vga_pal, saved_pal, sizeof saved_pal);
  }
};

TEST_P(PcxFiles, AreWhatSavePcxWritesAndLoadBack) {
  const PcxCase& c = GetParam();
  BITMAP* bmp = create_bitmap_ex(c.depth, c.w + 3, c.h + 2);
  ASSERT_NE(bmp, nullptr);
  clear_to_color(bmp, c.depth == 8 ? 0xC3 : makecol16(1, 2, 3));
  for (int y = 0; y < c.h; y++)
    for (int x = 0; x < c.w; x++) putpixel(bmp, x, y, pattern_pixel(c, x, y));

  const std::string ours = std::string(testing::TempDir()) + "kv-pcx-" + c.name + ".pcx";
  const std::string theirs = std::string(testing::TempDir()) + "kv-pcx-" + c.name + "-allegro.pcx";
  ASSERT_TRUE(save_pcx_area(ours.c_str(), bmp, c.w, c.h));

  // Allegro's own writer, given the same area and palette.
  Rgb8 shown[256];
  shown_palette(shown);
  PALETTE pal;
  for (int i = 0; i < 256; i++)
    pal[i] = {(unsigned char)(shown[i].r >> 2), (unsigned char)(shown[i].g >> 2),
              (unsigned char)(shown[i].b >> 2), 0};
  BITMAP* sub = create_sub_bitmap(bmp, 0, 0, c.w, c.h);
  ASSERT_EQ(save_pcx(theirs.c_str(), sub, pal), 0);
  destroy_bitmap(sub);
  const std::vector<char> a = file_bytes(ours), b = file_bytes(theirs);
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a.size(), b.size());
  EXPECT_TRUE(a == b) << "the files differ";

  // load_pcx reads 8-bit files as indices, 24-bit ones converted to the
  // colour depth asked for.
  const int saved_depth = get_color_depth();
  set_color_depth(c.depth);
  set_color_conversion(COLORCONV_TOTAL);
  PALETTE back;
  BITMAP* loaded = load_pcx(ours.c_str(), back);
  set_color_depth(saved_depth);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->w, c.w);
  EXPECT_EQ(loaded->h, c.h);
  int wrong = 0;
  for (int y = 0; y < c.h && y < loaded->h; y++)
    for (int x = 0; x < c.w && x < loaded->w; x++) wrong += getpixel(loaded, x, y) != getpixel(bmp, x, y);
  EXPECT_EQ(wrong, 0);
  destroy_bitmap(loaded);
  destroy_bitmap(bmp);
  remove(ours.c_str());
  remove(theirs.c_str());
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, PcxFiles, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PcxCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(PcxFilesFail, WhenTheFileCannotBeMade) {
  BITMAP* bmp = create_bitmap_ex(16, 8, 8);
  clear_to_color(bmp, 0);
  EXPECT_FALSE(save_pcx_area("/nonexistent-dir/x.pcx", bmp, 8, 8));
  EXPECT_FALSE(save_pcx_area("/tmp/never-written.pcx", bmp, 0, 8));
  destroy_bitmap(bmp);
}

}  // namespace
