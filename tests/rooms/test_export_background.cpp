// The picture export tells the pixels a codec drew from those it left on the
// background by drawing on palette indices the picture does not use. Pictures
// that use every index, pictures cut short and palettes whose entry 0 looks
// like the background must still come out as the window shows them; and the
// PNG compression level changes the file size only.
#include <allegro.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <sstream>

#include "rooms/png_file.h"
#include "rooms/room_fixture.h"
#include "support/cli_run.h"
#include "support/recorder.h"

namespace {

struct Image {
  int w = 0, h = 0, type = -1;
  std::vector<int> c16;  // each pixel as a 16-bit screen colour
  std::vector<uint8_t> index;  // palette files: the indices
};

// Reads a PNG; palette files are also kept as indices.
bool read_png(const std::string& path, Image* out) {
  Png p;
  if (!read_png(path, &p)) return false;
  Image img;
  img.w = p.w;
  img.h = p.h;
  img.type = p.type;
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      png_color c;
      if (p.type == PNG_COLOR_TYPE_PALETTE) {
        int i = p.sample(x, y);
        img.index.push_back((uint8_t)i);
        c = (size_t)i < p.pal.size() ? p.pal[i] : png_color{1, 2, 3};
      } else {
        c = {(png_byte)p.sample(x, y, 0), (png_byte)p.sample(x, y, 1), (png_byte)p.sample(x, y, 2)};
      }
      img.c16.push_back(makecol16(c.red, c.green, c.blue));
    }
  *out = img;
  return true;
}

std::string mismatch(const Image& p, BITMAP* b) {
  int bad = 0;
  std::ostringstream first;
  for (int y = 0; y < p.h; y++)
    for (int x = 0; x < p.w; x++) {
      int c = p.c16[(size_t)y * p.w + x];
      if (c != getpixel(b, x, y) && !bad++)
        first << "(" << x << ", " << y << "): " << std::hex << c << " vs " << getpixel(b, x, y);
    }
  return bad ? std::to_string(bad) + " pixels differ, first " + first.str() : "";
}

using kvtest::numbered;
using kvtest::run_cli;

// Every index 0 to 255 in the left half (a ramp), noise in the right;
// `every5`, when not negative, put on every fifth pixel.
writer::Picture all_indices(unsigned w, unsigned h, uint32_t seed, int every5) {
  writer::Picture p;
  p.width = w;
  p.height = h;
  p.pixels.resize((size_t)w * h);
  for (unsigned y = 0; y < h; y++)
    for (unsigned x = 0; x < w; x++) {
      seed = seed * 1103515245 + 12345;
      unsigned c = x < w / 2 ? (x * 3 + y * 7) & 255 : (seed >> 16) & 255;
      if (every5 >= 0 && (x + y) % 5 == 0) c = (unsigned)every5;
      p.pixels[(size_t)y * w + x] = (uint8_t)c;
    }
  return p;
}

struct BackgroundCase {
  const char* name;
  int version;
  bool all_indices;  // room and object pictures use every index
  bool grey_zero;    // palette entry 0 is the view's grey
  double cut;        // the room's file cut inside the room picture at this fraction; 0: whole
};

void PrintTo(const BackgroundCase& c, std::ostream* os) { *os << c.name; }

const BackgroundCase kCases[] = {
    {"v8_every_index", 8, true, false, 0},
    {"v8_every_index_cut", 8, true, false, 0.5},
    {"v9_every_index_cut", 9, true, false, 0.3},
    {"v7_every_index", 7, true, false, 0},
    {"v7_every_index_cut", 7, true, false, 0.6},
    {"v6_every_index_cut", 6, true, false, 0.4},
    {"v8_cut_grey_zero", 8, false, true, 0.5},
    {"v6_cut", 6, false, false, 0.5},
    {"v5_cut", 5, false, false, 0.5},
    {"v3_cut", 3, false, false, 0.5},
};

class ExportBackground : public testing::TestWithParam<BackgroundCase> {};

