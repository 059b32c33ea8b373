// korvane-cli export of costumes, fonts and texts on written games: the
// files named, their sizes, pixel indices and palettes, and the texts.
#include <allegro.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/view.h"
#include "rooms/room.h"
#include "scripts/script.h"
#include "support/cli_run.h"
#include "viewers/dat.h"
#include "viewers/game_fixture.h"

using namespace viewer_test;

namespace {

struct Png {
  bool ok = false;
  unsigned width = 0, height = 0;
  int colour_type = -1;
  std::vector<png_color> palette;
  std::vector<uint8_t> alpha;  // tRNS entries
  std::vector<uint8_t> pixels;
  uint8_t at(unsigned x, unsigned y) const { return pixels[y * width + x]; }
};

Png read_png(const std::string& path) {
  Png p;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return p;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(f);
    p.ok = false;
    return p;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  p.width = png_get_image_width(png, info);
  p.height = png_get_image_height(png, info);
  p.colour_type = png_get_color_type(png, info);
  png_colorp plte;
  int n = 0;
  if (png_get_PLTE(png, info, &plte, &n)) p.palette.assign(plte, plte + n);
  png_bytep trans;
  int nt = 0;
  if (png_get_tRNS(png, info, &trans, &nt, nullptr)) p.alpha.assign(trans, trans + nt);
  if (png_get_bit_depth(png, info) == 8 && p.colour_type == PNG_COLOR_TYPE_PALETTE) {
    p.pixels.resize((size_t)p.width * p.height);
    for (unsigned y = 0; y < p.height; y++) png_read_row(png, &p.pixels[(size_t)y * p.width], nullptr);
    p.ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(f);
  return p;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

using kvtest::slurp;

using kvtest::run_cli;

std::string as_text(const writer::Bytes& bytes) {
  std::string s;
  for (uint8_t b : bytes) s += (char)((b & 0x7F) > 32 ? (b & 0x7F) : 32);
  return s;
}

// What SCRIPT.nnn.txt holds for a global script whose data (after the
// header the version puts in front) is `data`: the listing of its code as
// `korvane-cli script` prints it, or, in a version without a bytecode
// generation, the text view's text of the whole resource.
std::string script_file(const writer::Bytes& data, int v, const writer::Bytes& whole) {
  if (v <= 2) return as_text(whole);
  // Versions 3 and 4 keep two bytes between the length word and the code.
  writer::Bytes code(data.begin() + (v <= 4 ? std::min<size_t>(2, data.size()) : 0), data.end());
  load_datafile_once();
  return script_listing(decode_script(code, generation), charset_for(LANG_COMMON)).text;
}

class ExportMedia : public ::testing::TestWithParam<kvtest::Form> {};

}  // namespace

// Costume pictures as indexed PNGs in the palette they are shown in; the
// glyph sheet with value 0 transparent; scripts as their listings.
TEST_P(ExportMedia, CostumesFontsAndScripts) {
  const kvtest::Form v = GetParam();
  MediaGame m(v);
  ASSERT_TRUE(m.loaded);
  ScratchDir out;
  ASSERT_EQ(run_cli("export " + m.dir.path + " " + out.path + " --only costumes,fonts,scripts"), 0);

  // Entries 0, 2 and 3 are pictures 0, 1 and 2; entry 1 is empty (an "AKOS"
  // costume: entries 0, 1 and 2).
  EXPECT_FALSE(exists(out.path + kvtest::numbered("COSTUME003_%.3u.png", m.no_picture_entry())));
  std::vector<std::string> names;
  for (unsigned j : m.picture_entries()) names.push_back(kvtest::numbered("COSTUME003_%.3u.png", j));
  for (int k = 0; k < 3; k++) {
    Png png = read_png(out.path + names[k]);
    ASSERT_TRUE(png.ok) << names[k] << " version " << v;
    const writer::Picture& p = m.costume.pictures[k];
    ASSERT_EQ(png.width, p.width);
    ASSERT_EQ(png.height, p.height);
    EXPECT_TRUE(png.alpha.empty());
    int wrong = 0;
    for (unsigned y = 0; y < p.height; y++)
      for (unsigned x = 0; x < p.width; x++)
        wrong += png.at(x, y) != m.costume_index(p.at(x, y));
    EXPECT_EQ(wrong, 0) << names[k] << " version " << v;
    if (v <= 5) {
      ASSERT_EQ(png.palette.size(), 32u);
      EXPECT_EQ(png.palette[9].red, 84);
      EXPECT_EQ(png.palette[9].blue, 252);
    } else {
      ASSERT_EQ(png.palette.size(), 256u);
      for (int i : {0, 41, 43, 200}) {
        EXPECT_EQ(png.palette[i].red, m.g.rooms[0].palette[i][0]);
        EXPECT_EQ(png.palette[i].green, m.g.rooms[0].palette[i][1]);
        EXPECT_EQ(png.palette[i].blue, m.g.rooms[0].palette[i][2]);
      }
    }
  }

  if (MediaGame::has_fonts(v)) {
    char name[32];
    snprintf(name, sizeof name, "FONT%.3u.png", MediaGame::font_slot(v));
    Png png = read_png(out.path + name);
    ASSERT_TRUE(png.ok) << name;
    const writer::FontFace& s = m.font;
    EXPECT_EQ(png.width, 320u);
    EXPECT_EQ(png.height, s.line_height);  // the demo glyphs fill one line
    ASSERT_GE(png.alpha.size(), 1u);
    EXPECT_EQ(png.alpha[0], 0);
    EXPECT_EQ(png.palette[2].green, 168);
    unsigned x0 = 0;
    int wrong = 0;
    for (const writer::Picture& g : s.glyphs) {
      for (unsigned y = 0; y < g.height; y++)
        for (unsigned x = 0; x < g.width; x++)
          wrong += png.at(x0 + x, y + s.line_height - g.height) != g.at(x, y);
      x0 += g.width;
    }
    EXPECT_EQ(wrong, 0);
  }

  writer::Bytes script = wrap_resource(m.script, v, "SC", "SCRP");
  EXPECT_EQ(slurp(out.path + "SCRIPT.002.txt"), script_file(m.script, v, script));
  EXPECT_FALSE(exists(out.path + "SOUND.004.txt"));
}

// A costume whose unused parts have offset 0, its table at an even and an
// odd offset: only its real pictures are written, numbered from the table's
// start, each exact; a picture named twice is written twice; nothing is said
// and the export succeeds. In an "AKOS" costume the entries that name no
// picture (their header past "AKCI") are said to be none, once.
TEST_P(ExportMedia, CostumesWithUnusedPartsGiveOnlyTheirPictures) {
  const kvtest::Form v = GetParam();
  MediaGame m(v);
  ASSERT_TRUE(m.loaded);
  m.costume.table = {-1, 0, -1, 1, 2, 1};
  m.costume.unused_parts = 0xFFFA;  // parts 0 and 2 in use
  for (unsigned gap : {0u, 1u}) {
    SCOPED_TRACE("gap " + std::to_string(gap) + " version " + std::to_string(v));
    m.costume.table_gap = gap;
    m.store_costume(m.costume);
    ScratchDir game, out;
    std::string err;
    ASSERT_TRUE(writer::write_game(m.g, game.path, &err)) << err;
    kvtest::CliResult r = kvtest::run_cli_err("export " + game.path + " " + out.path + " --only costumes");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, v.gen7() ? "korvane-cli: COSTUME003: 2 table entries are no pictures, skipped\n" : "");
    std::vector<std::string> files;
    for (const auto& f : std::filesystem::directory_iterator(out.path)) files.push_back(f.path().filename());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"COSTUME003_001.png", "COSTUME003_003.png",
                                                "COSTUME003_004.png", "COSTUME003_005.png"}));
    for (unsigned j : {1u, 3u, 4u, 5u}) {
      std::string name = kvtest::numbered("COSTUME003_%.3u.png", j);
      Png png = read_png(out.path + name);
      ASSERT_TRUE(png.ok) << name;
      const writer::Picture& p = m.costume.pictures[m.costume.table[j]];
      ASSERT_EQ(png.width, p.width);
      ASSERT_EQ(png.height, p.height);
      int wrong = 0;
      for (unsigned y = 0; y < p.height; y++)
        for (unsigned x = 0; x < p.width; x++) wrong += png.at(x, y) != m.costume_index(p.at(x, y));
      EXPECT_EQ(wrong, 0) << name;
    }
    EXPECT_EQ(slurp(out.path + "COSTUME003_005.png"), slurp(out.path + "COSTUME003_003.png"));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, ExportMedia, ::testing::ValuesIn(kvtest::every_form()),
                         kvtest::form_name);

