// The script assembler (see assembler.h): each line is parsed into operands,
// which the tokens of the instruction's table row then take one by one,
// writing bytes and setting parameter bits as they go.
#include "writer/assembler.h"

#include <cctype>
#include <cstring>
#include <map>
#include <stdexcept>
#include <vector>

#include "scripts/script.h"
#include "scripts/tables.h"

namespace writer {
namespace {

// One parsed operand. The kind says which fields count; a NAME may have both an index and
// bracketed operands, so whoever takes a node has to refuse the parts it has no use for.
struct Node {
  enum Kind { NUM, NAME, TEXT, LIST } kind = NUM;
  long value = 0;
  std::string name;      // NAME: as written
  std::string text;      // TEXT: the placeholder form
  bool parens = false;   // NAME(...)
  std::vector<Node> items;  // LIST items, NAME(...) operands
  std::vector<Node> index;  // NAME[...]: one node
};

// Thrown for a bad line. instruction() catches it to try the next opcode family, and assemble()
// turns what is left into std::invalid_argument with the line number.
struct Fault {
  std::string what;
};

[[noreturn]] void fail(const std::string& what) { throw Fault{what}; }

// ---- parsing one line's operands ----------------------------------------------

struct Parser {
  // A reference, so the string must outlive the parser.
  const std::string& s;
  size_t i = 0;

  void blanks() {
    while (i < s.size() && isspace((unsigned char)s[i])) i++;
  }
  // Blanks are skipped even when the character does not match, so a failed eat() can still move i.
  bool eat(char c) {
    blanks();
    if (i < s.size() && s[i] == c) {
      i++;
      return true;
    }
    return false;
  }
  bool at_end() {
    blanks();
    return i >= s.size();
  }

  // Reads one operand from i and leaves i just behind it. Lists, indexes and bracketed operands
  // come back here through list() or directly, so they nest.
  Node operand() {
    blanks();
    if (i >= s.size()) fail("operand missing");
    Node n;
    const char c = s[i];
    if (c == '"') {
      n.kind = Node::TEXT;
      for (i++;; i++) {
        if (i >= s.size()) fail("text without its closing quote");
        if (s[i] == '"') break;
        if (s[i] == '\\') {
          if (++i >= s.size()) fail("text without its closing quote");
          if (s[i] != '"' && s[i] != '\\') fail("\\ before something else than \" or \\");
        }
        n.text += s[i];
      }
      i++;
      return n;
    }
    if (c == '[') {
      i++;
      n.kind = Node::LIST;
      n.items = list(']');
      return n;
    }
    if (c == '-' || isdigit((unsigned char)c)) {
      // Steps over the sign or first digit, then takes all letters and digits that follow. So 0x1F
      // is one word, and 12ab is refused as a whole instead of being read as 12 with something
      // behind it.
      size_t start = i++;
      while (i < s.size() && isalnum((unsigned char)s[i])) i++;
      const std::string word = s.substr(start, i - start);
      char* end = nullptr;
      // Base 0 goes by the prefix: 0x10 is 16, 010 is octal 8. A lone "-" converts nothing, so end
      // stays on it and the check below refuses it.
      n.value = strtol(word.c_str(), &end, 0);
      if (*end) fail("\"" + word + "\" is no number");
      return n;
    }
    if (isalpha((unsigned char)c) || c == '_') {
      size_t start = i;
      while (i < s.size() && (isalnum((unsigned char)s[i]) || s[i] == '_' || s[i] == '@')) i++;
      n.kind = Node::NAME;
      n.name = s.substr(start, i - start);
      if (eat('[')) {
        n.index.push_back(operand());
        if (!eat(']')) fail("']' missing after an index");
      }
      blanks();
      if (i < s.size() && s[i] == '(') {
        i++;
        // Tells name() from a bare name, since both have an empty item list.
        n.parens = true;
        n.items = list(')');
      }
      return n;
    }
    fail(std::string("unexpected '") + c + "'");
  }

  // Operands up to `close` (0: the end of the line), separated by commas.
  std::vector<Node> list(char close) {
    std::vector<Node> out;
    // An empty list is accepted here. After a comma another operand is required, so "[1,]" fails
    // at the closing bracket.
    if (close ? eat(close) : at_end()) return out;
    for (;;) {
      out.push_back(operand());
      if (close ? eat(close) : at_end()) return out;
      if (!eat(',')) fail(close ? std::string("',' or '") + close + "' expected" : "',' expected");
    }
  }
};

// The part of a line before its comment (a ';' outside a text).
std::string without_comment(const std::string& line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); i++) {
    // Skips the escaped character, so that \" inside a text does not count as its end and a ';'
    // after it stays part of the text.
    if (line[i] == '\\' && quoted) {
      i++;
    } else if (line[i] == '"') {
      quoted = !quoted;
    } else if (line[i] == ';' && !quoted) {
      return line.substr(0, i);
    }
  }
  return line;
}

