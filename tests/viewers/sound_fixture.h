// Helpers of the sound tests: scratch files and directories, resources opened
// as `fin` the way the locator leaves them, and a sound seam that records
// what it is asked to play.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "gamedata/game.h"
#include "gamedata/reader.h"
#include "support/forms.h"
#include "support/temp_dir.h"
#include "viewer_fixture.h"
#include "viewers/sound.h"
#include "writer/bytes.h"
#include "writer/enc_sound.h"
#include "writer/enc_voc.h"
#include "writer/writer.h"

namespace sound_test {

using writer::Bytes;

using kvtest::read_file;
using kvtest::TempDir;

// The header the file version puts in front of a sound: the length word
// (versions 1 to 4), a small block "SO" (5 to 7), a big block "SOUN" (8, 9).
inline Bytes wrap_sound(const Bytes& data, int version) {
  return viewer_test::wrap_resource(data, version, "SO", "SOUN");
}

// Writes `resource` into a scratch file after some bytes of other data and
// followed by `trailer`, scrambled with `key`, and opens it as fin at the
// resource with that key active. `cut` >= 0 ends the file after that many
// bytes of the resource.
struct OpenResource {
  TempDir dir;
  static constexpr long AT = 29;
  OpenResource(const Bytes& resource, uint8_t key, const Bytes& trailer = {}, long cut = -1) {
    Bytes bytes;
    bytes.reserve(AT + resource.size() + trailer.size());
    bytes.assign(AT, 0x5A);
    if (cut >= 0 && (size_t)cut < resource.size())
      bytes.insert(bytes.end(), resource.begin(), resource.begin() + cut);
    else {
      writer::append(bytes, resource);
      writer::append(bytes, trailer);
    }
    writer::xor_bytes(bytes, key);
    std::string name = dir.path + "DISK.BIN";
    EXPECT_TRUE(writer::write_file(name, bytes));
    lucas_crypt = old_crypt = key;
    fin = fopen(name.c_str(), "rb");
    EXPECT_NE(fin, nullptr);
    if (fin) fseek(fin, AT, SEEK_SET);
  }
  ~OpenResource() {
    if (fin) fclose(fin);
    fin = nullptr;
  }
};

// Pieces of written games: a sound resource, a room, a MIDI version of a
// sound (inside a big block `container`, "" for none) and a VOC sample.
inline writer::ResourceDesc sound(unsigned number, unsigned room, Bytes data) {
  writer::ResourceDesc r;
  r.number = number;
  r.room = room;
  r.data = std::move(data);
  return r;
}

inline writer::RoomDesc room(unsigned number, const char* name) {
  writer::RoomDesc r;
  r.number = number;
  r.disk = 1;
  r.name = name;
  return r;
}

inline writer::MidiVariant variant(uint16_t division, std::vector<Bytes> tracks, bool mthd = true,
                                   const char* container = "MIDI") {
  writer::MidiVariant v;
  v.division = division;
  v.tracks = std::move(tracks);
  v.mthd = mthd;
  v.container = container;
  return v;
}

inline writer::VocDesc voc(Bytes samples, uint8_t tc = 0xA5) {
  writer::VocDesc v;
  v.samples = std::move(samples);
  v.tc = tc;
  return v;
}

// A sound seam that records every request.
struct SoundLog {
  std::vector<std::string> events;  // "sample", "stop sample", "midi", "stop midi", "cd N", "cd stop"
  std::vector<Sample> samples;
  std::vector<MidiPiece> pieces;
  bool cd_works = true;
};

SoundLog& sound_log();

struct RecordingSound {
  const SoundOps* previous;
  RecordingSound();
  ~RecordingSound();
};

}  // namespace sound_test
