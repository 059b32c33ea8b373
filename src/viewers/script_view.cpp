#include "viewers/script_view.h"

#include <algorithm>
#include <cstdio>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "rooms/status.h"
#include "scripts/tables.h"
#include "viewers/text.h"

namespace {

// The text the text view shows while a listing is on show (view.text_shown
// points into it).
std::string shown_text;

// The script shown last: a global one by its catalogue entry, a room's by
// its reference.
struct LastScript {
  bool any = false;
  bool global = false;
  int index = -1;
  ScriptRef ref;
};
LastScript last;

std::string commas(unsigned long n) {
  char b[32];
  with_commas(n, b, sizeof b);
  return b;
}

std::string padded(const char* what, int n) {
  char b[48];
  snprintf(b, sizeof b, "%s #%.3d", what, n);
  return b;
}

// The room script's kind and number as the list and the title say it; a
// second script of one name (two local scripts of one number) with its "#2".
std::string kind_words(const ScriptRef& s) {
  std::string w;
  switch (s.kind) {
    case SCRIPT_ENTRY: w = "entry script"; break;
    case SCRIPT_EXIT: w = "exit script"; break;
    case SCRIPT_LOCAL: w = "local script " + std::to_string(s.number); break;
    case SCRIPT_VERB: w = "verb " + std::to_string(s.verb); break;
    default: w = "script"; break;
  }
  const size_t hash = s.id.find('#');
  return hash == std::string::npos ? w : w + " " + s.id.substr(hash);
}

// The listing text of a decoded script, cut at a line end past
// SCRIPT_SHOWN_TEXT characters with a last line that says so; *cut_lines
// the lines left out.
std::string listing_text(const ScriptRef& s, const DecodedScript& d, size_t* cut_lines) {
  std::string text = shown_listing(s, d, charset_for(view.lang)).text;
  *cut_lines = 0;
  if (text.size() <= SCRIPT_SHOWN_TEXT) return text;
  size_t end = text.rfind('\n', SCRIPT_SHOWN_TEXT - 1);
  end = end == std::string::npos ? 0 : end + 1;
  *cut_lines = (size_t)std::count(text.begin() + (long)end, text.end(), '\n');
  text.resize(end);
  text += "; the listing is cut here, " + commas(*cut_lines) + " more lines: korvane-cli script PATH " + s.id +
          " prints it whole\n";
  return text;
}

// Shows script s (named `title`) in the text view: its listing, or its
// bytes as text with "Script Bytes" on. False, with nothing changed, when its
// bytes cannot be read.
bool show(const ScriptRef& s, const std::string& title) {
  std::vector<uint8_t> bytes;
  if (!s.fault.empty() || (!script_bytes(s, bytes) && bytes.empty())) return false;
  char line[INFO_TEXT_SIZE];
  if (view.script_bytes) {
    reset_screen();
    view.el[EL_TEXT].hidden = false;
    bytes_text(bytes.data(), bytes.size(), view.scr_text, sizeof view.scr_text);
    script_status(title.c_str(), s.length, -1, nullptr, line, sizeof line);
    show_status(line);
    return true;
  }
  // What is read past the decoded part stays out of the listing.
  std::string note;
  if (bytes.size() > SCRIPT_SHOWN_CODE) {
    note = "only its first " + commas(SCRIPT_SHOWN_CODE) + " bytes decoded";
    bytes.resize(SCRIPT_SHOWN_CODE);
  }
  const std::string bytes_only = bytes_only_reason(s);
  DecodedScript d = decode_script(std::move(bytes), bytes_only.empty() ? generation : 0);
  const std::string why = bytes_only.empty() ? decode_note(s, d) : bytes_only;
  if (!why.empty()) note = note.empty() ? why : note + "; " + why;
  size_t cut = 0;
  std::string text = listing_text(s, d, &cut);
  if (cut) note += std::string(note.empty() ? "" : "; ") + "the listing cut, " + commas(cut) + " lines left out";
  reset_screen();
  view.el[EL_TEXT].hidden = false;
  shown_text.swap(text);
  view.text_shown = shown_text.c_str();
  script_status(title.c_str(), s.length, bytes_only.empty() ? (long)d.instructions.size() : -1, note.c_str(), line,
                sizeof line);
  show_status(line);
  return true;
}

// Says why the global script of entry `index` cannot be found, as the
// locator says it (the finder looked quietly).
void say_why(int index) {
  load_resource(index);
  if (fin) fclose(fin);
  fin = nullptr;
  lucas_crypt = old_crypt;
}

}  // namespace

std::string script_title(const ScriptRef& s) {
  if (s.kind == SCRIPT_GLOBAL) return padded("Script", s.number);
  if (s.kind == SCRIPT_VERB) return padded("Object", s.object) + " " + kind_words(s);
  return padded("Room", s.room) + " " + kind_words(s);
}

std::string script_choice_line(const ScriptRef& s) {
  return kind_words(s) + " (" + commas(s.length) + (s.length == 1 ? " byte)" : " bytes)");
}

std::vector<ScriptRef> room_script_choice(int room_index, int object, int repeat) {
  std::vector<ScriptRef> out;
  if (!instruction_set(generation)) return out;
  for (ScriptRef& s : room_scripts(room_index))
    if (object < 0 ? s.kind != SCRIPT_VERB
                   : s.kind == SCRIPT_VERB && s.object == object && s.object_repeat == repeat)
      out.push_back(std::move(s));
  // Entry, exit, then the local scripts by number; verbs by number.
  auto rank = [](const ScriptRef& s) { return s.kind == SCRIPT_ENTRY ? 0 : s.kind == SCRIPT_EXIT ? 1 : 2; };
  std::stable_sort(out.begin(), out.end(), [&](const ScriptRef& a, const ScriptRef& b) {
    if (rank(a) != rank(b)) return rank(a) < rank(b);
    return a.kind == SCRIPT_VERB ? a.verb < b.verb : a.number < b.number;
  });
  return out;
}

// The game's global scripts, found once for each game loaded (a script
// shown asks for one of them; finding them locates every one).
static const std::vector<ScriptRef>& game_globals() {
  static std::vector<ScriptRef> list;
  static uint32_t serial = 0;  // the catalogue_serial they were found for
  if (serial == 0 || serial != catalogue_serial) {
    list = global_scripts(true);
    serial = catalogue_serial;
  }
  return list;
}

bool view_script(int index) {
  if (index < 0 || index >= resource_count) return false;
  // The bytes as the text viewer shows every entry: with "Script Bytes", and
  // in a game whose scripts cannot be decoded.
  if (view.script_bytes || !instruction_set(generation)) {
    if (!view_unknown(index)) return false;
  } else {
    const std::vector<ScriptRef>& list = game_globals();
    const ScriptRef* s = nullptr;
    for (const ScriptRef& r : list)
      if (r.entry == index) s = &r;
    if (!s || !s->fault.empty()) {
      say_why(index);
      return false;
    }
    char title[96];
    entry_title(resource_list[index].label, title, sizeof title);
    if (!show(*s, title)) return false;
  }
  last = LastScript{true, true, index, ScriptRef()};
  return true;
}

bool view_room_script(const ScriptRef& s) {
  if (!show(s, script_title(s))) return false;
  last = LastScript{true, false, -1, s};
  return true;
}

bool view_script_again() {
  if (!last.any) return false;
  const LastScript again = last;
  return again.global ? view_script(again.index) : view_room_script(again.ref);
}

void forget_shown_script() { last = LastScript(); }
