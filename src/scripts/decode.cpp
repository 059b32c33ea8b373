// The decoder: a script's bytes in, instructions with typed operands out, by
// the tables of its generation. Two families share it: the parameter-bit
// generations (3/4 and 5), where the high bits of an opcode or sub-op byte say
// which of the operands after it are variables, and the stack generations (6
// and 7), whose few inline operands are constants, variables, jumps and texts.
//
// Every read is checked against the script's end; a fault stops the decoding
// at the start of the instruction it is in, and the rest stays bytes.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "scripts/script.h"
#include "scripts/tables.h"

namespace {

// Bounds the recursion from expression through nested and token back to expression, so that script
// bytes cannot use up the call stack. Depth is 0 at the top; levels 1 to 8 pass and a ninth fails.
enum { MAX_NESTING = 8 };

// What carries a text, by the instruction (and sub-op) it is in.
const char* text_kind(const char* ins, const char* sub) {
  // The tests go from special to general, so their order matters. A sub-op "set_name" is settled
  // first, and a "put_text" inside a print instruction yields "print", as the prefix test precedes
  // the "string" one.
  if (sub && !strcmp(sub, "set_name"))
    return !strcmp(ins, "actor_ops") ? "actor_name" : !strcmp(ins, "verb_ops") ? "verb_name" : "text";
  if (!strcmp(ins, "set_object_name")) return "object_name";
  if (!strcmp(ins, "say_actor") || !strcmp(ins, "say_ego")) return "say";
  if (!strncmp(ins, "print", 5)) return "print";
  if (sub && (!strcmp(sub, "put_text") || !strcmp(sub, "write_string") || !strcmp(sub, "save_string") ||
              !strcmp(sub, "load_string")))
    return "string";
  if (sub && !strcmp(sub, "file_name")) return "file_name";
  if (!strcmp(ins, "trace")) return "debug";
  return "text";
}

// A cursor over the bytes of d that appends what it reads to d's lists. Methods that can fail
// return false with the reason in error and leave half-built entries behind; decode_script removes
// them. p points into d.bytes, so that vector must not change while a Decoder is in use.
struct Decoder {
  const uint8_t* p;
  uint32_t n;
  uint32_t pos = 0;
  const InstructionSet* set;
  int generation;
  DecodedScript& d;
  std::string error;
  // The byte the next p8/p16 operand takes its parameter bit from, and the bit.
  uint8_t param = 0, bit = 0x80;
  // The names are used for fault messages and to sort texts into kinds, so they follow the
  // innermost instruction and sub-op being read.
  const char* ins_name = "";
  const char* sub_name = nullptr;
  uint32_t ins_index = 0;
  // Kept apart from param, which sub-ops and TOK_AUX replace: TOK_RANGE still needs the opcode's
  // own high bit.
  uint8_t opcode = 0;

  Decoder(DecodedScript& out, const InstructionSet* s, int gen)
      : p(out.bytes.data()), n((uint32_t)out.bytes.size()), set(s), generation(gen), d(out) {}

  // Returns false so that a caller can report and leave in one statement. The attribute counts the
  // hidden this as argument 1, which makes the format number 2.
  bool fail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    char buf[160];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    error = buf;
    return false;
  }

  bool past_end() { return fail("operand of %s runs past the end", ins_name); }

  bool byte(uint8_t* out) {
    if (pos >= n) return past_end();
    *out = p[pos++];
    return true;
  }
  bool word(uint16_t* out) {
    // The subtraction is unsigned and relies on pos never being above n. Words are stored low byte
    // first: 34 12 is 0x1234.
    if (n - pos < 2) return past_end();
    *out = (uint16_t)(p[pos] | p[pos + 1] << 8);
    pos += 2;
    return true;
  }

  // The reference is good only until the next add, which may move the vector's storage; fill the
  // operand in at once.
  Operand& add(uint8_t kind, uint32_t at) {
    d.operands.emplace_back();
    Operand& o = d.operands.back();
    o.kind = kind;
    o.at = at;
    return o;
  }
  // Operands form one flat list, and nesting shows only through begin and end marks, so each group
  // needs its end_group.
  void group(const char* name, uint32_t at) { add(OPD_GROUP_BEGIN, at).name = name; }
  void end_group() { add(OPD_GROUP_END, pos); }

  // Words are signed and bytes are not: FF FF gives -1, while a single FF gives 255.
  bool constant(bool wide) {
    const uint32_t at = pos;
    int32_t v;
    if (wide) {
      uint16_t w = 0;
      if (!word(&w)) return false;
      v = (int16_t)w;
    } else {
      uint8_t b = 0;
      if (!byte(&b)) return false;
      v = b;
    }
    add(OPD_CONST, at).value = v;
    return true;
  }

