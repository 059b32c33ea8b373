// Room blocks of every file version: the input is the block of one room of a
// game of demo rooms (the writer places it and fixes the index), which the
// room loader reads and the renderers draw with every object, with the room
// options off and on, in the game language the input picks.
//
// Input: byte 0 the file version (1 + byte % 9), byte 1 the room (1 + low
// bits % 3) and the game language (byte / 4 % 7), the rest the room block as
// its version stores it, unscrambled.
#include "fuzz_actions.h"
#include "fuzz_support.h"
#include "rooms/room.h"
#include "viewers/dat.h"
#include "writer/demo_room.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fz::init_once();
  static bool dat = (load_datafile_once(), true);
  (void)dat;
  if (size < 2) return 0;
  const int v = 1 + data[0] % 9;
  const unsigned pick = data[1] % 3;
  // The demo game of each version with its rooms already encoded, so that a
  // run only writes bytes.
  static writer::GameDesc games[10];
  writer::GameDesc& g = games[v];
  if (g.rooms.empty()) {
    g = fz::demo_game(v);
    for (auto& r : g.rooms) r.raw = writer::room_block(r, v);
  }
  writer::GameDesc run = g;
  run.rooms[pick].raw.assign(data + 2, data + size);
  if (run.rooms[pick].raw.empty()) run.rooms[pick].write_file = false;

  static const std::string dir = fz::subdir("room");
  static const std::string out_dir = fz::subdir("roomout");
  fz::empty_dir(dir);
  std::string err;
  if (!writer::write_game(run, dir, &err)) return 0;

  version = 0;
  resource_count = 0;
  load_table = nullptr;
  load_room = nullptr;
  view.resource_current = -1;
  view.lang = data[1] / 4 % 7;
  if (load_game(dir.c_str()) == 1) {
    for (int i = 0; i < (int)resource_count; i++)
      if (resource_list[i].kind == KIND_ROOM && resource_list[i].room == run.rooms[pick].number)
        fz::exercise_room(i, out_dir);
  }
  fz::check_closed("room");
  view.lang = 0;
  fz::empty_dir(out_dir);
  return 0;
}
