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
#include "gamedata/game.h"
#include "gamedata/output_guard.h"
#include "gamedata/view.h"
#include "platform/fs.h"
#include "platform/out_file.h"
#include "platform/ui.h"
#include "scripts/script.h"
#include "scripts/tables.h"
#include "viewers/dat.h"
#include "viewers/language.h"
#include "viewers/text.h"

namespace {

// A JSON string: the text's UTF-8 as it stands (the placeholders keep it
// valid), quotes, backslashes and control characters escaped.
std::string json_string(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

std::string json_int(long long v, bool present = true) { return present ? std::to_string(v) : "null"; }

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

Decoded decode(const ScriptRef& s) {
  Decoded r;
  r.read = read_script(s, &r.d);
  return r;
}

// The characters of the listing: Common, by korvane.dat where there is one.
const Charset& listing_charset() {
  load_datafile_once();
  return charset_for(LANG_COMMON);
}

// The game's name in the catalogue's header: the base name of the big-block
// files, else the directory's.
std::string game_title() {
  if (version >= 8) return game_name;
  std::string d = game_dir;
  while (!d.empty() && d.back() == '/') d.pop_back();
  size_t slash = d.rfind('/');
  return slash == std::string::npos ? d : d.substr(slash + 1);
}

}  // namespace

// ---- scripts ------------------------------------------------------------------

int cmd_scripts(const char* path, bool json) {
  if (!open_game(path)) return 2;
  kv_keep_open(true);
  std::vector<ScriptRef> list = game_scripts();
  if (json) say("[");
  bool first = true;
  for (const ScriptRef& s : list) {
    Decoded r = decode(s);
    const DecodedScript& d = r.d;
    const bool decoded = r.read && s.inside < 0 && instruction_set(generation);
    const std::string note = r.read ? decode_note(s, d) : s.fault;
    if (json) {
      std::string e = first ? "\n" : ",\n";
      first = false;
      e += "  {\n    \"id\": " + json_string(s.id) + ",\n    \"kind\": " + json_string(script_kind_name(s.kind)) +
           ",\n    \"number\": " + json_int(s.number, s.kind == SCRIPT_GLOBAL || s.kind == SCRIPT_LOCAL) +
           ",\n    \"room\": " + json_int(s.room, s.room >= 0) +
           ",\n    \"object\": " + json_int(s.object, s.kind == SCRIPT_VERB) +
           ",\n    \"verb\": " + json_int(s.verb, s.kind == SCRIPT_VERB) +
           ",\n    \"offset\": " + json_int(s.offset, r.read) + ",\n    \"length\": " + json_int(s.length, r.read) +
           ",\n    \"instructions\": " + json_int((long long)d.instructions.size(), decoded) +
           ",\n    \"undecoded\": " + json_int(decoded ? d.undecoded() : (long long)d.bytes.size(), r.read) +
           ",\n    \"texts\": " + json_int((long long)d.texts.size(), decoded) +
           ",\n    \"inside\": " + json_int(s.inside, s.inside >= 0) +
           ",\n    \"note\": " + (note.empty() ? std::string("null") : json_string(note)) + "\n  }";
      say_bytes(e.data(), e.size());
      continue;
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
    line += "\n";
    say_bytes(line.data(), line.size());
  }
  if (json) say(first ? "]\n" : "\n]\n");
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
  const std::string text = listing_plain(shown_listing(*s, r.d, listing_charset()));
  say_bytes(text.data(), text.size());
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
  if (int bad = language_option(lang, &language)) return bad;
  if (!open_game(path)) return 2;
  kv_keep_open(true);
  const Charset& cs = charset_for(language);
  bool first = true;
  if (f == "tsv") {
    say("place\tkind\ttext\n");
  } else if (f == "json") {
    say("[");
  } else {
    const std::string head = "# The texts of " + game_title() +
                             ", one entry per text: msgctxt is where it is, #. what it is.\n"
                             "msgid \"\"\n"
                             "msgstr \"\"\n"
                             "\"Project-Id-Version: " + game_title() + "\\n\"\n"
                             "\"Report-Msgid-Bugs-To: \\n\"\n"
                             "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
                             "\"Last-Translator: \\n\"\n"
                             "\"Language-Team: \\n\"\n"
                             "\"Language: \\n\"\n"
                             "\"MIME-Version: 1.0\\n\"\n"
                             "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
                             "\"Content-Transfer-Encoding: 8bit\\n\"\n"
                             "\"X-Generator: korvane-cli " KV_VERSION "\\n\"\n";
    say_bytes(head.data(), head.size());
  }
  game_texts(cs, [&](const TextEntry& t) {
    std::string out;
    if (f == "tsv") {
      out = t.place + "\t" + t.kind + "\t" + t.text + "\n";
    } else if (f == "json") {
      out = first ? "\n" : ",\n";
      out += "  {\n    \"place\": " + json_string(t.place) + ",\n    \"script\": " +
             (t.script.empty() ? std::string("null") : json_string(t.script)) +
             ",\n    \"offset\": " + json_int(t.offset, t.offset >= 0) + ",\n    \"room\": " + json_int(t.room, t.room >= 0) +
             ",\n    \"object\": " + json_int(t.object, t.object >= 0) + ",\n    \"kind\": " + json_string(t.kind) +
             ",\n    \"text\": " + json_string(t.text) + ",\n    \"bytes\": " + json_string(hex_bytes(t.bytes)) +
             "\n  }";
    } else {
      out = "\n#. " + std::string(t.kind) + "\nmsgctxt " + quoted_text(t.place) + "\nmsgid " + quoted_text(t.text) +
            "\nmsgstr \"\"\n";
    }
    first = false;
    say_bytes(out.data(), out.size());
  });
  if (f == "json") say(first ? "]\n" : "\n]\n");
  kv_keep_open(false);
  return 0;
}

// ---- export ---------------------------------------------------------------------

namespace {

// The global scripts, found once per catalogue (each worker of an export
// finds them for itself).
const std::vector<ScriptRef>& globals() {
  static std::vector<ScriptRef> list;
  static uint32_t serial = 0;
  if (serial != catalogue_serial || list.empty()) {
    list = global_scripts(true);
    serial = catalogue_serial;
  }
  return list;
}

// Writes one script's listing as `name`.txt; the note of a script that does
// not decode to its end goes to stderr under `name`.
void write_listing(const ExportOptions& o, ExportStats& st, const std::string& name, ScriptRef s) {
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
  Decoded r = decode(s);
  if (!r.read) {
    report_failure(st, file.c_str(), "not found");
    return;
  }
  const std::string text = listing_plain(shown_listing(s, r.d, listing_charset()));
  const std::string path = o.outdir + file;
  if (is_game_file(path.c_str())) {
    report_failure(st, file.c_str(), "would overwrite a file of the game");
    return;
  }
  if (!out_write_file(path.c_str(), text.data(), text.size())) {
    report_write_failure(st, file.c_str(), out_last_error());
    return;
  }
  st.written++;
  const std::string note = decode_note(s, r.d);
  std::string shown = name;
  // SCRIPT.012 is noted as SCRIPT012, as the other exports name entries.
  size_t dot = shown.find('.');
  if (dot != std::string::npos) shown.erase(dot, 1);
  if (!note.empty()) report_note(shown.c_str(), note);
}

}  // namespace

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
  for (const ScriptRef& s : globals())
    if (s.entry == index) {
      write_listing(o, st, script_file_stem(s), s);
      return;
    }
  char name[32];
  snprintf(name, sizeof name, "SCRIPT.%.3u.txt", entry_number(resource_list[index]));
  report_failure(st, name, "not found");
}

void export_room_scripts(const ExportOptions& o, ExportStats& st, int index) {
  if (!instruction_set(generation)) return;
  const UiOps* shown = nullptr;
  // A room that cannot be read is told by the rooms' export when it runs.
  if (o.wants("rooms")) shown = set_ui(nullptr);
  RoomParts parts = room_parts(index);
  if (o.wants("rooms")) set_ui(shown);
  char room[48];
  snprintf(room, sizeof room, "ROOM%.3u scripts", (unsigned)resource_list[index].room);
  if (report_alerts(st, room)) return;
  for (const ScriptRef& s : parts.scripts) {
    if (export_stopped()) return;
    write_listing(o, st, script_file_stem(s), s);
  }
}
