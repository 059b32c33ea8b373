// The listing of a decoded script, as lines of typed pieces that tile its
// text: the plain text is the pieces one after another, and a front end that
// wants more (links for jumps, highlighted texts) renders the same pieces.
//
//   L0013:
//   0013  48 05 00 0A 00 07 00     if_equal g5, 10, L0020
//   0020  14 FF 0F 48 69 00        print 255, text("Hi")
//   ; not decoded from 0x0026 (3 bytes): opcode 0xF3 unknown
//   0026  F3 00 01
//
// Offsets are hex, at least four digits; the bytes column shows up to 8
// bytes (the first 7 and ".." for longer instructions). Numbers are decimal,
// words signed; variables are g12 (global), l3 (local), b7 (bit), indexed
// g12[5] or g12[l3]; sub-ops and nested instructions are name(operands),
// lists [a, b]; texts are quoted placeholders (\" and \\ for " and \).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "scripts/script.h"

namespace {

enum { BYTES_SHOWN = 8, BYTES_COLUMN = 3 * BYTES_SHOWN - 1, DUMP_LINE = 16 };

const char HEX[] = "0123456789ABCDEF";

struct Builder {
  Listing& l;
  unsigned width;  // hex digits of an offset

  void put(uint8_t kind, const char* s, size_t n, uint32_t target = 0, int32_t text = -1, bool labelled = false,
           uint8_t var = VAR_GLOBAL) {
    Piece p;
    p.kind = kind;
    p.var = var;
    p.start = (uint32_t)l.text.size();
    p.length = (uint32_t)n;
    p.target = target;
    p.text_index = text;
    p.labelled = labelled;
    const bool line_start = l.text.empty() || l.text.back() == '\n';
    l.text.append(s, n);
    if (line_start) l.lines.push_back((uint32_t)l.pieces.size());
    // Blanks and punctuation next to each other on a line make one piece.
    if (kind == PIECE_PUNCT && !line_start && !l.pieces.empty() && l.pieces.back().kind == PIECE_PUNCT) {
      l.pieces.back().length += (uint32_t)n;
      return;
    }
    l.pieces.push_back(p);
  }
  void put(uint8_t kind, const std::string& s, uint32_t target = 0, int32_t text = -1, bool labelled = false,
           uint8_t var = VAR_GLOBAL) {
    put(kind, s.data(), s.size(), target, text, labelled, var);
  }
  void variable(const VarRef& v) { put(PIECE_VAR, var_name(v), 0, -1, false, v.kind); }
  void punct(const char* s) { put(PIECE_PUNCT, s, strlen(s)); }

  // An offset in hex, `width` digits at least, into buf; returns its length.
  size_t hex(uint32_t v, char* buf) const {
    char tmp[16];
    size_t n = 0;
    do {
      tmp[n++] = HEX[v & 15];
      v >>= 4;
    } while (v);
    while (n < width) tmp[n++] = '0';
    for (size_t k = 0; k < n; k++) buf[k] = tmp[n - 1 - k];
    return n;
  }

  std::string label(uint32_t target) const {
    char buf[20];
    buf[0] = 'L';
    size_t n = hex(target, buf + 1);
    return std::string(buf, n + 1);
  }

  void offset(uint32_t at) {
    char buf[16];
    size_t n = hex(at, buf);
    put(PIECE_OFFSET, buf, n, at);
    punct("  ");
  }

  // The bytes column: up to 8 bytes, padded to its width, then two blanks.
  void bytes(const uint8_t* p, size_t n, bool column) {
    char buf[3 * DUMP_LINE];
    size_t k = 0, shown = column && n > BYTES_SHOWN ? BYTES_SHOWN - 1 : n;
    for (size_t i = 0; i < shown; i++) {
      if (i) buf[k++] = ' ';
      buf[k++] = HEX[p[i] >> 4];
      buf[k++] = HEX[p[i] & 15];
    }
    if (shown < n) {
      buf[k++] = ' ';
      buf[k++] = '.';
      buf[k++] = '.';
    }
    put(PIECE_BYTES, buf, k);
    if (column) {
      char pad[BYTES_COLUMN + 3];
      size_t m = BYTES_COLUMN - k + 2;
      memset(pad, ' ', m);
      put(PIECE_PUNCT, pad, m);
    }
  }

  void label_line(uint32_t target) {
    put(PIECE_LABEL, label(target), target);
    punct(":\n");
  }

