// Language text conversion: object names from the game's own character codes
// to 16-bit Unicode, by the game language chosen in the Game Language menu.
#pragma once
#include <cstddef>
#include <cstdint>

// Language codes: the datafile entry of each language's table, and Hebrew,
// which maps by a fixed rule instead.
enum LanguageCode {
  CODE_COMMON = 0,
  CODE_FRENCH = 1,
  CODE_GERMAN = 2,
  CODE_SPANISH_ITALIAN = 3,
  CODE_JAPANESE = 4,
  CODE_HEBREW = 7,
};

enum { LANG_RESULT = 80 };  // values of the result, terminator included

// The table the last conversion used: its first 16-bit value and the number
// of 16-bit values in it (pairs: game code, then its character).
extern const uint16_t* LangTable;
extern unsigned tsize;

// The language code of a Game Language menu choice (GameLanguage of view.h);
// Common for a value outside the menu.
int lang_code(int language);
// The GameLanguage named common, french, german, spanish, italian, japanese
// or hebrew (any case); -1 for another name.
int lang_from_name(const char* name);

// Converts a game text (at most 79 bytes are read) for the language of
// view.lang. Returns a static buffer of 16-bit codes ending with a 0 value,
// valid until the next call.
uint16_t* LangToUni(const char* text);

// The same for an explicit language code.
uint16_t* lang_to_uni(const char* text, int code);

// Rewrites the name of every object of the loaded room in place as UTF-8 for
// the language of view.lang, cut at a whole character to fit its 80 bytes:
// what the resource list does after a room has been loaded.
void convert_object_names();

// Converts a zero-terminated 16-bit text to UTF-8 into out (size bytes, the
// terminator included), ending at a whole character; a surrogate value,
// which UTF-8 cannot hold, becomes U+FFFD. Returns the bytes written without
// the terminator.
size_t uni_to_utf8(const uint16_t* text, char* out, size_t size);
