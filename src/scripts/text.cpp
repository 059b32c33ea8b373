// Texts inside scripts: where a text ends, and its bytes as UTF-8 with
// placeholders for the escapes and for bytes that are no character, and
// back. A text runs up to a 0x00 byte; 0xFF starts an escape whose code
// byte follows. Codes 1, 2, 3 and 8 take nothing more, code 10 of the stack
// generations (6, 7) takes 14 more bytes (the escape written four times, two
// 32-bit values in its words), every other code one 16-bit argument. A 0x00
// inside an escape does not end the text.
//
// The placeholder form maps back to the same bytes exactly: every
// placeholder names its bytes, and a character stands for a byte (or, in
// Japanese, a pair) only when the game's characters give that character to
// no other code.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <unordered_map>

#include "gamedata/view.h"
#include "scripts/script.h"
#include "viewers/dat.h"
#include "viewers/language.h"

struct Charset {
  int code = CODE_COMMON;        // language code
  const void* source = nullptr;  // the datafile table it was made from
  bool pairs = false;            // Japanese: bytes above 0x7F lead a pair
  // The character of each code (a byte, or lead * 256 + trail), kept only
  // where it is printable and no other code has it.
  std::unordered_map<uint32_t, uint32_t> chars;
  std::unordered_map<uint32_t, uint32_t> codes;  // and the way back
};

namespace {

// The escape codes that take no argument.
bool bare_code(unsigned c) { return c == 1 || c == 2 || c == 3 || c == 8; }

// Characters a translator can see and type: no control character, no blank
// that looks like another, no surrogate, no replacement character.
bool printable(uint32_t u) {
  if (u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0xA0) || u == 0xAD) return false;
  if (u >= 0xD800 && u <= 0xDFFF) return false;
  return u != 0xFFFD && u != 0xFEFF && u <= 0xFFFF;
}

void build(Charset& cs, int code) {
  cs = Charset();
  cs.code = code;
  cs.pairs = code == CODE_JAPANESE;
  std::unordered_map<uint32_t, uint32_t> table;  // game code -> character, the first pair wins
  if (code != CODE_HEBREW) {
    long size = 0;
    const uint8_t* t = code >= 0 && code < KV_DAT_TABLES ? (const uint8_t*)dat_entry(code, &size) : nullptr;
    cs.source = t;
    for (long k = 0; t && k + 3 < size; k += 4) {
      uint32_t from = t[k] | t[k + 1] << 8, to = t[k + 2] | t[k + 3] << 8;
      table.emplace(from, to);
    }
  }
  // Candidates: every byte below 0x80 (and above it but in Japanese), by
  // the table where it names the byte, else the byte itself (as object
  // names are converted); the pairs the Japanese table names; Hebrew's
  // letters by its rule.
  std::unordered_map<uint32_t, uint32_t> candidates;
  for (uint32_t b = 1; b < 0xFF; b++) {
    if (cs.pairs && b >= 0x80) continue;
    uint32_t u;
    if (code == CODE_HEBREW) {
      if (b > 0x9A) continue;  // 0x80 to 0x9A are the letters
      u = b >= 0x80 ? b + 0x550 : b;
    } else {
      auto it = table.find(b);
      u = it == table.end() ? b : it->second;
    }
    candidates[b] = u;
  }
  if (cs.pairs)
    for (const auto& [from, to] : table)
      if (from >= 0x8000 && from < 0xFF00 && (from & 0xFF) != 0 && (from & 0xFF) != 0xFF)
        candidates[from] = to;
  // '{' stands for the byte 0x7B alone, as "{{".
  candidates.erase('{');
  for (auto it = candidates.begin(); it != candidates.end();)
    it = it->second == '{' ? candidates.erase(it) : std::next(it);
  std::unordered_map<uint32_t, int> uses;
  for (const auto& [from, to] : candidates)
    if (printable(to)) uses[to]++;
  for (const auto& [from, to] : candidates)
    if (printable(to) && uses[to] == 1) {
      cs.chars[from] = to;
      cs.codes[to] = from;
    }
}

