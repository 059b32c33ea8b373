#include "rooms/status.h"

#include <allegro.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "gamedata/view.h"
#include "rooms/room_io.h"

size_t utf8_prefix(const char* s, size_t max) {
  const unsigned char* u = (const unsigned char*)s;
  size_t n = 0;
  while (n < max && u[n]) n++;
  // Cut inside a character (the next byte continues it): step back to the
  // start of that character.
  if (n == max && u[n] != 0)
    while (n > 0 && (u[n] & 0xC0) == 0x80) n--;
  return n;
}

static const ObjectRecord* object_at(unsigned n) {
  unsigned count = room.numobjs < MAX_OBJECTS ? room.numobjs : (unsigned)MAX_OBJECTS;
  return n < count ? &room.objs[n] : nullptr;
}

// The object's name as a terminated text of at most NAME_SIZE - 1 bytes.
static const char* name_of(const ObjectRecord& o, char* buf) {
  memcpy(buf, o.name, NAME_SIZE);
  buf[NAME_SIZE - 1] = 0;
  return buf;
}

// The text of object n for a list line or a question: its number (with at
// least three digits when padded) and at most max_name bytes of its name,
// ended at a whole character. Empty for an index beyond the room's objects.
static void object_text(unsigned n, bool padded, size_t max_name, char* out, size_t size) {
  if (!size) return;
  const ObjectRecord* o = object_at(n);
  if (!o) {
    out[0] = 0;
    return;
  }
  char name[NAME_SIZE];
  name_of(*o, name);
  snprintf(out, size, padded ? "#%.3u %.*s" : "#%u %.*s", (unsigned)o->id,
           (int)utf8_prefix(name, max_name), name);
}

void object_line(unsigned n, char* out, size_t size) { object_text(n, true, 31, out, size); }

void object_question(unsigned n, char* out, size_t size) {
  object_text(n, false, NAME_SIZE - 1, out, size);
}

void status_shown(const char* text, const FONT* f, int width, char* out, size_t size) {
  if (!size) return;
  size_t used = 0;
  if (text && f) {
    const unsigned char* u = (const unsigned char*)text;
    size_t end = 0;  // bytes of text taken so far, a whole number of characters
    while (u[end]) {
      size_t next = end + 1;
      while ((u[next] & 0xC0) == 0x80) next++;
      // The start of the text up to and with this character is measured
      // whole, so that the width is the one the font draws.
      if (text_length(f, std::string(text, next).c_str()) > width) break;
      const bool amp = u[end] == '&';
      if (used + (next - end) + (amp ? 1 : 0) >= size) break;
      memcpy(out + used, text + end, next - end);
      used += next - end;
      if (amp) out[used++] = '&';
      end = next;
    }
  }
  out[used] = 0;
}

void update_info() {
  view.el[EL_STATUS].hidden = false;
  int r = catalogue_room(view.resource_current);
  unsigned number = r < 0 ? 0u : (unsigned)r;
  const int sel = view.el[EL_OBJLIST].d1;
  const ObjectRecord* o = sel >= 0 ? object_at((unsigned)sel) : nullptr;
  if (room.numobjs != 0 && o) {
    char name[NAME_SIZE];
    name_of(*o, name);
    snprintf(view.info_text, sizeof view.info_text,
             "Room #%u (%u,%u) Object #%.3u %.*s (%u,%u,%u,%u)", number,
             (unsigned)room.picwidth, (unsigned)room.picheight, (unsigned)o->id,
             (int)utf8_prefix(name, 31), name, (unsigned)o->x, (unsigned)o->y,
             (unsigned)o->width, (unsigned)o->height);
  } else {
    snprintf(view.info_text, sizeof view.info_text, "Room #%u (%u,%u) ", number,
             (unsigned)room.picwidth, (unsigned)room.picheight);
  }
  update_draw(EL_STATUSBOX);
  update_draw(EL_STATUS);
  draw_draw();
}
