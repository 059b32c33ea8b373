// A game state set up by hand: the file version, key and directory of a game
// whose room files the test writes itself, block by block, and one catalogue
// entry for the room being shown.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "gamedata/fixtures.h"
#include "gamedata/game.h"
#include "gamedata/view.h"
#include "rooms/room.h"
#include "writer/bytes.h"

namespace bg {

using writer::Bytes;
using writer::big_block;
using writer::put16;
using writer::put32;
using writer::put8;
using writer::small_block;

inline uint8_t game_key(int v) {
  if (v <= 4) return CLASSIC_KEY;
  return v == 6 ? 0 : DISK_KEY;
}

struct BareGame {
  fx::TempDir dir;
  int v;

  explicit BareGame(int file_version, unsigned room_number = 1) : v(file_version) {
    version = (int8_t)v;
    snprintf(game_dir, sizeof game_dir, "%s", dir.path.c_str());
    snprintf(game_name, sizeof game_name, "GAME");
    pre[0] = v == 9 ? 'S' : '0';
    pre[1] = v == 9 ? 'M' : '0';
    lucas_crypt = old_crypt = game_key(v);
    for (auto& d : idx.rooms) d = 1;
    resource_count = 1;
    select(room_number);
    view.mask = view.walkboxes = view.c64 = RoomOption{false, false};
  }

  void select(unsigned room_number) {
    ResourceEntry& e = resource_list[0];
    snprintf(e.label, sizeof e.label, "Room #%.3u", room_number);
    e.kind = KIND_ROOM;
    e.room = (uint16_t)room_number;
    e.number = (uint8_t)room_number;
    e.offset = 0;
    view.resource_current = 0;
  }

  // Writes a game file, scrambled with the game key.
  void write(const std::string& name, Bytes data) const {
    writer::xor_bytes(data, game_key(v));
    ASSERT_TRUE(writer::write_file(dir.path + name, data));
  }

  std::string path(const std::string& name) const { return dir.path + name; }
};

// A big-block disk file: "LECF" holding "LOFF" with an entry per room (room
// number, position of its "ROOM" block), then one "LFLF" per room.
inline Bytes big_disk(const std::vector<std::pair<unsigned, Bytes>>& rooms) {
  size_t pos = 8 + 8 + 1 + 5 * rooms.size();
  Bytes loff, lflfs;
  put8(loff, (unsigned)rooms.size());
  for (const auto& r : rooms) {
    put8(loff, r.first);
    put32(loff, (uint32_t)(pos + 8));
    Bytes l = big_block("LFLF", r.second);
    pos += l.size();
    writer::append(lflfs, l);
  }
  Bytes body = big_block("LOFF", loff);
  writer::append(body, lflfs);
  return big_block("LECF", body);
}

// A small-block disk file: "LE" holding one "LF" per room (its number, then
// its "RO" block).
inline Bytes small_disk(const std::vector<std::pair<unsigned, Bytes>>& rooms) {
  Bytes le;
  for (const auto& r : rooms) {
    Bytes lf;
    put16(lf, r.first);
    writer::append(lf, r.second);
    writer::append(le, small_block("LF", lf));
  }
  return small_block("LE", le);
}

inline Bytes bytes_of(const std::string& s, bool nul = true) {
  Bytes b(s.begin(), s.end());
  if (nul) b.push_back(0);
  return b;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) writer::append(b, p);
  return b;
}

}  // namespace bg
