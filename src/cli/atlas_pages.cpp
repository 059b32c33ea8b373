// The atlas's entries: each one's files, written by the exporters into its
// folder under files/, and its page.
#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/atlas.h"
#include "cli/json_text.h"
#include "gamedata/game.h"
#include "gamedata/output_guard.h"
#include "gamedata/view.h"
#include "platform/fs.h"
#include "platform/out_file.h"
#include "platform/ui.h"
#include "rooms/image_out.h"
#include "rooms/room.h"
#include "viewers/costume.h"
#include "viewers/costume_anim.h"
#include "viewers/font.h"
#include "viewers/language.h"

namespace {

using Nav = std::vector<std::pair<std::string, std::string>>;

std::string raw_file(const ResourceEntry& e) { return atlas_raw_file(e); }

// The entry's text as the text export names it (SCRIPT.012.txt).
std::string text_file(const ResourceEntry& e) {
  char raw[32];
  raw_name(e, raw, sizeof raw);
  // The index comes from the address of e, so e has to be a reference into resource_list itself; a
  // copy of the entry would give a meaningless number. Entry 7 without a dot in its raw name
  // becomes ENTRY.007.txt.
  if (!strchr(raw, '.')) return "ENTRY." + three((unsigned)(&e - resource_list)) + ".txt";
  return raw_file(e) + ".txt";
}

// Masks each channel to its low 8 bits, so the text has two hex digits a channel and a fixed
// length of seven characters: 255, 128, 0 gives #ff8000.
std::string hex_colour(unsigned r, unsigned g, unsigned b) {
  char s[16];
  snprintf(s, sizeof s, "#%02x%02x%02x", r & 0xFF, g & 0xFF, b & 0xFF);
  return s;
}

// Black or white, whichever reads on the colour.
const char* ink_on(unsigned r, unsigned g, unsigned b) {
  // The weights add up to 1000, so brightness runs from 0 to 255000 in whole numbers and the limit
  // lies at about half. Pure red gives 76245 and takes white ink, pure green gives 149685 and
  // takes black.
  return 299 * r + 587 * g + 114 * b > 128000 ? "#000" : "#fff";
}

std::string number_text(double v) {
  char s[32];
  snprintf(s, sizeof s, "%g", v);
  return s;
}

// The game languages an object name may be written for, with their codes.
struct Language {
  // Used for the conversion in names_of and also in the page: names_html builds the class "l" plus
  // this code, and atlas_room the radio button id "lang" plus the same code. The two have to stay
  // in step.
  int code;
  const char* label;
};
// The order matters. names_of returns its names in this order, names_html looks codes up by the
// same position, and the first entry is the one preselected on the room page.
const Language LANGUAGES[] = {{CODE_COMMON, "Common"},          {CODE_FRENCH, "French"},
                              {CODE_GERMAN, "German"},          {CODE_SPANISH_ITALIAN, "Spanish, Italian"},
                              {CODE_JAPANESE, "Japanese"},      {CODE_HEBREW, "Hebrew"}};
enum { LANGUAGE_COUNT = sizeof LANGUAGES / sizeof LANGUAGES[0] };

// An object's name in each game language, in UTF-8.
std::vector<std::string> names_of(const char* raw) {
  std::vector<std::string> out;
  for (const Language& l : LANGUAGES) {
    // UTF-8 takes at most four bytes for a character, hence four times the stored name's size.
    char name[4 * NAME_SIZE];
    uni_to_utf8(lang_to_uni(raw, l.code), name, sizeof name);
    out.push_back(name);
  }
  return out;
}

// The name as HTML: one text when every language gives the same, else one
// span for each distinct text, classed by the languages that give it.
std::string names_html(const std::vector<std::string>& names) {
  // Needs at least one name, because names[0] is read without a check; names_of gives one for each
  // entry of LANGUAGES.
  if (std::all_of(names.begin(), names.end(), [&](const std::string& n) { return n == names[0]; }))
    return html(names[0]);
  std::string s = "<span class=\"ln\">";
  // Marks the names already covered by an earlier span, so a text shared by several languages is
  // written once. For the names A A B A A C this makes three spans: A with the classes of
  // languages 0, 1, 3 and 4, B with that of 2, and C with that of 5.
  std::vector<bool> done(names.size());
  for (size_t k = 0; k < names.size(); k++) {
    if (done[k]) continue;
    std::string classes;
    for (size_t m = k; m < names.size(); m++)
      if (!done[m] && names[m] == names[k]) {
        done[m] = true;
        // The first class stands alone and later ones follow after a space, as an HTML class
        // attribute wants them.
        classes += (classes.empty() ? "l" : " l") + std::to_string(LANGUAGES[m].code);
      }
    s += "<span class=\"" + classes + "\">" + html(names[k]) + "</span>";
  }
  return s + "</span>";
}

std::string radio(const std::string& id, const std::string& group, const std::string& label,
                  bool checked) {
  // The id, group and label go into the markup as they are, so callers have to pass text that is
  // already valid HTML. Buttons with the same group exclude one another.
  return "<label><input type=\"radio\" name=\"" + group + "\" id=\"" + id + "\"" +
         (checked ? " checked" : "") + "> " + label + "</label>";
}

std::string checkbox(const std::string& id, const std::string& label, bool checked) {
  return "<label><input type=\"checkbox\" id=\"" + id + "\"" + (checked ? " checked" : "") + "> " +
         label + "</label>";
}

// The room picture's palette as a table of swatches, 16 to a row.
std::string palette_table() {
  Rgb8 pal[256];
  // The number of colours may be below 256, and just the first n entries of pal are read.
  const int n = shown_palette(pal);
  std::string s = "<table class=\"palette\"><tbody>\n";
  for (int i = 0; i < n; i++) {
    // A row opens at each multiple of 16 and closes after its sixteenth cell or after the last
    // colour, so a short last row is closed too: 20 colours give a row of 16 and a row of 4.
    if (i % 16 == 0) s += "<tr>";
    const Rgb8& c = pal[i];
    const std::string hex = hex_colour(c.r, c.g, c.b);
    s += "<td style=\"background:" + hex + ";color:" + ink_on(c.r, c.g, c.b) + "\" title=\"" +
         std::to_string(i) + ": " + hex + "\">" + std::to_string(i) + "</td>";
    if (i % 16 == 15 || i == n - 1) s += "</tr>\n";
  }
  return s + "</tbody></table>\n";
}

// Reads a whole small file (the text export) as it stands.
std::string file_text(const std::string& path, size_t limit) {
  // read_some wants a place for the file's size, which is of no use here: the string is made from
  // the bytes that were read, with `limit` bounding them.
  long size = 0;
  std::vector<uint8_t> b = read_some(path, limit, &size);
  return std::string(b.begin(), b.end());
}

// Links to the previous and the next room of the catalogue.
Nav room_nav(const std::vector<AtlasRoom>& rooms, unsigned index) {
  // Neighbours go by position in the catalogue, not by room number, so gaps in the numbering don't
  // matter. The first room gets just a next link, the last just a previous one, and an index that
  // is not in the list gets none.
  Nav nav;
  for (size_t k = 0; k < rooms.size(); k++) {
    if (rooms[k].index != index) continue;
    if (k > 0) {
      const ResourceEntry& p = resource_list[rooms[k - 1].index];
      nav.push_back({atlas_page(p), "&larr; Room #" + three(rooms[k - 1].number)});
    }
    if (k + 1 < rooms.size()) {
      const ResourceEntry& n = resource_list[rooms[k + 1].index];
      nav.push_back({atlas_page(n), "Room #" + three(rooms[k + 1].number) + " &rarr;"});
    }
  }
  return nav;
}

// Ends what load_resource began: closes the global file handle and puts lucas_crypt back from
// old_crypt. Setting fin to null lets a later `if (fin)` tell whether a load opened the file, and
// makes a second call here harmless to the handle.
void close_game_file() {
  if (fin) fclose(fin);
  fin = nullptr;
  lucas_crypt = old_crypt;
}

}  // namespace

