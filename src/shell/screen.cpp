// The main screen: its ten elements and menus, the two small dialogs, the
// mirror between the core's screen state and the dialog, start-up, the
// dialog loop and shut-down.
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/sound_setup.h"
#include "platform/ui.h"
#include "rooms/status.h"
#include "shell/internal.h"
#include "shell/shell.h"
#include "viewers/cdaudio.h"
#include "viewers/dat.h"
#include "viewers/sound.h"

// ---- menus -----------------------------------------------------------------

#define TXT(s) const_cast<char*>(s)
#define LANG_DP(code) reinterpret_cast<void*>(static_cast<intptr_t>(code))

MENU file_menu[] = {
    {TXT("&Load Lucasarts File"), load_cmd, nullptr, 0, nullptr},
    {TXT("Save &Background Image"), save_background, nullptr, 0, nullptr},
    {TXT("Save &Object Image"), save_object, nullptr, 0, nullptr},
    {TXT("&Quit"), quit_proc, nullptr, 0, nullptr},
    {nullptr, nullptr, nullptr, 0, nullptr}};

MENU options_menu[] = {
    {TXT("Show &Walking Boxes"), walk_box, nullptr, D_DISABLED, nullptr},
    {TXT("&C64 Palette"), c64_pal, nullptr, D_DISABLED, nullptr},
    {TXT("Show &Mask"), show_mask, nullptr, D_DISABLED, nullptr},
    {TXT("Script &Bytes"), script_bytes_cmd, nullptr, 0, nullptr},
    {TXT("&Set Mouse Speed"), set_mspeed, nullptr, 0, nullptr},
    {nullptr, nullptr, nullptr, 0, nullptr}};

// The scripts of the room on show: its entry, exit and local scripts, and
// the verbs of the object selected in its object list.
MENU scripts_menu[] = {
    {TXT("&Room Scripts"), room_scripts_cmd, nullptr, D_DISABLED, nullptr},
    {TXT("&Object Scripts"), object_scripts_cmd, nullptr, D_DISABLED, nullptr},
    {nullptr, nullptr, nullptr, 0, nullptr}};

MENU lang_menu[] = {
    {TXT("&Common"), set_lang, nullptr, D_SELECTED, LANG_DP(0)},
    {TXT("&Japanese"), set_lang, nullptr, 0, LANG_DP(4)},
    {TXT("&Hebrew"), set_lang, nullptr, 0, LANG_DP(7)},
    {TXT("&Spanish"), set_lang, nullptr, 0, LANG_DP(3)},
    {TXT("&Italian"), set_lang, nullptr, 0, LANG_DP(3)},
    {TXT("&German"), set_lang, nullptr, 0, LANG_DP(2)},
    {TXT("&French"), set_lang, nullptr, 0, LANG_DP(1)},
    {nullptr, nullptr, nullptr, 0, nullptr}};

MENU about_menu[] = {
    {TXT("KORVANE " KV_VERSION), nullptr, nullptr, 0, nullptr},
    {TXT("Viewer and extractor of adventure game resources"), nullptr, nullptr, 0, nullptr},
    {TXT("Keys and mouse: see korvane(1)"), nullptr, nullptr, 0, nullptr},
    {nullptr, nullptr, nullptr, 0, nullptr}};

MENU menu_bar[] = {{TXT("&File"), nullptr, file_menu, 0, nullptr},
                   {TXT("&Options"), nullptr, options_menu, 0, nullptr},
                   {TXT("&Scripts"), nullptr, scripts_menu, 0, nullptr},
                   {TXT("&Game Language"), nullptr, lang_menu, 0, nullptr},
                   {TXT("&About"), nullptr, about_menu, 0, nullptr},
                   {nullptr, nullptr, nullptr, 0, nullptr}};

signed char lang = 0;

// ---- ending modal waits when the window closes -----------------------------

// The window's close button sets close_requested. Every dialog that waits for
// the user then closes at its next idle moment, as if cancelled: the two
// small dialogs through their box, and Allegro's own alerts and file selector
// through the frame they draw with gui_shadow_box_proc, which start-up points
// at closing_shadow_box_proc. The same frames show what the dialog drew
// (they are the first element of each dialog and see its idle moments) and
// keep the pointer on the screen.
static int close_if_closing(int msg, int ret) {
  if (msg == MSG_START) pointer_back();
  if (msg == MSG_IDLE) present_soon();
  return msg == MSG_IDLE && close_requested ? ret | D_CLOSE : ret;
}

