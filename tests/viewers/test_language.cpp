// Language conversion of object names: the table walk and the Hebrew rule on
// tables made here, then the real tables of korvane.dat.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamedata/view.h"
#include "rooms/room.h"
#include "viewers/dat.h"
#include "viewers/language.h"

namespace {

using U16 = std::vector<uint16_t>;

U16 result_of(const uint16_t* r) {
  U16 v;
  while (*r) v.push_back(*r++);
  return v;
}

// Bytes of a table: pairs of 16-bit little-endian values.
std::vector<uint8_t> table_bytes(const U16& values) {
  std::vector<uint8_t> b;
  for (uint16_t v : values) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
  }
  return b;
}

// Puts a datafile of made-up tables in place of the loaded one: entry `code`
// holds the given bytes (exactly sized, so a read past them trips the
// sanitizer), the other tables are empty.
class MadeTables : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = data;
    saved_lang = view.lang;
    for (auto& e : entries) e = DATAFILE{nullptr, DAT_DATA, 0, nullptr};
    entries[KV_DAT_FONT].type = DAT_FONT;
    entries[KV_DAT_ENTRIES] = DATAFILE{nullptr, DAT_END, 0, nullptr};
    data = entries;
  }
  void TearDown() override {
    data = saved;
    view.lang = saved_lang;
  }
  void set_table(int code, const std::vector<uint8_t>& bytes) {
    storage[code] = bytes;
    entries[code].dat = storage[code].empty() ? nullptr : storage[code].data();
    entries[code].size = (long)bytes.size();
  }
  DATAFILE entries[KV_DAT_ENTRIES + 1];
  std::vector<uint8_t> storage[KV_DAT_TABLES];
  DATAFILE* saved = nullptr;
  int saved_lang = 0;
};

struct WalkCase {
  const char* what;
  int code;
  U16 table;
  std::string text;
  U16 expected;
};

