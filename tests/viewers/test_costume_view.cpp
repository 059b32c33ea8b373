// The costume viewer on written games of every file version: the pictures
// it stops at, what the picture view shows, and the end of the walk.
#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "game_fixture.h"
#include "gamedata/view.h"
#include "rooms/room.h"
#include "support/recorder.h"
#include "viewers/costume.h"

using namespace viewer_test;

namespace {

// The 16-bit colour a palette index is shown in.
int shown_colour(const MediaGame& m, int index) {
  if (m.version <= 5) {
    const PalEntry& e = ega_pal[index];
    return makecol16(e.r * 4, e.g * 4, e.b * 4);
  }
  const uint8_t* p = m.g.rooms[0].palette[index];
  return makecol16(p[0], p[1], p[2]);
}

// Compares objpict with picture k of the costume at its top-left, grey
// around it.
int view_differences(const MediaGame& m, int k) {
  const writer::Picture& p = m.costume.pictures[k];
  int wrong = 0;
  for (int y = 0; y < OBJPICT_H; y++)
    for (int x = 0; x < OBJPICT_W; x++) {
      bool inside = x < (int)p.width && y < (int)p.height;
      int want = inside ? shown_colour(m, m.costume_index(p.at(x, y))) : grey_colour();
      if (getpixel(objpict, x, y) != want && wrong++ < 3)
        ADD_FAILURE() << "version " << m.version << " picture " << k << " pixel " << x << ","
                      << y;
    }
  return wrong;
}

class CostumeViewer : public ::testing::TestWithParam<kvtest::Form> {};

}  // namespace

// Every picture is shown with a wait after it; the view keeps the last one;
// the file is closed and the picture view can be drawn whole again.
TEST_P(CostumeViewer, ShowsEveryPictureAndKeepsTheLast) {
  const kvtest::Form v = GetParam();
  MediaGame m(v);
  ASSERT_TRUE(m.loaded);
  int index = MediaGame::entry(KIND_COSTUME);
  ASSERT_GE(index, 0);
  Recorder rec;
  draw_cost(index);
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
  EXPECT_EQ(rec.waits, 3);  // entries 0, 2 and 3; entry 1 is empty
  EXPECT_NE(rec.redraws & (1u << EL_PICT), 0u);
  EXPECT_EQ(view_differences(m, 2), 0);
  EXPECT_EQ(fin, nullptr);
  EXPECT_EQ(objpict->cl, 0);
  EXPECT_EQ(objpict->ct, 0);
  EXPECT_EQ(objpict->cr, OBJPICT_W);
  EXPECT_EQ(objpict->cb, OBJPICT_H);
}

// The user's stop after the first picture ends the walk there.
TEST_P(CostumeViewer, StopsWhenTheUserSaysSo) {
  const kvtest::Form v = GetParam();
  MediaGame m(v);
  ASSERT_TRUE(m.loaded);
  Recorder rec;
  rec.stop_after = 0;
  draw_cost(MediaGame::entry(KIND_COSTUME));
  EXPECT_EQ(rec.waits, 1);
  EXPECT_EQ(view_differences(m, 0), 0);
  EXPECT_EQ(fin, nullptr);
}

