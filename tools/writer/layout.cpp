// File layouts of every file version: index files, room files or disk files
// with their block trees, the key of each file, resources at the offsets the
// index records, font files, MONSTER.SOU and the *.EXP marker.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "gamedata/reader.h"
#include "writer/enc_voc.h"
#include "writer/writer.h"

namespace writer {

namespace {

// wrapped_resource passes one of these to small_tag or big_tag to pick a block tag. A kind that is
// neither costume nor script gets the sound tag, and versions 1 to 4 store no tag, so there the
// kind has no effect.
enum { K_COSTUME = 2, K_SCRIPT = 5, K_SOUND = 6 };

// One index entry: the room that holds the resource and its offset there.
struct Entry {
  unsigned room = 0;
  uint32_t offset = 0;
};

// State that the three writers share. room_contents fills the maps while the room files are built,
// and the index is made from them afterwards, so the index has to be written after every room. The
// game description is held by reference and must outlive the Layout.
struct Layout {
  const GameDesc& g;
  std::string dir;
  std::string* err;
  unsigned numrooms = 0, numcostumes = 0, numscripts = 0, numsounds = 0, numfonts = 0;
  std::map<unsigned, Entry> costumes, scripts, sounds, fonts;
  // For versions 5 and 7 this is where the room's "LF" block starts, for 8 and 9 where the body of
  // its "LFLF" block starts, and for 6 it is 0, because each room has its own file. Versions 1 to
  // 4 do not use it.
  std::map<unsigned, uint32_t> room_offsets;  // room -> position in its file

  Layout(const GameDesc& game, const std::string& d, std::string* e) : g(game), dir(d), err(e) {}

  // Returns false in every case, so a caller can store the message and leave in one statement; a
  // null err just drops the message.
  bool fail(const std::string& why) {
    if (err) *err = why;
    return false;
  }

  // Only the file name is lowered, never the directory. The cast keeps tolower defined for
  // characters above 127, which may be negative as plain char.
  std::string path(std::string name) const {
    if (g.lower_case)
      for (auto& c : name) c = (char)tolower((unsigned char)c);
    return dir + name;
  }

