// Every script of a game found where its file version keeps it: the global
// scripts, and in each room its entry, exit and local scripts and each
// object's verbs, with their bytes exactly as the writer placed them (rooms
// of versions 3 and 4 give their scripts no length: each ends where the
// next part of the room begins); each decodes to its end, and every text
// comes back byte for byte from its placeholders.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "gamedata/view.h"
#include "scripts/script.h"
#include "scripts/script_games.h"
#include "viewers/dat.h"
#include "writer/assembler.h"

namespace {

using namespace script_test;
using Bytes = std::vector<uint8_t>;

struct Want {
  ScriptKind kind;
  int number, room, object, verb;
  Bytes code;
};

// Every script the description holds, by the id it must have.
std::map<std::string, Want> wanted(const writer::GameDesc& g) {
  std::map<std::string, Want> w;
  for (const writer::RoomDesc& r : g.rooms) {
    const int n = (int)r.number;
    const std::string room = "room" + std::to_string(n) + ":";
    if (!r.entry.empty()) w[room + "entry"] = {SCRIPT_ENTRY, -1, n, -1, -1, r.entry};
    if (!r.exit.empty()) w[room + "exit"] = {SCRIPT_EXIT, -1, n, -1, -1, r.exit};
    for (const auto& l : r.locals)
      w[room + "local" + std::to_string(l.number)] = {SCRIPT_LOCAL, (int)l.number, n, -1, -1, l.code};
    for (const auto& o : r.objects)
      for (const auto& v : o.verbs)
        w[room + "object" + std::to_string(o.id) + ":verb" + std::to_string(v.verb)] = {SCRIPT_VERB, -1, n, o.id,
                                                                                       v.verb, v.code};
  }
  for (const auto& s : g.scripts) {
    // Versions 3 and 4 keep two bytes before the code.
    Bytes code(s.data.begin() + (g.version <= 4 ? 2 : 0), s.data.end());
    w[std::to_string(s.number)] = {SCRIPT_GLOBAL, (int)s.number, (int)s.room, -1, -1, code};
  }
  return w;
}

class WriterScripts : public ::testing::TestWithParam<Version> {};

TEST_P(WriterScripts, EveryScriptIsFoundWhereTheWriterPutItAndDecodesToItsEnd) {
  LoadedGame game(script_game(GetParam()));
  ASSERT_TRUE(game.loaded);
  ASSERT_EQ(generation, GetParam().generation);
  const std::map<std::string, Want> want = wanted(game.desc);
  GameParts parts = game_parts();
  std::set<std::string> seen;
  int64_t file = -1, position = -1;
  for (const ScriptRef& s : parts.scripts) {
    SCOPED_TRACE(s.id);
    EXPECT_TRUE(seen.insert(s.id).second) << "named twice";
    auto it = want.find(s.id);
    ASSERT_NE(it, want.end()) << "no script of the game";
    const Want& w = it->second;
    EXPECT_EQ(s.kind, w.kind);
    EXPECT_EQ(s.number, w.number);
    EXPECT_EQ(s.room, w.room);
    EXPECT_EQ(s.object, w.object);
    EXPECT_EQ(s.verb, w.verb);
    EXPECT_EQ(s.inside, -1);
    EXPECT_EQ(s.fault, "");
    EXPECT_EQ(find_script(parts.scripts, s.id), &s);
    // In the order of the game's files.
    EXPECT_TRUE(s.file > file || (s.file == file && s.position > position));
    file = s.file;
    position = s.position;
    Bytes b;
    ASSERT_TRUE(script_bytes(s, b));
    EXPECT_EQ(b, w.code);
    EXPECT_EQ(s.length, w.code.size());
    DecodedScript d = decode_script(b, generation);
    EXPECT_EQ(d.undecoded(), 0u) << d.stop;
    EXPECT_EQ(decode_note(s, d), "");
    uint32_t at = 0;
    for (const Instruction& i : d.instructions) {
      EXPECT_EQ(i.offset, at);
      at = i.offset + i.length;
    }
    EXPECT_EQ(at, b.size());
    for (const Operand& o : d.operands)
      if (o.kind == OPD_JUMP) {
        EXPECT_TRUE(std::binary_search(d.labels.begin(), d.labels.end(), (uint32_t)o.value)) << o.value;
      }
  }
  EXPECT_EQ(seen.size(), want.size());
  // Each object's name, from its code block.
  std::multiset<std::string> names, want_names;
  for (const ObjectName& n : parts.names) names.insert(std::string(n.bytes.begin(), n.bytes.end()));
  for (const writer::RoomDesc& r : game.desc.rooms)
    for (const auto& o : r.objects) want_names.insert(o.name);
  EXPECT_EQ(names, want_names);
  // A room's own scripts, alone.
  for (unsigned i = 0; i < resource_count; i++)
    if (resource_list[i].kind == KIND_ROOM && resource_list[i].room == 2) {
      std::vector<ScriptRef> own = room_scripts((int)i);
      ASSERT_FALSE(own.empty());
      for (const ScriptRef& s : own) EXPECT_EQ(s.room, 2);
    }
}

TEST_P(WriterScripts, EveryTextComesBackFromItsPlaceholders) {
  ASSERT_EQ(load_datafile_once(), 0);
  LoadedGame game(script_game(GetParam()));
  ASSERT_TRUE(game.loaded);
  // The texts the scripts hold, counted from the writer's code.
  size_t want = 0;
  for (const auto& [id, w] : wanted(game.desc)) want += decode_script(w.code, generation).texts.size();
  for (const auto& r : game.desc.rooms) want += r.objects.size();
  for (int language : {LANG_COMMON, LANG_GERMAN, LANG_JAPANESE, LANG_HEBREW}) {
    SCOPED_TRACE("language " + std::to_string(language));
    const Charset& cs = charset_for(language);
    size_t n = 0;
    std::set<std::string> places;
    bool high = false;
    game_texts(cs, [&](const TextEntry& t) {
      n++;
      EXPECT_TRUE(places.insert(t.place).second) << t.place;
      Bytes b;
      std::string why;
      EXPECT_TRUE(text_from_placeholders(t.text, generation, cs, b, &why)) << t.text << ": " << why;
      EXPECT_EQ(b, t.bytes) << t.place << " " << t.text;
      for (uint8_t c : t.bytes) high |= c >= 0x80;
    });
    EXPECT_EQ(n, want);
    EXPECT_TRUE(high) << "no text with bytes above 0x7F";
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, WriterScripts, ::testing::ValuesIn(script_versions()), version_name);

// One index entry lies inside another script of its room: it is no script,
// and says so; its bytes are still there to see.
TEST(GlobalScripts, AnEntryInsideAnotherIsNoScript) {
  LoadedGame game(inside_game());
  ASSERT_TRUE(game.loaded);
  std::vector<ScriptRef> list = game_scripts();
  const ScriptRef* inner = find_script(list, "116");
  const ScriptRef* outer = find_script(list, "script114");
  ASSERT_TRUE(inner && outer);
  EXPECT_EQ(inner->inside, 114);
  EXPECT_EQ(outer->inside, -1);
  EXPECT_EQ(decode_note(*inner, DecodedScript()), "Script #116 starts inside Script #114");
  Bytes whole, part;
  ASSERT_TRUE(script_bytes(*outer, whole));
  script_bytes(*inner, part);
  ASSERT_GE(part.size(), 2u);
  // Its code, after the 4 bytes taken for its head, is the other's from 48 on.
  EXPECT_TRUE(std::equal(part.begin(), part.begin() + 2, whole.begin() + 48));
  EXPECT_EQ(decode_script(whole, 3).undecoded(), 0u);
  // Its texts are none of the game's.
  game_texts(charset_for(LANG_COMMON), [](const TextEntry& t) { EXPECT_NE(t.script, "116"); });
}

// Global scripts that cannot be found are listed last, with the locator's
// reason.
TEST(GlobalScripts, OneWhoseRoomIsMissingSaysWhy) {
  writer::GameDesc g = script_game({8, 6});
  writer::ResourceDesc lost = g.scripts[0];
  lost.number = 9;
  lost.room = 7;  // no such room
  lost.place = false;
  g.scripts.push_back(lost);
  LoadedGame game(g);
  ASSERT_TRUE(game.loaded);
  std::vector<ScriptRef> list = game_scripts();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.back().id, "9");
  EXPECT_EQ(list.back().fault, "Room not found!");
  Bytes b;
  EXPECT_FALSE(script_bytes(list.back(), b));
  EXPECT_TRUE(b.empty());
}

// In file version 6 the locator gives a room's length as the 16-bit word at
// its start, the low half of its "RO" block's size: a room beyond 64 KiB
// keeps its scripts all the same, found by the block's own size.
TEST(RoomScripts, AVersion6RoomBeyond64KiBKeepsItsScripts) {
  writer::GameDesc g;
  g.version = 6;
  g.rooms.push_back(writer::demo_room(6, 1, 3));
  g.rooms[0].objects[0].code.assign(70000, 0x80);  // bytes after the verbs' code
  LoadedGame game(g);
  ASSERT_TRUE(game.loaded);
  std::vector<ScriptRef> list = game_scripts();
  const ScriptRef* local = find_script(list, "room1:local201");
  ASSERT_TRUE(local);
  EXPECT_GT(local->offset, 0x10000u);
  Bytes b;
  ASSERT_TRUE(script_bytes(*local, b));
  EXPECT_EQ(b, g.rooms[0].locals[1].code);
  EXPECT_EQ(list.size(), wanted(g).size());
}

// A script block whose size claims far more than its file holds keeps the
// bytes that are there (and takes no more memory than they need).
TEST(GlobalScripts, ALengthPastItsFileKeepsWhatIsThere) {
  writer::GameDesc g = script_game({8, 6});
  writer::ResourceDesc big = g.scripts[0];
  big.number = 9;
  big.room = 3;  // the last room of its disk file
  Bytes code = writer::assemble(6, "say_ego \"end of the file\"\nend_script\n");
  big.data = writer::big_block("SCRP", code);
  writer::set32(big.data, 4, 0);
  big.data[4] = 0x40;  // 1 GiB, big-endian
  big.wrap = false;
  g.scripts.push_back(big);
  LoadedGame game(g);
  ASSERT_TRUE(game.loaded);
  std::vector<ScriptRef> list = game_scripts();
  const ScriptRef* s = find_script(list, "9");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->fault, "");
  EXPECT_LT(s->length, 1u << 20);
  Bytes b;
  EXPECT_TRUE(script_bytes(*s, b));
  ASSERT_GE(b.size(), code.size());
  EXPECT_TRUE(std::equal(code.begin(), code.end(), b.begin()));
}

