#include "platform/mci.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/cd_backend.h"
#include "platform/cd_drive.h"
#include "platform/cd_ripped.h"

// ---- sending ---------------------------------------------------------------

static MciSender sender = mci_execute;

MciSender mci_set_sender(MciSender s) {
  MciSender old = sender;
  sender = s ? s : mci_execute;
  return old;
}

int mci_send(const char* command, char* reply, size_t size) {
  char text[256];
  snprintf(text, sizeof text, "%s", command ? command : "");
  if (reply && size) reply[0] = '\0';
  int r = sender(text, reply, size);
  if (r != MCI_OK && reply && size) reply[0] = '\0';
  return r;
}

bool mci_error_text(int code, char* text, size_t size) {
  static const char* const texts[MCI_ERR_COUNT] = {
      "The command was carried out.",
      "The command is not known.",
      "The device is not known; the only device is \"cdaudio\".",
      "The CD audio device is not open.",
      "The command lacks a word it needs.",
      "The command has a word it does not take.",
      "The position cannot be read.",
      "The track or position lies outside the disc.",
      "There is no audio disc in a drive and no ripped tracks beside the game.",
      "The ripped track is not there.",
      "The track is not an audio track.",
      "The CD drive cannot be opened.",
      "The CD drive refused the command.",
      "There is no CD drive.",
      "The ripped track cannot be decoded.",
      "The reply does not fit its buffer.",
  };
  bool known = code >= 0 && code < MCI_ERR_COUNT;
  if (text && size) snprintf(text, size, "%s", known ? texts[code] : "Unknown error.");
  return known;
}

// ---- the device --------------------------------------------------------------

