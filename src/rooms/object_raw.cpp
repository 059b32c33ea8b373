// The object list's raw save: the bytes of an object's code block, key
// undone, header included. Versions 1 to 4 keep a code block that starts with
// its own 16-bit length; versions 5 to 7 keep the object's code in an "OC"
// small block and 8, 9 in an "OBCD" big block, which are written whole.
#include <vector>

#include "gamedata/view.h"
#include "platform/out_file.h"
#include "platform/ui.h"
#include "gamedata/output_guard.h"
#include "rooms/room_io.h"

namespace {

// Copies up to `count` bytes from f to out, stopping at the end of f.
bool copy_bytes(FILE* f, OutFile* out, uint64_t count, std::vector<uint8_t>& buf) {
  for (; count; --count) {
    int c = lucas_read_char(f);
    if (feof(f)) break;
    buf.push_back((uint8_t)c);
    if (buf.size() >= 65536) {
      if (!out_put(out, buf.data(), buf.size())) return false;
      buf.clear();
    }
  }
  return true;
}

void cannot_write(const char* out_path) {
  const int err = out_last_error();
  ui_alert("File", out_path, "cannot be written!", "OK");
  out_set_error(err);
}

}  // namespace

int save_object_raw(unsigned n, const char* out_path) {
  out_set_error(0);
  if (version < 1 || version > 9 || n >= room.numobjs || n >= MAX_OBJECTS) {
    ui_alert("Not valid!", nullptr, "", "OK");
    return 0;
  }
  const ObjectRecord& o = room.objs[n];
  const int64_t start = version <= 4 ? o.codeoff : o.codeblock;
  if (start < 0) {
    ui_alert("Not valid!", nullptr, "", "OK");
    return 0;
  }
  OutFile out;
  if (is_game_file(out_path) || !out_open(&out, out_path)) {
    cannot_write(out_path);
    return 0;
  }
  int r = catalogue_room(view.resource_current);
  FILE* f = r < 0 ? nullptr : open_room((unsigned)r);
  if (!f) {
    // Nothing is written.
    out_abandon(&out);
    ui_alert("File", file, "not found!", "OK");
    out_set_error(0);
    return 0;
  }
  fin = f;
  seek_to(f, start);

  std::vector<uint8_t> buf;
  uint64_t rest = 0;
  if (version <= 4) {
    unsigned l = lucas_read_int(f);
    buf = {(uint8_t)l, (uint8_t)(l >> 8)};
    rest = l >= 2 ? l - 2 : 0;
  } else if (version <= 7) {
    uint32_t s = lucas_read_long(f);
    char tag[3];
    lucas_read_head(f, tag, 2);
    buf = {(uint8_t)s, (uint8_t)(s >> 8), (uint8_t)(s >> 16), (uint8_t)(s >> 24),
           (uint8_t)tag[0], (uint8_t)tag[1]};
    rest = s >= 6 ? s - 6 : 0;
  } else {
    char tag[5];
    lucas_read_head(f, tag, 4);
    uint32_t s = flip(lucas_read_long(f));
    buf = {(uint8_t)tag[0], (uint8_t)tag[1], (uint8_t)tag[2], (uint8_t)tag[3],
           (uint8_t)(s >> 24), (uint8_t)(s >> 16), (uint8_t)(s >> 8), (uint8_t)s};
    rest = s >= 8 ? s - 8 : 0;
  }
  if (copy_bytes(f, &out, rest, buf)) out_put(&out, buf.data(), buf.size());
  fclose(f);
  fin = nullptr;
  if (!out_commit(&out)) {
    cannot_write(out_path);
    return 0;
  }
  return 1;
}
