// Image files: what is written reads back with the same indices, palette and
// colours.
#include <allegro.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gamedata/game.h"
#include "rooms/image_out.h"
#include "rooms/png_file.h"
#include "rooms/room.h"

namespace {

// The file read back; an empty image when it cannot be read.
Png read_back(const std::string& path) {
  Png p;
  read_png(path, &p);
  return p;
}

std::string temp_path(const char* name) {
  return std::string(testing::TempDir()) + name;
}

}  // namespace

TEST(ImageOut, IndexedPngKeepsIndicesPaletteAndTransparency) {
  // The bitmap is larger than the saved area, so a writer that took the bitmap's width for the row
  // length would shift the pattern. Inside the 30 x 8 area the values reach 29 * 7 + 7 = 210 and
  // do not wrap.
  BITMAP* b = create_bitmap_ex(8, 40, 10);
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 40; x++) putpixel(b, x, y, (x * 7 + y) & 0xFF);
  // shown_palette() goes by the global version, so each palette test sets it and puts the old
  // value back for the tests that follow.
  int8_t saved = version;
  version = 8;
  // The three channels run differently so that swapped ones show: entry 200 is 200, 55 and 200 ^
  // 0x5A = 146.
  for (int i = 0; i < 256; i++) room.vga_pal[i] = {(uint8_t)i, (uint8_t)(255 - i), (uint8_t)(i ^ 0x5A), 0};
  Rgb8 pal[256];
  ASSERT_EQ(shown_palette(pal), 256);
  std::string path = temp_path("indexed.png");
  // A 30 x 8 area of the 40 x 10 bitmap, index 3 transparent.
  ASSERT_TRUE(save_png_indexed(path.c_str(), b, 30, 8, pal, 256, 3));
  Png img = read_back(path);
  ASSERT_EQ(img.type, PNG_COLOR_TYPE_PALETTE);
  ASSERT_EQ(img.w, 30);
  ASSERT_EQ(img.h, 8);
  ASSERT_EQ(img.pal.size(), 256u);
  EXPECT_EQ(img.pal[200].red, 200);
  EXPECT_EQ(img.pal[200].green, 55);
  EXPECT_EQ(img.pal[200].blue, 200 ^ 0x5A);
  // The alpha list ends at the transparent index, so index 3 needs four entries; PNG takes palette
  // entries beyond the list as opaque.
  ASSERT_EQ(img.alpha.size(), 4u);
  EXPECT_EQ(img.alpha[3], 0);
  EXPECT_EQ(img.alpha[2], 255);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 30; x++) ASSERT_EQ(img.sample(x, y), (x * 7 + y) & 0xFF) << x << "," << y;
  version = saved;
  destroy_bitmap(b);
}

TEST(ImageOut, EgaPaletteIsWidenedTimesFour) {
  int8_t saved = version;
  version = 3;
  Rgb8 pal[256];
  ASSERT_EQ(shown_palette(pal), 32);
  // 84 is 21 * 4 and 252 is 63 * 4.
  EXPECT_EQ(pal[9].r, 84);
  EXPECT_EQ(pal[9].g, 84);
  EXPECT_EQ(pal[9].b, 252);
  EXPECT_EQ(pal[17].r, 252);
  version = saved;
}

TEST(ImageOut, RgbPngMatchesTheSixteenBitPicture) {
  BITMAP* b = create_bitmap_ex(16, 16, 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 16; x++) putpixel(b, x, y, makecol16(x * 16, y * 64, 255 - x * 16));
  std::string path = temp_path("rgb.png");
  ASSERT_TRUE(save_png_rgb(path.c_str(), b, 16, 4));
  Png img = read_back(path);
  ASSERT_EQ(img.type, PNG_COLOR_TYPE_RGB);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 16; x++) {
      // Sixteen-bit pixels drop low colour bits, so the file is compared with the stored pixel and
      // not with the values given to makecol16().
      int c = getpixel(b, x, y);
      ASSERT_EQ(img.sample(x, y, 0), getr16(c));
      ASSERT_EQ(img.sample(x, y, 1), getg16(c));
      ASSERT_EQ(img.sample(x, y, 2), getb16(c));
    }
  destroy_bitmap(b);
}

TEST(ImageOut, PcxReadsBackAndEmptyAreasAreRefused) {
  BITMAP* b = create_bitmap_ex(16, 20, 5);
  clear_to_color(b, makecol16(255, 0, 255));
  putpixel(b, 3, 2, makecol16(0, 255, 0));
  std::string path = temp_path("pic.pcx");
  ASSERT_TRUE(save_pcx_area(path.c_str(), b, 12, 5));
  // Without this Allegro may convert the loaded picture to the current colour depth.
  set_color_conversion(COLORCONV_NONE);
  BITMAP* back = load_pcx(path.c_str(), nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->w, 12);
  EXPECT_EQ(back->h, 5);
  destroy_bitmap(back);
  EXPECT_FALSE(save_pcx_area(temp_path("none.pcx").c_str(), b, 0, 5));
  EXPECT_FALSE(save_png_rgb(temp_path("none.png").c_str(), b, 20, 0));
  EXPECT_FALSE(save_png_rgb("/nonexistent-dir/x.png", b, 4, 4));
  destroy_bitmap(b);
}