// Takes the current user interface away for the lifetime of the object and keeps it to be put
// back. Make it a local variable in the block that should stay quiet; nested ones unwind in the
// right order.
QuietUi::QuietUi() : saved(set_ui(nullptr)) {}
QuietUi::~QuietUi() { set_ui(saved); }

// The first step of each entry's export. On false the failure is already recorded and o->outdir is
// not set, so the callers return at once and write neither files nor page.
bool start_entry(ExportStats& st, const std::string& dir, const ResourceEntry& e, ExportOptions* o) {
  const std::string folder = atlas_folder(e);
  if (!atlas_fresh_folder(dir, e)) {
    report_failure(st, folder.c_str(), "cannot be created");
    return false;
  }
  // The parts are joined without a separator: dir has to end in one, and the folder name brings
  // its own, as the paths built from it elsewhere also expect.
  o->outdir = dir + folder;
  return true;
}

// ---- rooms --------------------------------------------------------------------

namespace {

// Which of the loaded room's objects of its number object n is, 1 for the
// first: the n-th object of a number is paired with the room's n-th code
// block of that number (ScriptRef::object_repeat), as the window pairs them.
int object_repeat_of(unsigned n) {
  int repeat = 1;
  // The comparison adds 1 for each earlier object with the same number. With the numbers 5, 7, 5
  // the objects get 1, 1 and 2.
  for (unsigned m = 0; m < n; m++) repeat += room.objs[m].id == room.objs[n].id;
  return repeat;
}

// True when `sum` is a verb of the loaded room's object n.
bool verb_of(const ScriptSummary& sum, unsigned n) {
  const ScriptRef& r = sum.script->ref;
  // Number and repeat together pick out one object, so a verb matches at most one n. This reads
  // the global `room`, which has to hold the room the scripts came from, and n has to be below its
  // object count.
  return r.kind == SCRIPT_VERB && r.object == room.objs[n].id && r.object_repeat == object_repeat_of(n);
}

// The room page's section of its scripts: entry, exit, the local scripts,
// then each object's verbs (by the objects' order in the room), and the
// global scripts its file holds.
std::string room_scripts_html(const std::vector<ScriptSummary>& sums, const std::vector<AtlasScript>& scripts,
                              const std::vector<std::vector<std::string>>& names, unsigned room_number,
                              unsigned nobj) {
  // Holds pointers into sums, which is not changed while they are in use.
  std::vector<const ScriptSummary*> order;
  for (ScriptKind k : {SCRIPT_ENTRY, SCRIPT_EXIT, SCRIPT_LOCAL})
    for (const ScriptSummary& sum : sums)
      if (sum.script->ref.kind == k) order.push_back(&sum);
  // Remembers which verbs found their object, so that the last loop can add those that match none.
  // Such verbs still get a row, at the end, with a bare object number.
  std::vector<bool> placed(sums.size());
  for (unsigned n = 0; n < nobj; n++)
    for (size_t k = 0; k < sums.size(); k++)
      if (!placed[k] && verb_of(sums[k], n)) {
        placed[k] = true;
        order.push_back(&sums[k]);
      }
  for (size_t k = 0; k < sums.size(); k++)
    if (!placed[k] && sums[k].script->ref.kind == SCRIPT_VERB) order.push_back(&sums[k]);

  std::string s = "<h2 id=\"scripts\">Scripts</h2>\n";
  if (order.empty()) {
    s += "<p class=\"muted\">None found.</p>\n";
  } else {
    s += "<table class=\"room-scripts\" id=\"room-scripts\"><thead><tr><th>Script</th><th>Object</th>"
         "<th class=\"num\">Bytes</th><th class=\"num\">Instructions</th><th class=\"num\">Texts</th>"
         "<th>Note</th></tr></thead><tbody>\n";
    for (const ScriptSummary* sum : order) {
      const ScriptRef& r = sum->script->ref;
      std::string object;
      if (r.kind == SCRIPT_VERB) {
        // three takes an unsigned value, so a negative object number is shown as 0 rather than
        // wrapping to a huge one.
        object = "#" + three((unsigned)std::max(0, r.object));
        // Looks for the object again to link its figure on this page. names[n] is read here, so
        // names needs an entry for each of the nobj objects; with nobj 0 it may be empty.
        for (unsigned n = 0; n < nobj; n++)
          if (verb_of(*sum, n)) {
            object = "<a href=\"#obj" + std::to_string(n) + "\">" + object + " " + names_html(names[n]) + "</a>";
            break;
          }
      }
      // A cell stays empty where its figure is unknown, which differs from a real 0: the length
      // needs the script to have been read, the two counts need it to have been listed.
      s += "<tr><td><a href=\"" + html(sum->script->page) + "\">" + html(script_short_title(r)) + "</a></td><td>" + object +
           "</td><td class=\"num\">" + (sum->read ? std::to_string(r.length) : "") + "</td><td class=\"num\">" +
           (sum->listed ? std::to_string(sum->instructions) : "") + "</td><td class=\"num\">" +
           (sum->listed ? std::to_string(sum->texts) : "") + "</td><td>" + html(sum->note) + "</td></tr>\n";
    }
    s += "</tbody></table>\n";
  }
  // These come from the whole script catalogue rather than from sums, chosen by the room that
  // holds them. A script without a page is left out, as there would be nothing to link.
  std::string globals;
  for (const AtlasScript& a : scripts)
    if (a.ref.kind == SCRIPT_GLOBAL && a.ref.room == (int)room_number && !a.page.empty())
      globals += std::string(globals.empty() ? "" : ", ") + "<a href=\"" + html(a.page) + "\">Script #" +
                 three((unsigned)std::max(0, a.ref.number)) + "</a>";
  if (!globals.empty()) s += "<p>Global scripts kept in this room's file: " + globals + ".</p>\n";
  return s;
}

}  // namespace

