// `korvane-cli export` of rooms and objects: every picture file shows what the
// window draws, indexed PNG files keep the palette indices, and the switches
// change what is drawn.
#include <png.h>
#include <sys/wait.h>

#include <set>
#include <sstream>

#include "rooms/image_out.h"
#include "rooms/png_file.h"
#include "rooms/room_fixture.h"
#include "support/cli_run.h"
#include "support/recorder.h"

namespace {

// The 16-bit colour the window shows for a pixel of the file.
int colour16(const Png& p, int x, int y) {
  if (p.type == PNG_COLOR_TYPE_PALETTE) {
    int i = p.sample(x, y);
    // The transparency table may be shorter than the palette: an index past its end is opaque.
    // With 3 alpha entries, index 2 can be clear, index 7 cannot.
    if (i < (int)p.alpha.size() && p.alpha[i] == 0) return MASK_COLOUR;
    return makecol16(p.pal[i].red, p.pal[i].green, p.pal[i].blue);
  }
  return makecol16(p.sample(x, y, 0), p.sample(x, y, 1), p.sample(x, y, 2));
}

// Returns an empty string when all pixels agree, so a failed comparison with "" prints the count
// and the first bad place. Walks the file's size, so callers check the width and height themselves
// where these matter. The post-increment runs just for differing pixels: the first one finds bad
// at 0 and is described, later ones are counted. The coordinates go out before std::hex, which
// stays set on the stream.
std::string mismatch(const Png& p, BITMAP* b) {
  int bad = 0;
  std::ostringstream first;
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++)
      if (colour16(p, x, y) != getpixel(b, x, y) && !bad++)
        first << "(" << x << ", " << y << "): " << std::hex << colour16(p, x, y) << " vs "
              << getpixel(b, x, y);
  return bad ? std::to_string(bad) + " pixels differ, first " + first.str() : "";
}

using kvtest::numbered;
using kvtest::run_cli;

class ExportPictures : public ::testing::TestWithParam<kvtest::Form> {};

