// korvane-cli's JSON output: `info --json`, `list --json`, `objects --json`,
// and the text of every JSON document and array member it prints or writes.
// Texts from the game files (room names inside list labels, above all) are
// bytes of whatever code page the game used; the writer replaces every byte
// that is no UTF-8 with U+FFFD, so the document stays valid and nothing
// throws.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/cli.h"
#include "cli/json_text.h"
#include "gamedata/game.h"
#include "platform/ui.h"

// Keys keep the order they are written in.
using json = nlohmann::ordered_json;

std::string json_text(const json& doc, int indent) {
  return doc.dump(indent, ' ', false, json::error_handler_t::replace);
}

std::string json_array_item(const json& item, bool first) {
  std::string out = first ? "\n  " : ",\n  ";
  // A line end never occurs inside a JSON string: each one starts a line.
  for (char c : json_text(item, 2)) {
    out += c;
    if (c == '\n') out += "  ";
  }
  return out;
}

static int print_json(const json& doc) {
  std::string text = json_text(doc, 2);
  text += '\n';
  say_bytes(text.data(), text.size());
  return 0;
}

int print_info_json(const GameCounts& c) {
  json doc = json::object();
  doc["version"] = c.version;
  doc["key"] = c.key;
  if (c.generation)
    doc["bytecode_generation"] = c.generation;
  else
    doc["bytecode_generation"] = nullptr;
  doc["rooms"] = c.rooms;
  doc["costumes"] = c.costumes;
  doc["scripts"] = c.scripts;
  doc["sounds"] = c.sounds;
  doc["fonts"] = c.fonts;
  doc["digital_sounds"] = c.digis;
  return print_json(doc);
}

static const char* kind_name(uint8_t kind) {
  switch (kind) {
    case KIND_COSTUME: return "costume";
    case KIND_ROOM: return "room";
    case KIND_SCRIPT: return "script";
    case KIND_SOUND: return "sound";
    case KIND_FONT: return "font";
    case KIND_DIGI: return "digi";
  }
  return "unknown";
}

// The disk the entry's room lives on, as the room's list line shows it, or
// null for entries outside the disk files (the digital sounds of MONSTER.SOU,
// the font files of versions 4 to 7).
static json disk_of(const ResourceEntry& e) {
  if (e.kind == KIND_DIGI) return nullptr;
  if (e.kind == KIND_FONT && version >= 4 && version <= 7) return nullptr;
  if (e.room >= TABLE_SLOTS) return nullptr;
  unsigned disk = idx.rooms[e.room];
  if (version <= 4) {
    // The classic index stores the disk as the character its label shows.
    if (disk >= '0' && disk <= '9') return disk - '0';
    return nullptr;
  }
  return disk;
}

// The entry's length as the locator finds it (what the raw save writes), or
// null. The locator's alerts are not shown: a failure is the null.
static json length_of(int index) {
  const UiOps* shown = set_ui(nullptr);
  uint32_t length = load_resource(index);
  set_ui(shown);
  if (fin) fclose(fin);
  fin = nullptr;
  lucas_crypt = old_crypt;
  if (!length) return nullptr;
  return length;
}

// The list line without the blanks that line the columns up: runs of blanks
// become one, none at the end.
static std::string unpadded(const char* label, size_t size) {
  std::string out;
  for (size_t i = 0; i < size && label[i]; i++) {
    if (label[i] == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += label[i];
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// A room's name alone, as the index gives it (file versions 5 to 9 name
// their rooms); null for every other entry and a room without a name.
static json room_name(const ResourceEntry& e) {
  if (e.kind != KIND_ROOM || version < 5 || e.room >= ROOM_NAMES) return nullptr;
  const char* stored = idx.roomnames[e.room];
  std::string name(stored, strnlen(stored, sizeof idx.roomnames[e.room]));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (name.empty()) return nullptr;
  return name;
}

int print_list_json() {
  json doc = json::array();
  for (unsigned i = 0; i < resource_count; i++) {
    const ResourceEntry& e = resource_list[i];
    json entry = json::object();
    entry["kind"] = kind_name(e.kind);
    entry["number"] = entry_number(e);
    if (e.kind == KIND_DIGI)
      entry["room"] = nullptr;
    else
      entry["room"] = e.room;
    entry["disk"] = disk_of(e);
    entry["offset"] = e.offset;
    entry["length"] = length_of((int)i);
    entry["label"] = unpadded(e.label, sizeof e.label);
    entry["name"] = room_name(e);
    doc.push_back(std::move(entry));
  }
  return print_json(doc);
}

int print_objects_json(const std::vector<ObjectLine>& objects) {
  json doc = json::array();
  for (const ObjectLine& o : objects) {
    json entry = json::object();
    entry["number"] = o.id;
    entry["name"] = o.name;
    entry["x"] = o.x;
    entry["y"] = o.y;
    entry["width"] = o.width;
    entry["height"] = o.height;
    entry["picture"] = o.picture;
    doc.push_back(std::move(entry));
  }
  return print_json(doc);
}