// Sounds are exported as text where the window shows them as text: file
// versions up to 7 without *.EXP files.
TEST(ExportMediaSounds, TextOnlyWhereTheWindowShowsText) {
  for (int v : {3, 7, 8}) {
    MediaGame m(v);
    ASSERT_TRUE(m.loaded);
    ScratchDir out;
    run_cli("export " + m.dir.path + " " + out.path + " --only sounds");
    std::string text = slurp(out.path + "SOUND.004.txt");
    if (v <= 7)
      EXPECT_EQ(text, as_text(wrap_resource(m.sound, v, "SO", "SOUN"))) << "version " << v;
    else
      EXPECT_FALSE(exists(out.path + "SOUND.004.txt"));
    EXPECT_FALSE(exists(out.path + "SCRIPT.002.txt"));
    EXPECT_FALSE(exists(out.path + "COSTUME003_000.png"));
  }
}

// --format pcx writes the costume pictures as PCX files of their size.
TEST(ExportMediaPcx, CostumePicturesAsPcx) {
  MediaGame m(6);
  ASSERT_TRUE(m.loaded);
  ScratchDir out;
  ASSERT_EQ(run_cli("export " + m.dir.path + " " + out.path + " --only costumes --format pcx"), 0);
  EXPECT_FALSE(exists(out.path + "COSTUME003_000.png"));
  PALETTE pal;
  // The file as it stands: 8-bit palette indices.
  set_color_conversion(COLORCONV_NONE);
  BITMAP* b = load_pcx((out.path + "COSTUME003_003.PCX").c_str(), pal);
  set_color_conversion(COLORCONV_TOTAL);
  ASSERT_NE(b, nullptr);
  const writer::Picture& p = m.costume.pictures[2];
  EXPECT_EQ(b->w, (int)p.width);
  EXPECT_EQ(b->h, (int)p.height);
  ASSERT_EQ(bitmap_color_depth(b), 8);
  int wrong = 0;
  for (unsigned y = 0; y < p.height; y++)
    for (unsigned x = 0; x < p.width; x++)
      wrong += getpixel(b, (int)x, (int)y) != m.costume_index(p.at(x, y));
  EXPECT_EQ(wrong, 0);
  // The palette of the room, to the PCX palette's 6 bits.
  EXPECT_EQ(pal[43].r, m.g.rooms[0].palette[43][0] >> 2);
  destroy_bitmap(b);
}

