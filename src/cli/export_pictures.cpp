// Picture export: every room's picture (ROOMnnn) and every object's picture
// (OBJnnn, by object number) as the window draws them.
//
// PNG files are indexed and lossless: the picture is drawn a second time into
// an 8-bit bitmap that keeps the palette indices themselves, and written with
// the palette it is shown in. Where the window shows the view's background
// (pixels no codec drew) the PNG gets one more entry of that colour; for the
// objects of versions 8 and 9 that entry is the mask colour and transparent.
// A mask's PNG holds the mask values (plane bits combined as the window
// combines them; versions 1 and 2: the mask selectors 0 to 3). Pictures with
// the walking boxes laid over, pictures the palette cannot express, and PCX
// files are written from the 16-bit picture as RGB.
#include <allegro.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "gamedata/game.h"
#include "gamedata/view.h"
#include "rooms/image_out.h"
#include "gamedata/output_guard.h"
#include "rooms/render.h"
#include "rooms/room.h"

namespace {

struct Target {
  BITMAP* b16;  // the window's bitmap
  BITMAP* a8;   // 8-bit renderings, cleared to 0 and to 1
  BITMAP* b8;
};

enum class What { Room, Object };

// Pixels of the memory bitmaps read straight from their lines: the export
// compares every pixel of every picture.
inline int px8(BITMAP* b, int x, int y) { return b->line[y][x]; }
inline int px16(BITMAP* b, int x, int y) { return ((const uint16_t*)b->line[y])[x]; }

// Draws the room or object n into bmp with the given clear colour (and mask
// colour for objects).
bool render(What what, unsigned n, BITMAP* bmp, int clear, int mask, bool boxes) {
  set_clip_rect(bmp, 0, 0, bmp->w - 1, bmp->h - 1);
  if (what == What::Room) return render_room(bmp, clear, boxes);
  return render_object(n, bmp, clear, mask);
}

// True when the export draws a mask (a version 7 object shows its picture
// even in mask mode).
bool draws_mask(What what) { return view.mask.checked && !(what == What::Object && version == 7); }

// Versions 1 and 2 paint mask selector s as palette index c64table[s], or
// s + 16 with the C64 palette: back to the selectors, with their colours.
void cell_mask_values(BITMAP* b8, int w, int h, Rgb8 pal[256], int* ncolours) {
  Rgb8 shown[256];
  shown_palette(shown);
  int idx[4];
  for (int s = 0; s < 4; s++) idx[s] = view.c64.checked ? s + 16 : c64table[s];
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int v = getpixel(b8, x, y), s = 0;
      while (s < 4 && idx[s] != v) s++;
      putpixel(b8, x, y, s < 4 ? s : 0);
    }
  for (int s = 0; s < 4; s++) pal[s] = shown[idx[s]];
  *ncolours = 4;
}

bool write_indexed(const char* path, What what, unsigned n, const Target& t, int w, int h) {
  Rgb8 pal[256];
  int ncolours = shown_palette(pal);
  if (draws_mask(what)) {
    if (!render(what, n, t.a8, 0, 0, false)) return false;
    if (version <= 2) cell_mask_values(t.a8, w, h, pal, &ncolours);
    return save_png_indexed(path, t.a8, w, h, pal, ncolours, -1);
  }
  if (!render(what, n, t.a8, 0, 0, false)) return false;

  int pal16[257];
  for (int i = 0; i < 256; i++) pal16[i] = i < ncolours ? makecol16(pal[i].r, pal[i].g, pal[i].b) : -1;
  bool agree = true;
  for (int y = 0; y < h && agree; y++)
    for (int x = 0; x < w; x++)
      if (pal16[px8(t.a8, x, y)] != px16(t.b16, x, y)) {
        agree = false;
        break;
      }
  if (agree) return save_png_indexed(path, t.a8, w, h, pal, ncolours, -1);

  // Some pixels differ: those no codec drew show the background. A second
  // rendering on another clear value tells them apart.
  if (!render(what, n, t.b8, 1, 1, false)) return false;
  // Objects of versions 8 and 9 with an image show the mask colour where
  // nothing is drawn; without one the picture view stays grey.
  const bool transparent = what == What::Object && version >= 8 && room.objs[n].numimages != 0;
  const int bg16 = transparent ? MASK_COLOUR : grey_colour();
  bool used[256] = {};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int a = px8(t.a8, x, y), b = px8(t.b8, x, y);
      int want = a != b ? bg16 : pal16[a];
      if (want != px16(t.b16, x, y)) return save_png_rgb(path, t.b16, w, h);
      if (a == b) used[a] = true;
    }
  int extra = -1;
  if (ncolours < 256) {
    extra = ncolours++;
  } else if (transparent && !used[room.trans_color]) {
    extra = room.trans_color;
  } else {
    for (int i = 0; i < 256 && extra < 0; i++)
      if (!used[i]) extra = i;
  }
  if (extra < 0) return save_png_rgb(path, t.b16, w, h);
  pal[extra] = transparent ? Rgb8{255, 0, 255} : Rgb8{127, 127, 127};
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (px8(t.a8, x, y) != px8(t.b8, x, y)) t.a8->line[y][x] = (uint8_t)extra;
  return save_png_indexed(path, t.a8, w, h, pal, ncolours, transparent ? extra : -1);
}