// ---- writing -----------------------------------------------------------------------

struct Fixup {
  size_t at;       // where the jump's word is
  std::string label;
  // Kept for error messages: jumps are resolved after the last line is read, when the running line
  // number no longer fits.
  int line;
};

// Writes the bytes of one script. The table row's tokens drive it: token() takes parsed operands
// and appends bytes, while param_at, bit and opcode_at say which earlier byte the operands may
// still change. Positions are offsets into out, which stay valid as it grows.
struct Assembler {
  int generation;
  const InstructionSet* set;
  Bytes out;
  std::vector<Fixup> fixups;
  int line = 0;
  // The byte whose bits the next p8/p16 operand sets, and the bit.
  size_t param_at = 0;
  // Goes from 0x80 downwards, one step per parameter.
  uint8_t bit = 0x80;

  void put8(long v) { out.push_back((uint8_t)v); }
  // Low byte first. Negative values come out in two's complement: -1 gives FF FF, the same as
  // 65535.
  void put16(long v) {
    out.push_back((uint8_t)v);
    out.push_back((uint8_t)(v >> 8));
  }

  // Returns the variable's word without writing it. In sets without a stack, bit 0x2000 marks an
  // index word that follows, so a name whose own word has that bit is refused. The index itself is
  // left to variable().
  uint16_t var(const Node& n, bool allow_index) {
    uint16_t w = 0;
    if (n.kind != Node::NAME || n.parens || !var_word(n.name, &w)) fail("a variable expected, not " + shown(n));
    if (!set->stack && (w & 0x2000)) fail(n.name + ": this generation reads bit 0x2000 as an index");
    if (n.index.empty()) return w;
    if (!allow_index || set->stack) fail(n.name + ": no indexed variable here");
    return (uint16_t)(w | 0x2000);
  }

  static std::string shown(const Node& n) {
    switch (n.kind) {
      case Node::NUM: return std::to_string(n.value);
      case Node::TEXT: return "a text";
      case Node::LIST: return "a list";
      default: return n.name;
    }
  }

