#include "viewers/text.h"

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "rooms/status.h"

// A byte as the text view shows it: its low 7 bits, a space for 32 or less.
static char text_char(int byte) {
  const int c = byte & 0x7F;
  return (char)(c > 32 ? c : 32);
}

size_t resource_text(FILE* f, uint32_t length, char* out, size_t capacity) {
  if (capacity == 0) return 0;
  size_t n = 0;
  // An entry longer than the buffer shows its first capacity - 1 characters.
  while (f && n < length && n + 1 < capacity) {
    int c = lucas_read_char(f);
    if (feof(f)) break;
    out[n++] = text_char(c);
  }
  out[n] = 0;
  return n;
}

size_t bytes_text(const uint8_t* bytes, size_t n, char* out, size_t capacity) {
  if (capacity == 0) return 0;
  size_t k = 0;
  for (; k < n && k + 1 < capacity; k++) out[k] = text_char(bytes[k]);
  out[k] = 0;
  return k;
}

bool view_unknown(int index) {
  if (index < 0 || index >= resource_count) return false;
  // The screen changes only once the entry's bytes are found: after a
  // failure it shows what it showed.
  uint32_t length = load_resource(index);
  if (length != 0) {
    reset_screen();
    view.el[EL_TEXT].hidden = false;
    resource_text(fin, length, view.scr_text, sizeof view.scr_text);
  }
  // A stored length of 0 leaves the file open: it is closed all the same.
  if (fin) {
    fclose(fin);
    fin = nullptr;
  }
  lucas_crypt = old_crypt;
  if (length == 0) return false;
  char line[INFO_TEXT_SIZE];
  text_status(resource_list[index].label, length, line, sizeof line);
  show_status(line);
  return true;
}