  void dump(const std::vector<uint8_t>& b, uint32_t from) {
    for (uint32_t at = from; at < b.size(); at += DUMP_LINE) {
      offset(at);
      bytes(b.data() + at, std::min<size_t>(DUMP_LINE, b.size() - at), false);
      punct("\n");
    }
  }
};

// A text quoted for the listing.
std::string quoted(const DecodedScript& d, const ScriptText& t, const Charset& cs) {
  return quoted_text(text_placeholders(d.bytes.data() + t.offset, t.length, d.generation, cs));
}

bool is_start(const DecodedScript& d, uint32_t at) {
  return std::binary_search(d.labels.begin(), d.labels.end(), at);
}

// The operands of one instruction, separated by ", " at each level.
void operands(Builder& b, const DecodedScript& d, const Instruction& ins, const Charset& cs,
              std::string& comment) {
  bool first = true;  // no item yet at the current level
  bool jump_inside = false;
  for (uint32_t k = ins.first; k < ins.first + ins.count; k++) {
    const Operand& o = d.operands[k];
    if (o.kind == OPD_GROUP_END || o.kind == OPD_LIST_END) {
      // A group without operands shows its name alone.
      if (o.kind == OPD_GROUP_END && d.operands[k - 1].kind == OPD_GROUP_BEGIN) {
        first = false;
        continue;
      }
      b.punct(o.kind == OPD_GROUP_END ? ")" : "]");
      first = false;
      continue;
    }
    b.punct(first ? (k == ins.first ? " " : "") : ", ");
    first = false;
    switch (o.kind) {
      case OPD_CONST: {
        char buf[16];
        size_t n = (size_t)snprintf(buf, sizeof buf, "%d", (int)o.value);
        b.put(PIECE_CONST, buf, n);
        break;
      }
      case OPD_VAR:
        b.variable(o.var);
        if (o.index_kind == INDEX_NONE) break;
        b.punct("[");
        if (o.index_kind == INDEX_CONST)
          b.put(PIECE_CONST, std::to_string(o.index));
        else
          b.variable(o.index_var);
        b.punct("]");
        break;
      case OPD_JUMP: {
        const uint32_t t = (uint32_t)o.value;
        if (is_start(d, t)) {
          b.put(PIECE_JUMP, b.label(t), t, -1, true);
        } else {
          char buf[20];
          buf[0] = '0';
          buf[1] = 'x';
          size_t n = b.hex(t, buf + 2) + 2;
          b.put(PIECE_JUMP, buf, n, t, -1, false);
          jump_inside = true;
        }
        break;
      }
      case OPD_TEXT:
        b.put(PIECE_TEXT, quoted(d, d.texts[(size_t)o.value], cs), 0, o.value);
        break;
      case OPD_GROUP_BEGIN:
        b.put(PIECE_SUBOP, o.name, strlen(o.name));
        if (d.operands[k + 1].kind != OPD_GROUP_END) {
          b.punct("(");
          first = true;
        }
        break;
      case OPD_LIST_BEGIN:
        b.punct("[");
        first = true;
        break;
    }
  }
  if (jump_inside)
    comment += std::string(comment.empty() ? "" : "; ") +
               (d.decoded < d.bytes.size() ? "jumps where no decoded instruction starts" : "jumps into an instruction");
}

}  // namespace

Listing script_listing(const DecodedScript& d, const Charset& cs) {
  Listing l;
  l.text.reserve(d.bytes.size() * 12 + 64);
  l.pieces.reserve(d.instructions.size() * 8 + 8);
  unsigned width = 4;
  for (size_t size = d.bytes.size(); width < 8 && size > (1ull << (4 * width)); width++) {
  }
  Builder b{l, width};
  size_t next_label = 0;
  for (const Instruction& ins : d.instructions) {
    while (next_label < d.labels.size() && d.labels[next_label] <= ins.offset) {
      if (d.labels[next_label] == ins.offset) b.label_line(ins.offset);
      next_label++;
    }
    b.offset(ins.offset);
    b.bytes(d.bytes.data() + ins.offset, ins.length, true);
    b.put(PIECE_NAME, ins.name, strlen(ins.name));
    std::string comment;
    if (ins.pops && ins.pops[0]) {
      comment = "pops ";
      for (const char* c = ins.pops; *c; c++) {
        comment += *c;
        if (*c == ',') comment += ' ';
      }
    }
    operands(b, d, ins, cs, comment);
    if (!comment.empty()) {
      b.punct("  ");
      b.put(PIECE_COMMENT, "; " + comment);
    }
    b.punct("\n");
  }
  for (; next_label < d.labels.size(); next_label++)
    if (d.labels[next_label] == d.decoded) b.label_line(d.decoded);
  if (d.decoded < d.bytes.size()) {
    char buf[200];
    char at[16];
    at[b.hex(d.decoded, at)] = 0;
    snprintf(buf, sizeof buf, "; not decoded from 0x%s (%u bytes): %s", at, d.undecoded(), d.stop.c_str());
    b.put(PIECE_COMMENT, buf, strlen(buf));
    b.punct("\n");
    b.dump(d.bytes, d.decoded);
  }
  return l;
}

Listing bytes_listing(const std::vector<uint8_t>& bytes, const std::string& note) {
  Listing l;
  unsigned width = 4;
  for (size_t size = bytes.size(); width < 8 && size > (1ull << (4 * width)); width++) {
  }
  Builder b{l, width};
  if (!note.empty()) {
    b.put(PIECE_COMMENT, "; " + note);
    b.punct("\n");
  }
  b.dump(bytes, 0);
  return l;
}

std::string quoted_text(const std::string& placeholders) {
  std::string q = "\"";
  for (char c : placeholders) {
    if (c == '"' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

