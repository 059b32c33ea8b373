/*
 * Holds the main screen's state in `view` and owns the two bitmaps the decoders draw into. A
 * change is marked as a bit in `view.draw_flags`, and draw_draw passes the marks to the window and
 * clears those of visible elements. core_init must have succeeded before the bitmaps are drawn on.
 */
#include "gamedata/view.h"

#include <allegro.h>
#include <cerrno>
#include <cstring>

#include "platform/ui.h"

ViewState view = [] {
  ViewState v{};
  v.el[EL_TEXT].hidden = true;
  v.el[EL_SLIDER].hidden = true;
  v.el[EL_SLIDER].d1 = 640;
  v.el[EL_OBJLIST].hidden = true;
  v.resource_current = -1;
  return v;
}();

BITMAP* background = nullptr;
BITMAP* objpict = nullptr;

int core_init() {
  if (!system_driver) {
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) return -1;
  }
  // One channel order whatever the system driver: red high, blue low.
  _rgb_r_shift_16 = 11;
  _rgb_g_shift_16 = 5;
  _rgb_b_shift_16 = 0;
  set_color_depth(16);
  // A bitmap that already exists is kept, so a repeated call only clears it to grey.
  if (!background) background = create_bitmap_ex(16, BACKGROUND_W, BACKGROUND_H);
  if (!objpict) objpict = create_bitmap_ex(16, OBJPICT_W, OBJPICT_H);
  if (!background || !objpict) return -1;
  clear_to_color(background, grey_colour());
  clear_to_color(objpict, grey_colour());
  return 0;
}

void core_exit() {
  if (background) destroy_bitmap(background);
  if (objpict) destroy_bitmap(objpict);
  // Null pointers let core_init make the bitmaps anew.
  background = objpict = nullptr;
}

// With core_init's shifts the channels become 15, 31 and 15, giving 0x7BEF.
int grey_colour() { return makecol16(127, 127, 127); }

void update_draw(int n) {
  // EL_ROOM (3) sets bit 3, value 8; numbers outside 0 to 9 are ignored.
  if (n >= 0 && n < EL_COUNT) view.draw_flags |= (uint16_t)(1u << n);
}

void draw_draw() {
  unsigned flags = view.draw_flags;
  ui_redraw(flags);
  // Hidden elements keep their mark until they are shown and drawn.
  for (int n = 0; n < EL_COUNT; n++)
    if (!view.el[n].hidden) view.draw_flags &= (uint16_t)~(1u << n);
}

void reset_screen() {
  view.el[EL_ROOM].hidden = true;
  update_draw(EL_ROOM);
  view.el[EL_ROOM].d1 = 0;
  if (objpict) clear_to_color(objpict, grey_colour());
  update_draw(EL_PICT);
  view.el[EL_OBJLIST].hidden = true;
  view.el[EL_OBJLIST].d1 = 0;
  view.object_current = 0;
  view.el[EL_SLIDER].hidden = true;
  view.el[EL_SLIDER].d2 = 0;
  view.el[EL_TEXT].hidden = true;
  view.el[EL_TEXT].d2 = 0;
  // Only the pointer is dropped; the text is not freed here.
  view.text_shown = nullptr;
  view.info_text[0] = 0;
}

void reset_menu() {
  view.walkboxes = {false, false};
  view.c64 = {false, false};
  view.mask = {false, false};
}
