// The scripts in the text view: a global script's listing as korvane-cli
// script prints it and its status line, its bytes with "Script Bytes" and the
// listing again; a room's entry, exit and local scripts and an object's verbs
// offered in order and shown likewise; a script that does not decode to its
// end, one that starts inside another, a game whose generation is not known;
// a listing too long for the view cut at a line with the place said, a
// script too long decoded from its start; and a room file gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "rooms/status.h"
#include "script_games.h"
#include "support/cli_run.h"
#include "support/recorder.h"
#include "viewers/dat.h"
#include "viewers/script_view.h"
#include "writer/assembler.h"

using json = nlohmann::json;
using namespace script_test;

namespace {

// What korvane-cli prints for `args` on the game in dir.
std::string cli_out(const std::string& args) { return kvtest::sh(std::string(KV_CLI) + " " + args).out; }

// The game's scripts as `korvane-cli scripts --json` lists them, by id.
json scripts_json(const std::string& dir) {
  json list = json::parse(cli_out("scripts '" + dir + "' --json"));
  json by_id = json::object();
  for (const json& s : list) by_id[s["id"].get<std::string>()] = s;
  return by_id;
}

std::string commas(unsigned long n) {
  char b[32];
  with_commas(n, b, sizeof b);
  return b;
}

// The text view's text: a listing, or the text buffer.
std::string shown() { return view.text_shown ? view.text_shown : view.scr_text; }

// Bytes as the text view shows them: the low 7 bits, 32 or less a blank.
std::string as_text(const std::vector<uint8_t>& b, size_t from = 0, size_t n = std::string::npos) {
  std::string t;
  for (size_t i = from; i < b.size() && i - from < n; i++) {
    const int c = b[i] & 0x7F;
    t += (char)(c > 32 ? c : 32);
  }
  return t;
}

int script_entry(unsigned number) {
  for (unsigned i = 0; i < resource_count; i++)
    if (resource_list[i].kind == KIND_SCRIPT && entry_number(resource_list[i]) == number) return (int)i;
  ADD_FAILURE() << "no script " << number;
  return -1;
}

int room_entry(unsigned number) {
  for (unsigned i = 0; i < resource_count; i++)
    if (resource_list[i].kind == KIND_ROOM && resource_list[i].room == number) return (int)i;
  ADD_FAILURE() << "no room " << number;
  return -1;
}

// The raw bytes `export --raw` writes of an entry (SCRIPT.001, ROOM.001).
std::vector<uint8_t> raw(const std::string& dir, const std::string& kind, const std::string& name) {
  kvtest::TempDir out;
  EXPECT_EQ(kvtest::run_cli("export '" + dir + "' '" + out.path + "x' --raw --only " + kind), 0);
  return kvtest::read_file(out.path + "x/" + name);
}

// The listing status line of a script as `scripts --json` counts it.
std::string listing_status(const std::string& title, const json& s) {
  return title + " (" + commas(s["length"].get<unsigned long>()) + " bytes, " +
         commas(s["instructions"].get<unsigned long>()) + " instructions)";
}

// The text view's form, put back after the test; the window's characters
// (korvane.dat's, as the window and korvane-cli convert texts with).
struct ShownForm {
  bool bytes_view = view.script_bytes;
  ShownForm() { EXPECT_EQ(load_datafile_once(), 0); }
  ~ShownForm() { view.script_bytes = bytes_view; }
};

class ScriptView : public ::testing::TestWithParam<Version> {};

TEST_P(ScriptView, AGlobalScriptsListingItsBytesAndTheListingAgain) {
  LoadedGame game(script_game(GetParam()));
  ASSERT_TRUE(game.loaded);
  const json all = scripts_json(game.dir.path);
  ShownForm keep;
  Recorder rec;
  view.script_bytes = false;
  ASSERT_TRUE(view_script(script_entry(2)));
  const std::string listing = cli_out("script '" + game.dir.path + "' 2");
  ASSERT_FALSE(listing.empty());
  EXPECT_EQ(shown(), listing);
  EXPECT_FALSE(view.el[EL_TEXT].hidden);
  EXPECT_EQ(view.info_text, listing_status("Script #002", all["2"]));

  // Its bytes, as the text view showed every script before: the entry's
  // bytes as the raw save writes them, and their count.
  view.script_bytes = true;
  ASSERT_TRUE(view_script_again());
  const std::vector<uint8_t> bytes = raw(game.dir.path, "scripts", "SCRIPT.002");
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(view.text_shown, nullptr);
  EXPECT_EQ(shown(), as_text(bytes));
  EXPECT_EQ(view.info_text, "Script #002 (" + commas(bytes.size()) + " bytes)");

  view.script_bytes = false;
  ASSERT_TRUE(view_script_again());
  EXPECT_EQ(shown(), listing);
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
}

TEST_P(ScriptView, ARoomsScriptsAndAnObjectsVerbs) {
  LoadedGame game(script_game(GetParam()));
  ASSERT_TRUE(game.loaded);
  const json all = scripts_json(game.dir.path);
  const int room = room_entry(1);
  ShownForm keep;
  Recorder rec;
  view.script_bytes = false;

  // The room's own scripts: entry, exit, then the local ones by number.
  std::vector<std::string> ids, lines;
  for (const ScriptRef& s : room_script_choice(room, -1)) {
    ids.push_back(s.id);
    lines.push_back(script_choice_line(s));
  }
  std::vector<std::string> want_ids = {"room1:entry", "room1:exit"}, want_lines;
  for (const auto& [id, s] : all.items())
    if (s["room"] == 1 && s["kind"] == "local") want_ids.push_back(id);
  std::sort(want_ids.begin() + 2, want_ids.end(), [&](const std::string& a, const std::string& b) {
    return all[a]["number"].get<int>() < all[b]["number"].get<int>();
  });
  ASSERT_GT(want_ids.size(), 2u);
  for (const std::string& id : want_ids) {
    const json& s = all[id];
    const std::string what = s["kind"] == "local" ? "local script " + std::to_string(s["number"].get<int>())
                                                  : s["kind"].get<std::string>() + " script";
    want_lines.push_back(what + " (" + commas(s["length"].get<unsigned long>()) + " bytes)");
  }
  EXPECT_EQ(ids, want_ids);
  EXPECT_EQ(lines, want_lines);

  // An object's verbs by number, 255 (its default) last.
  const int object = game.desc.rooms[0].objects[0].id;
  std::vector<int> verbs, want_verbs;
  std::vector<ScriptRef> verb_scripts = room_script_choice(room, object);
  for (const ScriptRef& s : verb_scripts) verbs.push_back(s.verb);
  for (const auto& [id, s] : all.items())
    if (s["room"] == 1 && s["kind"] == "verb" && s["object"] == object) want_verbs.push_back(s["verb"].get<int>());
  std::sort(want_verbs.begin(), want_verbs.end());
  ASSERT_FALSE(want_verbs.empty());
  EXPECT_EQ(verbs, want_verbs);

  // Each shown as korvane-cli script prints it, the status line naming it.
  const ScriptRef entry = room_script_choice(room, -1)[0];
  ASSERT_TRUE(view_room_script(entry));
  EXPECT_EQ(shown(), cli_out("script '" + game.dir.path + "' room1:entry"));
  EXPECT_EQ(view.info_text, listing_status("Room #001 entry script", all["room1:entry"]));
  const ScriptRef verb = verb_scripts[0];
  char title[64];
  snprintf(title, sizeof title, "Object #%.3d verb %d", object, verb.verb);
  ASSERT_TRUE(view_room_script(verb));
  EXPECT_EQ(shown(), cli_out("script '" + game.dir.path + "' " + verb.id));
  EXPECT_EQ(view.info_text, listing_status(title, all[verb.id]));

  // Its bytes: the code inside the room's bytes as the raw save writes them.
  view.script_bytes = true;
  ASSERT_TRUE(view_script_again());
  const std::vector<uint8_t> room_bytes = raw(game.dir.path, "rooms", "ROOM.001");
  const json& v = all[verb.id];
  EXPECT_EQ(shown(), as_text(room_bytes, v["offset"].get<size_t>(), v["length"].get<size_t>()));
  EXPECT_EQ(view.info_text, std::string(title) + " (" + commas(v["length"].get<unsigned long>()) + " bytes)");
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();

  // Its room's file gone: one alert names it, and what is on show stays.
  const std::string before = shown(), line = view.info_text;
  view.script_bytes = false;
  char file_name[64];
  const int v_ = GetParam().version;
  if (v_ == 9)
    snprintf(file_name, sizeof file_name, "SCRIPTS.SM%d", game.desc.rooms[0].disk);
  else if (v_ == 8)
    snprintf(file_name, sizeof file_name, "SCRIPTS.%.3d", game.desc.rooms[0].disk);
  else if (v_ == 5 || v_ == 7)
    snprintf(file_name, sizeof file_name, "DISK%.2d.LEC", game.desc.rooms[0].disk);
  else
    snprintf(file_name, sizeof file_name, "01.LFL");
  ASSERT_EQ(remove((game.dir.path + file_name).c_str()), 0) << file_name;
  EXPECT_FALSE(view_room_script(entry));
  ASSERT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(rec.alerts[0].lines, (std::vector<std::string>{"File", game.dir.path + file_name, "not found!"}));
  EXPECT_EQ(shown(), before);
  EXPECT_EQ(view.info_text, line);
}

// Two objects of one number in a room: the window pairs them in turn with
// the room's code blocks of that number, so each lists its own verbs, told
// apart by their IDs' "#2" as the list and the status line say them.
TEST_P(ScriptView, TwoObjectsOfOneNumberEachListTheirOwnVerbs) {
  LoadedGame game(twin_objects_game(GetParam()));
  ASSERT_TRUE(game.loaded);
  const int room = room_entry(1);
  const int object = game.desc.rooms[0].objects[0].id;
  const std::string prefix = "room1:object" + std::to_string(object) + ":verb";
  for (int repeat : {1, 2}) {
    SCOPED_TRACE(repeat);
    const std::string suffix = repeat == 1 ? "" : "#2";
    std::vector<std::string> ids, want;
    for (const ScriptRef& s : room_script_choice(room, object, repeat)) ids.push_back(s.id);
    for (const char* verb : {"1", "2", "255"}) want.push_back(prefix + verb + suffix);
    EXPECT_EQ(ids, want);
  }
  const std::vector<ScriptRef> second = room_script_choice(room, object, 2);
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(script_choice_line(second[0]), "verb 1 #2 (" + commas(second[0].length) + " bytes)");
  char title[64];
  snprintf(title, sizeof title, "Object #%.3d verb 1 #2", object);
  EXPECT_EQ(script_title(second[0]), title);
  EXPECT_TRUE(room_script_choice(room, object, 3).empty());
}

INSTANTIATE_TEST_SUITE_P(Versions, ScriptView, ::testing::ValuesIn(script_versions()), version_name);

// A game loaded, its global script `number` shown as its listing.
struct Shown {
  LoadedGame game;
  Recorder rec;
  ShownForm keep;
  bool ok = false;
  Shown(const writer::GameDesc& g, unsigned number) : game(g) {
    view.script_bytes = false;
    ok = game.loaded && view_script(script_entry(number));
  }
};

// A game of version 8 and generation 6 whose global script 1 is `code`, in
// room 1, with the demo room's own scripts.
writer::GameDesc one_script(const writer::Bytes& code) {
  writer::GameDesc g = script_game({8, 6});
  g.scripts.resize(1);
  g.scripts[0].data = writer::script_data(code, 8);
  return g;
}

// What does not decode is kept as bytes after a line that says why; the
// status line says it too.
TEST(ScriptViewOf, AScriptThatDoesNotDecodeToItsEnd) {
  writer::Bytes code = writer::assemble(6, "push_byte 5\n");
  code.insert(code.end(), {0x04, 0x01, 0x02, 0x03});
  Shown s(one_script(code), 1);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(shown(), cli_out("script '" + s.game.dir.path + "' 1"));
  EXPECT_NE(shown().find("; not decoded from 0x0002 (4 bytes): opcode 0x04 unknown\n"), std::string::npos) << shown();
  EXPECT_EQ(view.info_text,
            std::string("Script #001 (6 bytes, 1 instruction; 4 bytes not decoded from 0x0002: opcode 0x04 unknown)"));
}

// An index entry inside another script is no script: its bytes, and why.
TEST(ScriptViewOf, AnEntryInsideAnotherScript) {
  Shown s(inside_game(), 116);
  ASSERT_TRUE(s.ok);
  EXPECT_EQ(shown(), cli_out("script '" + s.game.dir.path + "' 116"));
  EXPECT_EQ(shown().rfind("; Script #116 starts inside Script #114\n", 0), 0u) << shown();
  const json all = scripts_json(s.game.dir.path);
  EXPECT_EQ(view.info_text, "Script #116 (" + commas(all["116"]["length"].get<unsigned long>()) +
                                " bytes; Script #116 starts inside Script #114)");
}

// Without a known generation the bytes show as they always did, and a room
// offers no scripts.
TEST(ScriptViewOf, AGameWhoseGenerationIsNotKnown) {
  writer::GameDesc g = one_script(writer::assemble(6, "push_byte 5\nend_script\n"));
  g.generation = 0;
  Shown s(g, 1);
  ASSERT_TRUE(s.ok);
  const std::vector<uint8_t> bytes = raw(s.game.dir.path, "scripts", "SCRIPT.001");
  EXPECT_EQ(view.text_shown, nullptr);
  EXPECT_EQ(shown(), as_text(bytes));
  EXPECT_EQ(view.info_text, "Script #001 (" + commas(bytes.size()) + " bytes)");
  EXPECT_TRUE(room_script_choice(room_entry(1), -1).empty());
}

// A listing longer than the view holds is cut at a line end, its last line
// saying how many lines are left out and where the whole one is; a script
// longer than the view decodes is decoded from its start.
TEST(ScriptViewOf, LongListingsAndLongScripts) {
  struct Case {
    unsigned instructions;
    bool decode_cut;
  } cases[] = {{30000, false}, {140000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.instructions);
    std::string source;
    for (unsigned k = 0; k < c.instructions; k++) source += "push_byte 0\n";
    Shown s(one_script(writer::assemble(6, source)), 1);
    ASSERT_TRUE(s.ok);
    const std::string whole = cli_out("script '" + s.game.dir.path + "' 1");
    const std::string text = shown();
    ASSERT_LE(text.size(), (size_t)SCRIPT_SHOWN_TEXT + 200);
    const size_t last = text.rfind('\n', text.size() - 2) + 1;
    // Every line before the last is the whole listing's, from its start.
    EXPECT_EQ(text.substr(0, last), whole.substr(0, last));
    EXPECT_GT(last, (size_t)SCRIPT_SHOWN_TEXT - 100);
    const size_t shown_lines = (size_t)std::count(text.begin(), text.begin() + (long)last, '\n');
    const size_t all_lines = (size_t)std::count(whole.begin(), whole.end(), '\n');
    const size_t decoded_lines = c.decode_cut ? SCRIPT_SHOWN_CODE / 2 : all_lines;
    EXPECT_EQ(text.substr(last), "; the listing is cut here, " + commas(decoded_lines - shown_lines) +
                                     " more lines: korvane-cli script PATH 1 prints it whole\n");
    const std::string status = "Script #001 (" + commas(2ul * c.instructions) + " bytes, " +
                               commas(decoded_lines) + " instructions; " +
                               (c.decode_cut ? "only its first " + commas(SCRIPT_SHOWN_CODE) + " bytes decoded; " : "") +
                               "the listing cut, " + commas(decoded_lines - shown_lines) + " lines left out)";
    EXPECT_EQ(view.info_text, status.substr(0, INFO_TEXT_SIZE - 1));
  }
}

}  // namespace
