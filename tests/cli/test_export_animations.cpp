// korvane-cli export --only animations on written games: the files named,
// the animated PNG and GIF files read back by an independent reader
// (ffprobe and ffmpeg of Debian's ffmpeg: frame counts, delays, every
// pixel), their loop counts, the sprite sheet, COSTUMEnnn.json against its
// description, --fps, the notes of damaged tables, and the game's files
// never written.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "rooms/png_file.h"
#include "rooms/room.h"
#include "support/cli_run.h"
#include "viewers/anim_fixture.h"
#include "viewers/game_fixture.h"

using json = nlohmann::json;
using namespace anim_test;
using viewer_test::MediaGame;
using viewer_test::ScratchDir;

namespace {

bool have(const char* program) { return kvtest::sh(std::string("command -v ") + program).code == 0; }

#define NEED_FFMPEG()                                                                        \
  do {                                                                                       \
    if (!have("ffprobe") || !have("ffmpeg")) {                                               \
      if (getenv("CI")) FAIL() << "no ffprobe or ffmpeg; tools/install-deps.sh installs it"; \
      GTEST_SKIP() << "no ffprobe or ffmpeg";                                                \
    }                                                                                        \
  } while (0)

// The figure's game: the costume (number 3, room 1) of anim_fixture.h.
struct FigureGame {
  MediaGame m;
  explicit FigureGame(int v, const writer::CostumeDesc& d) : m(v) {
    m.g.costumes[0].data = writer::encode_costume(d, v);
    std::string err;
    EXPECT_TRUE(writer::write_game(m.g, m.dir.path, &err)) << err;
  }
  explicit FigureGame(int v) : FigureGame(v, figure(v)) {}
  const std::string& path() const { return m.dir.path; }
};

std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

std::string record_stem(unsigned number) {
  static const char* const dirs[] = {"W", "E", "S", "N"};
  return kvtest::numbered("COSTUME003_A%.2u_", number / 4) + dirs[number % 4];
}

// What ffprobe tells of an animated file: its frames and each one's
// duration in milliseconds.
struct Probe {
  int frames = -1;
  std::vector<int> ms;
};
Probe probe(const std::string& path) {
  kvtest::RunResult r = kvtest::sh("ffprobe -v error -count_frames -show_entries "
                                   "stream=nb_read_frames:frame=pkt_duration_time -of json '" +
                                   path + "'");
  Probe p;
  json doc = json::parse(r.out, nullptr, false);
  if (r.code != 0 || !doc.is_object()) return p;
  p.frames = std::stoi(doc["streams"][0]["nb_read_frames"].get<std::string>());
  for (const json& f : doc["frames"]) p.ms.push_back((int)(std::stod(f["pkt_duration_time"].get<std::string>()) * 1000 + 0.5));
  return p;
}

// Every frame of an animated file as ffmpeg decodes it: w x h RGBA pixels.
std::vector<std::vector<uint8_t>> decoded(const std::string& path, int w, int h) {
  kvtest::RunResult r = kvtest::sh("ffmpeg -v error -i '" + path + "' -fps_mode passthrough -f rawvideo -pix_fmt rgba -");
  std::vector<std::vector<uint8_t>> frames;
  const size_t size = (size_t)w * h * 4;
  for (size_t at = 0; r.code == 0 && size && at + size <= r.out.size(); at += size)
    frames.emplace_back(r.out.begin() + (long)at, r.out.begin() + (long)(at + size));
  return frames;
}

// The plays an animated PNG's acTL chunk asks for (0: forever), -1 without one.
int png_plays(const std::vector<uint8_t>& b, int* frames) {
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint32_t len = (uint32_t)b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
    if (std::string(b.begin() + (long)at + 4, b.begin() + (long)at + 8) == "acTL" && len == 8 && at + 16 <= b.size()) {
      auto u32 = [&](size_t p) { return (int)((uint32_t)b[p] << 24 | b[p + 1] << 16 | b[p + 2] << 8 | b[p + 3]); };
      *frames = u32(at + 8);
      return u32(at + 12);
    }
    at += 12 + (size_t)len;
  }
  return -1;
}

