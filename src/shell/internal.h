// What the window's modules share: the main screen and its menus, the two
// small dialogs, the mirror between the core's screen state and the Allegro
// dialog, and the element procedures and menu commands.
#pragma once
#include <allegro.h>

#include <cstddef>

struct UiOps;

extern DIALOG main_screen[];
extern MENU menu_bar[];
extern MENU file_menu[];
extern MENU options_menu[];
extern MENU scripts_menu[];
extern MENU lang_menu[];
extern MENU about_menu[];
extern DIALOG mouse_speed[];
extern DIALOG room_col[];
extern DIALOG_PLAYER* player;

// The one-character fields of the two small dialogs. Allegro's edit field
// may put a character of up to its widest UTF-8 form (plus the terminator)
// into its buffer, so the buffers are larger than one byte and the NUL.
enum { FIELD_SIZE = 16 };
extern char xspeed[FIELD_SIZE], yspeed[FIELD_SIZE];
extern char roomcol1[FIELD_SIZE], roomcol2[FIELD_SIZE];

// The active language code of the Game Language menu (the ticked item's dp).
extern signed char lang;

// Catalogue index of the room on show in the room view, or -1 while the
// room view shows no room (nothing loaded, or a font, costume or text on
// show). Options toggles and the picture saves act only on a room on show.
extern int shown_room;

// Set by the window's close button: every modal wait ends, and so does the
// dialog loop.
extern volatile int close_requested;

// True once the main screen's dialog runs, so that redraws reach the screen.
extern bool dialog_running;

// Copies the dialog's selections and positions into the core's view state
// (before the core runs), and the core's state back into the dialog and the
// menus (after it ran).
void sync_to_view();
void sync_from_view();

void fixtwovar(DIALOG* d);

// The seam the window installs.
const UiOps* window_ui();

// Draws object n into the picture bitmap with the whole bitmap drawable
// first, so that nothing of an earlier, larger object stays around it.
void show_object(unsigned n);

// Element procedures.
int my_list_proc(int msg, DIALOG* d, int c);
int obj_list_proc(int msg, DIALOG* d, int c);
int my_bitmap_proc(int msg, DIALOG* d, int c);

// Menu commands.
int load_cmd();
int save_background();
int save_object();
int quit_proc();
int walk_box();
int c64_pal();
int show_mask();
int set_mspeed();
int set_lang();
int script_bytes_cmd();
int room_scripts_cmd();
int object_scripts_cmd();

// The Scripts menu's room: the room on show, or the room one of whose
// scripts is on show (its catalogue index, -1 for none), and the object of
// its object list selected last (its place in the room's objects, -1 for
// none).
extern int scripts_room;
extern int scripts_object;
// True while the text view shows a script (its listing or its bytes), so
// that "Script Bytes" shows it again in the other form.
extern bool script_on_show;
// Whether the Scripts menu's items apply (a room of a game whose scripts
// are known), for sync_from_view.
bool room_scripts_known();
bool object_scripts_known();

// Waits until every mouse button is up (or the window is closing).
void wait_buttons_up();
// Called when an entry is activated: the costume viewer's wait then takes
// only a press made after this one (not the press of the double click that
// started it) and no key typed before.
void viewer_started();

// Drawing through a buffer (frame.cpp): everything of the window, Allegro's
// GUI included, draws into frame_bitmap() (which gui_get_screen() returns),
// never onto the screen; present() copies what changed onto the screen with
// the pointer taken off it, present_soon() does so at most every 10 ms (for
// idle loops).
bool frame_start();  // after the graphics mode is set
void frame_end();
BITMAP* frame_bitmap();
void present();
void present_soon();
// Shows or hides the pointer on the screen; pointer_back() puts it back on
// the screen where Allegro's dialog runner has moved it onto the GUI's
// bitmap.
void pointer_show(bool on);
void pointer_back();

// Sets the X class of the window (before the graphics mode is set).
void set_x_class(const char* name);

// The small dialogs, modal: the keys go to the dialog's elements whatever
// the pointer does. Returns the element that closed the dialog (-1: Esc or
// the window's closing).
int modal_dialog(DIALOG* d, int focus = -1);
// The box of a small dialog: a d_box_proc that also closes the dialog when
// the window is closing.
int closing_box_proc(int msg, DIALOG* d, int c);

// The window's title: "KORVANE", or "KORVANE - DIR (file version N)" with
// the loaded game.
void update_title();
// True when the name ends in ".png", in any case.
bool png_name(const char* path);
