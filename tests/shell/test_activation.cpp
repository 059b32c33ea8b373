// What activating an entry of the resource list does, without a display
// (activate_entry on the core's screen state, alerts recorded): an
// activation that fails because a game file is missing says so once, naming
// the file, and leaves everything on show as it was; the viewers and
// players write their status lines, and after a sound the line reads as
// before; "Unknown file version!" names the directory it looked at.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "rooms/room.h"
#include "shell/shell.h"
#include "support/recorder.h"
#include "support/temp_dir.h"
#include "writer/enc_font.h"
#include "writer/writer.h"

namespace {

// The sample game in a scratch directory, loaded.
struct Sample {
  kvtest::TempDir dir;
  std::string path = dir.path + "game/";
  Sample() {
    std::string err;
    EXPECT_TRUE(writer::write_game(writer::sample_game(), path, &err)) << err;
    EXPECT_EQ(load_game(path.c_str()), 1);
  }
  ~Sample() {
    if (fin) fclose(fin);
    fin = nullptr;
    resource_count = 0;
    version = 0;
  }
  int entry(const char* label_start) const {
    for (int i = 0; i < (int)resource_count; i++)
      if (strncmp(resource_list[i].label, label_start, strlen(label_start)) == 0) return i;
    ADD_FAILURE() << "no entry " << label_start;
    return -1;
  }
};

std::vector<uint16_t> pixels(BITMAP* b) {
  std::vector<uint16_t> p;
  for (int y = 0; y < b->h; y++)
    for (int x = 0; x < b->w; x++) p.push_back((uint16_t)getpixel(b, x, y));
  return p;
}

// Everything on show: the screen state, the room state and the two bitmaps.
struct OnShow {
  std::vector<ElementState> el;
  std::string info, text;
  int16_t resource_current, object_current;
  std::vector<uint8_t> room_bytes;
  std::vector<uint16_t> room_view, picture;
  static OnShow now() {
    OnShow s;
    s.el.assign(view.el, view.el + EL_COUNT);
    s.info = view.info_text;
    s.text = view.scr_text;
    s.resource_current = view.resource_current;
    s.object_current = view.object_current;
    const uint8_t* r = (const uint8_t*)&room;
    s.room_bytes.assign(r, r + sizeof room);
    s.room_view = pixels(background);
    s.picture = pixels(objpict);
    return s;
  }
};

// (The resource list's own selection follows the entry activated.)
void expect_same(const OnShow& a, const OnShow& b) {
  for (int n = 0; n < EL_COUNT; n++) {
    if (n == EL_LIST) continue;
    EXPECT_EQ(a.el[n].hidden, b.el[n].hidden) << "element " << n;
    EXPECT_EQ(a.el[n].d1, b.el[n].d1) << "element " << n;
    EXPECT_EQ(a.el[n].d2, b.el[n].d2) << "element " << n;
  }
  EXPECT_EQ(a.info, b.info);
  EXPECT_EQ(a.text, b.text);
  EXPECT_EQ(a.resource_current, b.resource_current);
  EXPECT_EQ(a.object_current, b.object_current);
  EXPECT_TRUE(a.room_bytes == b.room_bytes) << "the room state changed";
  EXPECT_TRUE(a.room_view == b.room_view) << "the room view's bitmap changed";
  EXPECT_TRUE(a.picture == b.picture) << "the picture view's bitmap changed";
}

TEST(Activation, AFailureSaysItOnceNamingTheFileAndLeavesWhatIsOnShow) {
  Sample g;
  // A room on show, then a script shown as text over it: both the text
  // and the room state must survive what follows.
  {
    Recorder rec;
    activate_entry(g.entry("Room    #001"));
    activate_entry(g.entry("Script  #002"));
    ASSERT_TRUE(rec.alerts.empty()) << rec.last_alert();
  }
  ASSERT_FALSE(view.el[EL_TEXT].hidden);
  const OnShow before = OnShow::now();
  ASSERT_EQ(remove((g.path + "SAMPLE.001").c_str()), 0);
  ASSERT_EQ(remove((g.path + "MONSTER.SOU").c_str()), 0);
  struct Case {
    const char* entry;
    const char* file;
  } cases[] = {
      {"Room    #002", "SAMPLE.001"},   {"Costume #001", "SAMPLE.001"}, {"Script  #001", "SAMPLE.001"},
      {"Sound   #001", "SAMPLE.001"},   {"Font    #000", "SAMPLE.001"}, {"Digital Sound #001", "MONSTER.SOU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Recorder rec;
    activate_entry(g.entry(c.entry));
    ASSERT_EQ(rec.alerts.size(), 1u) << rec.last_alert();
    EXPECT_EQ(rec.alerts[0].lines, (std::vector<std::string>{"File", g.path + c.file, "not found!"}));
    EXPECT_EQ(rec.alerts[0].buttons, std::vector<std::string>{"OK"});
    expect_same(before, OnShow::now());
    EXPECT_EQ(fin, nullptr);
  }
}

// A seam that notes the status line as it stands whenever an alert opens
// (a player's "Now playing..." alert holds the user while the sound plays).
std::vector<std::string> status_at_alerts;
int noting_alert(const char* l1, const char*, const char*, const char*, const char*, const char*) {
  status_at_alerts.push_back(std::string(l1 ? l1 : "") + " | " + view.info_text);
  return 1;
}
int no_select(const char*, char*, size_t, const char*) { return 0; }
void no_redraw(unsigned) {}
int stop_at_once() { return 0; }

TEST(Activation, ViewersAndPlayersWriteTheStatusLine) {
  Sample g;
  struct Case {
    const char* entry;
    int stop_after;  // the costume viewer's waits that go on before it is stopped (-1: every one)
    std::string status;
  } cases[] = {
      // The sample costumes show table entries 0, 2 and 3.
      {"Costume #001", -1, "Costume #001: 3 pictures shown"},
      {"Costume #001", 0, "Costume #001: 1 of 3 pictures shown"},
      {"Costume #001", 1, "Costume #001: 2 of 3 pictures shown"},
      {"Font    #000", -1, "Font #000 (" + std::to_string(writer::demo_font(8).glyphs.size()) + " glyphs)"},
      // The first script's listing: its code, as korvane-cli scripts counts it.
      {"Script  #001", -1, "Script #001 (37 bytes, 4 instructions)"},
      {"Room    #001", -1, "Room #1 (640,144) Object #017 window (408,96,24,43)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    Recorder rec;
    rec.stop_after = c.stop_after;
    activate_entry(g.entry(c.entry));
    EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
    EXPECT_EQ(view.info_text, c.status);
    EXPECT_FALSE(view.el[EL_STATUS].hidden);
  }

  // The players name what plays while it plays (1.0 s and 2.0 s of the
  // writer's demo tune at two divisions, its sample and the first digital
  // sound at 1,000,000 / 91 Hz), then the room's line is back.
  const UiOps noting = {noting_alert, no_select, no_redraw, stop_at_once};
  const UiOps* old = set_ui(&noting);
  status_at_alerts.clear();
  const std::string room_line = view.info_text;
  activate_entry(g.entry("Sound   #001"));
  activate_entry(g.entry("Digital Sound #001"));
  set_ui(old);
  EXPECT_EQ(status_at_alerts, (std::vector<std::string>{"Now playing MIDI... | Sound #001 (MIDI, 1.0 s)",
                                                        "Now playing MIDI... | Sound #001 (MIDI, 2.0 s)",
                                                        "Now playing... | Sound #001 (0.5 s, 10989 Hz)",
                                                        "Now playing... | Digital Sound #001 (0.2 s, 10989 Hz)"}));
  EXPECT_EQ(view.info_text, room_line);
}

TEST(Activation, UnknownFileVersionNamesTheDirectoryLookedAt) {
  kvtest::TempDir nogame;
  FILE* f = fopen((nogame + "README.TXT").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs("no game here\n", f);
  fclose(f);
  std::filesystem::create_directory(nogame + "sub");
  const std::string dir = nogame.path.substr(0, nogame.path.size() - 1);
  struct Case {
    std::string path;
    bool named;
    std::string line;
  } cases[] = {
      {nogame + "README.TXT", true, dir},
      {nogame.path, true, dir},
      {dir, true, dir},
      {nogame + "sub/../README.TXT", true, dir},
      // A directory that is not there is named as the path gives it.
      {"/nonexistent-kv/dir/FILE.000", true, "/nonexistent-kv/dir"},
      // korvane-cli says it in its own words: the alert alone.
      {nogame + "README.TXT", false, ""},
  };
  const bool saved = unknown_names_directory;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    unknown_names_directory = c.named;
    Recorder rec;
    EXPECT_EQ(load_game(c.path.c_str()), 0);
    ASSERT_EQ(rec.alerts.size(), 1u);
    EXPECT_EQ(rec.alerts[0].lines, (std::vector<std::string>{"Unknown file version!", c.line, ""}));
    EXPECT_EQ(rec.alerts[0].buttons, std::vector<std::string>{"OK"});
  }
  unknown_names_directory = saved;
}

}  // namespace