// Draws and writes one picture; false after a failure line.
void export_one(const ExportOptions& o, ExportStats& st, What what, unsigned n, const Target& t,
                int w, int h, const char* name) {
  std::string path = o.outdir + name;
  progress("%s", name);
  if (is_game_file(path.c_str())) {
    report_failure(st, name, "would overwrite a file of the game");
    return;
  }
  if (!render(what, n, t.b16, grey_colour(), MASK_COLOUR, o.boxes && what == What::Room)) {
    report_failure(st, name, "room file not found");
    return;
  }
  bool ok;
  if (o.format == "pcx")
    ok = save_pcx_area(path.c_str(), t.b16, w, h);
  else if (o.boxes && what == What::Room)
    ok = save_png_rgb(path.c_str(), t.b16, w, h);
  else
    ok = write_indexed(path.c_str(), what, n, t, w, h);
  if (ok)
    st.written++;
  else
    report_failure(st, name, "cannot be written");
}

void export_object_raw(const ExportOptions& o, ExportStats& st, unsigned n) {
  char name[32];
  snprintf(name, sizeof name, "OBJECT.%.3u", room.objs[n].id);
  std::string path = o.outdir + name;
  progress("%s", name);
  if (save_object_raw(n, path.c_str())) {
    st.written++;
    return;
  }
  struct stat s;
  if (stat(path.c_str(), &s) == 0 && S_ISREG(s.st_mode) && s.st_size == 0) remove(path.c_str());
  report_failure(st, name, "not written");
}

}  // namespace

void export_pictures(const ExportOptions& o, ExportStats& st) {
  // Raw rooms are the raw exporter's; raw objects are written here.
  const bool rooms = o.wants("rooms") && !o.raw, objects = o.wants("objects");
  if ((!rooms && !objects) || !load_room || !background || !objpict) return;

  const ViewState saved = view;
  view.mask.checked = o.mask;
  view.walkboxes.checked = o.boxes;
  view.c64.checked = o.c64;
  Target room_t{background, create_bitmap_ex(8, BACKGROUND_W, BACKGROUND_H),
                create_bitmap_ex(8, BACKGROUND_W, BACKGROUND_H)};
  Target obj_t{objpict, create_bitmap_ex(8, OBJPICT_W, OBJPICT_H),
               create_bitmap_ex(8, OBJPICT_W, OBJPICT_H)};

  for (unsigned i = 0; i < resource_count; i++) {
    const ResourceEntry& e = resource_list[i];
    if (e.kind != KIND_ROOM) continue;
    char name[32];
    snprintf(name, sizeof name, "ROOM%.3u", e.room);
    view.resource_current = (int16_t)i;
    if (!load_room(e.room)) {
      report_failure(st, name, "room not loaded");
      continue;
    }
    const char* ext = o.format == "pcx" ? ".PCX" : ".png";
    if (rooms) {
      int w = room.picwidth < BACKGROUND_W ? room.picwidth : (int)BACKGROUND_W;
      int h = room.picheight < BACKGROUND_H ? room.picheight : (int)BACKGROUND_H;
      snprintf(name, sizeof name, "ROOM%.3u%s", e.room, ext);
      if (w > 0 && h > 0)
        export_one(o, st, What::Room, 0, room_t, w, h, name);
      else
        report_failure(st, name, "the room has no picture");
    }
    if (!objects) continue;
    const unsigned numobjs = room.numobjs < MAX_OBJECTS ? room.numobjs : (unsigned)MAX_OBJECTS;
    for (unsigned n = 0; n < numobjs; n++) {
      if (o.raw) {
        export_object_raw(o, st, n);
        continue;
      }
      const ObjectRecord& obj = room.objs[n];
      int w = obj.width < OBJPICT_W ? obj.width : (int)OBJPICT_W;
      int h = obj.height < OBJPICT_H ? obj.height : (int)OBJPICT_H;
      // An object without an area (an invisible one) has no picture.
      if (w <= 0 || h <= 0) continue;
      snprintf(name, sizeof name, "OBJ%.3u%s", obj.id, ext);
      export_one(o, st, What::Object, n, obj_t, w, h, name);
    }
  }

  for (BITMAP* b : {room_t.a8, room_t.b8, obj_t.a8, obj_t.b8})
    if (b) destroy_bitmap(b);
  set_clip_rect(background, 0, 0, background->w - 1, background->h - 1);
  set_clip_rect(objpict, 0, 0, objpict->w - 1, objpict->h - 1);
  view = saved;
}
