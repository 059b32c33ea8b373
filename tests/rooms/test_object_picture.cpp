// Objects without a picture of their own. As in the rooms of a real version
// 4 game, several objects of a room name one image offset: object 155 (a
// tree, 152 x 64) owns the picture stored there, 153 (176 x 120) and 154
// (16 x 16) are hotspots that have none; two windows of one size share one
// picture and both have it. Later versions store such objects as an image
// block without an image. The owner decodes exactly, the others show nothing
// (decoded at their own size they would give noise), whatever room was shown
// before.
#include "rooms/object_fixture.h"
#include "support/cli_run.h"
#include "support/recorder.h"

namespace {

using namespace of;

class SharedOffsets : public ::testing::TestWithParam<kvtest::Form> {};

TEST_P(SharedOffsets, OnlyTheOwnerShowsAPicture) {
  const kvtest::Form v = GetParam();
  Recorder rec;
  // Room 1 is shown first: its objects' images lie elsewhere in the file,
  // and nothing of them may show for the objects of room 2.
  rf::Game g(v, {writer::demo_room(v, 1, 7), shared_room(v)});
  ASSERT_TRUE(g.loaded);
  ASSERT_TRUE(g.load(1));
  ASSERT_TRUE(g.load(2)) << rec.last_alert();
  const writer::RoomDesc& r = g.desc.rooms[1];
  ASSERT_EQ(room.numobjs, r.objects.size());
  rf::Bitmap8 b(OBJPICT_W, OBJPICT_H);
  for (size_t k = 0; k < r.objects.size(); k++) {
    const writer::ObjectDesc& o = r.objects[k];
    SCOPED_TRACE("object " + std::to_string(o.id));
    const bool owner = has_picture(o);
    EXPECT_EQ(object_has_picture((unsigned)k), owner);
    rf::draw_object8(b.b, (unsigned)k, CLEAR);
    const writer::Picture& pic = shown_picture(r, o);
    long wrong = 0;
    for (int y = 0; y < OBJPICT_H; y++)
      for (int x = 0; x < OBJPICT_W; x++) {
        const bool inside = owner && x < (int)pic.width && y < (int)pic.height;
        wrong += b.at(x, y) != (inside ? pic.at(x, y) : CLEAR);
      }
    EXPECT_EQ(wrong, 0) << (owner ? "the picture, exactly" : "nothing at all");
  }
  EXPECT_FALSE(object_has_picture((unsigned)r.objects.size()));
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
}

INSTANTIATE_TEST_SUITE_P(Versions, SharedOffsets,
                         ::testing::Values(3, 4, 5, 6, 7, 8, 9, kvtest::Form(8, 7)), kvtest::form_name);

// The export writes no picture file for the objects without one and says
// so once for the room (no failure); `objects --json` tells which have one.
TEST(SharedOffsets, ExportAndObjectsSayWhichHaveAPicture) {
  for (kvtest::Form v : {kvtest::Form(4), kvtest::Form(8), kvtest::Form(8, 7)}) {
    SCOPED_TRACE("version " + std::to_string(v) + (v.gen7() ? " generation 7" : ""));
    kvtest::TempDir game, out;
    writer::GameDesc d;
    d.version = v;
    d.generation = v.writer_generation();
    d.rooms = {writer::demo_room(v, 1, 7), shared_room(v)};
    std::string err;
    ASSERT_TRUE(writer::write_game(d, game.path, &err)) << err;
    kvtest::RunResult x = kvtest::cli({"export", game.path, out.path, "--only", "objects"});
    EXPECT_EQ(x.code, 0) << x.err;
    unsigned none = 0;
    for (const writer::ObjectDesc& o : d.rooms[1].objects) {
      none += !has_picture(o);
      EXPECT_EQ(kvtest::read_file(out + kvtest::numbered("OBJ%.3u.png", o.id)).empty(), !has_picture(o))
          << o.id;
    }
    EXPECT_EQ(x.err, "korvane-cli: ROOM002: " + std::to_string(none) + " objects have no picture of their own\n");

    kvtest::RunResult j = kvtest::cli({"objects", game.path, "2", "--json"});
    ASSERT_EQ(j.code, 0) << j.err;
    size_t at = 0;
    for (const writer::ObjectDesc& o : d.rooms[1].objects) {
      at = j.out.find("\"number\": " + std::to_string(o.id), at);
      ASSERT_NE(at, std::string::npos) << o.id;
      size_t pic = j.out.find("\"picture\": ", at);
      ASSERT_NE(pic, std::string::npos);
      EXPECT_EQ(j.out.substr(pic + 11, 4) == "true", has_picture(o)) << o.id;
    }
  }
}

// Version 4: the two header words of an object's picture must be in order
// and the codes of its size must end exactly at the mask the first names.
TEST(SharedOffsets, Version4HeaderWordsAndWhereTheCodesEnd) {
  struct Case {
    const char* what;
    int mask_shift, codes_shift;  // added to the stored words
    bool picture;
  } cases[] = {
      {"as stored", 0, 0, true},
      {"the mask one byte later", 1, 0, false},
      {"the mask one byte earlier", -1, 0, false},
      {"codes inside the header", 0, -2, false},
      {"codes after the mask", 0, 4000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder rec;
    writer::RoomDesc r = tree_room(4);
    writer::Bytes file = writer::room_block(r, 4);
    const unsigned image = file[29] | file[30] << 8;  // object 0's image offset
    writer::set16(file, image, (unsigned)((file[image] | file[image + 1] << 8) + c.mask_shift));
    writer::set16(file, image + 2, (unsigned)((file[image + 2] | file[image + 3] << 8) + c.codes_shift));
    r.raw = file;
    rf::Game g(4, {r});
    ASSERT_TRUE(g.load(r.number));
    EXPECT_EQ(object_has_picture(0), c.picture);
  }
}

}  // namespace
