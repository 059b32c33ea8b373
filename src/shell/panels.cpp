// The resource list, the object list, the room view and the picture saves:
// what the user's clicks and keys on the main screen's panels do.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "gamedata/game.h"
#include "gamedata/output_guard.h"
#include "gamedata/view.h"
#include "platform/ui.h"
#include "rooms/image_out.h"
#include "rooms/picture_png.h"
#include "rooms/render.h"
#include "rooms/room.h"
#include "rooms/status.h"
#include "shell/internal.h"
#include "shell/shell.h"
#include "viewers/costume.h"
#include "viewers/font.h"
#include "viewers/language.h"
#include "viewers/script_view.h"
#include "viewers/sound.h"
#include "viewers/text.h"

// The file name the saves offer and the user edits (any length).
static char save_path[KV_PATH];

// Offers `name` in the game directory (the bare name when the path would not
// fit the buffer).
static void offer_name(const char* name) {
  int n = snprintf(save_path, sizeof save_path, "%s%s", game_dir, name);
  if (n < 0 || (size_t)n >= sizeof save_path) snprintf(save_path, sizeof save_path, "%s", name);
}

bool png_name(const char* path) {
  size_t n = strlen(path);
  return n >= 4 && strcasecmp(path + n - 4, ".png") == 0;
}

void show_object(unsigned n) {
  if (!objpict) return;
  set_clip_rect(objpict, 0, 0, objpict->w - 1, objpict->h - 1);
  draw_object(n);
}

// Keys of a character message: the scancode travels with the character, so
// a key that is already released when the message arrives still counts.
static bool char_is(int msg, int c, int scancode) {
  return msg == MSG_CHAR && (c >> 8) == scancode;
}

static unsigned object_count() {
  return room.numobjs < MAX_OBJECTS ? room.numobjs : (unsigned)MAX_OBJECTS;
}

// ---- list clicks -----------------------------------------------------------

typedef char* (*ListGetter)(int, int*);

// A click in one of the two lists: the selection follows the pointer while a
// button is held, scrolling when the pointer leaves the list at its top or
// bottom. The pointer is read before the button each time: the mouse driver
// may report a release and the motion after it at once, and a position read
// after the button was seen down could then be one taken after the release,
// dragging the selection away from the line that was clicked. Clicks on the
// scroll bar are Allegro's list's own.
static int list_click(int msg, DIALOG* d, int c) {
  int size = 0;
  ((ListGetter)d->dp)(-1, &size);
  const int th = text_height(font);
  const int rows = th > 0 ? (d->h - 4) / th : 0;
  if (size <= 0 || rows <= 0 || (size > rows && gui_mouse_x() >= d->x + d->w - 13))
    return d_list_proc(msg, d, c);
  for (;;) {
    const int y = gui_mouse_y();
    if (!gui_mouse_b()) break;
    int row = (y - d->y - 2) / th;
    if (row < 0) row = 0;
    if (row > rows - 1) row = rows - 1;
    int i = d->d2 + row;
    if (y <= d->y)
      i = d->d1 - 1;
    else if (y >= d->y + d->h - 1)
      i = d->d1 + 1;
    if (i > size - 1) i = size - 1;
    if (i < 0) i = 0;
    if (i != d->d1) {
      d->d1 = i;
      if (d->d1 > d->d2 + rows - 1) d->d2 = d->d1 - (rows - 1);
      if (d->d1 < d->d2) d->d2 = d->d1;
      object_message(d, MSG_DRAW, 0);
      present();
      // Scrolling past an end goes one line at a time.
      if (y <= d->y || y >= d->y + d->h - 1) rest(30);
    }
    if (close_requested) break;
    rest(1);
  }
  return D_O_K;
}

// ---- the resource list -----------------------------------------------------

// What a room that cannot be shown leaves as it was: the room on show, its
// room state and options.
struct ShownState {
  RoomState room;
  RoomOption walkboxes, c64, mask;
  int16_t resource_current;
};

static void keep_shown(ShownState& s) {
  s.room = room;
  s.walkboxes = view.walkboxes;
  s.c64 = view.c64;
  s.mask = view.mask;
  s.resource_current = view.resource_current;
}

