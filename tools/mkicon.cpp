// korvane-mkicon: draws the program's icon from the bundled sample game.
//   korvane-mkicon SAMPLEDIR SIZE OUT.png
// The harbour of the sample's first room (its sun over the waves), decoded by
// the core as the viewer shows it, framed and scaled to SIZE x SIZE, with a
// magnifying glass over it. Nothing of it comes from any other game.
#include <allegro.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/ui.h"
#include "rooms/image_out.h"
#include "rooms/room.h"

static int fail(const char* why) {
  fprintf(stderr, "korvane-mkicon: %s\n", why);
  return 1;
}

// A ring of width `t` around (cx, cy), outer radius r.
static void ring(BITMAP* b, int cx, int cy, int r, int t, int colour) {
  for (int y = cy - r; y <= cy + r; y++)
    for (int x = cx - r; x <= cx + r; x++) {
      int dx = x - cx, dy = y - cy, d2 = dx * dx + dy * dy;
      if (d2 <= r * r && d2 >= (r - t) * (r - t)) putpixel(b, x, y, colour);
    }
}

// A bar of width `t` from (x0, y0) to (x1, y1).
static void bar(BITMAP* b, int x0, int y0, int x1, int y1, int t, int colour) {
  double dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
  if (len <= 0) return;
  double nx = -dy / len * t / 2, ny = dx / len * t / 2;
  int pts[8] = {(int)std::lround(x0 + nx), (int)std::lround(y0 + ny),
                (int)std::lround(x1 + nx), (int)std::lround(y1 + ny),
                (int)std::lround(x1 - nx), (int)std::lround(y1 - ny),
                (int)std::lround(x0 - nx), (int)std::lround(y0 - ny)};
  polygon(b, 4, pts, colour);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: korvane-mkicon SAMPLEDIR SIZE OUT.png\n");
    return 2;
  }
  int size = atoi(argv[2]);
  if (size < 16 || size > 512) return fail("SIZE is 16 to 512");
  set_ui(nullptr);
  if (core_init() != 0) return fail("cannot start Allegro");
  if (!load_game(argv[1])) return fail("no game in SAMPLEDIR");
  int entry = -1;
  for (unsigned i = 0; i < resource_count && entry < 0; i++)
    if (resource_list[i].kind == KIND_ROOM) entry = (int)i;
  if (entry < 0) return fail("the sample game has no room");
  view.resource_current = (int16_t)entry;
  if (!load_room(resource_list[entry].room)) return fail("the first room does not load");
  draw_room();

  // The part of the room shown: a square of the room's height around its
  // right third, where the sun stands.
  int side = room.picheight < BACKGROUND_H ? room.picheight : (int)BACKGROUND_H;
  int width = room.picwidth < BACKGROUND_W ? room.picwidth : (int)BACKGROUND_W;
  if (side <= 0 || width < side) return fail("the first room is too small");
  int left = width * 3 / 4 - side / 2;
  if (left < 0) left = 0;
  if (left + side > width) left = width - side;

  BITMAP* icon = create_bitmap_ex(16, size, size);
  if (!icon) return fail("out of memory");
  const int frame = makecol16(36, 40, 52), edge = makecol16(200, 204, 212);
  const int glass = makecol16(250, 250, 250), handle = makecol16(120, 72, 32);
  clear_to_color(icon, frame);
  int m = size / 12 > 1 ? size / 12 : 1;
  stretch_blit(background, icon, left, 0, side, side, m, m, size - 2 * m, size - 2 * m);
  rect(icon, m - 1, m - 1, size - m, size - m, edge);

  // The magnifying glass: a ring over the lower left, its handle to the corner.
  int r = size * 11 / 48, t = size / 16 > 1 ? size / 16 : 1;
  int cx = size * 2 / 5, cy = size * 3 / 5;
  int hx = cx + (int)std::lround(r * 0.7071), hy = cy + (int)std::lround(r * 0.7071);
  bar(icon, hx, hy, size - m - 1, size - m - 1, t * 2, handle);
  ring(icon, cx, cy, r, t, glass);

  bool ok = save_png_rgb(argv[3], icon, size, size);
  destroy_bitmap(icon);
  core_exit();
  return ok ? 0 : fail("cannot write the icon");
}
