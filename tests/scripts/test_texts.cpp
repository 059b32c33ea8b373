// Texts inside scripts: their placeholders, the way back to the very same
// bytes, the forms that name no bytes, and variable names.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gamedata/view.h"
#include "scripts/script.h"
#include "viewers/dat.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::string shown(const Bytes& b, int generation, int language = LANG_COMMON) {
  return text_placeholders(b.data(), b.size(), generation, charset_for(language));
}

Bytes back(const std::string& s, int generation, int language = LANG_COMMON, std::string* why = nullptr) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(text_from_placeholders(s, generation, charset_for(language), out, &error)) << s << ": " << error;
  if (why) *why = error;
  return out;
}

class Texts : public ::testing::Test {
 protected:
  // The language tables of korvane.dat give the characters above 0x7F.
  void SetUp() override { ASSERT_EQ(load_datafile_once(), 0); }
};

struct Form {
  int generation;
  Bytes bytes;
  std::string text;
};

TEST_F(Texts, EachEscapeHasItsPlaceholder) {
  const Form cases[] = {
      {3, {'H', 'i', 0xFF, 0x01, 'x'}, "Hi{newline}x"},
      {3, {0xFF, 0x02, 0xFF, 0x03}, "{keep}{wait}"},
      {3, {0xFF, 0x04, 0x0C, 0x00}, "{int:g12}"},
      {6, {0xFF, 0x05, 0x05, 0x40}, "{verb:l5}"},
      {6, {0xFF, 0x06, 0x03, 0x80}, "{name:b3}"},
      {3, {0xFF, 0x07, 0x09, 0x00}, "{string:g9}"},
      {3, {0xFF, 0x08}, "{escape:0x08}"},
      {6, {0xFF, 0x09, 0x02, 0x00}, "{talk:2}"},
      {7, {0xFF, 0x0A, 0x34, 0x12, 0xFF, 0x0A, 0x01, 0x00, 0xFF, 0x0A, 0x20, 0x00, 0xFF, 0x0A, 0x00, 0x00},
       "{voice:70196:32}"},
      {3, {0xFF, 0x0A, 0x05, 0x00}, "{escape:0x0A:0x0005}"},
      {3, {0xFF, 0x0C, 0x04, 0x00}, "{colour:4}"},
      {5, {0xFF, 0x0D, 0x02, 0x01}, "{escape:0x0D:0x0102}"},
      {6, {0xFF, 0x0E, 0x01, 0x00}, "{charset:1}"},
      {6, {0xFF, 0x20, 0xFF, 0xFF}, "{escape:0x20:0xFFFF}"},
      {3, {0x10, 0x7F, 0x00}, "{byte:0x10}{byte:0x7F}{byte:0x00}"},
      {3, {'{', 'a', '}'}, "{{a}"},
      // Code page 437 for the common language; bytes with no character
      // there keep their placeholder.
      {3, {0x82, 'l', 0x8A, 'v', 'e'}, "\xC3\xA9l\xC3\xA8ve"},
      // The four voice markers must all be there for the two values.
      {6, {0xFF, 0x0A, 1, 0, 0xFF, 0x0B, 2, 0, 0xFF, 0x0A, 3, 0, 0xFF, 0x0A, 4, 0},
       "{byte:0xFF}{byte:0x0A}{byte:0x01}{byte:0x00}{byte:0xFF}{byte:0x0B}{byte:0x02}{byte:0x00}"
       "{byte:0xFF}{byte:0x0A}{byte:0x03}{byte:0x00}{byte:0xFF}{byte:0x0A}{byte:0x04}{byte:0x00}"},
      // An escape cut by the end of the bytes.
      {6, {'a', 0xFF}, "a{byte:0xFF}"},
  };
  for (const Form& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shown(c.bytes, c.generation), c.text);
    EXPECT_EQ(back(c.text, c.generation), c.bytes);
  }
}

// Each game language reads bytes above 0x7F as its table (or Hebrew's rule)
// says; Japanese takes them in pairs.
TEST_F(Texts, TheGameLanguageChoosesTheCharacters) {
  const Bytes pair = {0x82, 0xA0, 0x82, 0xA2};
  EXPECT_EQ(shown(pair, 6, LANG_JAPANESE), "\xE3\x81\x82\xE3\x81\x84");  // あい
  EXPECT_EQ(shown(pair, 6, LANG_COMMON), "\xC3\xA9\xC3\xA1\xC3\xA9\xC3\xB3");
  EXPECT_EQ(shown(pair, 6, LANG_HEBREW), "\xD7\x92{byte:0xA0}\xD7\x92{byte:0xA2}");
  for (int language : {LANG_COMMON, LANG_FRENCH, LANG_GERMAN, LANG_SPANISH, LANG_JAPANESE, LANG_HEBREW})
    EXPECT_EQ(back(shown(pair, 6, language), 6, language), pair) << language;
}

