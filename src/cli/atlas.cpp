// `korvane-cli atlas PATH OUTDIR [-j N]`: the whole game as pages to browse.
//
// Each entry of the catalogue is one piece of work, run like the pieces of
// an export (in this process or in worker processes): the exporters write
// its files into its folder, then its page is written. Once all pieces are
// done this process writes the list pages and the index, which lists what
// went wrong as the lines on stderr say it. The exit status follows the
// export's rules.
#include "cli/atlas.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/cores.h"
#include "platform/fs.h"
#include "platform/out_file.h"
#include "platform/ui.h"
#include "rooms/room.h"
#include "scripts/tables.h"
#include "viewers/dat.h"
#include "viewers/sound.h"

namespace {

// ---- what the run gathers --------------------------------------------------

// A line of the notes: what it says, and the entry it is about (none for a
// line said once about the whole game).
struct AtlasNote {
  int entry;  // catalogue index, -1 for none
  std::string text;
};

std::string out_dir;                // OUTDIR, ending with '/'
std::vector<AtlasRoom> rooms;       // every room of the catalogue
std::vector<std::string> problems;  // the failures said on stderr, in order
std::vector<AtlasNote> notes;       // the notes said on stderr, in order
std::vector<AtlasScript> scripts;   // every script of the game, found before the pieces

// Each line goes to stderr as the export prints it, and is kept for the
// index page: the failures at its top, the notes after the rooms.
void tee_line(const ReportLine& l) {
  fputs(l.text.c_str(), stderr);
  std::string t = l.text;
  const std::string prefix = "korvane-cli: ";
  if (t.compare(0, prefix.size(), prefix) == 0) t.erase(0, prefix.size());
  while (!t.empty() && t.back() == '\n') t.pop_back();
  if (!l.note) {
    problems.push_back(t);
    return;
  }
  const bool entry = !l.once && l.key.pass >= 0 && l.key.pass < PASS_COUNT && l.key.index >= 0 &&
                     (unsigned)l.key.index < resource_count;
  notes.push_back({entry ? l.key.index : -1, t});
}

// The notes as a list: each entry's name links to its page (a room's
// script's name to the script's page).
std::string notes_of_index() {
  std::map<std::string, std::string> script_pages;
  for (const AtlasScript& a : scripts)
    if (a.ref.kind != SCRIPT_GLOBAL) script_pages[a.stem] = a.page;
  std::string s;
  for (const AtlasNote& n : notes) {
    const size_t colon = n.text.find(": ");
    s += "<li>";
    const auto script = colon == std::string::npos ? script_pages.end() : script_pages.find(n.text.substr(0, colon));
    if (n.entry >= 0 && colon != std::string::npos)
      s += "<a href=\"" + html(script != script_pages.end() ? script->second : atlas_page(resource_list[n.entry])) +
           "\">" + html(n.text.substr(0, colon)) + "</a>" + html(n.text.substr(colon));
    else
      s += html(n.text);
    s += "</li>\n";
  }
  return s;
}

// A path that ends in a slash gives an empty string, which is why game_title strips trailing
// slashes first.
std::string base_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Reads every room once for the index: its size, objects, boxes and file.
void gather_rooms() {
  rooms.clear();
  // The current user interface is taken out while the rooms load and put back after the loop, so a
  // return added between the two calls would have to restore it too.
  const UiOps* shown = set_ui(nullptr);
  for (unsigned i = 0; i < resource_count; i++) {
    const ResourceEntry& e = resource_list[i];
    if (e.kind != KIND_ROOM) continue;
    AtlasRoom r;
    r.index = i;
    r.number = e.room;
    // A stored name can fill its whole slot with no zero at the end, so strnlen stops at the
    // slot's size. The room number is tested first because it indexes the table.
    if (version >= 5 && e.room < ROOM_NAMES)
      r.name.assign(idx.roomnames[e.room], strnlen(idx.roomnames[e.room], sizeof idx.roomnames[0]));
    check_room(e.room);  // builds the file's name
    // Copied at once, since check_room builds the next room's name in the same `file`.
    r.file = base_name(file);
    view.resource_current = (int16_t)i;
    reset_menu();
    // load_room may be null, and the room then counts as not loaded, just as when the load fails.
    // Such a room is still appended, with its sizes left at zero, so that the index can list it as
    // not read.
    r.loaded = load_room && load_room(e.room);
    // The load can leave the game file open in the global `fin`, whether it succeeded or not, so
    // it is closed and reset before the next room.
    if (fin) fclose(fin);
    fin = nullptr;
    if (r.loaded) {
      r.width = room.picwidth;
      r.height = room.picheight;
      r.objects = std::min<unsigned>(room.numobjs, MAX_OBJECTS);
      r.boxes = std::min<unsigned>(room.numboxes, MAX_BOXES);
    }
    rooms.push_back(r);
  }
  set_ui(shown);
}

// ---- the pieces ----------------------------------------------------------------

void atlas_passes(ExportStats& st) {
  const ViewState saved = view;
  RoomBitmaps bitmaps;
  bool made = false;
  for (unsigned i = 0; i < resource_count; i++) {
    if (resource_list[i].kind != KIND_ROOM || !begin_entry(PASS_PICTURES, (int)i)) continue;
    if (!made) make_room_bitmaps(bitmaps);
    made = true;
    atlas_room(st, out_dir, i, rooms, bitmaps, scripts);
  }
  if (made) free_room_bitmaps(bitmaps);
  for (unsigned i = 0; i < resource_count; i++) {
    const ResourceEntry& e = resource_list[i];
    if (e.kind == KIND_ROOM || e.kind == KIND_DIGI || (e.kind == KIND_SOUND && !atlas_is_text(e)))
      continue;
    if (!begin_entry(PASS_MEDIA, (int)i)) continue;
    if (e.kind == KIND_COSTUME)
      atlas_costume(st, out_dir, i);
    else if (e.kind == KIND_FONT)
      atlas_font(st, out_dir, i);
    else if (e.kind == KIND_SCRIPT && instruction_set(generation))
      atlas_global_script(st, out_dir, i, rooms, scripts);
    else
      atlas_text(st, out_dir, i);
  }
  for (unsigned i = 0; i < resource_count; i++) {
    const ResourceEntry& e = resource_list[i];
    if (e.kind != KIND_DIGI && (e.kind != KIND_SOUND || atlas_is_text(e))) continue;
    if (begin_entry(PASS_SOUNDS, (int)i)) atlas_sound(st, out_dir, i);
  }
  view = saved;
  lucas_crypt = old_crypt;
}

// ---- the list pages ------------------------------------------------------------

int count_kind(uint8_t kind) {
  int n = 0;
  for (unsigned i = 0; i < resource_count; i++) n += resource_list[i].kind == kind;
  return n;
}

// With a limit of zero, read_some opens the file for its length alone. A file that cannot be
// opened counts as 0 bytes.
long file_size(const std::string& rel) {
  long size = 0;
  read_some(out_dir + rel, 0, &size);
  return size;
}

// The first file of the folder whose name is `stem`, a digit, and more
// ending with `ext`, in name order; "" when none.
std::string first_file(const std::string& folder, const std::string& stem, const std::string& ext) {
  std::string best;
  DIR* d = opendir((out_dir + folder).c_str());
  if (!d) return best;
  while (dirent* de = readdir(d)) {
    std::string n = de->d_name;
    if (n.size() > stem.size() + ext.size() && n.compare(0, stem.size(), stem) == 0 &&
        isdigit((unsigned char)n[stem.size()]) &&
        n.compare(n.size() - ext.size(), ext.size(), ext) == 0 && (best.empty() || n < best))
      best = n;
  }
  closedir(d);
  return best;
}

// A path below OUTDIR, such as `files/costume003/COSTUME.003`, which is the form file_size and
// download_link expect.
std::string raw_of(const ResourceEntry& e) { return atlas_folder(e) + atlas_raw_file(e); }

const std::vector<std::pair<std::string, std::string>> LISTS = {
    {"costumes.html", "Costumes"}, {"fonts.html", "Fonts"}, {"scripts.html", "Scripts"},
    {"text.html", "Text"},         {"sounds.html", "Sounds"}};

// A list of the entries of some kinds, each with its page, its size and,
// where it has one, a picture.
void write_list(ExportStats& st, const char* page, const char* title, bool (*wanted)(const ResourceEntry&),
                bool pictures) {
  std::string s = page_start(title, LISTS);
  s += "<table class=\"sortable\" id=\"entries\"><thead><tr>";
  if (pictures) s += "<th class=\"nosort\">Picture</th>";
  s += "<th>Entry</th><th class=\"num\">Number</th><th class=\"num\">Room</th>"
       "<th class=\"num\">Bytes</th></tr></thead><tbody>\n";
  unsigned n = 0;
  for (unsigned i = 0; i < resource_count; i++) {
    const ResourceEntry& e = resource_list[i];
    if (!wanted(e)) continue;
    n++;
    const std::string folder = atlas_folder(e);
    s += "<tr>";
    if (pictures) {
      std::string pic = e.kind == KIND_FONT ? "FONT" + three(entry_number(e)) + ".png"
                                            : first_file(folder, "COSTUME" + three(entry_number(e)) + "_", ".png");
      s += "<td>";
      if (!pic.empty() && atlas_has(out_dir, folder + pic))
        s += "<img class=\"thumb checker\" src=\"" + html(folder + pic) + "\" alt=\"\">";
      s += "</td>";
    }
    const long size = file_size(raw_of(e));
    s += "<td><a href=\"" + html(atlas_page(e)) + "\">" + html(e.label) + "</a></td><td class=\"num\">" +
         std::to_string(entry_number(e)) + "</td><td class=\"num\">" +
         (e.kind == KIND_DIGI ? std::string("") : std::to_string(e.room)) + "</td><td class=\"num\">" +
         std::to_string(size) + "</td></tr>\n";
  }
  s += "</tbody></table>\n";
  if (!n) s += "<p class=\"muted\">None.</p>\n";
  atlas_write(st, out_dir, page, s + page_end());
}

bool is_costume(const ResourceEntry& e) { return e.kind == KIND_COSTUME; }
bool is_font(const ResourceEntry& e) { return e.kind == KIND_FONT; }

// Every sound and digital sound: the samples to play, the MIDI pieces to
// download, the text of those shown as text.
void write_sounds(ExportStats& st) {
  std::string s = page_start("Sounds", LISTS);
  unsigned n = 0;
  for (unsigned i = 0; i < resource_count; i++) {
    const ResourceEntry& e = resource_list[i];
    if (e.kind != KIND_SOUND && e.kind != KIND_DIGI) continue;
    n++;
    const std::string folder = atlas_folder(e), name = atlas_name(e);
    s += "<section id=\"" + name + "\">\n<h2>" + html(e.label) + "</h2>\n";
    std::vector<std::string> own;
    for (const AtlasNote& note : notes)
      if (note.entry == (int)i) own.push_back(note.text);
    s += notes_list(own);
    if (atlas_is_text(e)) {
      s += "<p><a href=\"" + name + ".html\">As text and bytes</a></p>\n</section>\n";
      continue;
    }
    const std::string stem = (e.kind == KIND_DIGI ? "DIGI" : "SOUND") + three(entry_number(e));
    const std::string wav = folder + stem + ".wav";
    bool any = false;
    if (atlas_has(out_dir, wav)) {
      s += "<p><audio controls preload=\"metadata\" src=\"" + wav + "\"></audio> " +
           download_link(out_dir, wav) + "</p>\n";
      any = true;
    }
    // The MIDI pieces, in the order the player plays them.
    std::string midi;
    for (unsigned k = 1; k <= 4096; k++) {
      const std::string rel = folder + stem + "_" + std::to_string(k) + ".mid";
      if (!atlas_has(out_dir, rel)) break;
      midi += "<li>" + download_link(out_dir, rel) + "</li>";
    }
    if (!midi.empty()) {
      s += "<p>MIDI:</p><ul>" + midi + "</ul>\n";
      any = true;
    }
    if (towns && e.kind == KIND_SOUND) {
      // A CD track reference holds no sound of its own.
      const UiOps* shown = set_ui(nullptr);
      uint32_t length = load_resource((int)i);
      TownsSound ts;
      if (length && fin && decode_towns(fin, length, &ts) == SOUND_OK && ts.cd) {
        s += "<p>CD track #" + std::to_string(ts.track) + "</p>\n";
        any = true;
      }
      if (fin) fclose(fin);
      fin = nullptr;
      lucas_crypt = old_crypt;
      set_ui(shown);
    }
    if (!any) s += "<p class=\"muted\">Nothing to play.</p>\n";
    s += "<p>raw: " + download_link(out_dir, raw_of(e)) + "</p>\n</section>\n";
  }
  if (!n) s += "<p class=\"muted\">None.</p>\n";
  atlas_write(st, out_dir, "sounds.html", s + page_end());
}

// From version 8 on a stored name is used if it is not empty; otherwise the last part of the game
// directory serves. `/games/demo/` gives `demo`, while `/` is stripped to nothing and gives
// `game`. The text is raw, so the caller passes it through html.
std::string game_title() {
  if (version >= 8 && game_name[0]) return game_name;
  std::string d = game_dir;
  while (!d.empty() && d.back() == '/') d.pop_back();
  return d.empty() ? "game" : base_name(d.c_str());
}

void write_index(ExportStats& st, bool names_tables, size_t texts) {
  std::string s = page_start(html(game_title()) + " atlas", LISTS);
  char key[16];
  snprintf(key, sizeof key, "0x%02X", old_crypt);
  const std::pair<const char*, std::string> rows[] = {
      {"File version", std::to_string(version)},
      {"Key", key},
      {"Game directory", html(game_dir)},
      {"Rooms", std::to_string(count_kind(KIND_ROOM))},
      {"Costumes", "<a href=\"costumes.html\">" + std::to_string(count_kind(KIND_COSTUME)) + "</a>"},
      {"Scripts", "<a href=\"scripts.html\">" + std::to_string(count_kind(KIND_SCRIPT)) + "</a>" +
                      (scripts.size() != (size_t)count_kind(KIND_SCRIPT)
                           ? " global, <a href=\"scripts.html\">" + std::to_string(scripts.size()) + "</a> in all"
                           : std::string())},
      {"Texts", "<a href=\"text.html\">" + std::to_string(texts) + "</a>"},
      {"Sounds", "<a href=\"sounds.html\">" + std::to_string(count_kind(KIND_SOUND)) + "</a>"},
      {"Fonts", "<a href=\"fonts.html\">" + std::to_string(count_kind(KIND_FONT)) + "</a>"},
      {"Digital sounds", "<a href=\"sounds.html\">" + std::to_string(count_kind(KIND_DIGI)) + "</a>"},
  };
  s += "<table class=\"summary\" id=\"summary\"><tbody>\n";
  for (const auto& r : rows) s += std::string("<tr><th>") + r.first + "</th><td>" + r.second + "</td></tr>\n";
  s += "</tbody></table>\n";
  if (!names_tables)
    s += "<p class=\"note\">KORVANE.DAT was not found: object names are shown as their bytes "
         "(Hebrew by its rule).</p>\n";
  if (!problems.empty()) {
    s += "<h2 id=\"problems\">What could not be read or written</h2>\n<ul class=\"problems\">\n";
    for (const std::string& p : problems) s += "<li>" + html(p) + "</li>\n";
    s += "</ul>\n";
  }
  s += "<h2>Rooms</h2>\n<p class=\"filter\" hidden><label>Filter <input type=\"search\" class=\"filter-box\" "
       "id=\"room-filter\" data-table=\"rooms\" data-count=\"room-count\"></label> <span id=\"room-count\" "
       "class=\"muted\"></span></p>\n";
  s += "<table class=\"sortable\" id=\"rooms\"><thead><tr><th class=\"nosort\">Picture</th>"
       "<th class=\"num\">Room</th><th>Name</th><th class=\"num\">Size</th><th class=\"num\">Objects</th>"
       "<th class=\"num\">Boxes</th><th>File</th></tr></thead><tbody>\n";
  for (const AtlasRoom& r : rooms) {
    const ResourceEntry& e = resource_list[r.index];
    const std::string page = atlas_page(e);
    const std::string pic = atlas_folder(e) + "ROOM" + three(r.number) + ".png";
    s += "<tr><td>";
    if (atlas_has(out_dir, pic))
      s += "<a href=\"" + page + "\"><img class=\"thumb\" src=\"" + pic + "\" alt=\"Room #" + three(r.number) + "\"></a>";
    s += "</td><td class=\"num\" data-key=\"" + std::to_string(r.number) + "\"><a href=\"" + page + "\">" +
         three(r.number) + "</a></td><td>" + html(r.name) + "</td>";
    if (r.loaded)
      s += "<td class=\"num\" data-key=\"" + std::to_string((unsigned long)r.width * r.height) + "\">" +
           std::to_string(r.width) + " x " + std::to_string(r.height) + "</td><td class=\"num\">" +
           std::to_string(r.objects) + "</td><td class=\"num\">" + std::to_string(r.boxes) + "</td>";
    else
      s += "<td class=\"num\" data-key=\"-1\">not read</td><td class=\"num\" data-key=\"-1\"></td>"
           "<td class=\"num\" data-key=\"-1\"></td>";
    s += "<td>" + html(r.file) + "</td></tr>\n";
  }
  s += "</tbody></table>\n";
  if (rooms.empty()) s += "<p class=\"muted\">None.</p>\n";
  // Folded: a game may say dozens of them, and each entry's page says its own.
  if (!notes.empty())
    s += "<details class=\"notes\" id=\"notes\"><summary><h2>Notes (" + std::to_string(notes.size()) +
         ")</h2></summary>\n<ul class=\"notes\">\n" + notes_of_index() + "</ul>\n</details>\n";
  atlas_write(st, out_dir, "index.html", s + page_end());
}

}  // namespace

