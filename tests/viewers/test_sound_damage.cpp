// Damaged sounds: resources cut at sampled lengths and with bytes flipped
// (fixed seed) never crash, hang or read outside the resource, in the
// decoders and in the players on written games.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sound_fixture.h"
#include "support/recorder.h"
#include "writer/enc_sound.h"
#include "writer/enc_voc.h"
#include "writer/writer.h"

namespace {

using namespace sound_test;
using writer::Bytes;
using writer::MidiVariant;
using writer::VocDesc;

// A sound of every block kind the walk knows.
Bytes rich_sound() {
  Bytes body = writer::midi_sound({variant(96, {writer::demo_tune(0), writer::demo_tune(1)}),
                                   variant(480, {writer::demo_tune(2)})});
  // This chunk sits between the MIDI and the sample, so the walk has to get past it to reach the
  // wave chunks.
  writer::append(body, writer::midi_chunk("MDpg", Bytes(12, 3)));
  VocDesc s = voc(writer::demo_tone(400, 16));
  writer::append(body, writer::wave_chunks(s));
  return wrap_sound(body, 8);
}

// Cut lengths: every length near the ends and a sample in between.
std::vector<long> cuts(size_t size, std::mt19937& rng) {
  // A size of 100 gives 0, 99, 1, 98 and so on to 39, 60, then 60 random values from 0 to 99. No
  // cut equals the size, so at least one byte is lost each time. Lengths may repeat, and size must
  // not be 0 because of the modulo.
  std::vector<long> c;
  for (long i = 0; i < 40 && i < (long)size; i++) {
    c.push_back(i);
    c.push_back((long)size - 1 - i);
  }
  for (int i = 0; i < 60; i++) c.push_back((long)(rng() % size));
  return c;
}

size_t total_bytes(const SoundContents& sc) {
  size_t n = sc.sample.data.size();
  for (const auto& m : sc.midi) n += m.track.size();
  return n;
}

TEST(SoundDamage, CutSoundResources) {
  std::mt19937 rng(1234);
  Bytes res = rich_sound();
  for (long cut : cuts(res.size(), rng)) {
    SCOPED_TRACE(cut);
    OpenResource r(res, DISK_KEY, {}, cut);
    SoundContents sc;
    // The decoder is told the full length although the bytes end at the cut, so it has to notice
    // the end of the data by itself.
    decode_sound(fin, (uint32_t)res.size(), &sc);
    EXPECT_LE(total_bytes(sc), (size_t)cut);
  }
}

TEST(SoundDamage, FlippedSoundResources) {
  std::mt19937 rng(99);
  Bytes res = rich_sound();
  for (int round = 0; round < 300; round++) {
    Bytes bad = res;
    int flips = 1 + (int)(rng() % 6);
    // Each pass inverts one bit. Hitting the same bit twice restores it, so a round can end with
    // fewer changes than flips.
    for (int i = 0; i < flips; i++) bad[rng() % bad.size()] ^= (uint8_t)(1u << (rng() % 8));
    // Sometimes a size field becomes huge or tiny.
    if (round % 5 == 0) {
      // The start is at most size - 5, so the four bytes written below stay inside the buffer.
      size_t at = rng() % (bad.size() - 4);
      // Only multiples of 5 get here: rounds 0, 10, 20 write zeros, rounds 5, 15, 25 write 0xFF.
      for (int k = 0; k < 4; k++) bad[at + k] = round % 10 ? 0xFF : 0x00;
    }
    SCOPED_TRACE(round);
    // The length the locator would give: the resource's own, or a wrong one.
    uint32_t length = round % 3 == 0 ? (uint32_t)rng() : (uint32_t)bad.size();
    OpenResource r(bad, DISK_KEY, Bytes(64, 0x4D));
    SoundContents sc;
    decode_sound(fin, length, &sc);
    // The limit has room for the 64 extra bytes given to OpenResource, since a random length can
    // claim more than the resource holds.
    EXPECT_LE(total_bytes(sc), bad.size() + 64);
  }
}

TEST(SoundDamage, TownsAndVocBlocks) {
  std::mt19937 rng(5);
  Bytes towns = wrap_sound(writer::towns_sample(5, "NOISE", writer::demo_tone(300, 9)), 5);
  Bytes block = writer::voc_block(voc(writer::demo_tone(300, 9)));
  for (int round = 0; round < 200; round++) {
    SCOPED_TRACE(round);
    for (const Bytes* src : {&towns, &block}) {
      Bytes bad = *src;
      for (int i = 0; i < 3; i++) bad[rng() % bad.size()] = (uint8_t)rng();
      // Odd rounds cut the data and even rounds pass -1. The random length below needs a multiple
      // of 4, so it never meets a cut: a round has either a short file or a wrong length.
      long cut = round % 2 ? (long)(rng() % bad.size()) : -1;
      OpenResource r(bad, 0, {}, cut);
      uint32_t length = round % 4 == 0 ? (uint32_t)rng() : (uint32_t)bad.size();
      if (src == &towns) {
        TownsSound ts;
        decode_towns(fin, length, &ts);
        EXPECT_LE(ts.sample.data.size(), bad.size());
      } else {
        Sample s;
        read_voc_block(fin, length, &s);
        EXPECT_LE(s.data.size(), bad.size());
      }
    }
  }
}

TEST(SoundDamage, PlayersOnDamagedGames) {
  TempDir dir;
  writer::GameDesc g;
  g.version = 8;
  g.name = "HURT";
  writer::RoomDesc r;
  r.number = 1;
  r.disk = 1;
  r.name = "room";
  g.rooms = {r};
  VocDesc s = voc(writer::demo_tone(500, 20));
  writer::ResourceDesc snd;
  snd.number = 1;
  snd.room = 1;
  snd.data = writer::midi_sound({variant(96, {writer::demo_tune(0)})}, &s);
  g.sounds = {snd};
  g.digis = {writer::voc_file(voc(writer::demo_tone(800, 10))), writer::voc_file(s)};
  std::string err;
  ASSERT_TRUE(writer::write_game(g, dir.path, &err)) << err;
  const std::string disk = dir.path + "HURT.001", monster = dir.path + "MONSTER.SOU";
  // Every round damages a fresh copy of these bytes, so damage does not add up. They must not be
  // empty, as the rounds take remainders by their sizes.
  const Bytes disk_bytes = read_file(disk), monster_bytes = read_file(monster);
  ASSERT_FALSE(disk_bytes.empty());
  ASSERT_FALSE(monster_bytes.empty());
  {
    // The catalogue is read once from the intact files. The rounds below then follow its entries
    // into files that have changed underneath.
    Recorder rec;
    ASSERT_EQ(load_game(dir.path.c_str()), 1);
  }
  std::mt19937 rng(77);
  const SoundOps* before = set_sound_ops(nullptr);
  for (int round = 0; round < 60; round++) {
    SCOPED_TRACE(round);
    Bytes d = disk_bytes, m = monster_bytes;
    if (round % 2) {
      d.resize(rng() % d.size());
      m.resize(rng() % m.size());
    } else {
      for (int i = 0; i < 8; i++) d[rng() % d.size()] ^= (uint8_t)rng();
      for (int i = 0; i < 8; i++) m[rng() % m.size()] ^= (uint8_t)rng();
    }
    ASSERT_TRUE(writer::write_file(disk, d));
    ASSERT_TRUE(writer::write_file(monster, m));
    Recorder rec;
    for (int i = 0; i < resource_count; i++) {
      if (resource_list[i].kind == KIND_SOUND) play_mid(i);
      if (resource_list[i].kind == KIND_DIGI) play_digi(i);
      // Whatever the damage, a player must leave no file open and the game key active, or the next
      // entry would start from a wrong state.
      EXPECT_EQ(fin, nullptr);
      EXPECT_EQ(lucas_crypt, DISK_KEY);
    }
  }
  set_sound_ops(before);
}

}  // namespace
