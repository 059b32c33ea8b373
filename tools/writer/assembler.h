// The script assembler: instructions written as the listing shows them, in,
// bytecode of a generation out, by the same tables the decoder reads. Tests
// and the sample games state their scripts with it.
//
// One instruction a line, `name operands`, or a label alone, `name:`.
// Operands are separated by commas: numbers (decimal, -5, 0x1F), variables
// (g12 global, l3 local, b7 bit; g12[5] and g12[l3] indexed in generations
// 3 to 5), labels (the targets of jumps), texts in double quotes in the
// placeholder form (\" and \\ for " and \), sub-ops and nested instructions
// as name(operands) or a bare name, lists as [a, b]. `;` starts a comment.
// The parameter bits of generations 3 to 5 follow from the operands (a
// variable sets its bit); `name@0x6A` asks for that opcode byte (for the
// bits that are no parameter bits, such as start_script's run flags).
#pragma once
#include <string>

#include "writer/bytes.h"

namespace writer {

// The bytecode of `source` in `generation` (3 to 7). A line the tables do not
// allow throws std::invalid_argument naming the line and what is wrong.
Bytes assemble(int generation, const std::string& source);

}  // namespace writer
