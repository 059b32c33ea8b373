// korvane-cli's script commands on written games: `scripts` (lines and
// JSON), `script` by each form of ID, `text` as TSV, JSON and a gettext
// catalogue that msgfmt accepts, and `export --only scripts` with its notes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "scripts/script.h"
#include "scripts/script_games.h"
#include "support/cli_run.h"
#include "viewers/dat.h"
#include "writer/assembler.h"

namespace {

using nlohmann::json;
using namespace script_test;
using kvtest::cli;
using kvtest::RunResult;
using kvtest::slurp;
using Bytes = std::vector<uint8_t>;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> l;
  std::istringstream in(text);
  for (std::string s; std::getline(in, s);) l.push_back(s);
  return l;
}

std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> s;
  for (const auto& e : std::filesystem::directory_iterator(dir)) s.insert(e.path().filename().string());
  return s;
}

// A small version 8 game whose texts are known: one room with one object
// (one verb), an entry and a local script, and one global script.
writer::GameDesc small_game(int generation = 6) {
  writer::GameDesc g;
  g.version = 8;
  g.generation = generation;
  writer::RoomDesc r = writer::demo_room(8, 1, 5, generation);
  r.objects.resize(1);
  r.objects[0].name = "caf\x82";
  r.objects[0].verbs = {{1, writer::assemble(generation, "say_ego \"Open it.\"\nend_object_code\n")}};
  r.entry = writer::assemble(generation, "say_ego \"Hello{newline}there\"\nend_script\n");
  r.exit.clear();
  r.locals = {{200, writer::assemble(generation, "print_line text(\"A {{brace} \\\"quoted\\\"\")\nend_script\n")}};
  g.rooms = {r};
  g.scripts = {global(8, generation, 1, 1, "global line")};
  return g;
}

TEST(ScriptsCommand, OneLineOrOneObjectPerScript) {
  LoadedGame game(script_game({8, 6}));
  ASSERT_TRUE(game.loaded);
  std::vector<ScriptRef> list = game_scripts();
  RunResult text = cli({"scripts", game.dir.path});
  ASSERT_EQ(text.code, 0) << text.err;
  EXPECT_EQ(text.err, "");
  std::vector<std::string> lines = lines_of(text.out);
  ASSERT_EQ(lines.size(), list.size());
  for (size_t k = 0; k < list.size(); k++) EXPECT_EQ(lines[k].substr(0, list[k].id.size() + 2), list[k].id + "  ");
  const ScriptRef* one = find_script(list, "1");
  ASSERT_TRUE(one);
  DecodedScript d1 = decode_script(writer::demo_global_script(6, 1, "one"), 6);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "1  " + std::to_string(one->length) + " bytes, " + std::to_string(d1.instructions.size()) +
                          " instructions, 1 text"),
            lines.end())
      << text.out;

  RunResult js = cli({"scripts", game.dir.path, "--json"});
  ASSERT_EQ(js.code, 0) << js.err;
  json doc = json::parse(js.out, nullptr, false);
  ASSERT_TRUE(doc.is_array());
  ASSERT_EQ(doc.size(), list.size());
  std::map<std::string, json> by_id;
  for (const json& e : doc) by_id[e["id"].get<std::string>()] = e;
  const struct {
    const char* id;
    const char* kind;
    json number, room, object, verb;
  } cases[] = {
      {"1", "global", 1, 1, nullptr, nullptr},
      {"2", "global", 2, 2, nullptr, nullptr},
      {"room1:entry", "entry", nullptr, 1, nullptr, nullptr},
      {"room1:exit", "exit", nullptr, 1, nullptr, nullptr},
      {"room2:local201", "local", 201, 2, nullptr, nullptr},
      {"room1:object17:verb255", "verb", nullptr, 1, 17, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ASSERT_TRUE(by_id.count(c.id));
    const json& e = by_id[c.id];
    EXPECT_EQ(e["kind"], c.kind);
    EXPECT_EQ(e["number"], c.number);
    EXPECT_EQ(e["room"], c.room);
    EXPECT_EQ(e["object"], c.object);
    EXPECT_EQ(e["verb"], c.verb);
    const ScriptRef* s = find_script(list, c.id);
    ASSERT_TRUE(s);
    Bytes b;
    ASSERT_TRUE(script_bytes(*s, b));
    DecodedScript d = decode_script(b, generation);
    EXPECT_EQ(e["offset"], s->offset);
    EXPECT_EQ(e["length"], b.size());
    EXPECT_EQ(e["instructions"], d.instructions.size());
    EXPECT_EQ(e["undecoded"], 0);
    EXPECT_EQ(e["texts"], d.texts.size());
    EXPECT_EQ(e["note"], nullptr);
  }
  // The offset and length name the code in the entry's raw bytes.
  kvtest::TempDir raw;
  ASSERT_EQ(cli({"export", game.dir.path, raw.path, "--raw", "--only", "scripts,rooms"}).code, 0);
  for (const char* id : {"2", "room1:entry", "room1:object17:verb255"}) {
    const ScriptRef* s = find_script(list, id);
    const std::string file = s->kind == SCRIPT_GLOBAL ? "SCRIPT.002" : "ROOM.001";
    Bytes whole = kvtest::read_file(raw + file), b;
    ASSERT_GE(whole.size(), s->offset + s->length) << id;
    ASSERT_TRUE(script_bytes(*s, b));
    EXPECT_EQ(Bytes(whole.begin() + s->offset, whole.begin() + s->offset + s->length), b) << id;
  }
}

