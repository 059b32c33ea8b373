// Demo rooms of every file version, written by the writer and read back by
// the room loaders: the room state matches the description, and rooms,
// masks and objects decode to exactly the pictures they were encoded from,
// in palette indices and, once the palette is applied, in the window's
// 16-bit colours.
#include <sstream>

#include "rooms/image_out.h"
#include "support/recorder.h"
#include "rooms/room_fixture.h"

namespace {

using rf::Bitmap8;

// Counts the pixels of a w x h area where got(x, y) differs from want(x, y)
// and describes the first one.
template <typename Got, typename Want>
std::string compare(int w, int h, Got got, Want want) {
  int bad = 0;
  std::ostringstream first;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int g = got(x, y), e = want(x, y);
      if (g == e) continue;
      // The post-increment makes this true for the first mismatch only; later ones are counted but
      // not described.
      if (!bad++) first << " first at (" << x << ", " << y << "): got " << g << ", want " << e;
    }
  // An empty result means the areas agree. Callers expect "" so that a failure prints the count
  // and the first differing pixel as its message.
  if (!bad) return "";
  return std::to_string(bad) + " pixels differ;" + first.str();
}

class RoomFixtures : public ::testing::TestWithParam<kvtest::Form> {};

TEST_P(RoomFixtures, RoomStateMatchesTheDescription) {
  const kvtest::Form v = GetParam();
  Recorder rec;
  std::vector<writer::RoomDesc> d = rf::Game::demo(v, 3, 11);
  // From version 4 on the corners are signed words: one far left of the
  // room, one above it.
  if (v >= 4) {
    // The eight values of pts are x, y pairs, so index 0 is the x of the first corner and index 3
    // the y of the second.
    d[0].boxes[0].pts[0] = -32000;
    d[0].boxes[0].pts[3] = -1;
  }
  // Two objects of one number (real rooms have them): each keeps its own
  // name, place and size.
  ASSERT_GE(d[1].objects.size(), 2u);
  // The check below goes by position in the list, not by number, so a loader that merged the two
  // records or matched them by id would fail it.
  d[1].objects[1].id = d[1].objects[0].id;
  d[1].objects[1].name = "door";
  rf::Game g(v, d);
  ASSERT_TRUE(g.loaded);
  // The loads all fill the same global room, so anything left over from the room before shows up
  // as a difference in the next one.
  for (const writer::RoomDesc& r : g.desc.rooms) {
    SCOPED_TRACE("room " + std::to_string(r.number));
    ASSERT_TRUE(g.load(r.number)) << rec.last_alert();
    EXPECT_EQ(room.picwidth, r.width);
    EXPECT_EQ(room.picheight, r.height);
    // These two counts are asserted, not just expected: the loops below index the loaded tables by
    // the description's sizes and would otherwise read entries this room never filled.
    ASSERT_EQ(room.numobjs, r.objects.size());
    ASSERT_EQ(room.numboxes, r.boxes.size());
    for (size_t b = 0; b < r.boxes.size(); b++) {
      for (int k = 0; k < 8; k++) EXPECT_EQ(room.walkbox[b][k], r.boxes[b].pts[k]) << "box " << b;
      EXPECT_EQ(room.walkcolor[b], r.boxes[b].color) << "box " << b;
    }
    for (size_t k = 0; k < r.objects.size(); k++) {
      const writer::ObjectDesc& o = r.objects[k];
      const ObjectRecord& got = room.objs[k];
      EXPECT_EQ(got.id, o.id);
      EXPECT_EQ(got.x, o.x);
      EXPECT_EQ(got.y, o.y);
      EXPECT_EQ(got.width, o.width);
      EXPECT_EQ(got.height, o.height) << "heights are kept as stored";
      EXPECT_STREQ(got.name, o.name.c_str());
      if (v >= 8) {
        EXPECT_EQ(got.numimages, o.images.size());
      }
    }
    if (v >= 6) {
      for (int i = 0; i < 256; i++) {
        EXPECT_EQ(room.vga_pal[i].r, r.palette[i][0]);
        EXPECT_EQ(room.vga_pal[i].g, r.palette[i][1]);
        EXPECT_EQ(room.vga_pal[i].b, r.palette[i][2]);
      }
    }
    if (v >= 8) {
      EXPECT_EQ(room.trans_color, r.trans_color);
    }
    EXPECT_TRUE(view.mask.enabled);
    EXPECT_TRUE(view.walkboxes.enabled);
    // The C64 option is offered for versions 1 and 2 only, while the mask and walk box options are
    // offered for every form.
    EXPECT_EQ(view.c64.enabled, v <= 2);
  }
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
}

TEST_P(RoomFixtures, RoomsAndMasksDecodeToTheirPictures) {
  const kvtest::Form v = GetParam();
  Recorder rec;
  rf::Game g(v, rf::Game::demo(v, 3, 23));
  ASSERT_TRUE(g.loaded);
  Bitmap8 b(BACKGROUND_W, BACKGROUND_H);
  for (const writer::RoomDesc& r : g.desc.rooms) {
    SCOPED_TRACE("room " + std::to_string(r.number));
    ASSERT_TRUE(g.load(r.number));
    const int w = r.width, h = r.height;
    for (bool c64 : {false, true}) {
      if (c64 && v > 2) continue;
      // The drawing code reads the option from the global view, so it has to be set before each
      // draw.
      view.c64.checked = c64;
      rf::draw_room8(b.b, 0);
      EXPECT_EQ(compare(w, h, [&](int x, int y) { return b.at(x, y); },
                        [&](int x, int y) { return rf::shown_index(v, r.picture.at(x, y), c64); }),
                "")
          << "picture, c64 " << c64;
    }
    // In versions 1 and 2 the loop ends with the C64 option on. It is turned off here so that
    // neither the mask nor the next room is drawn with it.
    view.c64.checked = false;
    view.mask.checked = true;
    rf::draw_room8(b.b, 0);
    // Reset straight after the draw, before the comparison, so the next room's picture pass does
    // not draw the mask.
    view.mask.checked = false;
    EXPECT_EQ(compare(w, h, [&](int x, int y) { return b.at(x, y); },
                      [&](int x, int y) { return rf::room_mask_value(v, r, x, y); }),
              "")
        << "mask";
  }
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
}