// The loop count of a GIF's NETSCAPE2.0 extension (0: forever), -1 without one.
int gif_loops(const std::vector<uint8_t>& b) {
  const std::string s(b.begin(), b.end());
  const std::string app = std::string("\x21\xFF\x0B", 3) + "NETSCAPE2.0" + std::string("\x03\x01", 2);
  const size_t at = s.find(app);
  if (at == std::string::npos || at + app.size() + 2 > s.size()) return -1;
  return (uint8_t)s[at + app.size()] | (uint8_t)s[at + app.size() + 1] << 8;
}

// The RGB a costume colour is shown in: its index in the PNG's palette.
struct Colours {
  std::vector<png_color> palette;
  int version;
  int index(char c) const { return version <= 5 ? c - '0' : 40 + 3 * (c - '0'); }
};

// Counts the pixels of a decoded RGBA frame that differ from the rows drawn
// by hand (the canvas's rows, '.' transparent).
int wrong_pixels(const std::vector<uint8_t>& rgba, int w, const std::vector<std::string>& rows, const Colours& c) {
  int wrong = 0;
  for (size_t y = 0; y < rows.size(); y++)
    for (int x = 0; x < w; x++) {
      const uint8_t* p = &rgba[((size_t)y * w + x) * 4];
      const char want = rows[y][(size_t)x];
      if (want == '.') {
        wrong += p[3] != 0;
        continue;
      }
      const png_color& rgb = c.palette[(size_t)c.index(want)];
      wrong += p[0] != rgb.red || p[1] != rgb.green || p[2] != rgb.blue || p[3] != 255;
    }
  return wrong;
}

std::vector<std::string> padded(const std::vector<std::string>& rows, size_t h) {
  std::vector<std::string> out = rows;
  while (out.size() < h) out.push_back(std::string(rows[0].size(), '.'));
  return out;
}

