// Edge cases of the three room loaders, on room files written block by block.
#include <gtest/gtest.h>

#include <functional>

#include "rooms/bare_game.h"
#include "support/recorder.h"

namespace {

using namespace bg;

// The byte values run on from `first` and wrap at 256, so entry i has red at `first` + 3 * i. With
// `first` 10, entry 0 has red 10 and entry 1 has red 13, which lets a check tell both which
// palette was taken and where it was read from.
Bytes palette(uint8_t first) {
  Bytes p;
  for (int i = 0; i < 768; i++) p.push_back((uint8_t)(first + i));
  return p;
}

// Holds the width, the height and the object count, in that order. The count is what the header
// claims: some cases give more or fewer "OBIM" blocks than it says.
Bytes rmhd(unsigned w, unsigned h, unsigned n) {
  Bytes b;
  put16(b, w);
  put16(b, h);
  put16(b, n);
  return big_block("RMHD", b);
}

// Callers vary the number, the image count and the height; the other fields are fixed fillers. The
// image count is free to disagree with the image blocks that follow, and some cases rely on that.
Bytes imhd(unsigned id, unsigned images, unsigned height) {
  Bytes b;
  put16(b, id);
  put16(b, images);
  put32(b, 0);
  put16(b, 8);
  put16(b, 16);
  put16(b, 24);
  put16(b, height);
  return big_block("IMHD", b);
}

Bytes cdhd(unsigned id) {
  Bytes b;
  put16(b, id);
  return big_block("CDHD", b);
}

// The picture and plane blocks hold zeros because the cases that use them compare file positions
// and never draw the room.
Bytes smap() { return big_block("SMAP", Bytes(12, 0)); }
Bytes zp() { return big_block("ZP01", Bytes(4, 0)); }

// Positions of blocks inside the disk file, found by their tags.
int64_t find(const Bytes& file, const char* tag, int nth = 0) {
  size_t n = strlen(tag);
  // `nth--` runs only after a match, so it counts matches and not positions: `nth` 1 skips the
  // first hit and returns the second. Writing the bound as `i + n <= file.size()` keeps the
  // unsigned arithmetic from wrapping when the file is shorter than the tag. The result is the
  // position of the tag itself, which in a big block is also the start of the block.
  for (size_t i = 0; i + n <= file.size(); i++)
    if (!memcmp(&file[i], tag, n) && nth-- == 0) return (int64_t)i;
  return -1;
}

// `check` is given the whole disk file, not just the room, because the loader stores offsets from
// the start of the file. Expected positions therefore have to be searched for in the same bytes
// that were written out.
struct BigCase {
  const char* name;
  std::function<Bytes()> body;  // the children of "ROOM"
  std::function<void(const Bytes& file)> check;
};

const BigCase big_cases[] = {
    {"the first of two palettes inside PALS is taken",
     [] {
       // The palettes sit one level deeper than "PALS", inside "WRAP". Red 10 and then 13 shows
       // that the palette starting at 10 was read from its first byte; the second palette would
       // give 99.
       Bytes wrap = cat({big_block("APAL", palette(10)), big_block("APAL", palette(99))});
       return cat({rmhd(320, 144, 0), big_block("PALS", big_block("WRAP", wrap))});
     },
     [](const Bytes&) {
       EXPECT_EQ(room.vga_pal[0].r, 10);
       EXPECT_EQ(room.vga_pal[1].r, 13);
     }},
    {"CLUT before APAL: only CLUT is used",
     [] { return cat({big_block("CLUT", palette(3)), big_block("APAL", palette(200))}); },
     [](const Bytes&) { EXPECT_EQ(room.vga_pal[0].r, 3); }},
    {"picture and mask positions inside RMIM",
     [] {
       return cat({rmhd(64, 8, 0),
                   big_block("RMIM", cat({big_block("RMIH", Bytes{1, 0}),
                                          big_block("IM00", cat({smap(), zp()}))}))});
     },
     [](const Bytes& f) {
       EXPECT_EQ(room.picoff, find(f, "SMAP"));
       EXPECT_EQ(room.mskoff, find(f, "ZP01"));
       EXPECT_EQ(room.picwidth, 64);
     }},
    {"RMIM without plane blocks has no mask",
     [] { return big_block("RMIM", big_block("IM00", smap())); },
     [](const Bytes&) { EXPECT_EQ(room.mskoff, -1); }},
    {"two images: the mask is the drawn image's plane",
     [] {
       // Both images have a picture and a plane, so each tag occurs twice in the file. The mask
       // has to be the first "ZP01", the one belonging to the image that `imoff` points at.
       return cat({rmhd(64, 8, 1),
                   big_block("OBIM", cat({imhd(7, 2, 13), big_block("IM01", cat({smap(), zp()})),
                                          big_block("IM02", cat({smap(), zp()}))}))});
     },
     [](const Bytes& f) {
       const ObjectRecord& o = room.objs[0];
       EXPECT_EQ(o.id, 7);
       EXPECT_EQ(o.numimages, 2);
       EXPECT_EQ(o.height, 13) << "kept as stored";
       EXPECT_EQ(o.imoff, find(f, "SMAP", 0));
       EXPECT_EQ(o.imoff2, find(f, "SMAP", 1));
       EXPECT_EQ(o.maskoff, find(f, "ZP01", 0));
     }},
    {"an image without a plane leaves the object without a mask",
     [] {
       // The second image does have a plane, but it must not stand in for the missing plane of the
       // first: its shape would belong to another picture.
       return cat({rmhd(64, 8, 1),
                   big_block("OBIM", cat({imhd(7, 2, 8), big_block("IM01", smap()),
                                          big_block("IM02", cat({smap(), zp()}))}))});
     },
     [](const Bytes&) { EXPECT_EQ(room.objs[0].maskoff, -1); }},
    {"CDHD matching no object names the record after the last",
     [] {
       // The header claims two objects but one "OBIM" follows, which fills record 0. Number 99
       // matches nothing, so its name lands in record 1; number 7 then still finds record 0, whose
       // code block is the second "OBCD" in the file.
       return cat({rmhd(64, 8, 2), big_block("OBIM", imhd(7, 0, 8)),
                   big_block("OBCD", cat({cdhd(99), big_block("OBNA", bytes_of("stray"))})),
                   big_block("OBCD", cat({cdhd(7), big_block("OBNA", bytes_of("lamp"))}))});
     },
     [](const Bytes& f) {
       EXPECT_STREQ(room.objs[0].name, "lamp");
       EXPECT_STREQ(room.objs[1].name, "stray");
       EXPECT_EQ(room.objs[0].codeblock, find(f, "OBCD", 1));
     }},
    {"OBNA before any CDHD names nothing",
     [] {
       return cat({rmhd(64, 8, 1), big_block("OBIM", imhd(7, 0, 8)),
                   big_block("OBNA", bytes_of("orphan"))});
     },
     [](const Bytes&) { EXPECT_STRNE(room.objs[0].name, "orphan"); }},
    {"a name of 100 letters keeps 79",
     [] {
       // The name is cut to 79 letters and must still end in a zero byte, since the check builds a
       // `std::string` from the bare array.
       return cat({rmhd(64, 8, 1), big_block("OBIM", imhd(7, 0, 8)),
                   big_block("OBCD", cat({cdhd(7), big_block("OBNA", bytes_of(std::string(100, 'n')))}))});
     },
     [](const Bytes&) { EXPECT_EQ(std::string(room.objs[0].name), std::string(79, 'n')); }},
    {"box corners are signed words",
     [] {
       // One box is ten words: eight corner values, the colour and one more word. Corner 3 is
       // 0xFFFF, read as -1, and corner 4 is 0x8300, which is 33536 - 65536 = -32000. The colour
       // 0xF800 also has its top bit set but must stay positive.
       Bytes b;
       put16(b, 1);
       for (int k = 0; k < 8; k++) put16(b, k == 3 ? 0xFFFF : k == 4 ? 0x8300 : k);
       put16(b, 0xF800);
       put16(b, 0);
       return big_block("BOXD", b);
     },
     [](const Bytes&) {
       EXPECT_EQ(room.numboxes, 1u);
       EXPECT_EQ(room.walkbox[0][3], -1);
       EXPECT_EQ(room.walkbox[0][4], -32000);
       EXPECT_EQ(room.walkbox[0][5], 5);
       EXPECT_EQ(room.walkcolor[0], 0xF800);
       EXPECT_TRUE(view.walkboxes.enabled);
     }},
    {"300 boxes keep to the 256 rows of the table",
     [] {
       Bytes b;
       put16(b, 300);
       // All ten words of a box hold the box's own index, so the value 255 in row 255 shows that
       // the rows before the limit were neither skipped nor shifted.
       for (int i = 0; i < 300; i++)
         for (int k = 0; k < 10; k++) put16(b, (unsigned)i);
       return big_block("BOXD", b);
     },
     [](const Bytes&) {
       EXPECT_EQ(room.numboxes, 256u);
       EXPECT_EQ(room.walkbox[255][0], 255);
     }},
    {"300 objects keep to the 256 records",
     [] {
       Bytes b = rmhd(64, 8, 300);
       // Numbers start at 1, so record 255 must hold number 256. The name blocks for 257 to 300
       // then match no record, and must not be written past the end of the table.
       for (unsigned i = 0; i < 300; i++) writer::append(b, big_block("OBIM", imhd(i + 1, 1, 8)));
       for (unsigned i = 0; i < 300; i++)
         writer::append(b, big_block("OBCD", cat({cdhd(i + 1), big_block("OBNA", bytes_of("x"))})));
       return b;
     },
     [](const Bytes&) {
       EXPECT_EQ(room.numobjs, 256u);
       EXPECT_EQ(room.objs[255].id, 256);
       EXPECT_STREQ(room.objs[255].name, "x");
     }},
    {"a child smaller than its header ends the walk",
     [] {
       // The size field is big-endian and says 3, less than the 8 bytes of tag and size. Stepping
       // on by such a size would land inside the header, so the walk has to stop, and the "TRNS"
       // block after it must stay unread.
       Bytes bad = {'J', 'U', 'N', 'K', 0, 0, 0, 3};
       return cat({rmhd(64, 8, 0), bad, big_block("TRNS", Bytes{77, 0})});
     },
     [](const Bytes&) {
       EXPECT_EQ(room.picwidth, 64);
       EXPECT_NE(room.trans_color, 77);
     }},
};

class BigBlockCases : public ::testing::TestWithParam<BigCase> {};

// Loads one case as room 3 of a version 8 disk. Room 2 comes first with its own 8 by 8 header, so
// a loader that took the first "ROOM" block instead of following the offset table would give the
// wrong size.
TEST_P(BigBlockCases, Load) {
  const BigCase& c = GetParam();
  Recorder rec;
  BareGame g(8, 3);
  // `room` is a global that the previous case has filled. Clearing it keeps old values from
  // satisfying a check; the transparent colour gets a nonzero start value.
  memset(&room, 0, sizeof room);
  room.trans_color = 1;
  Bytes file = big_disk({{2, big_block("ROOM", rmhd(8, 8, 0))}, {3, big_block("ROOM", c.body())}});
  g.write("GAME.001", file);
  ASSERT_EQ(load_room_new(3), 1) << rec.last_alert();
  EXPECT_TRUE(view.mask.enabled);
  c.check(file);
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
}

INSTANTIATE_TEST_SUITE_P(Rooms, BigBlockCases, ::testing::ValuesIn(big_cases),
                         [](const ::testing::TestParamInfo<BigCase>& i) {
                           // Test names may hold only letters, digits and underscores, so the
                           // sentences in `name` can't be used. The index stands in for them,
                           // which means that inserting a case renumbers those after it.
                           return "case" + std::to_string(i.index);
                         });

TEST(BigBlockLoader, FailuresAlertAndLeaveTheRoomAlone) {
  Recorder rec;
  BareGame g(9, 4);
  memset(&room, 0, sizeof room);
  // A marker value: it must still be there after all three failed loads below, which shows that a
  // failure leaves the room's width as it was.
  room.picwidth = 123;

  // No disk file: the alert names it.
  EXPECT_EQ(load_room_new(4), 0);
  // This has to be an ASSERT, because the next line indexes the list and would read past its end
  // if no alert had come.
  ASSERT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(rec.alerts[0].lines, (std::vector<std::string>{"File", g.dir.path + "GAME.SM1", "not found!"}));

  // The room is not in the table; the five bytes after the table are not an
  // entry, even when they look like one for the room.
  Bytes file = big_disk({{2, big_block("ROOM", rmhd(8, 8, 0))}});
  Bytes tail = {4, 0, 0, 0, 0};
  // The offset just past the table: 8 bytes of "LECF" header, 8 of "LOFF" header, the count byte
  // and one entry of 5 bytes, 22 in all. The tail put there reads as room 4 with offset 0, so a
  // search running past the counted entries would find the room.
  size_t after_loff = 8 + 8 + 1 + 5;
  file.insert(file.begin() + (long)after_loff, tail.begin(), tail.end());
  g.write("GAME.SM1", file);
  EXPECT_EQ(load_room_new(4), 0);
  ASSERT_EQ(rec.alerts.size(), 2u);
  EXPECT_EQ(rec.alerts[1].lines, (std::vector<std::string>{"Room", "not found!", ""}));

  // No "LOFF" at all: the header walk stops at the end of the file.
  g.write("GAME.SM1", big_block("LECF", big_block("JUNK", Bytes(40, 1))));
  EXPECT_EQ(load_room_new(4), 0);
  EXPECT_EQ(rec.alerts.size(), 3u);
  EXPECT_EQ(room.picwidth, 123);
  // The last two loads did open a file, so the shared handle must be put back to null on the
  // failing paths as well.
  EXPECT_EQ(fin, nullptr);
}

// An entry is a room number byte and a four-byte offset, lowest byte first. The first entry starts
// at 8 + 8 + 1 = 17, so its offset is bytes 18 to 21, and setting byte 21 to 1 adds 16777216. Used
// in full, that offset would point far beyond the end of this small file.
TEST(BigBlockLoader, OffsetsUseTheirLow24Bits) {
  Recorder rec;
  BareGame g(8, 2);
  Bytes file = big_disk({{2, big_block("ROOM", rmhd(200, 100, 0))}});
  // Entry 0's offset: set its high byte.
  file[8 + 8 + 1 + 1 + 3] = 0x01;
  g.write("GAME.001", file);
  ASSERT_EQ(load_room_new(2), 1) << rec.last_alert();
  EXPECT_EQ(room.picwidth, 200);
}

// Stale values a room's own data does not give: every loader must put them
// away before it reads the room.
void leave_stale_values() {
  // The fill makes every byte nonzero, so a field the loader forgets shows up. The flag and the
  // two counts are then set by hand, to hold valid but wrong values instead of the raw pattern.
  memset(&room, 0x5A, sizeof room);
  room.has_palette = true;
  room.numobjs = room.numboxes = 3;
}

// The record a room's data does not fill: no number, name, place, size or
// image.
void expect_empty_record(const ObjectRecord& o) {
  EXPECT_EQ(o.id, 0);
  EXPECT_STREQ(o.name, "");
  EXPECT_EQ(o.numimages, 0);
  EXPECT_EQ(o.x + o.y + o.width + o.height, 0);
  // Positions use -1 for "none", unlike the counts and sizes above, because 0 is a possible
  // position in a file.
  EXPECT_EQ(o.imoff, -1);
  EXPECT_EQ(o.imoff2, -1);
  EXPECT_EQ(o.codeoff, -1);
  EXPECT_EQ(o.maskoff, -1);
  EXPECT_EQ(o.codeblock, -1);
}

// The grey ramp of a room without a palette of its own.
void expect_grey_ramp() {
  EXPECT_FALSE(room.has_palette);
  // A failed ASSERT leaves this helper at the first wrong entry, which avoids up to 256 messages,
  // but the calling test goes on.
  for (int i = 0; i < 256; i++)
    ASSERT_TRUE(room.vga_pal[i].r == i && room.vga_pal[i].g == i && room.vga_pal[i].b == i) << i;
}

// What a room does not carry is nothing, whatever the room before left: the
// palette is taken afresh at every load, an object's images are only those
// its own "OBIM" holds, and a record no "OBIM" fills is empty.
TEST(BigBlockLoader, WhatARoomDoesNotCarryIsNothing) {
  Recorder rec;
  BareGame g(8, 2);
  // The "OBIM" claims one image but holds no picture block. The record therefore keeps the count 1
  // while its image offsets stay -1.
  Bytes first = cat({rmhd(64, 8, 1), big_block("CLUT", palette(40)),
                     big_block("OBIM", imhd(7, 1, 8))});
  Bytes second = cat({rmhd(32, 8, 2), big_block("CLUT", palette(90))});
  // A palette block too small for its 768 bytes is none; a whole one later
  // is then the room's.
  Bytes third = cat({rmhd(16, 8, 0), big_block("CLUT", Bytes(700, 9)), big_block("APAL", palette(20))});
  Bytes fourth = cat({rmhd(16, 8, 0), big_block("CLUT", Bytes(700, 9))});
  g.write("GAME.001", big_disk({{2, big_block("ROOM", first)}, {3, big_block("ROOM", second)},
                                {4, big_block("ROOM", third)}, {5, big_block("ROOM", fourth)}}));
  // Stale values are planted only before the first load. The later loads use what the preceding
  // room left behind, so the order of the four rooms matters.
  leave_stale_values();
  ASSERT_EQ(load_room_new(2), 1) << rec.last_alert();
  EXPECT_EQ(room.objs[0].id, 7);
  EXPECT_EQ(room.objs[0].numimages, 1);
  EXPECT_EQ(room.objs[0].imoff, -1) << "an OBIM without SMAP has no image";
  EXPECT_EQ(room.objs[0].imoff2, -1);
  EXPECT_EQ(room.objs[0].maskoff, -1);
  EXPECT_FALSE(object_has_picture(0));
  EXPECT_EQ(room.trans_color, 0);
  EXPECT_EQ(room.numboxes, 0u);
  EXPECT_TRUE(room.has_palette);
  EXPECT_EQ(room.vga_pal[0].r, 40);
  for (unsigned n = 1; n < MAX_OBJECTS; n++) expect_empty_record(room.objs[n]);

  g.select(3);
  ASSERT_EQ(load_room_new(3), 1) << rec.last_alert();
  EXPECT_EQ(room.picwidth, 32);
  EXPECT_EQ(room.vga_pal[0].r, 90) << "the next room's palette is taken too";
  // The count comes from the room header even though no "OBIM" follows. Record 0 held number 7 a
  // moment ago and must now be empty.
  EXPECT_EQ(room.numobjs, 2u);
  SCOPED_TRACE("room 3 has no OBIM");
  expect_empty_record(room.objs[0]);
  expect_empty_record(room.objs[1]);
  EXPECT_EQ(room_palette_fault(), nullptr);

  g.select(4);
  ASSERT_EQ(load_room_new(4), 1) << rec.last_alert();
  EXPECT_TRUE(room.has_palette);
  // The 700-byte "CLUT" is passed over and must not count as the palette already taken; otherwise
  // the whole "APAL" after it would be ignored, as it is behind a valid "CLUT".
  EXPECT_EQ(room.vga_pal[0].r, 20);
  g.select(5);
  ASSERT_EQ(load_room_new(5), 1) << rec.last_alert();
  expect_grey_ramp();
  EXPECT_STREQ(room_palette_fault(), "the room has no palette");
}

// ---- small blocks ------------------------------------------------------------

Bytes hd(unsigned w, unsigned h, unsigned n) {
  Bytes b;
  put16(b, w);
  put16(b, h);
  put16(b, n);
  return small_block("HD", b);
}

// The number is followed by ten zero bytes. The image offset of a record points at those bytes,
// just behind the number.
Bytes oi(unsigned id) {
  Bytes b;
  put16(b, id);
  b.resize(b.size() + 10, 0);
  return small_block("OI", b);
}

// An "OC" block: the name at `name_at` from the block's first byte.
Bytes oc(unsigned id, const std::string& name, unsigned name_at = 19, unsigned height = 0x4B) {
  // The 13 fixed bytes and the 6-byte block header make 19, so the default `name_at` puts the name
  // directly behind them. A larger offset is filled up with zeros: 30 gives a body of 24 bytes
  // before the name. `name_at` must be at least 19, or the resize would cut off fixed fields.
  Bytes b(13, 0);
  writer::set16(b, 0, id);
  b[3] = 2;  // x
  b[4] = 3;  // y
  b[5] = 4;  // width
  b[11] = (uint8_t)height;
  b[12] = (uint8_t)name_at;
  b.resize(name_at - 6, 0);
  writer::append(b, bytes_of(name));
  return small_block("OC", b);
}

// Corner k of box i is 10 * i + k, so box 2 ends with 27. Version 6 boxes stop after the colour,
// at 18 bytes; the others have one more word, 0xEEEE, which turns up in the values if a loader
// steps by the wrong size.
Bytes bx(int v, unsigned n) {
  Bytes b;
  put8(b, n);
  for (unsigned i = 0; i < n; i++) {
    for (int k = 0; k < 8; k++) put16(b, i * 10 + (unsigned)k);
    put16(b, 0x1234);
    if (v != 6) put16(b, 0xEEEE);
  }
  return small_block("BX", b);
}

// `size` is that of the whole block with its 6-byte header, and `mask_word` is the first word of
// the body, so `size` must be at least 8 to keep it.
Bytes bm(unsigned mask_word, unsigned size) {
  Bytes b;
  put16(b, mask_word);
  b.resize(size - 6, 0);
  return small_block("BM", b);
}

struct SmallCase {
  const char* name;
  int version;
  std::function<Bytes()> ro;  // the children of "RO"
  std::function<void(const Bytes& file)> check;
};

const SmallCase small_cases[] = {
    {"version 6 boxes are 18 bytes, and the walk goes on at the block's end", 6,
     [] { return cat({bx(6, 3), hd(100, 50, 0)}); },
     [](const Bytes&) {
       EXPECT_EQ(room.numboxes, 3u);
       EXPECT_EQ(room.walkbox[2][7], 27);
       EXPECT_EQ(room.walkcolor[2], 0x1234);
       EXPECT_EQ(room.picwidth, 100);
     }},
    {"version 5 boxes are 20 bytes", 5, [] { return cat({bx(5, 3), hd(100, 50, 0)}); },
     [](const Bytes&) {
       EXPECT_EQ(room.walkbox[2][0], 20);
       EXPECT_EQ(room.walkcolor[1], 0x1234);
       EXPECT_TRUE(view.walkboxes.enabled);
     }},
    {"a mask word that leaves 16 bytes in the block gives a mask", 7,
     [] { return cat({hd(8, 8, 0), bm(84, 100)}); },
     [](const Bytes& f) {
       // In a small block the size comes before the tag, so the block starts 4 bytes ahead of the
       // match. The picture offset is the mask word itself, and the mask is counted from there. In
       // a block of 100 bytes 84 is the last value accepted, as 84 + 16 = 100; the next case tries
       // 85.
       int64_t b = find(f, "BM") - 4;
       EXPECT_EQ(room.picoff, b + 6);
       EXPECT_EQ(room.mskoff, b + 6 + 84);
     }},
    {"a mask word one beyond gives none", 7, [] { return cat({hd(8, 8, 0), bm(85, 100)}); },
     [](const Bytes&) { EXPECT_EQ(room.mskoff, -1); }},
    {"OC: name at offset 30, height byte 0x4B gives 72, sizes in units of 8", 5,
     [] { return cat({hd(8, 8, 1), oi(7), oc(7, "door", 30)}); },
     [](const Bytes& f) {
       const ObjectRecord& o = room.objs[0];
       EXPECT_STREQ(o.name, "door");
       // 0x4B is 75; dropping its low three bits gives 72. Place and width are stored in units of
       // 8, so the bytes 2, 3 and 4 become 16, 24 and 32.
       EXPECT_EQ(o.height, 72);
       EXPECT_EQ(o.x, 16);
       EXPECT_EQ(o.y, 24);
       EXPECT_EQ(o.width, 32);
       int64_t b = find(f, "OC") - 4;
       EXPECT_EQ(o.codeoff, b + 6);
       EXPECT_EQ(o.codeblock, b);
       // Two bytes of tag and two of object number lie before the image data.
       EXPECT_EQ(o.imoff, find(f, "OI") + 4);
     }},
    {"an OC matching no object fills record numobjs", 5,
     [] { return cat({hd(8, 8, 1), oi(7), oc(99, "ghost")}); },
     [](const Bytes&) {
       // The stray entry goes into record 1, just past the one counted object, and the count must
       // not grow because of it.
       EXPECT_STREQ(room.objs[1].name, "ghost");
       EXPECT_EQ(room.numobjs, 1u);
     }},
    {"an OC beyond 256 records is dropped", 5,
     [] {
       Bytes b = hd(8, 8, 256);
       // The 256 records are full by the time the unmatched "OC" arrives. The place it would
       // normally take is record 256, one past the end of the table, so it has to be dropped.
       for (unsigned i = 0; i < 300; i++) writer::append(b, oi(i + 1));
       writer::append(b, oc(999, "ghost"));
       return b;
     },
     [](const Bytes&) {
       EXPECT_EQ(room.numobjs, 256u);
       EXPECT_EQ(room.objs[255].id, 256);
     }},
    {"an OI after an OC fills the record after the OC's", 5,
     [] { return cat({hd(8, 8, 3), oi(7), oi(8), oc(7, "a"), oi(9)}); },
     [](const Bytes&) {
       // Numbers 7 and 8 fill records 0 and 1. The "OC" for 7 moves the current position back to
       // record 0, so the next "OI" goes into record 1 and 9 replaces 8.
       EXPECT_EQ(room.objs[0].id, 7);
       EXPECT_EQ(room.objs[1].id, 9);
     }},
    {"a long name keeps 79 letters", 6,
     [] { return cat({hd(8, 8, 1), oi(7), oc(7, std::string(120, 'q'))}); },
     [](const Bytes&) { EXPECT_EQ(std::string(room.objs[0].name), std::string(79, 'q')); }},
    {"a block smaller than its header ends the walk", 7,
     [] {
       // The size is little-endian here and says 3, less than the 6-byte header. The second "HD"
       // behind it would set the width to 99 if the walk went on.
       Bytes bad = {3, 0, 0, 0, 'X', 'X'};
       return cat({hd(40, 8, 0), bad, hd(99, 8, 0)});
     },
     [](const Bytes&) { EXPECT_EQ(room.picwidth, 40); }},
};

class SmallBlockCases : public ::testing::TestWithParam<SmallCase> {};

TEST_P(SmallBlockCases, Load) {
  const SmallCase& c = GetParam();
  Recorder rec;
  BareGame g(c.version, 3);
  memset(&room, 0, sizeof room);
  Bytes ro = small_block("RO", c.ro());
  Bytes file;
  // A version 6 room has a file of its own that starts directly with "RO", while in versions 5 and
  // 7 the rooms share a disk file. The positions in `check` refer to whichever file was written.
  if (c.version == 6) {
    file = ro;
    g.write("03.LFL", file);
  } else {
    // Another room first, with its own header: it is skipped whole.
    file = small_disk({{2, small_block("RO", hd(11, 11, 0))}, {3, ro}});
    g.write("DISK01.LEC", file);
  }
  ASSERT_EQ(load_room_000(3), 1) << rec.last_alert();
  EXPECT_TRUE(view.mask.enabled);
  c.check(file);
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
}

INSTANTIATE_TEST_SUITE_P(Rooms, SmallBlockCases, ::testing::ValuesIn(small_cases),
                         [](const ::testing::TestParamInfo<SmallCase>& i) {
                           return "case" + std::to_string(i.index);
                         });

TEST(SmallBlockLoader, NoRoomAlertsAfterTheWalk) {
  Recorder rec;
  BareGame g(5, 4);
  // Switched on beforehand so that the check below shows the loader switching it off, even though
  // the load fails.
  view.walkboxes.enabled = true;
  g.write("DISK01.LEC", small_disk({{2, small_block("RO", hd(11, 11, 0))}}));
  EXPECT_EQ(load_room_000(4), 0);
  ASSERT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(rec.alerts[0].lines[0], "There is no room!");
  EXPECT_FALSE(view.walkboxes.enabled);
  EXPECT_TRUE(view.mask.enabled);

  rec.alerts.clear();
  // The index maps a room to its disk number. The first load opened a disk that lacks the room;
  // this one already fails at opening the file, and so gives the other alert.
  idx.rooms[4] = 2;  // DISK02.LEC is missing
  EXPECT_EQ(load_room_000(4), 0);
  ASSERT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(rec.alerts[0].lines[0], "File");
  EXPECT_EQ(rec.alerts[0].lines[1], g.path("DISK02.LEC"));
  EXPECT_EQ(rec.alerts[0].lines[2], "not found!");
}

// Small-block rooms never carry the transparent colour nor the records'
// image counts, second images and masks: they are nothing, whatever the room
// before left. A palette block cut short by the end of the file is none.
TEST(SmallBlockLoader, WhatSmallBlockRoomsDoNotCarryIsNothing) {
  for (int v : {5, 6, 7}) {
    SCOPED_TRACE("version " + std::to_string(v));
    Recorder rec;
    BareGame g(v, 3);
    leave_stale_values();
    Bytes pa;
    put16(pa, 0);
    writer::append(pa, palette(30));
    Bytes cut = small_block("PA", pa);
    // One byte is dropped after the block was built, so its size field still promises all 768
    // palette bytes while the file ends one short.
    cut.resize(cut.size() - 1);
    // The header counts two objects but there is data for one, which leaves record 1 to be checked
    // as empty.
    Bytes ro = small_block("RO", cat({hd(8, 8, 2), oi(7), oc(7, "door")}));
    for (const Bytes& tail : {Bytes{}, cut}) {
      Bytes file = v == 6 ? ro : small_disk({{3, ro}});
      writer::append(file, tail);
      g.write(v == 6 ? "03.LFL" : "DISK01.LEC", file);
      ASSERT_EQ(load_room_000(3), 1) << rec.last_alert();
      EXPECT_STREQ(room.objs[0].name, "door");
      EXPECT_EQ(room.trans_color, 0);
      EXPECT_EQ(room.objs[0].numimages, 0);
      EXPECT_EQ(room.objs[0].imoff2, -1);
      EXPECT_EQ(room.objs[0].maskoff, -1);
      expect_empty_record(room.objs[1]);
      expect_grey_ramp();
      // The same grey ramp is reported as a fault from version 6 on, but not in version 5.
      EXPECT_STREQ(room_palette_fault(), v >= 6 ? "the room has no palette" : nullptr);
    }
  }
}

// ---- classic rooms -------------------------------------------------------------

// A classic room file: header, offset tables at 28 (29 in version 4), the
// box table, then the object code blocks.
struct Classic {
  int v;
  Bytes b;
  explicit Classic(int version) : v(version), b(version == 4 ? 29 : 28, 0) {}
  size_t tables() const { return v == 4 ? 29 : 28; }
};

// Versions 1 and 2 store the size as two bytes in cells of 8 pixels, so 40 and 18 mean 320 by 144;
// the others store pixels as words, and `w` and `h` are ignored. The box offset is a single byte
// except in version 4, where it is a word, which is why that header is one byte longer. With 28 +
// 4 * n in a byte, at most 56 objects fit.
Bytes classic_file(int v, const std::vector<Bytes>& codes, const Bytes& boxes, uint8_t w = 0,
                   uint8_t h = 0) {
  Classic c(v);
  Bytes& b = c.b;
  const size_t n = codes.size();
  b.resize(c.tables() + 4 * n, 0);
  b[20] = (uint8_t)n;
  if (v <= 2) {
    b[4] = w;
    b[5] = h;
  } else {
    writer::set16(b, 4, 320);
    writer::set16(b, 6, 144);
  }
  size_t boxoff = b.size();
  if (v == 4)
    writer::set16(b, 21, (unsigned)boxoff);
  else
    b[21] = (uint8_t)boxoff;
  writer::append(b, boxes);
  for (size_t k = 0; k < n; k++) {
    // Two tables of n words follow the header. The first stays zero; the code offsets go into the
    // second, hence n + k. They can be written only now, when the position of each block is known.
    writer::set16(b, c.tables() + 2 * (n + k), (unsigned)b.size());
    writer::append(b, codes[k]);
  }
  return b;
}

// Version 4 has two more fixed bytes, which moves the height and the name offset by two. The name
// starts right behind the fixed part, and the size word is written last because it includes the
// name.
Bytes classic_code(int v, unsigned id, uint8_t ybyte, uint8_t hbyte, const std::string& name) {
  const unsigned head = v == 4 ? 17 : 15;
  Bytes b(head, 0);
  writer::set16(b, 4, id);
  b[7] = 5;
  b[8] = ybyte;
  b[9] = 3;
  b[v == 4 ? 15 : 13] = hbyte;
  b[v == 4 ? 16 : 14] = (uint8_t)head;
  writer::append(b, bytes_of(name));
  writer::set16(b, 0, (unsigned)b.size());
  return b;
}

TEST(ClassicLoader, ObjectsAndBoxesByVersion) {
  // Up to version 3 a box is eight bytes: top, bottom, four x values, colour and one more. Rows
  // count double and columns eightfold, and the right and bottom edges reach the end of their
  // cell: top 10 gives 20, bottom 50 gives 101, x 3 gives 24 and x 6 gives 55. Version 4 stores
  // the corners as signed words, so 0x8300 is -32000.
  struct Case {
    int v;
    Bytes boxes;
    std::vector<int32_t> corners;
    int32_t colour;
  } cases[] = {
      {2, {1, 10, 50, 3, 5, 2, 6, 9, 0}, {24, 20, 16, 101, 55, 101, 47, 20}, 9},
      {3, {1, 10, 50, 3, 5, 2, 6, 200, 0}, {24, 20, 16, 101, 55, 101, 47, 20}, 200},
      {4, {1, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 0x00, 0x83, 0xFF, 0xFF, 8, 0, 77, 0}, {1, 2, 3, 4, 5, -32000, -1, 8}, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.v));
    Recorder rec;
    BareGame g(c.v, 7);
    // What classic rooms do not carry is nothing, whatever the room before
    // left.
    leave_stale_values();
    g.write("07.LFL", classic_file(c.v,
                                   {classic_code(c.v, 300, 0x97, 0x4B, "lamp"),
                                    classic_code(c.v, 301, 0x02, 0x10, std::string(90, 'z'))},
                                   c.boxes, 40, 18));
    ASSERT_EQ(load_room_00(7), 1) << rec.last_alert();
    ASSERT_EQ(room.numobjs, 2u);
    EXPECT_EQ(room.objs[0].id, 300);
    EXPECT_EQ(room.objs[0].x, 40);
    // The y byte is 0x97; its low four bits are 7, and 7 * 8 is 56.
    EXPECT_EQ(room.objs[0].y, 56) << "only the low four bits of the y byte count";
    EXPECT_EQ(room.objs[0].width, 24);
    EXPECT_EQ(room.objs[0].height, 72);
    EXPECT_STREQ(room.objs[0].name, "lamp");
    EXPECT_EQ(std::string(room.objs[1].name), std::string(79, 'z'));
    ASSERT_EQ(room.numboxes, 1u);
    for (int k = 0; k < 8; k++) EXPECT_EQ(room.walkbox[0][k], c.corners[k]) << "corner value " << k;
    EXPECT_EQ(room.walkcolor[0], c.colour);
    EXPECT_TRUE(view.walkboxes.enabled);
    EXPECT_TRUE(view.mask.enabled);
    EXPECT_EQ(view.c64.enabled, c.v <= 2);
    EXPECT_EQ(room.trans_color, 0);
    expect_grey_ramp();
    EXPECT_EQ(room.objs[0].numimages, 0);
    EXPECT_EQ(room.objs[0].maskoff, -1);
    // The file has two objects, so record 2 is the first that nothing fills, and it must not keep
    // the planted pattern.
    expect_empty_record(room.objs[2]);
    if (c.v <= 2) {
      EXPECT_EQ(room.picwidth, 320);
      EXPECT_EQ(room.picheight, 144);
    }
  }
}