static void put_shown_back(const ShownState& s) {
  room = s.room;
  view.walkboxes = s.walkboxes;
  view.c64 = s.c64;
  view.mask = s.mask;
  view.resource_current = s.resource_current;
}

static void show_room(int index) {
  const ResourceEntry& e = resource_list[index];
  static ShownState before;
  keep_shown(before);
  // The loaders and renderers read the room of the entry on show.
  view.resource_current = (int16_t)index;
  if (!load_room(e.room)) {
    // The loader has said why; what is on show stays, and so does its state.
    put_shown_back(before);
    return;
  }
  char title[32];
  snprintf(title, sizeof title, "Room #%.3u", (unsigned)e.room);
  if (const char* why = room_fault()) {
    put_shown_back(before);
    ui_alert(title, why, nullptr, "OK");
    return;
  }
  // Shown all the same, in the grey ramp.
  if (const char* why = room_palette_fault()) ui_alert(title, why, nullptr, "OK");
  convert_object_names();
  reset_screen();
  view.el[EL_OBJLIST].d1 = 0;
  view.el[EL_OBJLIST].d2 = 0;
  draw_room();
  if (object_count()) {
    show_object(0);
    view.el[EL_OBJLIST].hidden = false;
  }
  // The room bitmap holds the first 1600 columns of a wider room: the view
  // scrolls no further than that.
  int width = room.picwidth < BACKGROUND_W ? room.picwidth : (int)BACKGROUND_W;
  int max = width - main_screen[EL_ROOM].w;
  view.el[EL_SLIDER].d1 = max;
  view.el[EL_SLIDER].hidden = false;
  if (max <= 0) {
    if (main_screen[EL_SLIDER].flags & D_GOTFOCUS) {
      main_screen[EL_SLIDER].flags &= ~D_GOTFOCUS;
      if (player) player->focus_obj = -1;
    }
    view.el[EL_SLIDER].hidden = true;
    view.el[EL_SLIDER].d1 = 1;
  }
  shown_room = index;
  // The Scripts menu reaches this room's scripts and its objects' verbs.
  scripts_room = index;
  scripts_object = object_count() ? 0 : -1;
  script_on_show = false;
  update_draw(EL_ROOM);
  update_draw(EL_SLIDER);
  update_draw(EL_PICT);
  update_draw(EL_OBJLIST);
  draw_draw();
  update_info();
}

// A viewer that has shown its entry replaces the room on show (and the
// room's scripts go out of reach); one that failed has left the screen as
// it was.
static void viewer_shown(bool shown) {
  if (!shown) return;
  shown_room = -1;
  scripts_room = -1;
  script_on_show = false;
}

// A player does not change what is on show: while the sound plays the
// status line names it, afterwards it shows again what it showed. `play`
// returns true when it showed the entry in a viewer instead (a sound that
// holds nothing to play shows its bytes), which then stays.
template <class Play>
static bool play_keeping_status(int index, Play play) {
  char text[INFO_TEXT_SIZE];
  memcpy(text, view.info_text, sizeof text);
  const bool hidden = view.el[EL_STATUS].hidden;
  if (play(index)) return true;
  memcpy(view.info_text, text, sizeof text);
  view.el[EL_STATUS].hidden = hidden;
  update_draw(EL_STATUSBOX);
  update_draw(EL_STATUS);
  draw_draw();
  return false;
}