// Exports first and writes the page afterwards, since links and images depend on which files exist
// by then. The page is built from the global `room` that export_room fills, so nothing between the
// last load and the end of this function may load a different room. A room that fails to load
// still gets a page, a short one.
void atlas_room(ExportStats& st, const std::string& dir, unsigned index,
                const std::vector<AtlasRoom>& rooms, RoomBitmaps& bitmaps,
                const std::vector<AtlasScript>& scripts) {
  const ResourceEntry& e = resource_list[index];
  const std::string name = atlas_name(e), folder = atlas_folder(e);
  ExportOptions o;
  if (!start_entry(st, dir, e, &o)) return;
  bool loaded = false;
  // load_room is null where the file version has no loader; the other branch reports that and
  // leaves `loaded` false.
  if (load_room) {
    o.raw = true;
    o.only = {"rooms", "objects"};
    reset_menu();
    loaded = export_room(o, st, index, bitmaps);
    // The mask, where the room has one; the room is loaded again for it.
    if (loaded && view.mask.enabled && (version <= 3 || room.mskoff != -1)) {
      // The mask goes to a folder of its own because it is written under the same file name as the
      // picture, ROOM plus the number, and would otherwise replace it. Its result overwrites
      // `loaded`: if this second load fails, the room no longer counts as loaded and the page must
      // not read from it.
      ExportOptions m;
      m.outdir = o.outdir + "mask/";
      m.mask = true;
      m.only = {"rooms"};
      if (out_make_dirs(m.outdir.c_str()))
        loaded = export_room(m, st, index, bitmaps);
      else
        report_failure(st, (folder + "mask/").c_str(), "cannot be created");
    }
    // Done even when the room did not load, so that the short page for an unreadable room can
    // still offer the raw bytes.
    export_raw_entry(o, st, index);
  } else {
    report_failure(st, name.c_str(), "no room loader for this file version");
  }
  // Its scripts, with the room: their listings go into its folder.
  const std::vector<ScriptSummary> script_pages = atlas_room_scripts(st, dir, index, rooms, scripts);

  // The sizes and counts come from the room's data, so they are cut to what the buffers and arrays
  // hold before any loop uses them as a bound. Without a loaded room they are 0, which keeps the
  // loops below off stale data.
  const unsigned w = loaded ? std::min<unsigned>(room.picwidth, BACKGROUND_W) : 0;
  const unsigned h = loaded ? std::min<unsigned>(room.picheight, BACKGROUND_H) : 0;
  const unsigned nobj = loaded ? std::min<unsigned>(room.numobjs, MAX_OBJECTS) : 0;
  const unsigned nbox = loaded ? std::min<unsigned>(room.numboxes, MAX_BOXES) : 0;
  const std::string pic = folder + "ROOM" + three(e.room) + ".png";
  const std::string mask = folder + "mask/ROOM" + three(e.room) + ".png";
  // Asks for the files themselves rather than trusting the export's result, so the page has no
  // image whose file is missing.
  const bool has_pic = atlas_has(dir, pic), has_mask = atlas_has(dir, mask);

  std::vector<std::vector<std::string>> names;
  // Set as soon as one object's name differs from its first, common form in some language; the
  // language buttons appear just in that case.
  bool several = false;  // names that differ between languages
  for (unsigned n = 0; n < nobj; n++) {
    // Pushed for each object in turn, so names[n] belongs to room.objs[n] throughout the page.
    names.push_back(names_of(room.objs[n].name));
    for (const std::string& s : names.back()) several |= s != names.back()[0];
  }

  // Built as HTML, with the room's name passed through html() as it is added, because it is used
  // as it stands in the page head and in the picture's alt text.
  std::string title = "Room #" + three(e.room);
  for (const AtlasRoom& r : rooms)
    if (r.index == index && !r.name.empty()) title += " " + html(r.name);
  std::string s = page_start(title, room_nav(rooms, index));
  s += "<p class=\"label\">" + html(e.label) + "</p>\n";
  s += notes_list(entry_notes());
  if (!loaded) {
    s += "<p class=\"note\">This room could not be read; the index lists why.</p>\n";
    // An empty list of names goes with an object count of 0: the function then looks up neither a
    // name nor an object.
    s += room_scripts_html(script_pages, scripts, {}, e.room, 0);
    s += "<h2>Downloads</h2>\n<p>" + download_link(dir, folder + raw_file(e)) + "</p>\n";
    atlas_write(st, dir, name + ".html", s + page_end());
    return;
  }
  // Gives the picture size as the room states it, while w and h below are the sizes cut to the
  // buffer. The two differ for a room larger than the background.
  s += "<p>" + std::to_string(room.picwidth) + " x " + std::to_string(room.picheight) +
       " pixels, " + std::to_string(nobj) + (nobj == 1 ? " object, " : " objects, ") +
       std::to_string(nbox) + (nbox == 1 ? " walking box" : " walking boxes");
  for (const AtlasRoom& r : rooms)
    if (r.index == index) s += ", in " + html(r.file);
  s += "</p>\n";

  // The controls work without the script: the style sheet follows them.
  s += "<fieldset class=\"controls\"><legend>View</legend><span class=\"group\">Zoom</span>" +
       radio("zoom1", "zoom", "1x", true) + radio("zoom2", "zoom", "2x", false) +
       radio("zoom3", "zoom", "3x", false) + "<span class=\"group\">Show</span>";
  // Each of these boxes is offered just where the page has something for it to show or hide.
  if (nobj) s += checkbox("show-objects", "Objects", true);
  if (has_mask) s += checkbox("show-mask", "Mask", false);
  if (nbox) s += checkbox("show-boxes", "Walking boxes", false);
  s += "</fieldset>\n";
  if (several) {
    s += "<fieldset class=\"controls langs\"><legend>Game language of the names</legend>";
    for (int k = 0; k < LANGUAGE_COUNT; k++)
      s += radio("lang" + std::to_string(LANGUAGES[k].code), "lang", LANGUAGES[k].label, k == 0);
    s += "</fieldset>\n";
  }

  // Width and height go in as custom properties in plain room pixels, which leaves the zoom to the
  // style sheet. The objects' positions below use the same unit, so everything on the stage scales
  // together.
  s += "<div class=\"view\"><div class=\"stage\" id=\"stage\" style=\"--w:" + std::to_string(w) +
       ";--h:" + std::to_string(h) + "\">\n";
  if (has_pic)
    s += "<img class=\"pic\" id=\"picture\" src=\"" + pic + "\" width=\"" + std::to_string(w) +
         "\" height=\"" + std::to_string(h) + "\" alt=\"" + title + "\">\n";
  if (has_mask)
    s += "<img class=\"mask\" id=\"mask\" src=\"" + mask + "\" width=\"" + std::to_string(w) +
         "\" height=\"" + std::to_string(h) + "\" alt=\"\">\n";
  if (nbox) {
    // Corners at pixel centres and a stroke one pixel wide: the polygon
    // covers the pixels the room picture's box drawing fills, edges
    // included.
    s += "<svg class=\"boxes\" id=\"boxes\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
         std::to_string(w) + " " + std::to_string(h) + "\" preserveAspectRatio=\"none\">\n";
    for (unsigned b = 0; b < nbox; b++) {
      // Keeps the low 16 bits, the form in which getr16, getg16 and getb16 expect a colour.
      const int c = room.walkcolor[b] & 0xFFFF;
      const std::string colour = hex_colour(getr16(c), getg16(c), getb16(c));
      std::string points;
      // Sums a quarter of each corner, giving the average where the box's number is placed.
      double cx = 0, cy = 0;
      for (int k = 0; k < 4; k++) {
        // A box stores its four corners as x, y pairs. For corners 0,0 9,0 9,9 0,9 the points run
        // from 0.5 to 9.5, the stroke adds half a pixel on either side to cover 0 to 10, which is
        // pixels 0 to 9, and the number lands at 5,5.
        const double x = room.walkbox[b][2 * k] + 0.5, y = room.walkbox[b][2 * k + 1] + 0.5;
        cx += x / 4;
        cy += y / 4;
        points += (k ? " " : "") + number_text(x) + "," + number_text(y);
      }
      s += "<g><polygon points=\"" + points + "\" fill=\"" + colour + "\" stroke=\"" + colour +
           "\" data-box=\"" + std::to_string(b) + "\" data-colour=\"" + colour + "\"/><text x=\"" +
           number_text(cx) + "\" y=\"" + number_text(cy) + "\">" + std::to_string(b) + "</text></g>\n";
    }
    s += "</svg>\n";
  }
  for (unsigned n = 0; n < nobj; n++) {
    const ObjectRecord& o = room.objs[n];
    // An object without an area has nothing to point at on the picture. It keeps its index n and
    // still gets its figure in the list below.
    if (o.width == 0 || o.height == 0) continue;
    // Links by position in the room, not by object number, since several objects can share a
    // number. The figures below carry the same "obj" plus position as their id.
    s += "<a class=\"obj\" href=\"#obj" + std::to_string(n) + "\" data-object=\"" + std::to_string(n) +
         "\" style=\"--x:" + std::to_string(o.x) + ";--y:" + std::to_string(o.y) +
         ";--ow:" + std::to_string(o.width) + ";--oh:" + std::to_string(o.height) +
         "\"><span class=\"tip\">#" + three(o.id) + " " + names_html(names[n]) + "</span></a>\n";
  }
  s += "</div></div>\n";
  if (!has_pic) s += "<p class=\"note\">The room's picture could not be written.</p>\n";

  s += "<h2>Objects</h2>\n";
  if (!nobj) s += "<p class=\"muted\">None.</p>\n";
  s += "<div class=\"objects\">\n";
  for (unsigned n = 0; n < nobj; n++) {
    const ObjectRecord& o = room.objs[n];
    const std::string png = folder + "OBJ" + three(o.id) + ".png";
    s += "<figure id=\"obj" + std::to_string(n) + "\">";
    // The anchor the Text page and the verb pages link the object by.
    s += "<span class=\"anchor\" id=\"" + atlas_object_anchor(o.id, object_repeat_of(n)) + "\"></span>";
    // Three cases are kept apart for the reader: an object that has no picture, one whose file
    // exists, and one whose picture should exist but was not written. The image is shown at twice
    // its size, with the size first cut to the object buffer.
    if (!object_has_picture(n))
      s += "<p class=\"muted\">No picture of its own.</p>";
    else if (atlas_has(dir, png))
      s += "<img class=\"px checker\" src=\"" + png + "\" width=\"" +
           std::to_string(2 * std::min<unsigned>(o.width, OBJPICT_W)) + "\" height=\"" +
           std::to_string(2 * std::min<unsigned>(o.height, OBJPICT_H)) + "\" alt=\"\">";
    else
      s += "<p class=\"note\">Its picture could not be written.</p>";
    s += "<figcaption>#" + three(o.id) + " " + names_html(names[n]) + "<br>at " +
         std::to_string(o.x) + ", " + std::to_string(o.y) + ", " + std::to_string(o.width) +
         " x " + std::to_string(o.height) + "<br>";
    if (object_has_picture(n)) s += download_link(dir, png) + "<br>";
    s += download_link(dir, folder + "OBJECT." + three(o.id));
    // Uses the same pairing as the scripts table, so a verb stands under the object that its table
    // row links to.
    std::string verbs;
    for (const ScriptSummary& sum : script_pages)
      if (verb_of(sum, n))
        verbs += " <a href=\"" + html(sum.script->page) + "\">" + std::to_string(sum.script->ref.verb) + "</a>";
    if (!verbs.empty()) s += "<br>verbs:" + verbs;
    s += "</figcaption></figure>\n";
  }
  s += "</div>\n";
  s += room_scripts_html(script_pages, scripts, names, e.room, nobj);

  if (nbox) {
    s += "<h2>Walking boxes</h2>\n<table class=\"boxlist\"><thead><tr><th class=\"num\">Box</th>"
         "<th>Corners</th><th>Colour</th></tr></thead><tbody>\n";
    for (unsigned b = 0; b < nbox; b++) {
      // The swatch uses the low 16 bits as a colour, while the number printed beside it is the
      // stored value unchanged.
      const int c = room.walkcolor[b] & 0xFFFF;
      std::string corners;
      for (int k = 0; k < 4; k++)
        corners += (k ? ", " : "") + std::string("(") + std::to_string(room.walkbox[b][2 * k]) +
                   ", " + std::to_string(room.walkbox[b][2 * k + 1]) + ")";
      s += "<tr><td class=\"num\">" + std::to_string(b) + "</td><td>" + corners +
           "</td><td><span style=\"display:inline-block;width:2em;background:" +
           hex_colour(getr16(c), getg16(c), getb16(c)) + "\">&nbsp;</span> " +
           std::to_string(room.walkcolor[b]) + "</td></tr>\n";
    }
    s += "</tbody></table>\n";
  }

  s += "<h2>Palette</h2>\n" + palette_table();
  s += "<h2>Downloads</h2>\n<ul>\n<li>" + download_link(dir, pic) + "</li>\n";
  if (has_mask) s += "<li>mask: " + download_link(dir, mask) + "</li>\n";
  s += "<li>raw: " + download_link(dir, folder + raw_file(e)) + "</li>\n</ul>\n";
  atlas_write(st, dir, name + ".html", s + page_end());
}

