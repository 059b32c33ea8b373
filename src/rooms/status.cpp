/*
 * Builds short texts from the global room, the catalogue and values passed in, and puts the
 * finished line on the window's status elements. The formatting functions write into a buffer the
 * caller supplies and leave the window alone. A typical status line takes three steps: entry_title
 * shortens the catalogue label, a helper turns the count or duration into a detail, and titled
 * joins the two. The shared view is touched at the end of the file, where view.info_text is filled
 * before the box, then the line over it, are marked and drawn.
 */
#include "rooms/status.h"

#include <allegro.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "gamedata/view.h"
#include "rooms/room_io.h"

// Works forward to max or the NUL, then back if that split a character. With max 2 and the bytes
// 61 C3 A9, n stops at 2 on the continuation byte A9 and steps back to 1, so the half character
// goes. When no NUL comes earlier s[max] is read too, so s must be readable that far.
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

// The count is held to MAX_OBJECTS, so a larger numobjs cannot lead past that limit. The result
// points into the global room and is no copy.
static const ObjectRecord* object_at(unsigned n) {
  unsigned count = room.numobjs < MAX_OBJECTS ? room.numobjs : (unsigned)MAX_OBJECTS;
  return n < count ? &room.objs[n] : nullptr;
}

// The object's name as a terminated text of at most NAME_SIZE - 1 bytes.
static const char* name_of(const ObjectRecord& o, char* buf) {
  // All NAME_SIZE bytes are copied and the last is then overwritten, so a record whose name fills
  // the field still ends. buf must hold NAME_SIZE bytes.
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
  // The precision of %.*s counts bytes, which is why it comes from utf8_prefix: a plain limit
  // could split a character. Object 7 gives "#007 " when padded and "#7 " otherwise.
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
      // Counts the doubled '&' and keeps one byte for the NUL: with size 4 and used 2, an '&'
      // needs 2 more, 4 >= 4, and the loop stops. So used stays below size.
      if (used + (next - end) + (amp ? 1 : 0) >= size) break;
      memcpy(out + used, text + end, next - end);
      used += next - end;
      if (amp) out[used++] = '&';
      end = next;
    }
  }
  out[used] = 0;
}

// The label with every run of blanks made one, up to `end`
// (bytes of the label) at most, with no blank at either end.
static void squeezed(const char* label, size_t end, char* out, size_t size) {
  if (!size) return;
  size_t used = 0;
  bool blank = false;
  for (size_t i = 0; i < end && label[i]; i++) {
    if (label[i] == ' ') {
      // A blank is only remembered here, and written when a further character follows. Leading
      // blanks are dropped because used is still 0, trailing ones because nothing comes after
      // them.
      blank = used > 0;
      continue;
    }
    if (blank && used + 1 < size) out[used++] = ' ';
    blank = false;
    if (used + 1 < size) out[used++] = label[i];
  }
  out[used] = 0;
}

void entry_plain(const char* label, char* out, size_t size) {
  squeezed(label ? label : "", (size_t)-1, out, size);
}

void entry_title(const char* label, char* out, size_t size) {
  if (!label) label = "";
  size_t end = (size_t)-1;
  if (const char* hash = strchr(label, '#')) {
    const char* p = hash + 1;
    while (*p >= '0' && *p <= '9') p++;
    // Only the first '#' counts, and only with a digit behind it. In "Costume #001 in Room #001"
    // the '#' is at 8 and p stops at 12, so 12 bytes are kept.
    if (p > hash + 1) end = (size_t)(p - label);
  }
  squeezed(label, end, out, size);
}

void with_commas(unsigned long n, char* out, size_t size) {
  char digits[32];
  snprintf(digits, sizeof digits, "%lu", n);
  std::string s;
  const size_t len = strlen(digits);
  for (size_t i = 0; i < len; i++) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three:
    // "1204" gets one at i = 1, with 3 left. The i > 0 test keeps "120" from starting with a
    // comma.
    if (i > 0 && (len - i) % 3 == 0) s += ',';
    s += digits[i];
  }
  snprintf(out, size, "%s", s.c_str());
}

void seconds_text(double seconds, char* out, size_t size) {
  // Written as a negated comparison so that a NaN, which fails every comparison, also becomes 0.
  if (!(seconds >= 0)) seconds = 0;
  // The limit is 9.95 and not 10 because one decimal would round 9.97 up to "10.0 s"; this way it
  // reads "10 s".
  if (seconds < 9.95)
    snprintf(out, size, "%.1f s", seconds);
  else
    snprintf(out, size, "%.0f s", seconds);
}