int closing_box_proc(int msg, DIALOG* d, int c) {
  return close_if_closing(msg, d_box_proc(msg, d, c));
}

static int closing_shadow_box_proc(int msg, DIALOG* d, int c) {
  return close_if_closing(msg, d_shadow_box_proc(msg, d, c));
}

// ---- the main screen -------------------------------------------------------

// Allegro's list procedures want a callback that returns char*; the
// catalogue's returns const text that the list only reads.
static char* resource_getter(int index, int* list_size) {
  return const_cast<char*>(list_getter(index, list_size));
}
char* obj_getter(int index, int* list_size);

// The status line: a d_text_proc that draws only as much of the status text
// as fits the element's width, so that a long text never runs past its box.
static int status_proc(int msg, DIALOG* d, int c) {
  if (msg != MSG_DRAW || !d->dp) return d_text_proc(msg, d, c);
  static char shown[2 * INFO_TEXT_SIZE];
  status_shown((const char*)d->dp, d->dp2 ? (const FONT*)d->dp2 : font, d->w, shown,
               sizeof shown);
  DIALOG cut = *d;
  cut.dp = shown;
  return d_text_proc(msg, &cut, c);
}

// The menu bar. Allegro's menu leaves a title highlighted when its menu was
// left with Esc (the bar stays armed until the pointer leaves it) and while
// a command of the menu runs: the bar is drawn plain again when the menu
// ends (the bar loses the mouse) and after an Esc in a menu (see
// shell_run), and before a dialog opens (menu_plain).
static bool menu_armed = false;
static volatile int menu_escape = 0;

// A press that reaches the dialog together with the pointer's arrival on the
// bar brings the bar MSG_GOTMOUSE and then MSG_CLICK in the same pass of the
// dialog loop; Allegro's menu starts a menu for each, and the first is lost
// with the copy of the screen it saved. The menu the arrival started takes
// the press itself.
static int menu_bar_proc(int msg, DIALOG* d, int c) {
  if (msg == MSG_CLICK && menu_armed) return D_O_K;
  int ret = d_menu_proc(msg, d, c);
  if (msg == MSG_GOTMOUSE || msg == MSG_CLICK || msg == MSG_XCHAR) menu_armed = true;
  if (msg == MSG_LOSTMOUSE) {
    menu_armed = false;
    d_menu_proc(MSG_DRAW, d, 0);
  }
  return ret;
}

static void menu_plain() {
  if (!dialog_running) return;
  d_menu_proc(MSG_DRAW, &main_screen[EL_MENU], 0);
  present();
}

static void note_escape(int scancode) {
  if (scancode == KEY_ESC) menu_escape = 1;
}