TEST(ScriptCommand, EachFormOfIdPrintsItsListing) {
  ASSERT_EQ(load_datafile_once(), 0);
  LoadedGame game(script_game({4, 3}));
  ASSERT_TRUE(game.loaded);
  std::vector<ScriptRef> list = game_scripts();
  const struct {
    const char* id;
    const char* is;
  } cases[] = {{"1", "1"},
               {"script1", "1"},
               {"room1:entry", "room1:entry"},
               {"room1:exit", "room1:exit"},
               {"room3:local200", "room3:local200"},
               {"room1:object17:verb255", "room1:object17:verb255"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    RunResult r = cli({"script", game.dir.path, c.id});
    ASSERT_EQ(r.code, 0) << r.err;
    const ScriptRef* s = find_script(list, c.is);
    ASSERT_TRUE(s);
    Bytes b;
    ASSERT_TRUE(script_bytes(*s, b));
    EXPECT_EQ(r.out, script_listing(decode_script(b, 3), charset_for(LANG_COMMON)).text);
    EXPECT_NE(r.out.find(s->kind == SCRIPT_GLOBAL || s->kind == SCRIPT_LOCAL ? "end_script\n" : "end_object_code\n"),
              std::string::npos);
  }
  for (const char* id : {"room9:entry", "room1:local999", "17", "room1:object17", ""}) {
    RunResult r = cli({"script", game.dir.path, id});
    EXPECT_EQ(r.code, 1) << id;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("korvane-cli: the game has no script \"") + id +
                         "\" (korvane-cli scripts PATH lists them)\n");
  }
  RunResult missing = cli({"script", game.dir.path});
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(lines_of(missing.err)[0], "korvane-cli: script: ID missing");
}

