// The atlas's scripts and texts: a page for every script of the game, its
// listing rendered from the listing's pieces (label lines as anchors, each
// jump a link to its label, texts highlighted with their placeholders set
// apart, variables classed by kind, the undecoded bytes after the reason);
// the table of every script; and the page of every text of the game.
//
// The scripts are found once, before the pieces of work (atlas_find_scripts),
// so that every process names their pages alike. A room's scripts are
// written with the room (their listing files go into its folder), a global
// script with its own entry; the two lists are written at the end by the
// main process, which reads every script once more.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cli/atlas.h"
#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/fs.h"
#include "scripts/script.h"
#include "scripts/tables.h"

namespace {

using Nav = std::vector<std::pair<std::string, std::string>>;

// Pads to at least four digits, so 26 gives 0x001A; a larger value simply gets longer, and eight
// digits still fit the buffer.
std::string hex4(uint32_t v) {
  char b[16];
  snprintf(b, sizeof b, "0x%04X", v);
  return b;
}

// The cast to unsigned char matters: tolower is undefined for a negative char, which a byte above
// 127 can be.
std::string lower(std::string s) {
  for (char& c : s) c = (char)tolower((unsigned char)c);
  return s;
}

// Any kind that is neither local nor bit falls to the global class, so a new kind would be shown
// as global until it gets its own case.
const char* var_class(uint8_t kind) {
  return kind == VAR_LOCAL ? "var var-local" : kind == VAR_BIT ? "var var-bit" : "var var-global";
}

// The game files stay open while the main process reads every script.
struct KeepOpen {
  // Tied to a scope, so the closing call is made on every way out, early returns and exceptions
  // included.
  KeepOpen() { kv_keep_open(true); }
  ~KeepOpen() { kv_keep_open(false); }
};

// The listing as HTML, piece by piece.
std::string listing_html(const Listing& l, const DecodedScript& d) {
  std::string s;
  // Only a guess at the room the markup takes; the string still grows if it is too small.
  s.reserve(l.text.size() * 3);
  const bool stopped = d.decoded < d.bytes.size();
  bool in_bytes = false;  // within the bytes that were not decoded
  size_t line = 0;
  for (size_t k = 0; k < l.pieces.size(); k++) {
    const Piece& p = l.pieces[k];
    // l.lines holds the index of the piece each line begins with, in rising order, so one cursor
    // moving along with k is enough to spot a line's start.
    if (line < l.lines.size() && l.lines[line] == k) {
      line++;
      // The undecoded span can open only at a line's start, on the first offset at or past
      // d.decoded. With 40 bytes of which 32 decoded, that is the first line whose offset is 32 or
      // more. in_bytes keeps it from opening twice, so the id stays unique, and tells the end of
      // the function to close it.
      if (stopped && !in_bytes && p.kind == PIECE_OFFSET && p.target >= d.decoded) {
        s += "<span class=\"undecoded\" id=\"undecoded\">";
        in_bytes = true;
      }
    }
    const std::string raw = l.text.substr(p.start, p.length);
    // Captures raw by reference, so it wraps the piece of this turn of the loop, escaped.
    auto span = [&](const char* cls) { s += std::string("<span class=\"") + cls + "\">" + html(raw) + "</span>"; };
    switch (p.kind) {
      case PIECE_OFFSET:
        // Offsets and labels use different anchor letters because both can name the same place in
        // the script, and an id may occur once in a page.
        s += "<span class=\"off\" id=\"" + script_anchor('o', p.target) + "\">" + html(raw) + "</span>";
        break;
      case PIECE_LABEL:
        s += "<span class=\"label\" id=\"" + script_anchor('L', p.target) + "\">" + html(raw) + "</span>";
        break;
      case PIECE_JUMP:
        if (p.labelled)
          s += "<a class=\"jump\" href=\"#" + script_anchor('L', p.target) + "\">" + html(raw) + "</a>";
        else
          s += "<span class=\"jump nolabel\" title=\"no instruction starts there\">" + html(raw) + "</span>";
        break;
      // raw goes in unescaped here, since placeholders_html does its own escaping; passing it
      // through html first would escape it twice.
      case PIECE_TEXT: s += "<span class=\"text\">" + placeholders_html(raw) + "</span>"; break;
      case PIECE_VAR: span(var_class(p.var)); break;
      case PIECE_BYTES: span("bytes"); break;
      case PIECE_NAME: span("op"); break;
      case PIECE_CONST: span("num"); break;
      case PIECE_SUBOP: span("sub"); break;
      case PIECE_COMMENT: span("comment"); break;
      default: s += html(raw); break;
    }
  }
  // The undecoded bytes run to the listing's end, so their span is closed after the last piece.
  if (in_bytes) s += "</span>";
  return s;
}

// What a script is, in words: "Script #012", "Room #005 local script 200",
// "Room #005 object #017 verb 3"; a second script of one name adds "#2".
std::string script_title(const ScriptRef& s) {
  // Clamped at 0 because a negative number turned to unsigned would come out huge. It is built for
  // each kind, though a global script's title does not use it.
  const std::string room = "Room #" + three((unsigned)std::max(0, s.room));
  std::string t;
  switch (s.kind) {
    case SCRIPT_GLOBAL: t = "Script #" + three((unsigned)std::max(0, s.number)); break;
    case SCRIPT_ENTRY: t = room + " entry script"; break;
    case SCRIPT_EXIT: t = room + " exit script"; break;
    case SCRIPT_LOCAL: t = room + " local script " + std::to_string(s.number); break;
    case SCRIPT_VERB:
      t = room + " object #" + three((unsigned)std::max(0, s.object)) +
          (s.verb == 255 ? " default verb" : " verb " + std::to_string(s.verb));
      break;
  }
  // Takes the id from its '#' on, so an id ending in #2 adds " #2" to the title.
  const size_t hash = s.id.find('#');
  if (hash != std::string::npos) t += " " + s.id.substr(hash);
  return t;
}

// The global script of `number`'s page, or "".
std::string global_page(const std::vector<AtlasScript>& all, int number) {
  for (const AtlasScript& a : all)
    if (a.ref.kind == SCRIPT_GLOBAL && a.ref.number == number) return a.page;
  return "";
}

// text_html is put in as it stands, so callers must escape it themselves; only the page name is
// escaped here. An empty page gives the bare text, which lets callers pass a failed lookup
// straight in.
std::string link(const std::string& page, const std::string& text_html) {
  return page.empty() ? text_html : "<a href=\"" + html(page) + "\">" + text_html + "</a>";
}

// What the script decodes to, as the lists say it.
ScriptSummary summarize(const AtlasScript& a, bool read, const DecodedScript& d) {
  // The summary keeps a pointer to the script, not a copy, so the AtlasScript must outlive it.
  ScriptSummary sum;
  sum.script = &a;
  sum.read = read;
  // A script that was read but has a reason to be shown as bytes only is not listed: it has no
  // counts of instructions or texts, and all its bytes count as undecoded.
  sum.listed = read && bytes_only_reason(a.ref).empty();
  if (sum.listed) {
    sum.instructions = d.instructions.size();
    sum.texts = d.texts.size();
    sum.undecoded = d.undecoded();
  } else {
    sum.undecoded = (uint32_t)d.bytes.size();
  }
  // For a script that was not read, its own fault comes first and the general wording is used only
  // when it has none.
  sum.note = read ? decode_note(a.ref, d) : a.ref.fault.empty() ? "its bytes could not be read" : a.ref.fault;
  return sum;
}

// A script's note as HTML: the script it starts inside is a link.
std::string note_html(const ScriptSummary& sum, const std::vector<AtlasScript>& all) {
  const ScriptRef& s = sum.script->ref;
  // A negative inside means none. A fault wins over the link, because then the note has to say
  // what went wrong.
  if (s.inside >= 0 && s.fault.empty())
    return "starts inside " + link(global_page(all, s.inside), "Script #" + three((unsigned)s.inside));
  return html(sum.note);
}

// content is HTML already; number only chooses the class of the cell.
std::string cell(const std::string& content, bool number = true) {
  return std::string("<td") + (number ? " class=\"num\"" : "") + ">" + content + "</td>";
}

// A number cell, or an empty one that sorts first.
std::string count_cell(long long v, bool present) {
  if (!present) return "<td class=\"num\" data-key=\"-1\"></td>";
  return "<td class=\"num\">" + std::to_string(v) + "</td>";
}

}  // namespace