DIALOG main_screen[] = {
    // proc, x, y, w, h, fg, bg, key, flags, d1, d2, dp, dp2, dp3
    {d_clear_proc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {menu_bar_proc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, menu_bar, nullptr, nullptr},
    {d_textbox_proc, 432, 50, 320, 200, 0, 0, 0, D_HIDDEN | D_SELECTED, 0, 0, nullptr, nullptr,
     nullptr},
    {my_bitmap_proc, 432, 50, 320, 200, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {d_slider_proc, 442, 258, 300, 30, 0, 0, 0, D_HIDDEN, 640, 0, nullptr, nullptr, nullptr},
    {my_list_proc, 52, 50, 304, 200, 0, 0, 0, 0, 0, 0, (void*)resource_getter, nullptr, nullptr},
    {d_bitmap_proc, 432, 300, 320, 200, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {obj_list_proc, 52, 300, 304, 200, 0, 0, 0, D_HIDDEN, 0, 0, (void*)obj_getter, nullptr,
     nullptr},
    {d_box_proc, 30, 24, 740, 14, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {status_proc, 33, 27, 736, 8, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr}};

DIALOG_PLAYER* player = nullptr;

// ---- the two small dialogs -------------------------------------------------

char xspeed[FIELD_SIZE] = "2", yspeed[FIELD_SIZE] = "2";
char roomcol1[FIELD_SIZE] = "0", roomcol2[FIELD_SIZE] = "0";

// The seven elements of a two-field dialog: the box, two lines of a label and
// its one-character field, and OK. The box is a d_box_proc that also closes
// the dialog when the window is closing.
#define TWO_FIELD_DIALOG(label1, field1, label2, field2)                                   \
  {{closing_box_proc, 0, 0, 200, 100, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr},        \
   {d_text_proc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, TXT(label1), nullptr, nullptr},             \
   {d_edit_proc, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, field1, nullptr, nullptr},                  \
   {d_text_proc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, TXT(label2), nullptr, nullptr},             \
   {d_edit_proc, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, field2, nullptr, nullptr},                  \
   {d_button_proc, 0, 0, 0, 0, 0, 0, 0, D_EXIT, 0, 0, TXT("OK"), nullptr, nullptr},        \
   {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr}}

DIALOG mouse_speed[] = TWO_FIELD_DIALOG("Mouse X Speed:", xspeed, "Mouse Y Speed:", yspeed);
DIALOG room_col[] =
    TWO_FIELD_DIALOG("Room Color 1 (0-F): ", roomcol1, "Room Color 2 (0-F): ", roomcol2);

void fixtwovar(DIALOG* d) {
  const int th = text_height(font);
  for (int i = 1; i <= 3; i += 2) {
    d[i].w = text_length(font, (const char*)d[i].dp);
    d[i].h = th;
    d[i + 1].w = 2 * text_length(font, (const char*)d[i + 1].dp);
    d[i + 1].h = th;
  }
  for (int i = 1; i <= 3; i += 2) {
    d[i].x = d[0].w / 2 - (d[i].w + d[i + 1].w + 16) / 2;
    d[i].y = th * (i - 1) + d[0].h / 2 - (d[i].h + d[i + 1].h);
  }
  for (int i = 2; i <= 4; i += 2) {
    d[i].x = d[i - 1].x + d[i - 1].w + 16;
    d[i].y = d[i - 1].y;
  }
  d[5].w = text_length(font, "OK") + 4;
  d[5].h = th;
  d[5].x = d[0].w / 2 - d[5].w / 2;
  d[5].y = d[0].h - d[5].h - 8;
}

// ---- the mirror ------------------------------------------------------------

int shown_room = -1;
volatile int close_requested = 0;
bool dialog_running = false;

static void set_flag(int* flags, int bit, bool on) {
  if (on)
    *flags |= bit;
  else
    *flags &= ~bit;
}

void sync_to_view() {
  for (int n = 0; n < EL_COUNT; n++) {
    ElementState& e = view.el[n];
    const DIALOG& d = main_screen[n];
    e.hidden = (d.flags & D_HIDDEN) != 0;
    e.gotfocus = (d.flags & D_GOTFOCUS) != 0;
    e.d1 = d.d1;
    e.d2 = d.d2;
  }
}

static void sync_option(MENU* item, const RoomOption& o) {
  set_flag(&item->flags, D_DISABLED, !o.enabled);
  set_flag(&item->flags, D_SELECTED, o.checked);
}

void sync_from_view() {
  for (int n = 0; n < EL_COUNT; n++) {
    const ElementState& e = view.el[n];
    DIALOG& d = main_screen[n];
    set_flag(&d.flags, D_HIDDEN, e.hidden);
    d.d1 = e.d1;
    d.d2 = e.d2;
  }
  // The room view always shows the top of the room bitmap.
  main_screen[EL_ROOM].d2 = 0;
  sync_option(&options_menu[0], view.walkboxes);
  sync_option(&options_menu[1], view.c64);
  sync_option(&options_menu[2], view.mask);
  set_flag(&options_menu[3].flags, D_SELECTED, view.script_bytes);
  set_flag(&scripts_menu[0].flags, D_DISABLED, !room_scripts_known());
  set_flag(&scripts_menu[1].flags, D_DISABLED, !object_scripts_known());
  // The text view shows a listing the script viewer holds, or the text
  // buffer; listings wrap their long lines at blanks, other texts (bytes
  // shown as text) anywhere.
  DIALOG& text = main_screen[EL_TEXT];
  text.dp = view.text_shown ? const_cast<char*>(view.text_shown) : view.scr_text;
  set_flag(&text.flags, D_SELECTED, !view.text_shown);
}

// ---- the seam --------------------------------------------------------------

// While a dialog is open its keys go to it whatever the pointer does: the
// GUI's keyboard focus follows the pointer (gui_mouse_focus), and an alert
// whose button the pointer has left would ignore Return and Space. The
// menu bar is drawn plain first, so that no title stays highlighted while
// its command's dialog is open.
struct Modal {
  int focus = gui_mouse_focus;
  Modal() {
    menu_plain();
    gui_mouse_focus = FALSE;
  }
  ~Modal() { gui_mouse_focus = focus; }
};

// An alert that the window's closing ends answers its last button, the one
// that cancels ("No", "Cancel", or the only one); once the window is closing
// no alert opens.
static int window_alert(const char* l1, const char* l2, const char* l3, const char* b1,
                        const char* b2, const char* b3) {
  if (!screen) return 1;
  const int cancel = b3 ? 3 : b2 ? 2 : 1;
  if (close_requested) return cancel;
  Modal modal;
  int answer = b3 ? alert3(l1, l2, l3, b1, b2, b3, 0, 0, 0) : alert(l1, l2, l3, b1, b2, 0, 0);
  present();
  return close_requested ? cancel : answer;
}

// A file selector that the window's closing ends counts as cancelled.
static int window_file_select(const char* message, char* path, size_t size, const char* ext) {
  if (!screen || size < 2 || close_requested) return 0;
  // Allegro's selector takes its buffer size as an int.
  int n = size > 0x7FFFFFF ? 0x7FFFFFF : (int)size;
  Modal modal;
  int ok = file_select_ex(message, path, ext, n, 560, 420) != 0;
  present();
  return ok && !close_requested;
}

int modal_dialog(DIALOG* d, int focus) {
  Modal modal;
  int closed = popup_dialog(d, focus);
  present();
  return close_requested ? -1 : closed;
}

// The partial redraw: the marked elements are repainted, every hidden one
// but the text view (which shares the room view's place) is filled with
// grey, all with the mouse pointer hidden.
static void window_redraw(unsigned flags) {
  sync_from_view();
  if (!dialog_running || !screen) return;
  for (int n = 0; n < EL_COUNT; n++) {
    DIALOG& d = main_screen[n];
    if (d.flags & D_HIDDEN) {
      if (n != EL_TEXT) rectfill(frame_bitmap(), d.x, d.y, d.x + d.w, d.y + d.h, main_screen[0].bg);
    } else if (flags & (1u << n)) {
      object_message(&d, MSG_DRAW, 0);
    }
  }
  present();
}

// The dialogs read the buttons and the pointer's place when their loops come
// round, while Allegro's X11 driver takes the window's events in batches
// (every 10 ms, later on a busy machine): a press, a release, the next
// press and the moves between them can all have happened by the time a
// dialog looks, and the dialogs would see only how things ended: a quick
// click not at all, a release where the pointer moved on to (menus take an
// item, and buttons their click, where the button comes up), a release and
// the next press as one long press (a menu then took the second click for
// the end of the first and stayed open).
//
// So the mouse driver's callback, which sees every event as it comes with
// the pointer where it was then, queues each change of the buttons with its
// place, and the GUI's thread is shown them one after the other: each for
// at least SHOWN_READS of its reads and SHOWN_MS (Allegro reads the buttons
// more than once while it takes a click: the dialog loop to find it, a
// button's own loop until the release, the menu twice in each pass), with
// the pointer at the change's place. Once the queue is empty the buttons
// read as the last change left them, and the pointer where it is. Allegro's double-click timer reads the
// buttons from its own thread: it sees what the GUI's thread is shown, and
// moves nothing on.
enum { SHOWN_MS = 40, SHOWN_READS = 4, QUEUED = 16 };
struct ButtonChange {
  int buttons, x, y;
};
static std::mutex change_lock;  // the queue and what is shown
static ButtonChange changes[QUEUED];
static unsigned changes_in = 0, changes_out = 0;  // counts; the queue is [out, in)
static bool showing = false;                      // the change last taken is still being shown
static ButtonChange shown = {0, 0, 0};            // the change last taken from the queue
// Every press counted, and the buttons of the last one: the costume viewer
// waits for a press made after a given moment.
static volatile int press_serial = 0;
static volatile int last_press = 0;

static void note_buttons(int flags) {
  const int down = MOUSE_FLAG_LEFT_DOWN | MOUSE_FLAG_RIGHT_DOWN | MOUSE_FLAG_MIDDLE_DOWN;
  const int up = MOUSE_FLAG_LEFT_UP | MOUSE_FLAG_RIGHT_UP | MOUSE_FLAG_MIDDLE_UP;
  if (!(flags & (down | up))) return;
  {
    std::lock_guard<std::mutex> guard(change_lock);
    // A full queue gives up its oldest change: the GUI has not read the
    // buttons for a long while, and what came last matters most.
    if (changes_in - changes_out == QUEUED) changes_out++;
    changes[changes_in % QUEUED] = {mouse_b, mouse_x, mouse_y};
    changes_in++;
  }
  // Counted once queued: the costume viewer, which takes a press by its
  // count, then waits for its release through the queue.
  if (flags & down) {
    int b = 0;
    if (flags & MOUSE_FLAG_LEFT_DOWN) b |= 1;
    if (flags & MOUSE_FLAG_RIGHT_DOWN) b |= 2;
    if (flags & MOUSE_FLAG_MIDDLE_DOWN) b |= 4;
    __atomic_store_n(&last_press, b, __ATOMIC_SEQ_CST);
    __atomic_add_fetch(&press_serial, 1, __ATOMIC_SEQ_CST);
  }
}

static std::thread::id gui_thread;

static int shown_mouse_b() {
  using Clock = std::chrono::steady_clock;
  static Clock::time_point since;  // when the change on show was first shown
  static int reads = 0;            // GUI reads of it
  std::lock_guard<std::mutex> guard(change_lock);
  if (std::this_thread::get_id() == gui_thread) {
    const Clock::time_point now = Clock::now();
    if (showing && reads >= SHOWN_READS && now - since >= std::chrono::milliseconds(SHOWN_MS)) showing = false;
    if (!showing && changes_out != changes_in) {
      shown = changes[changes_out % QUEUED];
      changes_out++;
      showing = true;
      since = now;
      reads = 0;
    }
    if (showing) reads++;
  }
  // Once shown, the last change stands for the buttons as they are (Allegro
  // sets its own copy just before the callback queues the change: reading
  // that would show the change twice).
  return shown.buttons;
}

// Keys typed while the dialogs are still shown button changes that have
// already happened wait until those have been shown: Allegro's menu empties
// the key buffer each time it reads a button down, and so dropped an Esc
// typed just after a click that it took late. The keyboard driver's
// callback holds such keys back, and a timer puts them into the buffer in
// their order once the dialogs have caught up, or after HELD_MS whatever
// the dialogs do (a view that reads no buttons).
enum { HELD_KEYS = 32, HELD_MS = 500 };
struct HeldKey {
  int key, scancode;
};
static HeldKey held_keys[HELD_KEYS];
static int held_count = 0;                              // under change_lock
static std::chrono::steady_clock::time_point held_since;  // the first one's arrival
static thread_local bool putting_back = false;          // a held key on its way into the buffer

// Under change_lock: whether the dialogs have still to be shown a change of
// the buttons, or are shown one that is no longer so.
static bool dialogs_behind() { return changes_out != changes_in || (showing && shown.buttons != mouse_b); }

static int hold_key(int key, int* scancode) {
  if (putting_back) return key;
  std::lock_guard<std::mutex> guard(change_lock);
  // A key behind held ones waits too, so that none overtakes another; a
  // full store lets keys through as they come.
  if ((held_count == 0 && !dialogs_behind()) || held_count == HELD_KEYS) return key;
  if (held_count == 0) held_since = std::chrono::steady_clock::now();
  held_keys[held_count++] = {key, *scancode};
  *scancode = 0;
  return 0;  // with no scancode: not added to the buffer
}

static void put_back_keys() {
  HeldKey out[HELD_KEYS];
  int n = 0;
  {
    std::lock_guard<std::mutex> guard(change_lock);
    if (held_count == 0) return;
    if (dialogs_behind() && std::chrono::steady_clock::now() - held_since < std::chrono::milliseconds(HELD_MS))
      return;
    n = held_count;
    memcpy(out, held_keys, sizeof(HeldKey) * (size_t)n);
    held_count = 0;
  }
  putting_back = true;
  for (int i = 0; i < n; i++) simulate_ukeypress(out[i].key, out[i].scancode);
  putting_back = false;
}

// Lets go of every change queued, for a wait until the buttons are up: it
// has nothing to take in between. The buttons as the last change left them.
static int settled_mouse_b() {
  std::lock_guard<std::mutex> guard(change_lock);
  if (changes_out != changes_in) shown = changes[(changes_in - 1) % QUEUED];
  changes_out = changes_in;
  showing = false;
  return shown.buttons;
}

// The pointer's place for the dialogs: that of the change on show, else of
// the next one queued (a dialog may look at the pointer before it reads the
// buttons that changed there), else where it is.
static void shown_place(int* x, int* y) {
  std::lock_guard<std::mutex> guard(change_lock);
  const ButtonChange* c = showing ? &shown : changes_out != changes_in ? &changes[changes_out % QUEUED] : nullptr;
  *x = c ? c->x : mouse_x;
  *y = c ? c->y : mouse_y;
}

static int shown_mouse_x() {
  int x, y;
  shown_place(&x, &y);
  return x;
}

static int shown_mouse_y() {
  int x, y;
  shown_place(&x, &y);
  return y;
}

static bool quit_waiting() { return close_requested != 0; }

void wait_buttons_up() {
  while (settled_mouse_b() && !quit_waiting()) rest(1);
}

// The presses the viewer has seen (or that came before it started).
static int presses_seen = 0;
static bool keys_cleared = false;

void viewer_started() {
  presses_seen = __atomic_load_n(&press_serial, __ATOMIC_SEQ_CST);
  keys_cleared = false;
}

// What a key means to a viewer that waits.
static int key_input(int scancode) {
  switch (scancode) {
    case KEY_ESC: return UI_STOP;
    case KEY_TAB: return UI_MODE;
    case KEY_SPACE: return UI_PLAY;
    case KEY_LEFT: return UI_LEFT;
    case KEY_RIGHT: return UI_RIGHT;
    case KEY_UP: return UI_UP;
    case KEY_DOWN: return UI_DOWN;
    case KEY_STOP: return UI_STEP;
    case KEY_COMMA: return UI_BACK;
    default: return UI_KEY;
  }
}

// While a viewer waits: the left button goes on, the right button stops,
// each key is told by key_input; after timeout_ms (-1: none) the wait ends
// with UI_TIME. Only a press made after the last one seen counts (the
// press of the double click that started the viewer does not), and it is
// let go of before the viewer goes on: a click that ends the viewer is not
// left for the list. Keys typed before the viewer started are dropped.
static int window_wait_input(int timeout_ms) {
  if (!dialog_running) return UI_NEXT;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  if (!keys_cleared) {
    clear_keybuf();
    keys_cleared = true;
  }
  wait_buttons_up();
  for (;;) {
    if (quit_waiting()) return UI_STOP;
    if (keyboard_needs_poll()) poll_keyboard();
    if (mouse_needs_poll()) poll_mouse();
    const int serial = __atomic_load_n(&press_serial, __ATOMIC_SEQ_CST);
    if (serial != presses_seen) {
      presses_seen = serial;
      const int b = __atomic_load_n(&last_press, __ATOMIC_SEQ_CST);
      wait_buttons_up();
      clear_keybuf();
      return b & 2 ? UI_STOP : UI_NEXT;
    }
    if (keypressed()) return key_input(readkey() >> 8);
    if (timeout_ms >= 0 && Clock::now() >= until) return UI_TIME;
    rest(1);
  }
}

// Between two pictures of a viewer that knows only going on and stopping.
static int window_wait_next() { return window_wait_input(-1) != UI_STOP; }

static const UiOps window_ops = {window_alert, window_file_select, window_redraw, window_wait_next,
                                 window_wait_input};

const UiOps* window_ui() { return &window_ops; }

// ---- start-up and shut-down ------------------------------------------------

int quit_proc() { return D_CLOSE; }

// Allegro's own font, put back before the datafile's is unloaded.
static FONT* default_font = nullptr;

static void close_button() { close_requested = 1; }

static void usage(FILE* out) {
  fprintf(out,
          "usage: korvane [PATH]\n"
          "Opens the KORVANE window; PATH (a game directory or any file in it) is\n"
          "loaded at start-up as if chosen with File > Load Lucasarts File.\n"
          "  -h, --help     show this help and exit\n"
          "  -V, --version  show the version and exit\n");
}

static bool start_allegro(const char* argv0) {
  // Allegro's text format is chosen before Allegro starts: names of every
  // language are UTF-8.
  set_uformat(U_UTF8);
  // Desktops match the window to its desktop entry by its class, which
  // Allegro gives the window it makes when it starts.
  set_x_class("korvane");
  if (install_allegro(SYSTEM_AUTODETECT, &errno, atexit) != 0) {
    fprintf(stderr, "korvane: no display to open the window on (%s)\n",
            allegro_error[0] ? allegro_error : "Allegro could not start");
    return false;
  }
  install_keyboard();
  keyboard_lowlevel_callback = note_escape;
  install_timer();
  sound_setup(argv0);
  set_color_depth(16);
  set_window_title("KORVANE");
  if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 800, 600, 0, 0) != 0 &&
      set_gfx_mode(GFX_AUTODETECT, 800, 600, 0, 0) != 0) {
    fprintf(stderr, "korvane: cannot open an 800 x 600 window in 16-bit colour: %s\n",
            allegro_error);
    allegro_exit();
    return false;
  }
  if (!frame_start()) {
    fprintf(stderr, "korvane: cannot make the window's drawing buffer\n");
    allegro_exit();
    return false;
  }
  set_window_title("KORVANE");
  set_close_button_callback(close_button);
  gui_shadow_box_proc = closing_shadow_box_proc;
  // The mouse once the window has its size: the X11 driver follows the
  // pointer by its motion within the mouse range, which set before the
  // graphics mode would be the start-up window's 320 x 200.
  install_mouse();
  gui_thread = std::this_thread::get_id();
  mouse_callback = note_buttons;
  gui_mouse_b = shown_mouse_b;
  gui_mouse_x = shown_mouse_x;
  gui_mouse_y = shown_mouse_y;
  keyboard_ucallback = hold_key;
  install_int(put_back_keys, 5);
  // The start-up alerts come before the main screen: the pointer shows
  // for them too.
  pointer_show(true);
  return true;
}

int shell_start(int argc, char** argv) {
  const char* path = nullptr;
  bool options_done = false;  // after "--" every argument is a path
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    if (!options_done && a[0] == '-' && a[1] != 0) {
      if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
        usage(stdout);
        return 0;
      }
      if (!strcmp(a, "--version") || !strcmp(a, "-V")) {
        printf("korvane " KV_VERSION "\n");
        return 0;
      }
      if (!strcmp(a, "--")) {
        options_done = true;
        continue;
      }
      fprintf(stderr, "korvane: unknown option %s\n", a);
      usage(stderr);
      return 2;
    }
    if (path) {
      fprintf(stderr, "korvane: only one PATH may be given\n");
      usage(stderr);
      return 2;
    }
    path = a;
  }

  if (!start_allegro(argc > 0 ? argv[0] : "korvane")) return 1;
  if (core_init() != 0) {
    frame_end();
    allegro_exit();
    fprintf(stderr, "korvane: cannot make the room and picture bitmaps\n");
    return 1;
  }
  set_ui(window_ui());
  set_sound_ops(window_sound_ops());
  unknown_names_directory = true;

  int dat = load_datafile_once();
  if (cd_init() < 0) ui_alert("CD Audio error!", nullptr, nullptr, "OK");
  if (dat != 0) {
    ui_alert("KORVANE.DAT", "not found!", "", "OK");
    cd_exit();
    set_sound_ops(nullptr);
    set_ui(nullptr);
    core_exit();
    pointer_show(false);
    frame_end();
    allegro_exit();
    return 1;
  }
  default_font = font;
  font = dat_font();
  main_screen[EL_STATUS].h = text_height(font);
  main_screen[EL_STATUSBOX].h = text_height(font) + 6;
  main_screen[EL_STATUS].dp = view.info_text;
  main_screen[EL_TEXT].dp = view.scr_text;

  const int white = makecol(255, 255, 255), grey = makecol(127, 127, 127),
            black = makecol(0, 0, 0);
  set_dialog_color(mouse_speed, 0, white);
  set_dialog_color(room_col, 0, white);
  fixtwovar(mouse_speed);
  fixtwovar(room_col);
  centre_dialog(mouse_speed);
  centre_dialog(room_col);

  gui_fg_color = 0;
  gui_bg_color = white;
  const int order[] = {0, 1, 3, 4, 5, 6, 7, 8, 9, 2};
  const int colours[] = {grey, black, grey, grey, white, grey, white, white, white, white};
  for (int k = 0; k < 10; k++) main_screen[order[k]].bg = colours[k];

  clear_to_color(background, main_screen[EL_ROOM].bg);
  main_screen[EL_ROOM].dp = background;
  clear_to_color(objpict, main_screen[EL_PICT].bg);
  main_screen[EL_PICT].dp = objpict;

  sync_to_view();
  pointer_show(true);
  player = init_dialog(main_screen, -1);
  dialog_running = true;
  if (path) {
    // The first pass of the loop paints the screen, so that an alert of the
    // loading has the main screen behind it.
    update_dialog(player);
    present();
    if (load_game(path)) update_title();
    sync_from_view();
    player->res |= D_REDRAW;
  }
  return -1;
}

