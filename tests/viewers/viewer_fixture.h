// Helpers of the viewer tests: a resource written into a scratch file the
// way a game file holds it, opened as `fin` at the resource.
#pragma once
#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

#include "gamedata/game.h"
#include "gamedata/reader.h"
#include "support/temp_dir.h"
#include "writer/bytes.h"

namespace viewer_test {

using writer::Bytes;

// A scratch directory removed at the end of the test.
using ScratchDir = kvtest::TempDir;

inline uint8_t game_key(int version) {
  if (version <= 4) return CLASSIC_KEY;
  if (version == 6) return 0;
  return DISK_KEY;
}

// A costume, script or sound with the header its file version puts in front
// of it: the length word (1 to 4), a small block (5 to 7), a big block (8, 9).
inline Bytes wrap_resource(const Bytes& data, int version, const char* small_tag = "CO",
                           const char* big_tag = "COST") {
  if (version <= 4) {
    Bytes b;
    writer::put16(b, (unsigned)data.size() + 2);
    writer::append(b, data);
    return b;
  }
  if (version <= 7) return writer::small_block(small_tag, data);
  return writer::big_block(big_tag, data);
}

// The length the locator returns for a resource that starts with `wrapped`.
inline uint32_t located_length(const Bytes& wrapped, int version) {
  if (wrapped.size() < 2) return 0;
  if (version <= 4) return wrapped[0] | (wrapped[1] << 8);
  if (wrapped.size() < 8) return 0;
  if (version <= 7)
    return wrapped[0] | (wrapped[1] << 8) | (wrapped[2] << 16) | ((uint32_t)wrapped[3] << 24);
  return ((uint32_t)wrapped[4] << 24) | (wrapped[5] << 16) | (wrapped[6] << 8) | wrapped[7];
}

// Writes `resource` into a file between junk bytes, scrambled with `key`,
// and opens it as fin at the resource with that key active.
struct OpenResource {
  ScratchDir dir;
  long at = 37;
  OpenResource(const Bytes& resource, uint8_t key, size_t trailer = 300) {
    Bytes file_bytes;
    std::mt19937 rng(7);
    for (long i = 0; i < at; i++) file_bytes.push_back((uint8_t)rng());
    writer::append(file_bytes, resource);
    for (size_t i = 0; i < trailer; i++) file_bytes.push_back(i % 2 ? 0x00 : 0x31);
    writer::xor_bytes(file_bytes, key);
    std::string name = dir.path + "GAME.BIN";
    EXPECT_TRUE(writer::write_file(name, file_bytes));
    lucas_crypt = old_crypt = key;
    fin = fopen(name.c_str(), "rb");
    EXPECT_NE(fin, nullptr);
    if (fin) fseek(fin, at, SEEK_SET);
  }
  ~OpenResource() {
    if (fin) fclose(fin);
    fin = nullptr;
  }
};

// An 8-bit bitmap that frees itself.
struct Bitmap8 {
  BITMAP* bmp;
  Bitmap8(int w, int h, int fill = 0) : bmp(create_bitmap_ex(8, w, h)) {
    if (bmp) clear_to_color(bmp, fill);
  }
  ~Bitmap8() {
    if (bmp) destroy_bitmap(bmp);
  }
  int at(int x, int y) const { return getpixel(bmp, x, y); }
};

// Keeps the file version and keys of the test from leaking into others.
struct VersionScope {
  int8_t saved_version = version;
  uint8_t saved_crypt = lucas_crypt, saved_old = old_crypt;
  explicit VersionScope(int v) { version = (int8_t)v; }
  ~VersionScope() {
    version = saved_version;
    lucas_crypt = saved_crypt;
    old_crypt = saved_old;
  }
};

}  // namespace viewer_test