void put_utf8(std::string& s, uint32_t c) {
  if (c < 0x80) {
    s += (char)c;
  } else if (c < 0x800) {
    s += (char)(0xC0 | (c >> 6));
    s += (char)(0x80 | (c & 0x3F));
  } else {
    s += (char)(0xE0 | (c >> 12));
    s += (char)(0x80 | ((c >> 6) & 0x3F));
    s += (char)(0x80 | (c & 0x3F));
  }
}

void put_byte(std::string& s, unsigned b) {
  char buf[16];
  snprintf(buf, sizeof buf, "{byte:0x%02X}", b);
  s += buf;
}

unsigned word_at(const uint8_t* p) { return p[0] | p[1] << 8; }

// Reads an unsigned number (decimal, or hex after 0x) that ends the text;
// false when it is none or above `max`.
bool parse_number(const std::string& s, uint32_t max, uint32_t* out) {
  if (s.empty()) return false;
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  uint64_t v = 0;
  for (size_t i = hex ? 2 : 0; i < s.size(); i++) {
    int d;
    char c = s[i];
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = v * (hex ? 16 : 10) + (uint64_t)d;
    if (v > max) return false;
  }
  *out = (uint32_t)v;
  return true;
}

// The next UTF-8 character of s at *i; false for bytes that are no UTF-8.
bool next_utf8(const std::string& s, size_t* i, uint32_t* out) {
  const uint8_t* p = (const uint8_t*)s.data() + *i;
  const size_t left = s.size() - *i;
  uint32_t c = p[0];
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || n > left) return false;
  if (n > 1) c &= 0xFF >> (n + 1);
  for (size_t k = 1; k < n; k++) {
    if ((p[k] & 0xC0) != 0x80) return false;
    c = c << 6 | (p[k] & 0x3F);
  }
  static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  *i += n;
  *out = c;
  return true;
}

}  // namespace

const Charset& charset_for(int language) {
  static Charset sets[8];
  static bool made[8];
  const int code = lang_code(language);
  Charset& cs = sets[code & 7];
  long size = 0;
  const void* source = code != CODE_HEBREW && code < KV_DAT_TABLES ? dat_entry(code, &size) : nullptr;
  // Made again once another datafile (or the first) is loaded.
  if (!made[code & 7] || cs.source != source) {
    build(cs, code);
    made[code & 7] = true;
  }
  return cs;
}

VarRef var_ref(uint16_t w) {
  VarRef v;
  if (w & 0x8000) {
    v.kind = VAR_BIT;
    v.number = (uint16_t)(w & 0x7FFF);
  } else if (w & 0x4000) {
    v.kind = VAR_LOCAL;
    v.number = (uint16_t)(w & 0x3FFF);
  } else {
    v.kind = VAR_GLOBAL;
    v.number = w;
  }
  return v;
}

std::string var_name(const VarRef& v) {
  char buf[16];
  snprintf(buf, sizeof buf, "%c%u", v.kind == VAR_BIT ? 'b' : v.kind == VAR_LOCAL ? 'l' : 'g', (unsigned)v.number);
  return buf;
}

std::string var_name(uint16_t w) { return var_name(var_ref(w)); }

bool var_word(const std::string& name, uint16_t* word) {
  if (name.size() < 2) return false;
  const char c = name[0];
  uint32_t n;
  // A leading zero would name the same variable twice.
  if ((name[1] == '0' && name.size() > 2) || name[1] < '0' || name[1] > '9') return false;
  if (c == 'b' && parse_number(name.substr(1), 0x7FFF, &n)) {
    *word = (uint16_t)(0x8000 | n);
    return true;
  }
  if (c == 'l' && parse_number(name.substr(1), 0x3FFF, &n)) {
    *word = (uint16_t)(0x4000 | n);
    return true;
  }
  if (c == 'g' && parse_number(name.substr(1), 0x3FFF, &n)) {
    *word = (uint16_t)n;
    return true;
  }
  return false;
}

long text_extent(const uint8_t* p, size_t n, int generation) {
  size_t i = 0;
  while (i < n) {
    const uint8_t b = p[i];
    if (b == 0) return (long)i;
    if (b != 0xFF) {
      i++;
      continue;
    }
    if (i + 1 >= n) return -1;
    const unsigned c = p[i + 1];
    size_t size = bare_code(c) ? 2 : c == 0x0A && generation >= 6 ? 16 : 4;
    if (i + size > n) return -1;
    i += size;
  }
  return -1;
}