  // A variable reference word; in the parameter-bit generations bit 0x2000
  // makes it indexed, by a second word: a variable (with 0x2000 set) or a
  // constant.
  bool variable() {
    const uint32_t at = pos;
    uint16_t w = 0;
    if (!word(&w)) return false;
    if (set->stack || !(w & 0x2000)) {
      add(OPD_VAR, at).var = var_ref(w);
      return true;
    }
    // The second word is taken only when the first has 0x2000, so a wrong test here would shift
    // all that follows. 0x2005 then 0x0003 is variable 5 with constant index 3; 0x2005 then 0x2003
    // takes its index from variable 3.
    uint16_t x = 0;
    if (!word(&x)) return false;
    Operand& o = add(OPD_VAR, at);
    o.var = var_ref((uint16_t)(w & ~0x2000u));
    if (x & 0x2000) {
      o.index_kind = INDEX_VAR;
      o.index_var = var_ref((uint16_t)(x & ~0x2000u));
    } else {
      o.index_kind = INDEX_CONST;
      o.index = x;
    }
    return true;
  }

  // A p8 or p16 operand: a variable when its parameter bit is set.
  bool parameter(bool wide) {
    // Each operand uses up one bit, constant or not: 0x80 for the first, 0x40 for the second, 0x20
    // for the third. Opcode byte 0xC0 thus makes the first two variables and the third a constant.
    const bool var = (param & bit) != 0;
    bit >>= 1;
    return var ? variable() : constant(wide);
  }

  // A p16 operand whose parameter bit is bit 0x80 of `item` (a list's or an
  // expression's item byte); the instruction's own bits are kept.
  bool item_parameter(uint8_t item) {
    const uint8_t saved_param = param, saved_bit = bit;
    param = item;
    bit = 0x80;
    const bool ok = parameter(true);
    param = saved_param;
    bit = saved_bit;
    return ok;
  }

  bool jump() {
    uint16_t w = 0;
    const uint32_t at = pos;
    if (!word(&w)) return false;
    // The distance counts from the byte after the word: a word at 10 holding -5 leads to 12 - 5 =
    // 7. The sum is 64 bits wide so that a negative target is seen as such. A target equal to n,
    // the script's end, is allowed.
    const int64_t target = (int64_t)pos + (int16_t)w;
    if (target < 0 || target > (int64_t)n)
      return fail("jump to %s0x%04llX outside the script", target < 0 ? "-" : "",
                  (unsigned long long)(target < 0 ? -target : target));
    add(OPD_JUMP, at).value = (int32_t)target;
    return true;
  }

  bool text() {
    const long len = text_extent(p + pos, n - pos, generation);
    if (len < 0) return fail("text of %s runs past the end", ins_name);
    ScriptText t;
    t.instruction = ins_index;
    t.offset = pos;
    t.length = (uint32_t)len;
    t.kind = text_kind(ins_name, sub_name);
    // The operand holds the text's index in d.texts, so the size must be taken before the
    // push_back.
    add(OPD_TEXT, pos).value = (int32_t)d.texts.size();
    d.texts.push_back(t);
    // One byte more than the length is passed over; t.length does not count it.
    pos += (uint32_t)len + 1;
    return true;
  }

  bool subop(const SubopTable& t, bool* last, int depth) {
    const uint32_t at = pos;
    uint8_t b = 0;
    if (!byte(&b)) return false;
    const SubopRow* row = subop_row(t, b);
    if (!row) return fail("sub-op 0x%02X of %s unknown", b, ins_name);
    group(row->name, at);
    const char* outer = sub_name;
    // The sub-op byte supplies the parameter bits of its own operands, so the outer state is put
    // aside and restored after them. The early return on a fault skips this, which does no harm
    // because decoding ends there.
    const uint8_t saved_param = param, saved_bit = bit;
    sub_name = row->name;
    param = b;
    bit = 0x80;
    // instruction() has already pushed its entry, so back() is the instruction this sub-op belongs
    // to. A non-empty pops text of the sub-op replaces the one from the opcode's row.
    if (set->stack && row->pops[0]) d.instructions.back().pops = row->pops;
    for (unsigned k = 0; k < row->count; k++)
      if (!token(row->tokens[k], depth)) return false;
    sub_name = outer;
    param = saved_param;
    bit = saved_bit;
    end_group();
    // Tells the TOK_SUBS loop that this sub-op closes the list with no 0xFF after it.
    if (last) *last = row->last;
    return true;
  }

