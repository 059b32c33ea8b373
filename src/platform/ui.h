// The user-interface seam.
//
// The core never opens a dialog itself: alerts, file selection, waiting for
// the user and screen refreshes go through the table installed here. The
// window implements it with Allegro's dialogs, korvane-cli on stdout and
// stderr, and the tests by recording.
#pragma once
#include <cstddef>

// What the user did while a viewer waits (UiOps::wait_input).
enum UiInput {
  UI_TIME = 0,  // the time given passed
  UI_NEXT,      // the left button: go on
  UI_STOP,      // the right button or Esc: stop
  UI_MODE,      // Tab: the viewer's other mode
  UI_PLAY,      // Space: play or pause
  UI_LEFT,      // the arrow keys
  UI_RIGHT,
  UI_UP,
  UI_DOWN,
  UI_STEP,      // '.': a step on
  UI_BACK,      // ',': a step back
  UI_KEY,       // any other key
};

struct UiOps {
  // An alert of one to three lines (null or "" for an absent line) and one to
  // three buttons (null for an absent button). Returns the button chosen,
  // counted from 1.
  int (*alert)(const char* l1, const char* l2, const char* l3,
               const char* b1, const char* b2, const char* b3);
  // Lets the user pick a file, starting at path (size bytes); writes the
  // choice back into path. Returns nonzero on OK, 0 on cancel.
  int (*file_select)(const char* message, char* path, size_t size, const char* ext);
  // The screen elements marked in `flags` (bit n: element n) want repainting.
  void (*redraw)(unsigned flags);
  // Waits for the user between two pictures of a sequence. Returns 0 when the
  // user asks to stop, nonzero to go on. May be null: go on at once.
  int (*wait_next)();
  // Waits for the user while a viewer shows something, at most timeout_ms
  // milliseconds (-1: as long as it takes). Returns a UiInput. May be null:
  // the viewers then wait with wait_next, and what only this one tells (the
  // animations' keys) is not offered.
  int (*wait_input)(int timeout_ms) = nullptr;
};

// Installs the seam (nullptr: a silent one whose alerts answer button 1 and
// whose file selection cancels). Returns the previous one.
const UiOps* set_ui(const UiOps* ops);
const UiOps* get_ui();

int ui_alert(const char* l1, const char* l2, const char* l3,
             const char* b1, const char* b2 = nullptr, const char* b3 = nullptr);
int ui_file_select(const char* message, char* path, size_t size, const char* ext);
void ui_redraw(unsigned flags);
int ui_wait_next();
// wait_input's answer; without one, wait_next's as UI_NEXT or UI_STOP.
int ui_wait_input(int timeout_ms);
