// The instruction sets, made at build time from the tables in
// src/scripts/tables/ (see tools/mkscripttables.cpp).
#include "scripts/tables.h"

namespace {
#include "script_tables.inc"
}  // namespace

const InstructionSet* instruction_set(int generation) {
  switch (generation) {
    case 3:
    case 4: return &gen34_set;
    case 5: return &gen5_set;
    case 6: return &gen6_set;
    case 7: return &gen7_set;
  }
  return nullptr;
}
