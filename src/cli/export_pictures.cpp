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

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/out_file.h"
#include "rooms/image_out.h"
#include "rooms/picture_png.h"
#include "gamedata/output_guard.h"
#include "rooms/render.h"
#include "rooms/room.h"

namespace {

using What = PictureWhat;
using Written = PictureWritten;
using Target = PictureTarget;

Written written(bool ok) { return ok ? Written::Ok : Written::Failed; }

// Draws and writes one picture.
void export_one(const ExportOptions& o, ExportStats& st, What what, unsigned n, const Target& t,
                int w, int h, const char* name, int* guess) {
  std::string path = o.outdir + name;
  progress("%s", name);
  if (is_game_file(path.c_str())) {
    report_failure(st, name, "would overwrite a file of the game");
    return;
  }
  const bool boxes = o.boxes && what == What::Room;
  Written r;
  if (o.format == "pcx" || boxes) {
    // From the 16-bit picture the window shows.
    if (!render_picture(what, n, t.b16, grey_colour(), MASK_COLOUR, boxes, w, h))
      r = Written::NoRoomFile;
    else if (o.format == "pcx")
      r = written(save_pcx_area(path.c_str(), t.b16, w, h));
    else
      r = written(save_png_rgb(path.c_str(), t.b16, w, h));
  } else {
    r = write_picture_png(path.c_str(), what, n, t, w, h, guess);
  }
  if (r == Written::Ok)
    st.written++;
  else if (r == Written::NoRoomFile)
    report_failure(st, name, "room file not found");
  else
    report_write_failure(st, name, out_last_error());
}

void export_object_raw(const ExportOptions& o, ExportStats& st, unsigned n) {
  char name[32];
  snprintf(name, sizeof name, "OBJECT.%.3u", room.objs[n].id);
  std::string path = o.outdir + name;
  progress("%s", name);
  if (is_game_file(path.c_str())) {
    report_failure(st, name, "would overwrite a file of the game");
    return;
  }
  if (save_object_raw(n, path.c_str()))
    st.written++;
  else if (int err = out_last_error())
    report_write_failure(st, name, err);
  else
    report_failure(st, name, "not written");
}

}  // namespace

void make_room_bitmaps(RoomBitmaps& b) {
  b.room = Target{background, create_bitmap_ex(8, BACKGROUND_W, BACKGROUND_H),
                  create_bitmap_ex(8, BACKGROUND_W, BACKGROUND_H)};
  b.object = Target{objpict, create_bitmap_ex(8, OBJPICT_W, OBJPICT_H),
                    create_bitmap_ex(8, OBJPICT_W, OBJPICT_H)};
  b.guess = 255;
}

void free_room_bitmaps(RoomBitmaps& b) {
  for (BITMAP* m : {b.room.a8, b.room.b8, b.object.a8, b.object.b8})
    if (m) destroy_bitmap(m);
  b.room = b.object = Target{};
  set_clip_rect(background, 0, 0, background->w - 1, background->h - 1);
  set_clip_rect(objpict, 0, 0, objpict->w - 1, objpict->h - 1);
}

bool export_room(const ExportOptions& o, ExportStats& st, unsigned i, RoomBitmaps& b) {
  const bool rooms = o.wants("rooms"), objects = o.wants("objects");
  const ResourceEntry& e = resource_list[i];
  view.mask.checked = o.mask;
  view.walkboxes.checked = o.boxes;
  view.c64.checked = o.c64;
  char name[32];
  snprintf(name, sizeof name, "ROOM%.3u", e.room);
  view.resource_current = (int16_t)i;
  if (!load_room(e.room)) {
    report_failure(st, name, "room not loaded");
    return false;
  }
  const char* ext = o.format == "pcx" ? ".PCX" : ".png";
  // A room without its palette is drawn in the grey ramp: said once, before
  // the first picture in colours (masks have none).
  const char* no_palette = o.mask ? nullptr : room_palette_fault();
  auto colours_from_room = [&] {
    if (!no_palette) return;
    char entry[32];
    snprintf(entry, sizeof entry, "ROOM%.3u", e.room);
    report_failure(st, entry, no_palette);
    no_palette = nullptr;
  };
  if (rooms) {
    int w = room.picwidth < BACKGROUND_W ? room.picwidth : (int)BACKGROUND_W;
    int h = room.picheight < BACKGROUND_H ? room.picheight : (int)BACKGROUND_H;
    snprintf(name, sizeof name, "ROOM%.3u%s", e.room, ext);
    if (const char* why = room_fault()) {
      report_failure(st, name, why);
    } else {
      colours_from_room();
      export_one(o, st, What::Room, 0, b.room, w, h, name, &b.guess);
    }
  }
  if (!objects) return true;
  const unsigned numobjs = room.numobjs < MAX_OBJECTS ? room.numobjs : (unsigned)MAX_OBJECTS;
  unsigned none = 0;  // objects without a picture of their own
  for (unsigned n = 0; n < numobjs && !export_stopped(); n++) {
    if (o.raw) export_object_raw(o, st, n);
    if (!object_has_picture(n)) {
      none++;
      continue;
    }
    const ObjectRecord& obj = room.objs[n];
    int w = obj.width < OBJPICT_W ? obj.width : (int)OBJPICT_W;
    int h = obj.height < OBJPICT_H ? obj.height : (int)OBJPICT_H;
    snprintf(name, sizeof name, "OBJ%.3u%s", obj.id, ext);
    colours_from_room();
    export_one(o, st, What::Object, n, b.object, w, h, name, &b.guess);
  }
  if (none) {
    snprintf(name, sizeof name, "ROOM%.3u", e.room);
    report_note(name, none == 1 ? std::string("1 object has no picture of its own")
                                : std::to_string(none) + " objects have no picture of their own");
  }
  return true;
}

void export_pictures(const ExportOptions& o, ExportStats& st) {
  // Raw rooms are the raw exporter's; raw objects (with --raw, beside their
  // pictures) are written here.
  if ((!o.wants("rooms") && !o.wants("objects")) || !load_room || !background || !objpict) return;

  const ViewState saved = view;
  RoomBitmaps b;
  make_room_bitmaps(b);
  for (unsigned i = 0; i < resource_count; i++) {
    if (resource_list[i].kind != KIND_ROOM || !begin_entry(PASS_PICTURES, (int)i)) continue;
    export_room(o, st, i, b);
  }
  free_room_bitmaps(b);
  view = saved;
}