// ---- costumes -------------------------------------------------------------------

namespace {

// The most pixels a costume's sprite sheet may have.
enum { MAX_SHEET_PIXELS = 1 << 26, SHEET_W = 512 };

// A picture's place on the sheet. The offset is where its data starts in the costume and serves as
// its identity: table entries with the same offset share one place.
struct Placed {
  uint32_t offset;
  int x, y, width, height;
};

// Lays the costume's distinct pictures out in rows, one pixel apart.
std::vector<Placed> lay_out(const std::vector<CostumeFrame>& frames, int* sw, int* sh) {
  std::vector<Placed> placed;
  int widest = 0;
  for (const CostumeFrame& f : frames) widest = std::max(widest, f.width);
  // At least as wide as the widest picture, so any picture fits in a row by itself.
  const int width = std::max((int)SHEET_W, widest);
  int x = 0, y = 0, row = 0;
  std::map<uint32_t, bool> seen;
  for (const CostumeFrame& f : frames) {
    // Looking up a new offset creates it as false, so the first entry with an offset is placed and
    // later ones are skipped.
    if (seen[f.offset]) continue;
    seen[f.offset] = true;
    // The test for x > 0 stops a picture that already starts a row from moving down again and
    // leaving an empty row. Sizes 300x50, 200x40 and 100x30 go to 0,0 and 301,0; the third would
    // end at 602, past 512, so it goes to 0,51, and the sheet is 81 high.
    if (x > 0 && x + f.width > width) {
      x = 0;
      y += row + 1;
      row = 0;
    }
    placed.push_back({f.offset, x, y, f.width, f.height});
    x += f.width + 1;
    row = std::max(row, f.height);
  }
  *sw = width;
  *sh = y + row;
  return placed;
}

// Writes the sprite sheet of the costume's pictures and its JSON index;
// "" when written, else why not.
std::string write_sheet(ExportStats& st, const std::string& dir, ExportCostume& c,
                        const std::vector<CostumeFrame>& frames, const std::string& sheet_rel,
                        const std::string& json_rel) {
  int sw = 0, sh = 0;
  std::vector<Placed> placed = lay_out(frames, &sw, &sh);
  // Without frames lay_out still gives a width of 512 but a height of 0, so the height is what
  // catches the empty case.
  if (sw <= 0 || sh <= 0) return "no pictures";
  // Multiplied as double because the product of two large int sizes could overflow. The limit is
  // 67108864 pixels, which at a width of 512 is a height of 131072.
  if ((double)sw * sh > MAX_SHEET_PIXELS) return "too large for one sheet";
  const std::string path = dir + sheet_rel;
  if (!may_write(st, sheet_rel, path)) return "not written";
  Rgb8 pal[256];
  const int colours = shown_palette(pal);
  BITMAP* sheet = create_bitmap_ex(8, sw, sh);
  if (!sheet) {
    report_failure(st, sheet_rel.c_str(), "out of memory");
    return "not written";
  }
  // create_bitmap_ex does not clear its memory. Index 0 fills the gaps between pictures, the ends
  // of rows and any place whose picture is not drawn.
  clear_to_color(sheet, 0);
  // Points into placed, which must not grow or be moved from here on. lay_out placed each offset
  // found in frames, so the lookup for the JSON below finds an entry for each frame.
  std::map<uint32_t, const Placed*> at;
  for (const Placed& p : placed) {
    at[p.offset] = &p;
    // A sub-bitmap shares the sheet's memory, so the decoder draws straight into place and is
    // clipped to the picture's own area. Destroying it frees just the view, and that has to happen
    // before the sheet is destroyed.
    BITMAP* part = create_sub_bitmap(sheet, p.x, p.y, p.width, p.height);
    if (part) {
      costume_decode(c.bytes, c.cl, p.offset, part);
      destroy_bitmap(part);
    }
  }
  const bool ok = write_export_file(st, sheet_rel, path, [&](const char* to) {
    return save_png_indexed(to, sheet, sw, sh, pal, colours, -1);
  });
  // Comes before the test of ok, so the sheet is freed on failure as well.
  destroy_bitmap(sheet);
  if (!ok) return "not written";
  nlohmann::ordered_json doc;
  // Just the file name, without the folder, as the JSON and the image lie side by side. Where
  // there is no slash, rfind gives npos, and adding 1 makes it 0, so the whole name is kept.
  doc["image"] = sheet_rel.substr(sheet_rel.rfind('/') + 1);
  doc["width"] = sw;
  doc["height"] = sh;
  doc["frames"] = nlohmann::ordered_json::array();
  // Goes through all table entries rather than the distinct pictures, so entries that share a
  // picture each get a line with the same position.
  for (const CostumeFrame& f : frames) {
    const Placed& p = *at[f.offset];
    doc["frames"].push_back(
        {{"entry", f.entry}, {"file", f.file}, {"x", p.x}, {"y", p.y}, {"width", p.width}, {"height", p.height}});
  }
  atlas_write(st, dir, json_rel, json_text(doc, 1) + "\n");
  return "";
}

}  // namespace