// ---- damaged rooms ----------------------------------------------------------

// A room of file version 3 or 4 with three objects (verbs 1, 2 and 255
// each), an entry, an exit and two local scripts, as the writer lays it
// out, for a case to damage; and where its tables lie.
struct ClassicRoom {
  int version;
  writer::RoomDesc desc;
  Bytes file;  // the room resource

  ClassicRoom(int v, bool nameless) : version(v) {
    desc = writer::demo_room(v, 1, 5);
    while (desc.objects.size() < 3) {
      desc.objects.push_back(desc.objects[0]);
      desc.objects.back().id = (uint16_t)(40 + desc.objects.size());
    }
    desc.objects.resize(3);
    if (nameless) desc.objects[0].name = "";
    writer::add_demo_scripts(desc, 3);
    file = writer::room_block(desc, v);
  }
  unsigned word(size_t at) const { return file[at] | file[at + 1] << 8; }
  size_t tables() const { return version == 4 ? 29 : 28; }
  size_t objects() const { return file[20]; }
  // Where object k's code block starts, and the entry j of its verb table.
  size_t code(size_t k) const { return word(tables() + 2 * objects() + 2 * k); }
  void set_code(size_t k, unsigned at) { writer::set16(file, tables() + 2 * objects() + 2 * k, at); }
  size_t verb_entry(size_t k, size_t j) const { return code(k) + (version == 4 ? 17 : 15) + 3 * j; }
  size_t local_entry(size_t j) const {
    const bool v4 = version == 4;
    return tables() + 4 * objects() + file[v4 ? 23 : 22] + file[v4 ? 24 : 23] + 3 * j;
  }
};

