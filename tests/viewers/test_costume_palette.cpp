// Costumes kept in a small resource room whose palette is all black (as the
// games of a public script compiler keep them): shown in their own room's
// palette they are black boxes. They take the palette of the room on show in
// the window, else of the first room of the game whose palette is not all
// black, or in korvane-cli of the room --palette-room names; the export says
// once which room's palette it used.
#include <allegro.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "rooms/png_file.h"
#include "rooms/room.h"
#include "support/cli_run.h"
#include "support/forms.h"
#include "support/recorder.h"
#include "viewers/costume.h"
#include "writer/demo_room.h"
#include "writer/enc_akos.h"
#include "writer/enc_costume.h"

namespace {

// Rooms: 1 the 8 x 8 resource room, all black, holding costumes 1 and 2;
// 2 and 3 real rooms of their own palettes; 4 a room whose palette is black
// just where the costume's palette bytes point, holding costume 4; 5 holds
// costume 5 in its own colours. The generation-7 form keeps them as "AKOS"
// blocks (as that compiler's games do).
struct PaletteGame {
  kvtest::TempDir dir;
  writer::GameDesc g;
  writer::CostumeDesc costume;
  // `without`: rooms written without a palette block.
  explicit PaletteGame(kvtest::Form f, std::vector<unsigned> without = {})
      : costume(writer::demo_costume(f)) {
    const int v = f.version;
    g.version = v;
    g.generation = f.writer_generation();
    writer::RoomDesc store;
    store.number = 1;
    store.width = store.height = 8;
    g.rooms.push_back(store);
    for (unsigned n = 2; n <= 5; n++) g.rooms.push_back(writer::demo_room(v, n, 30 + n));
    for (int i = 0; i < 256; i++)
      for (int k = 0; k < 3; k++) {
        g.rooms[1].palette[i][k] = (uint8_t)(i + 10 * k + 1);
        g.rooms[2].palette[i][k] = (uint8_t)(255 - i - k);
        g.rooms[3].palette[i][k] = i % 8 ? (uint8_t)(i * 3) : 0;
      }
    for (unsigned r : without) g.rooms[r - 1].palette_size = 0;
    for (int i = 0; i < 32; i++) costume.palette[i] = (uint8_t)(i * 8);
    const unsigned rooms[] = {1, 1, 4, 5};
    const unsigned numbers[] = {1, 2, 4, 5};
    for (int k = 0; k < 4; k++) {
      writer::ResourceDesc c;
      c.number = numbers[k];
      c.room = rooms[k];
      c.data = f.gen7() ? writer::encode_akos(writer::akos_from(costume)) : writer::encode_costume(costume, v);
      c.wrap = !f.gen7();
      g.costumes.push_back(c);
    }
    std::string err;
    EXPECT_TRUE(writer::write_game(g, dir.path, &err)) << err;
  }
  int entry(unsigned costume_number) const {
    for (int i = 0; i < (int)resource_count; i++)
      if (resource_list[i].kind == KIND_COSTUME && resource_list[i].number == costume_number) return i;
    return -1;
  }
  const uint8_t (*palette(unsigned room_number) const)[3] { return g.rooms[room_number - 1].palette; }
};

// The room whose palette the picture view shows the costume's first picture
// in: compares its pixels with the picture's colours in each room's palette.
int shown_in(const PaletteGame& p) {
  const writer::Picture& pic = p.costume.pictures[0];
  for (unsigned r = 1; r <= 5; r++) {
    long wrong = 0;
    for (unsigned y = 0; y < pic.height; y++)
      for (unsigned x = 0; x < pic.width; x++) {
        const uint8_t* c = p.palette(r)[p.costume.palette[pic.at(x, y)]];
        wrong += getpixel(objpict, (int)x, (int)y) != makecol16(c[0], c[1], c[2]);
      }
    if (!wrong) return (int)r;
  }
  return -1;
}

class CostumePalettes : public ::testing::TestWithParam<kvtest::Form> {};

TEST_P(CostumePalettes, InTheWindow) {
  PaletteGame p(GetParam());
  Recorder rec;
  ASSERT_EQ(load_game(p.dir.path.c_str()), 1);
  rec.stop_after = 0;
  const struct {
    unsigned costume;
    int on_show;  // the room on show in the window, 0 for none
    int shown;    // the room whose palette shows it
  } cases[] = {
      {1, 0, 2}, {2, 0, 2}, {4, 0, 2}, {5, 0, 5}, {1, 3, 3}, {4, 3, 3}, {5, 3, 5},
      {1, 1, 2},  // the room on show is itself all black
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("costume " + std::to_string(c.costume) + ", room on show " + std::to_string(c.on_show));
    costume_palette.shown = c.on_show != 0;
    for (int i = 0; c.on_show && i < 256; i++) {
      const uint8_t* e = p.palette((unsigned)c.on_show)[i];
      costume_palette.shown_pal[i] = {e[0], e[1], e[2], 0};
    }
    draw_cost(p.entry(c.costume));
    EXPECT_EQ(shown_in(p), c.shown);
  }
  costume_palette.shown = false;
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
}

TEST_P(CostumePalettes, InTheExport) {
  PaletteGame p(GetParam());
  const struct {
    std::vector<std::string> more;
    int room;  // whose palette the black costumes are written in
  } cases[] = {{{}, 2}, {{"-j", "4"}, 2}, {{"--palette-room", "3"}, 3}, {{"--palette-room", "5", "-j", "3"}, 5}};
  for (const auto& c : cases) {
    kvtest::TempDir out;
    std::vector<std::string> args = {"export", p.dir.path, out.path, "--only", "costumes"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    SCOPED_TRACE(args.back());
    kvtest::RunResult r = kvtest::cli(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "korvane-cli: costumes whose own room's palette is all black are shown in the palette of room " +
                         std::to_string(c.room) + "\n");
    for (unsigned costume : {1u, 2u, 4u, 5u}) {
      Png png;
      ASSERT_TRUE(read_png(out.path + kvtest::numbered("COSTUME%.3u_000.png", costume), &png)) << costume;
      const int room = costume == 5 ? 5 : c.room;
      ASSERT_EQ(png.pal.size(), 256u);
      long wrong = 0;
      for (int i = 0; i < 256; i++) {
        const uint8_t* e = p.palette((unsigned)room)[i];
        wrong += png.pal[i].red != e[0] || png.pal[i].green != e[1] || png.pal[i].blue != e[2];
      }
      EXPECT_EQ(wrong, 0) << "costume " << costume << " in the palette of room " << room;
    }
  }
  kvtest::TempDir out;
  kvtest::RunResult r = kvtest::cli({"export", p.dir.path, out.path, "--palette-room", "9"});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "korvane-cli: --palette-room 9: the game has no room 9\n");
  r = kvtest::cli({"export", p.dir.path, out.path, "--palette-room", "x"});
  EXPECT_EQ(r.code, 2);
}

// A room without a palette block has no palette to give: the costumes it
// holds take the rule's palette as those of an all-black room do, and it is
// never the first room whose palette is not all black.
TEST_P(CostumePalettes, ARoomWithoutAPaletteHasNoneToGive) {
  PaletteGame p(GetParam(), {1, 2});
  {
    Recorder rec;
    ASSERT_EQ(load_game(p.dir.path.c_str()), 1);
    rec.stop_after = 0;
    costume_palette.shown = false;
    for (unsigned costume : {1u, 5u}) {
      SCOPED_TRACE(costume);
      draw_cost(p.entry(costume));
      EXPECT_EQ(shown_in(p), costume == 1 ? 3 : 5);
    }
  }
  for (const char* jobs : {"1", "4"}) {
    kvtest::TempDir out;
    kvtest::RunResult r = kvtest::cli({"export", p.dir.path, out.path, "--only", "costumes", "-j", jobs});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "korvane-cli: costumes whose own room's palette is all black are shown in the palette of room 3\n");
    Png png;
    ASSERT_TRUE(read_png(out.path + "COSTUME001_000.png", &png));
    ASSERT_EQ(png.pal.size(), 256u);
    for (int i = 0; i < 256; i++)
      ASSERT_TRUE(png.pal[i].red == p.palette(3)[i][0] && png.pal[i].blue == p.palette(3)[i][2]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, CostumePalettes, ::testing::Values(6, 8, 9, kvtest::Form(8, 7)),
                         kvtest::form_name);

}  // namespace