// The one place where these anchors are formed: the listing uses them as ids and the text page
// links to them, so a change here keeps both in step. Offset 26 with 'o' gives o001A.
std::string script_anchor(char kind, uint32_t offset) {
  char b[24];
  snprintf(b, sizeof b, "%c%04X", kind, offset);
  return b;
}

std::string placeholders_html(const std::string& form) {
  std::string s;
  // The text is split first and each run escaped after, since the runs' positions count in the
  // unescaped form and escaping would shift them.
  for (const TextRun& r : placeholder_runs(form)) {
    const std::string part = html(form.substr(r.start, r.length));
    s += r.placeholder ? "<span class=\"ph\">" + part + "</span>" : part;
  }
  return s;
}

// The short form leaves out the room and the object, so it is clear only where the page around it
// already names them.
std::string script_short_title(const ScriptRef& s) {
  std::string t;
  switch (s.kind) {
    case SCRIPT_GLOBAL: t = "Script #" + three((unsigned)std::max(0, s.number)); break;
    case SCRIPT_ENTRY: t = "entry"; break;
    case SCRIPT_EXIT: t = "exit"; break;
    case SCRIPT_LOCAL: t = "local " + std::to_string(s.number); break;
    case SCRIPT_VERB: t = s.verb == 255 ? "default verb (255)" : "verb " + std::to_string(s.verb); break;
  }
  const size_t hash = s.id.find('#');
  if (hash != std::string::npos) t += " " + s.id.substr(hash);
  return t;
}

