// ladecode: the run-length pictures of version 3.
#include <allegro.h>
#include <gtest/gtest.h>

#include "codecs/codecs.h"
#include "codecs/ega_support.h"
#include "writer/enc_ega.h"

using namespace codec_test;

namespace {

struct LaCase {
  const char* name;
  int width, height;   // decoded size; the bitmap has one column more
  const char* stream;  // the codes, then bytes that must stay unread
  long used;           // bytes the decoder takes
  const char* expect;  // columns of the bitmap, '.' untouched
};

const LaCase kLaCases[] = {
    {"short colour runs", 2, 4, "37 15 4A 99", 3, "7775 AAAA ...."},
    {"counted colour run", 2, 3, "07 06 99", 2, "777 777 ..."},
    {"counted run of 0 paints nothing", 1, 2, "07 00 23 99", 3, "33 .."},
    {"short copy of the left pixel", 2, 3, "11 12 13 83 99", 4, "123 123 ..."},
    {"counted copy of the left pixel", 2, 3, "11 12 13 80 03 99", 5, "123 123 ..."},
    {"0xC3 is a copy of 67, not a dither", 23, 3, "11 12 13 C3 1E",
     4, "123 123 123 123 123 123 123 123 123 123 123 123 123 123 123 123 123 123 123 123 123 "
        "123 123 1.."},
    {"copy in the leftmost column leaves the background", 1, 3, "82 13 99", 2, "..3 ..."},
    {"a run carries on into the next column", 2, 10, "05 05 07 0F 99", 4,
     "5555577777 7777777777 .........."},
    {"the last run is completed, nothing after it read", 1, 2, "04 03 19", 2, "44 4."},
    {"end of file before a count byte", 2, 2, "12 07", 2, "2. .. .."},
    {"end of file after empty runs", 2, 2, "07 00 80 00", 4, ".. .. .."},
};

class LaCodes : public ::testing::TestWithParam<uint8_t> {};

TEST_P(LaCodes, HandMadeStreams) {
  for (const auto& c : kLaCases) {
    SCOPED_TRACE(c.name);
    Stream s(hex(c.stream), GetParam());
    Bitmap bmp(c.width + 1, c.height);
    ladecode(fin, bmp, c.width, c.height);
    EXPECT_EQ(columns(bmp), c.expect);
    EXPECT_EQ(s.pos(), c.used);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, LaCodes, ::testing::Values(0x00, CLASSIC_KEY));

// Encoder output decodes to exactly the picture by every method, and the
// decoder stops on the last code byte: an object's mask follows directly.
TEST(LaRoundTrip, EveryMethodGivesThePictureAndStopsAtItsEnd) {
  std::mt19937 rng(3003);
  for (const Size& sz : kSizes)
    for (int m = 0; m < writer::EGA_METHOD_COUNT; ++m)
      for (uint8_t key : {uint8_t(0), CLASSIC_KEY}) {
        SCOPED_TRACE(testing::Message() << sz.w << "x" << sz.h << " method " << m << " key "
                                        << (int)key);
        writer::Picture pic = random_picture(sz.w, sz.h, rng);
        Bytes b = writer::la_encode(pic, m);
        long codes = (long)b.size();
        writer::append(b, hex("00 85 C3 07"));  // what a mask might start with
        Stream s(b, key);
        Bitmap bmp(sz.w, sz.h);
        ladecode(fin, bmp, sz.w, sz.h);
        ASSERT_EQ(without_blanks(columns(bmp)), picture_columns(pic));
        ASSERT_EQ(s.pos(), codes);
      }
}

// A cut stream paints the picture up to its last whole code and leaves the
// rest alone; a damaged one ends like any other.
TEST(LaRobust, CutAndDamagedStreams) {
  cut_and_damaged_streams(
      33, writer::EGA_METHOD_COUNT,
      [](const writer::Picture& p, int m) { return writer::la_encode(p, m); }, ladecode, 0);
}

}  // namespace
