// The viewers in the window: a costume's pictures one by one (the left
// button goes on, the right button stops), a font in the room view and a
// script in the text view, each as korvane-cli exports it, and a long
// script scrolled by keys and by the text view's scroll bar.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "shell/fixture.h"
#include "writer/assembler.h"
#include "writer/demo_room.h"
#include "writer/enc_akos.h"
#include "writer/enc_costume.h"
#include "writer/enc_font.h"

namespace kvwin {
namespace {

using Viewers = WindowTest;

TEST_F(Viewers, CostumeGoOnAndStopThenFontThenScript) {
  // Script 2 is longer than the text view holds: numbered words, wrapped
  // into many more lines than the view's twelve.
  writer::GameDesc g = writer::sample_game();
  std::string long_text = "top";
  for (int i = 1; i <= 120; i++) long_text += " word" + std::to_string(1000 + i);
  long_text += " end";
  ASSERT_EQ(g.scripts[1].number, 2u);
  g.scripts[1].data.assign(long_text.begin(), long_text.end());
  // The text view shows a script's bytes as text; scripts of a game whose
  // bytecode generation is not known are exported so too.
  const std::string first_text = "script one: walk to the rope";
  g.scripts[0].data.assign(first_text.begin(), first_text.end());
  g.generation = 0;
  GameDir game(g);
  std::vector<std::string> lines = catalogue(game.path);
  ASSERT_EQ(lines[3], "Costume #001 in Room #001");
  ASSERT_EQ(lines[5], "Script  #001 in Room #001");
  ASSERT_EQ(lines[6], "Script  #002 in Room #002");
  ASSERT_EQ(lines[10], "Font    #000 in Room #001");
  Export ex(game.path, "--only costumes,fonts,scripts");
  // The costume viewer shows table entries 0, 2 and 3 (entry 1 is none).
  Pic first = load_pic(ex["COSTUME001_000.png"]), second = load_pic(ex["COSTUME001_002.png"]),
      third = load_pic(ex["COSTUME001_003.png"]);
  ASSERT_TRUE(start(args({game.path})));

  // The status line counts the pictures shown (those of entries 0, 2 and
  // 3): the viewer waits at the first, the press of the double click that
  // started it taken for none.
  ASSERT_TRUE(activate(lines[3]));
  ASSERT_TRUE(wait_view(PICT_VIEW, first, 0, GREY, "costume picture 0", ANY_EDGE));
  EXPECT_TRUE(wait_status("Costume #001 picture 1 of 3"));
  // The left button goes on to the next picture.
  w().click(600, 560, 1);
  w().park();
  ASSERT_TRUE(wait_view(PICT_VIEW, second, 0, GREY, "costume picture 2", ANY_EDGE));
  EXPECT_TRUE(wait_status("Costume #001 picture 2 of 3"));
  // The right button stops: the main screen answers again (a click on a
  // menu title opens the menu; the viewer would have taken it to go on) and
  // the picture stays, the third never showing; the status line says so.
  w().click(600, 560, 3);
  w().park();
  EXPECT_TRUE(wait_status("Costume #001: 2 of 3 pictures shown"));
  Found about = find_text(w().shot(), "&About", MENU_STRIP, BLACK, WHITE);
  ASSERT_TRUE(about.ok);
  w().click(about.x + 4, about.y + 6);
  w().park();
  Shot s;
  ASSERT_TRUE(wait_text("KORVANE " KV_VERSION, {0, 20, 800, 100}, BLACK, WHITE, false, &s).ok);
  EXPECT_EQ(view_faults(s, PICT_VIEW, second, 0, GREY, nullptr, ANY_EDGE), 0) << "the last picture stays";
  w().click(600, 560);
  w().park();

  // The font's glyph sheet in the room view; the picture view is reset; the
  // status line counts the demo font's glyphs.
  ASSERT_TRUE(activate(lines[10]));
  Pic font = load_pic(ex["FONT000.png"], GREY);
  EXPECT_TRUE(wait_view(ROOM_VIEW, font, 0, GREY, "font"));
  EXPECT_EQ(w().shot().count_not(PICT_VIEW, GREY), 0);
  EXPECT_TRUE(wait_status("Font #000 (" + std::to_string(writer::demo_font(8).glyphs.size()) + " glyphs)"));

  // The script's text, as korvane-cli writes it, in the text view.
  std::ifstream t(ex["SCRIPT.001.txt"]);
  std::string text((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  ASSERT_NE(text.find("script one: walk to the rope"), std::string::npos) << text;
  ASSERT_TRUE(activate(lines[5]));
  EXPECT_TRUE(wait_text(text, ROOM_VIEW, BLACK, WHITE, true).ok);
  // The status line gives the script's length: its block as the raw save
  // writes it.
  Export raw(game.path, "--raw --only scripts");
  EXPECT_TRUE(wait_status("Script #001 (" + std::to_string(kvtest::read_file(raw["SCRIPT.001"]).size()) + " bytes)"));

  // The long script scrolls: with the pointer over the text view (the keys
  // go to the element under it, here at the end of the top line) End shows its last word and Home its first again;
  // a click low on its scroll bar moves the text a page on.
  ASSERT_TRUE(activate(lines[6]));
  const Rect top_line = {ROOM_VIEW.x, ROOM_VIEW.y, ROOM_VIEW.w - 12, 2 * LINE_H};
  ASSERT_TRUE(wait_text("top word1001", top_line, BLACK, WHITE, true).ok);
  EXPECT_FALSE(find_text(w().shot(), "end", ROOM_VIEW, BLACK, WHITE, true).ok) << "the end is out of sight";
  w().move(ROOM_VIEW.x + 300, ROOM_VIEW.y + 4);
  w().key_held("End");
  EXPECT_TRUE(wait_text("end", ROOM_VIEW, BLACK, WHITE, true).ok) << "End scrolls to the last line";
  EXPECT_FALSE(find_text(w().shot(), "top", ROOM_VIEW, BLACK, WHITE, true).ok);
  w().key_held("Home");
  EXPECT_TRUE(wait_text("top word1001", top_line, BLACK, WHITE, true).ok) << "Home scrolls back to the top";
  w().click(ROOM_VIEW.x + ROOM_VIEW.w - 5, ROOM_VIEW.y + ROOM_VIEW.h - 10);
  w().park();
  EXPECT_TRUE(w().wait_for([&](const Shot& sh) { return !find_text(sh, "top", ROOM_VIEW, BLACK, WHITE, true).ok; },
                           nullptr))
      << "a click on the scroll bar moves the text";
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

// A game of bytecode generation 7, its costumes "AKOS" blocks: the first
// shows its pictures as korvane-cli exports them, with its status lines;
// the second, whose pictures are in a code that is not decoded, says so in
// an alert that names it, and the picture on show stays.
TEST_F(Viewers, AkosCostumesOfGeneration7) {
  writer::GameDesc g = writer::sample_game();
  g.generation = 7;
  writer::AkosDesc other = writer::demo_akos();
  other.codec = 3;
  g.costumes[0].data = writer::demo_akos_data();
  g.costumes[1].data = writer::encode_akos(other);
  for (auto& c : g.costumes) c.wrap = false;
  GameDir game(g);
  std::vector<std::string> lines = catalogue(game.path);
  ASSERT_EQ(lines[3], "Costume #001 in Room #001");
  ASSERT_EQ(lines[4], "Costume #002 in Room #002");
  Export ex(game.path, "--only costumes");
  Pic first = load_pic(ex["COSTUME001_000.png"]), second = load_pic(ex["COSTUME001_001.png"]);
  ASSERT_TRUE(start(args({game.path})));

  ASSERT_TRUE(activate(lines[3]));
  ASSERT_TRUE(wait_view(PICT_VIEW, first, 0, GREY, "AKOS picture 0", ANY_EDGE));
  EXPECT_TRUE(wait_status("Costume #001 picture 1 of 3"));
  w().click(600, 560, 1);
  w().park();
  ASSERT_TRUE(wait_view(PICT_VIEW, second, 0, GREY, "AKOS picture 1", ANY_EDGE));
  EXPECT_TRUE(wait_status("Costume #001 picture 2 of 3"));
  w().click(600, 560, 3);
  w().park();
  EXPECT_TRUE(wait_status("Costume #001: 2 of 3 pictures shown"));

  ASSERT_TRUE(activate(lines[4]));
  Shot s;
  Found a = wait_text("pictures of codec 3, not decoded", SCREEN, BLACK, WHITE, false, &s);
  ASSERT_TRUE(a.ok) << w().report();
  EXPECT_TRUE(find_text(s, "Costume #002", {0, a.y - 2 * LINE_H, 800, 2 * LINE_H}, BLACK, WHITE).ok)
      << "the alert names the costume";
  ASSERT_TRUE(answer("OK"));
  EXPECT_TRUE(wait_view(PICT_VIEW, second, 0, GREY, "the picture on show stays", ANY_EDGE));
  EXPECT_TRUE(wait_status("Costume #001: 2 of 3 pictures shown"));
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

}  // namespace
}  // namespace kvwin


namespace kvwin {
namespace {

// A game of file version 4 whose script and font lie in room 1 and whose
// sound lies in room 2, its room file gone.
struct NoSoundRoom {
  GameDir game{desc()};
  std::vector<std::string> lines;
  static writer::GameDesc desc() {
    writer::GameDesc g;
    g.version = 4;
    g.rooms = {writer::demo_room(4, 1, 0x41), writer::demo_room(4, 2, 0x42)};
    writer::ResourceDesc script, sound;
    script.number = 1;
    script.room = 1;
    script.data = writer::script_data(writer::assemble(3, "print 255, text(\"room one\")\nend_script\n"), 4);
    sound.number = 1;
    sound.room = 2;
    sound.data = {'s', 'o', 'u', 'n', 'd'};
    g.scripts = {script};
    g.sounds = {sound};
    writer::FontDesc f;
    f.slot = 1;
    f.room = 1;
    f.data = writer::encode_font(writer::demo_font(4), 4);
    g.fonts = {f};
    return g;
  }
  NoSoundRoom() {
    lines = catalogue(game.path);
    remove((game.path + "02.LFL").c_str());
  }
  std::string line(const char* start) const {
    for (const auto& l : lines)
      if (l.rfind(start, 0) == 0) return l;
    return "";
  }
};

// A script, then the font, then the sound whose room file is missing: one
// alert names the file; after OK the font is still on show with its status
// line, the script's text does not come back, and the list takes the keys.
TEST_F(Viewers, AFailedActivationLeavesTheScreenAsItWas) {
  NoSoundRoom g;
  const std::string script = g.line("Script"), font = g.line("Font"), sound = g.line("Sound");
  ASSERT_FALSE(script.empty() || font.empty() || sound.empty());
  Export ex(g.game.path, "--only fonts");
  ASSERT_TRUE(start(args({g.game.path})));
  ASSERT_TRUE(activate(script));
  ASSERT_TRUE(wait_text("\"room one\"", ROOM_VIEW, BLACK, WHITE, true).ok);
  ASSERT_TRUE(activate(font));
  Pic sheet = load_pic(ex["FONT001.png"], GREY);
  ASSERT_TRUE(wait_view(ROOM_VIEW, sheet, 0, GREY, "font"));
  Shot s;
  ASSERT_TRUE(w().wait_for([&](const Shot& sh) { return find_text(sh, "Font #001 (", STATUS_LINE, BLACK, WHITE, true).ok; },
                           &s))
      << "the status line names the font; " << w().report();

  ASSERT_TRUE(activate(sound));
  Found a = wait_text("not found!", SCREEN, BLACK, WHITE, false, &s);
  ASSERT_TRUE(a.ok);
  EXPECT_TRUE(find_text(s, g.game.path + "02.LFL", {0, a.y - 3 * LINE_H, 800, 3 * LINE_H}, BLACK, WHITE).ok)
      << "the alert names the missing file";
  ASSERT_TRUE(answer("OK"));
  EXPECT_TRUE(wait_view(ROOM_VIEW, sheet, 0, GREY, "the font after the failed sound"));
  s = w().shot();
  EXPECT_FALSE(find_text(s, "not found!", SCREEN, BLACK, WHITE).ok) << "a second alert";
  EXPECT_FALSE(find_text(s, "room one", ROOM_VIEW, BLACK, WHITE, true).ok) << "the old listing came back";
  EXPECT_TRUE(find_text(s, "Font #001 (", STATUS_LINE, BLACK, WHITE, true).ok);

  // Down moves the list's selection from the sound to the line after it,
  // with the pointer where the text view would be.
  Found sel = list_line(s, sound);
  ASSERT_TRUE(sel.ok);
  ASSERT_TRUE(find_text(s, sound.substr(0, sound.find_last_not_of(' ') + 1), RES_LIST, WHITE, BLACK, true).ok)
      << "the sound's line is selected";
  w().move(ROOM_VIEW.x + 100, ROOM_VIEW.y + 100);
  w().key_held("Down");
  std::string next = g.lines[(size_t)(std::find(g.lines.begin(), g.lines.end(), sound) - g.lines.begin()) + 1];
  EXPECT_TRUE(w().wait_for(
      [&](const Shot& sh) {
        return find_text(sh, next.substr(0, next.find_last_not_of(' ') + 1), RES_LIST, WHITE, BLACK, true).ok;
      },
      nullptr, 5000))
      << "Down moves the list; " << w().report();
  w().park();
  EXPECT_TRUE(wait_view(ROOM_VIEW, sheet, 0, GREY, "the font after Down"));
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

}  // namespace
}  // namespace kvwin

namespace kvwin {
namespace {

// The status line while a costume of one picture shows and while sounds
// play: the viewer waits at its only picture until a new press (a click on
// a list line then ends it and leaves the list as it was); each MIDI piece
// and sample names its length (the writer's demo tune is 8 notes of 96 + 24
// ticks, 960 ticks: at 480 ticks a quarter note of 500,000 us 1.0 s, at
// 240 ticks 2.0 s; its sample 5,512 bytes at 1,000,000 / 91 Hz, the rate of
// the time constant for 11,025 Hz; the first digital sound 2,205 bytes at the
// same rate); after a sound the line reads as before.
TEST_F(Viewers, OnePictureCostumeAndSoundsOnTheStatusLine) {
  writer::GameDesc g = writer::sample_game();
  writer::CostumeDesc one = writer::demo_costume(8);
  one.pictures.resize(1);
  one.table.clear();
  ASSERT_EQ(g.costumes[1].number, 2u);
  g.costumes[1].data = writer::encode_costume(one, 8);
  GameDir game(g);
  std::vector<std::string> lines = catalogue(game.path);
  ASSERT_EQ(lines[4], "Costume #002 in Room #002");
  ASSERT_EQ(lines[8], "Sound   #001 in Room #001");
  ASSERT_EQ(lines[11], "Digital Sound #001");
  ASSERT_TRUE(start(args({game.path})));

  ASSERT_TRUE(activate(lines[4]));
  ASSERT_TRUE(wait_status("Costume #002 picture 1 of 1"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  EXPECT_TRUE(wait_status("Costume #002 picture 1 of 1", 100)) << "the viewer did not wait";
  Found room = list_line(w().shot(), lines[0]);
  ASSERT_TRUE(room.ok);
  w().click(room.x + 8, room.y + LINE_H / 2);
  w().park();
  EXPECT_TRUE(wait_status("Costume #002: 1 picture shown"));
  const std::string costume = lines[4].substr(0, lines[4].find_last_not_of(' ') + 1);
  EXPECT_TRUE(w().wait_for([&](const Shot& sh) { return find_text(sh, costume, RES_LIST, WHITE, BLACK, true).ok; },
                           nullptr, 2000))
      << "the click that ended the viewer moved the list's selection; " << w().report();

  // Each alert is answered by Return (the next one opens where it was).
  struct Step {
    const char* alert;
    std::string status;
  };
  const std::vector<std::pair<std::string, std::vector<Step>>> sounds = {
      {lines[8],
       {{"Now playing MIDI...", "Sound #001 (MIDI, 1.0 s)"},
        {"Now playing MIDI...", "Sound #001 (MIDI, 2.0 s)"},
        {"Now playing...", "Sound #001 (0.5 s, 10989 Hz)"}}},
      {lines[11], {{"Now playing...", "Digital Sound #001 (0.2 s, 10989 Hz)"}}},
  };
  for (const auto& sound : sounds) {
    SCOPED_TRACE(sound.first);
    ASSERT_TRUE(activate(sound.first));
    for (const Step& step : sound.second) {
      ASSERT_TRUE(wait_status(step.status));
      ASSERT_TRUE(wait_text(step.alert).ok);
      w().key("Return");
    }
    EXPECT_TRUE(w().wait_for([](const Shot& sh) { return !find_text(sh, "Now playing", SCREEN, BLACK, WHITE).ok; },
                             nullptr))
        << w().report();
    EXPECT_TRUE(wait_status("Costume #002: 1 picture shown")) << "the status line after the sound";
  }
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

}  // namespace
}  // namespace kvwin
