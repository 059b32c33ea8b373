// Where the scripts of a game are. Global scripts are the catalogue's script
// entries, found by the locator; a room's own scripts (entry, exit, local)
// and its objects' verb code lie inside the room's bytes, which the locator
// finds as it finds the room entry. A room's bytes are read once, in one
// piece, and walked in memory without loading the room (the room state of
// the room on show stays as it is):
//
//   file versions 3, 4   the fixed room header names the entry and exit
//                        scripts and (after the object tables, the sound and
//                        script numbers) the local scripts; none has a
//                        length: a script ends where the next part of the
//                        room begins. Each object's code block holds its verb
//                        table, its name and the verbs' code.
//   file versions 5 to 7 the "RO" block's children "EN", "EX", "LS" (a number
//                        byte first) and "OC" (the object's code block).
//   file versions 8, 9   the "ROOM" block's children "ENCD", "EXCD", "LSCR"
//                        (a number byte first, two in generation 7) and
//                        "OBCD", whose "CDHD" names the object, "VERB" holds
//                        the verb table and code and "OBNA" the name.
//
// Every walk stops at the room's end, at the end of the file and at a block
// smaller than its header; every table is read only as far as its block.
// Damaged rooms list no more than their bytes hold: a code block that
// several objects name is taken once, one that starts inside another is
// none of its own, a verb table ends at the first code it names, a verb or
// local script number named again is taken at its first entry only, and a
// verb whose offset lies past its block (no bytes at all) is left out. So a
// room's scripts hold at most 255 times its bytes, however it is damaged.
#include <algorithm>
#include <cstring>
#include <map>

#include "gamedata/game.h"
#include "platform/fs.h"
#include "platform/ui.h"
#include "scripts/script.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Reads n bytes at `pos` of f, the key undone, into out, none at or past
// `limit` (the end of the room or of the file), so that a length that claims
// more than the file holds takes no more memory than its bytes; out holds
// what was read.
void read_span(FILE* f, int64_t pos, uint32_t n, Bytes& out, int64_t limit) {
  out.clear();
  if (!f || pos < 0 || pos >= limit || fseek(f, (long)pos, SEEK_SET) != 0) return;
  if ((int64_t)n > limit - pos) n = (uint32_t)(limit - pos);
  out.resize(n);
  size_t got = fread(out.data(), 1, n, f);
  out.resize(got);
  if (lucas_crypt)
    for (auto& b : out) b ^= lucas_crypt;
}

