// korvane-cli's script commands: `scripts` (every script of the game, one
// line or one JSON object each), `script` (one listing), `text` (every text
// of the game for translators, as TSV, JSON or a gettext catalogue), and the
// export of every script's listing.
//
// Everything is written as it is made, one script at a time: what has been
// printed is not kept, so a larger game needs no more memory.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/json_text.h"
#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/fs.h"
#include "platform/ui.h"
#include "scripts/script.h"
#include "scripts/tables.h"
#include "viewers/dat.h"
#include "viewers/language.h"
#include "viewers/text.h"

namespace {

using json = nlohmann::ordered_json;

// A number, or null where there is none.
json number_or_null(long long v, bool present) { return present ? json(v) : json(nullptr); }

std::string hex_bytes(const std::vector<uint8_t>& b) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s;
  for (uint8_t c : b) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// What one script decodes to.
struct Decoded {
  bool read = false;  // its bytes were found
  DecodedScript d;
};

// With `room`, the parts the script was found in: its bytes are the room's.
Decoded decode(const ScriptRef& s, const RoomParts* room = nullptr) {
  Decoded r;
  r.read = read_script(s, &r.d, room);
  return r;
}

// The characters of the listing: Common, by korvane.dat where there is one.
const Charset& listing_charset() {
  load_datafile_once();
  return charset_for(LANG_COMMON);
}

// The game's name in the catalogue's header: the base name of the big-block
// files, else the directory's; as UTF-8 on one line (a byte that is no UTF-8
// becomes U+FFFD, a control character a blank), for the header's comment
// and, quoted, its Project-Id-Version.
std::string game_title() {
  std::string name;
  if (version >= 8) {
    name = game_name;
  } else {
    std::string d = game_dir;
    while (!d.empty() && d.back() == '/') d.pop_back();
    size_t slash = d.rfind('/');
    name = slash == std::string::npos ? d : d.substr(slash + 1);
  }
  std::string title = json::parse(json_text(json(name), -1)).get<std::string>();
  for (char& c : title)
    if ((unsigned char)c < 0x20 || c == 0x7F) c = ' ';
  return title;
}

void say_text(const std::string& s) { say_bytes(s.data(), s.size()); }

// One line or one JSON member of `scripts` for script s.
void say_script(const ScriptRef& s, bool json_form, bool& first, const RoomParts* room) {
  Decoded r = decode(s, room);
  const DecodedScript& d = r.d;
  const bool decoded = r.read && s.inside < 0 && instruction_set(generation);
  const std::string note = r.read ? decode_note(s, d) : s.fault;
  if (json_form) {
    json e = json::object();
    e["id"] = s.id;
    e["kind"] = script_kind_name(s.kind);
    e["number"] = number_or_null(s.number, s.kind == SCRIPT_GLOBAL || s.kind == SCRIPT_LOCAL);
    e["room"] = number_or_null(s.room, s.room >= 0);
    e["object"] = number_or_null(s.object, s.kind == SCRIPT_VERB);
    e["verb"] = number_or_null(s.verb, s.kind == SCRIPT_VERB);
    e["offset"] = number_or_null(s.offset, r.read);
    e["length"] = number_or_null(s.length, r.read);
    e["instructions"] = number_or_null((long long)d.instructions.size(), decoded);
    e["undecoded"] = number_or_null(decoded ? d.undecoded() : (long long)d.bytes.size(), r.read);
    e["texts"] = number_or_null((long long)d.texts.size(), decoded);
    e["inside"] = number_or_null(s.inside, s.inside >= 0);
    e["note"] = note.empty() ? json(nullptr) : json(note);
    say_text(json_array_item(e, first));
    first = false;
    return;
  }
  std::string line = s.id + "  ";
  if (!r.read) {
    line += "not found: " + s.fault;
  } else if (!decoded) {
    line += std::to_string(s.length) + " bytes, " + (s.inside >= 0 ? note : bytes_only_reason(s));
  } else {
    line += std::to_string(s.length) + " bytes, " + std::to_string(d.instructions.size()) + " instructions, " +
            std::to_string(d.texts.size()) + (d.texts.size() == 1 ? " text" : " texts");
    if (!note.empty()) line += "; " + note;
  }
  say_text(line + "\n");
}

}  // namespace

// ---- scripts ------------------------------------------------------------------