// A sheet of many lines is exported whole, taller than the 200 rows the
// room view shows.
TEST(ExportMediaFonts, SheetsTallerThanTheViewAreNotCut) {
  MediaGame m(7);
  ASSERT_TRUE(m.loaded);
  writer::FontFace s;
  s.bits = 4;
  s.line_height = 20;
  for (int c = 0; c < 145; c++) {
    writer::Picture g;
    g.width = 40;
    g.height = 10 + c % 10;
    g.pixels.assign(g.width * g.height, (uint8_t)(1 + c % 15));
    s.glyphs.push_back(g);
  }
  m.g.fonts[0].data = writer::encode_font(s, 7);
  std::string err;
  ASSERT_TRUE(writer::write_game(m.g, m.dir.path, &err)) << err;
  ScratchDir out;
  ASSERT_EQ(run_cli("export " + m.dir.path + " " + out.path + " --only fonts"), 0);
  Png png = read_png(out.path + "FONT000.png");
  ASSERT_TRUE(png.ok);
  // 8 glyphs of 40 fill a line of 320: 145 glyphs take 19 lines, 21 apart.
  EXPECT_EQ(png.width, 320u);
  EXPECT_EQ(png.height, 18u * 21 + 20);
  const unsigned c = 144, line = c / 8, x = (c % 8) * 40;
  EXPECT_EQ(png.at(x + 5, line * 21 + 19), 1 + c % 15);
  EXPECT_EQ(png.at(x + 5, line * 21 + 20 - (10 + c % 10)), 1 + c % 15);
  EXPECT_EQ(png.at(x + 5, line * 21 + 20 - (10 + c % 10) - 1), 0);
}

// Entries numbered 256 and above are written under their whole numbers: the
// entry's number field keeps only the low 8 bits, which would make script
// 300 overwrite script 44.
TEST(ExportMediaNumbers, EntriesAbove255KeepTheirNumbers) {
  for (kvtest::Form v : {kvtest::Form(5), kvtest::Form(8), kvtest::Form(8, 7)}) {
    SCOPED_TRACE("version " + std::to_string(v) + (v.gen7() ? " generation 7" : ""));
    MediaGame m(v);
    ASSERT_TRUE(m.loaded);
    m.g.costumes[0].number = 300;
    writer::ResourceDesc c44 = m.g.costumes[0];
    c44.number = 44;
    m.g.costumes.push_back(c44);
    const writer::Bytes low = {'l', 'o', 'w'}, high = {'h', 'i', 'g', 'h'};
    m.g.scripts[0].number = 44;
    m.g.scripts[0].data = low;
    writer::ResourceDesc s300 = m.g.scripts[0];
    s300.number = 300;
    s300.data = high;
    m.g.scripts.push_back(s300);
    m.g.sounds[0].number = 300;
    m.g.sounds[0].data = high;
    std::string err;
    ASSERT_TRUE(writer::write_game(m.g, m.dir.path, &err)) << err;
    ASSERT_EQ(load_game(m.dir.path.c_str()), 1);
    ScratchDir out;
    ASSERT_EQ(run_cli("export " + m.dir.path + " " + out.path + " --only costumes,scripts,sounds"), 0);
    EXPECT_EQ(slurp(out.path + "SCRIPT.044.txt"), script_file(low, v, wrap_resource(low, v, "SC", "SCRP")));
    EXPECT_EQ(slurp(out.path + "SCRIPT.300.txt"), script_file(high, v, wrap_resource(high, v, "SC", "SCRP")));
    if (v <= 7) {
      EXPECT_EQ(slurp(out.path + "SOUND.300.txt"), as_text(wrap_resource(high, v, "SO", "SOUN")));
    }
    EXPECT_FALSE(exists(out.path + "SOUND.044.txt"));
    for (const char* name : {"COSTUME044_000.png", "COSTUME300_000.png"})
      EXPECT_TRUE(read_png(out.path + name).ok) << name;
    EXPECT_FALSE(exists(out.path + kvtest::numbered("COSTUME044_%.3u.png", m.no_picture_entry())));
  }
}