  // The items of an expression up to its 0xFF.
  bool expression(int depth) {
    add(OPD_LIST_BEGIN, pos);
    for (;;) {
      const uint32_t at = pos;
      uint8_t item = 0;
      if (!byte(&item)) return false;
      // Must come before the mask below, which would reduce 0xFF to 0x1F and report an unknown
      // item.
      if (item == 0xFF) break;
      // The low five bits choose the item, and bit 0x80 remains for the operand: 0x01 is followed
      // by a constant word, 0x81 by a variable.
      switch (item & 0x1F) {
        case 1:
          if (!item_parameter(item)) return false;
          break;
        // An operator has no operands, so it is recorded as an empty group that carries its name.
        case 2: group("add", at), end_group(); break;
        case 3: group("subtract", at), end_group(); break;
        case 4: group("multiply", at), end_group(); break;
        case 5: group("divide", at), end_group(); break;
        case 6:
          if (!nested(depth + 1)) return false;
          break;
        default: return fail("expression item 0x%02X unknown", item);
      }
    }
    add(OPD_LIST_END, pos);
    return true;
  }

  // A whole instruction inside an expression, whose result the expression
  // uses.
  bool nested(int depth) {
    if (depth > MAX_NESTING) return fail("expression nested deeper than %d", MAX_NESTING);
    const uint32_t at = pos;
    uint8_t b = 0;
    if (!byte(&b)) return false;
    const OpcodeRow& row = set->opcodes[b];
    if (!row.name) return fail("opcode 0x%02X unknown", b);
    // Unlike instruction(), this adds nothing to d.instructions: the inner instruction becomes a
    // group among the outer one's operands, and its texts keep the outer ins_index.
    group(row.name, at);
    // The opcode is saved along with the bits, since a TOK_RANGE later in the outer instruction
    // would otherwise take its width from the inner one.
    const uint8_t saved_param = param, saved_bit = bit, saved_op = opcode;
    const char* outer = ins_name;
    param = opcode = b;
    bit = 0x80;
    ins_name = row.name;
    for (unsigned k = 0; k < row.count; k++)
      if (!token(row.tokens[k], depth)) return false;
    ins_name = outer;
    param = saved_param;
    bit = saved_bit;
    opcode = saved_op;
    end_group();
    return true;
  }

  // Reads the operand one table token describes. Tokens for sub-ops and expressions come back here
  // through subop and nested, with depth passed along.
  bool token(const Token& t, int depth) {
    switch (t.kind) {
      case TOK_P8: return parameter(false);
      case TOK_P16: return parameter(true);
      case TOK_R:
      case TOK_V:
      case TOK_VW: return variable();
      case TOK_B: return constant(false);
      case TOK_W: return constant(true);
      case TOK_VB: {
        const uint32_t at = pos;
        uint8_t b = 0;
        if (!byte(&b)) return false;
        add(OPD_VAR, at).var = var_ref(b);
        return true;
      }
      case TOK_J: return jump();
      case TOK_T: return text();
      case TOK_AUX: {
        uint8_t b = 0;
        if (!byte(&b)) return false;
        // Adds no operand; the byte only replaces the source of the parameter bits for the tokens
        // after it.
        param = b;
        bit = 0x80;
        return true;
      }
      case TOK_LIST: {
        add(OPD_LIST_BEGIN, pos);
        for (;;) {
          uint8_t aux = 0;
          if (!byte(&aux)) return false;
          if (aux == 0xFF) break;
          // Each item is an aux byte and then a word, whose meaning as variable or constant is bit
          // 0x80 of that aux byte. An aux byte of 0xFF ends the list, so an empty list is that
          // byte alone.
          if (!item_parameter(aux)) return false;
        }
        add(OPD_LIST_END, pos);
        return true;
      }
      case TOK_RANGE: {
        uint8_t count = 0;
        if (!byte(&count)) return false;
        add(OPD_LIST_BEGIN, pos);
        // The opcode's bit 0x80 sets the width of all items: words when set, bytes when clear. A
        // count of 0 leaves an empty list.
        for (unsigned k = 0; k < count; k++)
          if (!constant((opcode & 0x80) != 0)) return false;
        add(OPD_LIST_END, pos);
        return true;
      }
      case TOK_BYTES0: {
        add(OPD_LIST_BEGIN, pos);
        for (;;) {
          if (pos >= n) return past_end();
          // The zero is looked at before constant() can consume it, so it ends the list without
          // becoming an item.
          if (p[pos] == 0) break;
          if (!constant(false)) return false;
        }
        pos++;
        add(OPD_LIST_END, pos);
        return true;
      }
      case TOK_SENTENCE: {
        // Read before parameter() shifts bit on to the next operand.
        const bool var = (param & bit) != 0;
        const uint32_t at = pos;
        if (!parameter(false)) return false;
        // A constant 0xFE stands alone, with no further operands. The var test is needed because
        // the low byte of a variable word may be 0xFE as well.
        if (!var && p[at] == 0xFE) return true;
        return parameter(true) && parameter(true);
      }
      case TOK_EXPR: return expression(depth);
      case TOK_SUB: return subop(set->tables[t.table], nullptr, depth);
      case TOK_SUBS:
        for (;;) {
          if (pos >= n) return past_end();
          // The end byte is tested before subop() would take it for a sub-op and look it up. The
          // list ends here or after a sub-op whose row is marked last.
          if (p[pos] == 0xFF) {
            pos++;
            return true;
          }
          bool last = false;
          if (!subop(set->tables[t.table], &last, depth)) return false;
          if (last) return true;
        }
    }
    return fail("operand form %u unknown", (unsigned)t.kind);
  }

