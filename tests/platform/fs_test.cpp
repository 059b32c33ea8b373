// Files found whatever their case, directory searches with patterns, and
// paths far longer than the old 80-character buffers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "platform/fs.h"

namespace {

struct Dir {
  std::string path;
  Dir() {
    char t[] = "/tmp/kvfs.XXXXXX";
    path = std::string(mkdtemp(t)) + "/";
  }
  ~Dir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  // Returns void because ASSERT_NE needs it; a failed assertion leaves only this function, and the
  // calling test carries on.
  void put(const std::string& name, const std::string& text) const {
    FILE* f = fopen((path + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(text.c_str(), f);
    fclose(f);
  }
};

// Takes over f and closes it, so callers check for null first. c is an int so that a 0xFF byte is
// not taken for EOF.
std::string contents(FILE* f) {
  std::string s;
  int c;
  while ((c = getc(f)) != EOF) s += (char)c;
  fclose(f);
  return s;
}

TEST(Files, OpenFindsNamesWhateverTheirCase) {
  Dir d;
  d.put("07.lfl", "room seven");
  d.put("Monkey.000", "index");
  d.put("MONSTER.SOU", "voices");
  struct Case {
    const char* asked;
    const char* text;  // nullptr: not found
  } cases[] = {
      {"07.LFL", "room seven"}, {"07.lfl", "room seven"},   {"MONKEY.000", "index"},
      {"monkey.000", "index"},  {"Monster.Sou", "voices"}, {"08.LFL", nullptr},
      {"07.LF", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    FILE* f = kv_open_read((d.path + c.asked).c_str());
    if (!c.text) {
      EXPECT_EQ(f, nullptr);
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(contents(f), c.text);
    char real[KV_PATH];
    EXPECT_TRUE(kv_resolve((d.path + c.asked).c_str(), real, sizeof real));
  }
  // The resolved path carries the spelling on disk, not the one asked for.
  char real[KV_PATH];
  ASSERT_TRUE(kv_resolve((d.path + "MONKEY.000").c_str(), real, sizeof real));
  EXPECT_EQ(std::string(real), d.path + "Monkey.000");
  // A directory is no file.
  mkdir((d.path + "sub").c_str(), 0777);
  // Asking for "SUB" makes the caseless lookup meet "sub"; a plain fopen for reading can succeed
  // on a directory, so the refusal needs its own check.
  EXPECT_EQ(kv_open_read((d.path + "SUB").c_str()), nullptr);
}

TEST(Files, PatternsMatchWhateverTheCase) {
  Dir d;
  for (const char* n : {"900.LFL", "901.lfl", "90A.LFL", "9000.LFL", "GAME.000", "game.001",
                        "Other.SM0", "a.exp"})
    d.put(n, "x");
  struct Case {
    const char* pattern;
    std::set<std::string> names;
  } cases[] = {
      {"90?.LFL", {"900.LFL", "901.lfl", "90A.LFL"}},
      {"*.000", {"GAME.000"}},
      {"*.SM0", {"Other.SM0"}},
      {"GAME*.SM0", {}},
      {"*.EXP", {"a.exp"}},
      {"GAME.00?", {"GAME.000", "game.001"}},
      {"nothing*", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // A set, because directory order is not fixed.
    std::set<std::string> got;
    kv_finddata fd;
    kv_finder* s = kv_findfirst((d.path + c.pattern).c_str(), &fd);
    if (s) {
      // kv_findfirst has already filled fd with the first match, so it is stored before
      // kv_findnext is asked for another.
      do got.insert(fd.name);
      while (kv_findnext(s, &fd) == 0);
      kv_findclose(s);
    }
    EXPECT_EQ(got, c.names);
    EXPECT_EQ(kv_exists((d.path + c.pattern).c_str()), !c.names.empty());
  }
}

TEST(Files, EscapedNamesMatchOnlyThemselves) {
  Dir d;
  // Each special name has a decoy that it would match as a pattern: unescaped, X[1] means X1.
  for (const char* n : {"X[1].SM0", "X1.SM0", "A*B.SM0", "AxB.SM0", "Q?.SM0", "Qz.SM0"})
    d.put(n, "x");
  struct Case {
    const char* name;
    const char* found;
  } cases[] = {{"X[1]", "X[1].SM0"}, {"A*B", "A*B.SM0"}, {"Q?", "Q?.SM0"}, {"x[1]", "X[1].SM0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char literal[64];
    ASSERT_TRUE(kv_escape_pattern(c.name, literal, sizeof literal));
    kv_finddata fd;
    // Only the name is escaped; the appended * stays a wildcard and here matches nothing between
    // name and extension.
    kv_finder* s = kv_findfirst((d.path + literal + "*.SM0").c_str(), &fd);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(fd.name, c.found);
    EXPECT_NE(kv_findnext(s, &fd), 0);
    kv_findclose(s);
  }
  char small[5];
  EXPECT_TRUE(kv_escape_pattern("abcd", small, sizeof small));
  // Four characters like "abcd", which just fits with its terminator, but escaping the bracket
  // needs more room.
  EXPECT_FALSE(kv_escape_pattern("ab[d", small, sizeof small));
  EXPECT_FALSE(kv_escape_pattern("abcde", small, sizeof small));
}

TEST(Files, LongPaths) {
  Dir d;
  for (size_t total : {81u, 256u, 1000u}) {
    SCOPED_TRACE(total);
    // Grows by 8 characters until at most 12 are left: for 81, the 17-character base takes seven
    // segments to reach 73, and "Room.LFL" makes it 81.
    std::string dir = d.path;
    while (dir.size() + 12 < total) dir += "segment/";
    std::filesystem::create_directories(dir);
    std::string name = dir + "Room.LFL";
    FILE* f = fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("long", f);
    fclose(f);
    ASSERT_GT(name.size(), total - 12);
    FILE* g = kv_open_read((dir + "ROOM.lfl").c_str());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(contents(g), "long");
    EXPECT_TRUE(kv_exists((dir + "*.LFL").c_str()));
    EXPECT_TRUE(kv_same_dir(dir.c_str(), (dir + "./").c_str()));
  }
  // A name that does not fit the caller's buffer is not cut: it fails.
  char small[16];
  std::string p = d.path + "x";
  // The file exists, so only the 18-character path against 16 bytes can make the call fail.
  d.put("x", "x");
  EXPECT_FALSE(kv_resolve(p.c_str(), small, sizeof small));
}

TEST(Files, LengthAndSameDirectory) {
  Dir d, other;
  d.put("f", "12345");
  FILE* f = fopen((d.path + "f").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // Moves off the start, to show that measuring the length restores the position.
  getc(f);
  EXPECT_EQ(kv_file_length(f), 5);
  EXPECT_EQ(ftell(f), 1);
  fclose(f);
  EXPECT_EQ(kv_file_length(nullptr), 0);
  std::string link = other.path + "link";
  ASSERT_EQ(symlink(d.path.c_str(), link.c_str()), 0);
  EXPECT_TRUE(kv_same_dir(link.c_str(), d.path.c_str()));
  EXPECT_FALSE(kv_same_dir(other.path.c_str(), d.path.c_str()));
  EXPECT_FALSE(kv_same_dir((d.path + "missing").c_str(), d.path.c_str()));
}

TEST(Files, MakeDirsCreatesParentsAndRefusesFiles) {
  Dir d;
  d.put("plain", "x");
  struct Case {
    // Owns its text, since the concatenated paths are temporaries that a pointer would outlive.
    std::string dir;
    bool made;
  } cases[] = {
      {d.path + "a/b/c", true},   {d.path + "a/b/c/", true},  // again: already there
      {d.path + "x//y/", true},   {d.path, true},
      {d.path + "plain", false},  {d.path + "plain/sub", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_EQ(kv_make_dirs(c.dir.c_str()), c.made);
    struct stat st;
    if (c.made) {
      ASSERT_EQ(stat(c.dir.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
    }
  }
  // The refused calls must have left the plain file in place.
  struct stat st;
  ASSERT_EQ(stat((d.path + "plain").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
}

}  // namespace
