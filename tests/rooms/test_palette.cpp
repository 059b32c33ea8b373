// lucas_pixel, the one plotting routine of every codec: which palette turns
// an index into a colour in each file version, what an 8-bit bitmap of
// indices receives, and that the pixel obeys clipping, sub-bitmaps and the
// XOR drawing mode as putpixel would.
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>

#include "gamedata/game.h"
#include "rooms/room.h"

namespace {

class LucasPixel : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_version = version;
    for (int i = 0; i < 256; i++) saved_pal[i] = room.vga_pal[i];
    // A room palette unlike the EGA one, so that using the wrong table shows.
    for (int i = 0; i < 256; i++)
      room.vga_pal[i] = {(uint8_t)(255 - i), (uint8_t)(i * 3), (uint8_t)(i ^ 0x55), 0};
    drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
  }
  void TearDown() override {
    version = saved_version;
    for (int i = 0; i < 256; i++) room.vga_pal[i] = saved_pal[i];
    drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
  }
  int8_t saved_version = 0;
  PalEntry saved_pal[256];
};

int vga16(int i) {
  const PalEntry& p = room.vga_pal[i];
  return makecol16(p.r, p.g, p.b);
}

TEST_F(LucasPixel, PaletteByFileVersion) {
  struct Case {
    int version, colour;
    int r, g, b;       // expected components; -1: the room palette's entry
  } cases[] = {
      {5, 9, 84, 84, 252},    // EGA colour 9 times 4, whatever the room palette holds
      {0, 9, 84, 84, 252},    // no game loaded: the EGA table
      {1, 20, 252, 0, 252},   // C64 colour 4 (index 20) of the same table
      {3, 31, 204, 204, 204},
      {4, 15, 252, 252, 252},
      {6, 9, -1, 0, 0},       // from version 6 on: the room palette as it stands
      {7, 0, -1, 0, 0},
      {9, 255, -1, 0, 0},
  };
  BITMAP* b = create_bitmap_ex(16, 4, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + " colour " + std::to_string(c.colour));
    version = (int8_t)c.version;
    clear_to_color(b, 0);
    lucas_pixel(b, 2, 0, c.colour);
    const int want = c.r < 0 ? vga16(c.colour) : makecol16(c.r, c.g, c.b);
    EXPECT_EQ(getpixel(b, 2, 0), want);
    EXPECT_EQ(getpixel(b, 1, 0), 0);
    EXPECT_EQ(getpixel(b, 3, 0), 0);
  }
  destroy_bitmap(b);
}

TEST_F(LucasPixel, EightBitBitmapsReceiveTheIndexItself) {
  BITMAP* b = create_bitmap_ex(8, 4, 1);
  for (int v : {0, 2, 5, 6, 8}) {
    for (int colour : {0, 9, 31, 200, 255}) {
      if (v <= 5 && colour > 31) continue;  // the EGA versions use indices 0 to 31
      SCOPED_TRACE("version " + std::to_string(v) + " colour " + std::to_string(colour));
      version = (int8_t)v;
      clear_to_color(b, 7);
      lucas_pixel(b, 1, 0, colour);
      EXPECT_EQ(getpixel(b, 1, 0), colour);
      EXPECT_EQ(getpixel(b, 0, 0), 7);
    }
  }
  destroy_bitmap(b);
}

// The strip masks are plotted in XOR mode: a mask bit toggles what the
// bitmap holds, in palette colours (16 bits) or indices (8 bits).
TEST_F(LucasPixel, XorModeTogglesThePixel) {
  version = 8;
  BITMAP* b16 = create_bitmap_ex(16, 2, 1);
  BITMAP* b8 = create_bitmap_ex(8, 2, 1);
  const int grey = makecol16(127, 127, 127);
  clear_to_color(b16, grey);
  clear_to_color(b8, 0x0C);
  drawing_mode(DRAW_MODE_XOR, nullptr, 0, 0);
  lucas_pixel(b16, 0, 0, 4);
  lucas_pixel(b8, 0, 0, 4);
  EXPECT_EQ(getpixel(b16, 0, 0), grey ^ vga16(4));
  EXPECT_EQ(getpixel(b8, 0, 0), 0x0C ^ 4);
  lucas_pixel(b16, 0, 0, 4);
  lucas_pixel(b8, 0, 0, 4);
  drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
  EXPECT_EQ(getpixel(b16, 0, 0), grey);
  EXPECT_EQ(getpixel(b8, 0, 0), 0x0C);
  EXPECT_EQ(getpixel(b16, 1, 0), grey);
  destroy_bitmap(b16);
  destroy_bitmap(b8);
}

// The renderers clip objects and removed objects' areas; codecs plot past
// a picture's edges and rely on the clipping.
TEST_F(LucasPixel, ClippingSubBitmapsAndTheBitmapsEdges) {
  version = 7;
  for (int depth : {8, 16}) {
    SCOPED_TRACE("depth " + std::to_string(depth));
    BITMAP* b = create_bitmap_ex(depth, 12, 10);
    clear_to_color(b, 1);
    const int drawn = depth == 8 ? 9 : vga16(9);
    // Clipped to (2, 2) - (5, 5), both corners inclusive.
    set_clip_rect(b, 2, 2, 5, 5);
    struct {
      int x, y;
      bool lands;
    } plots[] = {{2, 2, true}, {5, 5, true}, {1, 3, false}, {6, 3, false}, {3, 1, false},
                 {3, 6, false}, {-1, 0, false}, {12, 0, false}, {0, 10, false}, {-5, -5, false}};
    for (const auto& p : plots) lucas_pixel(b, p.x, p.y, 9);
    set_clip_rect(b, 0, 0, b->w - 1, b->h - 1);
    for (const auto& p : plots) {
      if (p.x >= 0 && p.x < b->w && p.y >= 0 && p.y < b->h) {
        EXPECT_EQ(getpixel(b, p.x, p.y), p.lands ? drawn : 1) << p.x << "," << p.y;
      }
    }
    int changed = 0;
    for (int y = 0; y < b->h; y++)
      for (int x = 0; x < b->w; x++) changed += getpixel(b, x, y) != 1;
    EXPECT_EQ(changed, 2);

    // A sub-bitmap plots into its parent at its own offset and keeps to its
    // own area.
    clear_to_color(b, 1);
    BITMAP* sub = create_sub_bitmap(b, 4, 3, 5, 4);
    lucas_pixel(sub, 0, 0, 9);
    lucas_pixel(sub, 4, 3, 9);
    lucas_pixel(sub, 5, 0, 9);   // right of the sub-bitmap: (9, 3) of the parent
    lucas_pixel(sub, 0, 4, 9);   // below it: (4, 7)
    lucas_pixel(sub, -1, 0, 9);  // left of it: (3, 3)
    destroy_bitmap(sub);
    EXPECT_EQ(getpixel(b, 4, 3), drawn);
    EXPECT_EQ(getpixel(b, 8, 6), drawn);
    EXPECT_EQ(getpixel(b, 9, 3), 1);
    EXPECT_EQ(getpixel(b, 4, 7), 1);
    EXPECT_EQ(getpixel(b, 3, 3), 1);
    destroy_bitmap(b);
  }
}

}  // namespace