// Little- and big-endian numbers at `at`, 0 where they would reach `end`
// (a block's end, at most the bytes' end).
unsigned u16(const Bytes& b, size_t at, size_t end = SIZE_MAX) {
  end = std::min(end, b.size());
  return at < end && end - at >= 2 ? b[at] | b[at + 1] << 8 : 0;
}
uint32_t u32(const Bytes& b, size_t at) {
  return at < b.size() && b.size() - at >= 4
             ? (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24
             : 0;
}
uint32_t u32be(const Bytes& b, size_t at) {
  return at < b.size() && b.size() - at >= 4
             ? (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 | (uint32_t)b[at + 3]
             : 0;
}

// The game file a room's bytes are in: the disk number of its room, or the
// room itself where every room has a file of its own.
int file_of(unsigned room) {
  if (version <= 4 || version == 6) return (int)room;
  return room < TABLE_SLOTS ? idx.rooms[room] : 0;
}

// The room's bytes from `base` of f (the key undone): versions 3 and 4 as
// long as the locator's length, versions 5 to 7 as long as the "RO" block's
// own size says (the locator of version 6 gives its low 16 bits only), 8 and
// 9 as the "ROOM" block's; never past the file's end.
Bytes read_room(FILE* f, int64_t base, uint32_t len, int64_t file_end) {
  Bytes b;
  if (version <= 4) {
    read_span(f, base, len, b, file_end);
    return b;
  }
  const uint32_t head = version <= 7 ? 6 : 8;
  read_span(f, base, head, b, file_end);
  if (b.size() < head || (version <= 7 && (b[4] != 'R' || b[5] != 'O'))) return b;
  read_span(f, base, version <= 7 ? u32(b, 0) : u32be(b, 4), b, file_end);
  return b;
}

// A verb table: its entries (verb, offset from the block's first byte) as
// they are listed, and every offset inside the block that it names.
struct VerbTable {
  std::vector<std::pair<unsigned, unsigned>> verbs;
  std::vector<unsigned> offsets;  // in order
};

// The verb table at `table` of the block [block, end) of b: entries of a
// verb byte and a 16-bit offset counted from the block's first byte, ended
// by a verb 0, by the block's end, or where the smallest offset named so far
// begins (a table cannot run into the code it names). An offset at or past
// the block's end names no bytes: that verb is left out. A verb named again
// is taken at its first entry (its later offsets still end other verbs'
// code).
VerbTable verb_table(const Bytes& b, size_t block, size_t end, size_t table) {
  VerbTable t;
  const size_t size = end - block;
  size_t code = size;  // where the first code the table names begins
  bool seen[256] = {};
  for (size_t at = table; at + 3 <= std::min(size, code) && b[block + at] != 0; at += 3) {
    const unsigned verb = b[block + at], offset = u16(b, block + at + 1);
    if (offset >= size) continue;
    t.offsets.push_back(offset);
    code = std::min<size_t>(code, offset);
    if (seen[verb]) continue;
    seen[verb] = true;
    t.verbs.push_back({verb, offset});
  }
  std::sort(t.offsets.begin(), t.offsets.end());
  return t;
}

// The room being walked: its bytes (b[0] is its first byte), its catalogue
// entry, the game file and where in that file its bytes start.
struct RoomWalk {
  const Bytes& b;
  unsigned number;
  int entry;
  int file;
  int64_t base;
  RoomParts& out;
  std::map<int, int> blocks_of;  // the code blocks met so far of each object number

  // Which code block of its object's number this one is: 1 for the first.
  int repeat_of(int object) { return ++blocks_of[object]; }

  void script(ScriptKind kind, int number, size_t from, size_t to, int object = -1, int verb = -1,
              int repeat = 0) {
    ScriptRef s;
    s.kind = kind;
    s.number = number;
    s.room = (int)this->number;
    s.object = object;
    s.object_repeat = repeat;
    s.verb = verb;
    s.entry = entry;
    from = std::min(from, b.size());
    to = std::max(from, std::min(to, b.size()));
    s.offset = (uint32_t)from;
    s.length = (uint32_t)(to - from);
    s.file = file;
    s.position = base + (int64_t)from;
    out.scripts.push_back(s);
  }

  // A name that starts `at` bytes into the block [block, end), up to its
  // 0x00 or the block's end.
  void name(int object, int repeat, size_t block, size_t end, size_t at) {
    if (at >= end - block) return;
    ObjectName n;
    n.room = (int)number;
    n.object = object;
    n.repeat = repeat;
    n.entry = entry;
    n.offset = (uint32_t)(block + at);
    n.file = file;
    n.position = base + (int64_t)(block + at);
    const uint8_t* p = b.data() + block + at;
    const uint8_t* stop = (const uint8_t*)memchr(p, 0, end - block - at);
    n.bytes.assign(p, stop ? stop : b.data() + end);
    out.names.push_back(std::move(n));
  }

  // The verbs of the table `t` of the block [block, end): each verb's code
  // runs to the next larger offset the table names, or to the block's end.
  void verbs(int object, int repeat, size_t block, size_t end, const VerbTable& t) {
    for (const auto& v : t.verbs) {
      auto next = std::upper_bound(t.offsets.begin(), t.offsets.end(), v.second);
      const size_t stop = next == t.offsets.end() ? end : block + *next;
      script(SCRIPT_VERB, -1, block + v.second, stop, object, (int)v.first, repeat);
    }
  }
};

// ---- file versions 3 and 4 ---------------------------------------------------

void walk_classic(RoomWalk& w) {
  const Bytes& b = w.b;
  const bool v4 = version == 4;
  const size_t len = b.size();
  if (len < 29) return;
  const unsigned n = b[20];
  const unsigned boxoff = v4 ? u16(b, 21) : b[21];
  const unsigned sounds = v4 ? b[23] : b[22], locals_count = v4 ? b[24] : b[23];
  const unsigned exit = u16(b, v4 ? 25 : 24), entry = u16(b, v4 ? 27 : 26);
  const size_t tables = v4 ? 29 : 28;
  const size_t list = tables + 4 * n + sounds + locals_count;
  // The local script list ends at the box table; without one after it, at
  // most 255 entries are read.
  const size_t list_end = std::min<size_t>(boxoff > list ? boxoff : list + 3 * 255 + 1, len);

  // Every place the room names: a room script ends at the next of them.
  std::vector<size_t> starts = {len, boxoff, u16(b, 10), u16(b, 12)};
  if (entry) starts.push_back(entry);
  if (exit) starts.push_back(exit);
  std::vector<std::pair<unsigned, unsigned>> locals;  // number, offset
  bool numbered[256] = {};
  for (size_t at = list; at + 3 <= list_end && b[at] != 0; at += 3) {
    starts.push_back(u16(b, at + 1));
    if (numbered[b[at]]) continue;  // a number named again: its first entry
    numbered[b[at]] = true;
    locals.push_back({b[at], u16(b, at + 1)});
  }

  // The objects' code blocks, each once however many objects name it, in
  // the order the table first names them; a block that starts inside one
  // before it is none of its own.
  struct Code {
    size_t at, end;
    VerbTable table;
  };
  std::vector<size_t> named;  // each code offset, at its first naming
  for (unsigned k = 0; k < n; k++) {
    starts.push_back(u16(b, tables + 2 * k));  // the object's image
    const size_t c = u16(b, tables + 2 * n + 2 * k);
    if (c != 0 && c < len && std::find(named.begin(), named.end(), c) == named.end()) named.push_back(c);
  }
  std::vector<size_t> by_place = named;
  std::sort(by_place.begin(), by_place.end());
  std::map<size_t, Code> codes;
  const size_t verb_table_at = v4 ? 17 : 15;
  size_t taken_to = 0;
  for (size_t c : by_place) {
    if (c < taken_to) continue;
    Code code{c, c + std::min<size_t>(u16(b, c), len - c), {}};
    taken_to = code.end;
    code.table = verb_table(b, code.at, code.end, verb_table_at);
    starts.push_back(code.at);
    starts.push_back(code.end);
    // The verbs' code is a script too.
    for (unsigned off : code.table.offsets) starts.push_back(code.at + off);
    codes.emplace(c, std::move(code));
  }
  std::sort(starts.begin(), starts.end());
  auto script_end = [&](size_t from) {
    auto it = std::upper_bound(starts.begin(), starts.end(), from);
    return it == starts.end() ? len : *it;
  };
  // A script whose offset lies past the room's end holds no bytes: none.
  if (entry && entry < len) w.script(SCRIPT_ENTRY, -1, entry, script_end(entry));
  if (exit && exit < len) w.script(SCRIPT_EXIT, -1, exit, script_end(exit));
  for (const auto& l : locals)
    if (l.second < len) w.script(SCRIPT_LOCAL, (int)l.first, l.second, script_end(l.second));
  for (size_t c : named) {
    auto it = codes.find(c);
    if (it == codes.end()) continue;
    const Code& code = it->second;
    const int object = (int)u16(b, code.at + 4, code.end);
    const int repeat = w.repeat_of(object);
    const size_t name_field = code.at + (v4 ? 16 : 14);
    const unsigned name_at = name_field < code.end ? b[name_field] : 0;
    if (name_at) w.name(object, repeat, code.at, code.end, name_at);
    w.verbs(object, repeat, code.at, code.end, code.table);
  }
}

// ---- file versions 5 to 7: small blocks --------------------------------------

void walk_small(RoomWalk& w) {
  const Bytes& b = w.b;
  if (b.size() < 6 || b[4] != 'R' || b[5] != 'O') return;
  for (size_t pos = 6; pos + 6 <= b.size();) {
    const uint32_t size = u32(b, pos);
    if (size < 6) break;
    const size_t end = std::min<size_t>(pos + size, b.size());
    const char x = (char)b[pos + 4], y = (char)b[pos + 5];
    if (x == 'L' && y == 'S' && end > pos + 6) {
      w.script(SCRIPT_LOCAL, b[pos + 6], pos + 7, end);
    } else if ((x == 'E' && y == 'N') || (x == 'E' && y == 'X')) {
      w.script(y == 'N' ? SCRIPT_ENTRY : SCRIPT_EXIT, -1, pos + 6, end);
    } else if (x == 'O' && y == 'C') {
      const int object = (int)u16(b, pos + 6, end);
      const int repeat = w.repeat_of(object);
      if (end - pos > 18 && b[pos + 18]) w.name(object, repeat, pos, end, b[pos + 18]);
      w.verbs(object, repeat, pos, end, verb_table(b, pos, end, 19));
    }
    pos += size;
  }
}

// ---- file versions 8 and 9: big blocks ---------------------------------------

void walk_big(RoomWalk& w) {
  const Bytes& b = w.b;
  const bool gen7 = generation == 7;
  for (size_t pos = 8; pos + 8 <= b.size();) {
    const uint32_t size = u32be(b, pos + 4);
    if (size < 8) break;
    const size_t end = std::min<size_t>(pos + size, b.size());
    const char* tag = (const char*)b.data() + pos;
    if (!memcmp(tag, "LSCR", 4)) {
      const size_t code = pos + (gen7 ? 10 : 9);
      const int number = code > end ? -1 : gen7 ? (int)u16(b, pos + 8) : b[pos + 8];
      w.script(SCRIPT_LOCAL, number, std::min(code, end), end);
    } else if (!memcmp(tag, "ENCD", 4) || !memcmp(tag, "EXCD", 4)) {
      w.script(tag[1] == 'N' ? SCRIPT_ENTRY : SCRIPT_EXIT, -1, pos + 8, end);
    } else if (!memcmp(tag, "OBCD", 4)) {
      int object = -1;
      size_t verb_at = 0, verb_end = 0, name_at = 0, name_end = 0;
      for (size_t at = pos + 8; at + 8 <= end;) {
        const uint32_t s = u32be(b, at + 4);
        if (s < 8) break;
        const size_t stop = std::min<size_t>(at + s, end);
        const char* t = (const char*)b.data() + at;
        if (!memcmp(t, "CDHD", 4)) {
          // Generation 7 puts a 4-byte version field before the number.
          const size_t k = at + 8 + (gen7 ? 4 : 0);
          if (k + 2 <= stop) object = (int)u16(b, k);
        } else if (!memcmp(t, "VERB", 4)) {
          verb_at = at;
          verb_end = stop;
        } else if (!memcmp(t, "OBNA", 4)) {
          name_at = at;
          name_end = stop;
        }
        at += s;
      }
      const int repeat = w.repeat_of(object);
      if (name_end) w.name(object, repeat, name_at, name_end, 8);
      if (verb_end) w.verbs(object, repeat, verb_at, verb_end, verb_table(b, verb_at, verb_end, 8));
    }
    pos += size;
  }
}

// The id of a room script, without the suffix that tells repeats apart.
std::string room_script_id(const ScriptRef& s) {
  std::string id = "room" + std::to_string(s.room) + ":";
  switch (s.kind) {
    case SCRIPT_ENTRY: return id + "entry";
    case SCRIPT_EXIT: return id + "exit";
    case SCRIPT_LOCAL: return id + "local" + std::to_string(s.number);
    case SCRIPT_VERB: return id + "object" + std::to_string(s.object) + ":verb" + std::to_string(s.verb);
    default: return std::to_string(s.number);
  }
}

// The locator's length of entry `index`, fin left at its first byte; its
// alert, if any, in *fault (and shown as before unless `quiet`).
uint32_t locate(int index, std::string* fault, bool quiet = false) {
  std::vector<HeldAlert> held;
  uint32_t len;
  {
    AlertHold hold(held, !quiet);
    len = load_resource(index);
  }
  if (fault) *fault = !held.empty() ? held.back().line() : len ? "" : "not found";
  return len;
}

void close_fin() {
  if (fin) fclose(fin);
  fin = nullptr;
  lucas_crypt = old_crypt;
}

// Gives every script of the list its id; a second script of one name gets
// "#2", a third "#3" (counted in `seen`, which a walk of the whole game
// keeps from one room to the next).
void name_scripts(std::vector<ScriptRef>& list, std::map<std::string, int>& seen) {
  for (ScriptRef& s : list) {
    std::string id = s.kind == SCRIPT_GLOBAL ? std::to_string(s.number) : room_script_id(s);
    int k = ++seen[id];
    s.id = k == 1 ? id : id + "#" + std::to_string(k);
  }
}
void name_scripts(std::vector<ScriptRef>& list) {
  std::map<std::string, int> seen;
  name_scripts(list, seen);
}

bool by_place(const ScriptRef& a, const ScriptRef& b) {
  return a.file != b.file ? a.file < b.file : a.position < b.position;
}

bool is_room(int index) {
  return generation >= 3 && index >= 0 && index < resource_count && resource_list[index].kind == KIND_ROOM;
}

// Finds where room entry `index` starts: its game file and position there
// (fin closed again); false, after the locator's alert unless `quiet`, when
// it cannot be read. With `bytes`, its bytes are read too.
bool find_room(int index, bool quiet, RoomParts& parts, bool bytes) {
  const uint32_t len = locate(index, nullptr, quiet);
  const bool found = len && fin;
  if (found) {
    parts.file = file_of(resource_list[index].room);
    parts.base = ftell(fin);
    if (bytes) parts.bytes = read_room(fin, parts.base, len, kv_file_length(fin));
  }
  close_fin();
  return found;
}

// The scripts and names of the room whose bytes `parts` holds, in the order
// of their place, named as the room alone names them.
void walk_room(int index, RoomParts& parts) {
  RoomWalk w{parts.bytes, resource_list[index].room, index, parts.file, parts.base, parts, {}};
  if (version <= 4)
    walk_classic(w);
  else if (version <= 7)
    walk_small(w);
  else
    walk_big(w);
  std::stable_sort(parts.scripts.begin(), parts.scripts.end(), by_place);
  std::stable_sort(parts.names.begin(), parts.names.end(),
                   [](const ObjectName& a, const ObjectName& b) { return a.position < b.position; });
  name_scripts(parts.scripts);
}

}  // namespace

const char* script_kind_name(ScriptKind kind) {
  switch (kind) {
    case SCRIPT_GLOBAL: return "global";
    case SCRIPT_LOCAL: return "local";
    case SCRIPT_ENTRY: return "entry";
    case SCRIPT_EXIT: return "exit";
    case SCRIPT_VERB: return "verb";
  }
  return "?";
}

RoomParts room_parts(int room_index) {
  RoomParts parts;
  if (is_room(room_index) && find_room(room_index, false, parts, true)) walk_room(room_index, parts);
  return parts;
}

std::vector<ScriptRef> room_scripts(int room_index) { return room_parts(room_index).scripts; }

std::vector<ScriptRef> global_scripts(bool quiet) {
  std::vector<ScriptRef> list;
  // The whole resource's offset and length of each, to tell which one
  // starts inside another of its room.
  struct Held {
    size_t at;
    uint32_t offset, length;
  };
  std::map<int, std::vector<Held>> by_room;
  const uint32_t head = version <= 4 ? 4 : version <= 7 ? 6 : 8;
  for (unsigned i = 0; i < resource_count; i++) {
    const ResourceEntry& e = resource_list[i];
    if (e.kind != KIND_SCRIPT) continue;
    ScriptRef s;
    s.kind = SCRIPT_GLOBAL;
    s.number = (int)entry_number(e);
    s.room = e.room;
    s.entry = (int)i;
    const uint32_t len = locate((int)i, &s.fault, quiet);
    if (len && fin) {
      s.fault.clear();
      s.offset = head;
      s.file = file_of(e.room);
      s.position = ftell(fin) + head;
      // A length that runs past the end of the file keeps what is there.
      const int64_t there = std::max<int64_t>(0, kv_file_length(fin) - s.position);
      s.length = (uint32_t)std::min<int64_t>(len > head ? len - head : 0, there);
      by_room[e.room].push_back({list.size(), e.offset, len});
    }
    close_fin();
    list.push_back(s);
  }
  for (auto& [room, held] : by_room)
    for (const Held& a : held)
      for (const Held& b : held)
        if (a.offset > b.offset && a.offset - b.offset < b.length) {
          list[a.at].inside = list[b.at].number;
          break;
        }
  name_scripts(list);
  return list;
}

void walk_game(const std::function<void(const GamePiece&)>& each) {
  std::vector<ScriptRef> globals = global_scripts();
  // The pieces in the order of the game's files: each global script found,
  // and each room by where it starts; the rooms are found (their alerts
  // said) in catalogue order, and read one at a time.
  struct Unit {
    int file;
    int64_t position;
    size_t global;  // index in globals, or SIZE_MAX for a room
    int room;       // the room's catalogue entry
  };
  std::vector<Unit> units;
  for (size_t k = 0; k < globals.size(); k++)
    if (globals[k].fault.empty()) units.push_back({globals[k].file, globals[k].position, k, -1});
  for (unsigned i = 0; i < resource_count; i++) {
    RoomParts at;
    if (is_room((int)i) && find_room((int)i, false, at, false)) units.push_back({at.file, at.base, SIZE_MAX, (int)i});
  }
  std::stable_sort(units.begin(), units.end(), [](const Unit& a, const Unit& b) {
    return a.file != b.file ? a.file < b.file : a.position < b.position;
  });
  std::map<std::string, int> seen;
  auto global = [&](ScriptRef& s) {
    std::vector<ScriptRef> one(1, std::move(s));
    name_scripts(one, seen);
    GamePiece p;
    p.global = &one[0];
    each(p);
  };
  for (const Unit& u : units) {
    if (u.global != SIZE_MAX) {
      global(globals[u.global]);
      continue;
    }
    // Found a moment ago: its alerts have been said.
    RoomParts parts;
    if (!find_room(u.room, true, parts, true)) continue;
    walk_room(u.room, parts);
    name_scripts(parts.scripts, seen);
    GamePiece p;
    p.room = &parts;
    each(p);
  }
  // The global scripts that cannot be found, last.
  for (ScriptRef& s : globals)
    if (!s.fault.empty()) global(s);
}

GameParts game_parts() {
  GameParts parts;
  walk_game([&](const GamePiece& p) {
    if (p.global) {
      parts.scripts.push_back(*p.global);
      return;
    }
    parts.scripts.insert(parts.scripts.end(), p.room->scripts.begin(), p.room->scripts.end());
    parts.names.insert(parts.names.end(), p.room->names.begin(), p.room->names.end());
  });
  return parts;
}

std::vector<ScriptRef> game_scripts() { return game_parts().scripts; }

void game_texts(const Charset& cs, const std::function<void(const TextEntry&)>& each) {
  Bytes bytes;
  std::vector<TextEntry> texts;
  auto texts_of = [&](const ScriptRef& s, const RoomParts* room) {
    if (!s.fault.empty() || s.inside >= 0) return;
    if (room)
      script_bytes(*room, s, bytes);
    else
      script_bytes(s, bytes);
    DecodedScript d = decode_script(std::move(bytes), generation);
    texts.clear();
    script_texts(s, d, cs, texts);
    for (const TextEntry& t : texts) each(t);
  };
  walk_game([&](const GamePiece& p) {
    if (p.global) {
      texts_of(*p.global, nullptr);
      return;
    }
    // The names and the scripts in the order of their place.
    const RoomParts& r = *p.room;
    size_t k = 0;
    for (const ScriptRef& s : r.scripts) {
      for (; k < r.names.size() && r.names[k].position < s.position; k++)
        each(object_name_text(r.names[k], generation, cs));
      texts_of(s, &r);
    }
    for (; k < r.names.size(); k++) each(object_name_text(r.names[k], generation, cs));
  });
}

const ScriptRef* find_script(const std::vector<ScriptRef>& scripts, const std::string& id) {
  std::string want = id;
  if (want.compare(0, 6, "script") == 0 && want.size() > 6) want = want.substr(6);
  for (const ScriptRef& s : scripts)
    if (s.id == want) return &s;
  return nullptr;
}

bool script_bytes(const ScriptRef& s, std::vector<uint8_t>& out) {
  out.clear();
  if (!s.fault.empty() || s.entry < 0 || s.room < 0) return false;
  // Where the bytes are is known: the room's file, at the script's place
  // (the locator's walk to the entry is not made again).
  lucas_crypt = old_crypt;
  fin = open_room((unsigned)s.room);
  if (!fin) {
    ui_alert("File", file, "not found!", "OK");
    return false;
  }
  read_span(fin, s.position, s.length, out, kv_file_length(fin));
  close_fin();
  return out.size() == s.length;
}

bool script_bytes(const RoomParts& room, const ScriptRef& s, std::vector<uint8_t>& out) {
  out.clear();
  if (!s.fault.empty() || s.kind == SCRIPT_GLOBAL) return false;
  const size_t from = std::min<size_t>(s.offset, room.bytes.size());
  const size_t to = std::min<size_t>((size_t)s.offset + s.length, room.bytes.size());
  out.assign(room.bytes.begin() + (long)from, room.bytes.begin() + (long)to);
  return out.size() == s.length;
}