void costume_status(const char* label, unsigned picture, unsigned pictures, bool ended,
                    char* out, size_t size) {
  char title[96];
  entry_title(label, title, sizeof title);
  if (pictures == 0)
    snprintf(out, size, "%s has no pictures", title);
  else if (!ended)
    snprintf(out, size, "%s picture %u of %u", title, picture, pictures);
  else if (picture < pictures)
    snprintf(out, size, "%s: %u of %u pictures shown", title, picture, pictures);
  else
    snprintf(out, size, "%s: %u picture%s shown", title, pictures, pictures == 1 ? "" : "s");
}

// "TITLE (DETAIL)".
static void titled(const char* label, const char* detail, char* out, size_t size) {
  char title[96];
  entry_title(label, title, sizeof title);
  snprintf(out, size, "%s (%s)", title, detail);
}

void font_status(const char* label, unsigned glyphs, char* out, size_t size) {
  char detail[48];
  snprintf(detail, sizeof detail, "%u glyph%s", glyphs, glyphs == 1 ? "" : "s");
  titled(label, detail, out, size);
}

void text_status(const char* label, unsigned long bytes, char* out, size_t size) {
  char n[32], detail[48];
  with_commas(bytes, n, sizeof n);
  snprintf(detail, sizeof detail, "%s byte%s", n, bytes == 1 ? "" : "s");
  titled(label, detail, out, size);
}

void midi_status(const char* label, double seconds, char* out, size_t size) {
  char t[32], detail[48];
  seconds_text(seconds, t, sizeof t);
  snprintf(detail, sizeof detail, "MIDI, %s", t);
  titled(label, detail, out, size);
}

void sample_status(const char* label, double seconds, unsigned rate, char* out, size_t size) {
  char t[32], detail[64];
  seconds_text(seconds, t, sizeof t);
  snprintf(detail, sizeof detail, "%s, %u Hz", t, rate);
  titled(label, detail, out, size);
}

void cd_status(const char* label, unsigned track, char* out, size_t size) {
  char detail[32];
  snprintf(detail, sizeof detail, "CD track #%u", track);
  titled(label, detail, out, size);
}

void script_status(const char* title, unsigned long bytes, long instructions, const char* note, char* out,
                   size_t size) {
  // count starts empty and stays so for a negative instruction count, which drops that part from
  // the line. The title is not passed through entry_title, which would cut "Room #005 entry
  // script" after its number.
  char n[32], count[48] = "";
  with_commas(bytes, n, sizeof n);
  if (instructions >= 0) {
    char k[32];
    with_commas((unsigned long)instructions, k, sizeof k);
    snprintf(count, sizeof count, ", %s instruction%s", k, instructions == 1 ? "" : "s");
  }
  const bool noted = note && *note;
  snprintf(out, size, "%s (%s byte%s%s%s%s)", title ? title : "", n, bytes == 1 ? "" : "s", count,
           noted ? "; " : "", noted ? note : "");
}

void anim_status(const char* label, unsigned anim, const char* direction, unsigned frame, unsigned frames,
                 char* out, size_t size) {
  char title[96];
  entry_title(label, title, sizeof title);
  snprintf(out, size, "%s anim %u (%s) frame %u of %u", title, anim, direction ? direction : "?", frame, frames);
}

void show_status(const char* text) {
  // The text goes through "%s" so that a percent sign in it is shown as it is. It must not point
  // into view.info_text, since snprintf may not read from the buffer it writes.
  snprintf(view.info_text, sizeof view.info_text, "%s", text ? text : "");
  view.el[EL_STATUS].hidden = false;
  update_draw(EL_STATUSBOX);
  update_draw(EL_STATUS);
  draw_draw();
}

void update_info() {
  view.el[EL_STATUS].hidden = false;
  int r = catalogue_room(view.resource_current);
  // Without a catalogue entry the line shows room number 0.
  unsigned number = r < 0 ? 0u : (unsigned)r;
  const int sel = view.el[EL_OBJLIST].d1;
  // The sign is tested before the cast, as a negative selection would turn into a huge index. A
  // selection beyond the room's objects gives null, and the line then names the room alone.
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
