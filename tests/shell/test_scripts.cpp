// Scripts in the window: a global script's listing in the text view with its
// status line, Options > Script Bytes showing its bytes and, ticked off, the
// listing again; a room's own scripts reached from the room on show through
// the Scripts menu and an object's verbs through Return on the object list,
// each shown with a status line that names it, and the room shown again
// from the resource list; a listing of tens of thousands of lines scrolled
// to its end and back, cut where the text view's text ends.
#include <nlohmann/json.hpp>

#include <chrono>
#include <tuple>

#include "shell/fixture.h"
#include "writer/assembler.h"
#include "writer/demo_room.h"
#include "writer/demo_scripts.h"

namespace kvwin {
namespace {

using json = nlohmann::json;

// The sample game (generation 6) and what korvane-cli says of its scripts.
struct ScriptGame {
  GameDir game{writer::sample_game()};
  std::vector<std::string> lines = catalogue(game.path);
  json scripts;
  ScriptGame() {
    std::string out;
    run_program({KV_CLI, "scripts", game.path, "--json"}, {}, &out);
    for (const json& s : json::parse(out)) scripts[s["id"].get<std::string>()] = s;
  }
  std::string listing(const std::string& id) const {
    std::string out;
    run_program({KV_CLI, "script", game.path, id}, {}, &out);
    return out;
  }
  std::string line(const char* start) const {
    for (const auto& l : lines)
      if (l.rfind(start, 0) == 0) return l;
    ADD_FAILURE() << "no line " << start;
    return "";
  }
  // "Script #001 (37 bytes, 4 instructions)" as the listing's status line.
  std::string status(const std::string& title, const std::string& id) const {
    const json& s = scripts[id];
    return title + " (" + std::to_string(s["length"].get<int>()) + " bytes, " +
           std::to_string(s["instructions"].get<int>()) + " instructions)";
  }
};

// The instruction names of a listing's first `most` instructions (what
// the view holds of it), line by line: what follows the offset and bytes
// columns up to the first blank.
std::vector<std::string> names(const std::string& listing, size_t most = 4) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < listing.size() && out.size() < most) {
    size_t end = listing.find('\n', at);
    if (end == std::string::npos) end = listing.size();
    const std::string l = listing.substr(at, end - at);
    at = end + 1;
    if (l.size() <= 31 || l[0] == ';' || l.back() == ':') continue;
    out.push_back(l.substr(31, l.find(' ', 31) - 31));
  }
  return out;
}

// Whether the text view shows every one of `words`, each below the one
// before (a listing's long lines wrap at blanks).
bool shows_in_order(const Shot& s, const std::vector<std::string>& words) {
  int y = ROOM_VIEW.y - 1;
  for (const std::string& w : words) {
    Found f = find_text(s, w, {ROOM_VIEW.x, y + 1, ROOM_VIEW.w, ROOM_VIEW.y + ROOM_VIEW.h - y - 1}, BLACK, WHITE,
                        true);
    if (!f.ok) return false;
    y = f.y;
  }
  return true;
}

class ScriptsWindow : public WindowTest {
 protected:
  // Waits for the scripts dialog titled `title` with `lines` in its list, the
  // line `selected` white on black; false when it does not come.
  bool dialog_shows(const std::string& title, const std::vector<std::string>& lines, size_t selected) {
    Found head = wait_text(title);
    if (!head.ok) return false;
    const Rect list = {head.x - 4, head.y + LINE_H, 440, 200};
    Shot s;
    bool ok = w().wait_for(
        [&](const Shot& sh) {
          int y = list.y;
          for (size_t i = 0; i < lines.size(); i++) {
            Found f = i == selected ? find_text(sh, lines[i], list, WHITE, BLACK, true)
                                    : find_text(sh, lines[i], list, BLACK, WHITE, true);
            if (!f.ok || f.y < y) return false;
            y = f.y;
          }
          return true;
        },
        &s, 5000);
    if (!ok) ADD_FAILURE() << "the dialog's list; " << w().report();
    return ok;
  }
};