// Room numbers are padded to two digits but not cut: 7 becomes "07" and 105 keeps all three.
TEST(ClassicLoader, RoomNumbersNameTheirFiles) {
  Recorder rec;
  BareGame g(3, 105);
  g.write("105.LFL", classic_file(3, {}, {0}));
  EXPECT_EQ(load_room_00(105), 1) << rec.last_alert();
  EXPECT_EQ(load_room_00(7), 0);
  ASSERT_EQ(rec.alerts.size(), 1u);
  EXPECT_EQ(rec.alerts[0].lines, (std::vector<std::string>{"File", g.path("07.LFL"), "not found!"}));
}

// Cell counts and mask lengths beyond the tables are unpacked only as far as
// the tables reach.
TEST(ClassicLoader, CellTablesKeepToTheirCapacity) {
  Recorder rec;
  BareGame g(1, 1);
  // 255 by 255 cells make 65025, the largest room the two size bytes can express.
  Bytes b = classic_file(1, {}, {0}, 255, 255);
  // Every table stream: four table bytes and repeats of 64 table entries.
  auto stream = [](unsigned bytes) {
    Bytes s = {1, 2, 3, 4};
    for (unsigned n = 0; n < bytes; n += 32) s.push_back(0xBF);
    return s;
  };
  // The four table offsets are the words at 10 to 16 and the mask's is at 18. The mask data starts
  // with its own length word, here the largest possible one, so the length in the file can't be
  // what stops the unpacking.
  for (int k = 0; k < 4; k++) {
    writer::set16(b, 10 + 2 * k, (unsigned)b.size());
    writer::append(b, stream(k == 0 ? 2048 : 255 * 255));
  }
  writer::set16(b, 18, (unsigned)b.size());
  put16(b, 0xFFFF);
  writer::append(b, stream(0xFFFF));
  g.write("01.LFL", b);
  ASSERT_EQ(load_room_00(1), 1);
  // The product is taken before the mask, so this is 255 * 8 = 2040.
  EXPECT_EQ(room.picwidth, 255 * 8 & 0xFFFF);
  EXPECT_EQ(room.maskchar[4095], 2);
  // Drawing the room stays within the tables as well.
  draw_room();
  // The second drawing takes the mask path over the same oversized cell counts. The option is a
  // global shared with the other tests, so it is switched off again afterwards.
  view.mask.checked = true;
  draw_room();
  view.mask.checked = false;
  EXPECT_TRUE(rec.alerts.empty()) << rec.last_alert();
}

}  // namespace
