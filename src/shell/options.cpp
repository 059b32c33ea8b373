// The commands of the Options and Game Language menus.
#include <cstdint>
#include <cstdlib>

#include "gamedata/view.h"
#include "rooms/room.h"
#include "shell/internal.h"

// Toggles a room option and draws the room on show (and its object) with
// the new setting at once. With no room on show the tick changes for the
// next room shown.
static int toggle(RoomOption* option, bool object_too) {
  sync_to_view();
  option->checked = !option->checked;
  if (shown_room >= 0) {
    draw_room();
    update_draw(EL_ROOM);
    if (object_too) {
      show_object((unsigned)(main_screen[EL_OBJLIST].d1 & 0xFF));
      update_draw(EL_PICT);
    }
    draw_draw();
  }
  sync_from_view();
  return D_O_K;
}

int walk_box() { return toggle(&view.walkboxes, false); }
int c64_pal() { return toggle(&view.c64, true); }
int show_mask() { return toggle(&view.mask, true); }

int set_mspeed() {
  modal_dialog(mouse_speed);
  set_mouse_speed(atoi(xspeed), atoi(yspeed));
  return D_O_K;
}

// The languages of the Game Language menu's items, in the menu's order; each
// item's dp holds its language code.
static const GameLanguage item_language[] = {LANG_COMMON,  LANG_JAPANESE, LANG_HEBREW,
                                             LANG_SPANISH, LANG_ITALIAN,  LANG_GERMAN,
                                             LANG_FRENCH};

int set_lang() {
  for (MENU* m = lang_menu; m->text; m++) m->flags &= ~D_SELECTED;
  if (active_menu) active_menu->flags |= D_SELECTED;
  int k = 0;
  for (MENU* m = lang_menu; m->text; m++, k++) {
    if (m->flags & D_SELECTED) {
      lang = (signed char)(intptr_t)m->dp;
      if (k < (int)(sizeof item_language / sizeof item_language[0])) view.lang = item_language[k];
    }
  }
  return D_O_K;
}