TEST(TextCommand, EveryTextInTheOrderOfTheFiles) {
  LoadedGame game(small_game());
  ASSERT_TRUE(game.loaded);
  RunResult tsv = cli({"text", game.dir.path});
  ASSERT_EQ(tsv.code, 0) << tsv.err;
  EXPECT_EQ(tsv.err, "");
  // The object's code block (its verb, then its name), the entry and local
  // scripts after the objects, then the global script after the room.
  EXPECT_EQ(tsv.out,
            "place\tkind\ttext\n"
            "room1:object17:verb1@0x0000\tsay\tOpen it.\n"
            "room1:object17\tobject\tcaf\xC3\xA9\n"
            "room1:entry@0x0000\tsay\tHello{newline}there\n"
            "room1:local200@0x0000\tprint\tA {{brace} \"quoted\"\n"
            "1@0x0006\tsay\tglobal line\n");

  RunResult js = cli({"text", game.dir.path, "--format", "json"});
  ASSERT_EQ(js.code, 0) << js.err;
  json doc = json::parse(js.out, nullptr, false);
  ASSERT_TRUE(doc.is_array());
  ASSERT_EQ(doc.size(), 5u);
  EXPECT_EQ(doc[1]["place"], "room1:object17");
  EXPECT_EQ(doc[1]["script"], nullptr);
  EXPECT_EQ(doc[1]["offset"], nullptr);
  EXPECT_EQ(doc[1]["object"], 17);
  EXPECT_EQ(doc[1]["bytes"], "636166" "82");
  EXPECT_EQ(doc[2]["script"], "room1:entry");
  EXPECT_EQ(doc[2]["offset"], 0);
  EXPECT_EQ(doc[2]["object"], nullptr);
  EXPECT_EQ(doc[2]["bytes"], "48656C6C6F" "FF01" "7468657265");
  EXPECT_EQ(doc[3]["text"], "A {{brace} \"quoted\"");
  EXPECT_EQ(doc[4]["room"], 1);

  // In Japanese, 0x82 leads a pair: alone before the end it is a byte.
  RunResult jp = cli({"text", game.dir.path, "--lang", "japanese"});
  ASSERT_EQ(jp.code, 0) << jp.err;
  EXPECT_NE(jp.out.find("room1:object17\tobject\tcaf{byte:0x82}\n"), std::string::npos) << jp.out;

  EXPECT_EQ(cli({"text", game.dir.path, "--format", "xml"}).code, 2);
  EXPECT_EQ(cli({"text", game.dir.path, "--lang", "klingon"}).code, 2);
}