std::string text_placeholders(const uint8_t* p, size_t n, int generation, const Charset& cs) {
  std::string s;
  s.reserve(n + n / 4);
  size_t i = 0;
  while (i < n) {
    const uint8_t b = p[i];
    if (b == 0xFF && i + 1 < n) {
      const unsigned c = p[i + 1];
      const char* bare = c == 1 ? "{newline}" : c == 2 ? "{keep}" : c == 3 ? "{wait}" : nullptr;
      if (bare) {
        s += bare;
        i += 2;
        continue;
      }
      char buf[64];
      if (c == 8) {
        s += "{escape:0x08}";
        i += 2;
        continue;
      }
      if (c == 0x0A && generation >= 6) {
        // The escape written four times; the markers must all be there for
        // the two values to stand for it.
        if (i + 16 <= n && p[i + 4] == 0xFF && p[i + 5] == 0x0A && p[i + 8] == 0xFF && p[i + 9] == 0x0A &&
            p[i + 12] == 0xFF && p[i + 13] == 0x0A) {
          uint32_t pos = word_at(p + i + 2) | (uint32_t)word_at(p + i + 6) << 16;
          uint32_t size = word_at(p + i + 10) | (uint32_t)word_at(p + i + 14) << 16;
          snprintf(buf, sizeof buf, "{voice:%u:%u}", pos, size);
          s += buf;
          i += 16;
        } else {
          const size_t end = i + 16 < n ? i + 16 : n;
          for (; i < end; i++) put_byte(s, p[i]);
        }
        continue;
      }
      if (i + 4 > n) {
        for (; i < n; i++) put_byte(s, p[i]);
        continue;
      }
      const unsigned w = word_at(p + i + 2);
      const char* var = c == 4 ? "int" : c == 5 ? "verb" : c == 6 ? "name" : c == 7 ? "string" : nullptr;
      const char* value = c == 9 ? "talk" : c == 0x0C ? "colour" : c == 0x0E ? "charset" : nullptr;
      if (var)
        snprintf(buf, sizeof buf, "{%s:%s}", var, var_name((uint16_t)w).c_str());
      else if (value)
        snprintf(buf, sizeof buf, "{%s:%u}", value, w);
      else
        snprintf(buf, sizeof buf, "{escape:0x%02X:0x%04X}", c, w);
      s += buf;
      i += 4;
      continue;
    }
    if (b == '{') {
      s += "{{";
      i++;
      continue;
    }
    if (cs.pairs && b >= 0x80 && i + 1 < n) {
      auto it = cs.chars.find((uint32_t)b << 8 | p[i + 1]);
      if (it != cs.chars.end()) {
        put_utf8(s, it->second);
        i += 2;
        continue;
      }
    }
    auto it = cs.chars.find(b);
    if (it != cs.chars.end())
      put_utf8(s, it->second);
    else
      put_byte(s, b);
    i++;
  }
  return s;
}

