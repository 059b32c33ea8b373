// korvane-cli's JSON output: `info --json`, `list --json`, `objects --json`.
// Texts from the game files (room names inside list labels, above all) are
// bytes of whatever code page the game used; the writer replaces every byte
// that is no UTF-8 with U+FFFD, so the document stays valid and nothing
// throws.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/cli.h"
#include "gamedata/game.h"
#include "platform/ui.h"

// Keys keep the order they are written in.
using json = nlohmann::ordered_json;

static int print_json(const json& doc) {
  std::string text = doc.dump(2, ' ', false, json::error_handler_t::replace);
  text += '\n';
  bool ok = fwrite(text.data(), 1, text.size(), stdout) == text.size();
  return fflush(stdout) == 0 && ok ? 0 : 1;
}

int print_info_json(const GameCounts& c) {
  json doc = json::object();
  doc["version"] = c.version;
  doc["key"] = c.key;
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
    entry["label"] = e.label;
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
