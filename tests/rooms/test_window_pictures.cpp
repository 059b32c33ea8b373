// What the window's picture saves and status line are made of: the PNG a
// picture save writes (the command-line export's file, byte for byte, with
// the room options in effect), and the status and object lines, which never
// overflow and cut names at whole characters.
#include <cstring>

#include "rooms/picture_png.h"
#include "rooms/room_fixture.h"
#include "rooms/status.h"
#include "support/cli_run.h"
#include "support/recorder.h"

namespace {

using kvtest::numbered;
using kvtest::run_cli;

class ShownPng : public ::testing::TestWithParam<kvtest::Form> {};

// For every room and object, with the room options off and with the mask
// shown, the window's PNG holds the bytes the command-line export writes.
TEST_P(ShownPng, IsTheExportedFile) {
  const kvtest::Form v = GetParam();
  Recorder rec;
  rf::Game g(v, rf::Game::demo(v, 2, 17));
  ASSERT_TRUE(g.loaded);
  for (bool mask : {false, true}) {
    SCOPED_TRACE(mask ? "mask" : "picture");
    fx::TempDir cli, mine;
    ASSERT_EQ(run_cli("export " + g.dir.path + " " + cli.path + " --only rooms,objects" +
                      (mask ? " --mask" : "")),
              0);
    for (const auto& r : g.desc.rooms) {
      SCOPED_TRACE("room " + std::to_string(r.number));
      ASSERT_TRUE(g.load(r.number));
      view.mask.checked = mask;
      std::string name = numbered("ROOM%.3u.png", r.number);
      ASSERT_TRUE(save_shown_png((mine + name).c_str(), false, 0, r.width, r.height));
      EXPECT_EQ(fx::read_file(mine + name), fx::read_file(cli + name));
      for (size_t k = 0; k < r.objects.size(); k++) {
        const writer::ObjectDesc& o = r.objects[k];
        if (o.width == 0 || o.height == 0) continue;
        name = numbered("OBJ%.3u.png", o.id);
        SCOPED_TRACE(name);
        ASSERT_TRUE(save_shown_png((mine + name).c_str(), true, (unsigned)k, o.width, o.height));
        EXPECT_EQ(fx::read_file(mine + name), fx::read_file(cli + name));
      }
      view.mask.checked = false;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, ShownPng, ::testing::ValuesIn(kvtest::every_form()),
                         kvtest::form_name);

TEST(ShownPngFailures, NoFileForAnEmptyAreaOrAnUnwritablePath) {
  Recorder rec;
  rf::Game g(8, rf::Game::demo(8, 1, 3));
  ASSERT_TRUE(g.loaded);
  ASSERT_TRUE(g.load(g.desc.rooms[0].number));
  fx::TempDir out;
  EXPECT_FALSE(save_shown_png((out + "a.png").c_str(), false, 0, 0, 10));
  EXPECT_TRUE(fx::read_file(out + "a.png").empty());
  EXPECT_FALSE(save_shown_png((out + "no/such/dir/b.png").c_str(), false, 0, 16, 16));
  // The window's own bitmap is left as it was.
  clear_to_color(background, makecol16(1, 2, 3));
  ASSERT_TRUE(save_shown_png((out + "c.png").c_str(), false, 0, 16, 16));
  EXPECT_EQ(getpixel(background, 5, 5), makecol16(1, 2, 3));
}

// ---- the status line and the object lines ----------------------------------

struct StatusRoom {
  StatusRoom(unsigned number, unsigned w, unsigned h) {
    resource_count = 1;
    resource_list[0] = ResourceEntry{};
    snprintf(resource_list[0].label, sizeof resource_list[0].label, "Room    #%.3u", number);
    resource_list[0].kind = KIND_ROOM;
    resource_list[0].room = (uint16_t)number;
    resource_list[0].number = (uint8_t)number;
    view.resource_current = 0;
    view.el[EL_OBJLIST].d1 = 0;
    view.el[EL_STATUS].hidden = true;
    view.draw_flags = 0;
    room.picwidth = (uint16_t)w;
    room.picheight = (uint16_t)h;
    room.numobjs = 0;
  }
  ~StatusRoom() {
    resource_count = 0;
    view.resource_current = -1;
    room.numobjs = 0;
  }
  ObjectRecord& add(uint16_t id, const char* name, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
    ObjectRecord& o = room.objs[room.numobjs++];
    o = ObjectRecord{};
    o.id = id;
    snprintf(o.name, sizeof o.name, "%s", name);
    o.x = x, o.y = y, o.width = w, o.height = h;
    return o;
  }
};

TEST(StatusLine, TextsOfRoomsWithAndWithoutObjects) {
  const std::string long_name(79, 'n');
  // "é" is two bytes: 30 of them fill 60 bytes, so 31 bytes end inside the
  // sixteenth.
  std::string accents;
  for (int i = 0; i < 30; i++) accents += "\xC3\xA9";
  struct Case {
    unsigned number, w, h;
    const char* name;  // null: no objects
    unsigned id;
    const char* want;
  } cases[] = {
      {12, 320, 144, nullptr, 0, "Room #12 (320,144) "},
      {3, 640, 200, "window", 17, "Room #3 (640,200) Object #017 window (408,96,24,43)"},
      // The room's whole number, not its low byte.
      {300, 320, 200, "door", 7, "Room #300 (320,200) Object #007 door (408,96,24,43)"},
  };
  for (const Case& c : cases) {
    StatusRoom s(c.number, c.w, c.h);
    if (c.name) s.add((uint16_t)c.id, c.name, 408, 96, 24, 43);
    update_info();
    EXPECT_STREQ(view.info_text, c.want);
    EXPECT_FALSE(view.el[EL_STATUS].hidden);
  }
  {
    // Five-digit numbers everywhere and the longest name: cut to 31 bytes,
    // and the text still fits its buffer whole.
    StatusRoom s(65535, 65535, 65535);
    s.add(65535, long_name.c_str(), 65535, 65535, 65535, 65535);
    update_info();
    std::string want = "Room #65535 (65535,65535) Object #65535 " + std::string(31, 'n') +
                       " (65535,65535,65535,65535)";
    EXPECT_EQ(std::string(view.info_text), want);
    EXPECT_LT(want.size(), sizeof view.info_text);
  }
  {
    StatusRoom s(1, 320, 200);
    s.add(5, accents.c_str(), 0, 0, 8, 8);
    update_info();
    std::string want = "Room #1 (320,200) Object #005 " + accents.substr(0, 30) + " (0,0,8,8)";
    EXPECT_EQ(std::string(view.info_text), want);
  }
}

TEST(StatusLine, MarksTheBoxAndTheLineAndRedraws) {
  Recorder rec;
  StatusRoom s(4, 320, 200);
  update_info();
  EXPECT_EQ(rec.redraws & ((1u << EL_STATUSBOX) | (1u << EL_STATUS)),
            (1u << EL_STATUSBOX) | (1u << EL_STATUS));
}

TEST(ObjectLines, ListLineAndQuestionStayInTheirBuffers) {
  StatusRoom s(1, 320, 200);
  std::string full(79, 'x');
  s.add(3, "chest", 0, 0, 8, 8);
  s.add(1234, full.c_str(), 0, 0, 8, 8);
  char line[128], question[160];
  object_line(0, line, sizeof line);
  EXPECT_STREQ(line, "#003 chest");
  object_question(0, question, sizeof question);
  EXPECT_STREQ(question, "#3 chest");
  object_line(1, line, sizeof line);
  EXPECT_EQ(std::string(line), "#1234 " + std::string(31, 'x'));
  object_question(1, question, sizeof question);
  EXPECT_EQ(std::string(question), "#1234 " + full);
  // A name field without its terminator is read no further than the field.
  memset(room.objs[1].name, 'y', sizeof room.objs[1].name);
  object_question(1, question, sizeof question);
  EXPECT_EQ(std::string(question), "#1234 " + std::string(NAME_SIZE - 1, 'y'));
  // A small buffer cuts; an index beyond the objects gives an empty line.
  char tiny[6];
  object_line(0, tiny, sizeof tiny);
  EXPECT_STREQ(tiny, "#003 ");
  strcpy(line, "old");
  object_line(2, line, sizeof line);
  EXPECT_STREQ(line, "");
}

TEST(Utf8Prefix, EndsAtAWholeCharacter) {
  struct Case {
    const char* s;
    size_t max, want;
  } cases[] = {
      {"abc", 31, 3},           {"abcdef", 3, 3},
      {"a\xC3\xA9", 2, 1},      {"a\xC3\xA9", 3, 3},
      {"\xE3\x81\x82z", 2, 0},  {"\xE3\x81\x82z", 3, 3},
      {"\xF0\x9F\x98\x80", 3, 0}, {"", 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_prefix(c.s, c.max), c.want) << c.s << " " << c.max;
}

}  // namespace
