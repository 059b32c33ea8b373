// The window: KORVANE's main screen on Allegro, a thin layer over the core's
// screen state (gamedata/view.h) and its user-interface seam (platform/ui.h).
#pragma once

// Everything of start-up up to the dialog loop: the command line, Allegro,
// the 800 x 600 window, sound, CD audio, korvane.dat, the main screen and a
// game given on the command line. Returns -1 to go on with shell_run, or the
// exit code to end with.
int shell_start(int argc, char** argv);

// The dialog loop until Quit or Esc, then shut-down. Returns the exit code.
int shell_run();

// What a double click on catalogue entry `index` in the resource list does:
// shows the room, or hands the entry to its viewer or player. Returns
// Allegro's flags (D_REDRAW when the whole screen should be repainted).
int activate_entry(int index);
