// The resource locator: opens the game file that holds a catalogue entry,
// checks where it can that the bytes found are of the entry's kind, leaves
// fin at the entry's first byte and returns its length. The raw save copies
// those bytes into a file of the user's choice.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamedata/game.h"
#include "gamedata/output_guard.h"
#include "platform/out_file.h"
#include "platform/ui.h"

// Block tags of each resource kind, small-block and big-block files.
static const char* const oldhead[12] = {nullptr, nullptr, "CO",    nullptr, "RO",    "SC",
                                        "SO",    nullptr, nullptr, nullptr, nullptr, nullptr};
static const char* const mi2head[12] = {nullptr, nullptr, "COST",  nullptr, "ROOM",  "SCRP",
                                        "SOUN",  nullptr, nullptr, nullptr, "CHAR",  nullptr};

static uint32_t fail(const char* l1, const char* l2, const char* l3) {
  if (fin) fclose(fin);
  fin = nullptr;
  ui_alert(l1, l2, l3, "OK");
  return 0;
}

static uint32_t not_found_file() { return fail("File", file, "not found!"); }
static uint32_t room_not_found() { return fail("Room", "not found!", ""); }
static uint32_t not_valid() { return fail("Not valid!", nullptr, ""); }

// Opens a file of the game directory named by fmt into fin and `file`.
static bool open_named(const char* name) {
  int n = snprintf(file, sizeof file, "%s%s", game_dir, name);
  if (n < 0 || (size_t)n >= sizeof file) return false;
  fin = kv_open_read(file);
  return fin != nullptr;
}

// A resource that starts with its 16-bit length (versions 1 to 4 and 6, and
// the font files): the length at `offset`, fin left there. A length of 0
// names no bytes: the file is closed again.
static uint32_t length_word(long offset) {
  if (fseek(fin, offset, SEEK_SET) != 0) return not_valid();
  unsigned len = lucas_read_int(fin);
  if (feof(fin) || len == 0) return not_valid();
  fseek(fin, offset, SEEK_SET);
  return len;
}

// Versions 8 and 9: the room's position in the "LOFF" table, then the block
// at the entry's offset inside the room's "LFLF".
static uint32_t locate_big(const ResourceEntry& e) {
  char tag[5];
  for (;;) {
    lucas_read_head(fin, tag, 4);
    lucas_read_long(fin);
    if (feof(fin)) return room_not_found();
    if (!strcmp(tag, "LOFF")) break;
  }
  unsigned n = (unsigned)lucas_read_char(fin);
  const long length = kv_file_length(fin);
  long r = -1;
  // The table holds n entries; nothing after them is taken for one.
  for (unsigned k = 0; k < n; k++) {
    unsigned room = (unsigned)lucas_read_char(fin);
    uint32_t offset = loff_position(lucas_read_long(fin), length);
    if (feof(fin)) break;
    if (room == e.room) {
      r = (long)offset;
      break;
    }
  }
  if (r < 0) return room_not_found();
  if (r < 4 || fseek(fin, r - 4, SEEK_SET) != 0) return fail("Outside of room!", nullptr, "");
  uint32_t s = flip(lucas_read_long(fin));
  if (feof(fin) || (uint64_t)e.offset + 8 > s) return fail("Outside of room!", nullptr, "");
  if (fseek(fin, r + (long)e.offset, SEEK_SET) != 0) return not_valid();
  lucas_read_head(fin, tag, 4);
  uint32_t size = flip(lucas_read_long(fin));
  const char* want = e.kind < 12 ? mi2head[e.kind] : nullptr;
  // Costumes of the later kind are "AKOS" blocks.
  const bool akos = e.kind == KIND_COSTUME && !strcmp(tag, "AKOS");
  if (feof(fin) || !want || (strcmp(tag, want) != 0 && !akos) || size < 8) return not_valid();
  fseek(fin, -8, SEEK_CUR);
  return size;
}

// Versions 5 and 7: the walk over the disk file's small blocks to the room's
// "LF" block, then the block at the entry's offset after its room number.
static uint32_t locate_small(const ResourceEntry& e) {
  char tag[3];
  long base = -1;
  while (base < 0) {
    uint32_t size = lucas_read_long(fin);
    lucas_read_head(fin, tag, 2);
    // The walk ends at the end of the file and at a size below the header.
    if (feof(fin) || size < 6) return room_not_found();
    if (!strcmp(tag, "LF")) {
      if (size < 8) return room_not_found();
      unsigned room = lucas_read_int(fin);
      if (feof(fin)) return room_not_found();
      if (room == e.room)
        base = ftell(fin);
      else if (fseek(fin, (long)size - 8, SEEK_CUR) != 0)
        return room_not_found();
    } else if (strcmp(tag, "LE") != 0) {
      if (fseek(fin, (long)size - 6, SEEK_CUR) != 0) return room_not_found();
    }
  }
  if (fseek(fin, base + (long)e.offset, SEEK_SET) != 0) return not_valid();
  uint32_t size = lucas_read_long(fin);
  lucas_read_head(fin, tag, 2);
  const char* want = e.kind < 12 ? oldhead[e.kind] : nullptr;
  if (feof(fin) || !want || strcmp(tag, want) != 0 || size < 6) return not_valid();
  fseek(fin, -6, SEEK_CUR);
  return size;
}

