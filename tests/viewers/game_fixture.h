// A game directory of any file version written by the writer, holding one
// room with a costume, a script, a sound and (versions 4 to 9) a font, and
// loaded as the current game. In the generation-7 form of version 8 the
// costume is an "AKOS" block of the same pictures and palette, each picture
// once.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gamedata/game.h"
#include "support/forms.h"
#include "viewer_fixture.h"
#include "writer/demo_room.h"
#include "writer/enc_akos.h"
#include "writer/enc_costume.h"
#include "writer/enc_font.h"
#include "writer/writer.h"

namespace viewer_test {

struct MediaGame {
  ScratchDir dir;
  writer::GameDesc g;
  writer::CostumeDesc costume;
  writer::FontFace font;
  writer::Bytes script, sound;
  int version;
  kvtest::Form form;
  bool loaded = false;

  static constexpr unsigned COSTUME = 3, SCRIPT = 2, SOUND = 4;
  static bool has_fonts(int v) { return v >= 4; }
  // The font's slot: 99.LFL is slot 1 in versions 4 and 6, 900.LFL slot 0
  // in 5 and 7, a "CHAR" block in room 1 in 8 and 9.
  static unsigned font_slot(int v) { return v == 4 || v == 6 ? 1 : 0; }

  // What the loaded game replaces, put back afterwards so that the game
  // (whose directory goes with the fixture) does not outlive the test.
  int8_t saved_version = ::version;
  uint8_t saved_crypt = lucas_crypt, saved_old = old_crypt;

  ~MediaGame() {
    if (fin) fclose(fin);
    fin = nullptr;
    ::version = saved_version;
    lucas_crypt = saved_crypt;
    old_crypt = saved_old;
    resource_count = 0;
  }

  explicit MediaGame(kvtest::Form f, unsigned script_size = 0) : version(f.version), form(f) {
    const int v = f.version;
    g.version = v;
    g.generation = f.writer_generation();
    g.name = "MEDIA";
    g.rooms.push_back(writer::demo_room(v, 1, 5));
    costume = writer::demo_costume(v);
    if (f.gen7()) costume.table.clear();
    // Costume colours map to room colours other than themselves.
    for (int i = 0; i < 32; i++) costume.palette[i] = (uint8_t)(40 + 3 * i);
    writer::ResourceDesc c;
    c.number = COSTUME;
    c.room = 1;
    g.costumes.push_back(c);
    store_costume(costume);
    script = {'w', 'a', 'l', 'k', 0x0A, 0xC2, 0x20, 0x7F, 0x00, 0xE1};
    for (unsigned i = 0; i < script_size; i++) script.push_back((uint8_t)(i * 31 + 7));
    writer::ResourceDesc s;
    s.number = SCRIPT;
    s.room = 1;
    s.data = script;
    g.scripts.push_back(s);
    sound = {'s', 'o', 'u', 'n', 'd', 0x01, 0xFF};
    writer::ResourceDesc so;
    so.number = SOUND;
    so.room = 1;
    so.data = sound;
    g.sounds.push_back(so);
    if (has_fonts(v)) {
      font = writer::demo_font(v);
      writer::FontDesc f;
      f.slot = font_slot(v);
      f.room = 1;
      f.data = writer::encode_font(font, v);
      g.fonts.push_back(f);
    }
    std::string err;
    bool written = writer::write_game(g, dir.path, &err);
    EXPECT_TRUE(written) << err;
    loaded = written && load_game(dir.path.c_str()) == 1;
    EXPECT_TRUE(loaded) << "version " << v;
    EXPECT_EQ(version, (int)::version);
  }

  // Makes d the costume the game is written with (write_game and load_game
  // then take it): a classic costume, or in the generation-7 form an "AKOS"
  // block of its pictures and palette whose "AKOF" entries follow d's table
  // (an entry -1 naming no picture) and strays.
  void store_costume(const writer::CostumeDesc& d) {
    writer::ResourceDesc& c = g.costumes[0];
    c.wrap = !form.gen7();
    if (!form.gen7()) {
      c.data = writer::encode_costume(d, version);
      return;
    }
    writer::AkosDesc a = writer::akos_from(d);
    a.table = d.table;
    for (const auto& s : d.strays) a.strays[s.first] = s.second;
    c.data = writer::encode_akos(a);
  }

  // The picture table entries the costume's pictures 0, 1 and 2 stand at
  // (the demo costume's entry 1 is empty; an "AKOS" costume has its pictures
  // in turn), and an entry number that names none.
  std::vector<unsigned> picture_entries() const {
    return form.gen7() ? std::vector<unsigned>{0, 1, 2} : std::vector<unsigned>{0, 2, 3};
  }
  unsigned no_picture_entry() const { return form.gen7() ? 3 : 1; }

  // The catalogue index of the first entry of a kind, or -1.
  static int entry(uint8_t kind) {
    for (unsigned i = 0; i < resource_count; i++)
      if (resource_list[i].kind == kind) return (int)i;
    return -1;
  }

  // The room palette index a costume pixel value is shown with.
  int costume_index(uint8_t value) const {
    if (costume.format == 0x57 || version <= 5) return value;
    return costume.palette[value];
  }
};

}  // namespace viewer_test