int activate_entry(int index) {
  if (index < 0 || index >= (int)resource_count) return D_O_K;
  sync_to_view();
  view.el[EL_LIST].d1 = index;
  viewer_started();
  int ret = D_O_K;
  switch (resource_list[index].kind) {
    case KIND_ROOM:
      show_room(index);
      break;
    case KIND_FONT:
      viewer_shown(view_font(index));
      break;
    case KIND_SOUND:
      if (towns) {
        play_keeping_status(index, [](int i) { play_towns(i); return false; });
      } else if (version > 7) {
        // A sound that is neither MIDI nor a sample shows as text.
        viewer_shown(play_keeping_status(index, play_mid));
      } else {
        viewer_shown(view_unknown(index));
      }
      ret = D_REDRAW;
      break;
    case KIND_COSTUME:
      // A costume that its own room's palette shows all black takes the
      // colours of the room on show (when that has a palette of its own).
      costume_palette.shown = shown_room >= 0 && room.has_palette;
      if (costume_palette.shown) memcpy(costume_palette.shown_pal, room.vga_pal, sizeof room.vga_pal);
      viewer_shown(draw_cost(index));
      ret = D_REDRAW;
      break;
    case KIND_DIGI:
      play_keeping_status(index, [](int i) { play_digi(i); return false; });
      break;
    case KIND_SCRIPT: {
      const bool shown = view_script(index);
      viewer_shown(shown);
      script_on_show = shown || script_on_show;
      ret = D_REDRAW;
      break;
    }
    default:
      viewer_shown(view_unknown(index));
      ret = D_REDRAW;
      break;
  }
  sync_from_view();
  return ret;
}

// The raw save of catalogue entry `index`: asks, offers the entry's default
// name in the game directory, and writes the entry's bytes.
static void save_entry(int index) {
  if (resource_count == 0 || index < 0 || index >= (int)resource_count) return;
  const ResourceEntry& e = resource_list[index];
  char entry[sizeof e.label];
  entry_plain(e.label, entry, sizeof entry);
  if (ui_alert("Save", entry, "to disk?", "Yes", "No") == 2) return;
  char name[64];
  raw_name(e, name, sizeof name);
  if (name[0]) offer_name(name);
  if (!ui_file_select("Enter file name:", save_path, sizeof save_path, nullptr)) return;
  save_raw(index, save_path);
}

int my_list_proc(int msg, DIALOG* d, int c) {
  const bool space = char_is(msg, c, KEY_SPACE);
  const bool insert = char_is(msg, c, KEY_INSERT);
  if (msg == MSG_DCLICK || space) {
    int ret = d_list_proc(msg, d, c);
    if (space) ret |= D_USED_CHAR;
    // The second press of a double click is let go of first: a button still
    // held when the list gets control back would start a new click that
    // drags the selection along with the pointer.
    wait_buttons_up();
    return ret | activate_entry(d->d1);
  }
  if ((msg == MSG_CLICK && (gui_mouse_b() & 2)) || insert) {
    int ret = insert ? d_list_proc(msg, d, c) | D_USED_CHAR : list_click(msg, d, c);
    wait_buttons_up();
    sync_to_view();
    save_entry(d->d1);
    sync_from_view();
    return ret | D_REDRAW;
  }
  if (msg == MSG_CLICK) return list_click(msg, d, c);
  return d_list_proc(msg, d, c);
}

// ---- the object list -------------------------------------------------------

static char obj_text[128];

char* obj_getter(int index, int* list_size) {
  if (index < 0) {
    if (list_size) *list_size = (int)object_count();
    return nullptr;
  }
  object_line((unsigned)index, obj_text, sizeof obj_text);
  return obj_text;
}

static void save_object_entry(unsigned n) {
  if (n >= object_count()) return;
  char question[160];
  object_question(n, question, sizeof question);
  if (ui_alert("Save object", question, "to disk?", "Yes", "No") == 2) return;
  char name[32];
  snprintf(name, sizeof name, "OBJECT.%.3u", (unsigned)room.objs[n].id);
  offer_name(name);
  if (!ui_file_select("Enter file name:", save_path, sizeof save_path, nullptr)) return;
  save_object_raw(n, save_path);
}

// "Object #153 has no picture": the object has no picture of its own.
static void no_picture(const ObjectRecord& o) {
  char line[48];
  snprintf(line, sizeof line, "Object #%.3u has no picture", (unsigned)o.id);
  ui_alert(line, nullptr, nullptr, "OK");
}

static void draw_or_remove(unsigned n) {
  if (n >= object_count()) return;
  char question[160];
  object_question(n, question, sizeof question);
  int a = ui_alert("Draw object", question, "to the screen?", "Draw", "Remove", "Cancel");
  const ObjectRecord& o = room.objs[n];
  if (a == 1) {
    // The picture view shows nothing for an object without a picture of
    // its own: nothing is painted.
    if (!object_has_picture(n)) {
      no_picture(o);
      return;
    }
    masked_blit(objpict, background, 0, 0, o.x, o.y, o.width, o.height);
  } else if (a == 2) {
    if (o.width == 0 || o.height == 0) return;
    // The room is drawn again only inside the object's rectangle.
    set_clip_rect(background, o.x, o.y, o.x + o.width - 1, o.y + o.height - 1);
    draw_room();
    set_clip_rect(background, 0, 0, background->w - 1, background->h - 1);
  } else {
    return;
  }
  update_draw(EL_ROOM);
  draw_draw();
}