// The rectangle of a hand-drawn frame's pixels on its canvas; {0, 0, 1, 1}
// (a pixel at the anchor, said by the JSON) when there are none.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};
Box pixels_of(const std::vector<std::string>& rows) {
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  for (int y = 0; y < (int)rows.size(); y++)
    for (int x = 0; x < (int)rows[(size_t)y].size(); x++)
      if (rows[(size_t)y][(size_t)x] != '.') {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  return x1 < 0 ? Box{} : Box{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

class ExportAnimations : public ::testing::TestWithParam<int> {};

}  // namespace

// The figure of every file version with animations: a file per record and
// the JSON and sheet, nothing else; each animated PNG holds the frames drawn
// by hand, pixel for pixel as ffmpeg decodes them, with their delays as
// ffprobe reads them and the loop count the record asks for; the JSON says
// what the description says and where each frame lies on the sheet.
TEST_P(ExportAnimations, AnimatedPngFilesSheetAndJson) {
  NEED_FFMPEG();
  const int v = GetParam();
  FigureGame g(v);
  ScratchDir out;
  kvtest::CliResult r = kvtest::run_cli_err("export " + g.path() + " " + out.path + " --only animations --sheet");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const writer::CostumeDesc d = figure(v);
  const std::vector<HandRecord> hand = figure_frames();
  std::set<std::string> want = {"COSTUME003.json", "COSTUME003_sheet.png"};
  for (const HandRecord& h : hand) want.insert(record_stem(h.number) + ".png");
  EXPECT_EQ(files_in(out.path), want);

  const json doc = json::parse(kvtest::slurp(out + "COSTUME003.json"), nullptr, false);
  ASSERT_TRUE(doc.is_object());
  const std::vector<std::string> keys = {"costume", "room", "format", "fps", "mirror_west", "anchor", "transparent",
                                         "sheet", "notes", "animations"};
  std::vector<std::string> got;
  for (auto it = doc.begin(); it != doc.end(); ++it) got.push_back(it.key());
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), std::set<std::string>(keys.begin(), keys.end()));
  EXPECT_EQ(doc["costume"], 3);
  EXPECT_EQ(doc["room"], 1);
  EXPECT_EQ(doc["format"], "png");
  EXPECT_EQ(doc["fps"], 10);
  EXPECT_EQ(doc["mirror_west"], true);
  EXPECT_EQ(doc["anchor"], (json{{"x", v <= 4 ? 72 : 0}, {"y", v <= 4 ? 100 : 0}}));
  EXPECT_EQ(doc["notes"], json::array());
  ASSERT_EQ(doc["sheet"]["file"], "COSTUME003_sheet.png");
  Png sheet;
  ASSERT_TRUE(read_png(out + "COSTUME003_sheet.png", &sheet));
  EXPECT_EQ(doc["sheet"]["width"], sheet.w);
  EXPECT_EQ(doc["sheet"]["height"], sheet.h);
  ASSERT_EQ(sheet.alpha.size(), (size_t)doc["transparent"].get<int>() + 1);
  EXPECT_EQ(sheet.alpha.back(), 0);
  Colours colours{sheet.pal, v};
  ASSERT_EQ(colours.palette.size(), v <= 5 ? 32u : 256u);
  for (int c = 1; c <= 5; c++) {
    const png_color& p = colours.palette[(size_t)colours.index((char)('0' + c))];
    if (v <= 5) {
      EXPECT_EQ(p.red, ega_pal[c].r * 4);
      EXPECT_EQ(p.blue, ega_pal[c].b * 4);
    } else {
      EXPECT_EQ(p.red, g.m.g.rooms[0].palette[40 + 3 * c][0]);
      EXPECT_EQ(p.green, g.m.g.rooms[0].palette[40 + 3 * c][1]);
    }
  }

  const json& anims = doc["animations"];
  ASSERT_EQ(anims.size(), hand.size());
  for (size_t k = 0; k < hand.size(); k++) {
    const HandRecord& h = hand[k];
    const json& a = anims[k];
    const writer::CostumeRecord& w = d.records[k];
    const std::string file = record_stem(h.number) + ".png";
    SCOPED_TRACE(file);
    EXPECT_EQ(a["record"], h.number);
    EXPECT_EQ(a["anim"], h.number / 4);
    EXPECT_EQ(a["direction"], std::string(1, "WESN"[h.number % 4]));
    EXPECT_EQ(a["file"], file);
    EXPECT_EQ(a["drawn_over"], h.over >= 0 ? json(h.over) : json(nullptr));
    EXPECT_EQ(a["mirrored"], h.number % 4 == W);
    EXPECT_EQ(a["loop"], h.loops);
    EXPECT_EQ(a["period"], h.frames.size());
    EXPECT_EQ(a["capped"], false);
    size_t height = 0;
    for (const auto& f : h.frames) height = std::max(height, f.size());
    const int cw = (int)h.frames[0][0].size(), ch = (int)height;
    EXPECT_EQ(a["canvas"], (json{{"x", h.x}, {"y", h.y}, {"width", cw}, {"height", ch}}));
    EXPECT_EQ(a["notes"], json::array());
    // Per limb the record sets: its slot and state, and a run's pictures
    // (entries, null for the blank), loop bit and commands.
    ASSERT_EQ(a["limbs"].size(), w.runs.size());
    for (size_t i = 0; i < w.runs.size(); i++) {
      const json& l = a["limbs"][i];
      const writer::CostumeRun& wr = w.runs[i];
      EXPECT_EQ(l["slot"], wr.slot);
      const std::string state = wr.stopped                                 ? "stopped"
                                : wr.commands == std::vector<uint8_t>{HIDE} ? "hide"
                                : wr.commands == std::vector<uint8_t>{SHOW} ? "show"
                                                                            : "run";
      EXPECT_EQ(l["state"], state);
      if (state != "run") {
        EXPECT_FALSE(l.contains("pictures"));
        continue;
      }
      json pictures = json::array();
      for (uint8_t c : wr.commands) pictures.push_back(c == BLANK ? json(nullptr) : json(d.limb_start[wr.slot] + c));
      EXPECT_EQ(l["pictures"], pictures);
      EXPECT_EQ(l["loop"], wr.loop);
      EXPECT_EQ(l["commands"], json(wr.commands));
    }

    // The file: as many frames as drawn, 100 ms each, played as often as
    // the record asks, each frame the canvas as drawn.
    const std::string path = out + file;
    int frames = -1;
    EXPECT_EQ(png_plays(kvtest::read_file(path), &frames), h.loops ? 0 : 1);
    EXPECT_EQ(frames, (int)h.frames.size());
    const Probe p = probe(path);
    EXPECT_EQ(p.frames, (int)h.frames.size());
    EXPECT_EQ(p.ms, std::vector<int>(h.frames.size(), 100));
    const auto rgba = decoded(path, cw, ch);
    ASSERT_EQ(rgba.size(), h.frames.size());
    ASSERT_EQ(a["frames"].size(), h.frames.size());
    for (size_t f = 0; f < h.frames.size(); f++) {
      const std::vector<std::string> rows = padded(h.frames[f], height);
      EXPECT_EQ(wrong_pixels(rgba[f], cw, rows, colours), 0) << "frame " << f;
      // Its pixels' rectangle: from the anchor, and on the sheet.
      const json& fr = a["frames"][f];
      const Box b = pixels_of(rows);
      EXPECT_EQ(fr["width"], b.w);
      EXPECT_EQ(fr["height"], b.h);
      EXPECT_EQ(fr["offset_x"], h.x + b.x);
      EXPECT_EQ(fr["offset_y"], h.y + b.y);
      EXPECT_EQ(fr["duration_ms"], 100);
      const int sx = fr["x"], sy = fr["y"];
      int wrong = 0;
      for (int y = 0; y < b.h; y++)
        for (int x = 0; x < b.w; x++) {
          const char c = rows[(size_t)(b.y + y)][(size_t)(b.x + x)];
          const int index = c == '.' ? doc["transparent"].get<int>() : colours.index(c);
          wrong += sheet.sample(sx + x, sy + y) != index;
        }
      EXPECT_EQ(wrong, 0) << "frame " << f << " on the sheet";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, ExportAnimations, ::testing::Range(3, 10),
                         [](const ::testing::TestParamInfo<int>& i) { return "v" + std::to_string(i.param); });

// --format gif at 30 frames a second: GIF files of the same frames, their
// delays in hundredths of a second as near to 1/30 s as they fall (3, 4,
// 3, 3), the same in the JSON; looping ones carry the NETSCAPE2.0 loop
// count 0, the others none.
TEST(ExportAnimationsGif, FramesDelaysAndLoops) {
  NEED_FFMPEG();
  for (int v : {4, 8}) {
    SCOPED_TRACE("version " + std::to_string(v));
    FigureGame g(v);
    ScratchDir out;
    kvtest::CliResult r =
        kvtest::run_cli_err("export " + g.path() + " " + out.path + " --only animations --format gif --fps 30");
    ASSERT_EQ(r.code, 0) << r.err;
    const json doc = json::parse(kvtest::slurp(out + "COSTUME003.json"), nullptr, false);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["format"], "gif");
    EXPECT_EQ(doc["fps"], 30);
    EXPECT_EQ(doc["sheet"], nullptr);
    // The colours: the palette of the costume's pictures.
    ASSERT_EQ(kvtest::run_cli("export " + g.path() + " " + out.path + "pics --only costumes"), 0);
    Png pic;
    ASSERT_TRUE(read_png(out + "pics/COSTUME003_000.png", &pic));
    Colours colours{pic.pal, v};
    const std::vector<int> cs = {30, 40, 30, 30};
    size_t k = 0;
    for (const HandRecord& h : figure_frames()) {
      const json& a = doc["animations"][k++];
      const std::string file = record_stem(h.number) + ".gif";
      SCOPED_TRACE(file);
      EXPECT_EQ(a["file"], file);
      const std::string path = out + file;
      EXPECT_EQ(gif_loops(kvtest::read_file(path)), h.loops ? 0 : -1);
      const Probe p = probe(path);
      EXPECT_EQ(p.frames, (int)h.frames.size());
      std::vector<int> ms(cs.begin(), cs.begin() + (long)h.frames.size());
      EXPECT_EQ(p.ms, ms);
      std::vector<int> said;
      for (const json& f : a["frames"]) said.push_back(f["duration_ms"]);
      EXPECT_EQ(said, ms);
      EXPECT_FALSE(a["frames"][0].contains("x"));  // no sheet
      size_t height = 0;
      for (const auto& f : h.frames) height = std::max(height, f.size());
      const int cw = (int)h.frames[0][0].size();
      const auto rgba = decoded(path, cw, (int)height);
      ASSERT_EQ(rgba.size(), h.frames.size());
      for (size_t f = 0; f < h.frames.size(); f++)
        EXPECT_EQ(wrong_pixels(rgba[f], cw, padded(h.frames[f], height), colours), 0) << "frame " << f;
    }
  }
}

// A cycle longer than 256 frames is cut there: said in the JSON and on
// stderr, and the file holds 256 frames, most of them the same as the one
// before (the body and the head change at the last step of their runs).
TEST(ExportAnimationsCap, ALongCycleIsCutAt256Frames) {
  NEED_FFMPEG();
  writer::CostumeDesc d = figure(8);
  std::vector<uint8_t> body(127, 0), head(128, 0);
  body.back() = head.back() = 1;
  d.records = {record(2, E, {run(0, body), run(1, head)})};
  FigureGame g(8, d);
  ScratchDir out;
  kvtest::CliResult r = kvtest::run_cli_err("export " + g.path() + " " + out.path + " --only animations");
  EXPECT_EQ(r.code, 0);
  const std::string note = "its runs meet again after 16256 steps: the first 256 written";
  EXPECT_EQ(r.err, "korvane-cli: COSTUME003_A02_E: " + note + "\n");
  const json doc = json::parse(kvtest::slurp(out + "COSTUME003.json"), nullptr, false);
  ASSERT_TRUE(doc.is_object());
  const json& a = doc["animations"][0];
  EXPECT_EQ(a["capped"], true);
  EXPECT_EQ(a["period"], 16256);
  EXPECT_EQ(a["frames"].size(), 256u);
  EXPECT_EQ(a["notes"], json::array({note}));
  EXPECT_EQ(probe(out + "COSTUME003_A02_E.png").frames, 256);
  Png first;
  ASSERT_TRUE(read_png(out + "COSTUME003_A02_E.png", &first));
  const Colours colours{first.pal, 8};
  const auto rgba = decoded(out + "COSTUME003_A02_E.png", 3, 2);
  ASSERT_EQ(rgba.size(), 256u);
  for (int k = 0; k < 256; k++) {
    const bool body1 = k % 127 == 126, head1 = k % 128 == 127;
    // The second body does not move the head up and right.
    const std::vector<std::string> rows = body1 ? std::vector<std::string>{"22.", head1 ? "24." : "23."}
                                                : std::vector<std::string>{head1 ? "114" : "113", "11."};
    EXPECT_EQ(wrong_pixels(rgba[(size_t)k], 3, rows, colours), 0) << "frame " << k;
  }
}

// Damaged tables give notes, not failures: the first ten of a costume on
// stderr, then how many more the JSON holds; the records stay whole.
TEST(ExportAnimationsNotes, DamagedTablesAreNotedAndCounted) {
  for (int v : {4, 8}) {
    SCOPED_TRACE("version " + std::to_string(v));
    writer::CostumeDesc d = figure(v);
    d.records[5].runs[0].commands = {0, 2};  // talk: the head's table has 2 entries
    FigureGame one(v, d);
    ScratchDir out;
    kvtest::CliResult r = kvtest::run_cli_err("export " + one.path() + " " + out.path + " --only animations");
    EXPECT_EQ(r.code, 0);
    const std::string note = "slot 1, step 2: picture 2 lies past its limb table of 2 entries";
    EXPECT_EQ(r.err, "korvane-cli: COSTUME003_A04_E: " + note + "\n");
    const json doc = json::parse(kvtest::slurp(out + "COSTUME003.json"), nullptr, false);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc["animations"][5]["notes"], json::array({note}));
    EXPECT_EQ(doc["animations"][5]["limbs"][0]["pictures"], json::array({2, nullptr}));

    // Every record of 12 directions' worth names a picture past its table.
    d = figure(v);
    d.records.clear();
    for (unsigned n = 0; n < 12; n++) d.records.push_back(record(n / 4 + 8, n % 4, {run(2, {0, 3})}));
    FigureGame many(v, d);
    ScratchDir out2;
    r = kvtest::run_cli_err("export " + many.path() + " " + out2.path + " --only animations");
    EXPECT_EQ(r.code, 0);
    size_t lines = 0;
    for (char c : r.err) lines += c == '\n';
    EXPECT_EQ(lines, 11u) << r.err;
    EXPECT_NE(r.err.find("korvane-cli: COSTUME003: 2 more notes on its animations in COSTUME003.json\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(files_in(out2.path).size(), 12u + 1);
  }
}

// A costume whose table names no record gets no files and says nothing.
TEST(ExportAnimationsNone, ACostumeWithoutRecordsGivesNoFiles) {
  writer::CostumeDesc d = figure(8);
  d.records.clear();
  FigureGame g(8, d);
  ScratchDir out;
  kvtest::CliResult r = kvtest::run_cli_err("export " + g.path() + " " + out.path + " --only animations --sheet");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(files_in(out.path).empty());
}

// Versions 1 and 2: no animations are known, said once; no files.
TEST(ExportAnimationsOld, VersionsOneAndTwoSayItOnce) {
  for (int v : {1, 2}) {
    MediaGame m(v);
    ScratchDir out;
    kvtest::CliResult r = kvtest::run_cli_err("export " + m.dir.path + " " + out.path + " --only animations");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "korvane-cli: costume animations of file versions 1 and 2 are not known: none written\n");
    EXPECT_TRUE(files_in(out.path).empty());
  }
}

// With the costumes' pictures, what keeps a costume from being read is said
// once, as the pictures' export says it; the animations add no line.
TEST(ExportAnimationsWithPictures, AFaultOfTheCostumeIsSaidOnce) {
  for (int v : {4, 8}) {
    SCOPED_TRACE("version " + std::to_string(v));
    FigureGame g(v);
    // Costume 3's room file is gone (versions 1 to 4 keep a costume in its
    // room's file; versions 8 and 9 in the disk file).
    for (const auto& f : files_in(g.path()))
      if (f == "01.LFL" || f == "MEDIA.001") std::filesystem::remove(g.path() + f);
    ScratchDir a, b;
    kvtest::CliResult pictures = kvtest::run_cli_err("export " + g.path() + " " + a.path + " --only costumes");
    kvtest::CliResult both = kvtest::run_cli_err("export " + g.path() + " " + b.path + " --only costumes,animations");
    EXPECT_NE(pictures.err, "");
    EXPECT_EQ(both.err, pictures.err);
    EXPECT_EQ(both.code, pictures.code);
  }
}

// A name in OUTDIR that leads to a game file is never written through.
TEST(ExportAnimationsGuard, NoFileOfTheGameIsWritten) {
  FigureGame g(8);
  ScratchDir out;
  const std::string index = g.path() + "MEDIA.000";
  const std::vector<uint8_t> before = kvtest::read_file(index);
  ASSERT_FALSE(before.empty());
  for (const char* name : {"COSTUME003.json", "COSTUME003_A02_E.png", "COSTUME003_sheet.png"})
    ASSERT_EQ(symlink(index.c_str(), (out.path + name).c_str()), 0);
  kvtest::CliResult r = kvtest::run_cli_err("export " + g.path() + " " + out.path + " --only animations --sheet");
  EXPECT_EQ(r.code, 1);
  for (const char* name : {"COSTUME003.json", "COSTUME003_A02_E.png", "COSTUME003_sheet.png"})
    EXPECT_NE(r.err.find(std::string("korvane-cli: ") + name + ": would overwrite a file of the game\n"),
              std::string::npos)
        << r.err;
  EXPECT_EQ(kvtest::read_file(index), before);
  EXPECT_TRUE(files_in(out.path).count("COSTUME003_A02_W.png"));
}

// --fps takes a whole number of frames a second from 1 to 50.
TEST(ExportAnimationsOptions, FpsOutOfRangeIsRefused) {
  FigureGame g(8);
  ScratchDir out;
  for (const char* bad : {"0", "51", "x", "", "10x", "-3"}) {
    kvtest::CliResult r = kvtest::run_cli_err("export " + g.path() + " " + out.path + "o --fps '" + bad + "'");
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_EQ(r.err, std::string("korvane-cli: \"") + bad + "\" is no frame rate from 1 to 50\n") << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(out.path + "o"));
}

// An "AKOS" costume (version 8, generation 7): its records' files hold the
// frames drawn by hand, pixel for pixel as ffmpeg decodes them; the JSON's
// pictures are the picture numbers of its commands.
TEST(ExportAnimationsAkos, FilesHoldTheHandDrawnFrames) {
  NEED_FFMPEG();
  MediaGame m(kvtest::Form(8, 7));
  const writer::AkosDesc d = akos_figure();
  m.g.costumes[0].wrap = false;
  m.g.costumes[0].data = writer::encode_akos(d);
  ScratchDir game, out;
  std::string err;
  ASSERT_TRUE(writer::write_game(m.g, game.path, &err)) << err;
  kvtest::CliResult r = kvtest::run_cli_err("export " + game.path + " " + out.path + " --only animations");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const json doc = json::parse(kvtest::slurp(out + "COSTUME003.json"), nullptr, false);
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc["mirror_west"], true);
  EXPECT_EQ(doc["anchor"], (json{{"x", 0}, {"y", 0}}));
  ASSERT_EQ(kvtest::run_cli("export " + game.path + " " + out.path + "pics --only costumes"), 0);
  Png pic;
  ASSERT_TRUE(read_png(out + "pics/COSTUME003_000.png", &pic));
  const Colours colours{pic.pal, 8};
  const std::vector<HandRecord> hand = akos_figure_frames();
  ASSERT_EQ(doc["animations"].size(), hand.size());
  for (size_t k = 0; k < hand.size(); k++) {
    const HandRecord& h = hand[k];
    const json& a = doc["animations"][k];
    SCOPED_TRACE(record_stem(h.number));
    EXPECT_EQ(a["record"], h.number);
    for (size_t i = 0; i < d.anims[k].runs.size(); i++) {
      if (d.anims[k].runs[i].stopped) continue;
      EXPECT_EQ(a["limbs"][i]["pictures"], json(d.anims[k].runs[i].commands));
    }
    size_t height = 0;
    for (const auto& f : h.frames) height = std::max(height, f.size());
    const int cw = (int)h.frames[0][0].size();
    const auto rgba = decoded(out + record_stem(h.number) + ".png", cw, (int)height);
    ASSERT_EQ(rgba.size(), h.frames.size());
    for (size_t f = 0; f < h.frames.size(); f++)
      EXPECT_EQ(wrong_pixels(rgba[f], cw, padded(h.frames[f], height), colours), 0) << "frame " << f;
  }
}