// The pictures of a costume page the browser loads at once.
enum { EAGER_FRAMES = 64 };

namespace {

// "anim 2, W" for record 8.
std::string record_title(unsigned record) {
  // Four records in a row make one animation, one for each direction: record 11 is animation 2 in
  // direction 3.
  return "anim " + std::to_string(record / 4) + ", " + anim_direction_name(record % 4);
}

// A list of JSON strings as a list of notes of `cls`, or "".
std::string json_notes(const nlohmann::json& notes, const char* cls) {
  // Null, a value of another type and an empty list all give no markup, so callers can add the
  // result without a test. Items that are not strings are skipped.
  if (!notes.is_array() || notes.empty()) return "";
  std::string s = std::string("<ul class=\"") + cls + "\">";
  for (const auto& n : notes)
    if (n.is_string()) s += "<li>" + html(n.get<std::string>()) + "</li>";
  return s + "</ul>\n";
}

// One limb's run as the table shows it: its pictures as table entries (each
// a link to the picture on the page where it is one), "-" for a blank step.
std::string limb_row(const nlohmann::json& l, const std::set<long>& pictures) {
  const std::string state = l.value("state", "");
  std::string shown;
  if (l.contains("pictures") && l["pictures"].is_array())
    for (const auto& p : l["pictures"]) {
      if (!shown.empty()) shown += " ";
      // Anything but a whole number counts as a blank step and shows as a dash, so the run keeps
      // its length in the table.
      if (!p.is_number_integer()) {
        shown += "<span class=\"blank\" title=\"a blank step\">-</span>";
        continue;
      }
      const long entry = p.get<long>();
      const std::string n = three((unsigned)std::max(0L, entry));
      // The link target is the id atlas_costume gives the figure, "pic" plus the three-digit
      // entry. An entry without a figure on the page is shown as plain text.
      shown += pictures.count(entry) ? "<a href=\"#pic" + n + "\">" + n + "</a>" : n;
    }
  std::string run;
  // Loop or once has a meaning just for a limb that runs; for other states the cell stays empty.
  if (state == "run") run = l.value("loop", false) ? "loop" : "once";
  return "<tr><td class=\"num\">" + std::to_string(l.value("slot", 0)) + "</td><td>" + html(state) +
         "</td><td class=\"pics\">" + shown + "</td><td>" + run + "</td></tr>\n";
}

// The animations section of a costume page, from the JSON the animation
// export wrote for it.
std::string animations_html(const std::string& dir, const std::string& folder, const AnimExport& ax,
                            const std::set<long>& pictures, size_t* images) {
  std::string s = "<h2 id=\"animations\">Animations</h2>\n";
  // The last argument turns exceptions off: broken text gives a discarded value, which is no
  // object, and so ends in the same "None" paragraph as empty text.
  const nlohmann::json doc = ax.text.empty() ? nlohmann::json() : nlohmann::json::parse(ax.text, nullptr, false);
  if (!doc.is_object() || !doc.contains("animations") || !doc["animations"].is_array()) {
    s += "<p class=\"muted\">None: its table names no animation.</p>\n";
    return s;
  }
  const nlohmann::json& records = doc["animations"];
  s += "<p>" + std::to_string(records.size()) + (records.size() == 1 ? " record" : " records") +
       " of its animation table, each played as the game plays it, at " + std::to_string(doc.value("fps", 10)) +
       " frames a second" + (doc.value("mirror_west", false) ? "; W records are drawn mirrored" : "") + ".</p>\n";
  s += json_notes(doc["notes"], "entry-notes");
  s += "<div class=\"anims\">\n";
  for (const auto& r : records) {
    const unsigned number = r.value("record", 0u);
    // On a const json, [] needs the key to be there, and a missing one is undefined behaviour. So
    // canvas, file, frames, drawn_over, limbs and notes have to be present in each record, though
    // they may be null; what is read with value() may be absent.
    const nlohmann::json& c = r["canvas"];
    const int w = c.is_object() ? c.value("width", 0) : 0, h = c.is_object() ? c.value("height", 0) : 0;
    // Twice the size where that stays on a screen.
    const int z = std::max(w, h) <= 200 ? 2 : 1;
    s += "<section class=\"anim\" id=\"anim" + std::to_string(number) + "\"><h3>" + record_title(number) +
         " <span class=\"muted\">(record " + std::to_string(number) + ")</span></h3>\n";
    // A null here means that no file was made for the record; the section is still written, with
    // its facts and limbs.
    const std::string file = r["file"].is_string() ? r["file"].get<std::string>() : "";
    if (!file.empty() && atlas_has(dir, folder + file)) {
      s += "<p><img class=\"px checker anim\" src=\"" + html(folder + file) + "\" width=\"" + std::to_string(z * w) +
           "\" height=\"" + std::to_string(z * h) + "\" alt=\"" + record_title(number) + "\"" +
           (*images >= EAGER_FRAMES ? " loading=\"lazy\"" : "") + "></p>\n";
      // Carries on the count that atlas_costume starts with the number of its pictures, so the
      // limit holds for the page as a whole. After 60 pictures four animations load at once and
      // the rest are lazy.
      ++*images;
    } else {
      s += "<p class=\"muted\">No file written.</p>\n";
    }
    const size_t frames = r["frames"].is_array() ? r["frames"].size() : 0;
    s += "<p class=\"facts\">" + std::to_string(w) + " x " + std::to_string(h) + " pixels, " +
         std::to_string(frames) + (frames == 1 ? " frame, " : " frames, ") +
         (r.value("loop", false) ? "loops" : "plays once");
    if (r.value("capped", false)) s += ", cut at " + std::to_string(frames) + " frames";
    // Links to the section of the record this one is drawn over, using the same "anim" plus number
    // that the sections have as id.
    if (r["drawn_over"].is_number_integer()) {
      const unsigned over = r["drawn_over"].get<unsigned>();
      s += "; drawn over <a href=\"#anim" + std::to_string(over) + "\">" + record_title(over) + "</a>";
    }
    if (r.value("mirrored", false)) s += "; mirrored";
    s += "</p>\n<table class=\"limbs\"><thead><tr><th class=\"num\">Slot</th><th>State</th><th>Pictures</th>"
         "<th>Run</th></tr></thead><tbody>\n";
    if (r["limbs"].is_array())
      for (const auto& l : r["limbs"]) s += limb_row(l, pictures);
    s += "</tbody></table>\n" + json_notes(r["notes"], "entry-notes") + "</section>\n";
  }
  s += "</div>\n<h3>Sprite sheet and JSON</h3>\n";
  if (!ax.sheet.empty() && atlas_has(dir, folder + ax.sheet))
    s += "<p><img class=\"px checker\" src=\"" + html(folder + ax.sheet) +
         "\" alt=\"every distinct frame of the animations\"></p>\n<p>" + download_link(dir, folder + ax.sheet) +
         " (each distinct frame once)<br>";
  else
    s += "<p>";
  s += download_link(dir, folder + ax.json) + " (every record's limbs and frames, where each lies on the sheet)</p>\n";
  return s;
}

}  // namespace