// What the room's scripts must be: each id with its bytes; and its names.
struct RoomWant {
  std::map<std::string, Bytes> scripts;
  std::multiset<std::string> names;  // "object:repeat:name"
};

RoomWant as_written(const writer::RoomDesc& r) {
  RoomWant w;
  for (const auto& [id, want] : wanted([&] {
         writer::GameDesc g;
         g.rooms = {r};
         return g;
       }()))
    w.scripts[id] = want.code;
  for (const auto& o : r.objects) w.names.insert(std::to_string(o.id) + ":1:" + o.name);
  return w;
}

std::string verb_id(const writer::ObjectDesc& o, unsigned verb) {
  return "room1:object" + std::to_string(o.id) + ":verb" + std::to_string(verb);
}

// A damaged classic room lists what its bytes hold, each of them in as few
// scripts as the damage allows: a code block that several objects name once,
// a block inside another's none of its own, a verb table up to the code it
// names, a verb or local script number named again at its first entry, and
// nothing for a verb or local script whose offset lies past its block or
// room.
TEST(RoomScripts, ADamagedClassicRoomListsEachPlaceOnce) {
  struct Case {
    const char* what;
    bool nameless;  // object 0 has an empty name: its code follows its table's end at once
    void (*damage)(ClassicRoom&);
    void (*want)(const ClassicRoom& plain, RoomWant&);
  } cases[] = {
      {"every object names object 0's code block", false,
       [](ClassicRoom& r) {
         for (size_t k = 1; k < 3; k++) r.set_code(k, (unsigned)r.code(0));
       },
       [](const ClassicRoom& plain, RoomWant& w) {
         for (size_t k = 1; k < 3; k++) {
           const writer::ObjectDesc& o = plain.desc.objects[k];
           for (const auto& v : o.verbs) w.scripts.erase(verb_id(o, v.verb));
           w.names.erase(std::to_string(o.id) + ":1:" + o.name);
         }
       }},
      {"a verb table without its end", true, [](ClassicRoom& r) { r.file[r.verb_entry(0, 3)] = 9; },
       [](const ClassicRoom&, RoomWant&) {}},
      {"a verb whose code lies past its block", false,
       [](ClassicRoom& r) { writer::set16(r.file, r.verb_entry(0, 1) + 1, 0xFFF0); },
       [](const ClassicRoom& plain, RoomWant& w) {
         const writer::ObjectDesc& o = plain.desc.objects[0];
         w.scripts.erase(verb_id(o, 2));
         // Verb 1 runs on to the next offset its table names.
         Bytes& one = w.scripts[verb_id(o, 1)];
         one.insert(one.end(), o.verbs[1].code.begin(), o.verbs[1].code.end());
       }},
      {"a verb named twice", false, [](ClassicRoom& r) { r.file[r.verb_entry(0, 2)] = r.file[r.verb_entry(0, 0)]; },
       [](const ClassicRoom& plain, RoomWant& w) { w.scripts.erase(verb_id(plain.desc.objects[0], 255)); }},
      {"a code block whose length covers the next", false,
       [](ClassicRoom& r) { writer::set16(r.file, r.code(1), r.word(r.code(1)) + r.word(r.code(2))); },
       [](const ClassicRoom& plain, RoomWant& w) {
         const writer::ObjectDesc& inner = plain.desc.objects[2];
         for (const auto& v : inner.verbs) w.scripts.erase(verb_id(inner, v.verb));
         w.names.erase(std::to_string(inner.id) + ":1:" + inner.name);
         // The outer block's last verb runs to the end its length claims.
         Bytes& last = w.scripts[verb_id(plain.desc.objects[1], 255)];
         const size_t c = plain.code(2);
         last.insert(last.end(), plain.file.begin() + (long)c, plain.file.begin() + (long)(c + plain.word(c)));
       }},
      {"a local script number named twice", false,
       [](ClassicRoom& r) { r.file[r.local_entry(1)] = r.file[r.local_entry(0)]; },
       [](const ClassicRoom& plain, RoomWant& w) {
         w.scripts.erase("room1:local" + std::to_string(plain.desc.locals[1].number));
       }},
      {"a local script past the room's end", false,
       [](ClassicRoom& r) { writer::set16(r.file, r.local_entry(1) + 1, 0xFFF0); },
       [](const ClassicRoom& plain, RoomWant& w) {
         // The one before it, the last of the room, runs on to the room's end.
         const auto& l = plain.desc.locals;
         w.scripts.erase("room1:local" + std::to_string(l[1].number));
         Bytes& first = w.scripts["room1:local" + std::to_string(l[0].number)];
         first.insert(first.end(), l[1].code.begin(), l[1].code.end());
       }},
  };
  for (int v : {3, 4})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string("version ") + std::to_string(v) + ": " + c.what);
      const ClassicRoom plain(v, c.nameless);
      ClassicRoom room = plain;
      c.damage(room);
      RoomWant want = as_written(plain.desc);
      c.want(plain, want);
      writer::GameDesc g;
      g.version = v;
      g.rooms = {room.desc};
      g.rooms[0].raw = room.file;
      LoadedGame game(g);
      ASSERT_TRUE(game.loaded);
      int index = -1;
      for (unsigned i = 0; i < resource_count; i++)
        if (resource_list[i].kind == KIND_ROOM) index = (int)i;
      RoomParts parts = room_parts(index);
      std::map<std::string, Bytes> got;
      for (const ScriptRef& s : parts.scripts) {
        Bytes b;
        EXPECT_TRUE(script_bytes(parts, s, b)) << s.id;
        EXPECT_TRUE(got.emplace(s.id, b).second) << s.id;
      }
      EXPECT_EQ(got, want.scripts);
      std::multiset<std::string> names;
      for (const ObjectName& n : parts.names)
        names.insert(std::to_string(n.object) + ":" + std::to_string(n.repeat) + ":" +
                     std::string(n.bytes.begin(), n.bytes.end()));
      EXPECT_EQ(names, want.names);
    }
}

// A game whose generation is not known lists its global scripts only.
TEST(GlobalScripts, NoGenerationNoRoomScripts) {
  writer::GameDesc g = script_game({8, 6});
  g.generation = 0;  // no "MAXS" block
  LoadedGame game(g);
  ASSERT_TRUE(game.loaded);
  ASSERT_EQ(generation, 0);
  std::vector<ScriptRef> list = game_scripts();
  ASSERT_EQ(list.size(), 3u);
  for (const ScriptRef& s : list) EXPECT_EQ(s.kind, SCRIPT_GLOBAL);
  EXPECT_EQ(decode_script({1, 2}, generation).stop, "no bytecode generation known");
}

}  // namespace
