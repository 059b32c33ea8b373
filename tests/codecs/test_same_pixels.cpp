// Every codec writes runs, rows and columns straight into the bitmap's
// lines; the bitmap must end up pixel for pixel as the reference decoders
// leave it, which plot one pixel at a time through lucas_pixel. Each stream
// (pictures of many sizes in every method, the same cut short and damaged,
// and noise) is decoded into bitmaps of 8, 16 and 32 bits, larger and
// smaller than the picture, clipped, sub-bitmaps with and without clipping,
// in XOR and pattern drawing modes, over a parent full of a pattern, and
// the whole parent compared.
#include <functional>
#include <random>
#include <string>

#include "codecs/codecs.h"
#include "codecs/reference.h"
#include "codecs/strip_fixture.h"
#include "gamedata/view.h"
#include "writer/enc_cells.h"
#include "writer/enc_ega.h"
#include "writer/enc_indy.h"
#include "writer/enc_mask.h"
#include "writer/enc_vga.h"

using namespace strip_test;
using writer::Picture;

namespace {

// How the bitmap is set up. Sizes are the picture's plus dw, dh (at least
// 1); clip kinds: 0 the whole bitmap, 1 an inner rectangle, 2 one column
// and one row more than the picture, as draw_object clips objects.
struct Target {
  const char* name;
  int depth;
  int dw, dh;
  bool sub;  // a sub-bitmap at (5, 3) of a larger parent
  int clip;
  bool no_clip;  // clipping switched off
  int mode;      // DRAW_MODE_SOLID, _XOR or _COPY_PATTERN
};

const Target kTargets[] = {
    {"8 bits", 8, 0, 0, false, 0, false, DRAW_MODE_SOLID},
    {"16 bits, larger", 16, 13, 5, false, 0, false, DRAW_MODE_SOLID},
    {"16 bits, clipped inside", 16, 3, 2, false, 1, false, DRAW_MODE_SOLID},
    {"8 bits, clipped to the picture and one more", 8, 9, 9, false, 2, false, DRAW_MODE_SOLID},
    {"8 bits, smaller sub-bitmap", 8, -5, -3, true, 0, false, DRAW_MODE_SOLID},
    {"16 bits, sub-bitmap clipped", 16, 2, 1, true, 1, false, DRAW_MODE_SOLID},
    {"16 bits, sub-bitmap without clipping", 16, -2, 4, true, 0, true, DRAW_MODE_SOLID},
    {"16 bits, XOR", 16, 4, 3, false, 0, false, DRAW_MODE_XOR},
    {"8 bits, XOR, sub-bitmap clipped", 8, 1, 1, true, 1, false, DRAW_MODE_XOR},
    {"32 bits", 32, 3, 3, false, 1, false, DRAW_MODE_SOLID},
    {"16 bits, pattern mode", 16, 2, 2, false, 0, false, DRAW_MODE_COPY_PATTERN},
};

// A parent bitmap full of a pattern (XOR, copies of the left pixel and
// untouched pixels show against it) and the target inside it.
struct Nested {
  BITMAP* parent = nullptr;
  BITMAP* target = nullptr;
  Nested(const Target& t, int pw, int ph) {
    const int w = std::max(1, pw + t.dw), h = std::max(1, ph + t.dh);
    parent = create_bitmap_ex(t.depth, t.sub ? w + 11 : w, t.sub ? h + 7 : h);
    for (int y = 0; y < parent->h; y++)
      for (int x = 0; x < parent->w; x++) {
        const unsigned v = (unsigned)(x * 37 + y * 101) & 0xFFFF;
        if (t.depth == 8)
          parent->line[y][x] = (uint8_t)v;
        else if (t.depth == 16)
          ((uint16_t*)parent->line[y])[x] = (uint16_t)v;
        else
          ((uint32_t*)parent->line[y])[x] = v * 0x10001u;
      }
    target = t.sub ? create_sub_bitmap(parent, 5, 3, w, h) : parent;
    if (t.clip == 1)
      set_clip_rect(target, 3, 2, std::max(3, w * 2 / 3), std::max(2, h * 2 / 3));
    else if (t.clip == 2)
      set_clip_rect(target, 0, 0, pw, ph);
    if (t.no_clip) set_clip_state(target, FALSE);
  }
  ~Nested() {
    if (target != parent) destroy_bitmap(target);
    destroy_bitmap(parent);
  }
};

// A stream for one codec and the picture size it is decoded at.
struct Input {
  std::string name;
  Bytes stream;
  int width, height;
  size_t position = 0;  // masks: where in the stream the mask starts
};

using Real = std::function<void(const StreamFile&, const Input&, BITMAP*)>;
using Ref = std::function<void(const Input&, BITMAP*)>;

class SamePixels : public CodecTest {
 protected:
  void SetUp() override {
    CodecTest::SetUp();
    saved_c64 = view.c64;
    saved_mask = view.mask;
    std::mt19937 rng(77);
    for (auto& p : room.vga_pal) p = {(uint8_t)rng(), (uint8_t)rng(), (uint8_t)rng(), 0};
  }
  void TearDown() override {
    for (BITMAP*& b : patterns)
      if (b) destroy_bitmap(b);
    view.c64 = saved_c64;
    view.mask = saved_mask;
    CodecTest::TearDown();
  }

