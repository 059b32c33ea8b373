// A room whose objects share image offsets, as measured in a real version 4
// game: objects 153 (176 x 120), 154 (16 x 16) and 155 (152 x 64, a tree on
// an island) name one offset, and only 155 owns the picture stored there;
// two windows of one size (156, 157) share one picture and both have it;
// version 4 adds an object whose picture header names no codes (158).
// Versions 5 to 9 keep an image block per object: there the objects without
// a picture hold an empty one, and the windows each their own copy.
#pragma once
#include "rooms/room_fixture.h"

namespace of {

// The colour the tests clear the picture bitmap to: no picture uses it.
const int CLEAR = 200;

inline writer::Picture pattern(unsigned w, unsigned h, unsigned salt) {
  writer::Picture p;
  p.width = w;
  p.height = h;
  for (unsigned y = 0; y < h; y++)
    for (unsigned x = 0; x < w; x++) {
      // A crown over a trunk over water, with some texture; colours 1 to 15.
      unsigned c = y < h / 2 ? 2 + ((x / 3 + y / 2 + salt) % 3) * 4 : (x > w / 3 && x < w / 2) ? 7 : 1 + (x + y) % 2 * 8;
      p.pixels.push_back((uint8_t)c);
    }
  return p;
}

inline writer::ObjectDesc object(uint16_t id, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
  writer::ObjectDesc o;
  o.id = id;
  o.name = "object " + std::to_string(id);
  o.x = x;
  o.y = y;
  o.width = w;
  o.height = h;
  return o;
}

// Room 2 of the version: the objects above.
inline writer::RoomDesc shared_room(int v) {
  writer::RoomDesc r;
  r.number = 2;
  r.width = 320;
  r.height = 144;
  r.picture = pattern(320, 144, 5);
  for (int i = 0; i < 256; i++)
    for (int k = 0; k < 3; k++) r.palette[i][k] = (uint8_t)(i * (k + 3));
  const bool classic = v <= 4;
  writer::ObjectDesc hotspot = object(153, 8, 16, 176, 120), small = object(154, 40, 40, 16, 16);
  writer::ObjectDesc tree = object(155, 16, 56, 152, 64);
  tree.images = {pattern(152, 64, 1)};
  writer::ObjectDesc window = object(156, 200, 8, 24, 16), twin = object(157, 232, 8, 24, 16);
  window.images = {pattern(24, 16, 2)};
  if (classic) {
    hotspot.image_form = small.image_form = twin.image_form = writer::IMAGE_SHARED;
    hotspot.shares = small.shares = 2;
    twin.shares = 3;
  } else {
    hotspot.image_form = small.image_form = writer::IMAGE_NONE;
    twin.images = window.images;
  }
  r.objects = {hotspot, small, tree, window, twin};
  if (v == 4) {
    writer::ObjectDesc none = object(158, 256, 80, 32, 24);
    none.image_form = writer::IMAGE_NONE;
    r.objects.push_back(none);
  }
  return r;
}

// A room of the tree alone, numbered 1.
inline writer::RoomDesc tree_room(int v) {
  writer::RoomDesc r = shared_room(v);
  r.number = 1;
  r.objects = {r.objects[2]};
  return r;
}

inline bool has_picture(const writer::ObjectDesc& o) { return o.id >= 155 && o.id <= 157; }

// The picture object o shows: its own, or the one its offset shares.
inline const writer::Picture& shown_picture(const writer::RoomDesc& r, const writer::ObjectDesc& o) {
  if (o.image_form == writer::IMAGE_SHARED) return r.objects[o.shares].images[0];
  static const writer::Picture none;
  return o.images.empty() ? none : o.images[0];
}

}  // namespace of
