// What the window shows of games as they are measured: objects that share
// another object's image offset and have no picture of their own, costumes
// kept in a room whose palette is all black, costumes with no pictures,
// sampled sounds and sounds that are neither MIDI nor a sample, two games in
// one directory with an index that lists nothing, a room whose file is cut
// short and one without its palette. Each as korvane-cli says or exports it.
#include <unistd.h>

#include "rooms/object_fixture.h"
#include "shell/fixture.h"
#include "writer/demo_room.h"
#include "writer/enc_costume.h"
#include "writer/enc_sound.h"
#include "writer/enc_voc.h"

namespace kvwin {
namespace {

using Measured = WindowTest;

TEST_F(Measured, ObjectsWithoutAPictureOfTheirOwn) {
  writer::GameDesc g;
  g.version = 4;
  g.rooms = {writer::demo_room(4, 1, 7), of::shared_room(4)};
  GameDir game(g);
  std::vector<std::string> lines = catalogue(game.path);
  Export ex(game.path, "--only rooms,objects");
  ASSERT_TRUE(start(args({game.path})));
  ASSERT_TRUE(activate(lines[1]));
  Pic room = load_pic(ex["ROOM002.png"]);
  ASSERT_TRUE(wait_view(ROOM_VIEW, room, 0, GREY, "room 2"));

  // Object #153 (the first) shares the tree's offset: the picture view shows
  // nothing, the status line names it.
  ASSERT_TRUE(wait_text("Room #2 (320,144) Object #153 object 153 (8,16,176,120)", STATUS_LINE, BLACK, WHITE, true).ok);
  EXPECT_EQ(w().shot().count_not(PICT_VIEW, GREY), 0) << "no picture for #153";
  // Draw paints nothing and says why.
  Found line;
  ASSERT_TRUE(w().wait_for([&](const Shot& sh) { return (line = list_line(sh, "#153 object 153", OBJ_LIST)).ok; },
                           nullptr));
  w().dclick(line.x + 8, line.y + LINE_H / 2);
  w().park();
  ASSERT_TRUE(wait_text("Draw object").ok);
  ASSERT_TRUE(answer("Draw"));
  ASSERT_TRUE(wait_text("Object #153 has no picture").ok);
  ASSERT_TRUE(answer("OK"));
  EXPECT_TRUE(wait_view(ROOM_VIEW, room, 0, GREY, "the room as it was"));

  // The tree, #155, shows as exported.
  ASSERT_TRUE(w().wait_for([&](const Shot& sh) { return (line = list_line(sh, "#155 object 155", OBJ_LIST)).ok; },
                           nullptr));
  w().click(line.x + 8, line.y + LINE_H / 2);
  w().park();
  EXPECT_TRUE(wait_view(PICT_VIEW, load_pic(ex["OBJ155.png"]), 0, GREY, "object #155"));
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

TEST_F(Measured, CostumesOfABlackRoomAndACostumeWithNoPictures) {
  writer::GameDesc g;
  g.version = 8;
  writer::RoomDesc store;
  store.number = 1;
  store.width = store.height = 8;
  g.rooms = {store, writer::demo_room(8, 2, 3), writer::demo_room(8, 3, 4)};
  writer::CostumeDesc c = writer::demo_costume(8);
  writer::ResourceDesc one;
  one.number = 1;
  one.room = 1;
  one.data = writer::encode_costume(c, 8);
  // Costume 42: its pictures wider than any picture can be.
  writer::ResourceDesc none = one;
  none.number = 42;
  none.room = 2;
  const long base = writer::costume_base_in_data(c, 8);
  for (size_t k = 0; k < c.pictures.size(); k++)
    writer::set16(none.data, (size_t)(base + writer::costume_picture_offset(c, 8, (int)k)), 60000);
  g.costumes = {one, none};
  GameDir game(g);
  std::vector<std::string> lines = catalogue(game.path);
  kvtest::TempDir out;
  ASSERT_EQ(kvtest::run_cli("export " + game.path + " " + out.path + " --only costumes --palette-room 3"), 0);
  ASSERT_TRUE(start(args({game.path})));

  // Room 3 on show: costume 1 of the black room 1 shows in its palette.
  ASSERT_TRUE(activate(lines[2]));
  ASSERT_TRUE(wait_text("Room #3", STATUS_LINE, BLACK, WHITE, true).ok);
  ASSERT_TRUE(activate("Costume #001 in Room #001"));
  ASSERT_TRUE(wait_view(PICT_VIEW, load_pic(out + "COSTUME001_000.png"), 0, GREY, "costume 1 in room 3's colours",
                        ANY_EDGE));
  w().click(600, 560, 3);
  w().park();

  ASSERT_TRUE(activate("Costume #042 in Room #002"));
  ASSERT_TRUE(wait_text("Costume #042 has no pictures").ok);
  ASSERT_TRUE(answer("OK"));
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

TEST_F(Measured, SampledSoundsAndSoundsThatAreNeither) {
  writer::GameDesc g;
  g.version = 8;
  g.rooms = {writer::demo_room(8, 1, 3)};
  writer::VocDesc v;
  v.samples = writer::demo_tone(800, 20);
  writer::ResourceDesc sampled, neither;
  sampled.number = 1;
  sampled.room = 1;
  sampled.data = writer::sbl_sound({v});
  neither.number = 2;
  neither.room = 1;
  writer::Bytes text = {'n', 'o', 't', 'a', 's', 'o', 'u', 'n', 'd'};
  neither.data = writer::big_block("SOU ", writer::big_block("ADL ", text));
  g.sounds = {sampled, neither};
  GameDir game(g);
  ASSERT_TRUE(start(args({game.path})));
  ASSERT_TRUE(activate("Sound   #001 in Room #001"));
  ASSERT_TRUE(wait_text("Now playing...").ok);
  ASSERT_TRUE(answer("Stop"));
  // Neither MIDI nor a sample: its bytes in the text view.
  ASSERT_TRUE(activate("Sound   #002 in Room #001"));
  EXPECT_TRUE(wait_text("notasound", ROOM_VIEW, BLACK, WHITE, true).ok);
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

TEST_F(Measured, TwoGamesInOneDirectory) {
  kvtest::TempDir dir;
  writer::GameDesc build = writer::sample_game(), copy = writer::sample_game();
  build.name = "AAA";
  build.unscrambled = true;
  std::string err;
  ASSERT_TRUE(writer::write_game(build, dir.path, &err)) << err;
  ASSERT_TRUE(writer::write_game(copy, dir.path, &err)) << err;
  std::vector<std::string> lines = catalogue(dir.path + "SAMPLE.000");
  ASSERT_GT(lines.size(), 5u);

  // The directory reads the first game by name, the unscrambled build,
  // whose index read with the key lists nothing.
  ASSERT_TRUE(start(args({dir.path})));
  ASSERT_TRUE(wait_text("lists no entries!").ok);
  EXPECT_TRUE(find_text(w().shot(), dir.path + "AAA.000", SCREEN, BLACK, WHITE, true).ok);
  ASSERT_TRUE(answer("OK"));
  // The file picked in the selector names the game.
  ASSERT_TRUE(choose("&File", "&Load Lucasarts File"));
  ASSERT_TRUE(wait_text("Select a File in the Game Dir:").ok);
  w().enter_path(dir.path + "SAMPLE.001");
  w().park();
  Shot s;
  ASSERT_TRUE(w().wait_for([&](const Shot& sh) { return list_line(sh, lines[0]).ok; }, &s));
  for (size_t i = 0; i < 5; i++) EXPECT_TRUE(list_line(s, lines[i]).ok) << lines[i];
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

TEST_F(Measured, ARoomWhoseFileIsCutShort) {
  writer::GameDesc g;
  g.version = 8;
  g.rooms = {writer::demo_room(8, 1, 3), writer::demo_room(8, 2, 3)};
  GameDir game(g);
  // The disk file ends inside room 2's block header.
  const std::string disk = game.path + "GAME.001";
  const size_t size = kvtest::read_file(disk).size();
  ASSERT_EQ(truncate(disk.c_str(), (off_t)(size - writer::room_block(g.rooms[1], 8).size() - 4)), 0);
  std::vector<std::string> lines = catalogue(game.path);
  kvtest::TempDir out;
  kvtest::CliResult cut = kvtest::run_cli_err("export " + game.path + " " + out.path + " --only rooms");
  EXPECT_EQ(cut.err, "korvane-cli: ROOM002.png: the room has no picture\n");
  ASSERT_TRUE(start(args({game.path})));
  ASSERT_TRUE(activate(lines[0]));
  Pic room = load_pic(out + "ROOM001.png");
  ASSERT_TRUE(wait_view(ROOM_VIEW, room, 0, GREY, "room 1"));
  Found status = wait_text("Room #1 (", STATUS_LINE, BLACK, WHITE, true);
  ASSERT_TRUE(status.ok);
  const Shot before = w().shot();

  // Room 2: the window says what korvane-cli says; room 1 stays on show,
  // and the status line names it still.
  ASSERT_TRUE(activate(lines[1]));
  Shot s;
  ASSERT_TRUE(wait_text("Room #002", SCREEN, BLACK, WHITE, false, &s).ok);
  EXPECT_TRUE(find_text(s, "the room has no picture", SCREEN, BLACK, WHITE).ok);
  ASSERT_TRUE(answer("OK"));
  EXPECT_TRUE(wait_view(ROOM_VIEW, room, 0, GREY, "room 1 still"));
  EXPECT_TRUE(w().wait_for(
      [&](const Shot& sh) {
        for (int y = 0; y < STATUS_LINE.h; y++)
          for (int x = 0; x < STATUS_LINE.w; x++)
            if (sh.at(STATUS_LINE.x + x, STATUS_LINE.y + y) != before.at(STATUS_LINE.x + x, STATUS_LINE.y + y))
              return false;
        return true;
      },
      nullptr))
      << "the status line as it was";
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

// A room without its palette: the window says what korvane-cli says, then
// shows the room as korvane-cli writes it, in the grey ramp, after a room
// in colours.
TEST_F(Measured, ARoomWithoutItsPalette) {
  writer::GameDesc g;
  g.version = 8;
  g.rooms = {writer::demo_room(8, 1, 3), writer::demo_room(8, 2, 3)};
  g.rooms[1].palette_size = 0;
  GameDir game(g);
  std::vector<std::string> lines = catalogue(game.path);
  kvtest::TempDir out;
  kvtest::CliResult x = kvtest::run_cli_err("export " + game.path + " " + out.path + " --only rooms");
  EXPECT_EQ(x.err, "korvane-cli: ROOM002: the room has no palette\n");
  ASSERT_TRUE(start(args({game.path})));
  ASSERT_TRUE(activate(lines[0]));
  ASSERT_TRUE(wait_view(ROOM_VIEW, load_pic(out + "ROOM001.png"), 0, GREY, "room 1"));
  ASSERT_TRUE(activate(lines[1]));
  Shot s;
  ASSERT_TRUE(wait_text("Room #002", SCREEN, BLACK, WHITE, false, &s).ok);
  EXPECT_TRUE(find_text(s, "the room has no palette", SCREEN, BLACK, WHITE).ok);
  ASSERT_TRUE(answer("OK"));
  EXPECT_TRUE(wait_view(ROOM_VIEW, load_pic(out + "ROOM002.png"), 0, GREY, "room 2 in greys"));
  EXPECT_TRUE(wait_text("Room #2 (", STATUS_LINE, BLACK, WHITE, true).ok);
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

}  // namespace
}  // namespace kvwin