TEST(TextCommand, ACatalogueMsgfmtAccepts) {
  LoadedGame game(script_game({8, 7}));
  ASSERT_TRUE(game.loaded);
  RunResult po = cli({"text", game.dir.path, "--format", "po"});
  ASSERT_EQ(po.code, 0) << po.err;
  kvtest::TempDir d;
  {
    FILE* f = fopen((d + "game.po").c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(po.out.data(), 1, po.out.size(), f);
    fclose(f);
  }
  RunResult check = kvtest::sh("msgfmt --check -o " + (d + "game.mo") + " " + (d + "game.po"));
  EXPECT_EQ(check.code, 0) << check.err;
  EXPECT_EQ(check.err.find("error"), std::string::npos) << check.err;
  EXPECT_NE(po.out.find("\"Content-Type: text/plain; charset=UTF-8\\n\"\n"), std::string::npos);
  EXPECT_NE(po.out.find("\"Project-Id-Version: SCRIPTS\\n\"\n"), std::string::npos);
  // One entry per text: its place, its kind, its text and an empty
  // translation, as the TSV has them.
  std::vector<std::string> rows = lines_of(cli({"text", game.dir.path}).out);
  std::vector<std::string> po_lines = lines_of(po.out);
  size_t entries = 0;
  for (size_t k = 0; k + 3 < po_lines.size(); k++) {
    if (po_lines[k].rfind("#. ", 0) != 0) continue;
    ASSERT_LT(entries + 1, rows.size());
    std::vector<std::string> cols;
    std::istringstream row(rows[++entries]);
    for (std::string c; std::getline(row, c, '\t');) cols.push_back(c);
    ASSERT_EQ(cols.size(), 3u);
    std::string msgid = cols[2], escaped;
    for (char c : msgid) escaped += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    EXPECT_EQ(po_lines[k], "#. " + cols[1]);
    EXPECT_EQ(po_lines[k + 1], "msgctxt \"" + cols[0] + "\"");
    EXPECT_EQ(po_lines[k + 2], "msgid \"" + escaped + "\"");
    EXPECT_EQ(po_lines[k + 3], "msgstr \"\"");
  }
  EXPECT_EQ(entries + 1, rows.size());
  EXPECT_GT(entries, 20u);
}

// Writes `po` and has msgfmt check it: "" when it is accepted, else what
// msgfmt said.
std::string msgfmt_check(const std::string& po) {
  kvtest::TempDir d;
  {
    FILE* f = fopen((d + "game.po").c_str(), "wb");
    if (!f) return "cannot write game.po";
    fwrite(po.data(), 1, po.size(), f);
    fclose(f);
  }
  RunResult check = kvtest::sh("msgfmt --check -o " + (d + "game.mo") + " " + (d + "game.po"));
  if (check.code != 0) return check.err.empty() ? "msgfmt failed" : check.err;
  return check.err.find("error") == std::string::npos ? "" : check.err;
}

// A game written into `dir` (a directory of any name), not loaded here.
bool write_into(const writer::GameDesc& g, const std::string& dir) {
  std::string err;
  const bool ok = writer::write_game(g, dir, &err);
  EXPECT_TRUE(ok) << err;
  return ok;
}

// Two objects of one number in a room: each name has a place of its own,
// the second's with "#2" as its verbs' IDs have it, so that no place is
// given twice and msgfmt accepts the catalogue.
TEST(TextCommand, TwoObjectsOfOneNumberHaveAPlaceEach) {
  for (const Version& v : std::vector<Version>{{4, 3}, {6, 3}, {8, 6}}) {
    SCOPED_TRACE(version_name({v, 0}));
    LoadedGame game(twin_objects_game(v));
    ASSERT_TRUE(game.loaded);
    const std::string object = "room1:object" + std::to_string(game.desc.rooms[0].objects[0].id);
    RunResult tsv = cli({"text", game.dir.path});
    ASSERT_EQ(tsv.code, 0) << tsv.err;
    std::set<std::string> places;
    size_t first = 0, second = 0;
    for (const std::string& line : lines_of(tsv.out)) {
      const std::string place = line.substr(0, line.find('\t'));
      EXPECT_TRUE(places.insert(place).second) << "given twice: " << line;
      first += place == object;
      second += line == object + "#2\tobject\tdoor";
    }
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 1u);
    RunResult po = cli({"text", game.dir.path, "--format", "po"});
    ASSERT_EQ(po.code, 0) << po.err;
    EXPECT_EQ(msgfmt_check(po.out), "");
    EXPECT_NE(cli({"scripts", game.dir.path}).out.find("\n" + object + ":verb1#2  "), std::string::npos);
  }
}

// The game's name in the catalogue's header (its directory's name below
// file version 8) is quoted as every string of it: quotes, backslashes,
// line ends and bytes that are no UTF-8 keep the catalogue one msgfmt
// accepts.
TEST(TextCommand, TheHeaderNamesAGameOfAnyName) {
  const struct {
    const char* name;
    const char* header;  // the Project-Id-Version line
  } cases[] = {
      {"q\"5", "\"Project-Id-Version: q\\\"5\\n\""},
      {"back\\slash", "\"Project-Id-Version: back\\\\slash\\n\""},
      {"two\nlines", "\"Project-Id-Version: two lines\\n\""},
      {"caf\xE9", "\"Project-Id-Version: caf\xEF\xBF\xBD\\n\""},
  };
  kvtest::TempDir top;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = top + c.name + "/";
    ASSERT_TRUE(write_into(script_game({4, 3}), dir));
    RunResult po = cli({"text", dir, "--format", "po"});
    ASSERT_EQ(po.code, 0) << po.err;
    EXPECT_EQ(msgfmt_check(po.out), "");
    EXPECT_NE(po.out.find("\n" + std::string(c.header) + "\n"), std::string::npos) << po.out.substr(0, 300);
  }
}

