// The sound players: MIDI pieces and digitised samples of the sound
// resources of versions 8 and 9, the digital sounds of MONSTER.SOU, and the
// samples and CD tracks of games with *.EXP files.
//
// Each player is split in two. The decoding half reads the game file into
// plain data (a Sample or MidiPiece); the exporter uses it too. The playing
// half hands that data to the sound seam below and holds the user in the
// "Now playing..." alert until "Stop". The core never touches sound hardware
// itself: without a seam nothing sounds, but every alert still appears.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct SAMPLE;
struct MIDI;

// An unsigned 8-bit mono sample, 0x80 being silence.
struct Sample {
  unsigned rate = 0;  // samples per second
  std::vector<uint8_t> data;
};

// One MIDI track with the tick division it plays at.
struct MidiPiece {
  unsigned division = 480;
  // True when no "MThd" came before the track: the division is the common
  // default of 480 ticks per quarter note.
  bool assumed_division = false;
  std::vector<uint8_t> track;  // the "MTrk" chunk's bytes
};

// The division used for a track met before any "MThd".
enum { DEFAULT_DIVISION = 480 };

// Outcome of reading a sample.
enum SoundStatus {
  SOUND_NONE = 0,    // nothing of the kind (no sample block in the resource)
  SOUND_OK,          // a sample or CD track was read
  SOUND_COMPLEX,     // a VOC block of another type than sound data
  SOUND_COMPRESSED,  // a VOC sound-data block that is packed
  SOUND_NOT_VALID,   // no samples: too short, or cut off before them
  SOUND_MISSING,     // MONSTER.SOU cannot be opened (its name is in `file`)
};

// What the MIDI player of versions 8 and 9 finds in a sound resource: the
// MIDI pieces in playing order, then the first digitised sample ("WVdt"), if
// any, and how reading it went.
struct SoundContents {
  std::vector<MidiPiece> midi;
  int wave = SOUND_NONE;  // SoundStatus of the "WVdt" block
  Sample sample;
  // The resource runs past the end of its game file: what is there is
  // decoded (a track cut short keeps its whole events and is closed with an
  // end-of-track event), and the front ends say it is cut short.
  bool cut = false;
};

// What the front ends say of a sound whose bytes run past the end of its
// game file, as of a costume cut so.
extern const char SOUND_CUT[];

// A sound resource of a game with *.EXP files.
struct TownsSound {
  bool cd = false;     // a CD track reference
  unsigned track = 0;  // CD track, counted from 0
  char name[9] = {};   // the sample's name
  Sample sample;       // 11000 Hz, converted from sign and magnitude
  bool cut = false;    // the resource runs past the end of its game file
};

enum { TOWNS_RATE = 11000, TOWNS_CD_MAX = 30, TOWNS_HEADER = 54 };

// ---- decoding --------------------------------------------------------------

// Reads a VOC sound-data block at the file's position through the active key:
// type (1), 24-bit length, time constant, packing (0), samples. At most
// `limit` bytes from the block's start belong to it (the rest of the resource).
int read_voc_block(FILE* f, uint32_t limit, Sample* out);

// Reads VOC sound-data blocks one after another as one sample: the first as
// read_voc_block does, then every further sound-data block at the same rate,
// up to `limit` bytes in all.
int read_voc_blocks(FILE* f, uint32_t limit, Sample* out);

// Walks the big blocks of a sound resource of versions 8 and 9 from the file's
// position (the resource's own header) over `length` bytes: MIDI pieces
// ("MThd", "MTrk"), and the first digitised sample, held in a "WVdt" chunk
// (a VOC block) or in an "AUdt" block (VOC blocks) as "SOUN" > "SOU " >
// "SBL " > "AUhd", "AUdt" hold it. Inside "SBL " a child whose size is
// smaller than a block header counts its body only (the "AUhd" of 3 bytes
// that one compiler's games store) when the next tag, after that body, is
// "AUdt".
void decode_sound(FILE* f, uint32_t length, SoundContents* out);

// Reads a towns sound resource of `length` bytes from the file's position (the
// resource's start). SOUND_OK, or SOUND_NOT_VALID when it holds no samples.
int decode_towns(FILE* f, uint32_t length, TownsSound* out);

// Reads the digital sound whose VOC file starts at `offset` in MONSTER.SOU of
// the game directory, unscrambled; the active key is kept.
int decode_digi(uint32_t offset, Sample* out);

// Converts a towns sample byte (sign and magnitude) to unsigned 8-bit.
inline uint8_t towns_to_unsigned(uint8_t b) { return b >= 0x80 ? b : (uint8_t)(0x7F - b); }

// Sample rate of a VOC time constant.
inline unsigned voc_rate(uint8_t tc) { return 1000000u / (256u - tc); }

// ---- playing ---------------------------------------------------------------

// The sound seam. Any member may be null: that part then does nothing, and a
// missing cd_play counts as a failure to play.
struct SoundOps {
  void (*play_sample)(const Sample& s);
  void (*stop_sample)();
  void (*play_midi)(const MidiPiece& m);
  void (*stop_midi)();
  int (*cd_play)(unsigned track);  // track counted from 1; nonzero on success
  void (*cd_stop)();
};
// Installs the seam (null: the silent one). Returns the previous one.
const SoundOps* set_sound_ops(const SoundOps* ops);
// A seam that plays through Allegro's digital and MIDI drivers (and no CD).
// Only for a program that has installed the timer and sound.
const SoundOps* allegro_sound_ops();

// Allegro's MIDI player reads a track's events up to its end-of-track event
// and never looks at the track's length, so a damaged track would be read
// past its end. The track it gets holds the whole events of the piece's
// track up to its end-of-track event, and ends with one.
std::vector<uint8_t> playable_track(const std::vector<uint8_t>& track);

// How long a piece plays: its delta times at its tempo (500,000 us a quarter
// note until a tempo event sets another) and division (ticks a quarter note,
// or with the top bit set ticks a SMPTE frame), over the whole events up to
// its end-of-track event. 0 for a division of 0.
double midi_seconds(const MidiPiece& m);
// How long a sample plays at its rate (0 for a rate of 0).
double sample_seconds(const Sample& s);

// Allegro forms of the data, as the Allegro seam plays them: an 8-bit mono
// sample, and a MIDI description with the piece (as playable_track makes
// it) as track 0. Free them with destroy_sample and free_allegro_midi.
SAMPLE* make_allegro_sample(const Sample& s);
MIDI* make_allegro_midi(const MidiPiece& m);
void free_allegro_midi(MIDI* m);

// The players, each for catalogue entry `index`. They return once the user
// has pressed "Stop" (or "OK" after an error). While a sound plays the
// status line names it (what it is and how long it plays).
// Sounds of versions 8 and 9: plays the MIDI pieces and the sample; a sound
// that holds neither shows its bytes in the text view (as view_unknown),
// and then the result is true.
bool play_mid(int index);
void play_digi(int index);   // digital sounds
void play_towns(int index);  // sounds of games with *.EXP files

// Shows the alert of a failed read: "Complex .VOC file!", "Compressed .VOC
// file!", "Not valid!" or the missing MONSTER.SOU.
void sound_alert(int status);
// The alert's first line for a status ("" for SOUND_OK and SOUND_NONE).
const char* sound_message(int status);

// ---- files -----------------------------------------------------------------

// A standard MIDI file of format 0 holding the piece.
std::vector<uint8_t> midi_file(const MidiPiece& m);
// A WAV file of 8-bit unsigned mono PCM.
std::vector<uint8_t> wav_file(const Sample& s);
