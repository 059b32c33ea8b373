// Helpers of the game data tests: write a game and load it, find entries.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "gamedata/fixtures.h"
#include "gamedata/game.h"

namespace fx {

// Writes game g into d and loads it; a failure of either is fatal.
inline void load(const writer::GameDesc& g, const TempDir& d) {
  std::string err;
  ASSERT_TRUE(writer::write_game(g, d.path, &err)) << err;
  ASSERT_EQ(load_game(d.path.c_str()), 1);
}

// The catalogue index of the entry of `kind` and `number`, or -1.
inline int entry(uint8_t kind, unsigned number) {
  for (unsigned i = 0; i < resource_count; i++)
    if (resource_list[i].kind == kind && resource_list[i].number == number) return (int)i;
  return -1;
}

inline int count_kind(uint8_t kind) {
  int n = 0;
  for (unsigned i = 0; i < resource_count; i++) n += resource_list[i].kind == kind;
  return n;
}

}  // namespace fx