int cmd_scripts(const char* path, bool json_form) {
  if (!open_game(path)) return 2;
  kv_keep_open(true);
  if (json_form) say("[");
  bool first = true;
  // A room at a time, each read once.
  walk_game([&](const GamePiece& p) {
    if (p.global) {
      say_script(*p.global, json_form, first, nullptr);
      return;
    }
    for (const ScriptRef& s : p.room->scripts) say_script(s, json_form, first, p.room);
  });
  if (json_form) say(first ? "]\n" : "\n]\n");
  kv_keep_open(false);
  return 0;
}

int cmd_script(const char* path, const char* id) {
  if (!open_game(path)) return 2;
  kv_keep_open(true);
  std::vector<ScriptRef> list = game_scripts();
  const ScriptRef* s = find_script(list, id);
  if (!s) {
    fprintf(stderr, "korvane-cli: the game has no script \"%s\" (korvane-cli scripts PATH lists them)\n", id);
    return 1;
  }
  Decoded r = decode(*s);
  kv_keep_open(false);
  if (!r.read) return 1;  // the locator has said why
  say_text(shown_listing(*s, r.d, listing_charset()).text);
  return 0;
}

// ---- text ---------------------------------------------------------------------

int cmd_text(const char* path, const char* format, const char* lang) {
  const std::string f = format ? format : "tsv";
  if (f != "tsv" && f != "json" && f != "po") {
    fprintf(stderr, "korvane-cli: unknown format \"%s\" (tsv, json or po)\n", f.c_str());
    return 2;
  }
  int language = LANG_COMMON;
  // Without korvane.dat, Common's bytes above 0x7F keep their placeholders.
  if (int bad = language_option(lang, &language, false)) return bad;
  if (!open_game(path)) return 2;
  kv_keep_open(true);
  const Charset& cs = charset_for(language);
  bool first = true;
  if (f == "tsv") {
    say("place\tkind\ttext\n");
  } else if (f == "json") {
    say("[");
  } else {
    const std::string title = game_title();
    // Quoted as every string of the catalogue, its line end after it.
    std::string project = quoted_text("Project-Id-Version: " + title);
    project.insert(project.size() - 1, "\\n");
    say_text("# The texts of " + title +
             ", one entry per text: msgctxt is where it is, #. what it is.\n"
             "msgid \"\"\n"
             "msgstr \"\"\n" +
             project + "\n" +
             "\"Report-Msgid-Bugs-To: \\n\"\n"
             "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
             "\"Last-Translator: \\n\"\n"
             "\"Language-Team: \\n\"\n"
             "\"Language: \\n\"\n"
             "\"MIME-Version: 1.0\\n\"\n"
             "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
             "\"Content-Transfer-Encoding: 8bit\\n\"\n"
             "\"X-Generator: korvane-cli " KV_VERSION "\\n\"\n");
  }
  game_texts(cs, [&](const TextEntry& t) {
    if (f == "tsv") {
      say_text(t.place + "\t" + t.kind + "\t" + t.text + "\n");
    } else if (f == "json") {
      json e = json::object();
      e["place"] = t.place;
      e["script"] = t.script.empty() ? json(nullptr) : json(t.script);
      e["offset"] = number_or_null(t.offset, t.offset >= 0);
      e["room"] = number_or_null(t.room, t.room >= 0);
      e["object"] = number_or_null(t.object, t.object >= 0);
      e["kind"] = t.kind;
      e["text"] = t.text;
      e["bytes"] = hex_bytes(t.bytes);
      say_text(json_array_item(e, first));
    } else {
      say_text("\n#. " + std::string(t.kind) + "\nmsgctxt " + quoted_text(t.place) + "\nmsgid " + quoted_text(t.text) +
               "\nmsgstr \"\"\n");
    }
    first = false;
  });
  if (f == "json") say(first ? "]\n" : "\n]\n");
  kv_keep_open(false);
  return 0;
}

// ---- export ---------------------------------------------------------------------