  void set_mode(const Target& t) {
    if (t.mode != DRAW_MODE_COPY_PATTERN) {
      drawing_mode(t.mode, nullptr, 0, 0);
      return;
    }
    BITMAP*& p = patterns[t.depth / 8];
    if (!p) {
      p = create_bitmap_ex(t.depth, 4, 4);
      for (int i = 0; i < 16; i++) putpixel(p, i % 4, i / 4, i * 999);
    }
    drawing_mode(t.mode, p, 0, 0);
  }

  // Decodes every input with the codec and with the reference into each
  // target and compares the parents pixel by pixel.
  void expect_same(const std::vector<Input>& inputs, const Real& real, const Ref& ref,
                   uint32_t seed) {
    std::mt19937 rng(seed);
    for (const Input& in : inputs) {
      const uint8_t key = rng() % 3 ? 0 : DISK_KEY;
      StreamFile sf(in.stream, key, rng() % 7);
      ASSERT_NE(sf.f, nullptr);
      for (const Target& t : kTargets) {
        SCOPED_TRACE(in.name + " " + std::to_string(in.width) + "x" + std::to_string(in.height) +
                     " into " + t.name);
        Nested got(t, in.width, in.height), want(t, in.width, in.height);
        fseek(sf.f, sf.start, SEEK_SET);
        set_mode(t);
        real(sf, in, got.target);
        set_mode(t);
        ref(in, want.target);
        drawing_mode(DRAW_MODE_SOLID, nullptr, 0, 0);
        const size_t row_bytes = (size_t)got.parent->w * (size_t)(t.depth / 8);
        for (int y = 0; y < got.parent->h; y++) {
          if (!memcmp(got.parent->line[y], want.parent->line[y], row_bytes)) continue;
          int x = 0;
          while (getpixel(got.parent, x, y) == getpixel(want.parent, x, y)) x++;
          FAIL() << "pixel " << x << "," << y << " of the parent is " << getpixel(got.parent, x, y)
                 << ", one pixel at a time gives " << getpixel(want.parent, x, y);
        }
      }
    }
  }

