// Where the scripts of a game are. Global scripts are the catalogue's script
// entries, found by the locator; a room's own scripts (entry, exit, local)
// and its objects' verb code lie inside the room's bytes, which the locator
// finds as it finds the room entry, and are walked here without loading the
// room (the room state of the room on show stays as it is):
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
#include <algorithm>
#include <cstring>
#include <map>

#include "gamedata/game.h"
#include "platform/fs.h"
#include "platform/ui.h"
#include "scripts/script.h"

namespace {

// Reads n bytes at `pos` of f, the key undone, into out, none at or past
// `limit` (the end of the room or of the file), so that a length that claims
// more than the file holds takes no more memory than its bytes; out holds
// what was read.
void read_span(FILE* f, int64_t pos, uint32_t n, std::vector<uint8_t>& out, int64_t limit) {
  out.clear();
  if (!f || pos < 0 || pos >= limit || fseek(f, (long)pos, SEEK_SET) != 0) return;
  if ((int64_t)n > limit - pos) n = (uint32_t)(limit - pos);
  out.resize(n);
  size_t got = fread(out.data(), 1, n, f);
  out.resize(got);
  if (lucas_crypt)
    for (auto& b : out) b ^= lucas_crypt;
}

unsigned u16(const std::vector<uint8_t>& b, size_t at) {
  return at + 1 < b.size() ? b[at] | b[at + 1] << 8 : 0;
}
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
  return at + 3 < b.size() ? (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 |
                                 (uint32_t)b[at + 3] << 24
                           : 0;
}
uint32_t u32be(const std::vector<uint8_t>& b, size_t at) {
  return at + 3 < b.size() ? (uint32_t)b[at] << 24 | (uint32_t)b[at + 1] << 16 | (uint32_t)b[at + 2] << 8 |
                                 (uint32_t)b[at + 3]
                           : 0;
}

// The game file a room's bytes are in: the disk number of its room, or the
// room itself where every room has a file of its own.
int file_of(unsigned room) {
  if (version <= 4 || version == 6) return (int)room;
  return room < TABLE_SLOTS ? idx.rooms[room] : 0;
}

// The room being walked: its catalogue entry, where its bytes start in its
// file and where they end (its length, cut at the file's end).
struct RoomWalk {
  FILE* f;
  unsigned number;
  int entry;
  int64_t base, end;
  RoomParts& out;

  void script(ScriptKind kind, int number, int64_t from, int64_t to, int object = -1, int verb = -1) {
    ScriptRef s;
    s.kind = kind;
    s.number = number;
    s.room = (int)this->number;
    s.object = object;
    s.verb = verb;
    s.entry = entry;
    if (from < base) from = base;
    if (from > end) from = end;
    if (to > end) to = end;
    if (to < from) to = from;
    s.offset = (uint32_t)(from - base);
    s.length = (uint32_t)(to - from);
    s.file = file_of(this->number);
    s.position = from;
    out.scripts.push_back(s);
  }

  // A name that starts at `at` of `block` (whose first byte lies at `pos` of
  // the file), up to its 0x00 or the block's end.
  void name(int object, const std::vector<uint8_t>& block, size_t at, int64_t pos) {
    if (at >= block.size()) return;
    ObjectName n;
    n.room = (int)number;
    n.object = object;
    n.entry = entry;
    n.offset = (uint32_t)(pos + (int64_t)at - base);
    n.file = file_of(number);
    n.position = pos + (int64_t)at;
    const uint8_t* p = block.data() + at;
    const uint8_t* stop = (const uint8_t*)memchr(p, 0, block.size() - at);
    n.bytes.assign(p, stop ? stop : block.data() + block.size());
    out.names.push_back(std::move(n));
  }

