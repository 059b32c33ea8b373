// korvane.dat as built: Allegro's own loader reads it, its tables are those of
// data/, and its font holds every character the tables and the Hebrew rule
// produce, with Unifont's glyph bits. Also how the program finds it.
#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "viewers/dat.h"
#include "viewers/language.h"

namespace {

const std::string BUILT = std::string(KV_BUILD_DIR) + "/korvane.dat";

// The source tree: this file is tests/viewers/test_dat.cpp in it.
std::string source_dir() {
  // The rfind takes the last match, so a checkout that itself lies below another tests/viewers
  // directory still gives the right root. A path without that part comes back whole; the tables
  // then fail to open and read as empty.
  std::string f = __FILE__;
  return f.substr(0, f.rfind("/tests/viewers/"));
}

// Each line is cut at '#' and must then begin with two hex numbers, so "82 E9 # note" gives {0x82,
// 0xE9}. Other lines are skipped, and a file that cannot be opened gives an empty list, which
// callers have to check for.
std::vector<std::pair<unsigned, unsigned>> read_tab(const std::string& name) {
  std::ifstream in(source_dir() + "/data/" + name);
  std::vector<std::pair<unsigned, unsigned>> pairs;
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    unsigned a, b;
    if (sscanf(line.c_str(), "%x %x", &a, &b) == 2) pairs.push_back({a, b});
  }
  return pairs;
}

// The order matters: TABLES[i] is compared with entry i of the datafile.
const char* const TABLES[] = {"lang0_common.tab", "lang1_french.tab", "lang2_german.tab",
                              "lang3_spanish.tab", "lang4_japanese.tab"};

// Glyph rows of a Unifont .hex file, by character.
std::map<unsigned, std::string> read_hex(const char* path) {
  std::map<unsigned, std::string> g;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    unsigned code = (unsigned)strtoul(line.substr(0, colon).c_str(), nullptr, 16);
    if (code <= 0xFFFF) g[code] = line.substr(colon + 1);
  }
  return g;
}

// The CJK ideograph blocks, whose glyphs are looked up in the Japanese Unifont file before the
// general one.
bool cjk(unsigned c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF);
}

// The datafile is loaded once and shared by the suite. A failed load leaves dat null, so each test
// asserts it before reading an entry.
class BuiltDatafile : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { dat = load_datafile(BUILT.c_str()); }
  static void TearDownTestSuite() {
    if (dat) unload_datafile(dat);
    dat = nullptr;
  }
  static DATAFILE* dat;
};
DATAFILE* BuiltDatafile::dat = nullptr;

TEST_F(BuiltDatafile, EntriesInOrder) {
  ASSERT_NE(dat, nullptr) << BUILT;
  for (int i = 0; i < 5; i++) EXPECT_EQ(dat[i].type, DAT_DATA) << i;
  EXPECT_EQ(dat[5].type, DAT_FONT);
  EXPECT_EQ(dat[6].type, DAT_END);
  // The glyph comparison draws in colour 1 on 0 and counts pixels equal to 1, which relies on a
  // monochrome font.
  EXPECT_TRUE(is_mono_font((FONT*)dat[5].dat));
}

TEST_F(BuiltDatafile, TablesAreTheSourcePairs) {
  ASSERT_NE(dat, nullptr);
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(TABLES[i]);
    auto pairs = read_tab(TABLES[i]);
    // An unreadable source table would be empty and leave the loop below nothing to compare.
    ASSERT_GE(pairs.size(), 128u);
    ASSERT_EQ(dat[i].size, (long)pairs.size() * 4);
    const uint8_t* p = (const uint8_t*)dat[i].dat;
    for (size_t k = 0; k < pairs.size(); k++) {
      // Both numbers are stored as 16 bits, low byte first: the pair 82, E9 is the bytes 82 00 E9
      // 00.
      EXPECT_EQ(p[4 * k] | p[4 * k + 1] << 8, (int)pairs[k].first);
      EXPECT_EQ(p[4 * k + 2] | p[4 * k + 3] << 8, (int)pairs[k].second);
    }
  }
}

