// Test entry: starts Allegro without a display, then runs every test.
#include <gtest/gtest.h>

#include "gamedata/view.h"
#include "support/recorder.h"

// Routes the program's UI calls into the Recorder a test has created. The seam takes plain
// functions, so the callbacks find that object through this pointer, which must be set whenever
// one of them runs. Tests load answers beforehand and read the records afterwards.
static Recorder* active = nullptr;

std::string RecordedAlert::joined() const {
  std::string s;
  for (const auto& l : lines) {
    if (l.empty()) continue;
    if (!s.empty()) s += ' ';
    s += l;
  }
  return s;
}

static int rec_alert(const char* l1, const char* l2, const char* l3, const char* b1,
                     const char* b2, const char* b3) {
  RecordedAlert a;
  for (const char* l : {l1, l2, l3}) a.lines.push_back(l ? l : "");
  for (const char* b : {b1, b2, b3})
    if (b) a.buttons.push_back(b);
  active->alerts.push_back(a);
  // The alert's own position picks its answer: with answers {2, 3}, the third alert gets 1.
  size_t i = active->alerts.size() - 1;
  return i < active->answers.size() ? active->answers[i] : 1;
}

static int rec_select(const char*, char* path, size_t size, const char*) {
  if (active->selections.empty()) return 0;
  std::string s = active->selections.front();
  active->selections.erase(active->selections.begin());
  // The terminator needs a byte too; a refused path is already used up.
  if (s.empty() || s.size() >= size) return 0;
  snprintf(path, size, "%s", s.c_str());
  return 1;
}

static void rec_redraw(unsigned flags) { active->redraws |= flags; }

static int rec_wait() {
  int n = active->waits++;
  // n counts earlier calls, so stop_after 2 lets two waits pass and stops the third.
  return active->stop_after >= 0 && n >= active->stop_after ? 0 : 1;
}

static int rec_wait_input(int timeout_ms) {
  if (!active->scripted) return rec_wait() ? UI_NEXT : UI_STOP;
  // Runs before the inputs are checked, so it also sees the wait that ends in UI_STOP.
  if (active->at_wait) active->at_wait(timeout_ms);
  if (active->inputs.empty()) return UI_STOP;
  const int in = active->inputs.front();
  active->inputs.erase(active->inputs.begin());
  return in;
}

static const UiOps recorder_ops = {rec_alert, rec_select, rec_redraw, rec_wait, rec_wait_input};

Recorder::Recorder() {
  // Set before the seam is installed, as the callbacks dereference it unchecked.
  active = this;
  previous = set_ui(&recorder_ops);
}

Recorder::~Recorder() {
  set_ui(previous);
  active = nullptr;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (core_init() != 0) {
    fprintf(stderr, "cannot start Allegro without a display\n");
    return 1;
  }
  int rc = RUN_ALL_TESTS();
  core_exit();
  return rc;
}