TEST_P(ExportBackground, FilesShowWhatTheWindowDraws) {
  const BackgroundCase& c = GetParam();
  Recorder rec;
  writer::RoomDesc r = writer::demo_room(c.version, 1, 31);
  if (c.all_indices) {
    for (int i = 0; i < 256; i++) {
      r.palette[i][0] = (uint8_t)i;
      r.palette[i][1] = (uint8_t)(255 - i);
      r.palette[i][2] = (uint8_t)(i * 7);
    }
    r.picture = all_indices(r.width, r.height, 5, -1);
    // Object pictures with the transparent colour on every fifth pixel:
    // strips of transparent methods leave those undrawn, others draw them.
    for (auto& o : r.objects)
      for (auto& im : o.images) im = all_indices(im.width, im.height, 9, r.trans_color);
  }
  if (c.grey_zero) r.palette[0][0] = r.palette[0][1] = r.palette[0][2] = 127;
  rf::Game g(c.version, {r});
  ASSERT_TRUE(g.loaded);
  ASSERT_TRUE(g.load(1));
  if (c.cut > 0) {
    // The largest file holds the room; cut it inside the picture.
    std::string file;
    off_t size = 0;
    for (const char* n : {"01.LFL", "DISK01.LEC", "GAME.001", "GAME.SM1"}) {
      struct stat s;
      if (stat(g.path(n).c_str(), &s) == 0 && s.st_size > size) {
        file = g.path(n);
        size = s.st_size;
      }
    }
    ASSERT_FALSE(file.empty());
    ASSERT_GT(size, room.picoff);
    ASSERT_EQ(truncate(file.c_str(), room.picoff + (off_t)((size - room.picoff) * c.cut * 0.5)), 0);
  }
  fx::TempDir out;
  run_cli("export " + g.dir.path + " " + out.path + " --only rooms,objects");
  // The game as it now stands, as the exporter loaded it.
  ASSERT_EQ(load_game(g.dir.path.c_str()), 1);
  ASSERT_TRUE(g.load(1));
  Image p;
  ASSERT_TRUE(read_png(out + numbered("ROOM%.3u.png", 1), &p));
  draw_room();
  EXPECT_EQ(mismatch(p, background), "");
  if (!c.all_indices) {
    EXPECT_EQ(p.type, PNG_COLOR_TYPE_PALETTE);
  }
  if (c.grey_zero && p.type == PNG_COLOR_TYPE_PALETTE) {
    // Index 0 shows as the background does: the undrawn pixels take it.
    EXPECT_EQ(p.index.back(), 0);
  }
  int objects = 0;
  for (unsigned k = 0; k < room.numobjs; k++) {
    const ObjectRecord& o = room.objs[k];
    Image q;
    if (o.width == 0 || o.height == 0) continue;
    SCOPED_TRACE("object " + std::to_string(o.id));
    if (!read_png(out + numbered("OBJ%.3u.png", o.id), &q)) {
      EXPECT_GT(c.cut, 0) << "no file";
      continue;
    }
    draw_object(k);
    EXPECT_EQ(mismatch(q, objpict), "");
    objects++;
  }
  // A cut inside the room picture takes the objects' data with it.
  if (c.cut == 0) {
    EXPECT_EQ(objects, (int)r.objects.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ExportBackground, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<BackgroundCase>& i) {
                           return std::string(i.param.name);
                         });

TEST(ExportPngLevel, ChangesTheSizeNotThePixels) {
  Recorder rec;
  rf::Game g(8, rf::Game::demo(8, 1, 3));
  ASSERT_TRUE(g.loaded);
  fx::TempDir none, best;
  ASSERT_EQ(run_cli("export " + g.dir.path + " " + none.path + " --only rooms --png-level 0"), 0);
  ASSERT_EQ(run_cli("export " + g.dir.path + " " + best.path + " --only rooms --png-level 9"), 0);
  Image a, b;
  ASSERT_TRUE(read_png(none + "ROOM001.png", &a));
  ASSERT_TRUE(read_png(best + "ROOM001.png", &b));
  EXPECT_EQ(a.index, b.index);
  EXPECT_EQ(a.c16, b.c16);
  struct stat sa, sb;
  ASSERT_EQ(stat((none + "ROOM001.png").c_str(), &sa), 0);
  ASSERT_EQ(stat((best + "ROOM001.png").c_str(), &sb), 0);
  EXPECT_GT(sa.st_size, 2 * sb.st_size);
  for (const char* bad : {"10", "-1", "x", ""}) {
    fx::TempDir out;
    EXPECT_EQ(run_cli("export " + g.dir.path + " " + out.path + " --png-level '" + bad + "'"), 2) << bad;
  }
}

}  // namespace
