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
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "gamedata/game.h"
#include "gamedata/view.h"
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
    if (!render_picture(what, n, t.b16, grey_colour(), MASK_COLOUR, boxes))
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
  // Raw rooms are the raw exporter's; raw objects (with --raw, beside their
  // pictures) are written here.
  const bool rooms = o.wants("rooms"), objects = o.wants("objects");
  if ((!rooms && !objects) || !load_room || !background || !objpict) return;

  const ViewState saved = view;
  view.mask.checked = o.mask;
  view.walkboxes.checked = o.boxes;
  view.c64.checked = o.c64;
  Target room_t{background, create_bitmap_ex(8, BACKGROUND_W, BACKGROUND_H),
                create_bitmap_ex(8, BACKGROUND_W, BACKGROUND_H),
                create_bitmap_ex(16, BACKGROUND_W, BACKGROUND_H)};
  // A palette index that the previous picture did not use (see write_indexed).
  int guess = 255;
  Target obj_t{objpict, create_bitmap_ex(8, OBJPICT_W, OBJPICT_H),
               create_bitmap_ex(8, OBJPICT_W, OBJPICT_H), create_bitmap_ex(16, OBJPICT_W, OBJPICT_H)};

  for (unsigned i = 0; i < resource_count; i++) {
    const ResourceEntry& e = resource_list[i];
    if (e.kind != KIND_ROOM || !begin_entry(PASS_PICTURES, (int)i)) continue;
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
      if (const char* why = room_fault())
        report_failure(st, name, why);
      else
        export_one(o, st, What::Room, 0, room_t, w, h, name, &guess);
    }
    if (!objects) continue;
    const unsigned numobjs = room.numobjs < MAX_OBJECTS ? room.numobjs : (unsigned)MAX_OBJECTS;
    unsigned none = 0;  // objects without a picture of their own
    for (unsigned n = 0; n < numobjs; n++) {
      if (o.raw) export_object_raw(o, st, n);
      if (!object_has_picture(n)) {
        none++;
        continue;
      }
      const ObjectRecord& obj = room.objs[n];
      int w = obj.width < OBJPICT_W ? obj.width : (int)OBJPICT_W;
      int h = obj.height < OBJPICT_H ? obj.height : (int)OBJPICT_H;
      snprintf(name, sizeof name, "OBJ%.3u%s", obj.id, ext);
      export_one(o, st, What::Object, n, obj_t, w, h, name, &guess);
    }
    if (none) {
      snprintf(name, sizeof name, "ROOM%.3u", e.room);
      report_note(name, none == 1 ? std::string("1 object has no picture of its own")
                                  : std::to_string(none) + " objects have no picture of their own");
    }
  }

  for (BITMAP* b : {room_t.a8, room_t.b8, room_t.s16, obj_t.a8, obj_t.b8, obj_t.s16})
    if (b) destroy_bitmap(b);
  set_clip_rect(background, 0, 0, background->w - 1, background->h - 1);
  set_clip_rect(objpict, 0, 0, objpict->w - 1, objpict->h - 1);
  view = saved;
}
