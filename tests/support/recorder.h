// A user-interface seam for tests: records every alert and answers from a
// script of button numbers (1 when the script runs out).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/ui.h"

struct RecordedAlert {
  std::vector<std::string> lines;    // the three lines, "" for an absent one
  std::vector<std::string> buttons;  // the buttons given
  std::string joined() const;        // the non-empty lines joined by blanks
};

// Installs itself on construction and puts the previous seam back on
// destruction.
struct Recorder {
  Recorder();
  ~Recorder();
  std::vector<RecordedAlert> alerts;
  std::vector<int> answers;            // buttons to choose, in order
  std::vector<std::string> selections; // file_select results, in order ("" cancels)
  int waits = 0;                       // calls of wait_next
  int stop_after = -1;                 // wait_next answers 0 from this call on
  // wait_input: with `scripted` it answers `inputs` in turn (UI_STOP once
  // they run out), calling `at_wait` first with the time it was given (the
  // test looks at the screen state there); else it answers as wait_next.
  bool scripted = false;
  std::vector<int> inputs;
  std::function<void(int timeout_ms)> at_wait;
  unsigned redraws = 0;                // flags of every redraw, or-ed
  const UiOps* previous;
  std::string last_alert() const { return alerts.empty() ? "" : alerts.back().joined(); }
};
