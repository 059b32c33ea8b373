// Makes the C++ instruction tables of the script decoder from the
// tab-separated tables in src/scripts/tables/, at build time:
//
//   kv-script-tables OUT.inc TABLE_DIR
//
// Each generation has an opcode table (256 rows, one per byte, in order) and
// a sub-op table (rows of named tables). The tables are checked as they are
// read: a byte out of order or missing, an operand token or flag the decoder
// does not know, a sub-op table named but not defined, two rows for one
// sub-op value: the tool says which line and fails, and so does the build.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Fault {
  std::string what;
};

[[noreturn]] void fail(const std::string& where, const std::string& what) {
  throw Fault{where + ": " + what};
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

unsigned number(const std::string& where, const std::string& s) {
  char* end = nullptr;
  unsigned long v = strtoul(s.c_str(), &end, 0);
  if (s.empty() || *end || v > 255) fail(where, "\"" + s + "\" is no byte value");
  return (unsigned)v;
}

struct Row {
  std::string where;
  std::string name;  // "" for unassigned
  unsigned value = 0, base = 0, mask = 0xFF;
  std::vector<std::string> tokens;
  std::string flags, confidence, pops, table;
};

// Rows of a table file, header line dropped.
std::vector<std::vector<std::string>> read_tsv(const std::string& path, size_t columns,
                                               std::vector<std::string>& where) {
  std::ifstream in(path);
  if (!in) fail(path, "cannot be read");
  std::vector<std::vector<std::string>> rows;
  std::string line;
  unsigned n = 0;
  while (std::getline(in, line)) {
    n++;
    if (n == 1 || line.empty()) continue;
    std::vector<std::string> f = split(line, '\t');
    const std::string at = path + ":" + std::to_string(n);
    if (f.size() < columns) fail(at, "too few columns");
    rows.push_back(f);
    where.push_back(at);
  }
  return rows;
}

// Whether the row's flags (J a jump, C a conditional one, E an end, T a
// text, Z a sub-op that ends its list itself, "-" none) hold Z; any other
// letter fails.
bool ends_list(const Row& r) {
  if (r.flags == "-") return false;
  bool z = false;
  for (char c : r.flags) {
    if (c == 'Z') z = true;
    else if (c != 'J' && c != 'C' && c != 'E' && c != 'T') fail(r.where, std::string("unknown flag '") + c + "'");
  }
  return z;
}

// Checks how sure the row is: verified, documented or inferred. The tables
// keep it for their readers; the decoder has no use for it.
void check_confidence(const Row& r) {
  if (r.confidence != "verified" && r.confidence != "documented" && r.confidence != "inferred")
    fail(r.where, "unknown confidence \"" + r.confidence + "\"");
}

// The stack columns keep "-" for nothing and "(sub-op)" for what the
// sub-op takes: both are empty here.
std::string stack_items(const std::string& s) { return s == "-" || s == "(sub-op)" ? "" : s; }

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

struct Set {
  std::string name;  // gen34, gen5, gen6, gen7
  bool stack;
  std::vector<Row> opcodes;
  std::vector<std::string> table_names;          // in order of first appearance
  std::map<std::string, std::vector<Row>> subs;  // rows of each table
};

// The C++ tokens of one row's operand field.
std::string tokens_of(const Set& set, const Row& r) {
  static const std::map<std::string, std::string> param = {
      {"p8", "TOK_P8"},       {"p16", "TOK_P16"},     {"r", "TOK_R"},         {"v", "TOK_V"},
      {"b", "TOK_B"},         {"w", "TOK_W"},         {"j", "TOK_J"},         {"L", "TOK_LIST"},
      {"t", "TOK_T"},         {"aux", "TOK_AUX"},     {"range", "TOK_RANGE"}, {"bytes0", "TOK_BYTES0"},
      {"sentence", "TOK_SENTENCE"}, {"expr", "TOK_EXPR"}};
  static const std::map<std::string, std::string> stack = {
      {"b", "TOK_B"}, {"w", "TOK_W"}, {"vb", "TOK_VB"}, {"vw", "TOK_VW"}, {"j", "TOK_J"}, {"t", "TOK_T"}};
  if (r.tokens.size() > 8) fail(r.where, "more than 8 operands");
  std::string out = "{";
  for (const std::string& t : r.tokens) {
    std::string kind;
    unsigned table = 0;
    size_t colon = t.find(':');
    if (colon != std::string::npos) {
      std::string word = t.substr(0, colon), name = t.substr(colon + 1);
      if (word == "sub")
        kind = "TOK_SUB";
      else if (word == "subs" && !set.stack)
        kind = "TOK_SUBS";
      else
        fail(r.where, "unknown operand \"" + t + "\"");
      bool found = false;
      for (unsigned k = 0; k < set.table_names.size(); k++)
        if (set.table_names[k] == name) {
          table = k;
          found = true;
        }
      if (!found) fail(r.where, "sub-op table \"" + name + "\" is not defined");
    } else {
      const auto& known = set.stack ? stack : param;
      auto it = known.find(t);
      if (it == known.end()) fail(r.where, "unknown operand \"" + t + "\"");
      kind = it->second;
    }
    out += "{" + kind + ", " + std::to_string(table) + "}, ";
  }
  return out + "}";
}

void read_set(Set& set, const std::string& dir) {
  const std::string ops = dir + "/" + set.name + "-opcodes.tsv";
  const std::string subs = dir + "/" + set.name + "-subops.tsv";

  // Sub-ops first: the opcodes name their tables.
  std::vector<std::string> where;
  auto rows = read_tsv(subs, 9, where);
  for (size_t i = 0; i < rows.size(); i++) {
    const auto& f = rows[i];
    Row r;
    r.where = where[i];
    r.table = f[0];
    if (set.stack) {
      r.value = number(r.where, f[1]);
      r.name = f[2];
      r.tokens = split(f[3], ' ');
      r.pops = stack_items(f[4]);
      r.flags = f[5];
      r.confidence = f[6];
    } else {
      r.mask = number(r.where, f[1]);
      r.value = number(r.where, f[2]);
      r.name = f[3];
      r.tokens = split(f[4], ' ');
      r.flags = f[5];
      r.confidence = f[6];
    }
    if (r.tokens.size() == 1 && r.tokens[0] == "-") r.tokens.clear();
    if (!set.subs.count(r.table)) set.table_names.push_back(r.table);
    auto& list = set.subs[r.table];
    for (const Row& o : list) {
      if (o.mask != r.mask) fail(r.where, "another mask than the table's first row");
      if ((o.value & o.mask) == (r.value & r.mask)) fail(r.where, "a second row for this value");
    }
    if ((r.value & r.mask) != r.value) fail(r.where, "value outside the table's mask");
    list.push_back(r);
  }

  where.clear();
  rows = read_tsv(ops, set.stack ? 9 : 8, where);
  if (rows.size() != 256) fail(ops, "holds " + std::to_string(rows.size()) + " rows, not 256");
  for (size_t i = 0; i < rows.size(); i++) {
    const auto& f = rows[i];
    Row r;
    r.where = where[i];
    r.value = number(r.where, f[0]);
    if (r.value != i) fail(r.where, "byte out of order");
    if (f[2] == "unassigned") {
      set.opcodes.push_back(r);
      continue;
    }
    r.name = f[1];
    r.tokens = split(f[2], ' ');
    if (r.tokens.size() == 1 && r.tokens[0] == "-") r.tokens.clear();
    if (set.stack) {
      // f[4], what it leaves on the stack, is for the tables' readers.
      r.pops = stack_items(f[3]);
      r.flags = f[5];
      r.confidence = f[6];
    } else {
      r.base = number(r.where, f[3]);
      r.flags = f[4];
      r.confidence = f[5];
    }
    if (r.name.empty() || r.name == "-") fail(r.where, "an instruction without a name");
    set.opcodes.push_back(r);
  }
}

std::string emit(const Set& set) {
  std::ostringstream o;
  const std::string& s = set.name;
  for (unsigned k = 0; k < set.table_names.size(); k++) {
    const auto& rows = set.subs.at(set.table_names[k]);
    o << "const SubopRow " << s << "_sub" << k << "[] = {\n";
    for (const Row& r : rows) {
      check_confidence(r);
      o << "    {" << quoted(r.name) << ", " << r.value << ", " << (ends_list(r) ? "true" : "false") << ", "
        << r.tokens.size() << ", " << tokens_of(set, r) << ", " << quoted(r.pops) << "},\n";
    }
    o << "};\n";
  }
  o << "const SubopTable " << s << "_tables[] = {\n";
  for (unsigned k = 0; k < set.table_names.size(); k++) {
    const auto& rows = set.subs.at(set.table_names[k]);
    int by_value[256];
    for (int& v : by_value) v = -1;
    for (size_t i = 0; i < rows.size(); i++) by_value[rows[i].value] = (int)i;
    o << "    {" << quoted(set.table_names[k]) << ", " << rows[0].mask << ", " << s << "_sub" << k << ", "
      << rows.size() << ", {";
    for (int v : by_value) o << v << ",";
    o << "}},\n";
  }
  o << "};\n";
  o << "const OpcodeRow " << s << "_opcodes[256] = {\n";
  for (const Row& r : set.opcodes) {
    if (r.name.empty()) {
      o << "    {nullptr, 0, 0, {}, \"\"},\n";
      continue;
    }
    ends_list(r);  // the letters are checked
    check_confidence(r);
    o << "    {" << quoted(r.name) << ", " << r.base << ", " << r.tokens.size() << ", " << tokens_of(set, r) << ", "
      << quoted(r.pops) << "},\n";
  }
  o << "};\n";
  o << "const InstructionSet " << s << "_set = {" << (set.stack ? "true" : "false") << ", " << s << "_opcodes, " << s
    << "_tables, " << set.table_names.size() << "};\n\n";
  return o.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: kv-script-tables OUT.inc TABLE_DIR\n");
    return 2;
  }
  std::string out;
  try {
    // The file lies in the build directory: it names itself by a plain name,
    // so that no path of the build gets into the programs (the sanitizers
    // keep the file of every table they watch).
    out = "// Made at build time from src/scripts/tables/*.tsv by kv-script-tables.\n"
          "#line 4 \"script_tables.inc\"\n\n";
    for (const char* name : {"gen34", "gen5", "gen6", "gen7"}) {
      Set set;
      set.name = name;
      set.stack = name[3] == '6' || name[3] == '7';
      read_set(set, argv[2]);
      out += emit(set);
    }
  } catch (const Fault& f) {
    fprintf(stderr, "kv-script-tables: %s\n", f.what.c_str());
    return 1;
  }
  // Written whole or not at all: a failed run leaves no half table behind.
  const std::string tmp = std::string(argv[1]) + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << out;
    if (!f.good()) {
      fprintf(stderr, "kv-script-tables: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  if (rename(tmp.c_str(), argv[1]) != 0) {
    fprintf(stderr, "kv-script-tables: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
