// The bundled sample game "SAMPLE": a small version 8 game with three rooms
// (pictures, masks, walking boxes and objects), costumes, scripts, sounds
// (MIDI and a digitised sample), a font and two digital sounds, each made by
// the writer's own encoders; the rooms' scripts and three global scripts are
// bytecode of generation 6.
#include <cstring>

#include "writer/demo_room.h"
#include "writer/demo_scripts.h"
#include "writer/enc_costume.h"
#include "writer/enc_font.h"
#include "writer/enc_sound.h"
#include "writer/writer.h"

namespace writer {

namespace {

ResourceDesc resource(unsigned number, unsigned room, Bytes data) {
  ResourceDesc r;
  r.number = number;
  r.room = room;
  r.data = std::move(data);
  return r;
}

}  // namespace

GameDesc sample_game() {
  GameDesc g;
  g.version = 8;
  g.name = "SAMPLE";

  const char* names[] = {"harbour", "tavern", "forest"};
  for (unsigned n = 1; n <= 3; n++) {
    RoomDesc r = demo_room(8, n, 0x5A11 + n);
    r.name = names[n - 1];
    g.rooms.push_back(r);
  }

  g.costumes = {resource(1, 1, demo_costume_data(8)), resource(2, 2, demo_costume_data(8))};
  g.scripts = {resource(1, 1, demo_global_script(g.generation, 1, "script one: walk to the rope")),
               resource(2, 2, demo_global_script(g.generation, 2, "script two: order a drink")),
               resource(3, 3, demo_global_script(g.generation, 3, "script three: climb the tree"))};
  g.sounds = {resource(1, 1, demo_sound(0)), resource(2, 3, demo_sound(1))};

  FontDesc f;
  f.slot = 0;
  f.room = 1;
  f.data = demo_font_data(8);
  g.fonts = {f};

  g.digis = {voc_file(demo_tone(2205, 20), 11025), voc_file(demo_tone(1102, 40), 11025)};
  return g;
}

}  // namespace writer
