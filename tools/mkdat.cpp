// korvane-mkdat: builds the datafile korvane.dat that the program loads at
// start-up.
//
//   korvane-mkdat OUT --font-list LIST --hex UNIFONT.hex [--cjk-hex JP.hex] T0 T1 T2 T3 T4
//
// Entries 0 to 4 are the language tables T0..T4 (text files of "CODE UNICODE"
// lines, hexadecimal, '#' starts a comment), stored as pairs of 16-bit
// little-endian values. Entry 5 is a one-bit-per-pixel Unicode font made from
// GNU Unifont glyphs: every character the tables produce, every range of the
// font list, and nothing else but the fillers between close characters.
// Glyphs of the CJK ideograph blocks come from the Japanese variant of Unifont
// when one is given, so kanji look as a Japanese reader expects.
//
// The datafile is written unpacked in Allegro's format: "slh." "ALL." count,
// then per object its type, stored size, original size and data, all
// big-endian.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

struct Glyph {
  unsigned w = 0, h = 0;
  Bytes rows;  // h rows of (w + 7) / 8 bytes, most significant bit left
};

bool fail(const char* what, const std::string& name) {
  fprintf(stderr, "korvane-mkdat: %s %s: %s\n", what, name.c_str(), errno ? strerror(errno) : "bad data");
  return false;
}

// Calls fn(line, lineno) for every line of the text file at path, a '#'
// and what follows it cut off. Stops with false when fn refuses a line.
template <typename Fn>
bool for_each_line(const std::string& path, Fn fn) {
  errno = 0;
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return fail("cannot read", path);
  char line[512];
  unsigned lineno = 0;
  bool ok = true;
  while (ok && fgets(line, sizeof line, f)) {
    lineno++;
    char* hash = strchr(line, '#');
    if (hash) *hash = 0;
    ok = fn(line, lineno);
  }
  fclose(f);
  return ok;
}

// Reads "CODE UNICODE" pairs in file order.
bool read_table(const std::string& path, std::vector<std::pair<unsigned, unsigned>>& out) {
  return for_each_line(path, [&](const char* line, unsigned lineno) {
    unsigned code, uni;
    char extra;
    int n = sscanf(line, "%x %x %c", &code, &uni, &extra);
    if (n <= 0) return true;  // blank or comment line
    if (n != 2 || code > 0xFFFF || uni > 0xFFFF || uni == 0) {
      fprintf(stderr, "korvane-mkdat: %s:%u: expected two 16-bit hexadecimal values\n", path.c_str(), lineno);
      return false;
    }
    out.push_back({code, uni});
    return true;
  });
}

// Reads "FIRST-LAST" or "CODE" lines (hexadecimal) into the character set.
bool read_font_list(const std::string& path, std::set<unsigned>& chars) {
  return for_each_line(path, [&](const char* line, unsigned lineno) {
    unsigned first, last;
    int n = sscanf(line, "%x-%x", &first, &last);
    if (n <= 0) return true;
    if (n == 1) last = first;
    if (first > last || last > 0xFFFF || first == 0) {
      fprintf(stderr, "korvane-mkdat: %s:%u: bad range\n", path.c_str(), lineno);
      return false;
    }
    for (unsigned c = first; c <= last; c++) chars.insert(c);
    return true;
  });
}

