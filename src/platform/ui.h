// The user-interface seam.
//
// The core never opens a dialog itself: alerts, file selection, waiting for
// the user and screen refreshes go through the table installed here. The
// window implements it with Allegro's dialogs, korvane-cli on stdout and
// stderr, and the tests by recording.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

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

// ---- alerts held back ---------------------------------------------------------
// For a caller that says a failure in words of its own: the alerts a piece
// of work makes are kept instead of (or besides) being shown.

// An alert's lines on one line: joined by blanks, absent and empty lines
// left out ("File" "ROOM.001" "not found!" -> "File ROOM.001 not found!").
std::string alert_line(const char* l1, const char* l2, const char* l3);

// An alert as it was made: its three lines, "" for an absent one.
struct HeldAlert {
  std::string l1, l2, l3;
  std::string line() const { return alert_line(l1.c_str(), l2.c_str(), l3.c_str()); }
};

// While an AlertHold lives, every alert is appended to `held`, and with
// `show` also shown by the seam installed when it began (which answers it);
// without, it answers button 1. Everything else goes to that seam. Holds
// nest; the seam is put back when it ends.
class AlertHold {
 public:
  AlertHold(std::vector<HeldAlert>& held, bool show);
  ~AlertHold();
  AlertHold(const AlertHold&) = delete;
  AlertHold& operator=(const AlertHold&) = delete;

  struct State {
    std::vector<HeldAlert>* held;
    bool show;
    const UiOps* under;   // the seam installed when the hold began
    const State* outer;   // the hold it is nested in, or nullptr
  };

 private:
  State state_;
};