// Gives "" when no room has the number, which covers the negative room of a script without one;
// link then shows plain text.
std::string room_page_of(const std::vector<AtlasRoom>& rooms, int room) {
  for (const AtlasRoom& r : rooms)
    if ((int)r.number == room) return atlas_page(resource_list[r.index]);
  return "";
}

std::vector<AtlasScript> atlas_find_scripts() {
  GameParts parts;
  {
    // These two last only for the search; the naming below works from parts alone.
    QuietUi quiet;
    KeepOpen open;
    parts = game_parts();
  }
  std::vector<AtlasScript> out;
  out.reserve(parts.scripts.size());
  for (ScriptRef& s : parts.scripts) {
    AtlasScript a;
    // The stem has to be taken before s is moved from, further down.
    a.stem = script_file_stem(s);
    // A script whose entry is outside the resource list keeps an empty folder and page;
    // atlas_script_page then writes no page for it and the lists show it without a link.
    if (s.entry >= 0 && (unsigned)s.entry < resource_count) {
      const ResourceEntry& e = resource_list[s.entry];
      a.folder = atlas_folder(e);
      // A global script has the page of its entry. A room's script is named after its stem in
      // lower case, the spelling atlas_script_page_name accepts.
      a.page = s.kind == SCRIPT_GLOBAL ? atlas_page(e) : lower(a.stem) + ".html";
    }
    // Moved last, as the lines above still read s.
    a.ref = std::move(s);
    out.push_back(std::move(a));
  }
  return out;
}

// Takes the name without its extension: with .html left on, the end is not reached and the answer
// is false. room005_object017_verb003_2 is read as room, 005, _, object, 017, _verb, 003, then _
// and 2. Capitals do not match.
bool atlas_script_page_name(const std::string& n) {
  // room005_ then entry, exit, local200 or object017_verb003, then _2 maybe.
  size_t at = 4;
  auto digits = [&]() {
    const size_t from = at;
    while (at < n.size() && isdigit((unsigned char)n[at])) at++;
    // True only if at least one digit was passed, so room_entry fails.
    return at > from;
  };
  auto word = [&](const char* w) {
    const size_t k = strlen(w);
    // The position never goes past the end of n, as it moves only over characters that are there;
    // compare would throw otherwise.
    if (n.compare(at, k, w) != 0) return false;
    at += k;
    return true;
  };
  // The order counts: each test moves the position for the next, and the first failure stops the
  // rest.
  if (n.compare(0, 4, "room") != 0 || !digits() || !word("_")) return false;
  if (!word("entry") && !word("exit") && !(word("local") && digits()) &&
      !(word("object") && digits() && word("_verb") && digits()))
    return false;
  if (at < n.size() && !(word("_") && digits())) return false;
  return at == n.size();
}