 private:
  RoomOption saved_c64{}, saved_mask{};
  BITMAP* patterns[5] = {};
};

// Pictures with flat areas, ramps, a few colours and noise in colours below
// `colours`.
Picture scene(unsigned w, unsigned h, unsigned colours, std::mt19937& rng) {
  Picture p;
  p.width = w;
  p.height = h;
  std::uniform_int_distribution<int> pct(0, 99);
  uint8_t c = (uint8_t)(rng() % colours);
  for (unsigned y = 0; y < h; y++)
    for (unsigned x = 0; x < w; x++) {
      const int r = pct(rng);
      if (x / 8 % 3 == 0) {
        if (r < 10) c = (uint8_t)(r * 7 % colours);
      } else if (r < 8) {
        c = (uint8_t)(rng() % colours);
      } else if (r < 30) {
        c = (uint8_t)((c + (r % 2 ? 1 : colours - 1)) % colours);
      }
      p.pixels.push_back(c);
    }
  return p;
}

const unsigned kSizes[][2] = {{8, 1},           {9, 3},    {19, 5}, {64, 37},
                              {8 * 11 + 3, 50}, {16, 300}, {3, 9}};

// The coded streams of every size and method, each also cut short at a few
// places and damaged in a few bytes.
template <class Encode>
std::vector<Input> coded_inputs(const std::vector<int>& methods, unsigned colours, Encode encode,
                                std::mt19937& rng, int min_width = 1) {
  std::vector<Input> out;
  for (const auto& wh : kSizes) {
    if ((int)wh[0] < min_width) continue;
    Picture pic = scene(wh[0], wh[1], colours, rng);
    for (int m : methods) {
      const std::string name = "method " + std::to_string(m);
      Bytes coded = encode(pic, m);
      out.push_back({name, coded, (int)wh[0], (int)wh[1]});
      for (size_t n : cut_lengths(coded.size(), rng, 3))
        out.push_back({name + " cut at " + std::to_string(n),
                       Bytes(coded.begin(), coded.begin() + (long)n), (int)wh[0], (int)wh[1]});
      int i = 0;
      for (Bytes& b : flipped(coded, rng, 3))
        out.push_back({name + " damaged " + std::to_string(i++), b, (int)wh[0], (int)wh[1]});
    }
  }
  return out;
}

Bytes noise(size_t n, std::mt19937& rng) {
  Bytes b;
  const int kind = (int)(rng() % 3);
  for (size_t i = 0; i < n; i++) {
    const uint8_t v = (uint8_t)rng();
    b.push_back(kind == 0 ? v : kind == 1 ? (uint8_t)(v & 0x8F) : (uint8_t)(v | 0x80));
  }
  return b;
}

TEST_F(SamePixels, VgaStrips) {
  std::mt19937 rng(1);
  for (int v : {7, 8, 9}) {
    version = (int8_t)v;
    room.trans_color = (uint8_t)(40 + v);
    auto encode = [&](const Picture& p, int m) {
      if (m == 1000) return writer::encode_vga(p, v, writer::VGA_VARY, true);
      if (m == 1001) return writer::encode_vga(p, v, writer::VGA_SMALLEST, true);
      return writer::encode_vga(p, v, m);
    };
    // Every family, opaque and transparent, in one version or another.
    const std::vector<int> methods[3] = {
        {writer::VGA_VARY, writer::VGA_SMALLEST, 3, 10, 18, 24, 54, 250},
        {writer::VGA_VARY, 1000, 1001, 28, 38, 49, 88, 128},
        {writer::VGA_SMALLEST, 1000, 19, 41, 58, 124}};
    std::vector<Input> inputs = coded_inputs(methods[v - 7], 256, encode, rng, 8);
    for (int i = 0; i < 40; i++) {
      const int w = 8 + (int)(rng() % 90), h = 1 + (int)(rng() % 70);
      inputs.push_back(
          {"noise " + std::to_string(i),
           noise_picture(v >= 8 ? 8 : 4, w / 8, {0, 15, 27, 36, 44, 57, 85, 126, 200}, rng), w, h});
    }
    SCOPED_TRACE("version " + std::to_string(v));
    expect_same(
        inputs,
        [](const StreamFile& sf, const Input& in, BITMAP* b) {
          vga_decode(sf.f, b, in.width, in.height);
        },
        [](const Input& in, BITMAP* b) { reference::vga(in.stream, b, in.width, in.height); },
        10 + v);
  }
}

TEST_F(SamePixels, VersionSixStrips) {
  std::mt19937 rng(2);
  version = 6;
  std::vector<Input> inputs = coded_inputs(
      {1, 2, 3, 4, 7, writer::INDY_VARY, writer::INDY_SMALLEST}, 256,
      [](const Picture& p, int m) { return writer::encode_indy(p, m); }, rng, 8);
  // Strips of more pixels than the decoder's buffer holds, so that single
  // pixels and short runs fill it up to its end in every way; among them
  // runs that end exactly at 4096 pixels, then a single pixel.
  for (int run : {32, 16, 1}) {
    Bytes b = {0, 0, 0, 0, 8, 0, 0, 0, 4, 1, 5};
    for (int i = 0; i < 4096 / run; i++) writer::append(b, {(uint8_t)run, (uint8_t)(30 + i % 5)});
    for (int i = 0; i < 300; i++) b.push_back((uint8_t)(i > 40 && i % 3 == 2 ? 7 : 0));
    b.push_back(9);
    inputs.push_back({"local palette runs up to the buffer's end", b, 8, 600});
  }
  for (unsigned h : {520u, 1030u}) {
    Picture tall = scene(24, h, 256, rng);
    for (int m : {2, 3, 4, (int)writer::INDY_VARY}) {
      Bytes coded = writer::encode_indy(tall, m);
      inputs.push_back({"tall, method " + std::to_string(m), coded, 24, (int)h});
      for (Bytes& b : flipped(coded, rng, 2)) inputs.push_back({"tall, damaged", b, 24, (int)h});
    }
  }
  for (int i = 0; i < 60; i++) {
    const int w = 8 + (int)(rng() % 90),
              h = i < 50 ? 1 + (int)(rng() % 70) : 500 + (int)(rng() % 700);
    inputs.push_back({"noise " + std::to_string(i),
                      noise_picture(4, w / 8, {1, 2, 3, 4, 7, 7, 0, 5}, rng), w, h});
  }
  expect_same(
      inputs,
      [](const StreamFile& sf, const Input& in, BITMAP* b) {
        indy_decode(sf.f, b, in.width, in.height);
      },
      [](const Input& in, BITMAP* b) { reference::indy(in.stream, b, in.width, in.height); }, 20);
}

TEST_F(SamePixels, EgaRunLengthPictures) {
  std::mt19937 rng(3);
  for (int v : {3, 4, 5}) {
    version = (int8_t)v;
    std::vector<int> methods;
    for (int m = 0; m < writer::EGA_METHOD_COUNT; m++) methods.push_back(m);
    std::vector<Input> inputs = coded_inputs(
        methods, 16,
        [&](const Picture& p, int m) {
          return v == 3 ? writer::la_encode(p, m) : writer::ega_encode(p, m);
        },
        rng);
    for (int i = 0; i < 40; i++) {
      Bytes b = v == 3 ? Bytes() : Bytes{0, 0, 4, 0};
      writer::append(b, noise(rng() % 300, rng));
      inputs.push_back({"noise " + std::to_string(i), b, 1 + (int)(rng() % 60), (int)(rng() % 50)});
    }
    SCOPED_TRACE("version " + std::to_string(v));
    if (v == 3)
      expect_same(
          inputs,
          [](const StreamFile& sf, const Input& in, BITMAP* b) {
            ladecode(sf.f, b, in.width, in.height);
          },
          [](const Input& in, BITMAP* b) { reference::la(in.stream, b, in.width, in.height); }, 30);
    else
      expect_same(
          inputs,
          [](const StreamFile& sf, const Input& in, BITMAP* b) {
            ega_decode(sf.f, b, in.width, in.height);
          },
          [](const Input& in, BITMAP* b) { reference::ega(in.stream, b, in.width, in.height); },
          30 + v);
  }
}

TEST_F(SamePixels, Masks) {
  std::mt19937 rng(4);
  for (int v : {3, 4, 5, 6, 7, 8, 9}) {
    version = (int8_t)v;
    auto encode = [&](const Picture& p, int m) {
      Picture bits = p;
      for (auto& px : bits.pixels) px = px & 1;
      if (v == 3) return writer::encode_lamask(bits, m);
      if (v < 8) return cat({Bytes(5, 0xA5), writer::encode_mask(bits, v, m)});
      std::vector<Picture> planes(1 + (size_t)(rng() % 3), bits);
      for (size_t k = 1; k < planes.size(); k++)
        for (auto& px : planes[k].pixels) px = (uint8_t)(rng() % 2);
      return cat({Bytes(5, 0xA5), writer::encode_mask_planes(planes, m)});
    };
    std::vector<Input> inputs = coded_inputs(
        {writer::MASK_SHORT, writer::MASK_LONG, writer::MASK_LITERAL, writer::MASK_VARY}, 2, encode,
        rng);
    for (Input& in : inputs) in.position = v == 3 ? 0 : 5;
    for (int i = 0; i < 40; i++) {
      Bytes b = noise(rng() % 400, rng);
      if (v >= 8 && b.size() > 8) memcpy(b.data(), "ZP01\0\0\1\0", 8);
      inputs.push_back(
          {"noise " + std::to_string(i), b, 1 + (int)(rng() % 60), 1 + (int)(rng() % 50)});
    }
    SCOPED_TRACE("version " + std::to_string(v));
    if (v == 3)
      expect_same(
          inputs,
          [](const StreamFile& sf, const Input& in, BITMAP* b) {
            lamask(sf.f, (int32_t)(sf.start + (long)in.position), b, in.width, in.height);
          },
          [](const Input& in, BITMAP* b) {
            reference::lamask(in.stream, in.position, b, in.width, in.height);
          },
          40);
    else
      expect_same(
          inputs,
          [](const StreamFile& sf, const Input& in, BITMAP* b) {
            new_mask(sf.f, (int32_t)(sf.start + (long)in.position), b, in.width, in.height);
          },
          [](const Input& in, BITMAP* b) {
            reference::new_mask(in.stream, in.position, b, in.width, in.height);
          },
          40 + v);
  }
}

TEST_F(SamePixels, CharacterCells) {
  std::mt19937 rng(5);
  version = 2;
  for (int pass = 0; pass < 8; pass++) {
    for (uint8_t* t : {room.charmap, room.picmap, room.colormap, room.maskmap, room.maskchar}) {
      const size_t n = t == room.charmap ? sizeof room.charmap : sizeof room.picmap;
      for (size_t i = 0; i < n; i++) t[i] = (uint8_t)rng();
    }
    for (int i = 0; i < 3; i++) room.colors[i] = (uint8_t)(rng() % 16);
    view.c64.checked = pass % 2;
    view.mask.checked = pass / 2 % 2;
    // Room sizes in cells, some beyond the tables' 4096 cells.
    std::vector<Input> rooms = {{"room", {}, 40, 18}, {"narrow", {}, 1, 30}, {"wide", {}, 200, 30}};
    const unsigned wc = 1 + (unsigned)(rng() % 12), hc = 1 + (unsigned)(rng() % 9);
    Bytes objtables(wc * hc * 3);
    for (auto& b : objtables) b = (uint8_t)(rng() % 256);
    std::vector<Input> objects = {
        {"object", writer::old_encode(objtables, (int)(rng() % writer::OLD_METHOD_COUNT)), (int)wc,
         (int)hc},
        {"object beyond the table", writer::old_encode(Bytes(2100, 7), writer::OLD_MIXED), 30, 25}};
    auto cells_size = [](std::vector<Input> v) {
      for (Input& in : v) {
        in.width *= 8;
        in.height *= 8;
      }
      return v;
    };
    SCOPED_TRACE("pass " + std::to_string(pass));
    expect_same(
        cells_size(rooms),
        [](const StreamFile&, const Input& in, BITMAP* b) {
          old_back(nullptr, b, in.width / 8u, in.height / 8u);
        },
        [](const Input& in, BITMAP* b) { reference::old_back(b, in.width / 8u, in.height / 8u); },
        50);
    expect_same(
        cells_size(rooms),
        [](const StreamFile&, const Input& in, BITMAP* b) {
          old_mask(nullptr, b, in.width / 8u, in.height / 8u);
        },
        [](const Input& in, BITMAP* b) { reference::old_mask(b, in.width / 8u, in.height / 8u); },
        51);
    // The reference paints the object from the tables old_obj unpacked.
    expect_same(
        cells_size(objects),
        [](const StreamFile& sf, const Input& in, BITMAP* b) {
          old_obj(sf.f, b, in.width / 8u, in.height / 8u);
        },
        [](const Input& in, BITMAP* b) {
          reference::old_obj_cells(b, in.width / 8u, in.height / 8u);
        },
        52);
  }
}

}  // namespace