int hexval(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads a Unifont .hex file: "CODE:HEXDIGITS", 32 digits for an 8x16 glyph,
// 64 for a 16x16 one. Only the Basic Multilingual Plane is kept.
bool read_hex(const std::string& path, std::map<unsigned, Glyph>& glyphs,
              bool (*keep)(unsigned) = nullptr) {
  errno = 0;
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return fail("cannot read", path);
  char line[512];
  while (fgets(line, sizeof line, f)) {
    char* colon = strchr(line, ':');
    if (!colon) continue;
    *colon = 0;
    char* end;
    unsigned long code = strtoul(line, &end, 16);
    if (*end || code > 0xFFFF) continue;
    if (keep && !keep((unsigned)code)) continue;
    const char* digits = colon + 1;
    size_t len = strcspn(digits, "\r\n");
    if (len != 32 && len != 64) continue;
    Glyph g;
    g.w = len == 32 ? 8 : 16;
    g.h = 16;
    bool ok = true;
    for (size_t i = 0; i < len; i += 2) {
      int hi = hexval(digits[i]), lo = hexval(digits[i + 1]);
      if (hi < 0 || lo < 0) ok = false;
      g.rows.push_back((uint8_t)(hi * 16 + lo));
    }
    if (ok) glyphs[(unsigned)code] = g;
  }
  fclose(f);
  return true;
}

bool cjk_ideograph(unsigned c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

// Drawn for a character the source font lacks: an 8x16 hollow box.
Glyph box_glyph() {
  Glyph g;
  g.w = 8;
  g.h = 16;
  g.rows.assign(16, 0x81);
  g.rows[1] = g.rows[14] = 0xFF;
  g.rows[0] = g.rows[15] = 0;
  return g;
}

void put_be16(Bytes& b, unsigned v) {
  b.push_back((uint8_t)(v >> 8));
  b.push_back((uint8_t)v);
}
void put_be32(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; i--) b.push_back((uint8_t)(v >> (8 * i)));
}

// Characters closer than this are joined into one range; the codes between
// them get their glyphs too, which costs less than a range of their own.
constexpr unsigned RANGE_GAP = 32;

Bytes font_object(const std::set<unsigned>& chars, const std::map<unsigned, Glyph>& glyphs,
                  unsigned* ranges_out, unsigned* missing_out) {
  std::vector<std::pair<unsigned, unsigned>> ranges;
  for (unsigned c : chars) {
    if (!ranges.empty() && c - ranges.back().second <= RANGE_GAP)
      ranges.back().second = c;
    else
      ranges.push_back({c, c});
  }
  const Glyph box = box_glyph();
  Bytes b;
  put_be16(b, 0);  // the font height field 0 marks the ranged format
  put_be16(b, (unsigned)ranges.size());
  unsigned missing = 0;
  for (auto& r : ranges) {
    b.push_back(1);  // one bit per pixel
    put_be32(b, r.first);
    put_be32(b, r.second);
    for (unsigned c = r.first; c <= r.second; c++) {
      auto it = glyphs.find(c);
      const Glyph& g = it != glyphs.end() ? it->second : box;
      if (it == glyphs.end() && chars.count(c)) missing++;
      put_be16(b, g.w);
      put_be16(b, g.h);
      b.insert(b.end(), g.rows.begin(), g.rows.end());
    }
  }
  *ranges_out = (unsigned)ranges.size();
  *missing_out = missing;
  return b;
}

void put_object(Bytes& out, const char* type, const Bytes& body) {
  for (int i = 0; i < 4; i++) out.push_back((uint8_t)type[i]);
  put_be32(out, (uint32_t)body.size());
  put_be32(out, (uint32_t)body.size());
  out.insert(out.end(), body.begin(), body.end());
}

int usage() {
  fprintf(stderr,
          "usage: korvane-mkdat OUT --font-list LIST --hex UNIFONT.hex [--cjk-hex JP.hex] "
          "TABLE0 TABLE1 TABLE2 TABLE3 TABLE4\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string out = argv[1], font_list, hex, cjk_hex;
  std::vector<std::string> tables;
  for (int i = 2; i < argc; i++) {
    std::string a = argv[i];
    if ((a == "--font-list" || a == "--hex" || a == "--cjk-hex") && i + 1 < argc) {
      std::string v = argv[++i];
      (a == "--font-list" ? font_list : a == "--hex" ? hex : cjk_hex) = v;
    } else if (a.rfind("--", 0) == 0) {
      return usage();
    } else {
      tables.push_back(a);
    }
  }
  if (tables.size() != 5 || font_list.empty() || hex.empty()) return usage();

  std::set<unsigned> chars;
  if (!read_font_list(font_list, chars)) return 1;
  Bytes datafile;
  for (char c : std::string("slh.ALL.")) datafile.push_back((uint8_t)c);
  put_be32(datafile, 6);
  for (const auto& t : tables) {
    std::vector<std::pair<unsigned, unsigned>> pairs;
    if (!read_table(t, pairs)) return 1;
    Bytes body;
    for (auto& p : pairs) {
      body.push_back((uint8_t)p.first);
      body.push_back((uint8_t)(p.first >> 8));
      body.push_back((uint8_t)p.second);
      body.push_back((uint8_t)(p.second >> 8));
      chars.insert(p.second);
    }
    put_object(datafile, "DATA", body);
  }

  std::map<unsigned, Glyph> glyphs;
  if (!read_hex(hex, glyphs)) return 1;
  if (!cjk_hex.empty() && !read_hex(cjk_hex, glyphs, cjk_ideograph)) return 1;
  unsigned nranges = 0, missing = 0;
  put_object(datafile, "FONT", font_object(chars, glyphs, &nranges, &missing));
  if (missing)
    fprintf(stderr, "korvane-mkdat: warning: %u characters have no glyph in %s; drawn as boxes\n",
            missing, hex.c_str());

  std::string tmp = out + ".tmp";
  errno = 0;
  FILE* f = fopen(tmp.c_str(), "wb");
  if (!f) return fail("cannot write", tmp) ? 0 : 1;
  bool ok = fwrite(datafile.data(), 1, datafile.size(), f) == datafile.size();
  ok = fclose(f) == 0 && ok;
  if (!ok || rename(tmp.c_str(), out.c_str()) != 0) {
    remove(tmp.c_str());
    return fail("cannot write", out) ? 0 : 1;
  }
  return 0;
}