  // The verbs of a table that starts at `table` of `block` (the block at
  // `pos` of the file): entries of a verb byte and a 16-bit offset counted
  // from the first byte of `block`, ended by a verb 0. Each verb's code runs
  // to the next larger offset of the table, or to the block's end.
  void verbs(int object, const std::vector<uint8_t>& block, size_t table, int64_t pos) {
    std::vector<std::pair<unsigned, unsigned>> entries;  // verb, offset
    for (size_t at = table; at + 2 < block.size() && block[at] != 0; at += 3)
      entries.push_back({block[at], u16(block, at + 1)});
    std::vector<unsigned> starts;
    for (const auto& e : entries) starts.push_back(e.second);
    std::sort(starts.begin(), starts.end());
    for (const auto& e : entries) {
      auto next = std::upper_bound(starts.begin(), starts.end(), e.second);
      const unsigned stop = next == starts.end() ? (unsigned)block.size() : std::min<unsigned>(*next, (unsigned)block.size());
      const unsigned from = std::min<unsigned>(e.second, (unsigned)block.size());
      script(SCRIPT_VERB, -1, pos + from, pos + std::max(from, stop), object, (int)e.first);
    }
  }
};

// ---- file versions 3 and 4 ---------------------------------------------------

void walk_classic(RoomWalk& w) {
  const bool v4 = version == 4;
  const int64_t len = w.end - w.base;
  std::vector<uint8_t> head;
  read_span(w.f, w.base, (uint32_t)std::min<int64_t>(len, 29), head, w.end);
  if (head.size() < 29) return;
  const unsigned n = head[20];
  const unsigned boxoff = v4 ? u16(head, 21) : head[21];
  const unsigned sounds = v4 ? head[23] : head[22], locals_count = v4 ? head[24] : head[23];
  const unsigned exit = u16(head, v4 ? 25 : 24), entry = u16(head, v4 ? 27 : 26);
  const unsigned tables = v4 ? 29 : 28;
  const unsigned list = tables + 4 * n + sounds + locals_count;
  // The local script list ends at the box table; without one after it, at
  // most 255 entries are read.
  const unsigned list_end = boxoff > list ? boxoff : list + 3 * 255 + 1;
  std::vector<uint8_t> h;
  read_span(w.f, w.base, (uint32_t)std::min<int64_t>(len, std::max(list_end, tables + 4 * n)), h, w.end);

  // Every place the room names: a room script ends at the next of them.
  std::vector<int64_t> starts = {len, boxoff, u16(h, 10), u16(h, 12)};
  if (entry) starts.push_back(entry);
  if (exit) starts.push_back(exit);
  std::vector<std::pair<unsigned, unsigned>> locals;  // number, offset
  for (size_t at = list; at + 2 < std::min<size_t>(list_end, h.size()) && h[at] != 0; at += 3) {
    locals.push_back({h[at], u16(h, at + 1)});
    starts.push_back(u16(h, at + 1));
  }
  struct Code {
    unsigned at;
    std::vector<uint8_t> bytes;
  };
  std::vector<Code> codes;
  const size_t verb_table = v4 ? 17 : 15;
  for (unsigned k = 0; k < n; k++) {
    starts.push_back(u16(h, tables + 2 * k));  // the object's image
    const unsigned c = u16(h, tables + 2 * n + 2 * k);
    if (c == 0 || c >= len) continue;
    std::vector<uint8_t> size;
    read_span(w.f, w.base + c, 2, size, w.end);
    const unsigned block = std::min<int64_t>(u16(size, 0), len - c);
    Code code{c, {}};
    read_span(w.f, w.base + c, block, code.bytes, w.end);
    starts.push_back(c);
    starts.push_back(c + (int64_t)code.bytes.size());
    // The verbs' code is a script too.
    for (size_t at = verb_table; at + 2 < code.bytes.size() && code.bytes[at] != 0; at += 3)
      starts.push_back(c + (int64_t)u16(code.bytes, at + 1));
    codes.push_back(std::move(code));
  }
  std::sort(starts.begin(), starts.end());
  auto script_end = [&](unsigned from) {
    auto it = std::upper_bound(starts.begin(), starts.end(), (int64_t)from);
    return it == starts.end() ? len : *it;
  };
  if (entry) w.script(SCRIPT_ENTRY, -1, w.base + entry, w.base + script_end(entry));
  if (exit) w.script(SCRIPT_EXIT, -1, w.base + exit, w.base + script_end(exit));
  for (const auto& l : locals) w.script(SCRIPT_LOCAL, (int)l.first, w.base + l.second, w.base + script_end(l.second));
  for (const Code& c : codes) {
    const int object = (int)u16(c.bytes, 4);
    const unsigned name_at = c.bytes.size() > (v4 ? 16u : 14u) ? c.bytes[v4 ? 16 : 14] : 0;
    if (name_at) w.name(object, c.bytes, name_at, w.base + c.at);
    w.verbs(object, c.bytes, verb_table, w.base + c.at);
  }
}

// ---- file versions 5 to 7: small blocks --------------------------------------

void walk_small(RoomWalk& w) {
  std::vector<uint8_t> h;
  read_span(w.f, w.base, 6, h, w.end);
  if (h.size() < 6 || h[4] != 'R' || h[5] != 'O') return;
  // The room's own size, header included (the locator of version 6 gives
  // its low 16 bits only).
  w.end = std::min<int64_t>(w.end, w.base + (int64_t)u32(h, 0));
  for (int64_t pos = w.base + 6; pos + 6 <= w.end;) {
    read_span(w.f, pos, 6, h, w.end);
    const uint32_t size = u32(h, 0);
    if (h.size() < 6 || size < 6) break;
    const int64_t end = std::min<int64_t>(pos + size, w.end);
    const char a = (char)h[4], b = (char)h[5];
    if (a == 'L' && b == 'S' && end > pos + 6) {
      std::vector<uint8_t> num;
      read_span(w.f, pos + 6, 1, num, w.end);
      w.script(SCRIPT_LOCAL, num.empty() ? -1 : num[0], pos + 7, end);
    } else if ((a == 'E' && b == 'N') || (a == 'E' && b == 'X')) {
      w.script(b == 'N' ? SCRIPT_ENTRY : SCRIPT_EXIT, -1, pos + 6, end);
    } else if (a == 'O' && b == 'C') {
      std::vector<uint8_t> block;
      read_span(w.f, pos, (uint32_t)(end - pos), block, w.end);
      const int object = (int)u16(block, 6);
      if (block.size() > 18 && block[18]) w.name(object, block, block[18], pos);
      w.verbs(object, block, 19, pos);
    }
    pos += size;
  }
}

// ---- file versions 8 and 9: big blocks ---------------------------------------

void walk_big(RoomWalk& w) {
  std::vector<uint8_t> h;
  read_span(w.f, w.base, 8, h, w.end);
  if (h.size() < 8) return;
  w.end = std::min<int64_t>(w.end, w.base + (int64_t)u32be(h, 4));
  const bool gen7 = generation == 7;
  for (int64_t pos = w.base + 8; pos + 8 <= w.end;) {
    read_span(w.f, pos, 8, h, w.end);
    const uint32_t size = u32be(h, 4);
    if (h.size() < 8 || size < 8) break;
    const int64_t end = std::min<int64_t>(pos + size, w.end);
    const std::string tag(h.begin(), h.begin() + 4);
    if (tag == "LSCR") {
      std::vector<uint8_t> num;
      read_span(w.f, pos + 8, gen7 ? 2 : 1, num, w.end);
      const int number = num.size() == (gen7 ? 2u : 1u) ? (gen7 ? (int)u16(num, 0) : num[0]) : -1;
      w.script(SCRIPT_LOCAL, number, pos + (gen7 ? 10 : 9), end);
    } else if (tag == "ENCD" || tag == "EXCD") {
      w.script(tag == "ENCD" ? SCRIPT_ENTRY : SCRIPT_EXIT, -1, pos + 8, end);
    } else if (tag == "OBCD") {
      int object = -1;
      std::vector<uint8_t> verb, name;
      int64_t verb_at = -1, name_at = -1;
      for (int64_t at = pos + 8; at + 8 <= end;) {
        read_span(w.f, at, 8, h, w.end);
        const uint32_t s = u32be(h, 4);
        if (h.size() < 8 || s < 8) break;
        const int64_t stop = std::min<int64_t>(at + s, end);
        const std::string t(h.begin(), h.begin() + 4);
        if (t == "CDHD") {
          // Generation 7 puts a 4-byte version field before the number.
          std::vector<uint8_t> cd;
          read_span(w.f, at + 8, (uint32_t)std::min<int64_t>(stop - at - 8, 8), cd, w.end);
          const size_t k = gen7 ? 4 : 0;
          if (cd.size() >= k + 2) object = (int)u16(cd, k);
        } else if (t == "VERB") {
          read_span(w.f, at, (uint32_t)(stop - at), verb, w.end);
          verb_at = at;
        } else if (t == "OBNA") {
          read_span(w.f, at, (uint32_t)(stop - at), name, w.end);
          name_at = at;
        }
        at += s;
      }
      if (name_at >= 0) w.name(object, name, 8, name_at);
      if (verb_at >= 0) w.verbs(object, verb, 8, verb_at);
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

// Records the alert a locator call makes (and shows it as before), so that
// a script that cannot be found says why.
std::string last_alert;
const UiOps* shown_ui = nullptr;
int noting_alert(const char* l1, const char* l2, const char* l3, const char* b1, const char* b2,
                 const char* b3) {
  last_alert.clear();
  for (const char* l : {l1, l2, l3})
    if (l && *l) last_alert += (last_alert.empty() ? "" : " ") + std::string(l);
  return shown_ui && shown_ui->alert ? shown_ui->alert(l1, l2, l3, b1, b2, b3) : 1;
}
int no_select(const char* m, char* p, size_t n, const char* e) {
  return shown_ui && shown_ui->file_select ? shown_ui->file_select(m, p, n, e) : 0;
}
void no_redraw(unsigned flags) {
  if (shown_ui && shown_ui->redraw) shown_ui->redraw(flags);
}

// The locator's length of entry `index`, fin left at its first byte; its
// alert, if any, in *fault (and shown as before unless `quiet`).
uint32_t locate(int index, std::string* fault, bool quiet = false) {
  static const UiOps noting = {noting_alert, no_select, no_redraw, nullptr};
  shown_ui = quiet ? nullptr : get_ui();
  const UiOps* before = get_ui();
  last_alert.clear();
  set_ui(&noting);
  uint32_t len = load_resource(index);
  set_ui(before);
  if (fault) *fault = last_alert.empty() && !len ? "not found" : last_alert;
  return len;
}

void close_fin() {
  if (fin) fclose(fin);
  fin = nullptr;
  lucas_crypt = old_crypt;
}

// Gives every script of the list its id; a second script of one name gets
// "#2", a third "#3".
void name_scripts(std::vector<ScriptRef>& list) {
  std::map<std::string, int> seen;
  for (ScriptRef& s : list) {
    std::string id = s.kind == SCRIPT_GLOBAL ? std::to_string(s.number) : room_script_id(s);
    int k = ++seen[id];
    s.id = k == 1 ? id : id + "#" + std::to_string(k);
  }
}

bool by_place(const ScriptRef& a, const ScriptRef& b) {
  return a.file != b.file ? a.file < b.file : a.position < b.position;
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
  if (generation < 3 || room_index < 0 || room_index >= resource_count ||
      resource_list[room_index].kind != KIND_ROOM)
    return parts;
  const ResourceEntry& e = resource_list[room_index];
  uint32_t len = locate(room_index, nullptr);
  if (!len || !fin) {
    close_fin();
    return parts;
  }
  const int64_t base = ftell(fin);
  const int64_t file_end = kv_file_length(fin);
  RoomWalk w{fin, e.room, room_index, base, std::min<int64_t>(base + len, file_end), parts};
  if (version <= 4)
    walk_classic(w);
  else if (version <= 7) {
    w.end = file_end;  // walk_small takes the room's own size
    walk_small(w);
  } else {
    w.end = file_end;
    walk_big(w);
  }
  close_fin();
  std::stable_sort(parts.scripts.begin(), parts.scripts.end(), by_place);
  std::stable_sort(parts.names.begin(), parts.names.end(),
                   [](const ObjectName& a, const ObjectName& b) { return a.position < b.position; });
  name_scripts(parts.scripts);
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

GameParts game_parts() {
  GameParts parts;
  std::vector<ScriptRef> lost;
  for (ScriptRef& s : global_scripts()) (s.fault.empty() ? parts.scripts : lost).push_back(std::move(s));
  if (generation >= 3)
    for (unsigned i = 0; i < resource_count; i++) {
      if (resource_list[i].kind != KIND_ROOM) continue;
      RoomParts room = room_parts((int)i);
      for (ScriptRef& s : room.scripts) parts.scripts.push_back(std::move(s));
      for (ObjectName& n : room.names) parts.names.push_back(std::move(n));
    }
  std::stable_sort(parts.scripts.begin(), parts.scripts.end(), by_place);
  std::stable_sort(parts.names.begin(), parts.names.end(), [](const ObjectName& a, const ObjectName& b) {
    return a.file != b.file ? a.file < b.file : a.position < b.position;
  });
  for (ScriptRef& s : lost) parts.scripts.push_back(std::move(s));
  name_scripts(parts.scripts);
  return parts;
}

std::vector<ScriptRef> game_scripts() { return game_parts().scripts; }

void game_texts(const Charset& cs, const std::function<void(const TextEntry&)>& each) {
  GameParts parts = game_parts();
  size_t k = 0;  // the next name
  std::vector<uint8_t> bytes;
  std::vector<TextEntry> texts;
  auto names_before = [&](const ScriptRef* s) {
    for (; k < parts.names.size(); k++) {
      const ObjectName& n = parts.names[k];
      if (s && (n.file > s->file || (n.file == s->file && n.position >= s->position))) break;
      each(object_name_text(n, generation, cs));
    }
  };
  for (const ScriptRef& s : parts.scripts) {
    if (!s.fault.empty()) continue;
    names_before(&s);
    if (s.inside >= 0) continue;
    script_bytes(s, bytes);
    DecodedScript d = decode_script(std::move(bytes), generation);
    texts.clear();
    script_texts(s, d, cs, texts);
    for (const TextEntry& t : texts) each(t);
  }
  names_before(nullptr);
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
