// Writer games for the script tests: every file version that holds scripts,
// with the bytecode generations versions 8 and 9 can hold, each with demo
// rooms (entry, exit and local scripts, verb tables of several verbs) and
// global scripts, written and loaded as the current game.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/game.h"
#include "support/temp_dir.h"
#include "writer/assembler.h"
#include "writer/demo_room.h"
#include "writer/demo_scripts.h"
#include "writer/writer.h"

namespace script_test {

struct Version {
  int version, generation;
};

inline std::string version_name(const ::testing::TestParamInfo<Version>& i) {
  return "v" + std::to_string(i.param.version) + "_gen" + std::to_string(i.param.generation);
}

// The versions and generations: 3, 4 and 6 hold generation 3, 5 and 7
// generation 4, 8 and 9 whichever their index tells.
inline std::vector<Version> script_versions() {
  return {{3, 3}, {4, 3}, {5, 4}, {6, 3}, {7, 4}, {8, 5}, {8, 6}, {8, 7}, {9, 6}, {9, 7}};
}

inline writer::ResourceDesc global(int v, int gen, unsigned number, unsigned room, const std::string& line) {
  writer::ResourceDesc r;
  r.number = number;
  r.room = room;
  r.data = writer::script_data(writer::demo_global_script(gen, number, line), v);
  return r;
}

// Two rooms on one disk and a third on another, global scripts in two of
// them, texts and an object's name with bytes above 0x7F.
inline writer::GameDesc script_game(const Version& p) {
  writer::GameDesc g;
  g.version = p.version;
  g.generation = p.generation;
  g.name = "SCRIPTS";
  for (unsigned n = 1; n <= 3; n++) {
    writer::RoomDesc r = writer::demo_room(p.version, n, 60 + n, p.generation);
    r.disk = n <= 2 ? 1 : 2;
    g.rooms.push_back(r);
  }
  g.rooms[0].objects[0].name = "caf\x82 {x}";
  // The verb code names the object by its number and name.
  writer::add_demo_scripts(g.rooms[0], p.generation);
  g.scripts = {global(p.version, p.generation, 1, 1, "one"),
               global(p.version, p.generation, 2, 2, "two {int:g5}{newline}three"),
               global(p.version, p.generation, 3, 1, "{byte:0x82}t{byte:0x8A}")};
  return g;
}

// script_game, room 1's second object given the first's number (and the
// name "door"): two objects of one number, each with its name and verbs.
inline writer::GameDesc twin_objects_game(const Version& p) {
  writer::GameDesc g = script_game(p);
  auto& objects = g.rooms[0].objects;
  objects[1].id = objects[0].id;
  objects[1].name = "door";
  writer::add_demo_scripts(g.rooms[0], p.generation);
  return g;
}

// A game written into its own directory and loaded.
struct LoadedGame {
  kvtest::TempDir dir;
  writer::GameDesc desc;
  bool loaded = false;

  explicit LoadedGame(const writer::GameDesc& g) : desc(g) {
    std::string err;
    bool ok = writer::write_game(g, dir.path, &err);
    EXPECT_TRUE(ok) << err;
    loaded = ok && load_game(dir.path.c_str()) == 1;
    EXPECT_TRUE(loaded);
  }
};

// A game of file version 4 whose global script 114 (twenty instructions)
// holds, 48 bytes into it, the place the index gives script 116: no script
// of its own. Written once to learn where script 114 lies.
inline writer::GameDesc inside_game() {
  std::string source;
  for (int k = 0; k < 20; k++) source += "set_var g" + std::to_string(k) + ", " + std::to_string(k) + "\n";
  source += "end_script\n";
  writer::GameDesc g;
  g.version = 4;
  g.rooms.push_back(writer::demo_room(4, 1, 3));
  writer::ResourceDesc s114;
  s114.number = 114;
  s114.room = 1;
  s114.data = writer::script_data(writer::assemble(3, source), 4);
  g.scripts = {s114};
  uint32_t at = 0;
  {
    LoadedGame first(g);
    for (unsigned i = 0; i < resource_count; i++)
      if (resource_list[i].kind == KIND_SCRIPT) at = resource_list[i].offset;
  }
  writer::ResourceDesc s116 = s114;
  s116.number = 116;
  s116.place = false;
  s116.index_offset = at + 48;
  g.scripts.push_back(s116);
  return g;
}

}  // namespace script_test