void atlas_costume(ExportStats& st, const std::string& dir, unsigned index) {
  const ResourceEntry& e = resource_list[index];
  const std::string name = atlas_name(e), folder = atlas_folder(e);
  ExportOptions o;
  if (!start_entry(st, dir, e, &o)) return;
  // Its pictures and its animations, as `export --only
  // costumes,animations --sheet` writes them, the costume opened once.
  // (Versions 1 and 2 have no animations known: the page says so, once, as
  // a note would on every costume.)
  // The sheet of its pictures is drawn from the same opening (the
  // animations' sheet has the export's name).
  std::vector<CostumeFrame> frames;
  // Filled by export_costume: `text` holds the JSON the section is made from, while `json` and
  // `sheet` are file names within the entry's folder.
  AnimExport anims;
  // A copy, so that the sheet option applies to this export and not to the raw one made with o
  // further down.
  ExportOptions ao = o;
  ao.sheet = true;
  const std::string stem = "COSTUME" + three(entry_number(e));
  const std::string sheet = folder + stem + "_pictures.png", index_json = folder + stem + "_pictures.json";
  // Stands if the callback is not reached, for instance because the costume could not be opened.
  // An empty string later means that the sheet was written.
  std::string why = "no pictures";
  // The callback draws the sheet while the costume is open, as write_sheet decodes from its bytes.
  // It also reads frames, so the pictures have to be listed before it is called. Animations are
  // asked for from version 3 on.
  export_costume(ao, st, (int)index, true, version >= 3, &frames, &anims, [&](ExportCostume& c) {
    why = frames.empty() ? "no pictures" : write_sheet(st, dir, c, frames, sheet, index_json);
  });
  export_raw_entry(o, st, index);

  std::string s = page_start(html(e.label), {{"costumes.html", "Costumes"}});
  s += notes_list(entry_notes());
  s += "<p>" + std::to_string(frames.size()) + (frames.size() == 1 ? " picture" : " pictures") +
       ", each with its entry in the costume's picture table.</p>\n<div class=\"frames\">\n";
  // Collects the entries that have a figure, which limb_row uses to decide what it can link.
  std::set<long> shown;
  for (size_t k = 0; k < frames.size(); k++) {
    const CostumeFrame& f = frames[k];
    const std::string rel = folder + f.file;
    // Written even when the image file is missing, so that links from the animations' tables still
    // have a target.
    s += "<figure id=\"pic" + three(f.entry) + "\">";
    shown.insert((long)f.entry);
    // A damaged table can name thousands of pictures: past the first ones
    // the browser loads them as they come into view.
    if (atlas_has(dir, rel))
      s += "<img class=\"px\" src=\"" + html(rel) + "\" width=\"" + std::to_string(2 * f.width) +
           "\" height=\"" + std::to_string(2 * f.height) + "\" alt=\"entry " + three(f.entry) + "\"" +
           (k >= EAGER_FRAMES ? " loading=\"lazy\"" : "") + ">";
    s += "<figcaption>entry " + three(f.entry) + "<br>" + std::to_string(f.width) + " x " +
         std::to_string(f.height) + "</figcaption></figure>\n";
  }
  s += "</div>\n";
  // The animations continue the count of loaded images from here instead of starting again at 0.
  size_t images = frames.size();
  // Three outcomes: a fixed sentence for versions 1 and 2, the full section where the export named
  // a JSON file, and no section at all otherwise.
  if (version <= 2)
    s += "<h2 id=\"animations\">Animations</h2>\n<p class=\"muted\">The costume animations of file versions 1 "
         "and 2 are not known.</p>\n";
  else if (!anims.json.empty())
    s += animations_html(dir, folder, anims, shown, &images);
  s += "<h2>Sheet of the pictures</h2>\n";
  // An empty reason means success, so the sheet and its JSON can be linked; otherwise the reason
  // becomes the end of the sentence.
  if (why.empty())
    s += "<p><img class=\"px checker\" src=\"" + html(sheet) + "\" alt=\"every picture of the costume\"></p>\n"
         "<p>" + download_link(dir, sheet) + "<br>" + download_link(dir, index_json) +
         " (where each picture lies on the sheet)</p>\n";
  else
    s += "<p class=\"muted\">No sheet of the pictures: " + html(why) + ".</p>\n";
  s += "<h2>Downloads</h2>\n<p>raw: " + download_link(dir, folder + raw_file(e)) + "</p>\n";
  atlas_write(st, dir, name + ".html", s + page_end());
}

