// Room fixtures: a game of demo rooms written to a temporary directory and
// loaded, with helpers that draw rooms and objects into 8-bit bitmaps of
// palette indices and say what each pixel must hold.
#pragma once
#include <allegro.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/fixtures.h"
#include "gamedata/game.h"
#include "gamedata/view.h"
#include "rooms/render.h"
#include "rooms/room.h"
#include "writer/demo_room.h"
#include "writer/writer.h"

namespace rf {

// The palette index that the window shows for a pixel of a description's
// picture: versions 1 and 2 keep C64 colour numbers there.
inline int shown_index(int version, uint8_t v, bool c64 = false) {
  if (version > 2) return v;
  return c64 ? (v & 15) + 16 : c64table[v & 15];
}

// The palette index a room's mask mode plots at (x, y): versions 1 and 2 the
// colour of the mask selector, 3 to 7 the mask bit, 8 and 9 the plane bits
// combined by XOR.
inline int room_mask_value(int v, const writer::RoomDesc& r, int x, int y) {
  if (r.masks.empty()) return v <= 2 ? c64table[0] : 0;
  if (v <= 2) return c64table[r.masks[0].at(x, y) & 3];
  if (v <= 7) return r.masks[0].at(x, y) ? 1 : 0;
  int value = 0;
  for (size_t p = 0; p < r.masks.size(); p++)
    if (r.masks[p].at(x, y)) value ^= 1 << p;
  return value;
}

// An 8-bit bitmap freed at the end of the scope.
struct Bitmap8 {
  BITMAP* b;
  Bitmap8(int w, int h) : b(create_bitmap_ex(8, w, h)) {}
  ~Bitmap8() { destroy_bitmap(b); }
  int at(int x, int y) const { return getpixel(b, x, y); }
};

struct Game {
  fx::TempDir dir;
  writer::GameDesc desc;
  bool loaded = false;

  Game(kvtest::Form form, const std::vector<writer::RoomDesc>& rooms) {
    const int version = form.version;
    desc.version = version;
    desc.generation = form.writer_generation();
    desc.rooms = rooms;
    std::string err;
    if (!writer::write_game(desc, dir.path, &err)) {
      ADD_FAILURE() << "write_game: " << err;
      return;
    }
    loaded = load_game(dir.path.c_str()) == 1;
    if (!loaded) ADD_FAILURE() << "load_game failed for version " << version;
    view.mask.checked = view.walkboxes.checked = view.c64.checked = false;
  }

  // A game of demo rooms 1 to n of that version.
  static std::vector<writer::RoomDesc> demo(int version, unsigned n, uint32_t seed) {
    std::vector<writer::RoomDesc> rooms;
    for (unsigned r = 1; r <= n; r++) rooms.push_back(writer::demo_room(version, r, seed));
    return rooms;
  }

  int entry(unsigned room_number) const {
    for (int i = 0; i < (int)resource_count; i++)
      if (resource_list[i].kind == KIND_ROOM && resource_list[i].room == room_number) return i;
    return -1;
  }

  // Selects the room's catalogue entry and loads it.
  bool load(unsigned room_number) {
    view.resource_current = (int16_t)entry(room_number);
    if (view.resource_current < 0 || !load_room) return false;
    return load_room(room_number) != 0;
  }

  std::string path(const std::string& name) const { return dir.path + name; }
};

// Draws the loaded room into an 8-bit bitmap cleared to `clear`.
inline void draw_room8(BITMAP* b, int clear) {
  set_clip_rect(b, 0, 0, b->w - 1, b->h - 1);
  render_room(b, clear, false);
}

inline void draw_object8(BITMAP* b, unsigned n, int clear) {
  set_clip_rect(b, 0, 0, b->w - 1, b->h - 1);
  render_object(n, b, clear, clear);
}

}  // namespace rf
