#include "writer/writer.h"

namespace writer {

bool write_game(const GameDesc&, const std::string&, std::string* err) {
  if (err) *err = "not written yet";
  return false;
}

GameDesc sample_game() { return GameDesc{}; }

}  // namespace writer
