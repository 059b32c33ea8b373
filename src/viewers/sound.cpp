#include "viewers/sound.h"

#include <allegro.h>

#include <cstdlib>
#include <cstring>

#include "gamedata/game.h"
#include "gamedata/reader.h"
#include "gamedata/view.h"
#include "platform/fs.h"
#include "platform/ui.h"
#include "rooms/status.h"
#include "viewers/text.h"

// ---- decoding --------------------------------------------------------------

// Reads up to n bytes through the active key, stopping at the end of the file.
// Corrupt sizes can be huge, so memory grows with what is really read.
static void read_bytes(FILE* f, uint32_t n, std::vector<uint8_t>& out,
                       uint8_t (*convert)(uint8_t) = nullptr) {
  out.clear();
  out.reserve(n < 65536 ? n : 65536);
  for (uint32_t i = 0; i < n; i++) {
    int c = lucas_read_char(f);
    if (feof(f)) break;
    out.push_back(convert ? convert((uint8_t)c) : (uint8_t)c);
  }
}

int read_voc_block(FILE* f, uint32_t limit, Sample* out) {
  out->data.clear();
  out->rate = 0;
  int type = lucas_read_char(f);
  if (feof(f)) return SOUND_NOT_VALID;
  if (type != 1) return SOUND_COMPLEX;
  uint32_t length = lucas_read_long(f) & 0xFFFFFF;
  // The fourth byte read was the time constant: step back to it.
  fseek(f, -1, SEEK_CUR);
  uint8_t tc = (uint8_t)lucas_read_char(f);
  int packing = lucas_read_char(f);
  if (feof(f)) return SOUND_NOT_VALID;
  if (packing != 0) return SOUND_COMPRESSED;
  out->rate = voc_rate(tc);
  // The length counts the time constant and the packing byte; a block too
  // short for them has no samples.
  if (length < 2) return SOUND_NOT_VALID;
  uint32_t count = length - 2;
  uint32_t room_left = limit > 6 ? limit - 6 : 0;
  if (count > room_left) count = room_left;
  read_bytes(f, count, out->data);
  return out->data.empty() ? SOUND_NOT_VALID : SOUND_OK;
}

int read_voc_blocks(FILE* f, uint32_t limit, Sample* out) {
  int status = read_voc_block(f, limit, out);
  if (status != SOUND_OK) return status;
  // Further sound-data blocks at the same rate go on with the sample; any
  // other block (the terminator 0 among them) ends it.
  const unsigned rate = out->rate;
  uint32_t used = 6 + (uint32_t)out->data.size();
  while (used + 6 <= limit) {
    long at = ftell(f);
    Sample more;
    if (read_voc_block(f, limit - used, &more) != SOUND_OK || more.rate != rate) {
      fseek(f, at, SEEK_SET);
      break;
    }
    used += 6 + (uint32_t)more.data.size();
    out->data.insert(out->data.end(), more.data.begin(), more.data.end());
  }
  return SOUND_OK;
}

const char SOUND_CUT[] = "cut short by the end of its file";

// True when `length` bytes from `start` run past the end of the file.
static bool past_end(FILE* f, long start, uint32_t length) {
  const long end = kv_file_length(f);
  return end >= 0 && start >= 0 && (uint64_t)start + length > (uint64_t)end;
}

// True when the tag of the block header at `at` is `tag`; the file stays
// where it was otherwise.
static bool tag_at(FILE* f, long at, const char* tag) {
  const long here = ftell(f);
  char t[5];
  if (fseek(f, at, SEEK_SET) != 0) return false;
  lucas_read_head(f, t, 4);
  const bool same = !feof(f) && strcmp(t, tag) == 0;
  fseek(f, same ? at : here, SEEK_SET);
  return same;
}