// The picture view and status line follow the object list's selection.
static void follow_selection(DIALOG* d) {
  if (shown_room >= 0) scripts_object = d->d1;
  if (d->d1 == view.object_current) return;
  sync_to_view();
  view.object_current = (int16_t)d->d1;
  show_object((unsigned)(d->d1 & 0xFF));
  update_draw(EL_PICT);
  draw_draw();
  update_info();
  sync_from_view();
}

int obj_list_proc(int msg, DIALOG* d, int c) {
  const bool space = char_is(msg, c, KEY_SPACE);
  const bool insert = char_is(msg, c, KEY_INSERT);
  const bool enter = char_is(msg, c, KEY_ENTER) || char_is(msg, c, KEY_ENTER_PAD);
  int ret;
  if (enter) {
    // The verbs of the selected object, as Scripts > Object Scripts.
    follow_selection(d);
    return object_scripts_cmd() | D_USED_CHAR;
  }
  if ((msg == MSG_CLICK && (gui_mouse_b() & 2)) || insert) {
    ret = insert ? d_list_proc(msg, d, c) | D_USED_CHAR : list_click(msg, d, c);
    wait_buttons_up();
    follow_selection(d);
    sync_to_view();
    save_object_entry((unsigned)d->d1);
    sync_from_view();
  } else if (msg == MSG_DCLICK || space) {
    ret = d_list_proc(msg, d, c);
    if (space) ret |= D_USED_CHAR;
    wait_buttons_up();
    follow_selection(d);
    sync_to_view();
    draw_or_remove((unsigned)d->d1);
    sync_from_view();
  } else if (msg == MSG_CLICK) {
    ret = list_click(msg, d, c);
  } else {
    ret = d_list_proc(msg, d, c);
  }
  if (msg != MSG_START && msg != MSG_END && !(d->flags & D_HIDDEN)) follow_selection(d);
  return ret;
}

// ---- the room view ---------------------------------------------------------

static void redraw_element(DIALOG* d) {
  object_message(d, MSG_DRAW, 0);
  present();
}

// The room colour dialog of versions 1 and 2: room colours 1 and 2 as one
// hexadecimal digit each.
static void room_colours() {
  snprintf(roomcol1, FIELD_SIZE, "%X", (unsigned)(room.colors[1] & 0x0F));
  snprintf(roomcol2, FIELD_SIZE, "%X", (unsigned)(room.colors[2] & 0x0F));
  modal_dialog(room_col);
  char* fields[2] = {roomcol1, roomcol2};
  for (int i = 0; i < 2; i++) {
    for (char* p = fields[i]; *p; p++)
      if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
    unsigned v;
    if (sscanf(fields[i], "%X", &v) == 1) room.colors[i + 1] = (uint8_t)v;
  }
  sync_to_view();
  draw_room();
  update_draw(EL_ROOM);
  update_draw(EL_PICT);
  draw_draw();
}

// Drags the room sideways with the mouse while a button is held; the view and
// the slider stop at the room's ends.
static void drag_room(DIALOG* d) {
  DIALOG* slider = &main_screen[EL_SLIDER];
  int x0 = gui_mouse_x();
  int p = slider->d2;
  for (;;) {
    if (mouse_needs_poll()) poll_mouse();
    // The buttons first: the pointer then reads where their change was made,
    // and the release's place ends the drag (the moves before it may have
    // come in the same batch of events).
    const bool held = gui_mouse_b() != 0;
    int x = gui_mouse_x();
    if (x != x0) {
      p -= x - x0;
      if (p > slider->d1) p = slider->d1;
      if (p < 0) p = 0;
      d->d1 = p;
      slider->d2 = p;
      x0 = x;
      object_message(d, MSG_DRAW, 0);
      object_message(slider, MSG_DRAW, 0);
      present();
    }
    if (!held || close_requested) break;
    rest(1);
  }
  sync_to_view();
}