  bool instruction() {
    const uint32_t start = pos;
    // Not checked against n: the caller must make sure that a byte is left.
    const uint8_t b = p[pos++];
    const OpcodeRow& row = set->opcodes[b];
    if (!row.name) return fail("opcode 0x%02X unknown", b);
    ins_index = (uint32_t)d.instructions.size();
    ins_name = row.name;
    sub_name = nullptr;
    opcode = param = b;
    bit = 0x80;
    Instruction ins;
    ins.offset = start;
    ins.opcode = b;
    ins.name = row.name;
    ins.first = (uint32_t)d.operands.size();
    ins.pops = row.pops;
    // The entry goes in before its operands are read because subop() changes its pops through
    // back(). Length and operand count are known only afterwards and are filled in below.
    d.instructions.push_back(ins);
    for (unsigned k = 0; k < row.count; k++)
      if (!token(row.tokens[k], 0)) return false;
    Instruction& done = d.instructions.back();
    done.length = pos - start;
    done.count = (uint32_t)d.operands.size() - done.first;
    return true;
  }
};

}  // namespace

DecodedScript decode_script(std::vector<uint8_t> code, int generation) {
  DecodedScript d;
  d.generation = generation;
  d.bytes = std::move(code);
  const InstructionSet* set = instruction_set(generation);
  if (!set) {
    char buf[64];
    if (generation)
      snprintf(buf, sizeof buf, "no tables for generation %d", generation);
    else
      snprintf(buf, sizeof buf, "no bytecode generation known");
    // An empty script reports no stop reason even when its generation has no tables.
    d.stop = d.bytes.empty() ? "" : buf;
    return d;
  }
  // The bytes must be in d by now, as the constructor takes their address and size.
  Decoder dec(d, set, generation);
  d.instructions.reserve(d.bytes.size() / 3 + 1);
  d.operands.reserve(d.bytes.size() / 2 + 1);
  // Each successful instruction consumes at least its opcode byte, so the loop ends.
  while (dec.pos < dec.n) {
    const uint32_t start = dec.pos;
    // The list sizes are noted first so that a fault can cut operands and texts back along with
    // the instruction.
    const size_t instructions = d.instructions.size(), operands = d.operands.size(), texts = d.texts.size();
    if (!dec.instruction()) {
      // The instruction that failed is taken back whole.
      d.instructions.resize(instructions);
      d.operands.resize(operands);
      d.texts.resize(texts);
      d.decoded = start;
      d.stop = dec.error;
      break;
    }
  }
  // An empty stop means that all was decoded. This relies on each false return having gone through
  // fail(), which sets a message.
  if (d.stop.empty()) d.decoded = dec.n;

  // The jump targets that start an instruction, or lie at the decoded end.
  std::vector<uint32_t> targets;
  for (const Operand& o : d.operands)
    if (o.kind == OPD_JUMP) targets.push_back((uint32_t)o.value);
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
  // Targets and instructions both ascend, so k never has to go back. With instructions at 0, 3 and
  // 5 and the decoded end at 8, targets 3, 4 and 8 give labels 3 and 8; 4 lies inside an
  // instruction and is dropped.
  size_t k = 0;
  for (uint32_t t : targets) {
    while (k < d.instructions.size() && d.instructions[k].offset < t) k++;
    if ((k < d.instructions.size() && d.instructions[k].offset == t) || t == d.decoded) d.labels.push_back(t);
  }
  return d;
}