void decode_sound(FILE* f, uint32_t length, SoundContents* out) {
  out->midi.clear();
  out->wave = SOUND_NONE;
  out->sample = Sample{};
  out->cut = false;
  long start = ftell(f);
  if (start < 0) return;
  out->cut = past_end(f, start, length);
  bool have_header = false;
  unsigned division = DEFAULT_DIVISION;
  long sbl_end = -1;  // where the "SBL " block being walked ends
  // Every turn reads a header of 8 bytes, so the walk leaves the resource
  // after at most length / 8 + 1 turns.
  for (;;) {
    char tag[5];
    lucas_read_head(f, tag, 4);
    uint32_t size = flip(lucas_read_long(f));
    if (feof(f)) break;
    long pos = ftell(f);
    if (pos < start || (uint32_t)(pos - start) > length) break;
    uint32_t left = length - (uint32_t)(pos - start);  // bytes of the resource after the header

    // Inside "SBL " the "AUhd" of some games counts its body only (3 bytes,
    // header not counted): a child smaller than its own header is such a
    // body when the next header after it is "AUdt". Anything else is read as
    // the big block it says it is.
    if (size < 8 && pos <= sbl_end && size + 8 <= left && tag_at(f, pos + (long)size, "AUdt")) continue;
    if (strcmp(tag, "SBL ") == 0 && size >= 8) sbl_end = pos + (long)(size - 8);

    if ((tag[0] == 'M' && tag[1] == 'D') || strcmp(tag, "WVhd") == 0) {
      // Contents counted by size: passed over.
      if (size > left) break;
      fseek(f, (long)size, SEEK_CUR);
    } else if (strcmp(tag, "MThd") == 0) {
      // Format and track count, then the division (big-endian).
      if (size > left) break;
      have_header = true;
      if (size >= 6) {
        fseek(f, 4, SEEK_CUR);
        unsigned hi = lucas_read_char(f);
        unsigned lo = lucas_read_char(f);
        division = hi * 256 + lo;
        fseek(f, (long)size - 6, SEEK_CUR);
      } else {
        fseek(f, (long)size, SEEK_CUR);
      }
    } else if (strcmp(tag, "MTrk") == 0) {
      // Each track plays on its own, at the division of the last "MThd". A
      // track cut off by the end of the resource keeps what is there; an
      // empty one holds nothing to play.
      MidiPiece piece;
      piece.division = division;
      piece.assumed_division = !have_header;
      read_bytes(f, size < left ? size : left, piece.track);
      const bool short_of_size = piece.track.size() < size;
      // A track cut short keeps its whole events and gets its end, so that
      // what is played and written is a whole track.
      if (short_of_size && !piece.track.empty()) piece.track = playable_track(piece.track);
      if (!piece.track.empty()) out->midi.push_back(std::move(piece));
      if (short_of_size || feof(f)) break;
    } else if (strcmp(tag, "WVdt") == 0) {
      // The first digitised sample ends the walk, read or not.
      out->wave = read_voc_block(f, left, &out->sample);
      break;
    } else if (strcmp(tag, "AUhd") == 0) {
      // The header of a sample held as "SOU " > "SBL " > "AUhd", "AUdt":
      // big blocks, their sizes counting their own headers.
      if (size < 8 || size - 8 > left) break;
      fseek(f, (long)size - 8, SEEK_CUR);
    } else if (strcmp(tag, "AUdt") == 0) {
      // Creative Voice blocks; the first digitised sample ends the walk.
      if (size < 8) break;
      out->wave = read_voc_blocks(f, size - 8 < left ? size - 8 : left, &out->sample);
      break;
    }
    // Any other block is a container: the next header follows this one.
  }
}

int decode_towns(FILE* f, uint32_t length, TownsSound* out) {
  *out = TownsSound{};
  out->cut = past_end(f, ftell(f), length);
  if (length <= TOWNS_CD_MAX) {
    // The track number is the byte at offset 22: a shorter resource has none.
    if (length <= 22) return SOUND_NOT_VALID;
    fseek(f, 22, SEEK_CUR);
    out->track = (unsigned)lucas_read_char(f);
    if (feof(f)) return SOUND_NOT_VALID;
    out->cd = true;
    return SOUND_OK;
  }
  // The samples begin after the 54-byte header; a shorter resource has none.
  if (length <= TOWNS_HEADER) return SOUND_NOT_VALID;
  fseek(f, 22, SEEK_CUR);
  lucas_read_head(f, out->name, 8);
  fseek(f, 24, SEEK_CUR);
  out->sample.rate = TOWNS_RATE;
  read_bytes(f, length - TOWNS_HEADER, out->sample.data, towns_to_unsigned);
  return out->sample.data.empty() ? SOUND_NOT_VALID : SOUND_OK;
}