// What the game's files say is printed as JSON that parses, whatever bytes
// it holds: here a game directory whose name is no UTF-8, with a room file
// gone, so that the notes of its scripts carry the path.
TEST(ScriptsCommand, JsonParsesWhateverBytesTheNotesHold) {
  kvtest::TempDir top;
  const std::string dir = top + "game\xFF\xFE/";
  ASSERT_TRUE(write_into(script_game({4, 3}), dir));
  ASSERT_EQ(remove((dir + "02.LFL").c_str()), 0);
  RunResult js = cli({"scripts", dir, "--json"});
  ASSERT_EQ(js.code, 0) << js.err;
  json doc = json::parse(js.out, nullptr, false);
  ASSERT_TRUE(doc.is_array()) << js.out;
  bool noted = false;
  for (const json& e : doc)
    if (e["note"].is_string()) noted |= e["note"].get<std::string>().find("02.LFL") != std::string::npos;
  EXPECT_TRUE(noted) << js.out;
  RunResult texts = cli({"text", dir, "--format", "json"});
  ASSERT_EQ(texts.code, 0) << texts.err;
  EXPECT_TRUE(json::parse(texts.out, nullptr, false).is_array()) << texts.out;
}

// korvane.dat is needed only for a language whose table converts the
// texts: without it, korvane-cli's text, script and scripts work in Common
// (a byte above 0x7F keeps its placeholder), while --lang french, and the
// objects command (whose names are converted by Common's table too), say
// that it is missing.
TEST(TextCommand, WithoutTheDatafileInCommon) {
  LoadedGame game(small_game());
  ASSERT_TRUE(game.loaded);
  kvtest::TempDir alone, cwd;
  std::filesystem::copy_file(KV_CLI, alone + "korvane-cli");
  std::filesystem::permissions(alone + "korvane-cli", std::filesystem::perms::owner_all);
  auto run = [&](const std::string& args) {
    return kvtest::sh("cd '" + cwd.path + "' && '" + alone.path + "korvane-cli' " + args);
  };
  const std::string path = "'" + game.dir.path + "'";
  RunResult text = run("text " + path);
  EXPECT_EQ(text.code, 0) << text.err;
  EXPECT_EQ(text.err, "");
  EXPECT_NE(text.out.find("room1:object17\tobject\tcaf{byte:0x82}\n"), std::string::npos) << text.out;
  for (const char* args : {" --format json", " --format po", " --lang common", " --lang hebrew"})
    EXPECT_EQ(run("text " + path + args).code, 0) << args;
  EXPECT_EQ(run("scripts " + path).code, 0);
  EXPECT_EQ(run("script " + path + " room1:entry").out, cli({"script", game.dir.path, "room1:entry"}).out);
  for (const std::string& args : {"text " + path + " --lang french", "objects " + path + " 1"}) {
    RunResult missing = run(args);
    EXPECT_EQ(missing.code, 1) << args;
    EXPECT_EQ(missing.err, "korvane-cli: KORVANE.DAT not found!\n") << args;
  }
}

