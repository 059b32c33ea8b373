#include "viewers/text.h"

#include "gamedata/game.h"
#include "gamedata/view.h"

size_t resource_text(FILE* f, uint32_t length, char* out, size_t capacity) {
  if (capacity == 0) return 0;
  size_t n = 0;
  // An entry longer than the buffer shows its first capacity - 1 characters.
  while (f && n < length && n + 1 < capacity) {
    int c = lucas_read_char(f) & 0x7F;
    if (feof(f)) break;
    out[n++] = (char)(c > 32 ? c : 32);
  }
  out[n] = 0;
  return n;
}

void view_unknown(int index) {
  reset_screen();
  view.el[EL_TEXT].hidden = false;
  if (index < 0 || index >= resource_count) return;
  uint32_t length = load_resource(index);
  if (length != 0) resource_text(fin, length, view.scr_text, sizeof view.scr_text);
  // A stored length of 0 leaves the file open: it is closed all the same.
  if (fin) {
    fclose(fin);
    fin = nullptr;
  }
  lucas_crypt = old_crypt;
}