void update_title() {
  if (version == 0) {
    set_window_title("KORVANE");
    return;
  }
  // The game directory without its closing '/'.
  char dir[KV_PATH];
  snprintf(dir, sizeof dir, "%s", game_dir);
  size_t n = strlen(dir);
  if (n > 1 && dir[n - 1] == '/') dir[n - 1] = 0;
  char title[KV_PATH + 64];
  snprintf(title, sizeof title, "KORVANE - %s (file version %d)", dir, (int)version);
  set_window_title(title);
}

// The keys go to the element under the pointer when it takes keys (the two
// lists, the text view, the slider); over anything else, or over nothing,
// they stay with the element that had them. Allegro's own rule
// (gui_mouse_focus) takes them from every element as soon as the pointer
// rests on none, so that after an alert, whose button lies over no element,
// the keys went nowhere, or to a view that had just been replaced.
static void give_focus(int n) {
  const int old = player->focus_obj;
  if (old == n) return;
  if (old >= 0) {
    if (object_message(&main_screen[old], MSG_LOSTFOCUS, 0) & D_WANTFOCUS) return;
    main_screen[old].flags &= ~D_GOTFOCUS;
  }
  player->focus_obj = n;
  main_screen[n].flags |= D_GOTFOCUS;
  object_message(&main_screen[n], MSG_GOTFOCUS, 0);
  // The lists draw their focus.
  if (old >= 0) object_message(&main_screen[old], MSG_DRAW, 0);
  object_message(&main_screen[n], MSG_DRAW, 0);
}