// Reads the script, sums it up, builds the page and writes it, then returns the summary for the
// caller's list. The listing and raw files must already be in the folder, because the page links
// to them and shows bytes from them. room may be null; otherwise the script's bytes come from that
// room's parts.
ScriptSummary atlas_script_page(ExportStats& st, const std::string& dir, const AtlasScript& a,
                                const std::vector<AtlasRoom>& rooms, const std::vector<AtlasScript>& all,
                                const std::vector<std::string>& notes, bool hex, const RoomParts* room) {
  const ScriptRef& ref = a.ref;
  DecodedScript d;
  bool read;
  {
    // What keeps it from being read was said when its listing was written.
    QuietUi quiet;
    read = read_script(ref, &d, room);
  }
  ScriptSummary sum = summarize(a, read, d);
  const std::string room_page = room_page_of(rooms, ref.room);
  // Guards each use of resource_list[ref.entry] below.
  const bool has_entry = ref.entry >= 0 && (unsigned)ref.entry < resource_count;
  const std::string raw = has_entry ? a.folder + atlas_raw_file(resource_list[ref.entry]) : "";
  Nav nav = {{"scripts.html", "Scripts"}, {"text.html", "Text"}};
  if (!room_page.empty()) nav.push_back({room_page, "Room #" + three((unsigned)ref.room)});

  std::string s = page_start(html(script_title(ref)), nav);
  if (ref.kind == SCRIPT_GLOBAL && has_entry) s += "<p class=\"label\">" + html(resource_list[ref.entry].label) + "</p>\n";
  s += notes_list(notes);
  s += "<table class=\"summary\" id=\"script-summary\"><tbody>\n";
  // value is written as HTML, so whatever comes from the game must be escaped before it is passed.
  auto row = [&](const char* name, const std::string& value) {
    s += std::string("<tr><th>") + name + "</th><td>" + value + "</td></tr>\n";
  };
  row("ID", "<code>" + html(ref.id) + "</code> (<code>korvane-cli script PATH " + html(ref.id) + "</code>)");
  row("Kind", script_kind_name(ref.kind));
  if (ref.kind == SCRIPT_GLOBAL || ref.kind == SCRIPT_LOCAL) row("Number", std::to_string(ref.number));
  if (ref.room >= 0) row("Room", link(room_page, "Room #" + three((unsigned)ref.room)));
  if (ref.kind == SCRIPT_VERB) {
    // The anchor is added only to a page that exists; an anchor on its own would not be empty, and
    // link would make it a link into this very page.
    row("Object", link(room_page.empty() ? "" : room_page + "#" + atlas_object_anchor(ref.object, ref.object_repeat),
                       "#" + three((unsigned)std::max(0, ref.object))));
    row("Verb", ref.verb == 255 ? "255 (the default entry)" : std::to_string(ref.verb));
  }
  if (read) {
    std::string where = std::to_string(d.bytes.size()) + " bytes";
    if (has_entry) where += ", from " + hex4(ref.offset) + " of " + html(atlas_raw_file(resource_list[ref.entry]));
    row("Bytes", where);
  }
  // Left out for a script shown as bytes only, where the counts of instructions and texts would be
  // zeros that mean nothing.
  if (sum.listed) {
    row("Instructions", std::to_string(sum.instructions));
    row("Texts", std::to_string(sum.texts));
    row("Undecoded bytes", std::to_string(sum.undecoded));
  }
  s += "</tbody></table>\n";

  if (ref.inside >= 0 && ref.fault.empty())
    s += "<p class=\"note\" id=\"inside\">This script starts inside " +
         link(global_page(all, ref.inside), "Script #" + three((unsigned)ref.inside)) +
         ": it is no script of its own; its bytes from its own place on.</p>\n";
  if (!read) {
    s += "<p class=\"note\" id=\"stop\">Not read: " + html(sum.note) + ".</p>\n";
  } else {
    // The link leads to the span that listing_html opens at the first line of undecoded bytes.
    if (sum.listed && sum.undecoded)
      s += "<p class=\"note\" id=\"stop\">" + html(sum.note) + " (<a href=\"#undecoded\">the bytes</a>).</p>\n";
    const Listing l = shown_listing(ref, d, charset_for(LANG_COMMON));
    s += "<h2>Listing</h2>\n<pre class=\"listing\" id=\"listing\">" + listing_html(l, d) + "</pre>\n";
  }
  // Only global scripts ask for this: a room script's raw file is the whole room, not the script.
  if (hex && !raw.empty()) {
    s += "<h2>As bytes</h2>\n";
    long size = 0;
    // size receives the full length of the file while bytes holds at most ATLAS_SHOWN_BYTES of it;
    // the difference decides whether the line about the first bytes is shown.
    std::vector<uint8_t> bytes = read_some(dir + raw, ATLAS_SHOWN_BYTES, &size);
    if (atlas_has(dir, raw)) {
      if (size > (long)bytes.size())
        s += "<p class=\"muted\">The first " + std::to_string(bytes.size()) + " of " + std::to_string(size) +
             " bytes.</p>\n";
      s += "<pre class=\"hex\" id=\"hex\">" + hex_dump(bytes) + "</pre>\n";
    } else {
      s += "<p class=\"note\">Not written; the index lists why.</p>\n";
    }
  }
  s += "<h2>Downloads</h2>\n<ul><li>listing: " + download_link(dir, a.folder + a.stem + ".txt") + "</li>";
  if (!raw.empty()) {
    s += "<li>raw: " + download_link(dir, raw);
    // The raw file of a room's script holds the whole room, so the reader is told which part is
    // the script. The length is known only if the script was read.
    if (ref.kind != SCRIPT_GLOBAL && read)
      s += " (the room's bytes; this script is " + std::to_string(d.bytes.size()) + " of them from " +
           hex4(ref.offset) + ")";
    s += "</li>";
  }
  s += "</ul>\n";
  // Without a page name nothing is written, but the caller still gets the summary.
  if (!a.page.empty()) atlas_write(st, dir, a.page, s + page_end());
  return sum;
}