TEST_F(ScriptsWindow, AListingItsBytesAndTheListingAgain) {
  ScriptGame g;
  const std::vector<std::string> words = names(g.listing("1"));
  ASSERT_EQ(words, (std::vector<std::string>{"push_word", "write_var", "say_ego", "end_script"}));
  Export raw(g.game.path, "--raw --only scripts");
  const size_t bytes = kvtest::read_file(raw["SCRIPT.001"]).size();
  ASSERT_GT(bytes, 8u);
  ASSERT_TRUE(start(args({g.game.path})));

  ASSERT_TRUE(activate(g.line("Script  #001")));
  EXPECT_TRUE(wait_status(g.status("Script #001", "1")));
  Shot s;
  EXPECT_TRUE(w().wait_for([&](const Shot& sh) { return shows_in_order(sh, words); }, &s))
      << "the listing; " << w().report();
  EXPECT_TRUE(find_text(s, "0000", {ROOM_VIEW.x, ROOM_VIEW.y, 64, LINE_H + 4}, BLACK, WHITE, true).ok)
      << "the listing starts at the top of the view";

  // Script Bytes: the block's bytes as text (its tag first), the byte count
  // of the raw save; ticked.
  ASSERT_TRUE(choose("&Options", "Script &Bytes"));
  EXPECT_TRUE(wait_status("Script #001 (" + std::to_string(bytes) + " bytes)"));
  EXPECT_TRUE(w().wait_for(
      [&](const Shot& sh) {
        return find_text(sh, "SCRP", {ROOM_VIEW.x, ROOM_VIEW.y, 64, LINE_H + 4}, BLACK, WHITE, true).ok &&
               !find_text(sh, "push_word", ROOM_VIEW, BLACK, WHITE, true).ok;
      },
      nullptr))
      << "the bytes; " << w().report();
  EXPECT_EQ(ticks("&Options", {"Script &Bytes"}), std::vector<bool>{true});

  // The next script shows its bytes too.
  ASSERT_TRUE(activate(g.line("Script  #002")));
  Export raw2(g.game.path, "--raw --only scripts");
  EXPECT_TRUE(wait_status("Script #002 (" + std::to_string(kvtest::read_file(raw2["SCRIPT.002"]).size()) + " bytes)"));

  // Ticked off: the listing of the script on show again.
  ASSERT_TRUE(choose("&Options", "Script &Bytes"));
  EXPECT_TRUE(wait_status(g.status("Script #002", "2")));
  EXPECT_TRUE(w().wait_for([&](const Shot& sh) { return shows_in_order(sh, names(g.listing("2"))); }, nullptr))
      << "the listing again; " << w().report();
  EXPECT_EQ(ticks("&Options", {"Script &Bytes"}), std::vector<bool>{false});
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

TEST_F(ScriptsWindow, ARoomsScriptsAndAnObjectsVerbsFromTheRoomOnShow) {
  ScriptGame g;
  auto choice = [&](const std::string& id, const std::string& what) {
    return what + " (" + std::to_string(g.scripts[id]["length"].get<int>()) + " bytes)";
  };
  const std::vector<std::string> room_lines = {
      choice("room1:entry", "entry script"), choice("room1:exit", "exit script"),
      choice("room1:local200", "local script 200"), choice("room1:local201", "local script 201")};
  const std::vector<std::string> verb_lines = {choice("room1:object18:verb1", "verb 1"),
                                               choice("room1:object18:verb2", "verb 2"),
                                               choice("room1:object18:verb255", "verb 255")};
  ASSERT_TRUE(start(args({g.game.path})));
  const std::string room = g.line("Room    #001");
  ASSERT_TRUE(activate(room));
  const std::string room_status = "Room #1 (640,144) Object #017 window (408,96,24,43)";
  ASSERT_TRUE(wait_status(room_status));

  // Scripts > Room Scripts: the room's entry, exit and local scripts; Down
  // twice and Return shows local script 200.
  ASSERT_TRUE(choose("&Scripts", "&Room Scripts"));
  ASSERT_TRUE(dialog_shows("Scripts of Room #001", room_lines, 0));
  w().key("Down");
  w().key("Down");
  ASSERT_TRUE(dialog_shows("Scripts of Room #001", room_lines, 2));
  w().key("Return");
  EXPECT_TRUE(wait_status(g.status("Room #001 local script 200", "room1:local200")));
  EXPECT_TRUE(w().wait_for([&](const Shot& sh) { return shows_in_order(sh, names(g.listing("room1:local200"))); },
                           nullptr))
      << "the local script's listing; " << w().report();

  // The room once more from the resource list; the object list's second
  // object, and Return on it: its verbs; Show shows the first.
  ASSERT_TRUE(activate(room));
  ASSERT_TRUE(wait_status(room_status));
  Found lamp;
  ASSERT_TRUE(w().wait_for([&](const Shot& sh) { return (lamp = list_line(sh, "#018 lamp of the house", OBJ_LIST)).ok; },
                           nullptr));
  w().click(lamp.x + 8, lamp.y + LINE_H / 2);
  EXPECT_TRUE(wait_status("Room #1 (640,144) Object #018 lamp of the house (104,32,48,27)"));
  w().key("Return");
  ASSERT_TRUE(dialog_shows("Scripts of Object #018 lamp of the house", verb_lines, 0));
  ASSERT_TRUE(answer("Show"));
  EXPECT_TRUE(wait_status(g.status("Object #018 verb 1", "room1:object18:verb1")));
  EXPECT_TRUE(w().wait_for(
      [&](const Shot& sh) { return shows_in_order(sh, names(g.listing("room1:object18:verb1"))); }, nullptr))
      << "the verb's listing; " << w().report();

  // While it shows, the Scripts menu still reaches the room: its object's
  // verbs, the one on show selected; Esc leaves everything as it was.
  ASSERT_TRUE(choose("&Scripts", "&Object Scripts"));
  ASSERT_TRUE(dialog_shows("Scripts of Object #018 lamp of the house", verb_lines, 0));
  w().key("Escape");
  EXPECT_TRUE(w().wait_for([&](const Shot& sh) { return !find_text(sh, "Scripts of Object", SCREEN, BLACK, WHITE).ok; },
                           nullptr))
      << "Esc closes the dialog; " << w().report();
  EXPECT_TRUE(wait_status(g.status("Object #018 verb 1", "room1:object18:verb1")));
  EXPECT_TRUE(w().running()) << "Esc closed the dialog, not the window";

  // A costume on show leaves no room's scripts to reach.
  ASSERT_TRUE(activate(g.line("Costume #001")));
  EXPECT_TRUE(wait_status("Costume #001 picture 1 of 3"));
  w().click(600, 560, 3);
  EXPECT_TRUE(wait_status("Costume #001: 1 of 3 pictures shown"));
  w().park();
  Found title = wait_text("&Scripts", MENU_STRIP);
  ASSERT_TRUE(title.ok);
  w().click(title.x + 4, title.y + 6);
  w().park();
  EXPECT_TRUE(wait_text("&Room Scripts", {0, 20, 800, 580}, -1).ok);
  Shot s = w().shot();
  for (const char* item : {"&Room Scripts", "&Object Scripts"}) {
    Found f = find_text(s, item, {0, 20, 800, 580}, -1, WHITE);
    EXPECT_TRUE(f.ok && f.fg != BLACK) << item << " is enabled";
  }
  w().click(600, 560);
  w().park();
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

// Two objects of one number in a room (a game of file version 4): Return on
// each lists that object's own verbs, the second's title and lines with
// their "#2".
TEST_F(ScriptsWindow, TwoObjectsOfOneNumberEachListTheirOwnVerbs) {
  writer::GameDesc desc;
  desc.version = 4;
  desc.rooms.push_back(writer::demo_room(4, 1, 5));
  auto& objects = desc.rooms[0].objects;
  objects[1].id = objects[0].id;
  objects[1].name = "door";
  writer::add_demo_scripts(desc.rooms[0], 3);
  GameDir game(desc);
  std::string out;
  run_program({KV_CLI, "scripts", game.path, "--json"}, {}, &out);
  json scripts;
  for (const json& s : json::parse(out)) scripts[s["id"].get<std::string>()] = s;
  char number[16];
  snprintf(number, sizeof number, "#%.3u", (unsigned)objects[0].id);
  auto verb_lines = [&](const char* suffix) {
    std::vector<std::string> lines;
    for (const char* verb : {"1", "2", "255"}) {
      const std::string id = "room1:object" + std::to_string(objects[0].id) + ":verb" + verb + suffix;
      lines.push_back(std::string("verb ") + verb + (*suffix ? " " : "") + suffix + " (" +
                      std::to_string(scripts[id]["length"].get<int>()) + " bytes)");
    }
    return lines;
  };
  ASSERT_TRUE(start(args({game.path})));
  ASSERT_TRUE(activate(catalogue(game.path)[0]));
  for (const auto& [name, title, suffix] : {std::tuple<std::string, std::string, const char*>{
                                                objects[0].name, "", ""},
                                            {"door", " #2", "#2"}}) {
    SCOPED_TRACE(name);
    Found line;
    ASSERT_TRUE(w().wait_for(
        [&](const Shot& sh) { return (line = list_line(sh, number + (" " + name), OBJ_LIST)).ok; }, nullptr));
    w().click(line.x + 8, line.y + LINE_H / 2);
    w().park();
    w().key("Return");
    ASSERT_TRUE(dialog_shows("Scripts of Object " + std::string(number) + title + " " + name, verb_lines(suffix), 0));
    // And none of the other object's.
    const Shot shown = w().shot();
    for (const std::string& other : verb_lines(*suffix ? "" : "#2"))
      EXPECT_FALSE(find_text(shown, other, SCREEN, BLACK, WHITE, true).ok) << other;
    w().key("Escape");
    EXPECT_TRUE(w().wait_for(
        [&](const Shot& sh) { return !find_text(sh, "Scripts of Object", SCREEN, BLACK, WHITE).ok; }, nullptr))
        << "Esc closes the dialog; " << w().report();
  }
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

// A listing longer than the text view holds (30,000 instructions, cut at
// about 24,000 lines): End shows its last line, which says where it was cut,
// Home its first again, each within a few seconds on a loaded machine.
TEST_F(ScriptsWindow, ALongListingScrollsToItsCutEndAndBack) {
  writer::GameDesc desc = writer::sample_game();
  std::string source;
  for (int k = 0; k < 30000; k++) source += "push_byte " + std::to_string(k % 200) + "\n";
  desc.scripts[0].data = writer::assemble(6, source);
  GameDir game(desc);
  const std::vector<std::string> lines = catalogue(game.path);
  ASSERT_TRUE(start(args({game.path})));
  ASSERT_TRUE(activate(lines[5]));
  const Rect top = {ROOM_VIEW.x, ROOM_VIEW.y, 64, LINE_H + 4};
  ASSERT_TRUE(wait_text("0000", top, BLACK, WHITE, true).ok);
  EXPECT_FALSE(find_text(w().shot(), "whole", ROOM_VIEW, BLACK, WHITE, true).ok);
  w().move(ROOM_VIEW.x + 200, ROOM_VIEW.y + 100);
  w().key_held("End");
  EXPECT_TRUE(wait_text("prints it whole", ROOM_VIEW, BLACK, WHITE, true).ok) << "End shows where it was cut";
  EXPECT_FALSE(find_text(w().shot(), "0000", top, BLACK, WHITE, true).ok);
  w().key_held("Home");
  EXPECT_TRUE(wait_text("0000", top, BLACK, WHITE, true).ok) << "Home shows its start again";
  EXPECT_EQ(w().quit(), 0) << w().stderr_text();
}

}  // namespace
}  // namespace kvwin
