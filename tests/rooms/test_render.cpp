// Room and object rendering: what the window's bitmaps show in the corner
// cases of the room state and the options.
#include "rooms/bare_game.h"
#include "rooms/room_fixture.h"
#include "support/recorder.h"

namespace {

using writer::ObjectDesc;
using writer::Picture;
using writer::RoomDesc;

Picture filled(unsigned w, unsigned h, uint8_t v) {
  Picture p;
  p.width = w;
  p.height = h;
  p.pixels.assign((size_t)w * h, v);
  return p;
}

// Counts the pixels of the area whose colour is not c.
int count_other(BITMAP* b, int x0, int y0, int w, int h, int c) {
  int n = 0;
  for (int y = y0; y < y0 + h; y++)
    for (int x = x0; x < x0 + w; x++) n += getpixel(b, x, y) != c;
  return n;
}

RoomDesc plain_room(unsigned number, unsigned w, unsigned h, uint8_t colour) {
  RoomDesc r;
  r.number = number;
  r.name = "plain";
  r.width = (uint16_t)w;
  r.height = (uint16_t)h;
  r.picture = filled(w, h, colour);
  for (int i = 0; i < 256; i++) r.palette[i][0] = r.palette[i][1] = r.palette[i][2] = (uint8_t)i;
  return r;
}

TEST(DrawObject, AnIndexBeyondTheObjectsLeavesThePictureViewGrey) {
  Recorder rec;
  rf::Game g(8, {plain_room(1, 64, 32, 9)});
  ASSERT_TRUE(g.load(1));
  ASSERT_EQ(room.numobjs, 0u);
  set_clip_rect(objpict, 0, 0, OBJPICT_W - 1, OBJPICT_H - 1);
  clear_to_color(objpict, makecol16(255, 255, 255));
  // Even with the room's file gone nothing is opened.
  remove(g.path("GAME.001").c_str());
  draw_object(0);
  draw_object(255);
  EXPECT_EQ(count_other(objpict, 0, 0, OBJPICT_W, OBJPICT_H, grey_colour()), 0);
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
}

TEST(DrawObject, NewestVersionsShowTheMaskColourWhereNothingIsDrawn) {
  Recorder rec;
  RoomDesc r = plain_room(1, 64, 32, 9);
  r.trans_color = 4;
  ObjectDesc see_through;  // every pixel of the transparent colour
  see_through.id = 1;
  see_through.width = 16;
  see_through.height = 8;
  see_through.images = {filled(16, 8, 4)};
  ObjectDesc no_image = see_through;  // IMHD says no images
  no_image.id = 2;
  no_image.images.clear();
  ObjectDesc no_mask = see_through;  // an image without a plane block
  no_mask.id = 3;
  no_mask.images = {filled(16, 8, 20)};
  r.objects = {see_through, no_image, no_mask};
  rf::Game g(9, {r});
  ASSERT_TRUE(g.load(1));
  const int mask = MASK_COLOUR;

  struct Case {
    unsigned n;
    bool mask_mode;
    int inside;  // colour of the object's area, one row and column beyond it included
  } cases[] = {
      {0, false, mask}, {0, true, mask},  {1, false, grey_colour()}, {1, true, grey_colour()},
      {2, true, mask},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("object " + std::to_string(c.n) + " mask " + std::to_string(c.mask_mode));
    view.mask.checked = c.mask_mode;
    draw_object(c.n);
    EXPECT_EQ(count_other(objpict, 0, 0, 17, 9, c.inside), 0);
    EXPECT_EQ(count_other(objpict, 17, 0, 10, 9, grey_colour()), 0);
    EXPECT_EQ(count_other(objpict, 0, 9, 17, 5, grey_colour()), 0);
  }
  view.mask.checked = false;
  // The clipping rectangle stays at the object plus one row and column.
  int x1, y1, x2, y2;
  get_clip_rect(objpict, &x1, &y1, &x2, &y2);
  EXPECT_EQ(x1, 0);
  EXPECT_EQ(y1, 0);
  EXPECT_EQ(x2, 16);
  EXPECT_EQ(y2, 8);
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
}

// The object's clipping rectangle takes one column and one row more than
// the object: the last run of a picture that passes its last column shows
// in the column after it, and nothing further right.
TEST(DrawObject, TheClipTakesOneColumnMore) {
  Recorder rec;
  bg::BareGame g(4, 1);
  bg::Bytes f(29 + 4, 0);
  writer::set16(f, 4, 320);
  writer::set16(f, 6, 144);
  f[20] = 1;                                // one object
  writer::set16(f, 21, (unsigned)f.size());  // the box table: no boxes
  f.push_back(0);
  const size_t image = f.size();
  // A picture of colour 15 in one run of 80 pixels: 10 columns of 8; its
  // codes end at the mask the first word names.
  writer::append(f, {6, 0, 4, 0, 0x0F, 80});
  const size_t code = f.size();
  bg::Bytes c(17, 0);
  writer::set16(c, 4, 5);  // object number
  c[9] = 1;                // 8 pixels wide
  c[15] = 8;               // 8 high
  c[16] = 17;              // the name follows
  writer::append(c, bg::bytes_of("o"));
  writer::set16(c, 0, (unsigned)c.size());
  writer::append(f, c);
  writer::set16(f, 10, (unsigned)image);
  writer::set16(f, 29, (unsigned)image);
  writer::set16(f, 31, (unsigned)code);
  g.write("01.LFL", f);
  ASSERT_EQ(load_room_00(1), 1);
  ASSERT_EQ(room.objs[0].width, 8);
  set_clip_rect(objpict, 0, 0, OBJPICT_W - 1, OBJPICT_H - 1);
  draw_object(0);
  const int white = makecol16(252, 252, 252);
  EXPECT_EQ(count_other(objpict, 0, 0, 9, 8, white), 0) << "columns 0 to 8";
  EXPECT_EQ(count_other(objpict, 9, 0, 20, 10, grey_colour()), 0);
  EXPECT_EQ(count_other(objpict, 0, 8, 9, 2, grey_colour()), 0);
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
}

TEST(DrawRoom, MaskModeWithoutAMaskShowsGreyAndTheBoxes) {
  Recorder rec;
  RoomDesc r = plain_room(1, 320, 144, 3);
  r.boxes = {{{10, 10, 10, 40, 50, 40, 50, 10}, 0xF800}};
  rf::Game g(5, {r});
  ASSERT_TRUE(g.load(1));
  ASSERT_EQ(room.mskoff, -1);
  view.mask.checked = true;
  draw_room();
  EXPECT_EQ(count_other(background, 0, 0, 320, 144, grey_colour()), 0);
  view.walkboxes.checked = true;
  draw_room();
  EXPECT_EQ(getpixel(background, 30, 25), 0xF800);
  EXPECT_EQ(getpixel(background, 5, 5), grey_colour());
  view.mask.checked = view.walkboxes.checked = false;
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
}

TEST(DrawRoom, BoxesAreLaidOverInOrderAndOnlyWhenAny) {
  Recorder rec;
  RoomDesc r = plain_room(1, 320, 144, 3);
  r.boxes = {{{0, 0, 0, 20, 20, 20, 20, 0}, 0x001F}, {{10, 10, 10, 30, 30, 30, 30, 10}, 0x07E0}};
  RoomDesc bare = plain_room(2, 320, 144, 3);
  rf::Game g(7, {r, bare});
  ASSERT_TRUE(g.load(1));
  view.walkboxes.checked = true;
  draw_room();
  EXPECT_EQ(getpixel(background, 5, 5), 0x001F);
  EXPECT_EQ(getpixel(background, 15, 15), 0x07E0) << "the later box covers the earlier";
  const int picture = getpixel(background, 100, 100);

  // A room without boxes shows none, whatever the room before had.
  ASSERT_TRUE(g.load(2));
  EXPECT_EQ(room.numboxes, 0u);
  EXPECT_FALSE(view.walkboxes.enabled) << "a small-block room without a box block";
  draw_room();
  EXPECT_EQ(count_other(background, 0, 0, 320, 144, picture), 0);
  view.walkboxes.checked = false;
}

TEST(DrawRoom, HonoursTheClippingRectangle) {
  Recorder rec;
  rf::Game g(8, rf::Game::demo(8, 1, 3));
  ASSERT_TRUE(g.load(1));
  draw_room();
  BITMAP* before = create_bitmap_ex(16, BACKGROUND_W, BACKGROUND_H);
  blit(background, before, 0, 0, 0, 0, BACKGROUND_W, BACKGROUND_H);
  const int white = makecol16(255, 255, 255);
  clear_to_color(background, white);
  set_clip_rect(background, 40, 20, 79, 59);
  draw_room();
  set_clip_rect(background, 0, 0, BACKGROUND_W - 1, BACKGROUND_H - 1);
  int inside_wrong = 0, outside_wrong = 0;
  for (int y = 0; y < room.picheight; y++)
    for (int x = 0; x < room.picwidth; x++) {
      bool in = x >= 40 && x < 80 && y >= 20 && y < 60;
      if (in)
        inside_wrong += getpixel(background, x, y) != getpixel(before, x, y);
      else
        outside_wrong += getpixel(background, x, y) != white;
    }
  destroy_bitmap(before);
  EXPECT_EQ(inside_wrong, 0);
  EXPECT_EQ(outside_wrong, 0);
}

TEST(DrawRoom, AMissingFileAlertsAndLeavesTheBitmap) {
  Recorder rec;
  rf::Game g(6, rf::Game::demo(6, 1, 3));
  ASSERT_TRUE(g.load(1));
  remove(g.path("01.LFL").c_str());
  const int white = makecol16(255, 255, 255);
  set_clip_rect(objpict, 0, 0, OBJPICT_W - 1, OBJPICT_H - 1);
  clear_to_color(background, white);
  clear_to_color(objpict, white);
  view.el[EL_ROOM].hidden = true;
  draw_room();
  draw_object(0);
  EXPECT_EQ(count_other(background, 0, 0, BACKGROUND_W, BACKGROUND_H, white), 0);
  EXPECT_EQ(count_other(objpict, 0, 0, OBJPICT_W, OBJPICT_H, white), 0);
  EXPECT_TRUE(view.el[EL_ROOM].hidden);
  ASSERT_EQ(rec.alerts.size(), 2u);
  for (const auto& a : rec.alerts) {
    EXPECT_EQ(a.lines, (std::vector<std::string>{"File", g.path("01.LFL"), "not found!"}));
    EXPECT_EQ(a.buttons, (std::vector<std::string>{"OK"}));
  }
  EXPECT_EQ(fin, nullptr);
}

}  // namespace
