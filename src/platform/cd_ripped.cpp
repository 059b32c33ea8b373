#include "platform/cd_ripped.h"

#include <allegro.h>
#include <sndfile.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "gamedata/game.h"
#include "platform/fs.h"
#include "platform/mci.h"

namespace {

using Clock = std::chrono::steady_clock;

// Endings in the order they are preferred when a track has several files.
const char* const endings[] = {"flac", "ogg", "wav", "mp3"};
enum { ENDINGS = 4 };

// The track number and ending of a name "trackNN.ext", or false.
bool parse_name(const char* name, int* track, int* ending) {
  if (strncasecmp(name, "track", 5) != 0) return false;
  const char* p = name + 5;
  if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9' || p[2] != '.') return false;
  int n = (p[0] - '0') * 10 + (p[1] - '0');
  if (n < 1 || n > CD_MAX_TRACKS) return false;
  for (int e = 0; e < ENDINGS; e++) {
    if (strcasecmp(p + 3, endings[e]) == 0) {
      *track = n;
      *ending = e;
      return true;
    }
  }
  return false;
}

// Every file of the ripped tracks in dir: files[n][e] is the name of track n
// with ending e, "" when there is none.
struct TrackFiles {
  std::string name[CD_MAX_TRACKS + 1][ENDINGS];
};

void list_tracks(const char* dir, TrackFiles* out) {
  *out = TrackFiles();
  char escaped[KV_PATH];
  if (!dir[0] || !kv_escape_pattern(dir, escaped, sizeof escaped)) return;
  std::string pattern = std::string(escaped) + "track??.*";
  kv_finddata data;
  kv_finder* f = kv_findfirst(pattern.c_str(), &data);
  if (!f) return;
  do {
    int track, ending;
    if (parse_name(data.name, &track, &ending) && out->name[track][ending].empty())
      out->name[track][ending] = data.name;
  } while (kv_findnext(f, &data) == 0);
  kv_findclose(f);
}

// A stretch of one track to play: frames from..to within the track.
struct Segment {
  int track;
  uint32_t from, to;
};

// Everything below is shared with the timer callback and guarded by `lock`.
std::mutex lock;

// The tracks found, for the directory `toc_dir`.
std::string toc_dir;
bool toc_known = false;
CdToc toc;
std::string files[CD_MAX_TRACKS + 1];  // the full path of each track there
int sample_rate[CD_MAX_TRACKS + 1];

// What is playing.
std::vector<Segment> segments;
size_t seg = 0;
bool playing = false, paused = false;
uint32_t stop_position = 0;  // where playing ended or was stopped
SNDFILE* sf = nullptr;
SF_INFO info;
SAMPLE* spl = nullptr;
int voice = -1;
long filled = 0, total = 0;  // sample frames decoded, and in the segment
Clock::time_point started;   // when the segment started or was resumed
double before = 0;           // seconds of the segment played before `started`
bool timer_hooked = false;

// Scans dir for the tracks (under the lock).
void scan(const char* dir) {
  toc = CdToc();
  TrackFiles tf;
  list_tracks(dir, &tf);
  uint32_t at = 0;
  for (int t = 1; t <= CD_MAX_TRACKS; t++) {
    files[t].clear();
    sample_rate[t] = 0;
    CdTrack& tr = toc.track[t];
    tr.start = at;
    tr.present = tr.audio = false;
    bool any = false;
    for (int e = 0; e < ENDINGS && files[t].empty(); e++) {
      if (tf.name[t][e].empty()) continue;
      any = true;
      std::string path = std::string(dir) + tf.name[t][e];
      SF_INFO i = {};
      SNDFILE* f = sf_open(path.c_str(), SFM_READ, &i);
      if (!f) continue;
      sf_close(f);
      if (i.samplerate <= 0 || i.channels <= 0 || i.frames < 0) continue;
      files[t] = path;
      sample_rate[t] = i.samplerate;
      tr.present = tr.audio = true;
      tr.length = (uint32_t)((uint64_t)i.frames * CD_FPS / (uint64_t)i.samplerate);
      at += tr.length;
    }
    if (any) toc.count = t;
  }
  toc.end = toc.track[toc.count].start + (toc.count ? toc.track[toc.count].length : 0);
  for (int t = toc.count + 1; t <= CD_MAX_TRACKS; t++) toc.track[t] = CdTrack();
  toc_dir = dir;
  toc_known = true;
}

// The tracks of the loaded game's directory (under the lock). While a
// stretch plays, the tracks it was made of stay.
void refresh_toc() {
  if (playing) return;
  if (!toc_known || toc_dir != game_dir) scan(game_dir);
}

bool have_digital_driver() { return digi_driver && digi_driver->id != DIGI_NONE; }

double elapsed() {
  if (paused) return before;
  return before + std::chrono::duration<double>(Clock::now() - started).count();
}

// Seconds the current segment lasts.
double segment_seconds() {
  const Segment& s = segments[seg];
  return (double)(s.to - s.from) / CD_FPS;
}

uint32_t position_now() {
  if (!playing) return stop_position;
  const Segment& s = segments[seg];
  uint32_t played = (uint32_t)(elapsed() * CD_FPS);
  if (played > s.to - s.from) played = s.to - s.from;
  return toc.track[s.track].start + s.from + played;
}

// Decodes up to n more sample frames of the segment into the sample.
void fill(long n) {
  if (!sf || !spl || filled >= total) return;
  if (n > total - filled) n = total - filled;
  const int ch = info.channels, out_ch = spl->stereo ? 2 : 1;
  std::vector<short> buf(4096 * (size_t)ch);
  uint16_t* dst = (uint16_t*)spl->data + (size_t)filled * out_ch;
  while (n > 0) {
    long want = n < 4096 ? n : 4096;
    sf_count_t got = sf_readf_short(sf, buf.data(), want);
    if (got <= 0) {  // the file ends early or is damaged: the rest stays silent
      filled = total;
      return;
    }
    for (sf_count_t k = 0; k < got; k++) {
      const short* in = &buf[(size_t)k * ch];
      // Allegro's 16-bit samples are unsigned, 0x8000 being silence.
      *dst++ = (uint16_t)(in[0] ^ 0x8000);
      if (out_ch == 2) *dst++ = (uint16_t)((ch > 1 ? in[1] : in[0]) ^ 0x8000);
    }
    filled += (long)got;
    n -= (long)got;
  }
}

void release_segment() {
  if (voice >= 0) deallocate_voice(voice);
  voice = -1;
  if (spl) destroy_sample(spl);
  spl = nullptr;
  if (sf) sf_close(sf);
  sf = nullptr;
  filled = total = 0;
}

// Starts segment i (under the lock). Returns an MciError.
int start_segment(size_t i) {
  release_segment();
  seg = i;
  before = 0;
  started = Clock::now();
  const Segment& s = segments[i];
  if (!have_digital_driver()) return MCI_OK;  // nothing to hear: the clock runs alone
  info = SF_INFO();
  sf = sf_open(files[s.track].c_str(), SFM_READ, &info);
  if (!sf || info.samplerate <= 0 || info.channels <= 0) {
    release_segment();
    return MCI_ERR_READ;
  }
  const uint64_t rate = (uint64_t)info.samplerate;
  long first = (long)(s.from * rate / CD_FPS);
  long last = s.to >= toc.track[s.track].length ? (long)info.frames : (long)(s.to * rate / CD_FPS);
  if (last > (long)info.frames) last = (long)info.frames;
  if (last - first > (long)(CD_RIPPED_MAX_SECONDS * rate)) last = first + (long)(CD_RIPPED_MAX_SECONDS * rate);
  total = last > first ? last - first : 0;
  if (total == 0) return MCI_OK;
  if (first > 0 && sf_seek(sf, first, SEEK_SET) < 0) {
    release_segment();
    return MCI_ERR_READ;
  }
  spl = create_sample(16, info.channels > 1, info.samplerate, (int)total);
  if (!spl) {
    release_segment();
    return MCI_ERR_READ;
  }
  // Silence first, so that a part not yet decoded never sounds as noise.
  uint16_t* d = (uint16_t*)spl->data;
  for (size_t k = 0, n = (size_t)total * (spl->stereo ? 2 : 1); k < n; k++) d[k] = 0x8000;
  fill(timer_hooked ? 2 * info.samplerate : total);
  voice = allocate_voice(spl);
  if (voice >= 0) {
    voice_set_volume(voice, 255);
    voice_set_pan(voice, 128);
    voice_start(voice);
  }
  started = Clock::now();
  return MCI_OK;
}

void stop_playing() {
  if (playing) stop_position = position_now();
  release_segment();
  segments.clear();
  playing = paused = false;
}

// Moves playing on (under the lock): decodes ahead, and goes to the next
// segment or stops when the current one has ended.
void advance() {
  if (!playing || paused) return;
  if (spl && filled < total) fill(info.samplerate);
  double t = elapsed(), length = segment_seconds();
  bool voice_done = voice < 0 || voice_get_position(voice) < 0;
  // The clock and the sound card may drift apart a little: a segment ends
  // when both say so, or two seconds after the clock does.
  if (t < length || (!voice_done && t < length + 2)) return;
  const Segment s = segments[seg];
  if (seg + 1 < segments.size()) {
    if (start_segment(seg + 1) == MCI_OK) return;
  }
  release_segment();
  segments.clear();
  playing = false;
  stop_position = toc.track[s.track].start + s.to;
}

void tick() {
  if (!lock.try_lock()) return;  // a command is running: next time
  advance();
  lock.unlock();
}

// ---- back end ----------------------------------------------------------------

int r_toc(CdToc* out) {
  std::lock_guard<std::mutex> g(lock);
  refresh_toc();
  *out = toc;
  return toc.count ? MCI_OK : MCI_ERR_NO_DISC;
}

int r_play(uint32_t from, uint32_t to) {
  std::lock_guard<std::mutex> g(lock);
  stop_playing();
  refresh_toc();
  for (int t = 1; t <= toc.count; t++) {
    const CdTrack& tr = toc.track[t];
    if (!tr.audio || tr.length == 0) continue;
    uint32_t a = from > tr.start ? from : tr.start;
    uint32_t b = to < tr.start + tr.length ? to : tr.start + tr.length;
    if (a < b) segments.push_back({t, a - tr.start, b - tr.start});
  }
  if (segments.empty()) return MCI_ERR_OUT_OF_RANGE;
  // Allegro's timer decodes ahead and moves on while the user waits (installing
  // the same callback again only sets its speed).
  timer_hooked = timer_driver && install_int_ex(tick, MSEC_TO_TIMER(50)) == 0;
  playing = true;
  int r = start_segment(0);
  if (r != MCI_OK) {
    segments.clear();
    playing = false;
  }
  return r;
}

int r_stop() {
  std::lock_guard<std::mutex> g(lock);
  stop_playing();
  return MCI_OK;
}

int r_pause() {
  std::lock_guard<std::mutex> g(lock);
  advance();
  if (!playing || paused) return MCI_OK;
  before = elapsed();
  paused = true;
  if (voice >= 0) voice_stop(voice);
  return MCI_OK;
}

int r_resume() {
  std::lock_guard<std::mutex> g(lock);
  if (!playing || !paused) return MCI_OK;
  paused = false;
  started = Clock::now();
  if (voice >= 0) voice_start(voice);
  return MCI_OK;
}

int r_status(CdStatus* out) {
  std::lock_guard<std::mutex> g(lock);
  refresh_toc();
  advance();
  *out = CdStatus();
  out->mode = playing ? (paused ? CD_PAUSED : CD_PLAYING) : toc.count ? CD_STOPPED : CD_NOT_READY;
  out->position = position_now();
  out->track = playing ? segments[seg].track : 0;
  return MCI_OK;
}

}  // namespace

const CdBackend* cd_ripped_backend() {
  static const CdBackend b = {r_toc, r_play, r_stop, r_pause, r_resume, r_status, nullptr};
  return &b;
}

void cd_ripped_reset() {
  bool unhook;
  {
    std::lock_guard<std::mutex> g(lock);
    stop_playing();
    stop_position = 0;
    toc_known = false;
    unhook = timer_hooked && timer_driver;
    timer_hooked = false;
  }
  if (unhook) remove_int(tick);  // outside the lock: the callback may be running
}

bool cd_ripped_track_file(const char* dir, int track, char* out, size_t size) {
  if (track < 1 || track > CD_MAX_TRACKS) return false;
  TrackFiles tf;
  list_tracks(dir, &tf);
  for (int e = 0; e < ENDINGS; e++) {
    const std::string& n = tf.name[track][e];
    if (n.empty()) continue;
    return (size_t)snprintf(out, size, "%s%s", dir, n.c_str()) < size;
  }
  return false;
}