static void follow_pointer_focus() {
  // Where the pointer is now, not where the last click was made (which the
  // dialogs read for a while after it): a click gives the keys to what it
  // hit by itself.
  const int x = mouse_x, y = mouse_y;
  for (int n : {EL_LIST, EL_OBJLIST, EL_TEXT, EL_SLIDER}) {
    DIALOG& d = main_screen[n];
    if ((d.flags & (D_HIDDEN | D_DISABLED)) || x < d.x || x >= d.x + d.w || y < d.y || y >= d.y + d.h)
      continue;
    give_focus(n);
    return;
  }
  // An element that has been hidden (a view replaced by another) leaves the
  // keys to the resource list.
  const int f = player->focus_obj;
  if (f >= 0 && f != EL_MENU && (main_screen[f].flags & D_HIDDEN)) give_focus(EL_LIST);
}

int shell_run() {
  gui_mouse_focus = FALSE;
  while (!close_requested) {
    // While a menu is open the keys are the menu's, and a list given the
    // focus would draw itself over the part of the menu that lies above it.
    if (!menu_armed) follow_pointer_focus();
    if (!update_dialog(player)) break;
    // An Esc in a menu closes it but leaves the bar armed with its title
    // highlighted: once the menu has read the key, the bar is drawn plain.
    if (menu_escape && !keypressed()) {
      menu_escape = 0;
      if (menu_armed) d_menu_proc(MSG_DRAW, &main_screen[EL_MENU], 0);
    }
    present_soon();
    rest(1);
  }
  shutdown_dialog(player);
  player = nullptr;
  dialog_running = false;
  pointer_show(false);
  cd_exit();
  set_sound_ops(nullptr);
  set_ui(nullptr);
  core_exit();
  font = default_font;
  unload_datafile_once();
  frame_end();
  allegro_exit();
  return 0;
}