int cmd_atlas(const char* path, std::string outdir, int jobs) {
  if (!open_game(path)) return 2;
  if (!prepare_outdir(outdir, "atlas")) return 2;
  out_dir = outdir;
  if (!out_make_dirs((out_dir + "files/").c_str())) {
    fprintf(stderr, "korvane-cli: cannot create %sfiles/: %s\n", out_dir.c_str(), strerror(errno));
    return 2;
  }
  // Hebrew names map by rule; the other languages need the tables.
  const bool tables = load_datafile_once() == 0;
  gather_rooms();
  scripts = atlas_find_scripts();
  find_global_scripts();  // before the workers are forked: each has them
  atlas_remove_stale(out_dir, scripts);
  problems.clear();
  notes.clear();
  set_report_sink(tee_line);
  ExportStats st;
  run_pieces(atlas_passes, st, jobs);
  // After the pieces, as the pages that follow: once a full disk has stopped
  // the run their failures add no line, and an interruption removes what is
  // half written.
  atlas_write(st, out_dir, "atlas.css", ATLAS_CSS);
  atlas_write(st, out_dir, "atlas.js", ATLAS_JS);
  write_list(st, "costumes.html", "Costumes", is_costume, true);
  write_list(st, "fonts.html", "Fonts", is_font, true);
  write_scripts_page(st, out_dir, rooms, scripts, LISTS);
  const size_t texts = write_text_page(st, out_dir, rooms, scripts, LISTS);
  write_sounds(st);
  write_index(st, tables, texts);
  set_report_sink(nullptr);
  return st.failed ? 1 : 0;
}
