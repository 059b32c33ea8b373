// Sound encoders: the MIDI pieces and the digitised sample of a sound
// resource of versions 8 and 9, the samples and CD track references of games
// with *.EXP files, and small demo sounds for fixtures and the sample game.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "writer/bytes.h"
#include "writer/enc_voc.h"

namespace writer {

// A MIDI chunk: tag, 32-bit big-endian size of the contents (the header not
// counted), contents. "MThd", "MTrk", the "MD" headers and "WVhd" use it.
Bytes midi_chunk(const char* tag, const Bytes& body);

// One MIDI version of a sound.
struct MidiVariant {
  std::string container = "MIDI";  // big block around the version; "" for none
  bool mdhd = true;                // an "MDhd" chunk in front, which players pass over
  bool mthd = true;                // false: the tracks come without an "MThd"
  uint16_t division = 480;         // ticks per quarter note
  std::vector<Bytes> tracks;       // the contents of each "MTrk"
};
Bytes midi_variant(const MidiVariant& v);

// A digitised sample: a "WVhd" chunk, then "WVdt" holding the VOC block.
Bytes wave_chunks(const VocDesc& v);

// How the "AUhd" of a sampled sound counts its size: with its 8 header bytes
// as every big block does, or its 3-byte body only, as the games of one
// compiler store it (then "AUdt" follows the body directly).
enum class AuhdSize { Whole, Body };

// A digitised sample as the sounds of some version 8 and 9 games hold it, the
// body of the "SOUN" block: "SOU " > "SBL " > "AUhd", "AUdt", big blocks whose
// sizes count their headers ("AUhd" as `auhd` says). The "AUdt" body is the
// Creative Voice blocks of `blocks` one after another (each as voc_block
// writes it), then the terminator block 0 when `terminator`. Without
// `header` there is no "AUhd".
Bytes sbl_sound(const std::vector<VocDesc>& blocks, bool header = true, bool terminator = false,
                AuhdSize auhd = AuhdSize::Whole);

// The body of a sound resource of versions 8 and 9 (the layout puts the
// "SOUN" header in front): the MIDI versions in order, then the sample.
Bytes midi_sound(const std::vector<MidiVariant>& variants, const VocDesc* sample = nullptr);

// A note of a demo melody: key, velocity, length and the pause after it in
// ticks.
struct Note {
  uint8_t key;
  uint8_t velocity;
  unsigned length;
  unsigned gap;
};
// A MIDI track: tempo, program change, the notes, end of track.
Bytes midi_track(const std::vector<Note>& notes, uint8_t channel = 0, uint8_t program = 0,
                 unsigned tempo_us = 500000);
// A MIDI variable-length quantity.
void put_varlen(Bytes& b, uint32_t v);

// Bytes of the header the file version puts in front of a resource (2 for
// versions 1 to 4, 6 for 5 to 7, 8 for 8 and 9): towns offsets count from the
// resource's start, header included.
unsigned resource_header_size(int version);

// A towns sample resource (without the version's header): its name at offset
// 22, the samples from offset 54, stored as sign and magnitude. `samples` are
// unsigned 8-bit.
Bytes towns_sample(int version, const std::string& name, const Bytes& samples);
// A towns CD track reference: a 30-byte resource with the track (counted from
// 0) at offset 22.
Bytes towns_cd_track(int version, unsigned track);
// The stored form of an unsigned sample byte (the conversion is its own
// inverse).
inline uint8_t towns_from_unsigned(uint8_t u) { return u >= 0x80 ? u : (uint8_t)(0x7F - u); }

// Demo sounds: an unsigned 8-bit triangle wave of n samples, and one of a few
// short melodies.
Bytes demo_tone(unsigned n, unsigned period, uint8_t amplitude = 96);
Bytes demo_tune(unsigned which);
// A demo sound resource of versions 8 and 9 (without its "SOUN" header):
// 0 holds two MIDI versions and a short sample, 1 one MIDI version, 2 a sample
// alone.
Bytes demo_sound(unsigned which);

}  // namespace writer
