/*
 * Builds sound data from the inside out: a body is made first, then wrapped with a tag and a size.
 * Two size rules meet here: midi_chunk counts the contents alone, while big_block counts its own
 * header too. Notes become track bytes, which midi_variant and midi_sound wrap; samples pass
 * through voc_block into flat chunks or nested blocks. The functions share no state.
 */
#include "writer/enc_sound.h"

namespace writer {

Bytes midi_chunk(const char* tag, const Bytes& body) {
  Bytes b;
  put_tag(b, tag);
  put32be(b, (uint32_t)body.size());
  append(b, body);
  return b;
}

Bytes midi_variant(const MidiVariant& v) {
  Bytes body;
  if (v.mdhd) append(body, midi_chunk("MDhd", Bytes{0, 0, 0, 1, 0x40, 0, 0, 0}));
  if (v.mthd) {
    Bytes h;
    put8(h, 0);  // format
    put8(h, v.tracks.size() > 1 ? 1 : 0);
    // The high byte of the count is fixed at 0, so the header can state at most 255 tracks.
    put8(h, 0);  // track count, big-endian
    put8(h, (unsigned)v.tracks.size());
    put8(h, v.division >> 8);
    put8(h, v.division & 0xFF);
    append(body, midi_chunk("MThd", h));
  }
  for (const auto& t : v.tracks) append(body, midi_chunk("MTrk", t));
  return v.container.empty() ? body : big_block(v.container.c_str(), body);
}

Bytes wave_chunks(const VocDesc& v) {
  Bytes hd;
  put16(hd, 0);  // flags
  put32(hd, (uint32_t)v.samples.size());
  Bytes b = midi_chunk("WVhd", hd);
  Bytes block = voc_block(v);
  append(b, midi_chunk("WVdt", block));
  return b;
}

Bytes sbl_sound(const std::vector<VocDesc>& blocks, bool header, bool terminator, AuhdSize auhd) {
  Bytes data;
  for (const VocDesc& v : blocks) append(data, voc_block(v));
  if (terminator) put8(data, 0);
  Bytes sbl;
  const Bytes head_body = {0, 0, 0x80};
  // Assembled by hand because big_block would add the 8 header bytes: the size is 3 here, 11 in
  // the other branch.
  if (header && auhd == AuhdSize::Body) {
    put_tag(sbl, "AUhd");
    put32be(sbl, (uint32_t)head_body.size());
    append(sbl, head_body);
  } else if (header) {
    append(sbl, big_block("AUhd", head_body));
  }
  append(sbl, big_block("AUdt", data));
  return big_block("SOU ", big_block("SBL ", sbl));
}

Bytes midi_sound(const std::vector<MidiVariant>& variants, const VocDesc* sample) {
  Bytes b;
  for (const auto& v : variants) append(b, midi_variant(v));
  if (sample) append(b, wave_chunks(*sample));
  return b;
}

// Splits v into 7-bit groups, lowest first, then writes them highest first with bit 7 set on all
// but the last. 480 gives groups 0x60 and 3, written as 0x83 0x60. The do loop makes 0 one byte,
// and five groups hold any 32-bit value.
void put_varlen(Bytes& b, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  while (n-- > 0) put8(b, groups[n] | (n ? 0x80 : 0));
}

Bytes midi_track(const std::vector<Note>& notes, uint8_t channel, uint8_t program, unsigned tempo_us) {
  Bytes t;
  // Tempo meta event.
  put_varlen(t, 0);
  put8(t, 0xFF);
  put8(t, 0x51);
  put8(t, 3);
  put8(t, (tempo_us >> 16) & 0xFF);
  put8(t, (tempo_us >> 8) & 0xFF);
  put8(t, tempo_us & 0xFF);
  put_varlen(t, 0);
  put8(t, 0xC0 | (channel & 15));
  put8(t, program & 0x7F);
  // A delta time stands before its event, so each note's gap is held over to the next note, and
  // the last one to the end of track.
  unsigned wait = 0;
  for (const Note& n : notes) {
    put_varlen(t, wait);
    put8(t, 0x90 | (channel & 15));
    put8(t, n.key & 0x7F);
    put8(t, n.velocity & 0x7F);
    put_varlen(t, n.length);
    put8(t, 0x80 | (channel & 15));
    put8(t, n.key & 0x7F);
    put8(t, 0);
    wait = n.gap;
  }
  put_varlen(t, wait);
  put8(t, 0xFF);
  put8(t, 0x2F);
  put8(t, 0);
  return t;
}

unsigned resource_header_size(int version) { return version <= 4 ? 2 : version <= 7 ? 6 : 8; }

Bytes towns_sample(int version, const std::string& name, const Bytes& samples) {
  unsigned h = resource_header_size(version);
  // Offsets count the header that is not written here, hence the subtraction: in version 5 the
  // name starts at byte 16 and the samples at 48. Names are cut or zero-padded to 8 bytes.
  Bytes b(22 - h, 0);
  for (unsigned i = 0; i < 8; i++) put8(b, i < name.size() ? (uint8_t)name[i] : 0);
  b.resize(54 - h, 0);
  for (uint8_t s : samples) put8(b, towns_from_unsigned(s));
  return b;
}

Bytes towns_cd_track(int version, unsigned track) {
  unsigned h = resource_header_size(version);
  Bytes b(30 - h, 0);
  b[22 - h] = (uint8_t)track;
  return b;
}

Bytes demo_tone(unsigned n, unsigned period, uint8_t amplitude) {
  Bytes s;
  // Keeps the modulo and the division below from a zero divisor.
  if (period < 2) period = 2;
  // With period 8 and amplitude 96 the bytes climb from 32 at p = 0 to 224 at p = 4.
  for (unsigned i = 0; i < n; i++) {
    unsigned p = i % period;
    // Rises for the first half period, falls for the second.
    int v = (int)(p < period / 2 ? p : period - p) * 4 * amplitude / (int)period - amplitude;
    s.push_back((uint8_t)(128 + v));
  }
  return s;
}

Bytes demo_tune(unsigned which) {
  static const uint8_t scales[3][8] = {
      {60, 62, 64, 65, 67, 69, 71, 72},  // a rising scale
      {72, 67, 64, 60, 64, 67, 72, 72},  // a broken chord
      {57, 60, 64, 69, 64, 60, 57, 57},  // a minor arpeggio
  };
  std::vector<Note> notes;
  // Each note takes 96 + 24 = 120 ticks, which is 125 ms at division 480 and the default tempo.
  for (uint8_t k : scales[which % 3]) notes.push_back({k, 100, 96, 24});
  return midi_track(notes, 0, (uint8_t)(which * 8));
}

Bytes demo_sound(unsigned which) {
  MidiVariant a, b;
  a.division = 480;
  a.tracks = {demo_tune(which)};
  b.division = 240;
  b.tracks = {demo_tune(which + 1)};
  VocDesc wave;
  wave.tc = voc_time_constant(11025);
  wave.samples = demo_tone(5512, 25 + 10 * which);
  switch (which % 3) {
    case 0: return midi_sound({a, b}, &wave);
    case 1: return midi_sound({a});
    default: return midi_sound({}, &wave);
  }
}

}  // namespace writer