// A costume whose unused parts have offset 0, its table at an even and at an
// odd offset: the viewer stops at its three pictures only, the first and the
// last as they were written.
TEST_P(CostumeViewer, UnusedPartsShowOnlyTheRealPictures) {
  const kvtest::Form v = GetParam();
  MediaGame m(v);
  ASSERT_TRUE(m.loaded);
  for (unsigned gap : {0u, 1u}) {
    SCOPED_TRACE("gap " + std::to_string(gap));
    m.costume.unused_parts = 0xFFFA;  // parts 0 and 2 in use
    m.costume.table_gap = gap;
    m.store_costume(m.costume);
    std::string err;
    ASSERT_TRUE(writer::write_game(m.g, m.dir.path, &err)) << err;
    ASSERT_EQ(load_game(m.dir.path.c_str()), 1);
    for (int stop : {0, -1}) {
      Recorder rec;
      rec.stop_after = stop;
      draw_cost(MediaGame::entry(KIND_COSTUME));
      EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
      EXPECT_EQ(rec.waits, stop == 0 ? 1 : 3);
      EXPECT_EQ(view_differences(m, stop == 0 ? 0 : 2), 0);
      EXPECT_EQ(fin, nullptr);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, CostumeViewer, ::testing::ValuesIn(kvtest::every_form()),
                         kvtest::form_name);

// The picture view is drawn only inside the picture: a run that passes the
// last column leaves the grey around it.
TEST(CostumeViewerClip, OverflowBeyondThePictureIsNotShown) {
  MediaGame m(5);
  ASSERT_TRUE(m.loaded);
  // Rewrite the costume: one picture of 2 by 2 whose single run paints 5.
  writer::CostumeDesc d;
  d.format = 0x58;
  writer::Picture p;
  p.width = 2;
  p.height = 2;
  p.pixels = {1, 1, 1, 1};
  d.pictures = {p};
  writer::Bytes data = writer::encode_costume(d, 5);
  // The codes follow the 4 size bytes and 8 skipped bytes of the picture;
  // the one code byte 0x14 becomes 0x15.
  long at = writer::costume_picture_offset(d, 5, 0) + writer::costume_base_in_data(d, 5) + 12;
  ASSERT_EQ(data[at], 0x14);
  data[at] = 0x15;
  m.g.costumes[0].data = data;
  std::string err;
  ASSERT_TRUE(writer::write_game(m.g, m.dir.path, &err)) << err;
  ASSERT_EQ(load_game(m.dir.path.c_str()), 1);
  Recorder rec;
  draw_cost(MediaGame::entry(KIND_COSTUME));
  EXPECT_EQ(rec.waits, 1);
  int blue = makecol16(0, 0, 42 * 4);
  EXPECT_EQ(getpixel(objpict, 1, 1), blue);
  EXPECT_EQ(getpixel(objpict, 2, 0), grey_colour());
  EXPECT_EQ(getpixel(objpict, 0, 2), grey_colour());
}

// A costume that cannot be opened: one alert, no picture, no wait. Version 8
// loads the costume's room too: the missing file is not said again.
TEST(CostumeViewerFailure, OneAlertSaysWhy) {
  // A missing game file is said as for every other kind of entry, naming
  // the file; another reason with the costume's name.
  struct Case {
    int v;
    const char* file;  // removed, or "" to point the index at another block
    std::vector<std::string> lines;
  } cases[] = {{3, "01.LFL", {"File", "%s01.LFL", "not found!"}},
               {8, "MEDIA.001", {"File", "%sMEDIA.001", "not found!"}},
               {8, "", {"Costume #003", "Not valid!", ""}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0] + " " + c.lines[1]);
    MediaGame m(c.v);
    ASSERT_TRUE(m.loaded);
    if (c.file[0]) {
      ASSERT_EQ(unlink((m.dir.path + c.file).c_str()), 0);
    } else {
      m.g.costumes[0].index_offset = 0;  // the room block itself
      std::string err;
      ASSERT_TRUE(writer::write_game(m.g, m.dir.path, &err)) << err;
      ASSERT_EQ(load_game(m.dir.path.c_str()), 1);
    }
    Recorder rec;
    draw_cost(MediaGame::entry(KIND_COSTUME));
    std::vector<std::string> lines;
    for (const std::string& l : c.lines) {
      char line[512];
      snprintf(line, sizeof line, l.c_str(), m.dir.path.c_str());
      lines.push_back(line);
    }
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_EQ(rec.alerts[0].lines, lines);
    EXPECT_EQ(rec.waits, 0);
    EXPECT_EQ(getpixel(objpict, 0, 0), grey_colour());
    EXPECT_EQ(fin, nullptr);
  }
}

// ---- the viewer shows what the export writes -------------------------------

#include "rooms/png_file.h"
#include "support/cli_run.h"

namespace {

// A seam that keeps the picture view's bitmap at every wait.
std::vector<std::vector<int>> shown;
int keep_alert(const char* l1, const char*, const char*, const char*, const char*, const char*) {
  ADD_FAILURE() << "alert " << (l1 ? l1 : "");
  return 1;
}
int keep_select(const char*, char*, size_t, const char*) { return 0; }
void keep_redraw(unsigned) {}
int keep_picture() {
  std::vector<int> px;
  for (int y = 0; y < OBJPICT_H; y++)
    for (int x = 0; x < OBJPICT_W; x++) px.push_back(getpixel(objpict, x, y));
  shown.push_back(px);
  return 1;
}
const UiOps keeping_ui = {keep_alert, keep_select, keep_redraw, keep_picture};

// A damaged costume: its picture table holds many entries that point into
// its pictures' headers and codes or past its end (some of which decode
// into narrow strips), beside its real pictures and a repeated one.
writer::CostumeDesc damaged_costume(const writer::CostumeDesc& base, int v) {
  writer::CostumeDesc d = base;
  const int junk = 2000;
  d.table = {0};
  for (int i = 0; i < junk; i++) d.table.push_back(-1);
  for (int k : {1, 0, 2}) d.table.push_back(k);
  for (int i = 0; i < junk; i++)
    d.strays[1 + i] = i % 5 == 4 ? 0xF000u + i : (unsigned)(writer::costume_picture_offset(d, v, i % 3) + 1 + i / 3);
  return d;
}

class ViewerAndExport : public ::testing::TestWithParam<kvtest::Form> {};

TEST_P(ViewerAndExport, TheSamePicturesInTheSameOrder) {
  const kvtest::Form v = GetParam();
  MediaGame m(v);
  ASSERT_TRUE(m.loaded);
  m.store_costume(damaged_costume(m.costume, v));
  std::string err;
  ASSERT_TRUE(writer::write_game(m.g, m.dir.path, &err)) << err;
  ASSERT_EQ(load_game(m.dir.path.c_str()), 1);
  shown.clear();
  const UiOps* before = set_ui(&keeping_ui);
  draw_cost(MediaGame::entry(KIND_COSTUME));
  set_ui(before);

  kvtest::TempDir out;
  kvtest::RunResult r = kvtest::cli({"export", m.dir.path, out.path, "--only", "costumes"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("table entries are no pictures, skipped"), std::string::npos) << r.err;
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(out.path)) files.push_back(e.path().filename());
  // In table order: by the entry number after the '_' (which may have more
  // than three digits).
  auto entry_of = [](const std::string& f) { return std::stoul(f.substr(f.find('_') + 1)); };
  std::sort(files.begin(), files.end(),
            [&](const std::string& a, const std::string& b) { return entry_of(a) < entry_of(b); });
  ASSERT_GE(files.size(), 3u);
  ASSERT_EQ(shown.size(), files.size()) << "one stop for every picture written";
  for (size_t k = 0; k < files.size(); k++) {
    SCOPED_TRACE(files[k]);
    Png p;
    ASSERT_TRUE(read_png(out.path + files[k], &p));
    long wrong = 0;
    for (int y = 0; y < OBJPICT_H; y++)
      for (int x = 0; x < OBJPICT_W; x++) {
        int want = grey_colour();
        if (x < p.w && y < p.h) {
          const png_color& c = p.pal[p.sample(x, y)];
          want = makecol16(c.red, c.green, c.blue);
        }
        wrong += shown[k][(size_t)y * OBJPICT_W + x] != want;
      }
    EXPECT_EQ(wrong, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryVersion, ViewerAndExport, ::testing::ValuesIn(kvtest::every_form()),
                         kvtest::form_name);

// A costume whose table names no picture that can be shown: one alert, no
// stop.
TEST(ViewerAndExport, ACostumeWithNoPictures) {
  MediaGame m(5);
  ASSERT_TRUE(m.loaded);
  writer::CostumeDesc d = m.costume;
  d.table = {0, 1};
  writer::Bytes data = writer::encode_costume(d, 5);
  const long at = writer::costume_base_in_data(d, 5);
  for (int k = 0; k < 2; k++) {
    long pic = at + writer::costume_picture_offset(d, 5, k);
    writer::set16(data, (size_t)pic, 60000);  // wider than any picture
  }
  m.g.costumes[0].data = data;
  m.g.costumes[0].number = 42;
  std::string err;
  ASSERT_TRUE(writer::write_game(m.g, m.dir.path, &err)) << err;
  ASSERT_EQ(load_game(m.dir.path.c_str()), 1);
  Recorder rec;
  draw_cost(MediaGame::entry(KIND_COSTUME));
  ASSERT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(rec.alerts[0].lines, (std::vector<std::string>{"Costume #042 has no pictures", "", ""}));
  EXPECT_EQ(rec.alerts[0].buttons, (std::vector<std::string>{"OK"}));
  EXPECT_EQ(rec.waits, 0);
  EXPECT_EQ(fin, nullptr);
}

}  // namespace

namespace {

// An entry that is no costume, or whose pictures cannot be decoded: the
// viewer's alert names it and says why, and the export says the same once,
// as a note (its exit status 0), writing nothing, with one process or more.
TEST(ViewerAndExport, AnEntryThatIsNoCostume) {
  struct Case {
    kvtest::Form form;
    const char* why;
  } cases[] = {{4, "no costume (format byte 0x37)"},
               {6, "no costume (a table offset past its end)"},
               {kvtest::Form(8, 7), "pictures of codec 3, not decoded"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MediaGame m(c.form);
    ASSERT_TRUE(m.loaded);
    writer::CostumeDesc d = m.costume;
    if (c.form == 4) d.format = 0x37;
    m.store_costume(d);
    writer::Bytes& data = m.g.costumes[0].data;
    // Version 6: table offset 5 (after the first two bytes, the palette and
    // a word) at the costume's end.
    const size_t offsets = 2 + ((d.format & 1) ? 32 : 16) + 2;
    if (c.form == 6) writer::set16(data, offsets + 2 * 5, (unsigned)data.size() + 6);
    if (c.form.gen7()) {
      writer::AkosDesc a = writer::akos_from(d);
      a.codec = 3;
      data = writer::encode_akos(a);
    }
    m.g.costumes[0].number = 172;
    std::string err;
    ASSERT_TRUE(writer::write_game(m.g, m.dir.path, &err)) << err;
    ASSERT_EQ(load_game(m.dir.path.c_str()), 1);
    Recorder rec;
    EXPECT_FALSE(draw_cost(MediaGame::entry(KIND_COSTUME)));
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_EQ(rec.alerts[0].lines, (std::vector<std::string>{"Costume #172", c.why, ""}));
    EXPECT_EQ(rec.alerts[0].buttons, (std::vector<std::string>{"OK"}));
    EXPECT_EQ(rec.waits, 0);
    EXPECT_EQ(fin, nullptr);
    for (const char* jobs : {"1", "3"}) {
      kvtest::TempDir out;
      kvtest::RunResult r = kvtest::cli({"export", m.dir.path, out.path, "--only", "costumes", "-j", jobs});
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.err, std::string("korvane-cli: COSTUME172: ") + c.why + "\n");
      EXPECT_TRUE(std::filesystem::is_empty(out.path));
    }
  }
}

}  // namespace
