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
  return ui_wait_next() ? UI_NEXT : UI_STOP;
}