// Digital sounds: the Creative Voice file that starts at the entry's position
// in MONSTER.SOU, its header and its blocks up to the terminator block 0 (or
// up to the end of the file when the terminator is missing).
static uint32_t locate_digi(const ResourceEntry& e) {
  if (!open_named("MONSTER.SOU")) return not_found_file();
  old_crypt = lucas_crypt;
  lucas_crypt = 0;
  long start = (long)e.offset;
  long end_of_file = kv_file_length(fin);
  static const char magic[] = "Creative Voice File\x1A";
  char head[21];
  bool ok = fseek(fin, start, SEEK_SET) == 0 && fread(head, 1, 20, fin) == 20 &&
            memcmp(head, magic, 20) == 0;
  unsigned first = ok ? lucas_read_int(fin) : 0;
  if (!ok || feof(fin) || first < 22) {
    lucas_crypt = old_crypt;
    return not_valid();
  }
  long pos = start + (long)first;
  while (pos < end_of_file) {
    if (fseek(fin, pos, SEEK_SET) != 0) break;
    int type = lucas_read_char(fin);
    if (feof(fin)) break;
    if (type == 0) {
      pos += 1;
      break;
    }
    uint32_t len = lucas_read_int(fin);
    len |= (uint32_t)lucas_read_char(fin) << 16;
    pos += 4 + (long)len;
  }
  if (pos > end_of_file) pos = end_of_file;
  fseek(fin, start, SEEK_SET);
  return (uint32_t)(pos - start);
}

uint32_t load_resource(int index) {
  lucas_crypt = old_crypt;
  if (index < 0 || index >= resource_count) {
    ui_alert("Not valid!", nullptr, "", "OK");
    return 0;
  }
  const ResourceEntry& e = resource_list[index];
  if (e.kind == KIND_DIGI) return locate_digi(e);
  if (e.kind == KIND_FONT && version >= 4 && version <= 7) {
    char name[32];
    snprintf(name, sizeof name, "%.2u.LFL", (unsigned)e.room);
    if (!open_named(name)) return not_found_file();
    old_crypt = lucas_crypt;
    lucas_crypt = 0;
    uint32_t len = length_word(0);
    if (!len) lucas_crypt = old_crypt;
    return len;
  }
  fin = open_room(e.room);
  if (!fin) return not_found_file();
  if (version >= 8) return locate_big(e);
  if (version == 5 || version == 7) return locate_small(e);
  return length_word((long)e.offset);
}

int save_raw(int index, const char* out_path) {
  out_set_error(0);
  if (!out_path || is_game_file(out_path)) {
    ui_alert("File", out_path ? out_path : "", "cannot be written!", "OK");
    return SAVE_FAILED;
  }
  OutFile out;
  if (!out_open(&out, out_path)) {
    const int err = out_last_error();
    ui_alert("File", out_path, "cannot be written!", "OK");
    out_set_error(err);
    return SAVE_FAILED;
  }
  uint32_t length = load_resource(index);
  if (!length) {
    // The locator has said why; nothing is written.
    out_abandon(&out);
    lucas_crypt = old_crypt;
    out_set_error(0);
    return SAVE_FAILED;
  }
  // The copy stops at the end of the game file: a length that claims more
  // than the file holds writes what is there, and the save is not whole.
  bool whole = true;
  std::vector<uint8_t> buf;
  buf.reserve(length < 65536 ? length : 65536);
  for (uint32_t done = 0; done < length; done++) {
    int c = lucas_read_char(fin);
    if (feof(fin)) {
      whole = false;
      break;
    }
    buf.push_back((uint8_t)c);
    if (buf.size() == 65536) {
      if (!out_put(&out, buf.data(), buf.size())) break;
      buf.clear();
    }
  }
  fclose(fin);
  fin = nullptr;
  lucas_crypt = old_crypt;
  out_put(&out, buf.data(), buf.size());
  if (!out_commit(&out)) {
    const int err = out_last_error();
    ui_alert("File", out_path, "cannot be written!", "OK");
    out_set_error(err);
    return SAVE_FAILED;
  }
  return whole ? SAVE_WHOLE : SAVE_CUT;
}

void raw_name(const ResourceEntry& e, char* out, unsigned size) {
  const char* word = nullptr;
  switch (e.kind) {
    case KIND_COSTUME: word = "COSTUME"; break;
    case KIND_ROOM: word = "ROOM"; break;
    case KIND_SCRIPT: word = "SCRIPT"; break;
    case KIND_SOUND: word = "SOUND"; break;
    case KIND_FONT: word = "FONT"; break;
    case KIND_DIGI: word = "DIGI"; break;
  }
  if (!size) return;
  if (!word) {
    out[0] = 0;
    return;
  }
  snprintf(out, size, "%s.%.3u", word, entry_number(e));
}

unsigned entry_number(const ResourceEntry& e) {
  // The number follows the label's first '#'; digital sounds are listed
  // from 1 while their number field counts from 0. A label that does not
  // agree with the number field is not used.
  const bool digi = e.kind == KIND_DIGI;
  const unsigned own = digi ? e.number + 1u : e.number;
  const char* hash = strchr(e.label, '#');
  unsigned n;
  if (!hash || memchr(e.label, 0, sizeof e.label) == nullptr || sscanf(hash + 1, "%u", &n) != 1)
    return own;
  if (digi && n == 0) return own;
  return ((digi ? n - 1 : n) & 0xFF) == e.number ? n : own;
}
