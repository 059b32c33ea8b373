// The texts the window shows about the room on show: the status line and the
// object list's lines. Names are UTF-8 and are cut at whole characters.
#pragma once
#include <cstddef>

struct FONT;

// The length in bytes of the longest start of s of at most max bytes that
// ends at a whole UTF-8 character.
size_t utf8_prefix(const char* s, size_t max);

// The object list's line of object n: "#%.3u %.31s" with the object's number
// and at most 31 bytes of its name. Empty for an index beyond the room's
// objects.
void object_line(unsigned n, char* out, size_t size);

// The line that names object n in the object list's questions: "#%u %s".
void object_question(unsigned n, char* out, size_t size);

// What the status line shows of `text` in an element `width` pixels wide:
// the longest start of text, ended at a whole UTF-8 character, that is no
// wider than width in font f, with every '&' doubled (the GUI's text drawing
// takes a single '&' for the mark under a key letter and shows "&&" as one).
// Written into out, always terminated; a small out holds whole characters
// (and whole "&&") only. The text itself is left as it is.
void status_shown(const char* text, const FONT* f, int width, char* out, size_t size);

// Rewrites view.info_text for the room of the catalogue entry on show
// (view.resource_current) and the object selected in the object list
// (view.el[EL_OBJLIST].d1): "Room #%u (%u,%u) Object #%.3u %.31s
// (%u,%u,%u,%u)", or "Room #%u (%u,%u) " for a room without objects. Then
// shows the status line, marks the status box and line and redraws.
void update_info();