std::vector<ScriptSummary> atlas_room_scripts(ExportStats& st, const std::string& dir, unsigned index,
                                              const std::vector<AtlasRoom>& rooms,
                                              const std::vector<AtlasScript>& scripts) {
  std::vector<ScriptSummary> out;
  // Without a known instruction set the room gets no script pages and no listing files, and the
  // list comes back empty.
  if (!instruction_set(generation)) return out;
  ExportOptions o;
  o.outdir = dir + atlas_folder(resource_list[index]);
  // The room's failures are the room export's to say.
  o.only = {"rooms", "scripts"};
  RoomParts parts;
  // Writes the listing files and fills parts, which the loop below hands to each script. The notes
  // are fetched after it so that they include what this export said.
  export_room_scripts(o, st, index, &parts);
  const std::vector<std::string> notes = entry_notes();
  for (const AtlasScript& a : scripts) {
    // Keeps the scripts of this room's entry; global scripts are written by atlas_global_script.
    if (a.ref.kind == SCRIPT_GLOBAL || a.ref.entry != (int)index) continue;
    // Its own notes: those said under its listing's name.
    std::vector<std::string> own;
    // The colon and space are part of the comparison so that a stem that begins another does not
    // match: the notes of room005_local200 are not taken for those of room005_local20.
    for (const std::string& n : notes)
      if (n.compare(0, a.stem.size() + 2, a.stem + ": ") == 0) own.push_back(n);
    // Its bytes from the room's, read once for all its scripts.
    out.push_back(atlas_script_page(st, dir, a, rooms, scripts, own, false, &parts));
  }
  return out;
}

