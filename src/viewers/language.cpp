#include "viewers/language.h"

#include <allegro.h>
#include <strings.h>

#include <cstring>

#include "gamedata/view.h"
#include "rooms/room.h"
#include "viewers/dat.h"

const uint16_t* LangTable = nullptr;
unsigned tsize = 0;

static uint16_t result[LANG_RESULT];

int lang_code(int language) {
  switch (language) {
    case LANG_FRENCH: return CODE_FRENCH;
    case LANG_GERMAN: return CODE_GERMAN;
    case LANG_SPANISH:
    case LANG_ITALIAN: return CODE_SPANISH_ITALIAN;
    case LANG_JAPANESE: return CODE_JAPANESE;
    case LANG_HEBREW: return CODE_HEBREW;
    default: return CODE_COMMON;
  }
}

int lang_from_name(const char* name) {
  static const char* const names[] = {"common", "french", "german", "spanish",
                                      "italian", "japanese", "hebrew"};
  static const int langs[] = {LANG_COMMON, LANG_FRENCH, LANG_GERMAN, LANG_SPANISH,
                              LANG_ITALIAN, LANG_JAPANESE, LANG_HEBREW};
  for (unsigned i = 0; i < sizeof names / sizeof names[0]; i++)
    if (strcasecmp(name, names[i]) == 0) return langs[i];
  return -1;
}

uint16_t* LangToUni(const char* text) { return lang_to_uni(text, lang_code(view.lang)); }

// Reads the 16-bit little-endian value k of the table (the datafile's bytes
// carry no alignment promise, so they are assembled byte by byte).
static unsigned table_value(unsigned k) {
  const uint8_t* p = (const uint8_t*)LangTable + 2 * k;
  return p[0] | (p[1] << 8);
}

uint16_t* lang_to_uni(const char* text, int code) {
  const uint8_t* s = (const uint8_t*)text;
  size_t len = strnlen(text, LANG_RESULT - 1);
  if (code == CODE_HEBREW) {
    // Bytes 0x80 and above move into the Hebrew block: 0x80 is alef.
    for (size_t i = 0; i < len; i++) result[i] = (uint16_t)(s[i] >= 0x80 ? s[i] + 0x550 : s[i]);
    result[len] = 0;
    return result;
  }
  long size = 0;
  LangTable = code >= 0 && code < KV_DAT_TABLES ? (const uint16_t*)dat_entry(code, &size) : nullptr;
  tsize = LangTable ? (unsigned)(size / 2) : 0;
  size_t i = 0, j = 0;
  while (i < len) {
    unsigned c = s[i++];
    // Japanese: a byte in the high half leads a double-byte code. A lead byte
    // at the end pairs with the terminator, which ends the walk.
    if (c >= 0x80 && code == CODE_JAPANESE) {
      c = c * 256 + (i < len ? s[i] : 0);
      i++;
    }
    unsigned out = c;
    // A table cut inside a pair ends before the odd value.
    for (unsigned k = 0; k + 1 < tsize; k += 2)
      if (table_value(k) == c) {
        out = table_value(k + 1);
        break;
      }
    result[j++] = (uint16_t)out;
  }
  result[j] = 0;
  return result;
}

size_t uni_to_utf8(const uint16_t* text, char* out, size_t size) {
  size_t n = 0;
  if (size == 0) return 0;
  for (; *text; text++) {
    unsigned c = *text;
    // A Japanese code that no table entry replaces can fall into the range
    // of UTF-16 surrogates, which UTF-8 cannot hold: it becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
    char buf[3];
    size_t w;
    if (c < 0x80) {
      buf[0] = (char)c;
      w = 1;
    } else if (c < 0x800) {
      buf[0] = (char)(0xC0 | (c >> 6));
      buf[1] = (char)(0x80 | (c & 0x3F));
      w = 2;
    } else {
      buf[0] = (char)(0xE0 | (c >> 12));
      buf[1] = (char)(0x80 | ((c >> 6) & 0x3F));
      buf[2] = (char)(0x80 | (c & 0x3F));
      w = 3;
    }
    if (n + w + 1 > size) break;
    memcpy(out + n, buf, w);
    n += w;
  }
  out[n] = 0;
  return n;
}

void convert_object_names() {
  for (uint32_t i = 0; i < room.numobjs && i < MAX_OBJECTS; i++) {
    char* name = room.objs[i].name;
    uconvert((const char*)LangToUni(name), U_UNICODE, name, U_UTF8, NAME_SIZE);
  }
}