  long number(const Node& n, long lo, long hi) {
    if (n.kind != Node::NUM) fail("a number expected, not " + shown(n));
    if (n.value < lo || n.value > hi)
      fail(std::to_string(n.value) + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
    return n.value;
  }

  // Writes the variable's word and, if it is indexed, a second word for the index: a plain number
  // up to 0x1FFF, or another variable's word with 0x2000 set. That second variable cannot have an
  // index of its own.
  void variable(const Node& n) {
    const uint16_t w = var(n, true);
    put16(w);
    if (!(w & 0x2000) || set->stack) return;
    // Safe to read: var() sets 0x2000 in these sets just when an index was written.
    const Node& x = n.index[0];
    if (x.kind == Node::NUM)
      put16(number(x, 0, 0x1FFF));
    else
      put16(var(x, false) | 0x2000);
  }

  void parameter(const Node& n, bool wide) {
    const bool is_var = n.kind == Node::NAME;
    if (is_var) out[param_at] |= bit;
    // Moves on for constants too, since a parameter's bit goes by its position. With a constant
    // first and a variable second, starting at 0x80, the first leaves 0x80 clear and the second
    // sets 0x40.
    bit >>= 1;
    if (is_var)
      variable(n);
    else if (wide)
      put16(number(n, -32768, 65535));
    else
      put8(number(n, 0, 255));
  }

  // A list's or an expression's item: a byte 0x01 whose bit 0x80 the
  // operand sets when it is a variable, then the operand as a p16.
  void item_parameter(const Node& n) {
    // The item has a parameter byte of its own, so the surrounding one is put aside and taken up
    // again afterwards. The constant 5 gives 01 05 00; a variable gives 81 and its word. Neither
    // start can be mistaken for the 0xFF that ends the list.
    const size_t saved_at = param_at;
    const uint8_t saved_bit = bit;
    param_at = out.size();
    bit = 0x80;
    put8(0x01);
    parameter(n, true);
    param_at = saved_at;
    bit = saved_bit;
  }

  void text(const Node& n) {
    if (n.kind != Node::TEXT) fail("a text expected, not " + shown(n));
    std::vector<uint8_t> bytes;
    std::string why;
    if (!text_from_placeholders(n.text, generation, charset_for(0), bytes, &why)) fail(why);
    // A 0x00 inside an escape's argument is part of the text; one outside
    // would end it early.
    bytes.push_back(0);
    // The extent has to reach exactly to the zero just added; a shorter one means that the text
    // would end early.
    if (text_extent(bytes.data(), bytes.size(), generation) != (long)bytes.size() - 1)
      fail("a text holds a 0x00 byte outside an escape, or an escape cut short");
    out.insert(out.end(), bytes.begin(), bytes.end());
  }

  // The position k is shared by the tokens of one row, so each goes on where the one before
  // stopped. What is left over at the end is reported by the caller.
  const Node& take(const std::vector<Node>& items, size_t& k) {
    if (k >= items.size()) fail("operand missing");
    return items[k++];
  }

  // A sub-op: its row by name, its byte with the parameter bits its
  // operands set.
  bool subop(const SubopTable& t, const Node& n) {
    if (n.kind != Node::NAME) fail("a sub-op of " + std::string(t.name) + " expected, not " + shown(n));
    const SubopRow* row = nullptr;
    for (unsigned r = 0; r < t.count; r++)
      if (n.name == t.rows[r].name) row = &t.rows[r];
    if (!row) fail("\"" + n.name + "\" is no sub-op of " + t.name);
    // The sub-op's operands set bits in its own byte. The outer position comes back afterwards, so
    // that later operands of the instruction go on with their own bits.
    const size_t saved_at = param_at;
    const uint8_t saved_bit = bit;
    param_at = out.size();
    bit = 0x80;
    put8(row->value);
    size_t k = 0;
    for (unsigned j = 0; j < row->count; j++) token(row->tokens[j], n.items, k);
    if (k < n.items.size()) fail("too many operands for " + n.name);
    param_at = saved_at;
    bit = saved_bit;
    // True when the sub-op ends its list itself; TOK_SUBS then leaves out the 0xFF.
    return row->last;
  }

  // Writes what one table token asks for. A token may take no operand (TOK_AUX), one, up to three
  // (TOK_SENTENCE) or all that are left (TOK_SUBS).
  void token(const Token& t, const std::vector<Node>& items, size_t& k) {
    switch (t.kind) {
      case TOK_P8: parameter(take(items, k), false); return;
      case TOK_P16: parameter(take(items, k), true); return;
      case TOK_R:
      case TOK_V:
      case TOK_VW: variable(take(items, k)); return;
      case TOK_VB: {
        const Node& n = take(items, k);
        uint16_t w = var(n, false);
        if (w > 0xFF) fail(n.name + ": a global variable below 256 expected");
        put8(w);
        return;
      }
      case TOK_B: put8(number(take(items, k), 0, 255)); return;
      case TOK_W: put16(number(take(items, k), -32768, 65535)); return;
      case TOK_J: {
        const Node& n = take(items, k);
        if (n.kind != Node::NAME || n.parens || !n.index.empty()) fail("a label expected, not " + shown(n));
        // The label may come later in the source, so two zero bytes hold the place until
        // assemble() knows every label.
        fixups.push_back({out.size(), n.name, line});
        put16(0);
        return;
      }
      case TOK_T: text(take(items, k)); return;
      case TOK_AUX:
        // Takes no operand. It opens a fresh parameter byte, and the parameters after it set their
        // bits there instead of in the opcode.
        param_at = out.size();
        bit = 0x80;
        put8(0);
        return;
      case TOK_LIST: {
        const Node& n = take(items, k);
        if (n.kind != Node::LIST) fail("a list expected, not " + shown(n));
        for (const Node& item : n.items) item_parameter(item);
        put8(0xFF);
        return;
      }
      case TOK_RANGE: {
        const Node& n = take(items, k);
        if (n.kind != Node::LIST) fail("a list expected, not " + shown(n));
        if (n.items.size() > 255) fail("more than 255 values");
        // Words (opcode bit 0x80) when a value needs them.
        bool wide = (out[opcode_at] & 0x80) != 0;
        // One value outside 0 to 255 makes all of them words: [1, 300] is written as 02 01 00 2C
        // 01.
        for (const Node& v : n.items) wide |= v.kind == Node::NUM && (v.value < 0 || v.value > 255);
        // Goes to opcode_at, not param_at, because the width is a property of the opcode byte.
        if (wide) out[opcode_at] |= 0x80;
        put8(n.items.size());
        for (const Node& v : n.items)
          if (wide)
            put16(number(v, -32768, 65535));
          else
            put8(number(v, 0, 255));
        return;
      }
      case TOK_BYTES0: {
        const Node& n = take(items, k);
        if (n.kind != Node::LIST) fail("a list expected, not " + shown(n));
        // Zero is refused as a value because it ends the list.
        for (const Node& v : n.items) put8(number(v, 1, 255));
        put8(0);
        return;
      }
      case TOK_SENTENCE: {
        const Node& verb = take(items, k);
        parameter(verb, false);
        // The constant verb 0xFE stands alone. Any other verb, a variable included, needs the two
        // objects after it.
        if (verb.kind == Node::NUM && verb.value == 0xFE) return;
        parameter(take(items, k), true);
        parameter(take(items, k), true);
        return;
      }
      case TOK_EXPR: {
        const Node& n = take(items, k);
        if (n.kind != Node::LIST) fail("a list expected, not " + shown(n));
        static const char* const ops[] = {"add", "subtract", "multiply", "divide"};
        for (const Node& item : n.items) {
          // The operators get the bytes 2 to 5 in the order of ops, so 0 can mean "no operator".
          // [1, 2, add] becomes 01 01 00 01 02 00 02 FF.
          int op = 0;
          for (int o = 0; o < 4; o++)
            if (item.kind == Node::NAME && !item.parens && item.name == ops[o]) op = 2 + o;
          if (op) {
            put8(op);
            continue;
          }
          uint16_t w;
          // Variables are tried before instructions, so a bare name that reads as a variable is
          // one; with parentheses it is taken as an instruction.
          if (item.kind == Node::NUM || (item.kind == Node::NAME && !item.parens && var_word(item.name, &w))) {
            item_parameter(item);
            continue;
          }
          if (item.kind != Node::NAME) fail("an expression item expected, not " + shown(item));
          put8(0x06);
          // Runs a whole instruction inside the operand of another, which is why instruction()
          // saves and restores the positions it uses.
          instruction(item.name, item.items);
        }
        put8(0xFF);
        return;
      }
      case TOK_SUB: subop(set->tables[t.table], take(items, k)); return;
      case TOK_SUBS: {
        bool last = false;
        // Takes all remaining operands, so a token after this one finds none. With no operands at
        // all, just the 0xFF is written.
        while (k < items.size()) {
          if (last) fail("nothing may follow a sub-op that ends the list");
          last = subop(set->tables[t.table], items[k++]);
        }
        if (!last) put8(0xFF);
        return;
      }
    }
    fail("operand form unknown");
  }

  // Kept apart from param_at, which sub-ops, list items and TOK_AUX move away from the opcode.
  size_t opcode_at = 0;

  // One instruction: its opcode byte by name (and by the bits its operands
  // set), then its operands.
  void instruction(std::string name, const std::vector<Node>& items) {
    // The byte given as name@BYTE, or -1 when the tables are left to choose.
    int forced = -1;
    size_t at = name.find('@');
    if (at != std::string::npos) {
      char* end = nullptr;
      long b = strtol(name.c_str() + at + 1, &end, 0);
      if (*end || b < 0 || b > 255) fail("\"" + name.substr(at) + "\" is no opcode byte");
      forced = (int)b;
      name = name.substr(0, at);
    }
    // The opcodes to try, in byte order. Without a stack, the bytes that differ just in their
    // parameter bits share a base and count once; in a stack set each byte stands for itself.
    std::vector<int> bases;
    for (int b = 0; b < 256; b++) {
      const OpcodeRow& r = set->opcodes[b];
      if (!r.name || name != r.name) continue;
      const int base = set->stack ? b : r.base;
      if (forced >= 0 && set->opcodes[forced].name && name == set->opcodes[forced].name) {
        if (set->stack ? b != forced : base != set->opcodes[forced].base) continue;
      }
      bool seen = false;
      for (int x : bases) seen |= x == base;
      if (!seen) bases.push_back(base);
    }
    if (bases.empty()) fail("\"" + name + "\" is no instruction" + (forced >= 0 ? " at that byte" : ""));
    std::string why;
    // An attempt may fail after writing bytes and noting jumps, so each one starts again from
    // these copies.
    const Bytes before = out;
    const std::vector<Fixup> fixes = fixups;
    const size_t saved_at = param_at, saved_opcode = opcode_at;
    const uint8_t saved_bit = bit;
    // Several families may carry one name: the first that takes these
    // operands wins.
    for (int base : bases) {
      out = before;
      fixups = fixes;
      try {
        opcode_at = param_at = out.size();
        bit = 0x80;
        put8(forced >= 0 ? forced : base);
        const OpcodeRow& row = set->opcodes[forced >= 0 ? forced : base];
        size_t k = 0;
        for (unsigned j = 0; j < row.count; j++) token(row.tokens[j], items, k);
        if (k < items.size()) fail("too many operands for " + name);
        const uint8_t final_byte = out[opcode_at];
        // Operands may have set bits in the opcode since it was written. The resulting byte is
        // looked up again, because it could belong to another instruction or to none.
        const OpcodeRow& got = set->opcodes[final_byte];
        if (forced >= 0 && final_byte != (uint8_t)forced)
          fail("the operands set other parameter bits than the byte asked for");
        if (!got.name || name != got.name) fail("no opcode of " + name + " takes these operands");
        param_at = saved_at;
        opcode_at = saved_opcode;
        bit = saved_bit;
        return;
      } catch (const Fault& f) {
        // The first family's complaint is the one reported if none fits.
        if (why.empty()) why = f.what;
      }
    }
    fail(why);
  }
};

}  // namespace

