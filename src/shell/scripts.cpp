// The scripts of the room on show (the Scripts menu, and Return on the
// object list): a dialog lists the room's entry, exit and local scripts, or
// the verbs of the selected object, and shows the one chosen in the text
// view; and "Script Bytes" of the Options menu.
#include <cstdio>
#include <string>
#include <vector>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/ui.h"
#include "rooms/room.h"
#include "rooms/status.h"
#include "scripts/tables.h"
#include "shell/internal.h"
#include "viewers/script_view.h"

int scripts_room = -1;
int scripts_object = -1;
bool script_on_show = false;

#define TXT(s) const_cast<char*>(s)

namespace {

// The scripts the dialog offers, their lines, and its title.
std::vector<ScriptRef> choice;
std::vector<std::string> lines;
char title[2 * INFO_TEXT_SIZE];
// The id of the room script shown last from the dialog.
std::string last_shown;

char* choice_getter(int index, int* list_size) {
  if (index < 0) {
    if (list_size) *list_size = (int)lines.size();
    return nullptr;
  }
  return index < (int)lines.size() ? const_cast<char*>(lines[(size_t)index].c_str()) : nullptr;
}

// The dialog's list: a double click, Return or Space shows the script
// chosen.
int choice_list_proc(int msg, DIALOG* d, int c) {
  if (msg == MSG_CHAR) {
    const int k = c >> 8;
    if (k == KEY_ENTER || k == KEY_ENTER_PAD || k == KEY_SPACE) return D_CLOSE | D_USED_CHAR;
  }
  const int ret = d_list_proc(msg, d, c);
  if (msg == MSG_DCLICK) {
    wait_buttons_up();
    return ret | D_CLOSE;
  }
  return ret;
}

enum { BOX, TITLE, LIST, SHOW, CANCEL };
DIALOG scripts_dialog[] = {
    // proc, x, y, w, h, fg, bg, key, flags, d1, d2, dp, dp2, dp3
    {closing_box_proc, 0, 0, 440, 280, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {d_text_proc, 12, 10, 416, 16, 0, 0, 0, 0, 0, 0, title, nullptr, nullptr},
    {choice_list_proc, 12, 32, 416, 196, 0, 0, 0, 0, 0, 0, (void*)choice_getter, nullptr, nullptr},
    {d_button_proc, 116, 240, 96, 24, 0, 0, 0, D_EXIT, 0, 0, TXT("Show"), nullptr, nullptr},
    {d_button_proc, 228, 240, 96, 24, 0, 0, 0, D_EXIT, 0, 0, TXT("Cancel"), nullptr, nullptr},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr}};

bool scripts_known() {
  return scripts_room >= 0 && scripts_room < (int)resource_count && instruction_set(generation);
}

// The object of the Scripts menu, or nullptr.
const ObjectRecord* chosen_object() {
  if (!scripts_known() || scripts_object < 0 || scripts_object >= (int)room.numobjs ||
      scripts_object >= MAX_OBJECTS)
    return nullptr;
  return &room.objs[scripts_object];
}

// Lists `scripts` under `heading` and shows the one chosen; `none` is the
// alert of an empty list.
int choose_script(std::vector<ScriptRef> scripts, const std::string& heading, const std::string& none) {
  sync_to_view();
  if (scripts.empty()) {
    ui_alert(none.c_str(), nullptr, nullptr, "OK");
    return D_REDRAW;
  }
  choice = std::move(scripts);
  lines.clear();
  int start = 0;
  for (size_t i = 0; i < choice.size(); i++) {
    lines.push_back(script_choice_line(choice[i]));
    if (choice[i].id == last_shown) start = (int)i;
  }
  status_shown(heading.c_str(), font, scripts_dialog[TITLE].w, title, sizeof title);
  static bool placed = false;
  if (!placed) {
    set_dialog_color(scripts_dialog, 0, makecol(255, 255, 255));
    centre_dialog(scripts_dialog);
    placed = true;
  }
  DIALOG& list = scripts_dialog[LIST];
  list.d1 = start;
  const int rows = (list.h - 4) / text_height(font);
  list.d2 = start >= rows ? start - rows + 1 : 0;
  const int closed = modal_dialog(scripts_dialog, LIST);
  const int k = list.d1;
  if ((closed == LIST || closed == SHOW) && k >= 0 && k < (int)choice.size()) {
    const ScriptRef s = choice[(size_t)k];
    if (view_room_script(s)) {
      last_shown = s.id;
      script_on_show = true;
    }
  }
  sync_from_view();
  return D_REDRAW;
}

}  // namespace

bool room_scripts_known() { return scripts_known(); }
bool object_scripts_known() { return chosen_object() != nullptr; }

int room_scripts_cmd() {
  if (!scripts_known()) return D_O_K;
  char room_title[32];
  snprintf(room_title, sizeof room_title, "Room #%.3u", (unsigned)resource_list[scripts_room].room);
  return choose_script(room_script_choice(scripts_room, -1), std::string("Scripts of ") + room_title,
                       std::string(room_title) + " has no scripts");
}

int object_scripts_cmd() {
  const ObjectRecord* o = chosen_object();
  if (!o) return D_O_K;
  // The room's objects of one number are paired in turn with its code
  // blocks of that number: the second object 17 lists the second block's
  // verbs, its title says "#2".
  int repeat = 1;
  for (int k = 0; k < scripts_object; k++)
    if (room.objs[k].id == o->id) repeat++;
  char number[32];
  snprintf(number, sizeof number, "Object #%.3u", (unsigned)o->id);
  const std::string object_title = repeat > 1 ? number + std::string(" #") + std::to_string(repeat) : number;
  return choose_script(room_script_choice(scripts_room, o->id, repeat),
                       "Scripts of " + object_title + " " + o->name, object_title + " has no scripts");
}

int script_bytes_cmd() {
  sync_to_view();
  view.script_bytes = !view.script_bytes;
  int ret = D_O_K;
  if (script_on_show) {
    view_script_again();
    ret = D_REDRAW;
  }
  sync_from_view();
  return ret;
}