// Every room and object file shows exactly what the window draws, as an
// indexed PNG whose room indices are the picture's own.
TEST_P(ExportPictures, FilesShowWhatTheWindowDraws) {
  const kvtest::Form v = GetParam();
  Recorder rec;
  rf::Game g(v, rf::Game::demo(v, 2, 41));
  ASSERT_TRUE(g.loaded);
  fx::TempDir out;
  ASSERT_EQ(run_cli("export " + g.dir.path + " " + out.path + " --only rooms,objects"), 0);
  for (const auto& r : g.desc.rooms) {
    SCOPED_TRACE("room " + std::to_string(r.number));
    ASSERT_TRUE(g.load(r.number));
    Png p;
    ASSERT_TRUE(read_png(out + numbered("ROOM%.3u.png", r.number), &p));
    EXPECT_EQ(p.type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(p.w, r.width);
    EXPECT_EQ(p.h, r.height);
    draw_room();
    EXPECT_EQ(mismatch(p, background), "");
    int wrong_index = 0;
    for (int y = 0; y < p.h; y++)
      for (int x = 0; x < p.w; x++) wrong_index += p.sample(x, y) != rf::shown_index(v, r.picture.at(x, y));
    EXPECT_EQ(wrong_index, 0);
    Rgb8 pal[256];
    int n = shown_palette(pal);
    ASSERT_GE((int)p.pal.size(), n);
    for (int i = 0; i < n; i++) EXPECT_EQ(p.pal[i].red, pal[i].r) << "entry " << i;

    for (size_t k = 0; k < r.objects.size(); k++) {
      const writer::ObjectDesc& o = r.objects[k];
      SCOPED_TRACE("object " + std::to_string(o.id));
      Png q;
      ASSERT_TRUE(read_png(out + numbered("OBJ%.3u.png", o.id), &q));
      EXPECT_EQ(q.type, PNG_COLOR_TYPE_PALETTE);
      EXPECT_EQ(q.w, o.width);
      EXPECT_EQ(q.h, o.height);
      draw_object((unsigned)k);
      EXPECT_EQ(mismatch(q, objpict), "");
      if (v >= 8 && !o.images.empty()) {
        EXPECT_FALSE(q.alpha.empty()) << "transparent entry";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, ExportPictures, ::testing::ValuesIn(kvtest::every_form()),
                         kvtest::form_name);

// A mask's PNG holds the mask values themselves: the selectors 0 to 3 in
// versions 1 and 2, the mask bit in 3 to 7 and the plane bits combined in 8
// and 9; objects likewise (version 7 objects show their picture).
TEST_P(ExportPictures, MasksHoldTheMaskValues) {
  const kvtest::Form v = GetParam();
  Recorder rec;
  rf::Game g(v, rf::Game::demo(v, 1, 13));
  fx::TempDir out;
  ASSERT_EQ(run_cli("export " + g.dir.path + " " + out.path + " --only rooms,objects --mask"), 0);
  ASSERT_TRUE(g.load(1));
  const auto& r = g.desc.rooms[0];
  Png p;
  ASSERT_TRUE(read_png(out + numbered("ROOM%.3u.png", 1), &p));
  ASSERT_EQ(p.type, PNG_COLOR_TYPE_PALETTE);
  int bad = 0;
  std::set<int> values;
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      int want = v <= 2 ? r.masks[0].at(x, y) : rf::room_mask_value(v, r, x, y);
      bad += p.sample(x, y) != want;
      values.insert(p.sample(x, y));
    }
  EXPECT_EQ(bad, 0);
  // Two planes give 1 and 2 and, where they overlap, 3.
  if (v >= 8) {
    EXPECT_EQ(values, (std::set<int>{0, 1, 2, 3}));
  }
  for (const auto& o : r.objects) {
    SCOPED_TRACE("object " + std::to_string(o.id));
    Png q;
    ASSERT_TRUE(read_png(out + numbered("OBJ%.3u.png", o.id), &q));
    int wrong = 0;
    for (int y = 0; y < q.h; y++)
      for (int x = 0; x < q.w; x++) {
        int want;
        if (o.images.empty())
          want = 0;
        else if (v == 7)
          want = o.images[0].at(x, y);
        else
          want = o.masks[0].at(x, y) ? (v <= 2 ? o.masks[0].at(x, y) : 1) : 0;
        wrong += q.sample(x, y) != want;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// The flags repeat for the in-process window what args asks of the exporter, so the two must be
// kept in step. ext is the ending the files must have, in the exact case.
struct Switch {
  int version;
  std::string args;
  bool boxes, c64;
  const char* ext;
};

// With a switch the files show what the window shows with the option ticked,
// under the same names.
TEST(ExportSwitches, ChangeWhatIsDrawnNotTheNames) {
  const Switch cases[] = {
      {9, "--boxes", true, false, ".png"},         {5, "--boxes", true, false, ".png"},
      {1, "--c64", false, true, ".png"},           {2, "--c64 --format pcx", false, true, ".PCX"},
      {7, "--format pcx", false, false, ".PCX"},   {3, "--format pcx --boxes", true, false, ".PCX"},
      {8, "--format pcx", false, false, ".PCX"},
  };
  for (const Switch& s : cases) {
    SCOPED_TRACE("version " + std::to_string(s.version) + " " + s.args);
    Recorder rec;
    rf::Game g(s.version, rf::Game::demo(s.version, 1, 5));
    fx::TempDir out;
    ASSERT_EQ(run_cli("export " + g.dir.path + " " + out.path + " --only rooms,objects " + s.args), 0);
    ASSERT_TRUE(g.load(1));
    const auto& r = g.desc.rooms[0];
    // Set after the game is built, because its constructor clears these options, and before
    // draw_room, which has to see them.
    view.walkboxes.checked = s.boxes;
    view.c64.checked = s.c64;
    draw_room();
    std::string room_file = out + numbered("ROOM%.3u", 1) + s.ext;
    if (std::string(s.ext) == ".PCX") {
      BITMAP* pcx = load_pcx(room_file.c_str(), nullptr);
      ASSERT_NE(pcx, nullptr);
      EXPECT_EQ(pcx->w, r.width);
      EXPECT_EQ(pcx->h, r.height);
      // The loaded bitmap need not have the window's depth, so each pixel is split by the bitmap's
      // own depth and rebuilt as a 16-bit colour.
      const int depth = bitmap_color_depth(pcx);
      int bad = 0;
      for (int y = 0; y < pcx->h; y++)
        for (int x = 0; x < pcx->w; x++) {
          int c = getpixel(pcx, x, y);
          bad += makecol16(getr_depth(depth, c), getg_depth(depth, c), getb_depth(depth, c)) !=
                 getpixel(background, x, y);
        }
      destroy_bitmap(pcx);
      EXPECT_EQ(bad, 0);
      // A PCX header takes 128 bytes, so a longer file has data after it. The next check makes
      // sure that the PCX file replaces the PNG instead of joining it.
      EXPECT_GT(fx::read_file(out + numbered("OBJ%.3u.PCX", r.objects[0].id)).size(), 128u);
      EXPECT_TRUE(fx::read_file(out + numbered("ROOM%.3u.png", 1)).empty());
    } else {
      Png p;
      ASSERT_TRUE(read_png(room_file, &p));
      EXPECT_EQ(mismatch(p, background), "");
      if (s.boxes) {
        EXPECT_EQ(p.type, PNG_COLOR_TYPE_RGB);
        const int32_t* b = r.boxes.back().pts;
        // Samples the last box halfway between the x of its first and fourth points, one row below
        // the first point's y. With b[0] = 10, b[6] = 50 and b[1] = 20 that is pixel (30, 21).
        EXPECT_EQ(colour16(p, (b[0] + b[6]) / 2, b[1] + 1), r.boxes.back().color & 0xFFFF);
      }
      if (s.c64) {
        // In C64 mode the colour number itself is kept, moved up by 16: colour 5 becomes index 21.
        // Without the switch it would go through c64table.
        EXPECT_EQ(p.sample(0, 0), r.picture.at(0, 0) + 16);
      }
    }
    // The view outlives the game, so the options are put back for whatever runs next.
    view.walkboxes.checked = view.c64.checked = false;
  }
}

// Box corners are signed words and may lie far outside the room: a box
// from x -32000 to 100 covers the room from its left edge to x 100, one from
// x 150 to 32767 from there to its right edge, and nothing else, with
// --boxes as in the window.
TEST(ExportSwitches, BoxCornersFarOutsideTheRoom) {
  struct Case {
    int32_t left, right;  // the box's x range; rows 10 to 50
    int inside0, inside1;  // columns sure to be inside it
  };
  const Case cases[] = {{-32000, 100, 0, 99}, {150, 32767, 151, 10000}};
  for (int v : {4, 5, 8})
    for (const Case& c : cases) {
      SCOPED_TRACE("version " + std::to_string(v) + ", x " + std::to_string(c.left) + " to " +
                   std::to_string(c.right));
      Recorder rec;
      std::vector<writer::RoomDesc> rooms = rf::Game::demo(v, 1, 5);
      const int colour = v == 4 ? 200 : 0x07E0;
      rooms[0].boxes = {{{c.left, 10, c.right, 10, c.right, 50, c.left, 50}, colour}};
      rf::Game g(v, rooms);
      fx::TempDir plain, boxed;
      ASSERT_EQ(run_cli("export " + g.dir.path + " " + plain.path + " --only rooms"), 0);
      ASSERT_EQ(run_cli("export " + g.dir.path + " " + boxed.path + " --only rooms --boxes"), 0);
      Png p, b;
      ASSERT_TRUE(read_png(plain + "ROOM001.png", &p));
      ASSERT_TRUE(read_png(boxed + "ROOM001.png", &b));
      ASSERT_GT(b.w, 200);
      int inside_wrong = 0, outside_wrong = 0;
      for (int y = 0; y < b.h; y++)
        for (int x = 0; x < b.w; x++) {
          const bool row = y > 10 && y < 50;
          if (row && x >= c.inside0 && x <= c.inside1)
            inside_wrong += colour16(b, x, y) != colour;
          else if (y < 9 || y > 51 || x < c.inside0 - 2 || x > c.inside1 + 2)
            outside_wrong += colour16(b, x, y) != colour16(p, x, y);
        }
      EXPECT_EQ(inside_wrong, 0) << "pixels of the box not in its colour";
      EXPECT_EQ(outside_wrong, 0) << "pixels outside the box drawn over";
      ASSERT_TRUE(g.load(1));
      EXPECT_EQ(room.walkbox[0][0], c.left);
    }
}

TEST(ExportRaw, ObjectsAreWrittenAsTheRawSaveWritesThem) {
  for (int v : {2, 6, 9}) {
    SCOPED_TRACE("version " + std::to_string(v));
    Recorder rec;
    rf::Game g(v, rf::Game::demo(v, 2, 8));
    fx::TempDir out, mine;
    ASSERT_EQ(run_cli("export " + g.dir.path + " " + out.path + " --only objects --raw"), 0);
    for (const auto& r : g.desc.rooms) {
      ASSERT_TRUE(g.load(r.number));
      for (unsigned k = 0; k < room.numobjs; k++) {
        std::string n = numbered("OBJECT.%.3u", room.objs[k].id);
        // Saves object k of the room loaded just above, under the name the exporter uses. The save
        // has to succeed first, or two empty reads would compare as equal.
        ASSERT_EQ(save_object_raw(k, (mine + n).c_str()), 1);
        EXPECT_EQ(fx::read_file(out + n), fx::read_file(mine + n)) << n;
      }
    }
    EXPECT_TRUE(fx::read_file(out + "ROOM001.png").empty());
  }
}

TEST(ExportSample, EveryRoomAndObjectOfTheSampleGame) {
  Recorder rec;
  fx::TempDir dir, out;
  writer::GameDesc s = writer::sample_game();
  std::string err;
  ASSERT_TRUE(writer::write_game(s, dir.path, &err)) << err;
  ASSERT_EQ(run_cli("export " + dir.path + " " + out.path + " --only rooms,objects"), 0);
  for (const auto& r : s.rooms) {
    Png p;
    // read_png fills p on success alone. After a failure the width is still 0, so the next check
    // fails as well and the loop goes on to the other rooms.
    EXPECT_TRUE(read_png(out + numbered("ROOM%.3u.png", r.number), &p)) << r.number;
    EXPECT_EQ(p.w, r.width);
    for (const auto& o : r.objects) {
      Png q;
      // An object without images (a hotspot) has no picture of its own.
      if (!o.width || !o.height || o.images.empty()) {
        EXPECT_FALSE(read_png(out + numbered("OBJ%.3u.png", o.id), &q)) << o.id;
        continue;
      }
      EXPECT_TRUE(read_png(out + numbered("OBJ%.3u.png", o.id), &q)) << o.id;
      EXPECT_EQ(q.type, PNG_COLOR_TYPE_PALETTE) << o.id;
    }
  }
}

}  // namespace

namespace {

// --only picks the kinds; --raw adds the objects' raw files to the pictures.
TEST(ExportOnly, PicksRoomsOrObjects) {
  Recorder rec;
  rf::Game g(8, rf::Game::demo(8, 1, 3));
  const unsigned id = g.desc.rooms[0].objects[0].id;
  // The flags say which of the three files must exist; an empty read counts as absent. Raw files
  // belong to the objects, so --raw with rooms alone adds nothing.
  struct Case {
    std::string args;
    bool room_png, obj_png, obj_raw;
  } cases[] = {
      {"--only rooms", true, false, false},
      {"--only objects", false, true, false},
      {"--only rooms --raw", true, false, false},
      {"--only rooms,objects --raw", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    fx::TempDir out;
    ASSERT_EQ(run_cli("export " + g.dir.path + " " + out.path + " " + c.args), 0);
    EXPECT_EQ(!fx::read_file(out + "ROOM001.png").empty(), c.room_png);
    EXPECT_EQ(!fx::read_file(out + numbered("OBJ%.3u.png", id)).empty(), c.obj_png);
    EXPECT_EQ(!fx::read_file(out + numbered("OBJECT.%.3u", id)).empty(), c.obj_raw);
  }
}

}  // namespace

namespace {

// Columns right of the last whole strip are not drawn: the file shows the
// view's grey there, as one more palette entry, and stays indexed.
TEST(ExportUndrawn, ColumnsBeyondTheLastStripAreGrey) {
  for (int v : {6, 9}) {
    SCOPED_TRACE("version " + std::to_string(v));
    Recorder rec;
    writer::RoomDesc r = writer::demo_room(v, 1, 3);
    // The width must not be a whole number of strips, or no column would stay undrawn. The room's
    // width, the picture's width and the pixel count have to change together.
    r.width = 100;
    r.picture.width = 100;
    r.picture.pixels.assign(100 * r.height, 40);
    // The masks and objects were made for the demo room's own width, so they are dropped.
    r.masks.clear();
    r.objects.clear();
    rf::Game g(v, {r});
    fx::TempDir out;
    ASSERT_EQ(run_cli("export " + g.dir.path + " " + out.path + " --only rooms"), 0);
    Png p;
    ASSERT_TRUE(read_png(out + "ROOM001.png", &p));
    EXPECT_EQ(p.type, PNG_COLOR_TYPE_PALETTE);
    ASSERT_EQ(p.w, 100);
    ASSERT_TRUE(g.load(1));
    draw_room();
    EXPECT_EQ(mismatch(p, background), "");
    EXPECT_EQ(colour16(p, 99, 0), grey_colour());
    // The added grey entry must not renumber the picture's own colours: 40 stays 40.
    EXPECT_EQ(p.sample(0, 0), 40);
  }
}

}  // namespace

namespace {

// Where a version 8 or 9 object is transparent the file says so, even when
// the palette has an entry that looks like the mask colour.
TEST(ExportTransparency, UndrawnObjectPixelsAreTransparentWhateverThePalette) {
  // Tries magenta at both ends of the palette. A drawn pixel of that colour then looks just like
  // an undrawn one, so the test reads the alpha entries and not the colours.
  for (int first : {0, 255}) {
    SCOPED_TRACE("palette entry " + std::to_string(first) + " is magenta");
    Recorder rec;
    writer::RoomDesc r = writer::demo_room(8, 1, 17);
    r.palette[first][0] = 255;
    r.palette[first][1] = 0;
    r.palette[first][2] = 255;
    rf::Game g(8, {r});
    fx::TempDir out;
    ASSERT_EQ(run_cli("export " + g.dir.path + " " + out.path + " --only objects"), 0);
    ASSERT_TRUE(g.load(1));
    int checked = 0;
    for (size_t k = 0; k < r.objects.size(); k++) {
      const writer::ObjectDesc& o = r.objects[k];
      // The comparison below needs images[0].
      if (o.images.empty()) continue;
      SCOPED_TRACE("object " + std::to_string(o.id));
      Png q;
      ASSERT_TRUE(read_png(out + numbered("OBJ%.3u.png", o.id), &q));
      ASSERT_EQ(q.type, PNG_COLOR_TYPE_PALETTE);
      draw_object((unsigned)k);
      int wrong = 0;
      for (int y = 0; y < q.h; y++)
        for (int x = 0; x < q.w; x++) {
          // Neither sign of an undrawn pixel is enough alone: a drawn magenta pixel also shows the
          // mask colour, and a pixel of the transparent index may still have been drawn. With
          // entry 255 magenta and another transparent index, a pixel of 255 shows the mask colour
          // but must be opaque in the file.
          const int i = q.sample(x, y);
          const bool clear = i < (int)q.alpha.size() && q.alpha[i] == 0;
          // The window shows the mask colour exactly where nothing was drawn.
          const bool undrawn = getpixel(objpict, x, y) == MASK_COLOUR &&
                               o.images[0].at(x, y) == r.trans_color;
          wrong += clear != undrawn;
          checked += undrawn;
        }
      EXPECT_EQ(wrong, 0);
    }
    // Without at least one undrawn pixel the test would also pass for files that mark nothing as
    // transparent.
    EXPECT_GT(checked, 0);
  }
}

}  // namespace