// A small damaged "AKOS" costume whose table names one record of 16 runs of
// 4,096 steps 64 times: the export ends with exit status 0, its JSON holds
// 1,048,576 steps in all (not 4,194,304) and the costume's note says so
// first.
TEST(ExportAnimationsAkos, ACostumesStepsAreBounded) {
  MediaGame m(kvtest::Form(8, 7));
  m.g.costumes[0].wrap = false;
  m.g.costumes[0].data = akos_one_record_many_times(64, 4096);
  ScratchDir game, out;
  std::string err;
  ASSERT_TRUE(writer::write_game(m.g, game.path, &err)) << err;
  kvtest::CliResult r = kvtest::run_cli_err("export " + game.path + " " + out.path + " --only animations");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string note = "its records' runs hold more than 1048576 steps in all: the runs past the first 1048576 cut";
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "korvane-cli: COSTUME003: " + note);
  const std::string text = kvtest::slurp(out + "COSTUME003.json");
  EXPECT_LT(text.size(), 32u << 20);
  const json doc = json::parse(text, nullptr, false);
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc["notes"], json::array({note}));
  ASSERT_EQ(doc["animations"].size(), 64u);
  size_t steps = 0;
  for (const json& a : doc["animations"])
    for (const json& l : a["limbs"]) steps += l["pictures"].size();
  EXPECT_EQ(steps, 1u << 20);
}

// An entry that is no costume gives no animations and the note the
// pictures' export gives, once also when both are exported.
TEST(ExportAnimationsNoCostume, TheNoteIsSaidOnce) {
  writer::CostumeDesc d = figure(4);
  d.format = 0x37;
  FigureGame g(4, d);
  const std::string note = "korvane-cli: COSTUME003: no costume (format byte 0x37)\n";
  for (const char* kinds : {"animations", "costumes,animations"}) {
    SCOPED_TRACE(kinds);
    ScratchDir out;
    kvtest::CliResult r = kvtest::run_cli_err("export " + g.path() + " " + out.path + " --only " + kinds);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, note);
    EXPECT_TRUE(files_in(out.path).empty());
  }
}