// ---- fonts ------------------------------------------------------------------------

void atlas_font(ExportStats& st, const std::string& dir, unsigned index) {
  const ResourceEntry& e = resource_list[index];
  const std::string name = atlas_name(e), folder = atlas_folder(e);
  ExportOptions o;
  if (!start_entry(st, dir, e, &o)) return;
  export_font(o, st, (int)index);
  export_raw_entry(o, st, index);
  const std::string sheet = folder + "FONT" + three(entry_number(e)) + ".png";

  // Where each glyph lies on the sheet: the same layout once more.
  std::vector<FontGlyph> glyphs;
  FontSheet fs;
  {
    // The font was already exported above, so this second load should not bring up its messages
    // again. The block ends the silence as soon as the layout is known.
    QuietUi quiet;
    uint32_t length = load_resource((int)index);
    // fin stays null when the load did not open the file; glyphs is then empty and fs keeps its
    // initial values.
    if (fin) fs = font_sheet(fin, length, nullptr, &glyphs);
    // Called whether or not the load worked, so that neither an open file nor a changed
    // lucas_crypt is left for the next entry.
    close_game_file();
  }
  std::string s = page_start(html(e.label), {{"fonts.html", "Fonts"}});
  s += notes_list(entry_notes());
  // Each glyph below is a cut-out of the sheet, so without that file there is nothing to show,
  // even if the layout is known.
  if (!atlas_has(dir, sheet)) {
    s += "<p class=\"note\">The glyph sheet could not be written; the index lists why.</p>\n";
  } else {
    // The scale of the single glyphs; the whole sheet is shown at 2. A figure is at least 64
    // pixels wide plus 8, to leave room for its caption: a glyph 8 wide gives 72, one 30 wide
    // gives 98.
    const int z = 3;
    s += "<p>" + std::to_string(glyphs.size()) + " glyphs, " + std::to_string(fs.bits) +
         " bits a pixel, lines " + std::to_string(fs.line_height) + " pixels high.</p>\n";
    s += "<p><img class=\"px checker\" id=\"sheet\" src=\"" + sheet + "\" width=\"" +
         std::to_string(2 * FONT_SHEET_W) + "\" height=\"" + std::to_string(2 * fs.height) +
         "\" alt=\"the glyph sheet\"></p>\n<h2>Glyphs</h2>\n<div class=\"glyphs\">\n";
    // A glyph is shown as a window onto the sheet, moved by its negative position. Position,
    // window and background size all carry the factor z and have to change together: a glyph at
    // 10,20 is reached with an offset of -30px -60px.
    for (const FontGlyph& g : glyphs) {
      char code[32];
      snprintf(code, sizeof code, "%u 0x%02X", g.code, g.code);
      std::string shown = code;
      // Adds the character itself for visible ASCII, leaving out the space and control codes: 65
      // reads "65 0x41 A". It goes through html() because characters such as < are among them.
      if (g.code > 32 && g.code < 127) shown += " " + html(std::string(1, (char)g.code));
      // Figures of whole pixels, so that every glyph lies on whole pixels.
      s += "<figure style=\"width:" + std::to_string(std::max(z * g.width, 64) + 8) +
           "px\"><div class=\"glyph\" style=\"width:" + std::to_string(z * g.width) +
           "px;height:" + std::to_string(z * fs.line_height) + "px;background-image:url(" + sheet +
           ");background-position:-" + std::to_string(z * g.x) + "px -" + std::to_string(z * g.y) +
           "px;background-size:" + std::to_string(z * FONT_SHEET_W) + "px " +
           std::to_string(z * fs.height) + "px\"></div><figcaption>" + shown +
           "</figcaption></figure>\n";
    }
    s += "</div>\n";
  }
  s += "<h2>Downloads</h2>\n<ul><li>" + download_link(dir, sheet) + "</li><li>raw: " +
       download_link(dir, folder + raw_file(e)) + "</li></ul>\n";
  atlas_write(st, dir, name + ".html", s + page_end());
}