namespace {

enum Format { FMT_MSF, FMT_TMSF, FMT_MS };

bool device_open = false;
int format = FMT_MSF;
const CdBackend* last_played = nullptr;  // back end of the last play command

bool is(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Writes the reply; an error when it does not fit.
int answer(char* reply, size_t size, const char* fmt, ...) {
  if (!reply || !size) return MCI_OK;
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(reply, size, fmt, ap);
  va_end(ap);
  if (n < 0 || (size_t)n >= size) {
    reply[0] = '\0';
    return MCI_ERR_REPLY_TOO_LONG;
  }
  return MCI_OK;
}

// The back end that answers now: the one playing or paused; else an audio
// disc in the drive; else the ripped tracks; else the drive (which has no
// disc), or the ripped tracks (of which there are none) when no drive is open.
const CdBackend* current() {
  if (last_played) {
    CdStatus s;
    if (last_played->status(&s) == MCI_OK && (s.mode == CD_PLAYING || s.mode == CD_PAUSED))
      return last_played;
  }
  if (cd_drive_is_open() && cd_drive_has_audio()) return cd_drive_backend();
  CdToc toc;
  if (cd_ripped_backend()->toc(&toc) == MCI_OK || !cd_drive_is_open()) return cd_ripped_backend();
  return cd_drive_backend();
}

// A decimal number of at most nine digits.
bool number(const char* s, size_t n, uint32_t* out) {
  if (n == 0 || n > 9) return false;
  uint32_t v = 0;
  for (size_t i = 0; i < n; i++) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (uint32_t)(s[i] - '0');
  }
  *out = v;
  return true;
}

// Splits "a:b:c:d" into at most `max` numbers; false when it has more fields,
// an empty one or anything else but digits.
bool fields(const char* s, uint32_t* out, int max, int* count) {
  *count = 0;
  for (;;) {
    const char* colon = strchr(s, ':');
    size_t n = colon ? (size_t)(colon - s) : strlen(s);
    if (*count == max || !number(s, n, &out[*count])) return false;
    (*count)++;
    if (!colon) return true;
    s = colon + 1;
  }
}

// The track holding frame f: the last track there that starts at or before it.
int track_at(const CdToc& toc, uint32_t f) {
  int found = 0;
  for (int t = 1; t <= toc.count; t++)
    if (toc.track[t].present && toc.track[t].start <= f) found = t;
  return found;
}

// Reads a position in the time format into a frame of the disc.
int parse_position(const char* s, const CdToc& toc, uint32_t* out) {
  uint32_t v[4] = {0, 0, 0, 0};
  int n;
  if (!fields(s, v, format == FMT_MS ? 1 : format == FMT_TMSF ? 4 : 3, &n))
    return MCI_ERR_BAD_POSITION;
  if (format == FMT_MS) {
    *out = (uint32_t)((uint64_t)v[0] * CD_FPS / 1000);
    return *out <= toc.end ? MCI_OK : MCI_ERR_OUT_OF_RANGE;
  }
  if (n == 1 && v[0] > 255) {  // a packed number: the first field in its lowest byte
    uint32_t p = v[0];
    for (int i = 0; i < 4; i++) v[i] = (p >> (8 * i)) & 0xFF;
  }
  uint32_t* msf = format == FMT_TMSF ? v + 1 : v;
  if (msf[1] >= 60 || msf[2] >= CD_FPS) return MCI_ERR_BAD_POSITION;
  uint32_t frames = (msf[0] * 60 + msf[1]) * CD_FPS + msf[2];
  if (format == FMT_MSF) {
    if (frames > toc.end) return MCI_ERR_OUT_OF_RANGE;
    *out = frames;
    return MCI_OK;
  }
  if (v[0] < 1 || (int)v[0] > toc.count) return MCI_ERR_OUT_OF_RANGE;
  const CdTrack& tr = toc.track[v[0]];
  if (!tr.present) return MCI_ERR_NO_TRACK;
  if (frames > tr.length) return MCI_ERR_OUT_OF_RANGE;
  *out = tr.start + frames;
  return MCI_OK;
}

int answer_length(char* reply, size_t size, uint32_t frames) {
  if (format == FMT_MS) return answer(reply, size, "%u", (unsigned)((uint64_t)frames * 1000 / CD_FPS));
  return answer(reply, size, "%02u:%02u:%02u", frames / CD_FPS / 60, frames / CD_FPS % 60,
                frames % CD_FPS);
}

int answer_position(char* reply, size_t size, const CdToc& toc, uint32_t f) {
  if (format != FMT_TMSF) return answer_length(reply, size, f);
  int t = track_at(toc, f);
  uint32_t in = t ? f - toc.track[t].start : 0;
  return answer(reply, size, "%02u:%02u:%02u:%02u", (unsigned)(t ? t : 1), in / CD_FPS / 60,
                in / CD_FPS % 60, in % CD_FPS);
}

// The track number of word w (a decimal number within the disc).
int track_word(const char* w, const CdToc& toc, int* track) {
  uint32_t t;
  if (!number(w, strlen(w), &t)) return MCI_ERR_BAD_WORD;
  if (t < 1 || (int)t > toc.count) return MCI_ERR_OUT_OF_RANGE;
  *track = (int)t;
  return MCI_OK;
}

typedef const char* const* Words;  // the words after the device name

int do_status(Words w, int n, char* reply, size_t size) {
  if (n == 0) return MCI_ERR_MISSING;
  const CdBackend* b = current();
  if (is(w[0], "mode") && n == 1) {
    static const char* const modes[] = {"not ready", "open", "stopped", "playing", "paused"};
    CdStatus s;
    int r = b->status(&s);
    if (r != MCI_OK) return r;
    return answer(reply, size, "%s", modes[s.mode]);
  }
  if (is(w[0], "time") && n == 2 && is(w[1], "format")) {
    static const char* const names[] = {"msf", "tmsf", "milliseconds"};
    return answer(reply, size, "%s", names[format]);
  }
  CdToc toc;
  int r = b->toc(&toc);
  if (is(w[0], "media") && n == 2 && is(w[1], "present"))
    return answer(reply, size, "%s", r == MCI_OK ? "true" : "false");
  bool known = is(w[0], "position") || is(w[0], "length") ||
               (is(w[0], "current") && n == 2 && is(w[1], "track")) ||
               (is(w[0], "number") && n == 3 && is(w[1], "of") && is(w[2], "tracks")) ||
               (is(w[0], "type") && n >= 2 && is(w[1], "track"));
  if (!known) return n == 1 && (is(w[0], "type") || is(w[0], "current")) ? MCI_ERR_MISSING
                                                                        : MCI_ERR_BAD_WORD;
  if (r != MCI_OK) return r;
  if (is(w[0], "number")) return answer(reply, size, "%d", toc.count);
  if (is(w[0], "current")) {
    CdStatus s;
    if ((r = b->status(&s)) != MCI_OK) return r;
    int t = s.track ? s.track : track_at(toc, s.position);
    return answer(reply, size, "%d", t ? t : 1);
  }
  // The rest may name a track: "length track N", "position track N", "type track N".
  int track = 0;
  if (n >= 2) {
    if (!is(w[1], "track")) return MCI_ERR_BAD_WORD;
    if (n == 2) return MCI_ERR_MISSING;
    if (n > 3) return MCI_ERR_BAD_WORD;
    if ((r = track_word(w[2], toc, &track)) != MCI_OK) return r;
  }
  if (is(w[0], "type")) return answer(reply, size, "%s", toc.track[track].audio ? "audio" : "other");
  if (is(w[0], "length")) {
    if (!track) return answer_length(reply, size, toc.end - toc.track[1].start);
    if (!toc.track[track].present) return MCI_ERR_NO_TRACK;
    return answer_length(reply, size, toc.track[track].length);
  }
  // position
  if (track) return answer_position(reply, size, toc, toc.track[track].start);
  CdStatus s;
  if ((r = b->status(&s)) != MCI_OK) return r;
  return answer_position(reply, size, toc, s.position);
}

int do_play(Words w, int n) {
  const char* from = nullptr;
  const char* to = nullptr;
  for (int i = 0; i < n; i += 2) {
    if (i + 1 >= n) return is(w[i], "from") || is(w[i], "to") ? MCI_ERR_MISSING : MCI_ERR_BAD_WORD;
    if (is(w[i], "from") && !from)
      from = w[i + 1];
    else if (is(w[i], "to") && !to)
      to = w[i + 1];
    else
      return MCI_ERR_BAD_WORD;
  }
  const CdBackend* b = current();
  CdToc toc;
  int r = b->toc(&toc);
  if (r != MCI_OK) return r;
  uint32_t a, e = toc.end;
  if (from) {
    if ((r = parse_position(from, toc, &a)) != MCI_OK) return r;
  } else {  // from where it stands, or else the first audio track
    CdStatus s;
    if ((r = b->status(&s)) != MCI_OK) return r;
    a = s.position;
    int t = track_at(toc, a);
    if (a >= toc.end || !t || !toc.track[t].audio) {
      for (t = toc.count; t >= 1; t--)
        if (toc.track[t].audio) a = toc.track[t].start;
    }
  }
  if (to && (r = parse_position(to, toc, &e)) != MCI_OK) return r;
  int t = track_at(toc, a);
  if (!t) return MCI_ERR_OUT_OF_RANGE;
  if (!toc.track[t].audio) return MCI_ERR_NOT_AUDIO;
  if (a >= e) return MCI_ERR_OUT_OF_RANGE;
  if ((r = b->play(a, e)) != MCI_OK) return r;
  last_played = b;
  return MCI_OK;
}

int do_set(Words w, int n) {
  if (n == 0) return MCI_ERR_MISSING;
  if (is(w[0], "time")) {
    if (n < 2 || !is(w[1], "format")) return n < 2 ? MCI_ERR_MISSING : MCI_ERR_BAD_WORD;
    if (n == 2) return MCI_ERR_MISSING;
    if (n > 3) return MCI_ERR_BAD_WORD;
    if (is(w[2], "tmsf"))
      format = FMT_TMSF;
    else if (is(w[2], "msf"))
      format = FMT_MSF;
    else if (is(w[2], "milliseconds") || is(w[2], "ms"))
      format = FMT_MS;
    else
      return MCI_ERR_BAD_WORD;
    return MCI_OK;
  }
  if (is(w[0], "door")) {
    if (n == 1) return MCI_ERR_MISSING;
    if (n > 2 || !(is(w[1], "open") || is(w[1], "closed"))) return MCI_ERR_BAD_WORD;
    const CdBackend* d = cd_drive_backend();
    if (!cd_drive_is_open() || !d->door) return MCI_ERR_NO_DRIVE;
    return d->door(is(w[1], "open"));
  }
  return MCI_ERR_BAD_WORD;
}

int do_open(Words w, int n) {
  for (int i = 0; i < n; i++)
    if (!is(w[i], "shareable")) return MCI_ERR_BAD_WORD;
  // Opening again starts afresh.
  cd_ripped_reset();
  cd_drive_close();
  device_open = false;
  last_played = nullptr;
  // The ripped tracks can always serve (they are looked for in whatever game
  // is loaded when a track is asked for), so only a drive that is there but
  // unusable keeps the device closed.
  if (cd_drive_open() == CD_DRIVE_FAILED) return MCI_ERR_DRIVE_FAILED;
  device_open = true;
  format = FMT_MSF;
  return MCI_OK;
}

int do_close() {
  cd_ripped_reset();
  cd_drive_close();
  device_open = false;
  last_played = nullptr;
  return MCI_OK;
}

}  // namespace