bool text_from_placeholders(const std::string& s, int generation, const Charset& cs,
                            std::vector<uint8_t>& out, std::string* error) {
  auto fault = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  auto put_word = [&](uint32_t w) {
    out.push_back((uint8_t)w);
    out.push_back((uint8_t)(w >> 8));
  };
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '{' && i + 1 < s.size() && s[i + 1] == '{') {
      out.push_back('{');
      i += 2;
      continue;
    }
    if (s[i] == '{') {
      size_t close = s.find('}', i);
      if (close == std::string::npos) return fault("a placeholder without its '}'");
      const std::string whole = s.substr(i, close + 1 - i);
      std::vector<std::string> part;
      size_t from = i + 1;
      for (;;) {
        size_t colon = s.find(':', from);
        if (colon == std::string::npos || colon > close) {
          part.push_back(s.substr(from, close - from));
          break;
        }
        part.push_back(s.substr(from, colon - from));
        from = colon + 1;
      }
      i = close + 1;
      const std::string& name = part[0];
      uint32_t a = 0, b = 0;
      uint16_t var = 0;
      if (part.size() == 1 && (name == "newline" || name == "keep" || name == "wait")) {
        out.push_back(0xFF);
        out.push_back(name == "newline" ? 1 : name == "keep" ? 2 : 3);
      } else if (part.size() == 2 && (name == "int" || name == "verb" || name == "name" || name == "string")) {
        if (!var_word(part[1], &var)) return fault(whole + ": \"" + part[1] + "\" is no variable");
        out.push_back(0xFF);
        out.push_back(name == "int" ? 4 : name == "verb" ? 5 : name == "name" ? 6 : 7);
        put_word(var);
      } else if (part.size() == 2 && (name == "talk" || name == "colour" || name == "charset")) {
        if (!parse_number(part[1], 0xFFFF, &a)) return fault(whole + ": \"" + part[1] + "\" is no number from 0 to 65535");
        out.push_back(0xFF);
        out.push_back(name == "talk" ? 9 : name == "colour" ? 0x0C : 0x0E);
        put_word(a);
      } else if (part.size() == 3 && name == "voice" && generation >= 6) {
        if (!parse_number(part[1], 0xFFFFFFFFu, &a) || !parse_number(part[2], 0xFFFFFFFFu, &b))
          return fault(whole + ": two numbers expected");
        for (uint32_t w : {a & 0xFFFF, a >> 16, b & 0xFFFF, b >> 16}) {
          out.push_back(0xFF);
          out.push_back(0x0A);
          put_word(w);
        }
      } else if (name == "escape" && (part.size() == 2 || part.size() == 3)) {
        if (!parse_number(part[1], 0xFF, &a)) return fault(whole + ": \"" + part[1] + "\" is no escape code");
        const bool voice = a == 0x0A && generation >= 6;
        if (voice || bare_code(a) != (part.size() == 2))
          return fault(whole + ": escape code " + part[1] + (voice ? " is {voice:POS:SIZE}" : bare_code(a) ? " takes no argument" : " takes a 16-bit argument"));
        out.push_back(0xFF);
        out.push_back((uint8_t)a);
        if (part.size() == 3) {
          if (!parse_number(part[2], 0xFFFF, &b)) return fault(whole + ": \"" + part[2] + "\" is no 16-bit value");
          put_word(b);
        }
      } else if (name == "byte" && part.size() == 2) {
        if (!parse_number(part[1], 0xFF, &a)) return fault(whole + ": \"" + part[1] + "\" is no byte");
        out.push_back((uint8_t)a);
      } else {
        return fault("unknown placeholder " + whole);
      }
      continue;
    }
    uint32_t u;
    const size_t at = i;
    if (!next_utf8(s, &i, &u)) return fault("bytes that are no UTF-8 at " + std::to_string(at));
    auto it = cs.codes.find(u);
    if (it == cs.codes.end()) {
      char buf[64];
      snprintf(buf, sizeof buf, "U+%04X is no character of the game", u);
      return fault(buf);
    }
    if (it->second > 0xFF) out.push_back((uint8_t)(it->second >> 8));
    out.push_back((uint8_t)it->second);
  }
  return true;
}

std::vector<TextRun> placeholder_runs(const std::string& form) {
  std::vector<TextRun> runs;
  auto add = [&](size_t start, size_t end, bool placeholder) {
    if (end == start) return;
    if (!runs.empty() && !runs.back().placeholder && !placeholder) {
      runs.back().length += (uint32_t)(end - start);
      return;
    }
    runs.push_back({(uint32_t)start, (uint32_t)(end - start), placeholder});
  };
  size_t i = 0, words = 0;  // words: where the current run of words began
  while (i < form.size()) {
    if (form[i] != '{') {
      i++;
      continue;
    }
    if (i + 1 < form.size() && form[i + 1] == '{') {
      i += 2;
      continue;
    }
    const size_t close = form.find('}', i);
    if (close == std::string::npos) break;
    add(words, i, false);
    add(i, close + 1, true);
    i = words = close + 1;
  }
  add(words, form.size(), false);
  return runs;
}