TEST_P(RoomFixtures, ObjectsAndTheirMasksDecodeToTheirPictures) {
  const kvtest::Form v = GetParam();
  Recorder rec;
  rf::Game g(v, rf::Game::demo(v, 3, 5));
  ASSERT_TRUE(g.loaded);
  Bitmap8 b(OBJPICT_W, OBJPICT_H);
  for (const writer::RoomDesc& r : g.desc.rooms) {
    ASSERT_TRUE(g.load(r.number));
    // The index expected wherever an object has no picture: the room's own transparent colour from
    // version 8 on, 0 before that.
    const int clear = v >= 8 ? r.trans_color : 0;
    for (size_t k = 0; k < r.objects.size(); k++) {
      const writer::ObjectDesc& o = r.objects[k];
      SCOPED_TRACE("room " + std::to_string(r.number) + " object " + std::to_string(o.id));
      rf::draw_object8(b.b, (unsigned)k, clear);
      // Holds b by reference, so the same reader serves both comparisons and returns whatever was
      // drawn last.
      auto got = [&](int x, int y) { return b.at(x, y); };
      EXPECT_EQ(compare(o.width, o.height, got,
                        [&](int x, int y) {
                          // An object without images must leave its whole area in the clear index
                          // it was drawn with.
                          if (o.images.empty()) return clear;
                          return rf::shown_index(v, o.images[0].at(x, y));
                        }),
                "")
          << "picture";
      view.mask.checked = true;
      rf::draw_object8(b.b, (unsigned)k, 0);
      view.mask.checked = false;
      EXPECT_EQ(compare(o.width, o.height, got,
                        [&](int x, int y) {
                          if (o.images.empty()) return 0;
                          // In version 7 the mask view of an object is expected to show the pixels
                          // of its first image, not a separate mask.
                          if (v == 7) return (int)o.images[0].at(x, y);
                          int m = o.masks[0].at(x, y);
                          // Versions 1 and 2 show the low two bits of the mask value through the
                          // C64 table, so 0 to 3 stay four distinct values. Later versions show
                          // only set or not set: a mask value of 2 is expected as 1.
                          return v <= 2 ? c64table[m & 3] : (m ? 1 : 0);
                        }),
                "")
          << "mask";
    }
  }
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
}

// The window's 16-bit pictures and the 8-bit pictures of palette indices
// agree once the palette the picture is shown in is applied.
TEST_P(RoomFixtures, IndexedAndWindowPicturesAgree) {
  const kvtest::Form v = GetParam();
  Recorder rec;
  rf::Game g(v, rf::Game::demo(v, 2, 31));
  ASSERT_TRUE(g.loaded);
  Bitmap8 b(BACKGROUND_W, BACKGROUND_H), ob(OBJPICT_W, OBJPICT_H);
  for (const writer::RoomDesc& r : g.desc.rooms) {
    ASSERT_TRUE(g.load(r.number));
    Rgb8 pal[256];
    // Read after the load, because the palette belongs to the room, and used for both passes of
    // the loop below.
    shown_palette(pal);
    // makecol16 drops low bits of each component, so two close palette entries can give the same
    // colour. This test therefore checks how the palette is applied; the exact indices are checked
    // by the two tests above.
    auto colour = [&](int i) { return makecol16(pal[i].r, pal[i].g, pal[i].b); };
    // Versions 1 and 2 also in the C64 colours.
    for (bool c64 : {false, true}) {
      if (c64 && v > 2) continue;
      SCOPED_TRACE("room " + std::to_string(r.number) + (c64 ? ", C64 palette" : ""));
      view.c64.checked = c64;
      draw_room();
      EXPECT_FALSE(view.el[EL_ROOM].hidden);
      rf::draw_room8(b.b, 0);
      EXPECT_EQ(compare(r.width, r.height, [&](int x, int y) { return getpixel(background, x, y); },
                        [&](int x, int y) { return colour(b.at(x, y)); }),
                "");
      for (size_t k = 0; k < r.objects.size(); k++) {
        const writer::ObjectDesc& o = r.objects[k];
        if (o.images.empty()) continue;
        draw_object((unsigned)k);
        // The transparent colour is passed as the fill in every version, but only from version 8
        // on does the comparison treat it as transparent.
        rf::draw_object8(ob.b, (unsigned)k, r.trans_color);
        EXPECT_EQ(compare(o.width, o.height, [&](int x, int y) { return getpixel(objpict, x, y); },
                          [&](int x, int y) {
                            int i = ob.at(x, y);
                            // The window's picture has no indices left to mark transparency, so
                            // from version 8 on a transparent pixel must be MASK_COLOUR there
                            // instead of its palette colour.
                            return v >= 8 && i == r.trans_color ? (int)MASK_COLOUR : colour(i);
                          }),
                  "")
            << "object " << o.id;
      }
    }
    // The view outlives the room and the test, so the option must not stay on for what is drawn
    // next.
    view.c64.checked = false;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, RoomFixtures, ::testing::ValuesIn(kvtest::every_form()),
                         kvtest::form_name);

}  // namespace