TEST(ExportScripts, EveryListingAndANoteForEachScriptNotDecodedWhole) {
  LoadedGame game(small_game());
  ASSERT_TRUE(game.loaded);
  kvtest::TempDir out;
  RunResult r = cli({"export", game.dir.path, out.path, "--only", "scripts"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(files_in(out.path), (std::set<std::string>{"SCRIPT.001.txt", "ROOM001_ENTRY.txt", "ROOM001_LOCAL200.txt",
                                                       "ROOM001_OBJECT017_VERB001.txt"}));
  const struct {
    const char* file;
    const char* id;
  } files[] = {{"SCRIPT.001.txt", "1"},
               {"ROOM001_ENTRY.txt", "room1:entry"},
               {"ROOM001_LOCAL200.txt", "room1:local200"},
               {"ROOM001_OBJECT017_VERB001.txt", "room1:object17:verb1"}};
  for (const auto& f : files) EXPECT_EQ(slurp(out + f.file), cli({"script", game.dir.path, f.id}).out) << f.file;

  // Scripts that do not decode to their end: a note each, no failure; the
  // same with the work spread over processes.
  writer::GameDesc g = small_game();
  g.rooms[0].locals[0].code = {0x00, 0x05, 0xF3, 0x01, 0x02};
  writer::ResourceDesc cut = g.scripts[0];
  cut.number = 2;
  cut.data = {0x73, 0x40, 0x00};
  g.scripts.push_back(cut);
  LoadedGame damaged(g);
  ASSERT_TRUE(damaged.loaded);
  for (const char* jobs : {"1", "3"}) {
    kvtest::TempDir o;
    RunResult d = cli({"export", damaged.dir.path, o.path, "--only", "scripts", "-j", jobs});
    EXPECT_EQ(d.code, 0) << d.err;
    EXPECT_EQ(d.err,
              "korvane-cli: ROOM001_LOCAL200: 3 bytes not decoded from 0x0002: opcode 0xF3 unknown\n"
              "korvane-cli: SCRIPT002: 3 bytes not decoded from 0x0000: jump to 0x0043 outside the script\n")
        << jobs;
    EXPECT_NE(slurp(o + "ROOM001_LOCAL200.txt").find("; not decoded from 0x0002 (3 bytes): opcode 0xF3 unknown\n"),
              std::string::npos);
  }
}

// A global script the index places where no script is: its listing is a
// failure with the locator's reason, and no file, not an empty one.
TEST(ExportScripts, AScriptThatCannotBeFoundFailsAndWritesNoFile) {
  writer::GameDesc g = small_game();
  writer::ResourceDesc lost = g.scripts[0];
  lost.number = 2;
  lost.place = false;
  lost.index_offset = 0;  // the room's "ROOM" block
  g.scripts.push_back(lost);
  LoadedGame game(g);
  ASSERT_TRUE(game.loaded);
  for (const char* jobs : {"1", "2"}) {
    kvtest::TempDir out;
    RunResult r = cli({"export", game.dir.path, out.path, "--only", "scripts", "-j", jobs});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "korvane-cli: SCRIPT.002.txt: Not valid!\n") << jobs;
    EXPECT_FALSE(std::filesystem::exists(out + "SCRIPT.002.txt"));
    EXPECT_TRUE(std::filesystem::exists(out + "SCRIPT.001.txt"));
  }
}

// Without a bytecode generation the scripts stay bytes, as before.
TEST(ExportScripts, WithoutAGenerationTheBytesAsText) {
  writer::GameDesc g = small_game();
  g.generation = 0;
  // Seven bytes of code after the block's header ("SCRP" and its size, 15).
  g.scripts[0].data = writer::script_data({'H', 'i', 0x00, 0xC1, '!', 0x0A, 'z'}, 8);
  LoadedGame game(g);
  ASSERT_TRUE(game.loaded);
  kvtest::TempDir out;
  RunResult r = cli({"export", game.dir.path, out.path, "--only", "scripts", "--raw"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(files_in(out.path), (std::set<std::string>{"SCRIPT.001.txt", "SCRIPT.001"}));
  // As the text view shows the entry: each byte's low seven bits, a blank
  // for 32 and below.
  EXPECT_EQ(slurp(out + "SCRIPT.001.txt"), "SCRP    Hi A! z");
  RunResult lines = cli({"scripts", game.dir.path});
  ASSERT_EQ(lines.code, 0);
  EXPECT_EQ(lines.out, "1  7 bytes, the game's bytecode generation is not known: its bytes\n");
  RunResult one = cli({"script", game.dir.path, "1"});
  ASSERT_EQ(one.code, 0);
  EXPECT_EQ(lines_of(one.out)[0], "; the game's bytecode generation is not known: its bytes");
}

}  // namespace
