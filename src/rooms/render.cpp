// Room and object rendering: picks the codec by file version and mask mode,
// opens the room's game file, positions it at the picture or mask data and
// lets the codec draw. Nothing decoded is cached: every call reads afresh.
#include "rooms/render.h"

#include <allegro.h>

#include <cmath>

#include "codecs/codecs.h"
#include "gamedata/view.h"
#include "platform/ui.h"
#include "rooms/room_io.h"

namespace {

// Opens the file of the room shown for the current catalogue entry into fin.
FILE* open_current_room() {
  int r = catalogue_room(view.resource_current);
  FILE* f = r < 0 ? nullptr : open_room((unsigned)r);
  if (!f) {
    // open_room has built the room file's name into `file`.
    ui_alert("File", r < 0 ? "" : file, "not found!", "OK");
    return nullptr;
  }
  fin = f;
  return f;
}

// Allegro's polygon keeps its edges in fixed point: two corners 4096 or more
// pixels apart across overflow it, and it fills the wrong pixels. A box
// with a corner that far off (at -32000, left of the room) is first cut to
// the square from -BOX_REACH to BOX_REACH - 1, which holds every bitmap
// with room to spare; what shows of it stays the same. Boxes within the
// square are drawn as they stand.
enum { BOX_REACH = 2048, BOX_POINTS = 64 };

struct BoxPoint {
  double x, y;
};

// Keeps the part of polygon p (n points) on the inner side of one edge of
// the square: axis 0 cuts x, 1 cuts y, at `limit`, keeping values below it
// when `below`. Returns the points left.
int cut_polygon(const BoxPoint* p, int n, BoxPoint* out, int axis, double limit, bool below) {
  auto value = [axis](const BoxPoint& q) { return axis == 0 ? q.x : q.y; };
  auto inside = [&](const BoxPoint& q) { return below ? value(q) <= limit : value(q) >= limit; };
  int m = 0;
  for (int i = 0; i < n && m + 2 <= BOX_POINTS; i++) {
    const BoxPoint& a = p[i];
    const BoxPoint& b = p[(i + 1) % n];
    if (inside(a)) out[m++] = a;
    if (inside(a) != inside(b)) {
      const double t = (limit - value(a)) / (value(b) - value(a));
      out[m++] = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    }
  }
  return m;
}

void draw_box(BITMAP* target, const int32_t* corners, int colour) {
  int pts[2 * BOX_POINTS];
  bool near = true;
  for (int k = 0; k < 8; k++) {
    near &= corners[k] >= -BOX_REACH && corners[k] < BOX_REACH;
    pts[k] = corners[k];
  }
  if (near) {
    polygon(target, 4, pts, colour);
    return;
  }
  BoxPoint a[BOX_POINTS], b[BOX_POINTS];
  for (int k = 0; k < 4; k++) a[k] = {(double)corners[2 * k], (double)corners[2 * k + 1]};
  int n = cut_polygon(a, 4, b, 0, -BOX_REACH, false);
  n = cut_polygon(b, n, a, 0, BOX_REACH - 1, true);
  n = cut_polygon(a, n, b, 1, -BOX_REACH, false);
  n = cut_polygon(b, n, a, 1, BOX_REACH - 1, true);
  if (n < 3) return;
  for (int k = 0; k < n; k++) {
    pts[2 * k] = (int)lround(a[k].x);
    pts[2 * k + 1] = (int)lround(a[k].y);
  }
  polygon(target, n, pts, colour);
}

void close_room(FILE* f) {
  fclose(f);
  fin = nullptr;
}

void room_picture(FILE* f, BITMAP* bmp) {
  const int w = room.picwidth, h = room.picheight;
  const bool mask = view.mask.checked;
  switch (version) {
    case 0:
      break;
    case 1:
    case 2:
      if (mask)
        old_mask(f, bmp, w / 8u, h / 8u);
      else
        old_back(f, bmp, w / 8u, h / 8u);
      break;
    case 3:
      if (mask)
        lamask(f, room.mskoff, bmp, w, h);
      else
        ladecode(f, bmp, w, h);
      break;
    default:
      if (mask) {
        if (room.mskoff != -1) new_mask(f, room.mskoff, bmp, w, h);
      } else if (version <= 5) {
        ega_decode(f, bmp, w, h);
      } else if (version == 6) {
        indy_decode(f, bmp, w, h);
      } else {
        vga_decode(f, bmp, w, h);
      }
      break;
  }
}

void object_picture(FILE* f, const ObjectRecord& o, BITMAP* bmp, int mask_colour) {
  const int w = o.width, h = o.height;
  const int32_t p = o.imoff;
  const bool mask = view.mask.checked;
  switch (version) {
    case 0:
      break;
    case 1:
    case 2:
      old_obj(f, bmp, w / 8u, h / 8u);
      break;
    case 3:
      ladecode(f, bmp, w, h);
      // The object's mask follows its picture codes directly.
      if (mask) lamask(f, (int32_t)ftell(f), bmp, w, h);
      break;
    case 4:
    case 5:
    case 6:
      if (mask) {
        unsigned l = lucas_read_int(f);
        if (version != 6) seek_to(f, (int64_t)p + l);
        new_mask(f, (int32_t)((int64_t)p + l), bmp, w, h);
      } else if (version == 6) {
        indy_decode(f, bmp, w, h);
      } else {
        ega_decode(f, bmp, w, h);
      }
      break;
    case 7:
      // Objects of version 7 carry no mask: the picture is shown either way.
      vga_decode(f, bmp, w, h);
      break;
    default:
      if (o.numimages == 0) break;
      clear_to_color(bmp, mask_colour);
      if (!mask)
        vga_decode(f, bmp, w, h);
      else if (o.maskoff != -1)
        new_mask(f, o.maskoff, bmp, w, h);
      break;
  }
}

}  // namespace

bool render_room(BITMAP* target, int clear, bool boxes) {
  FILE* f = open_current_room();
  if (!f) return false;
  seek_to(f, room.picoff);
  clear_to_color(target, clear);
  room_picture(f, target);
  drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
  if (boxes) {
    uint32_t n = room.numboxes < MAX_BOXES ? room.numboxes : (unsigned)MAX_BOXES;
    for (uint32_t b = 0; b < n; b++) draw_box(target, room.walkbox[b], room.walkcolor[b]);
  }
  close_room(f);
  return true;
}

bool render_object(unsigned n, BITMAP* target, int clear, int mask) {
  // An object without a picture of its own shows none: the data at its
  // image offset belongs to another object or to nothing.
  if (!object_has_picture(n)) {
    set_clip_rect(target, 0, 0, target->w - 1, target->h - 1);
    clear_to_color(target, clear);
    return true;
  }
  FILE* f = open_current_room();
  if (!f) return false;
  const ObjectRecord& o = room.objs[n];
  seek_to(f, o.imoff);
  clear_to_color(target, clear);
  // One column and one row more than the object: what the codecs draw at
  // column `width` and row `height` still lands.
  set_clip_rect(target, 0, 0, o.width, o.height);
  object_picture(f, o, target, mask);
  drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
  close_room(f);
  return true;
}

void draw_room() {
  if (!background) return;
  // The room view shows once the file is open, whatever the codec draws.
  if (render_room(background, grey_colour(), view.walkboxes.checked))
    view.el[EL_ROOM].hidden = false;
}

void draw_object(unsigned n) {
  if (objpict) render_object(n, objpict, grey_colour(), MASK_COLOUR);
}
