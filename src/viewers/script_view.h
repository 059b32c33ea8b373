// The scripts in the text view: a script's listing (what `korvane-cli script`
// prints), or with "Script Bytes" (view.script_bytes) its bytes as the text
// viewer shows every entry, and the status line that names it. Global
// scripts are shown from the resource list, a room's own scripts from the
// room on show.
#pragma once
#include <string>
#include <vector>

#include "scripts/script.h"

enum {
  // A listing longer than this many characters is cut at a line end, and
  // its last line says where (the text view redraws the whole text each
  // time it scrolls: this is about 20,000 lines, far more than any real
  // script's listing).
  SCRIPT_SHOWN_TEXT = 1 << 20,
  // Only this many bytes of a longer script are decoded for the text view
  // (a damaged length can claim hundreds of megabytes of a game file).
  SCRIPT_SHOWN_CODE = 1 << 18,
};

// The name the status line gives a script: "Script #012", "Room #005 entry
// script", "Room #005 exit script", "Room #005 local script 200", "Object
// #017 verb 3"; a second script of one name adds its "#2" ("Room #005 local
// script 200 #2", "Object #017 verb 3 #2").
std::string script_title(const ScriptRef& s);

// A room's script as the window's list of a room's scripts shows it:
// "entry script (84 bytes)", "local script 200 (310 bytes)", "verb 3 (40
// bytes)", "local script 200 #2 (12 bytes)".
std::string script_choice_line(const ScriptRef& s);

// The scripts of catalogue entry `room_index` that the window offers: with
// `object` -1 the room's entry, exit and local scripts (in that order, the
// local ones by number), else the verbs (by verb) of the object of that
// number whose code block is the `repeat`-th of that number in the room (1
// for the first; two objects of one number each have their own). Nothing
// for a room that cannot be read (after the locator's alert) or a game
// whose generation is not known.
std::vector<ScriptRef> room_script_choice(int room_index, int object, int repeat = 1);

// Shows the global script of catalogue entry `index` in the text view: its
// listing, "Script #012 (1,204 bytes, 312 instructions)" on the status line
// (what does not decode, and why, after "; "); its bytes as text as
// view_unknown shows them with "Script Bytes" on or when the game's
// generation is not known. False, with nothing on the screen changed, when
// its bytes cannot be read (after one alert that says why).
bool view_script(int index);

// The same for a script of a room (one of room_script_choice), named by
// script_title on the status line.
bool view_room_script(const ScriptRef& s);

// Shows the script shown last again, in the form view.script_bytes now asks
// for; false when none was shown since the game was loaded.
bool view_script_again();
// Forgets the script shown last (a game was loaded).
void forget_shown_script();