// ---- texts ------------------------------------------------------------------------

void atlas_text(ExportStats& st, const std::string& dir, unsigned index) {
  const ResourceEntry& e = resource_list[index];
  const std::string name = atlas_name(e), folder = atlas_folder(e);
  ExportOptions o;
  if (!start_entry(st, dir, e, &o)) return;
  // A script's file is its listing, as the export writes it.
  if (e.kind == KIND_SCRIPT)
    export_script(o, st, (int)index);
  else
    export_text(o, st, (int)index);
  export_raw_entry(o, st, index);
  // Both paths are relative to the atlas, as the page's links need them; dir is put in front just
  // for reading the files.
  const std::string text = folder + text_file(e), raw = folder + raw_file(e);
  // Any kind other than a sound is treated as belonging to the scripts' index.
  const bool sound = e.kind == KIND_SOUND;
  std::string s = page_start(html(e.label), {{sound ? "sounds.html" : "scripts.html", sound ? "Sounds" : "Scripts"}});
  s += notes_list(entry_notes());
  s += "<h2>As text</h2>\n";
  // The text is read back from the exported file, so the page shows what the download holds, up to
  // ATLAS_SHOWN_BYTES.
  if (atlas_has(dir, text))
    s += "<pre class=\"text\" id=\"text\">" + html(file_text(dir + text, ATLAS_SHOWN_BYTES)) + "</pre>\n";
  else
    s += "<p class=\"note\">Not written; the index lists why.</p>\n";
  s += "<h2>As bytes</h2>\n";
  // Receives the size of the whole file, while bytes holds just its beginning. Comparing the two
  // tells whether the dump is partial and needs the sentence that says so.
  long size = 0;
  std::vector<uint8_t> bytes = read_some(dir + raw, ATLAS_SHOWN_BYTES, &size);
  if (atlas_has(dir, raw)) {
    if (size > (long)bytes.size())
      s += "<p class=\"muted\">The first " + std::to_string(bytes.size()) + " of " +
           std::to_string(size) + " bytes.</p>\n";
    s += "<pre class=\"hex\" id=\"hex\">" + hex_dump(bytes) + "</pre>\n";
  } else {
    s += "<p class=\"note\">Not written; the index lists why.</p>\n";
  }
  s += "<h2>Downloads</h2>\n<ul><li>" + download_link(dir, text) + "</li><li>raw: " +
       download_link(dir, raw) + "</li></ul>\n";
  atlas_write(st, dir, name + ".html", s + page_end());
}

// ---- sounds -----------------------------------------------------------------------

void atlas_sound(ExportStats& st, const std::string& dir, unsigned index) {
  // Unlike the other kinds, this writes the sound's files and no page of its own.
  ExportOptions o;
  if (!start_entry(st, dir, resource_list[index], &o)) return;
  export_sound(o, st, (int)index);
  export_raw_entry(o, st, index);
}