int mci_execute(const char* command, char* reply, size_t size) {
  if (reply && size) reply[0] = '\0';
  // Split into words; a command is short, so a few fixed buffers do.
  enum { MAX_WORDS = 12, WORD = 64 };
  char words[MAX_WORDS][WORD];
  const char* list[MAX_WORDS];
  int n = 0;
  for (const char* p = command ? command : "";;) {
    while (*p == ' ' || *p == '\t') p++;
    if (!*p) break;
    size_t len = strcspn(p, " \t");
    if (n == MAX_WORDS || len >= WORD) return MCI_ERR_BAD_WORD;
    memcpy(words[n], p, len);
    words[n][len] = '\0';
    p += len;
    // "wait" and "notify" change nothing: every command is done when it returns.
    if (n >= 2 && (is(words[n], "wait") || is(words[n], "notify"))) continue;
    list[n] = words[n];
    n++;
  }
  if (n == 0) return MCI_ERR_UNKNOWN_COMMAND;
  static const char* const verbs[] = {"open", "close", "set", "status", "play",
                                      "pause", "resume", "stop"};
  bool known = false;
  for (const char* v : verbs) known = known || is(list[0], v);
  if (!known) return MCI_ERR_UNKNOWN_COMMAND;
  if (n < 2) return MCI_ERR_MISSING;
  if (!is(list[1], "cdaudio")) return MCI_ERR_UNKNOWN_DEVICE;
  Words rest = list + 2;
  int m = n - 2;
  if (is(list[0], "open")) return do_open(rest, m);
  if (!device_open) return MCI_ERR_NOT_OPEN;
  if (is(list[0], "close")) return m ? MCI_ERR_BAD_WORD : do_close();
  if (is(list[0], "status")) return do_status(rest, m, reply, size);
  if (is(list[0], "set")) return do_set(rest, m);
  if (is(list[0], "play")) return do_play(rest, m);
  if (m) return MCI_ERR_BAD_WORD;
  const CdBackend* b = current();
  if (is(list[0], "pause")) return b->pause();
  if (is(list[0], "resume")) return b->resume();
  return b->stop();
}
