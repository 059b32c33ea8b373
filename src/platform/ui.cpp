/*
 * Sends each user-interface call through one table of function pointers, `current`, which is never
 * null because a silent table stands in for a missing one. A hold installs its own table over the
 * present one and links its state into a chain headed by hold_top, where the held_ functions find
 * the table beneath. Holds must end in the reverse of the order they began.
 */
#include "platform/ui.h"

static int silent_alert(const char*, const char*, const char*, const char*, const char*,
                        const char*) {
  return 1;
}
static int silent_select(const char*, char*, size_t, const char*) { return 0; }
static void silent_redraw(unsigned) {}

static const UiOps silent_ui = {silent_alert, silent_select, silent_redraw, nullptr};
static const UiOps* current = &silent_ui;

const UiOps* set_ui(const UiOps* ops) {
  const UiOps* old = current;
  current = ops ? ops : &silent_ui;
  return old;
}

const UiOps* get_ui() { return current; }

int ui_alert(const char* l1, const char* l2, const char* l3, const char* b1, const char* b2,
             const char* b3) {
  return current->alert ? current->alert(l1, l2, l3, b1, b2, b3) : 1;
}

int ui_file_select(const char* message, char* path, size_t size, const char* ext) {
  return current->file_select ? current->file_select(message, path, size, ext) : 0;
}

void ui_redraw(unsigned flags) {
  if (current->redraw) current->redraw(flags);
}

int ui_wait_next() { return current->wait_next ? current->wait_next() : 1; }

int ui_wait_input(int timeout_ms) {
  if (current->wait_input) return current->wait_input(timeout_ms);
  // The timeout is dropped here, since wait_next takes none; with neither function set the answer
  // is UI_NEXT at once.
  return ui_wait_next() ? UI_NEXT : UI_STOP;
}

// ---- alerts held back ---------------------------------------------------------

std::string alert_line(const char* l1, const char* l2, const char* l3) {
  std::string s;
  for (const char* l : {l1, l2, l3}) {
    if (!l || !*l) continue;
    if (!s.empty()) s += ' ';
    s += l;
  }
  return s;
}

namespace {

// The innermost hold. The seam below a hold answers with the hold it is
// nested in as the innermost, as it would without this one.
const AlertHold::State* hold_top = nullptr;

// Steps out of the innermost hold for one forwarded call. For a nested hold `under` is holding_ui
// again, so without this step held_alert would find the same state and call itself without end.
struct Below {
  const AlertHold::State* here;
  Below() : here(hold_top) { hold_top = here->outer; }
  ~Below() { hold_top = here; }
};

int held_alert(const char* l1, const char* l2, const char* l3, const char* b1, const char* b2, const char* b3) {
  const AlertHold::State* h = hold_top;
  h->held->push_back({l1 ? l1 : "", l2 ? l2 : "", l3 ? l3 : ""});
  // With an inner hold that shows inside an outer one that doesn't, the alert lands in both lists
  // and the outer answers 1.
  if (!h->show || !h->under->alert) return 1;
  Below below;
  return h->under->alert(l1, l2, l3, b1, b2, b3);
}

int held_select(const char* message, char* path, size_t size, const char* ext) {
  // Read before Below moves hold_top, which becomes null under the outermost hold.
  const UiOps* under = hold_top->under;
  Below below;
  return under->file_select ? under->file_select(message, path, size, ext) : 0;
}

void held_redraw(unsigned flags) {
  const UiOps* under = hold_top->under;
  Below below;
  if (under->redraw) under->redraw(flags);
}

int held_wait_next() {
  const UiOps* under = hold_top->under;
  Below below;
  return under->wait_next ? under->wait_next() : 1;
}

int held_wait_input(int timeout_ms) {
  const UiOps* under = hold_top->under;
  Below below;
  if (under->wait_input) return under->wait_input(timeout_ms);
  return !under->wait_next || under->wait_next() ? UI_NEXT : UI_STOP;
}

const UiOps holding_ui = {held_alert, held_select, held_redraw, held_wait_next, held_wait_input};

}  // namespace

// The state takes the present table and hold before the body replaces both.
AlertHold::AlertHold(std::vector<HeldAlert>& held, bool show) : state_{&held, show, get_ui(), hold_top} {
  held.clear();
  hold_top = &state_;
  set_ui(&holding_ui);
}

AlertHold::~AlertHold() {
  set_ui(state_.under);
  hold_top = state_.outer;
}
