// The fixture games of the game and room harnesses.
#include "fuzz_support.h"

#include "gamedata/fixtures.h"
#include "writer/enc_akos.h"
#include "writer/enc_costume.h"
#include "writer/enc_font.h"
#include "writer/enc_sound.h"

namespace fz {

// A game of demo rooms with a costume, a script, a sound and a font in the
// forms of its version, so that every viewer has real data to start from.
writer::GameDesc demo_game(int v) {
  writer::GameDesc g;
  g.version = v;
  for (unsigned r = 1; r <= 3; r++) g.rooms.push_back(writer::demo_room(v, r, 11 + r));
  writer::ResourceDesc c;
  c.number = 1;
  c.room = 1;
  c.data = writer::demo_costume_data(v);
  g.costumes.push_back(c);
  writer::ResourceDesc s;
  s.number = 1;
  s.room = 2;
  s.data = fx::text("script bytes \x01\x02\x7f\x80\xff");
  g.scripts.push_back(s);
  writer::ResourceDesc snd;
  snd.number = 1;
  snd.room = 2;
  if (v >= 8)
    snd.data = writer::demo_sound(0);
  else
    snd.data = writer::towns_sample(v, "DEMO", writer::demo_tone(200, 16));
  g.sounds.push_back(snd);
  if (v <= 4) g.towns = true;
  writer::FontDesc f;
  f.data = writer::demo_font_data(v);
  if (v == 4 || v == 6)
    f.slot = 1;
  else if (v == 5 || v == 7)
    f.slot = 0;
  else
    f.room = 1;
  if (v >= 4) g.fonts.push_back(f);
  g.digis = {writer::voc_file(fx::tone(120), 11025)};
  return g;
}

writer::GameDesc fixture(unsigned k) {
  k %= FIXTURES;
  if (k < 9) return fx::standard_game((int)k + 1);
  if (k < 18) return demo_game((int)k - 8);
  if (k == 18) return writer::sample_game();
  writer::GameDesc g = demo_game(8);
  g.generation = 7;
  g.costumes[0].data = writer::demo_akos_data();
  g.costumes[0].wrap = false;
  return g;
}

const FixtureDir& fixture_dir(unsigned k) {
  static std::map<unsigned, FixtureDir> made;
  k %= FIXTURES;
  auto it = made.find(k);
  if (it != made.end()) return it->second;
  FixtureDir fd;
  writer::GameDesc g = fixture(k);
  fd.version = g.version;
  fd.dir = subdir("game" + std::to_string(k));
  empty_dir(fd.dir);
  std::string err;
  if (!writer::write_game(g, fd.dir, &err)) {
    fprintf(stderr, "write_game: %s\n", err.c_str());
    abort();
  }
  for (const auto& n : list_dir(fd.dir)) fd.files.push_back({n, read_file(fd.dir + n)});
  return made.emplace(k, fd).first->second;
}

}  // namespace fz