int my_bitmap_proc(int msg, DIALOG* d, int) {
  switch (msg) {
    case MSG_DRAW:
      blit(background, gui_get_screen(), d->d1, d->d2, d->x, d->y, d->w, d->h);
      break;
    case MSG_IDLE: {
      const DIALOG* slider = &main_screen[EL_SLIDER];
      if (d->d1 != slider->d2) {
        int p = slider->d2;
        if (p > slider->d1) p = slider->d1;
        if (p < 0) p = 0;
        d->d1 = p;
        view.el[EL_ROOM].d1 = p;
        view.el[EL_SLIDER].d2 = slider->d2;
        redraw_element(d);
      }
      break;
    }
    case MSG_CLICK:
      if ((gui_mouse_b() & 2) && (version == 1 || version == 2) && shown_room >= 0) {
        wait_buttons_up();
        room_colours();
      } else if (!(main_screen[EL_SLIDER].flags & D_HIDDEN)) {
        drag_room(d);
      }
      break;
  }
  return D_O_K;
}

// ---- the picture saves -----------------------------------------------------

static void no_room() { ui_alert("There is no room!", nullptr, nullptr, "OK"); }

// Writes the top-left w x h of bmp to the chosen file: a PCX file, or for a
// name ending in .png the indexed PNG the command-line export writes.
static void write_picture(bool object, unsigned n, BITMAP* bmp, int w, int h) {
  if (is_game_file(save_path)) {
    ui_alert("File", save_path, "cannot be written!", "OK");
    return;
  }
  bool ok = png_name(save_path) ? save_shown_png(save_path, object, n, w, h)
                                : save_pcx_area(save_path, bmp, w, h);
  if (!ok) ui_alert("File", save_path, "cannot be written!", "OK");
}

int save_background() {
  sync_to_view();
  if (shown_room < 0) {
    no_room();
    return D_REDRAW;
  }
  const ResourceEntry& e = resource_list[shown_room];
  char name[32];
  snprintf(name, sizeof name, "ROOM%.3u.PCX", (unsigned)e.room);
  offer_name(name);
  if (!ui_file_select("Enter file name:", save_path, sizeof save_path, "PCX;PNG"))
    return D_REDRAW;
  int w = room.picwidth < BACKGROUND_W ? room.picwidth : (int)BACKGROUND_W;
  int h = room.picheight < BACKGROUND_H ? room.picheight : (int)BACKGROUND_H;
  write_picture(false, 0, background, w, h);
  return D_REDRAW;
}

int save_object() {
  sync_to_view();
  const int sel = main_screen[EL_OBJLIST].d1;
  if (shown_room < 0 || sel < 0 || (unsigned)sel >= object_count()) {
    no_room();
    return D_REDRAW;
  }
  const ObjectRecord& o = room.objs[sel];
  int w = o.width < OBJPICT_W ? o.width : (int)OBJPICT_W;
  int h = o.height < OBJPICT_H ? o.height : (int)OBJPICT_H;
  if (w <= 0 || h <= 0) {
    no_room();
    return D_REDRAW;
  }
  // As the export writes no picture file for it.
  if (!object_has_picture((unsigned)sel)) {
    no_picture(o);
    return D_REDRAW;
  }
  char name[32];
  snprintf(name, sizeof name, "OBJ%.3u.PCX", (unsigned)o.id);
  offer_name(name);
  if (!ui_file_select("Enter file name:", save_path, sizeof save_path, "PCX;PNG"))
    return D_REDRAW;
  write_picture(true, (unsigned)sel, objpict, w, h);
  return D_REDRAW;
}

// ---- loading a game --------------------------------------------------------

int load_cmd() {
  sync_to_view();
  int ret = load_proc();
  // A game that loaded has reset the screen and forgotten the entry on show.
  if (view.resource_current == -1) {
    shown_room = -1;
    scripts_room = -1;
    script_on_show = false;
    forget_shown_script();
  }
  update_title();
  sync_from_view();
  return ret;
}
