// The bundled sample game "SAMPLE": a small version 8 game with three rooms,
// costumes, scripts, sounds, a font and two digital sounds. Rooms, costumes,
// fonts and sounds are kept plain here so that their encoders can replace
// the placeholders one at a time.
#include <cmath>
#include <cstring>

#include "writer/enc_sound.h"
#include "writer/writer.h"

namespace writer {

namespace {

RoomDesc room(unsigned number, const char* name, uint16_t width, uint16_t height) {
  RoomDesc r;
  r.number = number;
  r.disk = 1;
  r.name = name;
  r.width = width;
  r.height = height;
  // A grey ramp as the room palette.
  for (int i = 0; i < 256; i++) r.palette[i][0] = r.palette[i][1] = r.palette[i][2] = (uint8_t)i;
  return r;
}

ObjectDesc object(uint16_t id, const char* name, uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
  ObjectDesc o;
  o.id = id;
  o.name = name;
  o.x = x;
  o.y = y;
  o.width = w;
  o.height = h;
  return o;
}

ResourceDesc resource(unsigned number, unsigned room, Bytes data) {
  ResourceDesc r;
  r.number = number;
  r.room = room;
  r.data = std::move(data);
  return r;
}

Bytes text(const char* s) { return Bytes(s, s + strlen(s)); }

// A one-bit font of three 4 x 5 glyphs: 21 bytes not read, bits per pixel,
// line height, two bytes, then one glyph offset per glyph (counted from byte
// 21) and the glyphs (width, height, two bytes, pixel rows).
Bytes font() {
  static const uint8_t rows[3][5] = {
      {0x60, 0x90, 0xF0, 0x90, 0x90},  // A
      {0xE0, 0x90, 0xE0, 0x90, 0xE0},  // B
      {0x70, 0x80, 0x80, 0x80, 0x70},  // C
  };
  Bytes b(25, 0);
  b[21] = 1;
  b[22] = 6;
  size_t table = b.size();
  b.resize(table + 3 * 4, 0);
  for (int c = 0; c < 3; c++) {
    set32(b, table + 4 * c, (uint32_t)(b.size() - 21));
    put8(b, 4);
    put8(b, 5);
    put16(b, 0);
    for (int r = 0; r < 5; r++) put8(b, rows[c][r]);
  }
  return b;
}

// An unsigned 8-bit sine tone.
Bytes tone(unsigned n, double period) {
  Bytes s;
  for (unsigned i = 0; i < n; i++) s.push_back((uint8_t)(128 + 100 * std::sin(6.2831853 * i / period)));
  return s;
}

}  // namespace

GameDesc sample_game() {
  GameDesc g;
  g.version = 8;
  g.name = "SAMPLE";

  RoomDesc harbour = room(1, "harbour", 320, 144);
  harbour.objects.push_back(object(10, "rope", 40, 80, 16, 24));
  harbour.objects.push_back(object(11, "crate", 200, 96, 32, 24));
  RoomDesc tavern = room(2, "tavern", 480, 144);
  tavern.objects.push_back(object(20, "mug", 96, 64, 8, 8));
  RoomDesc forest = room(3, "forest", 320, 144);
  g.rooms = {harbour, tavern, forest};

  g.costumes = {resource(1, 1, text("costume one")), resource(2, 2, text("costume two"))};
  g.scripts = {resource(1, 1, text("script one: walk to the rope")),
               resource(2, 2, text("script two: order a drink")),
               resource(3, 3, text("script three: climb the tree"))};
  g.sounds = {resource(1, 1, demo_sound(0)), resource(2, 3, demo_sound(1))};

  FontDesc f;
  f.slot = 0;
  f.room = 1;
  f.data = font();
  g.fonts = {f};

  g.digis = {voc_file(tone(2205, 20), 11025), voc_file(tone(1102, 40), 11025)};
  return g;
}

}  // namespace writer
