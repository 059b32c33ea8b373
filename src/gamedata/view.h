// What the user sees, kept by the core without a display: the state of the
// main screen's elements, the room options of the Options menu, the bitmaps
// the decoders draw into, and the text buffers. The window mirrors it.
#pragma once
#include <cstdint>

struct BITMAP;

enum ScreenElement {
  EL_CLEAR = 0,
  EL_MENU = 1,
  EL_TEXT = 2,
  EL_ROOM = 3,
  EL_SLIDER = 4,
  EL_LIST = 5,
  EL_PICT = 6,
  EL_OBJLIST = 7,
  EL_STATUSBOX = 8,
  EL_STATUS = 9,
  EL_COUNT = 10,
};

struct ElementState {
  bool hidden;
  bool gotfocus;
  int d1, d2;
};

// A room option: `enabled` says whether it applies to the loaded room,
// `checked` is its value (the menu item's tick).
struct RoomOption {
  bool enabled;
  bool checked;
};

// Game languages of the language menu.
enum GameLanguage {
  LANG_COMMON = 0,
  LANG_FRENCH,
  LANG_GERMAN,
  LANG_SPANISH,
  LANG_ITALIAN,
  LANG_JAPANESE,
  LANG_HEBREW,
};

enum { SCR_TEXT_SIZE = 65536, INFO_TEXT_SIZE = 128 };

struct ViewState {
  ElementState el[EL_COUNT];
  uint16_t draw_flags;
  int16_t resource_current;
  int16_t object_current;
  RoomOption walkboxes;  // "Show &Walking Boxes"
  RoomOption c64;        // "&C64 Palette"
  RoomOption mask;       // "Show &Mask"
  int lang;              // GameLanguage
  // "Script &Bytes": scripts show their bytes as text (scr_text) instead of
  // their listing.
  bool script_bytes;
  char info_text[INFO_TEXT_SIZE];
  char scr_text[SCR_TEXT_SIZE];
  // What the text view shows: a text of any length held by the viewer that
  // made it (a script's listing), or nullptr for scr_text. reset_screen
  // sets it back to nullptr.
  const char* text_shown;
};
extern ViewState view;

// The room bitmap (1600 x 200) and the picture bitmap (320 x 200), 16-bit.
extern BITMAP* background;
extern BITMAP* objpict;
enum { BACKGROUND_W = 1600, BACKGROUND_H = 200, OBJPICT_W = 320, OBJPICT_H = 200 };

// Starts Allegro without a display when nothing has started it, fixes the
// 16-bit channel order, and makes the two bitmaps. Returns 0 on success.
int core_init();
void core_exit();

// Grey, the colour of the room and picture views when empty.
int grey_colour();

void update_draw(int n);
void draw_draw();
void reset_screen();
void reset_menu();
