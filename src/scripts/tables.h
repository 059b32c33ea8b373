// The instruction tables of the script bytecode, one set per generation:
// every opcode byte and every sub-op, with the operands each takes. They are
// made at build time from the tab-separated tables in src/scripts/tables/
// (one row per opcode byte, one per sub-op), so that a corrected fact is a
// one-line change there.
#pragma once
#include <cstdint>

// What an operand is and how many bytes it takes.
enum OperandToken : uint8_t {
  // Parameter-bit generations (3/4 and 5).
  TOK_P8,        // a byte, or a variable reference when its parameter bit is set
  TOK_P16,       // a word, or a variable reference when its parameter bit is set
  TOK_R,         // a variable the instruction writes
  TOK_V,         // a variable the instruction reads
  TOK_LIST,      // items {aux byte, a p16 under its bit 0x80} up to an aux byte 0xFF
  TOK_AUX,       // a byte whose bits govern the p8/p16 operands after it
  TOK_RANGE,     // a count byte, then that many bytes (opcode bit 0x80 clear) or words
  TOK_BYTES0,    // bytes up to and including a 0x00
  TOK_SENTENCE,  // p8 verb; unless it is the constant 0xFE, two p16 objects
  TOK_EXPR,      // expression items up to a 0xFF
  TOK_SUBS,      // sub-ops up to a 0xFF, or up to one that ends the list itself
  // Both families.
  TOK_B,    // a constant byte
  TOK_W,    // a constant word
  TOK_J,    // a jump: a signed word counted from the end of the instruction
  TOK_T,    // a text up to its 0x00 terminator
  TOK_SUB,  // one sub-op byte selecting a row of a sub-op table
  // Stack generations (6 and 7).
  TOK_VB,  // a global variable numbered in one byte
  TOK_VW,  // a variable reference word
};

enum { MAX_TOKENS = 8, NO_ROW = -1 };

struct Token {
  uint8_t kind;   // OperandToken
  uint8_t table;  // TOK_SUB, TOK_SUBS: the sub-op table (index in the set's tables)
};

// The tables' other columns (what a row does to the flow, how sure it is,
// what a stack instruction leaves) are checked as the tables are made, and
// only what the decoder and the assembler use is kept here.
struct OpcodeRow {
  const char* name;  // nullptr: no instruction is known at this byte
  uint8_t base;      // parameter-bit generations: the lowest byte of its family
  uint8_t count;     // tokens in use
  Token tokens[MAX_TOKENS];
  const char* pops;  // stack generations: the items it takes, "" for none
};

struct SubopRow {
  const char* name;
  uint8_t value;  // the value the masked sub-op byte has
  bool last;      // a sub-op that ends its list by itself
  uint8_t count;
  Token tokens[MAX_TOKENS];
  const char* pops;  // stack generations, "" for none
};

struct SubopTable {
  const char* name;
  uint8_t mask;  // the bits of the sub-op byte that select the row (0xFF: all)
  const SubopRow* rows;
  unsigned count;
  int16_t by_value[256];  // row index of each masked value, NO_ROW for none
};

struct InstructionSet {
  bool stack;        // a stack machine (6, 7), else parameter bits (3/4, 5)
  const OpcodeRow* opcodes;  // 256 rows, by byte
  const SubopTable* tables;
  unsigned table_count;
};

// The set of a bytecode generation: 3 and 4 share one, 5, 6 and 7 have their
// own; nullptr for any other.
const InstructionSet* instruction_set(int generation);

// The sub-op row that `byte` selects in table `t`, or nullptr.
inline const SubopRow* subop_row(const SubopTable& t, uint8_t byte) {
  int16_t k = t.by_value[byte & t.mask];
  return k == NO_ROW ? nullptr : &t.rows[k];
}
