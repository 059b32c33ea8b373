// Game fixtures shared by the game data and command-line tests: a temporary
// directory, file helpers, and one standard game description per file
// version with the catalogue it must give.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <map>

#include "gamedata/game.h"
#include "support/forms.h"
#include "support/temp_dir.h"
#include "writer/writer.h"

namespace fx {

using writer::Bytes;

using kvtest::read_file;
using kvtest::TempDir;

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline writer::ResourceDesc res(unsigned number, unsigned room, const std::string& data,
                                bool place = true) {
  writer::ResourceDesc r;
  r.number = number;
  r.room = room;
  r.data = text(data);
  r.place = place;
  return r;
}

inline writer::RoomDesc room(unsigned number, unsigned disk, const std::string& name,
                             bool write = true) {
  writer::RoomDesc r;
  r.number = number;
  r.disk = disk;
  r.name = name;
  r.write_file = write;
  return r;
}

inline writer::FontDesc font(unsigned slot, unsigned room, const std::string& data) {
  writer::FontDesc f;
  f.slot = slot;
  f.room = room;
  f.data = text(data);
  return f;
}

// A font file of versions 4 to 7 starts with its own 16-bit length.
inline writer::FontDesc font_file(unsigned slot, const std::string& body) {
  writer::FontDesc f;
  f.slot = slot;
  writer::put16(f.data, (unsigned)body.size() + 2);
  writer::append(f.data, text(body));
  return f;
}

inline Bytes tone(unsigned n) {
  Bytes s;
  for (unsigned i = 0; i < n; i++) s.push_back((uint8_t)(0x80 + (i % 16) * 4));
  return s;
}

// The standard game of a file version:
//  rooms 1, 2 (disk 1), 3 (disk 2); 4 on disk 7 with no file; 5 on disk 0;
//  6 on disk 64; 7 on disk 1 without a file or block; 98 (versions 3, 5, 7 to 9)
//  and 120 (versions 5 to 9) on disk 1;
//  costumes 0 (room 1), 1 (room 1), 2 (room 2), 3 (room 0), 4 (room 255);
//  scripts 1 (room 1), 2 (room 3), 3 (room 4), 4 (room 7); sound 1 (room 2);
//  fonts by version; two digital sounds. In the generation-7 form the
//  costumes are "AKOS" blocks (their bytes as they stand: no pictures).
inline writer::GameDesc standard_game(kvtest::Form form) {
  const int v = form.version;
  writer::GameDesc g;
  g.version = v;
  g.generation = form.writer_generation();
  g.name = "GAME";
  g.rooms = {room(1, 1, "first"), room(2, 1, "second"), room(3, 2, "third"),
             room(4, 7, "fourth", false), room(5, 0, "fifth"), room(6, 64, "sixth"),
             room(7, 1, "seventh", false)};
  g.rooms[4].disk_byte = 0;
  g.rooms[5].disk_byte = 64;
  // 98.LFL is a font file in versions 4 and 6.
  if (v == 3 || v == 5 || v >= 7) g.rooms.push_back(room(98, 1, "late"));
  if (v >= 5 && v != 6) g.rooms.push_back(room(120, 1, "beyond"));
  g.costumes = {res(0, 1, "costume zero"), res(1, 1, "costume one"),
                res(2, 2, "costume two, a little longer"), res(3, 0, "nowhere", false),
                res(4, 255, "nowhere", false)};
  g.scripts = {res(1, 1, "script one"), res(2, 3, "script two on the second disk"),
               res(3, 4, "lost", false), res(4, 7, "lost", false)};
  if (form.gen7())
    for (auto& c : g.costumes) {
      c.data = writer::big_block("AKOS", c.data);
      c.wrap = false;
    }
  g.sounds = {res(1, 2, "sound one")};
  if (v == 4) g.fonts = {font_file(1, "font ninety-nine"), font_file(2, "font ninety-eight")};
  if (v == 6) g.fonts = {font_file(1, "font ninety-nine")};
  if (v == 5 || v == 7) g.fonts = {font_file(0, "font nine hundred"), font_file(2, "font 902")};
  if (v >= 8) g.fonts = {font(0, 1, "font in room one"), font(1, 2, "font in room two")};
  g.digis = {writer::voc_file(tone(300), 11025), writer::voc_file(tone(77), 22050)};
  return g;
}

// The catalogue labels of the standard game.
inline std::vector<std::string> standard_labels(int v) {
  std::vector<std::string> l;
  if (v <= 4) {
    l = {"Room    #001 on Disk #001", "Room    #002 on Disk #001", "Room    #003 on Disk #002"};
  } else if (v == 6) {
    l = {"Room    #001 on Disk #001 first    ", "Room    #002 on Disk #001 second   ",
         "Room    #003 on Disk #002 third    ", "Room    #005 on Disk #000 fifth    "};
  } else {
    l = {"Room    #001 on Disk #001 first    ", "Room    #002 on Disk #001 second   ",
         "Room    #003 on Disk #002 third    ", "Room    #007 on Disk #001 seventh  ",
         "Room    #098 on Disk #001 late     ", "Room    #120 on Disk #001          "};
  }
  for (const char* s : {"Costume #001 in Room #001", "Costume #002 in Room #002",
                        "Script  #001 in Room #001", "Script  #002 in Room #003",
                        "Script  #003 in Room #004", "Script  #004 in Room #007",
                        "Sound   #001 in Room #002"})
    l.push_back(s);
  if (v == 4) {
    l.push_back("Font    #001 in Room #099");
    l.push_back("Font    #002 in Room #098");
  }
  if (v == 6) l.push_back("Font    #001 in Room #099");
  if (v == 5 || v == 7) {
    l.push_back("Font    #000 in Room #900");
    l.push_back("Font    #002 in Room #902");
  }
  if (v >= 8) {
    l.push_back("Font    #000 in Room #001");
    l.push_back("Font    #001 in Room #002");
  }
  l.push_back("Digital Sound #001");
  l.push_back("Digital Sound #002");
  return l;
}

// The name of the file holding disk `disk` (versions 5 to 9) or room `room`.
inline std::string room_file(int v, unsigned room, unsigned disk) {
  char b[32];
  if (v >= 8)
    snprintf(b, sizeof b, "GAME.%s%u", v == 8 ? "00" : "SM", disk);
  else if (v == 5 || v == 7)
    snprintf(b, sizeof b, "DISK%.2u.LEC", disk);
  else
    snprintf(b, sizeof b, "%.2u.LFL", room);
  return b;
}

// The top-level blocks of a file, after the key is taken off.
struct Block {
  std::string tag;
  Bytes bytes;  // the whole block, header included
};

inline std::vector<Block> split_blocks(Bytes data, uint8_t key, bool big) {
  writer::xor_bytes(data, key);
  std::vector<Block> out;
  size_t pos = 0, head = big ? 8 : 6;
  while (pos + head <= data.size()) {
    uint32_t size;
    std::string tag;
    if (big) {
      tag.assign((const char*)&data[pos], 4);
      size = (uint32_t)data[pos + 4] << 24 | data[pos + 5] << 16 | data[pos + 6] << 8 | data[pos + 7];
    } else {
      size = data[pos] | data[pos + 1] << 8 | data[pos + 2] << 16 | (uint32_t)data[pos + 3] << 24;
      tag.assign((const char*)&data[pos + 4], 2);
    }
    if (size < head || pos + size > data.size()) size = (uint32_t)(data.size() - pos);
    out.push_back({tag, Bytes(data.begin() + pos, data.begin() + pos + size)});
    pos += size;
  }
  return out;
}

inline bool join_blocks(const std::string& path, const std::vector<Block>& blocks, uint8_t key) {
  Bytes data;
  for (const auto& b : blocks) writer::append(data, b.bytes);
  writer::xor_bytes(data, key);
  return writer::write_file(path, data);
}

// What saving each entry of the loaded catalogue of game g gives: its bytes,
// or the alert (for the entries the standard game cannot give).
struct Outcome {
  writer::Bytes bytes;
  std::string alert;
};

inline std::map<std::string, Outcome> expected_outcomes(const writer::GameDesc& g, const std::string& dir,
                                                       bool standard = true) {
  const int v = g.version;
  std::map<std::string, Outcome> m;
  for (unsigned i = 0; i < resource_count; i++) {
    const ResourceEntry& e = resource_list[i];
    Outcome o;
    auto find = [&](const std::vector<writer::ResourceDesc>& list) -> const writer::ResourceDesc* {
      for (const auto& r : list)
        if (r.number == e.number) return &r;
      return nullptr;
    };
    switch (e.kind) {
      case KIND_ROOM:
        if (standard && e.number == 7)
          o.alert = "Room not found!";
        else
          for (const auto& r : g.rooms)
            if (r.number == e.room) o.bytes = writer::room_block(r, v, g.generation);
        break;
      case KIND_COSTUME: o.bytes = writer::wrapped_resource(*find(g.costumes), 2, v); break;
      case KIND_SCRIPT:
        if (standard && e.number == 3)
          o.alert = "File " + dir + fx::room_file(v, 4, 7) + " not found!";
        else if (standard && e.number == 4)
          o.alert = v >= 5 && v != 6 ? "Room not found!" : "File " + dir + "07.LFL not found!";
        else
          o.bytes = writer::wrapped_resource(*find(g.scripts), 5, v);
        break;
      case KIND_SOUND: o.bytes = writer::wrapped_resource(*find(g.sounds), 6, v); break;
      case KIND_FONT:
        for (const auto& f : g.fonts)
          if (f.slot == e.number) o.bytes = writer::wrapped_font(f, v);
        break;
      case KIND_DIGI: o.bytes = g.digis[e.number]; break;
    }
    m[e.label] = o;
  }
  return m;
}

}  // namespace fx
