// The texts the window shows about what is on show: the status line (for a
// room and its object, a costume's pictures, a font, a text, a sound
// playing) and the object list's lines. Names are UTF-8 and are cut at
// whole characters.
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

// A catalogue label up to and with its number, every run of blanks made
// one: "Costume #001" of "Costume #001 in Room #001", "Digital Sound #002".
// The whole label (so made) when it has no "#" and number.
void entry_title(const char* label, char* out, size_t size);

// A catalogue label as the questions name it: every run of blanks made one
// and none at either end ("Room #008 on Disk #001" of the list's padded
// "Room    #008 on Disk #001   ").
void entry_plain(const char* label, char* out, size_t size);

// A count with its thousands set apart by commas: "1,204".
void with_commas(unsigned long n, char* out, size_t size);

// A duration as the status lines give it: one decimal below ten seconds
// ("2.1 s"), whole seconds from there on ("12 s").
void seconds_text(double seconds, char* out, size_t size);

// The status lines of the viewers and players, each of the entry whose
// label is given:
//  - a costume's pictures: "Costume #001 picture 3 of 82" while stepping
//    (picture counted from 1); once the viewer ends "Costume #001: 82
//    pictures shown" (or "3 of 82 pictures shown" when the user stopped
//    before the last), and "Costume #001 has no pictures" for none;
//  - a font "Font #002 (95 glyphs)", a text "Script #012 (1,204 bytes)";
//  - a sound playing: "Sound #004 (MIDI, 12 s)", "Digital Sound #001 (2.1 s,
//    11025 Hz)", "Sound #004 (CD track #3)".
void costume_status(const char* label, unsigned picture, unsigned pictures, bool ended,
                    char* out, size_t size);
void font_status(const char* label, unsigned glyphs, char* out, size_t size);
void text_status(const char* label, unsigned long bytes, char* out, size_t size);
void midi_status(const char* label, double seconds, char* out, size_t size);
void sample_status(const char* label, double seconds, unsigned rate, char* out, size_t size);
void cd_status(const char* label, unsigned track, char* out, size_t size);
// A script in the text view, named by `title` ("Script #012", "Room #005
// entry script"): "Script #012 (1,204 bytes, 312 instructions)" for its
// listing, "Script #012 (1,204 bytes)" for its bytes alone (instructions
// -1); a note (why it does not decode to its end, or is shown as bytes)
// follows after "; " inside the brackets.
void script_status(const char* title, unsigned long bytes, long instructions, const char* note, char* out,
                   size_t size);
// A costume's animation: "Costume #001 anim 2 (W) frame 3 of 8" (frame
// counted from 1).
void anim_status(const char* label, unsigned anim, const char* direction, unsigned frame, unsigned frames,
                 char* out, size_t size);

// Puts `text` on the status line: view.info_text, the line shown, the
// status box and line marked and redrawn.
void show_status(const char* text);

// Rewrites view.info_text for the room of the catalogue entry on show
// (view.resource_current) and the object selected in the object list
// (view.el[EL_OBJLIST].d1): "Room #%u (%u,%u) Object #%.3u %.31s
// (%u,%u,%u,%u)", or "Room #%u (%u,%u) " for a room without objects. Then
// shows the status line, marks the status box and line and redraws.
void update_info();