  // The data comes in by value, so applying the key changes a private copy and the caller's bytes
  // stay readable. Files stored plain pass key 0.
  bool put(const std::string& name, Bytes data, uint8_t key) {
    xor_bytes(data, key);
    if (!write_file(path(name), data)) return fail("cannot write " + path(name));
    return true;
  }
};

// A count given in the description wins. Otherwise the table reaches up to the highest number
// used: resources 3 and 7 give 8 entries, and an empty list gives 0.
template <typename T>
unsigned table_size(unsigned given, const std::vector<T>& items) {
  if (given) return given;
  unsigned n = 0;
  for (const auto& it : items) n = std::max(n, it.number + 1);
  return n;
}

unsigned room_table_size(const GameDesc& g) {
  if (g.numrooms) return g.numrooms;
  unsigned n = 0;
  for (const auto& r : g.rooms) n = std::max(n, r.number + 1);
  // With 99 rooms the body of the version 6 room table is 2 + 99 * 5 = 497 bytes, and its 6-byte
  // header makes that 503, the size write_small needs for the first block of the index.
  if (g.version == 6) n = std::max(n, 99u);
  return n;
}

const char* small_tag(int kind) { return kind == K_COSTUME ? "CO" : kind == K_SCRIPT ? "SC" : "SO"; }
const char* big_tag(int kind) {
  return kind == K_COSTUME ? "COST" : kind == K_SCRIPT ? "SCRP" : "SOUN";
}

// The placeholder font of a version 4 game that names no font in slot 1: the
// length word, the glyph offset 8 at byte 6, and one empty 8 x 8 glyph.
Bytes placeholder_font() {
  Bytes b(16, 0);
  set16(b, 0, 16);
  b[6] = 8;
  return b;
}

// The bytes of one room's part of its file: the room block, then every
// resource and (versions 8, 9) font that the room holds. Offsets are recorded
// relative to the start of the returned bytes plus `base`.
Bytes room_contents(Layout& L, const RoomDesc& r, uint32_t base) {
  const GameDesc& g = L.g;
  Bytes b = room_block(r, g.version, g.generation);
  // The offset is taken just before the bytes are appended, so it is the size of everything stored
  // so far. After a 1000-byte room block the first costume gets offset base + 1000. Resources
  // marked as not placed are left out here and get their entry from finish_entries.
  auto place = [&](const std::vector<ResourceDesc>& list, int kind, std::map<unsigned, Entry>& out) {
    for (const auto& res : list) {
      if (res.room != r.number || !res.place) continue;
      Entry e;
      e.room = res.room;
      e.offset = base + (uint32_t)b.size();
      out[res.number] = e;
      append(b, wrapped_resource(res, kind, g.version));
    }
  };
  place(g.costumes, K_COSTUME, L.costumes);
  place(g.scripts, K_SCRIPT, L.scripts);
  place(g.sounds, K_SOUND, L.sounds);
  if (g.version >= 8) {
    for (const auto& f : g.fonts) {
      if (f.room != r.number) continue;
      Entry e;
      e.room = f.room;
      e.offset = base + (uint32_t)b.size();
      L.fonts[f.slot] = e;
      append(b, wrapped_font(f, g.version));
    }
  }
  return b;
}

// Index entries of resources that were not placed in a room, and the
// offsets that the description fixes.
void finish_entries(const std::vector<ResourceDesc>& list, std::map<unsigned, Entry>& out) {
  for (const auto& res : list) {
    // Indexing creates a zero entry for a resource that no room stored, so it keeps offset 0
    // unless the description fixes one. A placed resource keeps its recorded offset under the same
    // condition. This must run after room_contents, which replaces whole entries and would undo a
    // fixed offset.
    Entry& e = out[res.number];
    e.room = res.room;
    if (res.index_offset >= 0) e.offset = (uint32_t)res.index_offset;
  }
}

// Numbers that no resource uses come back as room 0, offset 0, which fills the gaps in the index
// tables without adding anything to the map.
Entry entry_of(const std::map<unsigned, Entry>& m, unsigned i) {
  auto it = m.find(i);
  return it == m.end() ? Entry{} : it->second;
}

// Versions 1 to 4 store the disk as an ASCII digit, so disk 2 becomes 0x32, unless disk_byte sets
// the byte directly. From version 5 on it is the plain number. A room missing from the description
// gives 0.
unsigned disk_of(const GameDesc& g, unsigned room) {
  for (const auto& r : g.rooms)
    if (r.number == room) {
      if (g.version <= 4) {
        if (r.disk_byte >= 0) return (unsigned)r.disk_byte & 0xFF;
        return r.disk <= 9 ? '0' + r.disk : r.disk & 0xFF;
      }
      return r.disk & 0xFF;
    }
  return 0;
}

// Room names as "RN" and "RNAM" store them: room number, nine complemented
// name bytes; then a terminating byte.
Bytes room_name_entries(const GameDesc& g) {
  Bytes b;
  for (const auto& r : g.rooms) {
    // The number field is one byte, so rooms above 255 get no name entry.
    if (r.number > 255) continue;
    put8(b, r.number);
    for (int k = 0; k < 9; k++) {
      // Short names are padded with zeros, which the complement turns into 0xFF; longer names are
      // cut to nine bytes.
      unsigned char c = k < (int)r.name.size() ? (unsigned char)r.name[k] : 0;
      put8(b, (uint8_t)~c);
    }
  }
  put8(b, 0);
  return b;
}

// ---- versions 1 to 4 --------------------------------------------------------

bool write_classic(Layout& L) {
  const GameDesc& g = L.g;
  const int v = g.version;
  // One row each for versions 1 and 2, in the order objects, rooms, costumes, scripts, sounds.
  static const unsigned fixed[2][5] = {{800, 55, 35, 200, 100}, {775, 61, 37, 155, 120}};
  const bool has_counts = v >= 3;
  // The index of versions 1 and 2 stores no counts, so each table must have exactly its fixed
  // length. Smaller tables are raised to it and end in zero entries; larger ones are refused.
  if (!has_counts) {
    const unsigned* f = fixed[v - 1];
    if (L.numrooms > f[1] || L.numcostumes > f[2] || L.numscripts > f[3] || L.numsounds > f[4])
      return L.fail("a table exceeds the fixed counts of this file version");
    L.numrooms = f[1];
    L.numcostumes = f[2];
    L.numscripts = f[3];
    L.numsounds = f[4];
  } else if (L.numrooms > 255 || L.numcostumes > 255 || L.numscripts > 255 || L.numsounds > 255) {
    return L.fail("the classic index counts at most 255 entries per table");
  }
  for (const auto& r : g.rooms) {
    if (!r.write_file) continue;
    Bytes b = room_contents(L, r, 0);
    // The index and the room block hold positions in 16 bits, so the file has to stay within their
    // reach.
    if (b.size() > 0xFFFF) return L.fail("a classic room file exceeds 64 KiB");
    char name[16];
    snprintf(name, sizeof name, "%.2u.LFL", r.number);
    if (!L.put(name, b, CLASSIC_KEY)) return false;
  }
  finish_entries(g.costumes, L.costumes);
  finish_entries(g.scripts, L.scripts);
  finish_entries(g.sounds, L.sounds);

  Bytes x;
  put16(x, v <= 2 ? 0x0A31 : 0x0100);
  unsigned objects = 0;
  for (const auto& r : g.rooms) objects += (unsigned)r.objects.size();
  // Versions 1 and 2 use the fixed object count and do not store it; versions 3 and 4 store the
  // total over all rooms as a word. That many zeroed object entries follow, 4 bytes each in
  // version 4 and 1 byte otherwise.
  if (!has_counts) objects = fixed[v - 1][0];
  else put16(x, objects);
  x.insert(x.end(), (size_t)objects * (v == 4 ? 4 : 1), 0);
  if (has_counts) put8(x, L.numrooms);
  for (unsigned i = 0; i < L.numrooms; i++) put8(x, disk_of(g, i));
  // Every room is a file of its own here, so its position is 0.
  for (unsigned i = 0; i < L.numrooms; i++) put16(x, 0);
  // All room bytes come first, then all offset words. Three costumes in version 3 take 1 + 3 + 6 =
  // 10 bytes. With the fixed counts, the whole version 2 index comes to 1896 bytes before any
  // padding.
  auto table = [&](unsigned n, const std::map<unsigned, Entry>& m) {
    if (has_counts) put8(x, n);
    for (unsigned i = 0; i < n; i++) put8(x, entry_of(m, i).room);
    for (unsigned i = 0; i < n; i++) put16(x, entry_of(m, i).offset);
  };
  table(L.numcostumes, L.costumes);
  table(L.numscripts, L.scripts);
  table(L.numsounds, L.sounds);
  // The padding goes behind the last table, so it moves nothing. A size below the real one is
  // refused because resize would cut off table entries.
  if (g.index_size > 0) {
    if ((size_t)g.index_size < x.size()) return L.fail("index_size is shorter than the index");
    x.resize((size_t)g.index_size, 0);
  }
  if (!L.put("00.LFL", x, CLASSIC_KEY)) return false;

  if (v == 4) {
    bool slot1 = false;
    for (const auto& f : g.fonts) slot1 |= f.slot == 1;
    // Font files are numbered down from 100, so slot 1 is 99.LFL and slot 5 is 95.LFL. They are
    // stored without the key that the rooms and the index use.
    if (!slot1 && !L.put("99.LFL", placeholder_font(), 0)) return false;
  }
  if (v == 4) {
    for (const auto& f : g.fonts) {
      if (f.slot < 1 || f.slot > 5) return L.fail("version 4 fonts use slots 1 to 5");
      char name[16];
      snprintf(name, sizeof name, "%.2u.LFL", 100 - f.slot);
      if (!L.put(name, f.data, 0)) return false;
    }
  } else if (!g.fonts.empty()) {
    return L.fail("versions 1 to 3 have no fonts");
  }
  return true;
}

// ---- versions 5 to 7 --------------------------------------------------------

Bytes small_index_table(unsigned n, const std::map<unsigned, Entry>& m) {
  // Room and offset alternate here, 5 bytes per entry, unlike the separate arrays of the classic
  // and big-block indexes.
  Bytes b;
  put16(b, n);
  for (unsigned i = 0; i < n; i++) {
    Entry e = entry_of(m, i);
    put8(b, e.room);
    put32(b, e.offset);
  }
  return b;
}

bool write_small(Layout& L) {
  const GameDesc& g = L.g;
  const int v = g.version;
  if (L.numrooms > 0xFFFF || L.numcostumes > 0xFFFF || L.numscripts > 0xFFFF ||
      L.numsounds > 0xFFFF)
    return L.fail("a small-block index counts at most 65535 entries per table");

  if (v == 6) {
    for (const auto& r : g.rooms) {
      if (!r.write_file) continue;
      char name[16];
      snprintf(name, sizeof name, "%.2u.LFL", r.number);
      L.room_offsets[r.number] = 0;
      if (!L.put(name, room_contents(L, r, 0), 0)) return false;
    }
  } else {
    // Disk files: an "LE" block holding an "FO" table of the rooms' positions
    // and one "LF" block per room: its number, its room block, its resources.
    std::map<unsigned, std::vector<const RoomDesc*>> disks;
    // Creates disk 1 even when no room is on it, so DISK01.LEC is written in every case.
    disks[1];
    for (const auto& r : g.rooms)
      if (r.write_file) disks[r.disk].push_back(&r);
    for (auto& [disk, rooms] : disks) {
      Bytes fo;
      put8(fo, (unsigned)rooms.size());
      // The "LF" blocks are built first because the "FO" table in front of them needs their sizes
      // to work out the positions.
      std::vector<Bytes> lfs;
      for (const RoomDesc* r : rooms) {
        Bytes body;
        put16(body, r->number);
        append(body, room_contents(L, *r, 0));
        lfs.push_back(small_block("LF", body));
      }
      // Position of the first "LF" block: the "LE" header (6), the "FO" header (6), the room count
      // (1) and 5 bytes per room. With two rooms that is 23; the second room follows at 23 plus
      // the size of the first block.
      uint32_t pos = 6 + 6 + 1 + 5 * (uint32_t)rooms.size();
      for (size_t k = 0; k < rooms.size(); k++) {
        put8(fo, rooms[k]->number);
        put32(fo, pos);
        L.room_offsets[rooms[k]->number] = pos;
        pos += (uint32_t)lfs[k].size();
      }
      Bytes le_body = small_block("FO", fo);
      for (auto& lf : lfs) append(le_body, lf);
      Bytes data = small_block("LE", le_body);
      xor_bytes(data, DISK_KEY);
      char name[24];
      snprintf(name, sizeof name, "DISK%.2u.LEC", disk);
      long target = 0;
      // Only disk 1 is ever extended: to disk1_size when that is set, otherwise to 1100000 bytes
      // in version 7. A target of 0 leaves the file at its natural size.
      if (disk == 1) target = g.disk1_size ? g.disk1_size : v == 7 ? 1100000 : 0;
      if (target) {
        long extra = target - (long)data.size();
        if (extra < 0) return L.fail("disk1_size is shorter than DISK01.LEC");
        // The filler needs a 6-byte header of its own, so a gap of 1 to 5 bytes cannot be filled.
        // A gap of 0 needs no filler.
        if (extra > 0 && extra < 6) return L.fail("disk1_size leaves no room for a block");
        if (extra) {
          // A block that the walks skip by its size; its body is left as a
          // hole in the file, so no megabytes are held in memory.
          Bytes pad;
          // The size counts the header as well as the hole, so the block ends exactly at the
          // target. If the data is 100000 bytes and the target 1100000, the field holds 1000000.
          put32(pad, (uint32_t)extra);
          put_tag(pad, "PD");
          xor_bytes(pad, DISK_KEY);
          append(data, pad);
        }
      }
      std::string p = L.path(name);
      if (!write_file(p, data)) return L.fail("cannot write " + p);
      // Has to follow write_file: it stretches the finished file from the end of the filler's
      // header to the target length.
      if (target && truncate(p.c_str(), target) != 0) return L.fail("cannot extend " + p);
    }
  }
  finish_entries(g.costumes, L.costumes);
  finish_entries(g.scripts, L.scripts);
  finish_entries(g.sounds, L.sounds);

  Bytes x;
  Bytes rooms_body;
  put16(rooms_body, L.numrooms);
  for (unsigned i = 0; i < L.numrooms; i++) {
    put8(rooms_body, disk_of(g, i));
    auto it = L.room_offsets.find(i);
    put32(rooms_body, it == L.room_offsets.end() ? 0 : it->second);
  }
  Bytes zero_r = small_block("0R", rooms_body);
  Bytes names = small_block("RN", room_name_entries(g));
  if (v == 6) {
    // The first block's size is the version 6 mark: 503.
    if (zero_r.size() != 503) {
      Bytes filler(503 - 6, 0);
      append(x, small_block("FL", filler));
    }
    append(x, zero_r);
    append(x, names);
  } else {
    append(x, names);
    append(x, zero_r);
  }
  append(x, small_block("0S", small_index_table(L.numscripts, L.scripts)));
  append(x, small_block("0N", small_index_table(L.numsounds, L.sounds)));
  append(x, small_block("0C", small_index_table(L.numcostumes, L.costumes)));
  Bytes objs;
  put16(objs, 0);
  append(x, small_block("0O", objs));
  if (!L.put(v == 6 ? "00.LFL" : "000.LFL", x, 0)) return false;

  for (const auto& f : g.fonts) {
    char name[16];
    if (v == 6) {
      if (f.slot < 1 || f.slot > 5) return L.fail("version 6 fonts use slots 1 to 5");
      snprintf(name, sizeof name, "%.2u.LFL", 100 - f.slot);
    } else {
      if (f.slot > 9) return L.fail("versions 5 and 7 fonts use slots 0 to 9");
      // Slot 3 becomes 903.LFL.
      snprintf(name, sizeof name, "%u.LFL", 900 + f.slot);
    }
    if (!L.put(name, f.data, 0)) return false;
  }
  return true;
}

// ---- versions 8 and 9 -------------------------------------------------------

Bytes big_index_table(unsigned n, const std::map<unsigned, Entry>& m) {
  // The count is followed by all room bytes and then all 32-bit offsets, 2 + 5n bytes in total.
  Bytes b;
  put16(b, n);
  for (unsigned i = 0; i < n; i++) put8(b, entry_of(m, i).room);
  for (unsigned i = 0; i < n; i++) put32(b, entry_of(m, i).offset);
  return b;
}

// "DOBJ": the objects' states, rooms and classes. Generation 7 keeps one
// state byte per object, then one room byte per object, then one class
// word per object, for every object number up to the highest of the game's
// rooms; the other generations are written with no objects.
Bytes object_directory(const GameDesc& g) {
  Bytes b;
  if (g.generation != 7) {
    put16(b, 0);
    return b;
  }
  std::map<unsigned, unsigned> room_of;
  unsigned n = 0;
  for (const auto& r : g.rooms)
    for (const auto& o : r.objects) {
      // If two rooms list the same object number, the later room is recorded. Unused numbers below
      // the highest get zeros in all three tables: objects 2 and 5 give n = 6 and a body of 2 + 6
      // + 6 + 24 = 38 bytes.
      room_of[o.id] = r.number;
      n = std::max(n, (unsigned)o.id + 1);
    }
  put16(b, n);
  for (unsigned i = 0; i < n; i++) put8(b, room_of.count(i) ? 1 : 0);
  for (unsigned i = 0; i < n; i++) put8(b, room_of.count(i) ? room_of[i] & 0xFF : 0);
  for (unsigned i = 0; i < n; i++) put32(b, 0);
  return b;
}

bool write_big(Layout& L) {
  const GameDesc& g = L.g;
  const uint8_t key = g.unscrambled ? 0 : DISK_KEY;
  const std::string ext = g.version == 8 ? "00" : "SM";
  if (L.numrooms > 0xFFFF || L.numcostumes > 0xFFFF || L.numscripts > 0xFFFF ||
      L.numsounds > 0xFFFF || L.numfonts > 0xFFFF)
    return L.fail("a big-block index counts at most 65535 entries per table");
  // Disk files: "LECF" holding "LOFF" (each room's position) first, then one
  // "LFLF" per room whose body is the room block and the room's resources;
  // offsets count from the "LFLF" body.
  std::map<unsigned, std::vector<const RoomDesc*>> disks;
  // Disk 0 gets no file, since its name would be the one the index takes.
  for (const auto& r : g.rooms)
    if (r.write_file && r.disk != 0) disks[r.disk].push_back(&r);
  for (auto& [disk, rooms] : disks) {
    if (rooms.size() > 255) return L.fail("a \"LOFF\" table holds at most 255 rooms");
    std::vector<Bytes> lflfs;
    for (const RoomDesc* r : rooms) lflfs.push_back(big_block("LFLF", room_contents(L, *r, 0)));
    Bytes loff;
    put8(loff, (unsigned)rooms.size());
    // The gap block is the hole plus its 8-byte header. The sum is done in 64 bits so that a huge
    // disk_gap meets the limit below instead of wrapping to a small number.
    const uint64_t gap_block = g.disk_gap ? (uint64_t)g.disk_gap + 8 : 0;
    if (8 + 8 + 1 + 5 * rooms.size() + gap_block > 0xF0000000u) return L.fail("disk_gap too large");
    // Start of the first "LFLF": the "LECF" and "LOFF" headers (8 each), the room count, 5 bytes
    // per room, and the gap block if there is one. One room without a gap gives 22, and the
    // recorded position is 30 because offsets count from the body, past the 8-byte header.
    uint32_t pos = 8 + 8 + 1 + 5 * (uint32_t)rooms.size() + (uint32_t)gap_block;
    for (size_t k = 0; k < rooms.size(); k++) {
      put8(loff, rooms[k]->number);
      put32(loff, pos + 8);
      L.room_offsets[rooms[k]->number] = pos + 8;
      pos += (uint32_t)lflfs[k].size();
    }
    Bytes body = big_block("LOFF", loff);
    Bytes rest;
    for (auto& b : lflfs) append(rest, b);
    char name[64];
    snprintf(name, sizeof name, "%s.%s%u", g.name.c_str(), ext.c_str(), disk);
    // Without a gap the file is small enough to be assembled in one piece; put then applies the
    // key.
    if (!gap_block) {
      append(body, rest);
      if (!L.put(name, big_block("LECF", body), key)) return false;
      continue;
    }
    // "LECF", "LOFF", the header of a block whose body is the hole, the rooms.
    Bytes head;
    put_tag(head, "LECF");
    // The length covers the "LECF" header and the gap block, although the hole itself is never in
    // memory. It must agree with the positions in "LOFF", which already include the gap.
    put32be(head, (uint32_t)(8 + body.size() + gap_block + rest.size()));
    append(head, body);
    put_tag(head, "GAPS");
    put32be(head, (uint32_t)gap_block);
    // The parts on both sides of the hole are keyed here because this branch bypasses put. The
    // hole is handed over only as a length.
    xor_bytes(head, key);
    xor_bytes(rest, key);
    if (!write_file_gap(L.path(name), head, g.disk_gap, rest)) return L.fail("cannot write " + L.path(name));
  }
  finish_entries(g.costumes, L.costumes);
  finish_entries(g.scripts, L.scripts);
  finish_entries(g.sounds, L.sounds);
  // Does for fonts what finish_entries does for resources, with the slot as the number.
  for (const auto& f : g.fonts) {
    Entry& e = L.fonts[f.slot];
    e.room = f.room;
    if (f.index_offset >= 0) e.offset = (uint32_t)f.index_offset;
  }

  Bytes x;
  append(x, big_block("RNAM", room_name_entries(g)));
  // "MAXS" holds counts the reader does not use; its size tells the
  // bytecode generation.
  long maxs_body = g.generation == 5 ? 18 : g.generation == 6 ? 30 : g.generation == 7 ? 130
                                                                      : 30 + (g.generation - 6) * 10L;
  // Generations without a listed size follow 30 + (generation - 6) * 10, so generation 8 gets 50
  // bytes and generation 4 gets 10. The block is left out for generation 0 and when the formula
  // goes negative, as for generation 2 (-10).
  if (g.generation != 0 && maxs_body >= 0) append(x, big_block("MAXS", Bytes((size_t)maxs_body, 0)));
  Bytes droo;
  put16(droo, L.numrooms);
  for (unsigned i = 0; i < L.numrooms; i++) put8(droo, disk_of(g, i));
  for (unsigned i = 0; i < L.numrooms; i++) {
    auto it = L.room_offsets.find(i);
    put32(droo, it == L.room_offsets.end() ? 0 : it->second);
  }
  append(x, big_block("DROO", droo));
  append(x, big_block("DSCR", big_index_table(L.numscripts, L.scripts)));
  append(x, big_block("DSOU", big_index_table(L.numsounds, L.sounds)));
  append(x, big_block("DCOS", big_index_table(L.numcostumes, L.costumes)));
  append(x, big_block("DCHR", big_index_table(L.numfonts, L.fonts)));
  append(x, big_block("DOBJ", object_directory(g)));
  // Generation 7 ends the index with "ANAM" (here one that names nothing).
  if (g.generation == 7) append(x, big_block("ANAM", Bytes(2, 0)));
  char name[64];
  // The extension ends in 0 where the disk files carry their disk number: version 8 writes its
  // index as .000 next to .001, version 9 as .SM0 next to .SM1.
  snprintf(name, sizeof name, "%s.%s0", g.name.c_str(), ext.c_str());
  return L.put(name, x, key);
}

}  // namespace

Bytes wrapped_resource(const ResourceDesc& r, int kind, int version) {
  // Unwrapped data goes out byte for byte, so the description must already contain any length word
  // or block header it needs.
  if (!r.wrap) return r.data;
  if (version <= 4) {
    Bytes b;
    // The length word counts itself: 10 bytes of data are stored with the value 12.
    put16(b, (unsigned)(r.data.size() + 2));
    append(b, r.data);
    return b;
  }
  if (version <= 7) return small_block(small_tag(kind), r.data);
  return big_block(big_tag(kind), r.data);
}

Bytes wrapped_font(const FontDesc& f, int version) {
  if (version < 8) return f.data;
  // Data that already starts with its own "CHAR" header is not wrapped a second time. The size
  // test comes first so that memcmp never reads past a shorter buffer.
  if (f.data.size() >= 4 && memcmp(f.data.data(), "CHAR", 4) == 0) return f.data;
  return big_block("CHAR", f.data);
}

Bytes voc_file(const Bytes& samples, unsigned rate) {
  VocDesc v;
  v.samples = samples;
  v.tc = voc_time_constant(rate);
  return voc_file(v);
}

// Joins the sounds with no table in front; each one follows its own "VCTL" block, whose body is
// the low 16 bits of the sound's size.
Bytes monster_sou(const std::vector<Bytes>& vocs) {
  Bytes b;
  for (const auto& v : vocs) {
    Bytes ctl;
    put16(ctl, (unsigned)v.size() & 0xFFFF);
    append(b, big_block("VCTL", ctl));
    append(b, v);
  }
  return b;
}

// Stops at the first failure and leaves the files written up to then in place. Besides returning
// false it can let std::invalid_argument through, which room_block throws for a room its version
// cannot hold.
bool write_game(const GameDesc& game, const std::string& dir_in, std::string* err) {
  if (game.version < 1 || game.version > 9) {
    if (err) *err = "file version must be 1 to 9";
    return false;
  }
  std::string dir = dir_in.empty() ? "./" : dir_in;
  // path() joins directory and name directly, so the slash has to be there.
  if (dir.back() != '/') dir += '/';
  if (!kv_make_dirs(dir.c_str())) {
    if (err) *err = "cannot create " + dir;
    return false;
  }
  // The table sizes must be set before a writer runs, because the writers check them against the
  // limits of the format and build the index from them.
  Layout L(game, dir, err);
  L.numrooms = room_table_size(game);
  L.numcostumes = table_size(game.numcostumes, game.costumes);
  L.numscripts = table_size(game.numscripts, game.scripts);
  L.numsounds = table_size(game.numsounds, game.sounds);
  if (game.numfonts) {
    L.numfonts = game.numfonts;
  } else {
    for (const auto& f : game.fonts) L.numfonts = std::max(L.numfonts, f.slot + 1);
  }
  bool ok = game.version <= 4 ? write_classic(L)
            : game.version <= 7 ? write_small(L)
                                : write_big(L);
  if (!ok) return false;
  // Raw contents take precedence over the list of sounds; with neither, no MONSTER.SOU is written.
  if (!game.monster_raw.empty()) {
    if (!L.put("MONSTER.SOU", game.monster_raw, 0)) return false;
  } else if (!game.digis.empty()) {
    if (!L.put("MONSTER.SOU", monster_sou(game.digis), 0)) return false;
  }
  if (game.towns) {
    Bytes marker = {'E', 'X', 'P', 0};
    if (!L.put("SOUND.EXP", marker, 0)) return false;
  }
  // Extra files go through path() as well, so lower_case applies to their names, and their data is
  // stored without a key.
  for (const auto& f : game.extra_files)
    if (!L.put(f.name, f.data, 0)) return false;
  return true;
}

}  // namespace writer