TEST_F(MadeTables, TableWalk) {
  const WalkCase cases[] = {
      {"empty table leaves codes", CODE_COMMON, {}, "a\x82z", {'a', 0x82, 'z'}},
      {"empty text", CODE_COMMON, {0x41, 0x42}, "", {}},
      {"byte mapped", CODE_FRENCH, {0x82, 0xE9}, "caf\x82", {'c', 'a', 'f', 0xE9}},
      {"bytes below 0x80 are looked up too", CODE_GERMAN, {0x5B, 0xC4}, "[x", {0xC4, 'x'}},
      {"first pair of a code wins", CODE_COMMON, {0x41, 0x100, 0x41, 0x200}, "A", {0x100}},
      {"replacement values are not codes", CODE_COMMON, {0x10, 0x41, 0x41, 0x5A}, "A", {0x5A}},
      {"unmatched code unchanged", CODE_SPANISH_ITALIAN, {0x80, 0xC7}, "\xA8", {0xA8}},
      {"Japanese pair is one code", CODE_JAPANESE, {0x82A0, 0x3042}, "\x82\xA0", {0x3042}},
      {"Japanese after ASCII", CODE_JAPANESE, {0x82A0, 0x3042}, "A\x82\xA0", {'A', 0x3042}},
      {"Japanese unmatched pair kept whole", CODE_JAPANESE, {}, "\x88\x9F", {0x889F}},
      {"Japanese lead byte last pairs with the end", CODE_JAPANESE, {}, "ab\x81", {'a', 'b', 0x8100}},
      {"high byte pairs only in Japanese", CODE_COMMON, {0x82A0, 0x3042}, "\x82\xA0", {0x82, 0xA0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_table(c.code, table_bytes(c.table));
    EXPECT_EQ(result_of(lang_to_uni(c.text.c_str(), c.code)), c.expected);
    EXPECT_EQ(tsize, c.table.size());
    set_table(c.code, {});
  }
}

TEST_F(MadeTables, TableCutInsideAPairIsReadNoFurther) {
  // Three values: the third is a code without a replacement. Reading it as a
  // pair would read past the table.
  set_table(CODE_COMMON, table_bytes({0x41, 0x42, 0x43}));
  EXPECT_EQ(result_of(lang_to_uni("AC", CODE_COMMON)), (U16{0x42, 0x43}));
  EXPECT_EQ(tsize, 3u);
}

TEST_F(MadeTables, HebrewRuleReadsNoTable) {
  set_table(CODE_COMMON, table_bytes({0x41, 0x5A, 0x80, 0x20AC}));
  lang_to_uni("A", CODE_COMMON);
  const uint16_t* table_before = LangTable;
  unsigned size_before = tsize;
  view.lang = LANG_HEBREW;
  EXPECT_EQ(result_of(LangToUni("\x80\x9A" "A\xFF ")), (U16{0x05D0, 0x05EA, 'A', 0x064F, ' '}));
  EXPECT_EQ(LangTable, table_before);
  EXPECT_EQ(tsize, size_before);
}

TEST_F(MadeTables, MenuChoiceSelectsTheTable) {
  // Spanish and Italian share one table.
  const struct {
    int language;
    int code;
  } cases[] = {{LANG_COMMON, 0}, {LANG_FRENCH, 1}, {LANG_GERMAN, 2}, {LANG_SPANISH, 3},
               {LANG_ITALIAN, 3}, {LANG_JAPANESE, 4}, {LANG_HEBREW, 7}, {99, 0}};
  for (int code = 0; code < KV_DAT_TABLES; code++)
    set_table(code, table_bytes({'x', (uint16_t)('0' + code)}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    EXPECT_EQ(lang_code(c.language), c.code);
    view.lang = c.language;
    uint16_t expected = c.code == CODE_HEBREW ? 'x' : (uint16_t)('0' + c.code);
    EXPECT_EQ(LangToUni("x")[0], expected);
  }
}

TEST_F(MadeTables, NoDatafileLeavesCodes) {
  data = nullptr;
  EXPECT_EQ(result_of(lang_to_uni("\x82!", CODE_FRENCH)), (U16{0x82, '!'}));
  EXPECT_EQ(tsize, 0u);
}

TEST_F(MadeTables, TextIsReadUpToItsField) {
  // A name field of 80 bytes without a terminator: 79 bytes are converted.
  char name[80];
  memset(name, 'n', sizeof name);
  EXPECT_EQ(result_of(lang_to_uni(name, CODE_COMMON)).size(), 79u);
  EXPECT_EQ(result_of(lang_to_uni(name, CODE_HEBREW)).size(), 79u);
  name[78] = '\x82';  // a Japanese lead byte at the last place pairs with the end
  EXPECT_EQ(result_of(lang_to_uni(name, CODE_JAPANESE)).back(), 0x8200);
}

TEST(LanguageNames, CommandLineNames) {
  const struct {
    const char* name;
    int language;
  } cases[] = {{"common", LANG_COMMON},   {"french", LANG_FRENCH},     {"german", LANG_GERMAN},
               {"spanish", LANG_SPANISH}, {"Italian", LANG_ITALIAN},   {"JAPANESE", LANG_JAPANESE},
               {"hebrew", LANG_HEBREW},   {"klingon", -1},             {"", -1}};
  for (const auto& c : cases) EXPECT_EQ(lang_from_name(c.name), c.language) << c.name;
}

TEST(LanguageUtf8, EncodesAndCutsAtWholeCharacters) {
  const uint16_t text[] = {'A', 0xE9, 0x05D0, 0x3042, 0};
  char out[16];
  EXPECT_EQ(uni_to_utf8(text, out, sizeof out), 8u);
  EXPECT_STREQ(out, "A\xC3\xA9\xD7\x90\xE3\x81\x82");
  // Room for "A", e-acute and the terminator only: the Hebrew letter would be cut.
  char small[5];
  EXPECT_EQ(uni_to_utf8(text, small, sizeof small), 3u);
  EXPECT_STREQ(small, "A\xC3\xA9");
  // A half-width katakana byte pairs with the next byte into a code in the
  // surrogate range: the output stays valid UTF-8. Its neighbours do not
  // change.
  const uint16_t japanese[] = {0xD7FF, 0xD841, 0xDFFF, 0xE000, 0};
  EXPECT_EQ(uni_to_utf8(japanese, out, sizeof out), 12u);
  EXPECT_STREQ(out, "\xED\x9F\xBF\xEF\xBF\xBD\xEF\xBF\xBD\xEE\x80\x80");
}

// The tables as built into korvane.dat.
class RealTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(load_datafile_once(), 0) << "korvane.dat not found"; }
  void TearDown() override { view.lang = LANG_COMMON; }
};

TEST_F(RealTables, LettersOfEachLanguage) {
  const struct {
    int language;
    const char* text;
    const char* utf8;
  } cases[] = {
      {LANG_COMMON, "caf\x82 \x9A\xE1", "caf\xC3\xA9 \xC3\x9C\xC3\x9F"},
      {LANG_COMMON, "\xB7\xC9", "\xE2\x95\x96\xE2\x95\x94"},  // box drawing in code page 437
      {LANG_FRENCH, "\xB7le \x8A\x87\x93", "\xC3\x80le \xC3\xA8\xC3\xA7\xC3\xB4"},
      {LANG_FRENCH, "\xD2\xD4\xEA", "\xC3\x8A\xC3\x88\xC3\x9B"},
      {LANG_GERMAN, "Schl\x81ssel f\x81r \x8E\x99\xE1", "Schl\xC3\xBCssel f\xC3\xBCr \xC3\x84\xC3\x96\xC3\x9F"},
      {LANG_SPANISH, "\xA8\xA4\xA5\xB5\xE0\xE9", "\xC2\xBF\xC3\xB1\xC3\x91\xC3\x81\xC3\x93\xC3\x9A"},
      {LANG_ITALIAN, "\xB7\xD4\xDE\xE3\xEB", "\xC3\x80\xC3\x88\xC3\x8C\xC3\x92\xC3\x99"},
      {LANG_JAPANESE, "\x82\xA0\x88\x9F", "\xE3\x81\x82\xE4\xBA\x9C"},
      {LANG_JAPANESE, "\x83\x4C\x81\x5B(1)", "\xE3\x82\xAD\xE3\x83\xBC(1)"},
      {LANG_HEBREW, "\x80\x81\x82 2", "\xD7\x90\xD7\x91\xD7\x92 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    view.lang = c.language;
    char out[256];
    uni_to_utf8(LangToUni(c.text), out, sizeof out);
    EXPECT_STREQ(out, c.utf8);
  }
}

TEST_F(RealTables, TablesCoverTheUpperHalf) {
  // Every byte 0x80-0xFF of the European tables has a character of its own,
  // and Allegro's own conversion gives the same UTF-8 as the window will show.
  for (int language : {LANG_COMMON, LANG_FRENCH, LANG_GERMAN, LANG_SPANISH}) {
    view.lang = language;
    for (unsigned b = 0x80; b <= 0xFF; b++) {
      char text[2] = {(char)b, 0};
      uint16_t* u = LangToUni(text);
      EXPECT_NE(u[0], b) << language << " " << b;
      char mine[16], theirs[16];
      uni_to_utf8(u, mine, sizeof mine);
      uconvert((const char*)u, U_UNICODE, theirs, U_UTF8, sizeof theirs);
      EXPECT_STREQ(mine, theirs);
    }
  }
}

TEST_F(RealTables, ObjectNamesRewrittenInPlace) {
  const uint32_t saved = room.numobjs;
  room.numobjs = 3;
  memset(room.objs[0].name, 0x80, 79);  // 79 alefs: 158 bytes of UTF-8
  room.objs[0].name[79] = 0;
  snprintf(room.objs[1].name, NAME_SIZE, "door 2");
  snprintf(room.objs[2].name, NAME_SIZE, "\x82\x9A\x82");
  snprintf(room.objs[3].name, NAME_SIZE, "\x80 beyond the count");
  view.lang = LANG_HEBREW;
  convert_object_names();
  // Cut to 39 letters: a 40th would not leave room for the terminator.
  std::string alefs;
  for (int i = 0; i < 39; i++) alefs += "\xD7\x90";
  EXPECT_EQ(std::string(room.objs[0].name), alefs);
  EXPECT_STREQ(room.objs[1].name, "door 2");
  EXPECT_STREQ(room.objs[2].name, "\xD7\x92\xD7\xAA\xD7\x92");
  EXPECT_STREQ(room.objs[3].name, "\x80 beyond the count");
  room.numobjs = saved;
}

}  // namespace
