// What the window does with a loaded game, headless: every catalogue entry
// saved raw and shown by its viewer, every room drawn with every object, once
// with the room options off and once with them on.
#pragma once
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "gamedata/game.h"
#include "gamedata/view.h"
#include "rooms/room.h"
#include "scripts/script.h"
#include "viewers/costume.h"
#include "viewers/script_view.h"
#include "viewers/font.h"
#include "viewers/language.h"
#include "viewers/sound.h"
#include "viewers/text.h"

namespace fz {

// Fails hard when an operation left the shared game file open.
inline void check_closed(const char* what) {
  if (fin) {
    fprintf(stderr, "%s left the game file open\n", what);
    abort();
  }
}

inline void set_options(bool on) {
  view.walkboxes.checked = on;
  view.c64.checked = on;
  view.mask.checked = on;
}

// The scripts of room entry i found, read, decoded and listed, and their
// texts taken, as the script commands and the window's listing do.
inline void exercise_scripts(int i) {
  RoomParts parts = room_parts(i);
  check_closed("room_parts");
  std::vector<uint8_t> bytes;
  std::vector<TextEntry> texts;
  const Charset& cs = charset_for(view.lang);
  for (const ScriptRef& s : parts.scripts) {
    // Its bytes from the room's, within them.
    if ((uint64_t)s.offset + s.length > parts.bytes.size()) abort();
    script_bytes(parts, s, bytes);
    DecodedScript d = decode_script(bytes, generation);
    // The pieces tile the listing's text.
    Listing l = script_listing(d, cs);
    uint32_t at = 0;
    for (const Piece& p : l.pieces) {
      if (p.start != at) abort();
      at += p.length;
    }
    if (at != l.text.size()) abort();
    texts.clear();
    script_texts(s, d, cs, texts);
  }
  // Read from the file as the window reads one, the first script.
  if (!parts.scripts.empty()) {
    script_bytes(parts.scripts[0], bytes);
    check_closed("script_bytes");
  }
  for (const ObjectName& n : parts.names) object_name_text(n, generation, cs);
  // As the window's Scripts menu offers and shows them.
  for (const ScriptRef& s : room_script_choice(i, -1)) view_room_script(s);
  if (!parts.scripts.empty()) {
    const ScriptRef& last = parts.scripts.back();
    for (const ScriptRef& s : room_script_choice(i, last.object, last.object_repeat)) view_room_script(s);
  }
  check_closed("view_room_script");
}

// Loads room entry i and draws the room and each of its objects with the
// options off and on; saves each object's code block into out_dir.
inline void exercise_room(int i, const std::string& out_dir) {
  view.resource_current = (int16_t)i;
  if (!load_room) return;
  int ok = load_room(resource_list[i].room);
  check_closed("load_room");
  if (!ok) return;
  convert_object_names();
  unsigned n = room.numobjs < MAX_OBJECTS ? room.numobjs : (unsigned)MAX_OBJECTS;
  for (int pass = 0; pass < 2; pass++) {
    set_options(pass == 1);
    draw_room();
    check_closed("draw_room");
    for (unsigned o = 0; o <= n; o++) {  // one past the last: the empty picture
      draw_object(o);
      check_closed("draw_object");
    }
  }
  set_options(false);
  exercise_scripts(i);
  std::string out = out_dir + "OBJECT.RAW";
  for (unsigned o = 0; o < n; o++) {
    save_object_raw(o, out.c_str());
    check_closed("save_object_raw");
  }
}

inline void exercise_entry(int i, const std::string& out_dir) {
  std::string out = out_dir + "RAW";
  save_raw(i, out.c_str());
  check_closed("save_raw");
  uint32_t len = load_resource(i);
  (void)len;
  if (fin) {
    fclose(fin);
    fin = nullptr;
  }
  if (lucas_crypt == 0) lucas_crypt = old_crypt;
  switch (resource_list[i].kind) {
    case KIND_ROOM: exercise_room(i, out_dir); break;
    case KIND_COSTUME: pictures_seen() = 0; draw_cost(i); check_closed("draw_cost"); break;
    case KIND_FONT: view_font(i); check_closed("view_font"); break;
    case KIND_SOUND:
      if (towns)
        play_towns(i);
      else if (version >= 8)
        play_mid(i);
      else
        view_unknown(i);
      check_closed("sound player");
      break;
    case KIND_DIGI: play_digi(i); check_closed("play_digi"); break;
    case KIND_SCRIPT:
      // The text view's listing and its bytes.
      view_script(i);
      check_closed("view_script");
      view.script_bytes = true;
      view_script_again();
      view.script_bytes = false;
      check_closed("view_script_again");
      break;
    default: view_unknown(i); check_closed("view_unknown"); break;
  }
}

inline void exercise_game(const std::string& out_dir) {
  for (int i = 0; i < (int)resource_count; i++) exercise_entry(i, out_dir);
  // Every text of the game, as `korvane-cli text` takes them.
  game_texts(charset_for(view.lang), [](const TextEntry&) {});
  check_closed("game_texts");
}

}  // namespace fz