// Whatever the bytes, their placeholder form gives them back, in every
// generation's escapes and every game language.
TEST_F(Texts, AnyBytesComeBackFromTheirPlaceholders) {
  std::mt19937 rng(1234);
  for (int generation : {3, 5, 6}) {
    for (int language : {LANG_COMMON, LANG_FRENCH, LANG_JAPANESE, LANG_HEBREW}) {
      for (int k = 0; k < 300; k++) {
        Bytes b(rng() % 40);
        for (auto& c : b) {
          // Mostly letters, often an escape's 0xFF, sometimes any byte.
          unsigned r = rng() % 10;
          c = (uint8_t)(r < 5 ? 'a' + rng() % 26 : r < 7 ? 0xFF : r == 7 ? rng() % 16 : rng() % 256);
        }
        const std::string s = shown(b, generation, language);
        ASSERT_EQ(back(s, generation, language), b) << s;
      }
    }
  }
}

TEST_F(Texts, FormsThatNameNoBytesAreRefused) {
  const struct {
    int generation;
    std::string text;
    std::string why;
  } cases[] = {
      {6, "{unknown}", "unknown placeholder {unknown}"},
      {6, "{newline", "a placeholder without its '}'"},
      {6, "{int:x5}", "{int:x5}: \"x5\" is no variable"},
      {6, "{int:g01}", "{int:g01}: \"g01\" is no variable"},
      {6, "{colour:70000}", "{colour:70000}: \"70000\" is no number from 0 to 65535"},
      {3, "{voice:1:2}", "unknown placeholder {voice:1:2}"},
      {6, "{escape:0x0A:0x0001}", "{escape:0x0A:0x0001}: escape code 0x0A is {voice:POS:SIZE}"},
      {6, "{escape:0x01:0x0002}", "{escape:0x01:0x0002}: escape code 0x01 takes no argument"},
      {6, "{escape:0x0B}", "{escape:0x0B}: escape code 0x0B takes a 16-bit argument"},
      {6, "{byte:0x100}", "{byte:0x100}: \"0x100\" is no byte"},
      {6, "a\nb", "U+000A is no character of the game"},
      {6, "\xE2\x82\xAC", "U+20AC is no character of the game"},
      {6, "\xC3", "bytes that are no UTF-8 at 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Bytes out;
    std::string why;
    EXPECT_FALSE(text_from_placeholders(c.text, c.generation, charset_for(LANG_COMMON), out, &why));
    EXPECT_EQ(why, c.why);
  }
}

// The runs of words and placeholders tile the form; "{{" is a word's, and
// so is a '{' that no '}' closes.
TEST(PlaceholderRuns, WordsAndPlaceholdersInTurn) {
  const struct {
    std::string form;
    std::vector<std::pair<std::string, bool>> runs;
  } cases[] = {
      {"", {}},
      {"Hi there", {{"Hi there", false}}},
      {"{wait}", {{"{wait}", true}}},
      {"a{newline}{int:g12}b", {{"a", false}, {"{newline}", true}, {"{int:g12}", true}, {"b", false}}},
      {"{{x} and {voice:1:2}", {{"{{x} and ", false}, {"{voice:1:2}", true}}},
      {"\"q{keep}\\\"", {{"\"q", false}, {"{keep}", true}, {"\\\"", false}}},
      {"open {brace", {{"open {brace", false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    std::vector<std::pair<std::string, bool>> got;
    uint32_t at = 0;
    for (const TextRun& r : placeholder_runs(c.form)) {
      EXPECT_EQ(r.start, at);
      at += r.length;
      got.push_back({c.form.substr(r.start, r.length), r.placeholder});
    }
    EXPECT_EQ(at, c.form.size());
    EXPECT_EQ(got, c.runs);
  }
}

TEST(VariableNames, EachClassAndItsRange) {
  const struct {
    uint16_t word;
    const char* name;
  } cases[] = {{0, "g0"}, {0x3FFF, "g16383"}, {0x4000, "l0"}, {0x400F, "l15"}, {0x8000, "b0"}, {0xFFFF, "b32767"}};
  for (const auto& c : cases) {
    EXPECT_EQ(var_name(c.word), c.name);
    uint16_t w = 1;
    EXPECT_TRUE(var_word(c.name, &w)) << c.name;
    EXPECT_EQ(w, c.word) << c.name;
  }
  for (const char* bad : {"g16384", "l16384", "b32768", "g", "x1", "g-1", "l01", ""}) {
    uint16_t w;
    EXPECT_FALSE(var_word(bad, &w)) << bad;
  }
}

TEST(TextExtent, EscapesAreSteppedOverWhole) {
  const struct {
    int generation;
    Bytes bytes;
    long extent;
  } cases[] = {
      {3, {'a', 0x00, 'b'}, 1},
      {3, {0xFF, 0x04, 0x00, 0x00, 'x', 0x00}, 5},  // the argument's zero bytes do not end it
      {6, {0xFF, 0x0A, 0, 0, 0xFF, 0x0A, 0, 0, 0xFF, 0x0A, 0, 0, 0xFF, 0x0A, 0, 0, 0x00}, 16},
      {3, {0xFF, 0x0A, 0, 0, 0x00}, 4},  // generation 3 gives code 10 one word
      {3, {0xFF, 0x01, 0x00}, 2},
      {3, {'a', 'b'}, -1},
      {3, {0xFF, 0x04, 0x00}, -1},
      {6, {0xFF}, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(text_extent(c.bytes.data(), c.bytes.size(), c.generation), c.extent);
}

}  // namespace