int decode_digi(uint32_t offset, Sample* out) {
  out->data.clear();
  out->rate = 0;
  // MONSTER.SOU is stored unscrambled; both keys are as before afterwards.
  uint8_t saved_crypt = lucas_crypt, saved_old = old_crypt;
  old_crypt = lucas_crypt;
  lucas_crypt = 0;
  int n = snprintf(file, sizeof file, "%sMONSTER.SOU", game_dir);
  FILE* f = n >= 0 && (size_t)n < sizeof file ? kv_open_read(file) : nullptr;
  int status = SOUND_MISSING;
  if (f) {
    // Bytes 20 and 21 of the VOC file give the offset of its first block.
    fseek(f, (long)offset + 20, SEEK_SET);
    unsigned h = lucas_read_int(f);
    fseek(f, (long)h - 22, SEEK_CUR);
    status = read_voc_block(f, UINT32_MAX, out);
    fclose(f);
  }
  lucas_crypt = saved_crypt;
  old_crypt = saved_old;
  return status;
}

// ---- playing ---------------------------------------------------------------

static const SoundOps silent_sound = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
static const SoundOps* sound_ops = &silent_sound;

const SoundOps* set_sound_ops(const SoundOps* ops) {
  const SoundOps* old = sound_ops;
  sound_ops = ops ? ops : &silent_sound;
  return old;
}

const char* sound_message(int status) {
  switch (status) {
    case SOUND_COMPLEX: return "Complex .VOC file!";
    case SOUND_COMPRESSED: return "Compressed .VOC file!";
    case SOUND_NOT_VALID: return "Not valid!";
    case SOUND_MISSING: return "File";
    default: return "";
  }
}

void sound_alert(int status) {
  switch (status) {
    case SOUND_COMPLEX:
    case SOUND_COMPRESSED: ui_alert(sound_message(status), nullptr, "E-mail me", "OK"); break;
    case SOUND_NOT_VALID: ui_alert("Not valid!", nullptr, "", "OK"); break;
    case SOUND_MISSING: ui_alert("File", file, "not found!", "OK"); break;
    default: break;
  }
}

double sample_seconds(const Sample& s) { return s.rate ? (double)s.data.size() / s.rate : 0; }

// Plays the sample of catalogue entry `index` and waits in the alert until
// "Stop"; the status line names the entry, the sample's length and rate.
static void play_and_wait(int index, const Sample& s, const char* line) {
  char status[INFO_TEXT_SIZE];
  sample_status(resource_list[index].label, sample_seconds(s), s.rate, status, sizeof status);
  show_status(status);
  if (sound_ops->play_sample) sound_ops->play_sample(s);
  ui_alert("Now playing...", line, nullptr, "Stop");
  if (sound_ops->stop_sample) sound_ops->stop_sample();
}

static bool valid_index(int index) { return index >= 0 && index < resource_count; }

// Says, before it plays, that the sound of catalogue entry `index` is cut
// short by the end of its game file: "Sound #003" / SOUND_CUT.
static void say_cut(int index) {
  char name[32];
  snprintf(name, sizeof name, "Sound #%.3u", entry_number(resource_list[index]));
  ui_alert(name, SOUND_CUT, nullptr, "OK");
}

bool play_mid(int index) {
  if (!valid_index(index)) return false;
  uint32_t length = load_resource(index);
  if (length == 0) return false;
  SoundContents sc;
  decode_sound(fin, length, &sc);
  fclose(fin);
  fin = nullptr;
  if (sc.cut) say_cut(index);
  if (sc.midi.empty() && sc.wave == SOUND_NONE) {
    // Neither MIDI nor a sample: its bytes, never nothing.
    view_unknown(index);
    return true;
  }
  for (const MidiPiece& m : sc.midi) {
    char status[INFO_TEXT_SIZE];
    midi_status(resource_list[index].label, midi_seconds(m), status, sizeof status);
    show_status(status);
    if (sound_ops->play_midi) sound_ops->play_midi(m);
    ui_alert("Now playing MIDI...", nullptr, nullptr, "Stop");
    if (sound_ops->stop_midi) sound_ops->stop_midi();
  }
  if (sc.wave == SOUND_OK)
    play_and_wait(index, sc.sample, nullptr);
  else
    sound_alert(sc.wave);
  return false;
}

void play_digi(int index) {
  if (!valid_index(index)) return;
  Sample s;
  int status = decode_digi(resource_list[index].offset, &s);
  if (status != SOUND_OK) {
    sound_alert(status);
    return;
  }
  play_and_wait(index, s, nullptr);
}