namespace {

// The global scripts, found once per catalogue, and where each catalogue
// entry's own is among them (-1: none).
struct Globals {
  uint32_t serial = 0;
  bool found = false;
  std::vector<ScriptRef> list;
  std::vector<int> of_entry;
};
Globals globals;

// The global script of catalogue entry `index`, or nullptr.
const ScriptRef* global_of(int index) {
  find_global_scripts();
  const int k = index >= 0 && (size_t)index < globals.of_entry.size() ? globals.of_entry[(size_t)index] : -1;
  return k < 0 ? nullptr : &globals.list[(size_t)k];
}

// Writes one script's listing as `name`.txt (its bytes from `room` when
// given); the note of a script that does not decode to its end goes to
// stderr under `name`.
void write_listing(const ExportOptions& o, ExportStats& st, const std::string& name, const ScriptRef& s,
                   const RoomParts* room) {
  const std::string file = name + ".txt";
  progress("%s", file.c_str());
  if (!s.fault.empty()) {
    // Not found when the scripts were listed (and nowhere to read from):
    // the locator is asked again, so that its alert is this entry's and
    // the failure's reason.
    if (s.entry >= 0 && (unsigned)s.entry < resource_count) load_resource(s.entry);
    if (fin) fclose(fin);
    fin = nullptr;
    lucas_crypt = old_crypt;
    report_failure(st, file.c_str(), "not found");
    return;
  }
  Decoded r = decode(s, room);
  if (!r.read) {
    report_failure(st, file.c_str(), "not found");
    return;
  }
  const std::string text = shown_listing(s, r.d, listing_charset()).text;
  if (!write_export_bytes(st, file, o.outdir + file, text.data(), text.size())) return;
  const std::string note = decode_note(s, r.d);
  std::string shown = name;
  // SCRIPT.012 is noted as SCRIPT012, as the other exports name entries.
  size_t dot = shown.find('.');
  if (dot != std::string::npos) shown.erase(dot, 1);
  if (!note.empty()) report_note(shown.c_str(), note);
}

}  // namespace

void find_global_scripts() {
  if (!instruction_set(generation) || (globals.found && globals.serial == catalogue_serial)) return;
  globals.list = global_scripts(true);
  globals.of_entry.assign(resource_count, -1);
  for (size_t k = 0; k < globals.list.size(); k++) {
    const int e = globals.list[k].entry;
    if (e >= 0 && (size_t)e < globals.of_entry.size() && globals.of_entry[(size_t)e] < 0)
      globals.of_entry[(size_t)e] = (int)k;
  }
  globals.serial = catalogue_serial;
  globals.found = true;
}

std::string script_file_stem(const ScriptRef& s) {
  char name[96];
  if (s.kind == SCRIPT_GLOBAL) {
    const unsigned number = s.entry >= 0 && (unsigned)s.entry < resource_count ? entry_number(resource_list[s.entry])
                                                                                : (unsigned)s.number;
    snprintf(name, sizeof name, "SCRIPT.%.3u", number);
    return name;
  }
  int n = snprintf(name, sizeof name, "ROOM%.3d_", s.room);
  switch (s.kind) {
    case SCRIPT_ENTRY: snprintf(name + n, sizeof name - n, "ENTRY"); break;
    case SCRIPT_EXIT: snprintf(name + n, sizeof name - n, "EXIT"); break;
    case SCRIPT_LOCAL: snprintf(name + n, sizeof name - n, "LOCAL%.3d", s.number); break;
    default: snprintf(name + n, sizeof name - n, "OBJECT%.3d_VERB%.3d", s.object, s.verb); break;
  }
  std::string base = name;
  // A second script of one name (two objects of one number) gets _2.
  const size_t hash = s.id.find('#');
  if (hash != std::string::npos) base += "_" + s.id.substr(hash + 1);
  return base;
}

void export_script(const ExportOptions& o, ExportStats& st, int index) {
  // Without tables the text view's form stays: the bytes as text.
  if (!instruction_set(generation)) {
    export_text(o, st, index);
    return;
  }
  if (const ScriptRef* s = global_of(index)) {
    write_listing(o, st, script_file_stem(*s), *s, nullptr);
    return;
  }
  char name[32];
  snprintf(name, sizeof name, "SCRIPT.%.3u.txt", entry_number(resource_list[index]));
  report_failure(st, name, "not found");
}

void export_room_scripts(const ExportOptions& o, ExportStats& st, int index, RoomParts* found) {
  if (!instruction_set(generation)) return;
  const UiOps* shown = nullptr;
  // A room that cannot be read is told by the rooms' export when it runs.
  if (o.wants("rooms")) shown = set_ui(nullptr);
  RoomParts parts = room_parts(index);
  if (o.wants("rooms")) set_ui(shown);
  char room[48];
  snprintf(room, sizeof room, "ROOM%.3u scripts", (unsigned)resource_list[index].room);
  if (!report_alerts(st, room))
    for (const ScriptRef& s : parts.scripts) {
      if (export_stopped()) break;
      write_listing(o, st, script_file_stem(s), s, &parts);
    }
  if (found) *found = std::move(parts);
}
