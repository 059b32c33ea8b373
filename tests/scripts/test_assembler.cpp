// The writer's assembler: the bytes it makes for what only it decides (the
// parameter bits, the opcode asked for, words for a range), and the lines
// it refuses, each named with its fault.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "writer/assembler.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(Assembler, ChoosesTheOpcodeByItsOperands) {
  const struct {
    int generation;
    const char* source;
    Bytes bytes;
  } cases[] = {
      // A variable sets its parameter bit: 0x80 for the first, 0x40, 0x20.
      {3, "put_actor_at_xy 1, 2, 3", {0x01, 0x01, 0x02, 0x00, 0x03, 0x00}},
      {3, "put_actor_at_xy g1, 2, g3", {0xA1, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00}},
      // Bits that are no parameter bits come from the byte asked for.
      {3, "start_script@0x6A 5, []", {0x6A, 0x05, 0xFF}},
      // A range of words sets the opcode's bit 0x80.
      {3, "set_var_range g1, [1, 2]", {0x26, 0x01, 0x00, 0x02, 0x01, 0x02}},
      {3, "set_var_range g1, [1, 256]", {0xA6, 0x01, 0x00, 0x02, 0x01, 0x00, 0x00, 0x01}},
      {3, "queue_sentence 254", {0x19, 0xFE}},
      {3, "queue_sentence 3, g4, 5", {0x59, 0x03, 0x04, 0x00, 0x05, 0x00}},
      // A sub-op that ends its list leaves out the list's end.
      {3, "print 1, text(\"a\")", {0x14, 0x01, 0x0F, 'a', 0x00}},
      {3, "print 1, centre", {0x14, 0x01, 0x04, 0xFF}},
      {6, "push_byte_var g255", {0x02, 0xFF}},
      {6, "push_word -1", {0x01, 0xFF, 0xFF}},
      {6, "say_ego \"{int:l2}\"", {0xBB, 0xFF, 0x04, 0x02, 0x40, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(writer::assemble(c.generation, c.source), c.bytes) << c.source;
}

TEST(Assembler, RefusesWhatTheTablesDoNotAllow) {
  const struct {
    int generation;
    const char* source;
    const char* why;
  } cases[] = {
      {6, "no_such_thing", "line 1: \"no_such_thing\" is no instruction"},
      {6, "push_byte 1, 2", "line 1: too many operands for push_byte"},
      {6, "\n\npush_byte", "line 3: operand missing"},
      {6, "push_byte 300", "line 1: 300 is outside 0 to 255"},
      {6, "push_byte g1", "line 1: a number expected, not g1"},
      {6, "push_byte_var g256", "line 1: g256: a global variable below 256 expected"},
      {6, "push_var g1[2]", "line 1: g1: no indexed variable here"},
      {3, "set_var g8192, 1", "line 1: g8192: this generation reads bit 0x2000 as an index"},
      {6, "jump nowhere", "line 1: label nowhere is not defined"},
      {6, "a:\na:\n", "line 2: label a defined twice"},
      {6, "actor_ops nothing", "line 1: \"nothing\" is no sub-op of actor"},
      {6, "say_ego \"a{byte:0x00}b\"", "line 1: a text holds a 0x00 byte outside an escape, or an escape cut short"},
      {6, "say_ego \"{oops}\"", "line 1: unknown placeholder {oops}"},
      {6, "say_ego \"a", "line 1: text without its closing quote"},
      {3, "print 1, text(\"a\"), centre", "line 1: nothing may follow a sub-op that ends the list"},
      {3, "start_script@0x6A g5, []", "line 1: the operands set other parameter bits than the byte asked for"},
      {5, "pick_up_object 3", "line 1: operand missing"},
      {8, "push_byte 1", "no tables for generation 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    try {
      writer::assemble(c.generation, c.source);
      ADD_FAILURE() << "assembled";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), std::string("assemble: ") + c.why);
    }
  }
  // A jump beyond the reach of its word.
  std::string far = "jump end\n";
  for (int k = 0; k < 11000; k++) far += "push_word 1\n";
  far += "end:\n";
  EXPECT_THROW(writer::assemble(6, far), std::invalid_argument);
}

}  // namespace
