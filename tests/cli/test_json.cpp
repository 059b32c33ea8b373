// korvane-cli's command-line conventions (--help, --version, unknown options)
// and its JSON output, parsed back: the same facts as the text forms, lengths
// as the raw save writes them, and valid UTF-8 for names of every language
// and for bytes that are no UTF-8 at all.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "gamedata/fixtures.h"
#include "gamedata/game.h"
#include "support/cli_run.h"
#include "support/recorder.h"

namespace {

using nlohmann::json;

using CliRun = kvtest::RunResult;
using kvtest::cli;
using kvtest::slurp;

// The document, or a discarded value when the text is no valid JSON (the
// parser checks the UTF-8 of every string as well).
json parse(const std::string& text) { return json::parse(text, nullptr, false); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> l;
  std::istringstream in(text);
  for (std::string s; std::getline(in, s);) l.push_back(s);
  return l;
}

TEST(CliConventions, HelpAndVersionOnStdoutUnknownOptionsOnStderr) {
  std::string sample = KV_BUILD_DIR "/sample/";
  CliRun help = cli({"--help"});
  ASSERT_EQ(help.code, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(help.out.rfind("usage: korvane-cli info PATH [--json]\n", 0), 0u) << help.out;
  for (const char* word : {"--version", "--json", "export PATH OUTDIR", "objects PATH ROOM", "help [COMMAND]"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  // One command's usage: its synopsis and what it needs told.
  std::map<std::string, std::string> usage;
  for (const char* cmd : {"info", "list", "export", "objects"}) {
    CliRun u = cli({"help", cmd});
    ASSERT_EQ(u.code, 0);
    EXPECT_EQ(u.err, "");
    EXPECT_EQ(u.out.rfind(std::string("usage: korvane-cli ") + cmd + " PATH", 0), 0u) << u.out;
    EXPECT_EQ(u.out.find("korvane-cli", 20), std::string::npos) << "another command's usage:\n" << u.out;
    usage[cmd] = u.out;
  }
  EXPECT_NE(usage["export"].find("KINDS is a comma list"), std::string::npos);
  EXPECT_NE(usage["objects"].find("LANG is one of"), std::string::npos);
  usage[""] = help.out;
  const std::string version = std::string("korvane-cli ") + KV_VERSION + "\n";
  const struct {
    std::vector<std::string> args;
    int code;
    std::string out;         // the whole of stdout
    std::string err;         // the line before the usage on stderr ("" for none)
    const char* usage_of;    // whose usage ends stderr; nullptr: stderr is `err` alone
  } cases[] = {
      {{"-h"}, 0, help.out, "", nullptr},
      {{"help"}, 0, help.out, "", nullptr},
      {{"info", sample, "--help"}, 0, usage["info"], "", nullptr},
      {{"--help", "objects"}, 0, usage["objects"], "", nullptr},
      {{"export", sample, "/nonexistent/out", "-h"}, 0, usage["export"], "", nullptr},
      {{"frobnicate", "--help"}, 0, help.out, "", nullptr},
      {{"--version"}, 0, version, "", nullptr},
      {{"-V"}, 0, version, "", nullptr},
      {{"list", sample, "--version"}, 0, version, "", nullptr},
      {{}, 2, "", "korvane-cli: COMMAND missing\n", ""},
      {{"frobnicate", sample}, 2, "", "korvane-cli: unknown command \"frobnicate\"\n", ""},
      {{"help", "frobnicate"}, 2, "", "korvane-cli: unknown command \"frobnicate\"\n", ""},
      {{"--bogus"}, 2, "", "korvane-cli: unknown option \"--bogus\"\n", ""},
      {{"-x"}, 2, "", "korvane-cli: unknown option \"-x\"\n", ""},
      {{"-hV"}, 2, "", "korvane-cli: unknown option \"-hV\"\n", ""},
      {{"info", sample, "--bogus"}, 2, "", "korvane-cli: unknown option \"--bogus\"\n", "info"},
      {{"info", "--bogus", sample}, 2, "", "korvane-cli: unknown option \"--bogus\"\n", "info"},
      {{"list", sample, "-j", "4"}, 2, "", "korvane-cli: list: unknown option \"-j\"\n", "list"},
      {{"list", sample, "--json", "extra"}, 2, "", "korvane-cli: list: unexpected argument \"extra\"\n", "list"},
      {{"export", sample, "/nonexistent/out", "--json"}, 2, "",
       "korvane-cli: export: unknown option \"--json\"\n", "export"},
      {{"objects", sample, "1", "--jsonx"}, 2, "", "korvane-cli: unknown option \"--jsonx\"\n", "objects"},
      {{"objects", sample, "1", "--json=yes"}, 2, "", "korvane-cli: --json takes no value\n", "objects"},
      // What is missing is named before the usage.
      {{"info"}, 2, "", "korvane-cli: info: PATH missing\n", "info"},
      {{"export", sample}, 2, "", "korvane-cli: export: OUTDIR missing\n", "export"},
      {{"objects", sample}, 2, "", "korvane-cli: objects: ROOM missing\n", "objects"},
      {{"export", sample, "/nonexistent/out", "--only"}, 2, "", "korvane-cli: --only: KINDS missing\n", "export"},
      {{"objects", sample, "1", "--lang"}, 2, "", "korvane-cli: --lang: LANG missing\n", "objects"},
      {{"export", "-j"}, 2, "", "korvane-cli: -j: N missing\n", "export"},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    SCOPED_TRACE(what);
    CliRun r = cli(c.args);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err + (c.usage_of ? usage[c.usage_of] : ""));
  }
}

// The same export however its options are spelled and wherever they stand:
// --opt=value, -j4, options before the command and among its words, and
// `--` before words that look like options.
TEST(CliConventions, OptionsAnywhereInEverySpelling) {
  fx::TempDir top;
  const std::string game = "-game";  // a directory whose name starts with '-'
  ASSERT_TRUE(writer::write_game(writer::sample_game(), top + game));
  const std::string cd = "cd '" + top.path + "' && '" KV_CLI "' ";
  const struct {
    const char* args;
    const char* out;
  } cases[] = {
      {"export --raw --only costumes,digis -j 2 -- -game out1", "out1"},
      {"export --raw --only=costumes,digis -j2 -- -game out2", "out2"},
      {"--raw -j2 export --only=costumes,digis -- -game out3", "out3"},
      {"export -j 2 ./-game --only costumes,digis out4 --raw", "out4"},
  };
  std::set<std::string> first;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    CliRun r = kvtest::sh(cd + c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(top + c.out))
      files.insert(e.path().filename());
    EXPECT_TRUE(files.count("COSTUME.001") && files.count("DIGI.001") && files.count("DIGI001.wav") &&
                files.count("COSTUME001_000.png"))
        << files.size();
    EXPECT_FALSE(files.count("ROOM001.png"));
    if (first.empty()) first = files;
    EXPECT_EQ(files, first);
  }
  // Without `--` the game's name is taken for an option.
  CliRun r = kvtest::sh(cd + "info -game");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err.rfind("korvane-cli: unknown option \"-game\"\n", 0), 0u) << r.err;
  // The values of --lang and --json, whichever way written.
  CliRun a = kvtest::sh(cd + "objects --lang german -- -game 1");
  CliRun b = kvtest::sh(cd + "--lang=german objects ./-game 1");
  EXPECT_EQ(a.code, 0) << a.err;
  EXPECT_EQ(a.out, b.out);
  EXPECT_NE(a.out.find("#017 "), std::string::npos) << a.out;
}

class JsonVersion : public ::testing::TestWithParam<kvtest::Form> {};

// info and list of the standard game: the JSON holds what the text lines
// say, and each entry's length is the size of its raw save.
TEST_P(JsonVersion, InfoAndListAgreeWithTheTextAndTheRawSave) {
  const kvtest::Form v = GetParam();
  fx::TempDir d;
  writer::GameDesc g = fx::standard_game(v);
  ASSERT_TRUE(writer::write_game(g, d.path));

  CliRun text = cli({"info", d.path});
  CliRun js = cli({"info", d.path, "--json"});
  ASSERT_EQ(js.code, 0) << js.err;
  EXPECT_EQ(js.err, "");
  json info = parse(js.out);
  ASSERT_TRUE(info.is_object()) << js.out;
  std::map<std::string, std::string> said;
  for (const auto& l : lines_of(text.out)) said[l.substr(0, l.find(':'))] = l.substr(l.find(':') + 2);
  EXPECT_EQ(info.size(), said.size());
  EXPECT_EQ(info.value("version", -1), std::stoi(said["version"]));
  EXPECT_EQ(info.value("key", -1), std::stoi(said["key"], nullptr, 16));
  for (const char* k : {"rooms", "costumes", "scripts", "sounds", "fonts"})
    EXPECT_EQ(info.value(k, -1), std::stoi(said[k])) << k;
  EXPECT_EQ(info.value("digital_sounds", -1), std::stoi(said["digital sounds"]));
  if (said["bytecode"] == "none known")
    EXPECT_TRUE(info["bytecode_generation"].is_null()) << js.out;
  else
    EXPECT_EQ("generation " + std::to_string(info.value("bytecode_generation", -1)), said["bytecode"]);

  CliRun list_text = cli({"list", d.path});
  CliRun list_js = cli({"list", "--json", d + "MONSTER.SOU"});
  ASSERT_EQ(list_js.code, 0) << list_js.err;
  EXPECT_EQ(list_js.err, "");  // the locator's failures are nulls, not alerts
  json list = parse(list_js.out);
  ASSERT_TRUE(list.is_array()) << list_js.out;
  std::vector<std::string> labels = lines_of(list_text.out);
  ASSERT_EQ(list.size(), labels.size());

  Recorder rec;
  ASSERT_EQ(load_game(d.path.c_str()), 1);
  auto outcomes = fx::expected_outcomes(g, d.path);
  const char* kinds[12] = {};
  kinds[KIND_ROOM] = "room";
  kinds[KIND_COSTUME] = "costume";
  kinds[KIND_SCRIPT] = "script";
  kinds[KIND_SOUND] = "sound";
  kinds[KIND_FONT] = "font";
  kinds[KIND_DIGI] = "digi";
  for (size_t i = 0; i < list.size(); i++) {
    const json& e = list[i];
    const ResourceEntry& want = resource_list[i];
    SCOPED_TRACE(labels[i]);
    // The list line without the blanks that line its columns up.
    std::string unpadded;
    for (char ch : labels[i])
      if (ch != ' ' || (!unpadded.empty() && unpadded.back() != ' ')) unpadded += ch;
    while (!unpadded.empty() && unpadded.back() == ' ') unpadded.pop_back();
    EXPECT_EQ(e.value("label", ""), unpadded);
    EXPECT_EQ(e.value("kind", ""), kinds[want.kind]);
    EXPECT_EQ(e.value("offset", -1L), (long)want.offset);
    // The number as the label shows it (digital sounds are listed from 1).
    unsigned shown = 0;
    sscanf(strchr(want.label, '#') + 1, "%u", &shown);
    EXPECT_EQ(e.value("number", -1), (int)shown);
    // A room's name alone, where the game names its rooms (the index has
    // names for rooms below 100).
    const writer::RoomDesc* named = nullptr;
    for (const auto& r : g.rooms)
      if (want.kind == KIND_ROOM && r.number == want.room && v >= 5 && r.number < 100) named = &r;
    if (named)
      EXPECT_EQ(e.value("name", ""), named->name);
    else
      EXPECT_TRUE(e.at("name").is_null()) << e.dump();
    if (want.kind == KIND_DIGI) {
      EXPECT_TRUE(e.at("room").is_null());
      EXPECT_TRUE(e.at("disk").is_null());
    } else {
      EXPECT_EQ(e.value("room", -1), want.room);
    }
    // A room's disk is the one its label names.
    if (want.kind == KIND_ROOM) {
      unsigned disk = 99;
      sscanf(strstr(want.label, "Disk #") + 6, "%u", &disk);
      EXPECT_EQ(e.value("disk", -1), (int)disk);
    }
    const fx::Outcome& o = outcomes[want.label];
    if (o.alert.empty())
      EXPECT_EQ(e.value("length", -1L), (long)o.bytes.size());
    else
      EXPECT_TRUE(e.at("length").is_null()) << e.dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, JsonVersion, ::testing::Values(3, 5, 6, 8, kvtest::Form(8, 7)),
                         kvtest::form_name);

writer::ObjectDesc object(uint16_t id, const std::string& name, uint16_t x, uint16_t y) {
  writer::ObjectDesc o;
  o.id = id;
  o.name = name;
  o.x = x;
  o.y = y;
  o.width = 8;
  o.height = 16;
  return o;
}

// Names of several languages, quotes and control bytes in objects, and a
// room name of bytes that are no UTF-8 (which the text list prints as they
// stand): every document parses, and says what the text says.
TEST(Json, NamesOfEveryLanguageStayValidUtf8) {
  fx::TempDir d;
  writer::GameDesc g;
  g.version = 8;
  writer::RoomDesc hebrew = fx::room(1, 1, "caf\xE9\xFF");
  // Alef-lamed-pe-he, then "2"; a name with a quote, a backslash and a tab.
  hebrew.objects = {object(17, "\x80\x8C\x94\x84 2", 8, 16), object(18, "say \"hi\"\\\t", 40, 48)};
  writer::RoomDesc japanese = fx::room(2, 1, "japan");
  // "rope" in katakana; "key" in kanji followed by "(1)".
  japanese.objects = {object(30, "\x83\x8D\x81\x5B\x83\x76", 0, 0),
                      object(31, "\x8C\xAE(1)", 64, 24)};
  writer::RoomDesc european = fx::room(3, 1, "europe");
  european.objects = {object(40, "caf\x82 cr\x8Ame", 16, 8), object(41, "Schl\x81ssel", 24, 8)};
  g.rooms = {hebrew, japanese, european};
  std::string err;
  ASSERT_TRUE(writer::write_game(g, d.path, &err)) << err;

  const struct {
    const char* room;
    const char* lang;
    std::vector<std::pair<unsigned, std::string>> names;
  } cases[] = {
      {"1", "hebrew",
       {{17, "\xD7\x90\xD7\x9C\xD7\xA4\xD7\x94 2"}, {18, "say \"hi\"\\\t"}}},
      {"2", "japanese", {{30, "\xE3\x83\xAD\xE3\x83\xBC\xE3\x83\x97"}, {31, "\xE9\x8D\xB5(1)"}}},
      {"3", "german", {{40, "caf\xC3\xA9 cr\xC3\xA8me"}, {41, "Schl\xC3\xBCssel"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.room) + " " + c.lang);
    CliRun text = cli({"objects", d.path, c.room, "--lang", c.lang});
    CliRun js = cli({"objects", d.path, c.room, "--json", "--lang", c.lang});
    ASSERT_EQ(js.code, 0) << js.err;
    json objs = parse(js.out);
    ASSERT_TRUE(objs.is_array()) << js.out;
    ASSERT_EQ(objs.size(), c.names.size());
    std::vector<std::string> lines = lines_of(text.out);
    ASSERT_EQ(lines.size(), c.names.size());
    for (size_t i = 0; i < objs.size(); i++) {
      const json& o = objs[i];
      EXPECT_EQ(o.value("number", 0u), c.names[i].first);
      EXPECT_EQ(o.value("name", ""), c.names[i].second);
      const writer::ObjectDesc& want = g.rooms[c.room[0] - '1'].objects[i];
      EXPECT_EQ(o.value("x", -1), want.x);
      EXPECT_EQ(o.value("y", -1), want.y);
      EXPECT_EQ(o.value("width", -1), want.width);
      EXPECT_EQ(o.value("height", -1), want.height);
      char line[256];
      // The name last, so that a script splits the numbers off whatever
      // blanks the name holds.
      snprintf(line, sizeof line, "#%.3u %u %u %u %u %s", c.names[i].first, want.x, want.y,
               want.width, want.height, c.names[i].second.c_str());
      EXPECT_EQ(lines[i], line);
    }
  }

  CliRun text = cli({"list", d.path});
  EXPECT_NE(text.out.find("caf\xE9\xFF"), std::string::npos) << text.out;
  CliRun js = cli({"list", d.path, "--json"});
  ASSERT_EQ(js.code, 0) << js.err;
  json list = parse(js.out);
  ASSERT_TRUE(list.is_array()) << js.out;
  ASSERT_FALSE(list.empty());
  // Each byte that is no UTF-8 became U+FFFD; the rest of the label stands.
  EXPECT_EQ(list[0].value("label", ""), "Room #001 on Disk #001 caf\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(list[0].value("name", ""), "caf\xEF\xBF\xBD\xEF\xBF\xBD");

  // A room without objects is an empty array; a missing room prints nothing.
  fx::TempDir empty;
  writer::GameDesc bare;
  bare.version = 5;
  bare.rooms = {fx::room(1, 1, "bare")};
  ASSERT_TRUE(writer::write_game(bare, empty.path));
  CliRun none = cli({"objects", empty.path, "1", "--json"});
  EXPECT_EQ(none.code, 0) << none.err;
  EXPECT_EQ(parse(none.out), json::array());
  CliRun missing = cli({"objects", empty.path, "9", "--json"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.out, "");
}

}  // namespace
