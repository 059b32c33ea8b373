/*
 * Builds a room description from arithmetic and a small seeded generator, reading no outside data.
 * demo_room picks the size, then hands the room and the generator to one of three painters, chosen
 * by version, which fill in the picture, the masks and objects that still lack a place and a name.
 * Placing, naming and scripting those objects comes next, and the boxes last. One Rng runs through
 * these steps, so adding, removing or moving a draw changes whatever is drawn after it for the
 * same seed.
 */
#include "writer/demo_room.h"

#include "writer/demo_scripts.h"

#include <cmath>
#include <string>

namespace writer {
namespace {

// A xorshift generator: three shifts and xors step the 32-bit state. A state of zero would stay
// zero for good, so a zero seed is replaced by a fixed constant.
struct Rng {
  uint32_t s;
  explicit Rng(uint32_t seed) : s(seed ? seed : 0x9E3779B9u) {}
  uint32_t next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  // An empty range gives 0 and does not step the state; otherwise the result runs from 0 to n - 1.
  unsigned below(unsigned n) { return n ? next() % n : 0; }
};

Picture blank(unsigned w, unsigned h, uint8_t fill = 0) {
  Picture p;
  p.width = w;
  p.height = h;
  p.pixels.assign((size_t)w * h, fill);
  return p;
}

// Drops a pixel outside the picture, so shapes may overlap its edges without a check by the
// caller.
void put(Picture& p, int x, int y, uint8_t v) {
  if (x >= 0 && y >= 0 && (unsigned)x < p.width && (unsigned)y < p.height)
    p.pixels[(size_t)y * p.width + x] = v;
}

void rect(Picture& p, int x0, int y0, int w, int h, uint8_t v) {
  for (int y = y0; y < y0 + h; y++)
    for (int x = x0; x < x0 + w; x++) put(p, x, y, v);
}

const char* const kNames[] = {"door", "window", "lamp", "chest", "key", "painting", "clock", "rope"};

// ---- versions 1 and 2: character cells -------------------------------------

// Selector (0 to 3) of pixel pair q (0 to 3) in row r of cell pattern k.
unsigned cell_pattern(unsigned k, unsigned r, unsigned q) {
  switch (k % 10) {
    case 0: return 0;
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return r % 2 ? 1 : 0;
    case 5: return (r + q) % 2 ? 2 : 0;
    case 6: return (r / 2 + q) % 4 == 0 ? 3 : 1;
    case 7: return r < 4 ? 3 : 0;
    // Brickwork: rows 3 and 7 are solid 2, and the upright joint is at pair 0 in the upper half
    // and pair 2 in the lower. Row 5 therefore reads 1 1 2 1.
    case 8: return r % 4 == 3 ? 2 : (q == (r / 4) * 2 ? 2 : 1);
    default: return r % 4 == 1 && q % 2 == 1 ? 3 : 0;
  }
}

// Paints cell (i, j) of a cell picture with pattern k and own colour `own`.
void paint_cell(Picture& p, const uint8_t colors[3], unsigned i, unsigned j, unsigned k,
                uint8_t own) {
  for (unsigned r = 0; r < 8; r++)
    for (unsigned q = 0; q < 4; q++) {
      // Selectors 0 to 2 look up the colours shared by the whole room and 3 takes the cell's own,
      // so a cell holds at most one colour that is not shared.
      unsigned s = cell_pattern(k, r, q);
      uint8_t c = s < 3 ? colors[s] : own;
      put(p, (int)(8 * i + 2 * q), (int)(8 * j + r), c);
      put(p, (int)(8 * i + 2 * q + 1), (int)(8 * j + r), c);
    }
}

// Uses the same cell layout as paint_cell, but stores the selector itself (0 to 3) as the mask
// value instead of a colour.
void mask_cell(Picture& m, unsigned i, unsigned j, unsigned k) {
  for (unsigned r = 0; r < 8; r++)
    for (unsigned q = 0; q < 4; q++) {
      uint8_t s = (uint8_t)cell_pattern(k, r, q);
      put(m, (int)(8 * i + 2 * q), (int)(8 * j + r), s);
      put(m, (int)(8 * i + 2 * q + 1), (int)(8 * j + r), s);
    }
}

void cell_room(RoomDesc& r, Rng& rng) {
  // The three shared colours must differ. c1 lies 1 to 15 steps past c0 and c2 1 to 14 steps past
  // c1, modulo 16, so c2 can still land on c0. With c0 3, c1 10 and a step of 9, c2 is 19 % 16 = 3
  // and moves on to 4.
  uint8_t c0 = (uint8_t)rng.below(16);
  uint8_t c1 = (uint8_t)((c0 + 1 + rng.below(15)) % 16);
  uint8_t c2 = (uint8_t)((c1 + 1 + rng.below(14)) % 16);
  if (c2 == c0) c2 = (uint8_t)((c2 + 1) % 16);
  if (c2 == c1) c2 = (uint8_t)((c2 + 1) % 16);
  r.colors[0] = c0;
  r.colors[1] = c1;
  r.colors[2] = c2;
  const unsigned W = r.width / 8, H = r.height / 8;
  r.picture = blank(r.width, r.height);
  Picture mask = blank(r.width, r.height);
  // Needs a room more than 12 cells wide, or the unsigned W - 12 wraps. At 40 cells hx is 4 to 31,
  // so the six-cell house ends at column 36 at the latest.
  const unsigned hx = 4 + rng.below(W - 12);
  for (unsigned i = 0; i < W; i++)
    for (unsigned j = 0; j < H; j++) {
      unsigned k;
      uint8_t own = (uint8_t)((i / 5 + j) % 8);
      // With H 18 the bands are rows 0 to 5, 6 to 8 and 9 to 17, and the house covers rows 7 to 13
      // over whatever band is there.
      if (j < H / 3) {
        k = (i * 7 + j * 3) % 11 == 0 ? 9 : 0;
      } else if (j < H / 2) {
        k = (i + j) % 2 ? 4 : 5;
      } else {
        k = (i + 2 * j) % 3 ? 8 : 6;
      }
      bool house = i >= hx && i < hx + 6 && j >= H / 2 - 2 && j < H - 4;
      if (house) k = (i == hx + 2 && j > H / 2) ? 7 : 3;
      paint_cell(r.picture, r.colors, i, j, k, own);
      // The ground mask starts at the row where the house ends, so the two mask calls never touch
      // the same cell and their order does not matter.
      if (j >= H - 4) mask_cell(mask, i, j, 1);
      if (house) mask_cell(mask, i, j, 5);
    }
  r.masks.push_back(mask);

  unsigned n = 2 + rng.below(2);
  for (unsigned k = 0; k < n; k++) {
    ObjectDesc o;
    unsigned ow = 2 + rng.below(3), oh = 2 + rng.below(2);
    o.width = (uint16_t)(8 * ow);
    o.height = (uint16_t)(8 * oh);
    Picture img = blank(o.width, o.height);
    Picture m = blank(o.width, o.height);
    for (unsigned i = 0; i < ow; i++)
      for (unsigned j = 0; j < oh; j++) {
        paint_cell(img, r.colors, i, j, (k + i + 2 * j) % 10, (uint8_t)((k + i + 1) % 8));
        if (j >= oh / 2) mask_cell(m, i, j, (i + k) % 2 ? 1 : 6);
      }
    o.images.push_back(img);
    o.masks.push_back(m);
    r.objects.push_back(o);
  }
}

// ---- versions 3 to 5: EGA colours ------------------------------------------

void ega_room(RoomDesc& r, Rng& rng) {
  const int w = r.width, h = r.height;
  Picture& p = r.picture = blank(w, h, 9);
  Picture mask = blank(w, h);
  const int sx = w - 40 - (int)rng.below(60), hx = 40 + (int)rng.below((unsigned)w / 2);
  // Later tests overwrite earlier ones, so their order is the drawing order: haze, hill,
  // foreground from row 100, sun. The sun covers rows 7 to 29 and so ends just above the haze at
  // row 30.
  for (int x = 0; x < w; x++) {
    int hill = 62 + (int)(10 * std::sin(x / 23.0 + r.number));
    for (int y = 0; y < h; y++) {
      uint8_t c = 9;
      if (y >= 30 && y < 44) c = (x + y) % 2 ? 11 : 9;  // a dithered haze
      if (y >= hill) c = (x / 16 + y / 12) % 5 == 0 ? 10 : 2;
      if (y >= 100) c = y % 8 == 0 ? 8 : 6;
      int dx = x - sx, dy = y - 18;
      if (dx * dx + dy * dy < 144) c = 14;
      put(p, x, y, c);
      if (y >= 124) put(mask, x, y, 1);
    }
  }
  rect(p, hx, 64, 56, 48, 4);
  rect(p, hx + 8, 72, 12, 10, 14);
  rect(p, hx + 30, 84, 14, 28, 0);
  rect(mask, hx, 64, 56, 48, 1);
  r.masks.push_back(mask);

  unsigned n = 2 + rng.below(3);
  for (unsigned k = 0; k < n; k++) {
    ObjectDesc o;
    o.width = (uint16_t)(8 * (2 + rng.below(4)));
    o.height = (uint16_t)(8 * (2 + rng.below(4)));
    Picture img = blank(o.width, o.height, 15);
    Picture m = blank(o.width, o.height);
    // The loops leave out the outermost pixels, which keep the fill colour 15 as a frame.
    for (int y = 1; y + 1 < o.height; y++)
      for (int x = 1; x + 1 < o.width; x++) {
        uint8_t c = (uint8_t)((k + 1) % 16);
        if (y > o.height / 2) c = (x + y) % 2 ? 12 : 5;
        put(img, x, y, c);
        if (x > 2 && y > 2) put(m, x, y, 1);
      }
    o.images.push_back(img);
    o.masks.push_back(m);
    r.objects.push_back(o);
  }
}

// ---- versions 6 to 9: 256 colours ------------------------------------------

void vga_room(RoomDesc& r, int version, Rng& rng) {
  const bool big = version >= 8;
  // The casts wrap each component into a byte; the room number shifts the first one, so rooms
  // differ in palette as well.
  for (int i = 0; i < 256; i++) {
    r.palette[i][0] = (uint8_t)(i * 5 + r.number * 13);
    r.palette[i][1] = (uint8_t)(i * 11 + 40);
    r.palette[i][2] = (uint8_t)(255 - i);
  }
  // The transparent colour is 5 to 8. The room picture's other colours start at 16, so it appears
  // there only in the bar painted on purpose below.
  r.trans_color = (uint8_t)(5 + rng.below(4));
  const int w = r.width, h = r.height;
  Picture& p = r.picture = blank(w, h);
  const int sx = w - 50 - (int)rng.below(80), hx = 30 + (int)rng.below((unsigned)w / 2);
  for (int x = 0; x < w; x++) {
    int hill = h / 2 + (int)(12 * std::sin(x / 31.0 + r.number));
    for (int y = 0; y < h; y++) {
      uint8_t c = (uint8_t)(16 + y * 32 / h);
      if (y >= hill) c = (uint8_t)(100 + (x / 4 + y / 3) % 24);
      int dx = x - sx, dy = y - 24;
      if (dx * dx + dy * dy < 225) c = 250;
      put(p, x, y, c);
    }
  }
  // A patch of noise (raw strips code it best) and the transparent colour in
  // the sky, which a room picture draws like any other.
  Rng noise(r.number * 7919u + 1);
  // The noise has its own generator, seeded by the room number alone. It takes nothing from rng,
  // so resizing the patch leaves the objects and boxes as they were.
  for (int y = h - 40; y < h - 8; y++)
    for (int x = 8; x < 72 && x < w; x++) put(p, x, y, (uint8_t)(128 + noise.below(64)));
  rect(p, 100, 6, 24, 3, r.trans_color);
  rect(p, hx, h / 2 - 10, 64, 50, 60);
  rect(p, hx + 10, h / 2, 14, 12, 61);

  Picture ground = blank(w, h), house = blank(w, h);
  rect(ground, 0, h * 2 / 3, w, h - h * 2 / 3, 1);
  rect(house, hx, h / 2 - 10, 64, 50, 1);
  // From version 8 on the ground and the house stay separate masks; below that the house is merged
  // into the ground's single mask.
  if (big) {
    r.masks.push_back(ground);
    r.masks.push_back(house);
  } else {
    rect(ground, hx, h / 2 - 10, 64, 50, 1);
    r.masks.push_back(ground);
  }

  unsigned n = 2 + rng.below(3);
  for (unsigned k = 0; k < n; k++) {
    ObjectDesc o;
    o.width = (uint16_t)(8 * (2 + rng.below(7)));
    // 13 plus an even number is odd, so the newer heights (13 to 43) are never multiples of 8; the
    // older ones are 16 to 48 in steps of 8.
    o.height = (uint16_t)(big ? 13 + 2 * rng.below(16) : 8 * (2 + rng.below(5)));
    const int cw = o.width / 2, ch = o.height / 2;
    const uint8_t outside = big ? r.trans_color : (uint8_t)30;
    unsigned images = big ? 2 : 1;
    // Now and then an object of the newest rooms has no image at all.
    if (big && k == n - 1 && r.number % 3 == 0) images = 0;
    for (unsigned im = 0; im < images; im++) {
      Picture img = blank(o.width, o.height, outside);
      Picture m = blank(o.width, o.height);
      for (int y = 0; y < o.height; y++)
        for (int x = 0; x < o.width; x++) {
          // Keeps a diamond: |dx| / cw + |dy| / ch <= 1, multiplied out to stay in integers. In a
          // 16 by 16 object (4, 4) gives 32 + 32 = 64, not above 64, and is painted; (0, 0) gives
          // 128 and keeps the outside colour.
          if (std::abs(x - cw) * ch + std::abs(y - ch) * cw > cw * ch) continue;
          uint8_t c = (uint8_t)(k * 20 + y + x / 8 + 1);
          if (im) c = (uint8_t)(255 - c);
          // Inside the diamond the transparent colour would make a hole, so it moves up by one.
          if (c == r.trans_color) c = (uint8_t)(c + 1);
          put(img, x, y, c);
          if (y >= ch) put(m, x, y, 1);
        }
      o.images.push_back(img);
      o.masks.push_back(m);
    }
    r.objects.push_back(o);
  }
}

}  // namespace

RoomDesc demo_room(int version, unsigned number, uint32_t seed, int generation) {
  Rng rng(seed * 2654435761u ^ (number * 40503u + (unsigned)version * 977u));
  RoomDesc r;
  r.number = number;
  r.disk = 1;
  r.name = "room" + std::to_string(number % 100000);
  if (version <= 2) {
    r.width = (uint16_t)(320 + 16 * rng.below(3));
    r.height = 144;
  } else if (version <= 5) {
    r.width = (uint16_t)(320 + 16 * rng.below(3));
    r.height = 144;
  } else if (version <= 7) {
    r.width = (uint16_t)(320 + 64 * rng.below(3));
    r.height = 144;
  } else {
    r.width = (uint16_t)(320 + 160 * rng.below(4));
    r.height = (uint16_t)(144 + 56 * rng.below(2));
  }

  if (version <= 2)
    cell_room(r, rng);
  else if (version <= 5)
    ega_room(r, rng);
  else
    vga_room(r, version, rng);

  // Place the objects, name them and give them code.
  const unsigned ymax = version <= 4 ? 120 : r.height;
  for (size_t k = 0; k < r.objects.size(); k++) {
    ObjectDesc& o = r.objects[k];
    // Sixteen ids are set aside per room, enough for the four objects a painter makes at most. In
    // room 3 the second object gets 3 * 16 + 1 + 1 = 50 and the name "key of the house".
    o.id = (uint16_t)(number * 16 + k + 1);
    o.name = kNames[(number + k) % 8];
    if (k == 1) o.name += " of the house";
    // Positions go in steps of 8 and keep the object inside the room: 32 pixels wide in a room of
    // 320 gives xs 36, so x is at most 288.
    unsigned xs = (r.width - o.width) / 8;
    o.x = (uint16_t)(8 * rng.below(xs + 1));
    unsigned ys = o.height < ymax ? (ymax - o.height) / 8 : 0;
    if (version <= 4 && ys > 15) ys = 15;
    o.y = (uint16_t)(8 * rng.below(ys + 1));
  }
  // Has to follow the loop above, because the verb scripts contain the object's id and name.
  add_demo_scripts(r, generation ? generation : default_generation(version));

  // Walking boxes, each in a form the version stores exactly.
  unsigned nb = 2 + rng.below(2);
  for (unsigned b = 0; b < nb; b++) {
    BoxDesc x{};
    if (version <= 3) {
      // Corners are worked out in units of 8 pixels across and 2 down; right edges add 7 and
      // bottom edges 1 to reach the last pixel of the unit. With a 50, bb 55, c 2 and d 7 the
      // corners are (16, 100), (8, 111), (79, 111) and (63, 100).
      int a = 50 + (int)rng.below(10), bb = a + 5 + (int)rng.below(8);
      int c = 2 + (int)(b * 12) + (int)rng.below(4), d = c + 5 + (int)rng.below(4);
      int e = c - 1, f = d + 2;
      const int32_t pts[8] = {8 * c, 2 * a, 8 * e, 2 * bb + 1, 8 * f + 7, 2 * bb + 1, 8 * d + 7, 2 * a};
      for (int k = 0; k < 8; k++) x.pts[k] = pts[k];
      x.color = 1 + (int)rng.below(255);
    } else {
      // Three boxes give x0 from 10 to 219, so x0 - 8 stays positive and x0 + 70 is at most 289,
      // inside the narrowest room of 320.
      int x0 = 10 + (int)(b * 90) + (int)rng.below(30), y0 = r.height / 2 + (int)rng.below(20);
      int y1 = y0 + 20 + (int)rng.below(20);
      const int32_t pts[8] = {x0, y0, x0 - 8, y1, x0 + 70, y1, x0 + 60, y0};
      for (int k = 0; k < 8; k++) x.pts[k] = pts[k];
      x.color = version == 4 ? 1 + (int)rng.below(255) : (int)(rng.next() & 0xFFFF);
    }
    r.boxes.push_back(x);
  }
  return r;
}

}  // namespace writer
