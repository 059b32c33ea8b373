// ega_decode: the run-length pictures of versions 4 and 5.
#include <allegro.h>
#include <gtest/gtest.h>

#include "codecs/codecs.h"
#include "codecs/ega_support.h"
#include "rooms/room.h"
#include "writer/enc_ega.h"

using namespace codec_test;

namespace {

struct EgaCase {
  const char* name;
  int width, height;  // decoded size; the bitmap has one column more
  const char* codes;  // after the 4-byte header with code offset 4
  const char* expect; // columns of the bitmap, '.' untouched
};

const EgaCase kEgaCases[] = {
    {"short colour runs", 2, 4, "37 15 4A", "7775 AAAA ...."},
    {"counted colour run", 8, 4, "07 20", "7777 7777 7777 7777 7777 7777 7777 7777 ...."},
    {"counted run of 0 paints nothing", 1, 2, "07 00 23", "33 .."},
    {"dither starts with the high nibble", 1, 3, "C3 1E", "1E1 ..."},
    {"counted dither: colour byte, then count", 1, 4, "C0 1E 04", "1E1E ...."},
    {"each dither code starts afresh", 1, 4, "C3 1E C1 2F", "1E12 ...."},
    {"counted dither of 0 paints nothing", 1, 2, "C0 1E 00 22", "22 .."},
    {"short copy of the left pixel", 2, 5, "11 12 13 14 15 85", "12345 12345 ....."},
    {"counted copy of the left pixel", 2, 5, "11 12 13 14 15 80 05", "12345 12345 ....."},
    {"copy repeats a dithered column", 2, 4, "C4 1E 84", "1E1E 1E1E ...."},
    {"copy in the leftmost column leaves the background", 1, 3, "82 13", "..3 ..."},
    {"a run carries on into the next column", 2, 10, "05 05 07 0F",
     "5555577777 7777777777 .........."},
    {"the last run is completed past the last column", 1, 2, "04 03 19", "44 4."},
    {"no code is read once the last column is full", 1, 2, "22 19", "22 .."},
    {"end of file before a count byte", 2, 2, "12 07", "2. .. .."},
    {"end of file before a dither colour", 2, 2, "12 C3", "2. .. .."},
    {"end of file after empty runs", 4, 4, "07 00 80 00 C0 11 00", ".... .... .... .... ...."},
    {"no codes at all", 3, 3, "", "... ... ... ..."},
};

class EgaCodes : public ::testing::TestWithParam<uint8_t> {};

TEST_P(EgaCodes, HandMadeStreams) {
  for (const auto& c : kEgaCases) {
    SCOPED_TRACE(c.name);
    Bytes b = hex("00 00 04 00");
    writer::append(b, hex(c.codes));
    Stream s(b, GetParam());
    Bitmap bmp(c.width + 1, c.height);
    ega_decode(fin, bmp, c.width, c.height);
    EXPECT_EQ(columns(bmp), c.expect);
  }
}

// The first word is ignored; the second says where the codes begin, counted
// from the picture's start.
TEST_P(EgaCodes, HeaderGivesTheCodeOffset) {
  Stream s(hex("34 12 07 00 99 99 99 23 85"), GetParam());
  Bitmap bmp(2, 2);
  ega_decode(fin, bmp, 2, 2);
  EXPECT_EQ(columns(bmp), "33 33");
}

// The picture need not start at the beginning of the file.
TEST_P(EgaCodes, StartsAtTheCurrentPosition) {
  Stream s(hex("AA BB CC 00 00 06 00 99 99 45"), GetParam());
  fseek(fin, 3, SEEK_SET);
  Bitmap bmp(1, 4);
  ega_decode(fin, bmp, 1, 4);
  EXPECT_EQ(columns(bmp), "5555");
}

INSTANTIATE_TEST_SUITE_P(Keys, EgaCodes, ::testing::Values(0x00, CLASSIC_KEY, DISK_KEY));

// In a 16-bit bitmap the colours come from the EGA table and a copy takes the
// screen colour as it stands.
TEST(EgaColours, ScreenColoursAndCopies) {
  VersionScope v(5);
  Stream s(hex("00 00 04 00 C3 9E 83 81"), 0);
  Bitmap bmp(3, 3, 16, makecol16(127, 127, 127));
  ega_decode(fin, bmp, 3, 3);
  auto ega = [](int i) { return makecol16(ega_pal[i].r * 4, ega_pal[i].g * 4, ega_pal[i].b * 4); };
  EXPECT_EQ(getpixel(bmp, 0, 0), makecol16(84, 84, 252));  // colour 9
  EXPECT_EQ(getpixel(bmp, 0, 1), ega(14));
  EXPECT_EQ(getpixel(bmp, 0, 2), ega(9));
  for (int y = 0; y < 3; ++y) EXPECT_EQ(getpixel(bmp, 1, y), getpixel(bmp, 0, y)) << y;
  EXPECT_EQ(getpixel(bmp, 2, 0), ega(9));
}

TEST(EgaColours, LeftmostCopyKeepsTheGreyBackground) {
  VersionScope v(4);
  int grey = makecol16(127, 127, 127);
  Stream s(hex("00 00 04 00 80 03"), 0);
  Bitmap bmp(1, 3, 16, grey);
  ega_decode(fin, bmp, 1, 3);
  for (int y = 0; y < 3; ++y) EXPECT_EQ(getpixel(bmp, 0, y), grey) << y;
}

// Encoder output for random pictures decodes to exactly the picture, by
// every method and through the scrambling.
TEST(EgaRoundTrip, EveryMethodGivesThePicture) {
  std::mt19937 rng(4004);
  for (const Size& sz : kSizes)
    for (int m = 0; m < writer::EGA_METHOD_COUNT; ++m)
      for (uint8_t key : {uint8_t(0), CLASSIC_KEY}) {
        SCOPED_TRACE(testing::Message() << sz.w << "x" << sz.h << " method " << m << " key "
                                        << (int)key);
        writer::Picture pic = random_picture(sz.w, sz.h, rng);
        unsigned gap = m;  // the header's code offset varies too
        Stream s(writer::ega_encode(pic, m, 0x1234, gap), key);
        Bitmap bmp(sz.w, sz.h);
        ega_decode(fin, bmp, sz.w, sz.h);
        ASSERT_EQ(without_blanks(columns(bmp)), picture_columns(pic));
      }
}

// A cut stream paints the picture up to its last whole code and leaves the
// rest alone; a damaged one ends like any other. Neither hangs nor reads
// beyond the file.
TEST(EgaRobust, CutAndDamagedStreams) {
  // Damaged headers are below: the bytes changed here are codes.
  cut_and_damaged_streams(
      77, writer::EGA_METHOD_COUNT,
      [](const writer::Picture& p, int m) { return writer::ega_encode(p, m); }, ega_decode, 4);
}

// Damaged headers: code offsets before the header or beyond the file.
TEST(EgaRobust, DamagedHeaders) {
  for (const char* b : {"00 00 00 00 23", "00 00 02 00", "00 00 FF FF 23", "00", ""}) {
    SCOPED_TRACE(b);
    Stream s(hex(b), 0);
    Bitmap bmp(320, 200);
    ega_decode(fin, bmp, 320, 200);
  }
}

}  // namespace
