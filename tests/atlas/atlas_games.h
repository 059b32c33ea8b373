// Games for the atlas tests: the sample game, and for each file version a
// writer game holding one of everything the atlas shows.
#pragma once
#include <string>

#include "support/forms.h"
#include "writer/demo_room.h"
#include "writer/demo_scripts.h"
#include "writer/enc_akos.h"
#include "writer/enc_costume.h"
#include "writer/enc_font.h"
#include "writer/enc_sound.h"
#include "writer/writer.h"

namespace atlas_test {

// Object names that must come through as text: markup and quotes, and
// bytes that each game language reads differently (the Shift-JIS codes of
// "あい", which code page 437 reads as "éáéó" and the Hebrew rule as
// "גװגײ").
const char MARKUP_NAME[] = "<script>alert(\"x\")</script> & 'y'";
const char LANGUAGE_NAME[] = "\x82\xA0\x82\xA2";
// A room name of versions 5 to 9 (at most nine characters) with markup.
const char MARKUP_ROOM[] = "<i>&\"'";

inline writer::ResourceDesc resource(unsigned number, unsigned room, writer::Bytes data) {
  writer::ResourceDesc r;
  r.number = number;
  r.room = room;
  r.data = std::move(data);
  return r;
}

inline writer::Bytes bytes(const std::string& s) { return writer::Bytes(s.begin(), s.end()); }

// Three rooms whose sizes differ, the first the largest and the second the
// smallest (so that sorting by size is no sort by number), with scripts of
// every kind (from version 3 on), a costume, two global scripts, a sound, a
// font where the version has them, two digital sounds.
// The generation-7 form's costume is an "AKOS" block.
inline writer::GameDesc version_game(kvtest::Form form) {
  // Seeds that give demo rooms of three sizes in that order.
  static const unsigned seeds[10] = {0, 13, 15, 74, 19, 27, 4, 2, 1, 18};
  const int v = form.version;
  writer::GameDesc g;
  g.version = v;
  g.generation = form.writer_generation();
  g.name = "ATLAS";
  const char* names[] = {"quay", "inn", MARKUP_ROOM};
  // The rooms' scripts in the game's generation: the first room's entry,
  // exit, locals and its first object's verbs, the others' entry (a page of
  // each kind is enough to show; fewer pages keep the tests quick).
  const int gen = writer::default_generation(v, form.writer_generation());
  for (unsigned n = 1; n <= 3; n++) {
    writer::RoomDesc r = writer::demo_room(v, n, seeds[v] + n, gen);
    r.name = names[n - 1];
    for (size_t k = 1; k < r.objects.size(); k++) r.objects[k].verbs.clear();
    if (n > 1) {
      r.exit.clear();
      r.locals.clear();
      r.objects[0].verbs.clear();
    }
    g.rooms.push_back(r);
  }
  g.rooms[0].objects[0].name = MARKUP_NAME;
  g.rooms[0].objects[1].name = LANGUAGE_NAME;
  g.costumes = {resource(3, 1, form.gen7() ? writer::demo_akos_data() : writer::demo_costume_data(v))};
  g.costumes[0].wrap = !form.gen7();
  // Scripts that speak lines with markup, as bytecode of the game's
  // generation (versions 1 and 2: the lines' bytes).
  auto script = [&](unsigned number, unsigned room, const std::string& line) {
    return resource(number, room,
                    gen ? writer::script_data(writer::demo_global_script(gen, number, line), v)
                        : bytes(line));
  };
  g.scripts = {script(1, 1, "walk to the quay{newline}say \"ahoy\" & <wave>"),
               script(2, 2, "open the door of the inn")};
  g.sounds = {resource(1, 1, v >= 8 ? writer::demo_sound(0) : bytes("a sound shown as text"))};
  if (v >= 4) {
    writer::FontDesc f;
    f.slot = v == 4 || v == 6 ? 1 : 0;
    f.room = 1;
    f.data = writer::demo_font_data(v);
    g.fonts = {f};
  }
  g.digis = {writer::voc_file(writer::demo_tone(2205, 20), 11025),
             writer::voc_file(writer::demo_tone(1102, 40), 22050)};
  return g;
}

}  // namespace atlas_test