// Works in two steps: the lines are written in order while label offsets are collected, then the
// jump words are filled in. Faults of either step leave as std::invalid_argument with a line
// number.
Bytes assemble(int generation, const std::string& source) {
  Assembler a;
  a.generation = generation;
  a.set = instruction_set(generation);
  if (!a.set) throw std::invalid_argument("assemble: no tables for generation " + std::to_string(generation));
  std::map<std::string, size_t> labels;
  size_t start = 0;
  try {
    // The "<=" lets an empty last line through, which is skipped. After the last line start is
    // size + 1, and the loop ends.
    while (start <= source.size()) {
      size_t nl = source.find('\n', start);
      if (nl == std::string::npos) nl = source.size();
      std::string text = without_comment(source.substr(start, nl - start));
      start = nl + 1;
      a.line++;
      Parser p{text};
      if (p.at_end()) continue;
      // A label: a name and ':' alone.
      size_t colon = text.find(':');
      // A line with a quote is not looked at as a label, since its colon may belong to a text. If
      // anything follows the colon, the line is read as an instruction.
      if (colon != std::string::npos && text.find('"') == std::string::npos) {
        std::string name = text.substr(0, colon);
        Parser rest{text, colon + 1};
        Parser head{name};
        head.blanks();
        size_t b = head.i, e = name.size();
        while (e > b && isspace((unsigned char)name[e - 1])) e--;
        name = name.substr(b, e - b);
        if (rest.at_end() && !name.empty()) {
          if (labels.count(name)) throw Fault{"label " + name + " defined twice"};
          // The offset of the next byte written. A label after the last instruction is allowed and
          // points to the end of the script.
          labels[name] = a.out.size();
          continue;
        }
      }
      p.blanks();
      // Here the name runs to the next blank, whatever characters it holds; names inside an
      // expression are limited to letters, digits, '_' and '@'.
      size_t b = p.i;
      while (p.i < text.size() && !isspace((unsigned char)text[p.i])) p.i++;
      std::string name = text.substr(b, p.i - b);
      std::vector<Node> items = p.list(0);
      a.instruction(name, items);
    }
    for (const Fixup& f : a.fixups) {
      auto it = labels.find(f.label);
      if (it == labels.end()) {
        a.line = f.line;
        throw Fault{"label " + f.label + " is not defined"};
      }
      // Distances count from the byte after the jump's word. A word at 10 with its label at 4
      // gives 4 - 12 = -8, written as F8 FF.
      const long rel = (long)it->second - (long)(f.at + 2);
      if (rel < -32768 || rel > 32767) {
        a.line = f.line;
        throw Fault{"jump to " + f.label + " too far"};
      }
      a.out[f.at] = (uint8_t)rel;
      a.out[f.at + 1] = (uint8_t)(rel >> 8);
    }
  } catch (const Fault& f) {
    throw std::invalid_argument("assemble: line " + std::to_string(a.line) + ": " + f.what);
  }
  return a.out;
}

}  // namespace writer