void atlas_global_script(ExportStats& st, const std::string& dir, unsigned index,
                         const std::vector<AtlasRoom>& rooms, const std::vector<AtlasScript>& scripts) {
  const ResourceEntry& e = resource_list[index];
  ExportOptions o;
  // When the entry cannot be started, neither files nor a page are written.
  if (!start_entry(st, dir, e, &o)) return;
  // Listing and raw file come first, then the notes they left, then the page, which needs all
  // three.
  export_script(o, st, (int)index);
  export_raw_entry(o, st, index);
  const std::vector<std::string> notes = entry_notes();
  for (const AtlasScript& a : scripts)
    if (a.ref.kind == SCRIPT_GLOBAL && a.ref.entry == (int)index) {
      atlas_script_page(st, dir, a, rooms, scripts, notes, true);
      return;
    }
  // Not among the scripts found: a page that says so.
  AtlasScript lost;
  // The fields of ref are set before the stem, which is worked out from them. The entry is kept,
  // so the page can still offer the raw file.
  lost.ref.number = (int)entry_number(e);
  lost.ref.room = e.room;
  lost.ref.entry = (int)index;
  lost.ref.id = std::to_string(lost.ref.number);
  lost.ref.fault = "not found";
  lost.stem = script_file_stem(lost.ref);
  lost.folder = atlas_folder(e);
  lost.page = atlas_page(e);
  // The returned summary is dropped on purpose: it points to lost, which ends with this function.
  atlas_script_page(st, dir, lost, rooms, scripts, notes, true);
}

void write_scripts_page(ExportStats& st, const std::string& dir, const std::vector<AtlasRoom>& rooms,
                        const std::vector<AtlasScript>& scripts, const Nav& nav) {
  std::string s = page_start("Scripts", nav);
  s += "<p>" + std::to_string(scripts.size()) + (scripts.size() == 1 ? " script" : " scripts") +
       " in the order of the game's files. <a href=\"text.html\">Every text of the game</a>.</p>\n";
  if (!instruction_set(generation))
    s += "<p class=\"note\">The game's bytecode generation is not known: its scripts are shown as "
         "bytes.</p>\n";
  // data-table and data-count name the ids of the table and the counter written just after, so
  // they have to be renamed together.
  s += "<p class=\"filter\" hidden><label>Filter <input type=\"search\" class=\"filter-box\" id=\"script-filter\" "
       "data-table=\"scripts\" data-count=\"script-count\"></label> <span id=\"script-count\" "
       "class=\"muted\"></span></p>\n"
       "<table class=\"sortable\" id=\"scripts\"><thead><tr><th>Script</th><th>Kind</th><th class=\"num\">Number</th>"
       "<th class=\"num\">Room</th><th class=\"num\">Object</th><th class=\"num\">Verb</th>"
       "<th class=\"num\">Bytes</th><th class=\"num\">Instructions</th><th class=\"num\">Undecoded</th>"
       "<th class=\"num\">Texts</th><th>Note</th></tr></thead><tbody>\n";
  // Holds pointers into scripts, which must stay unchanged while the page is built. If two scripts
  // shared an id, the later one would be kept.
  std::map<std::string, const AtlasScript*> by_id;
  for (const AtlasScript& a : scripts) by_id[a.ref.id] = &a;
  QuietUi quiet;
  KeepOpen open;
  // In the order the scripts were found, a room at a time, each room read
  // once.
  auto row = [&](const ScriptRef& found, const RoomParts* parts) {
    // A script that the walk meets but the list lacks gets no row, since it has no page or folder
    // to show.
    auto it = by_id.find(found.id);
    if (it == by_id.end()) return;
    const AtlasScript& a = *it->second;
    const ScriptRef& r = a.ref;
    DecodedScript d;
    // parts is null for a global script, and the walk's own room for the others, which is what
    // spares reading the room again for each script.
    const bool read = read_script(r, &d, parts);
    const ScriptSummary sum = summarize(a, read, d);
    const bool numbered = r.kind == SCRIPT_GLOBAL || r.kind == SCRIPT_LOCAL;
    s += "<tr><td>" + link(a.page, html(r.id)) + "</td><td>" + script_kind_name(r.kind) + "</td>" +
         count_cell(r.number, numbered);
    const std::string room = room_page_of(rooms, r.room);
    if (r.room >= 0)
      s += "<td class=\"num\" data-key=\"" + std::to_string(r.room) + "\">" + link(room, std::to_string(r.room)) +
           "</td>";
    else
      s += count_cell(0, false);
    // Undecoded depends on read, not on listed: a script of 120 bytes shown as bytes only has 120
    // in both byte columns, while instructions and texts stay empty.
    s += count_cell(r.object, r.kind == SCRIPT_VERB) + count_cell(r.verb, r.kind == SCRIPT_VERB) +
         count_cell((long long)d.bytes.size(), read) + count_cell((long long)sum.instructions, sum.listed) +
         count_cell(sum.undecoded, read) + count_cell((long long)sum.texts, sum.listed) +
         cell(note_html(sum, scripts), false) + "</tr>\n";
  };
  walk_game([&](const GamePiece& p) {
    if (p.global) {
      row(*p.global, nullptr);
      return;
    }
    // One RoomParts serves all the scripts of the room.
    for (const ScriptRef& r : p.room->scripts) row(r, p.room);
  });
  s += "</tbody></table>\n";
  if (scripts.empty()) s += "<p class=\"muted\">None.</p>\n";
  atlas_write(st, dir, "scripts.html", s + page_end());
}