TEST_F(BuiltDatafile, FontHoldsEveryProducedCharacter) {
  ASSERT_NE(dat, nullptr);
  FONT* f = (FONT*)dat[5].dat;
  std::set<unsigned> needed;
  for (unsigned c = 0x20; c < 0x7F; c++) needed.insert(c);
  // For example, byte 0x80 becomes U+05D0, the letter alef.
  for (unsigned b = 0x80; b <= 0xFF; b++) needed.insert(b + 0x550);  // the Hebrew rule
  for (const char* t : TABLES)
    for (auto& p : read_tab(t)) needed.insert(p.second);
  ASSERT_GT(needed.size(), 7000u);

  auto base = read_hex("/usr/share/unifont/unifont.hex");
  auto jp = read_hex("/usr/share/unifont/unifont_jp.hex");
  ASSERT_FALSE(base.empty());

  // A character the font lacks draws as allegro_404_char: make that one that
  // is surely absent, so a missing glyph has no width.
  int saved_404 = allegro_404_char;
  allegro_404_char = 0xFFFE;
  BITMAP* bmp = create_bitmap_ex(8, 16, 16);
  ASSERT_NE(bmp, nullptr);
  int missing = 0, wrong = 0;
  for (unsigned c : needed) {
    char s[8];
    // The inner usetc writes the character and returns its length in bytes, which places the
    // terminator: U+05D0 takes two bytes in UTF-8, so the 0 goes to s + 2.
    usetc(s + usetc(s, (int)c), 0);
    int w = text_length(f, s);
    if (w == 0) {
      if (++missing < 10) ADD_FAILURE() << "no glyph for U+" << std::hex << c;
      continue;
    }
    auto it = cjk(c) && jp.count(c) ? jp.find(c) : base.find(c);
    if (it == base.end() || it == jp.end()) continue;  // drawn as a box
    const std::string& hex = it->second;
    // A glyph has 16 rows, so 64 hex digits are 4 a row, or 16 pixels; 32 digits are 8 pixels.
    int gw = hex.size() == 64 ? 16 : 8;
    EXPECT_EQ(w, gw) << std::hex << c;
    clear_to_color(bmp, 0);
    textout_ex(bmp, f, s, 0, 0, 1, 0);
    int bytes = gw / 8;
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < gw; x++) {
        // Each digit holds four pixels, the leftmost in its top bit. In a 16-wide glyph, pixel x
        // 5, y 3 is digit 4 * 3 + 1 = 13, bit 3 - 1 = 2.
        int nibble = (int)strtol(hex.substr(2 * bytes * y + x / 4, 1).c_str(), nullptr, 16);
        bool set = (nibble >> (3 - x % 4)) & 1;
        if (set != (getpixel(bmp, x, y) == 1) && ++wrong < 10)
          ADD_FAILURE() << "glyph bits differ for U+" << std::hex << c << " at " << std::dec << x
                        << "," << y;
      }
  }
  destroy_bitmap(bmp);
  allegro_404_char = saved_404;
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(text_height(f), 16);
}

// Finding and loading by the program's rules, in a scratch directory.
class DatafileLookup : public ::testing::Test {
 protected:
  // Moving into an empty directory ensures no korvane.dat is in the current one until write_here
  // makes it. The unload drops whatever an earlier test left loaded.
  void SetUp() override {
    char tmpl[] = "/tmp/kvdatXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    unload_datafile_once();
  }
  void TearDown() override {
    unload_datafile_once();
    EXPECT_EQ(chdir(cwd), 0);
    // rmdir removes only an empty directory, so the file goes first; a test that wrote none just
    // makes this call fail.
    remove((dir + "/korvane.dat").c_str());
    rmdir(dir.c_str());
  }
  // Writes into the current directory, so it depends on the chdir in SetUp. A second call replaces
  // the file.
  void write_here(const std::vector<uint8_t>& bytes) {
    FILE* f = fopen("korvane.dat", "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  std::string dir;
  char cwd[4096];
};

// An unpacked datafile of DATA objects with the given types.
std::vector<uint8_t> datafile_of(const std::vector<const char*>& types) {
  // After the magic and the object count, each object is its four-letter type, its packed and
  // unpacked lengths, both 4 here, and the body "abcd". Numbers are stored high byte first.
  std::vector<uint8_t> b;
  auto be32 = [&](uint32_t v) {
    for (int i = 3; i >= 0; i--) b.push_back((uint8_t)(v >> (8 * i)));
  };
  for (char c : std::string("slh.ALL.")) b.push_back((uint8_t)c);
  be32((uint32_t)types.size());
  for (const char* t : types) {
    b.insert(b.end(), t, t + 4);
    be32(4);
    be32(4);
    for (int i = 0; i < 4; i++) b.push_back((uint8_t)('a' + i));
  }
  return b;
}

TEST_F(DatafileLookup, CurrentDirectoryFirstThenBesideTheProgram) {
  char path[4096];
  // The test program lives in the build directory, next to the built file.
  ASSERT_TRUE(find_datafile(path, sizeof path));
  EXPECT_EQ(std::string(path), std::string(KV_BUILD_DIR) + "/korvane.dat");
  ASSERT_EQ(load_datafile_once(), 0);
  EXPECT_NE(dat_font(), nullptr);
  long size;
  EXPECT_NE(dat_entry(4, &size), nullptr);
  EXPECT_GT(size, 4 * 7000);
  EXPECT_EQ(dat_entry(6, &size), nullptr);
  EXPECT_EQ(size, 0);
  unload_datafile_once();

  // One entry is enough because only the path is asked for here; loading this file would be
  // refused.
  write_here(datafile_of({"DATA"}));
  ASSERT_TRUE(find_datafile(path, sizeof path));
  EXPECT_STREQ(path, "./korvane.dat");
}

TEST_F(DatafileLookup, FileWithoutTheSixEntriesIsRefused) {
  const std::vector<std::vector<const char*>> cases = {
      {"DATA", "DATA", "DATA"},                          // too few entries
      {"DATA", "DATA", "DATA", "DATA", "DATA", "DATA"},  // entry 5 no font
  };
  for (const auto& c : cases) {
    write_here(datafile_of(c));
    // The bad file in the current directory is found first, and its refusal ends the load: the
    // good one beside the program is not tried instead.
    EXPECT_EQ(load_datafile_once(), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(dat_font(), nullptr);
  }
  write_here({'n', 'o', 't', ' ', 'a', ' ', 'd', 'a', 't', 'a', 'f', 'i', 'l', 'e'});
  EXPECT_EQ(load_datafile_once(), -1);
  // The conversion then leaves every code as it is.
  EXPECT_EQ(lang_to_uni("\x82", CODE_FRENCH)[0], 0x82);
}

}  // namespace