void play_towns(int index) {
  if (towns != 1 || !valid_index(index)) return;
  uint32_t length = load_resource(index);
  if (length == 0) return;
  TownsSound ts;
  int status = decode_towns(fin, length, &ts);
  fclose(fin);
  fin = nullptr;
  if (ts.cut) say_cut(index);
  if (status != SOUND_OK) {
    sound_alert(status);
    return;
  }
  if (ts.cd) {
    char status[INFO_TEXT_SIZE];
    cd_status(resource_list[index].label, ts.track, status, sizeof status);
    show_status(status);
    snprintf(file, sizeof file, "CD track #%u", ts.track);
    if (!sound_ops->cd_play || !sound_ops->cd_play(ts.track + 1)) {
      ui_alert("Error playing", file, nullptr, "OK");
      return;
    }
    ui_alert("Now playing...", file, nullptr, "Stop");
    if (sound_ops->cd_stop) sound_ops->cd_stop();
    return;
  }
  snprintf(file, sizeof file, "%s", ts.name);
  play_and_wait(index, ts.sample, file);
}

// ---- Allegro ---------------------------------------------------------------

SAMPLE* make_allegro_sample(const Sample& s) {
  if (s.data.empty() || s.rate == 0) return nullptr;
  SAMPLE* spl = create_sample(8, 0, (int)s.rate, (int)s.data.size());
  if (!spl) return nullptr;
  memcpy(spl->data, s.data.data(), s.data.size());
  return spl;
}

namespace {

// Walks the events of a track in order, each with its delta time, status
// byte (running status resolved) and, for a meta event, its type and data.
// Stops after the end-of-track event, or before the first event that is cut
// short or is no event of a track. Returns the end of the last whole event
// and whether the track's end-of-track event was met.
struct TrackEnd {
  size_t whole = 0;
  bool ended = false;
};

template <class OnEvent>
TrackEnd walk_track(const std::vector<uint8_t>& t, OnEvent on_event) {
  const size_t n = t.size();
  size_t i = 0;  // read position
  TrackEnd end;
  // A variable-length number of at most four bytes.
  auto varlen = [&](uint32_t* v) {
    *v = 0;
    for (int k = 0; k < 4 && i < n; k++) {
      uint8_t b = t[i++];
      *v = (*v << 7) | (b & 0x7Fu);
      if (!(b & 0x80)) return true;
    }
    return false;
  };
  unsigned running = 0;  // running status: a channel message's status byte
  for (;;) {
    uint32_t delta, len;
    if (!varlen(&delta) || i >= n) break;
    unsigned status = t[i];
    if (status & 0x80)
      i++;
    else if (running)
      status = running;
    else
      break;
    if (status == 0xFF) {  // meta event: type, length, data
      if (i >= n) break;
      uint8_t type = t[i++];
      if (!varlen(&len) || len > n - i) break;
      on_event(delta, status, type, &t[0] + i, len);
      i += len;
      if (type == 0x2F) {
        end.whole = i;
        end.ended = true;
        return end;
      }
    } else if (status == 0xF0 || status == 0xF7) {  // system exclusive: length, data
      if (!varlen(&len) || len > n - i) break;
      on_event(delta, status, 0, &t[0] + i, len);
      i += len;
    } else if (status >= 0xF0) {
      break;  // no other system message belongs in a track
    } else {
      // Program change and channel pressure carry one data byte, the others two.
      size_t data = (status & 0xE0) == 0xC0 ? 1 : 2;
      if (n - i < data) break;
      on_event(delta, status, 0, &t[0] + i, (uint32_t)data);
      i += data;
      running = status;
    }
    end.whole = i;
  }
  return end;
}

}  // namespace

std::vector<uint8_t> playable_track(const std::vector<uint8_t>& t) {
  TrackEnd end = walk_track(t, [](uint32_t, unsigned, unsigned, const uint8_t*, uint32_t) {});
  std::vector<uint8_t> out(t.begin(), t.begin() + (long)end.whole);
  if (!end.ended)
    for (uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) out.push_back(b);
  return out;
}