// Returns the number of texts. The rows are gathered apart from the page, because the count and
// the choice of kinds stand above the table and are known only when the last text has been seen.
size_t write_text_page(ExportStats& st, const std::string& dir, const std::vector<AtlasRoom>& rooms,
                       const std::vector<AtlasScript>& scripts, const Nav& nav) {
  std::map<std::string, const AtlasScript*> by_id;
  for (const AtlasScript& a : scripts) by_id[a.ref.id] = &a;
  std::vector<std::string> kinds;  // in the order they first come
  std::string rows;
  size_t n = 0;
  {
    QuietUi quiet;
    KeepOpen open;
    game_texts(charset_for(LANG_COMMON), [&](const TextEntry& t) {
      // Counted up before use, so the first row is number 1.
      n++;
      std::string page;
      if (!t.script.empty()) {
        auto it = by_id.find(t.script);
        // The 'o' anchor is the id listing_html gives each offset, so the link lands on the
        // instruction itself.
        if (it != by_id.end() && !it->second->page.empty())
          page = it->second->page + "#" + script_anchor('o', (uint32_t)t.offset);
      } else {
        // A text without a script is an object's name and leads to the object on its room's page.
        // The anchor is added only if that page exists, so that link can fall back to plain text.
        page = room_page_of(rooms, t.room);
        if (!page.empty()) page += "#" + atlas_object_anchor(t.object, t.repeat);
      }
      // A search through the list instead of a set, since the filter should offer the kinds in the
      // order they first come.
      if (std::find(kinds.begin(), kinds.end(), t.kind) == kinds.end()) kinds.push_back(t.kind);
      rows += "<tr data-kind=\"" + html(t.kind) + "\"><td class=\"num\">" + std::to_string(n) + "</td><td>" +
              link(page, html(t.place)) + "</td><td>" + html(t.kind) + "</td><td><span class=\"text\">" +
              placeholders_html(t.text) + "</span></td></tr>\n";
    });
  }
  std::string s = page_start("Text", nav);
  s += "<p>" + std::to_string(n) + (n == 1 ? " text" : " texts") +
       " of the game's scripts and its objects' names, in the order of the game's files; each with its "
       "place (the instruction of a script, or the room of an object) and its kind. Placeholders "
       "(<span class=\"text\"><span class=\"ph\">{newline}</span></span>) stand for the escapes and for the "
       "bytes that are no character; <a href=\"scripts.html\">every script</a>.</p>\n";
  if (!instruction_set(generation))
    s += "<p class=\"note\">The game's bytecode generation is not known: its scripts' texts cannot be told "
         "from their code.</p>\n";
  s += "<p class=\"filter\" hidden><label>Filter <input type=\"search\" class=\"filter-box\" id=\"text-filter\" "
       "data-table=\"texts\" data-count=\"text-count\" data-kind=\"text-kind\"></label> <label>Kind "
       "<select id=\"text-kind\"><option value=\"\">every kind</option>";
  // The option's text and the rows' data-kind come from the same string, so a chosen kind can be
  // compared with them directly.
  for (const std::string& k : kinds) s += "<option>" + html(k) + "</option>";
  s += "</select></label> <span id=\"text-count\" class=\"muted\"></span></p>\n"
       "<table class=\"texts\" id=\"texts\"><thead><tr><th class=\"num\">#</th><th>Place</th><th>Kind</th>"
       "<th>Text</th></tr></thead><tbody>\n" +
       rows + "</tbody></table>\n";
  if (!n) s += "<p class=\"muted\">None.</p>\n";
  atlas_write(st, dir, "text.html", s + page_end());
  return n;
}