double midi_seconds(const MidiPiece& m) {
  const unsigned division = m.division & 0xFFFF;
  if (division == 0) return 0;
  // A division with its top bit set counts ticks per SMPTE frame: the top
  // byte is minus the frames a second, the low byte the ticks a frame.
  const bool smpte = (division & 0x8000) != 0;
  const double smpte_tick = smpte ? 1.0 / ((256 - (division >> 8)) * (double)(division & 0xFF)) : 0;
  if (smpte && !(smpte_tick > 0)) return 0;
  double seconds = 0;
  uint32_t tempo = 500000;  // microseconds a quarter note, until a tempo event says otherwise
  walk_track(m.track, [&](uint32_t delta, unsigned status, unsigned type, const uint8_t* d, uint32_t len) {
    seconds += smpte ? delta * smpte_tick : delta * (tempo / 1e6) / division;
    if (status == 0xFF && type == 0x51 && len == 3) tempo = (uint32_t)d[0] << 16 | d[1] << 8 | d[2];
  });
  return seconds;
}

MIDI* make_allegro_midi(const MidiPiece& m) {
  if (m.track.empty()) return nullptr;
  std::vector<uint8_t> track = playable_track(m.track);
  MIDI* midi = (MIDI*)calloc(1, sizeof(MIDI));
  if (!midi) return nullptr;
  midi->divisions = (int)m.division;
  midi->track[0].data = (unsigned char*)malloc(track.size());
  if (!midi->track[0].data) {
    free(midi);
    return nullptr;
  }
  memcpy(midi->track[0].data, track.data(), track.size());
  midi->track[0].len = (int)track.size();
  return midi;
}

void free_allegro_midi(MIDI* m) {
  if (!m) return;
  for (int i = 0; i < MIDI_TRACKS; i++) free(m->track[i].data);
  free(m);
}

static SAMPLE* playing_sample = nullptr;
static MIDI* playing_midi = nullptr;

static void al_stop_sample() {
  if (playing_sample) destroy_sample(playing_sample);
  playing_sample = nullptr;
}

static void al_play_sample(const Sample& s) {
  al_stop_sample();
  playing_sample = make_allegro_sample(s);
  if (!playing_sample) return;
  lock_sample(playing_sample);
  play_sample(playing_sample, 255, 127, 1000, 0);
}

static void al_stop_midi() {
  stop_midi();
  free_allegro_midi(playing_midi);
  playing_midi = nullptr;
}

static void al_play_midi(const MidiPiece& m) {
  al_stop_midi();
  playing_midi = make_allegro_midi(m);
  if (!playing_midi) return;
  lock_midi(playing_midi);
  play_midi(playing_midi, 0);
}

const SoundOps* allegro_sound_ops() {
  static const SoundOps ops = {al_play_sample, al_stop_sample, al_play_midi, al_stop_midi,
                               nullptr, nullptr};
  return &ops;
}

// ---- files -----------------------------------------------------------------

static void put16le(std::vector<uint8_t>& b, unsigned v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
static void put32le(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}
static void put32be(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 3; i >= 0; i--) b.push_back((uint8_t)(v >> (8 * i)));
}
static void put_tag(std::vector<uint8_t>& b, const char* tag) {
  for (int i = 0; i < 4; i++) b.push_back((uint8_t)tag[i]);
}

std::vector<uint8_t> midi_file(const MidiPiece& m) {
  std::vector<uint8_t> b;
  put_tag(b, "MThd");
  put32be(b, 6);
  b.push_back(0);  // format 0: one track
  b.push_back(0);
  b.push_back(0);  // one track
  b.push_back(1);
  b.push_back((uint8_t)(m.division >> 8));
  b.push_back((uint8_t)m.division);
  put_tag(b, "MTrk");
  put32be(b, (uint32_t)m.track.size());
  b.insert(b.end(), m.track.begin(), m.track.end());
  return b;
}

std::vector<uint8_t> wav_file(const Sample& s) {
  std::vector<uint8_t> b;
  uint32_t n = (uint32_t)s.data.size();
  uint32_t pad = n & 1;  // chunks are padded to an even length
  put_tag(b, "RIFF");
  put32le(b, 36 + n + pad);
  put_tag(b, "WAVE");
  put_tag(b, "fmt ");
  put32le(b, 16);
  put16le(b, 1);  // PCM
  put16le(b, 1);  // mono
  put32le(b, s.rate);
  put32le(b, s.rate);  // bytes per second
  put16le(b, 1);       // block align
  put16le(b, 8);       // bits per sample
  put_tag(b, "data");
  put32le(b, n);
  b.insert(b.end(), s.data.begin(), s.data.end());
  if (pad) b.push_back(0x80);
  return b;
}
