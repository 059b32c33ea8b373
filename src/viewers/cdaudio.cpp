// The CD audio module: each operation is a short text command to the device
// "cdaudio" of the command-string layer, which keeps its own state; the module
// keeps only the last reply, the last error text and what resuming needs.
#include "viewers/cdaudio.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/mci.h"

static char ret[256];          // reply of the last command
static char error_text[256];   // error text of the last failed command
const char* cd_error = error_text;
static int paused = 0;         // 1 after cd_pause until play, stop, resume, door
static char paused_pos[32];    // position saved by cd_pause
static char end_pos[32];       // end of the last ranged play; "" after cd_play_from

// Formats and sends one command. 0, or -1 with the error text kept.
static int command(const char* format, ...) __attribute__((format(printf, 1, 2)));
static int command(const char* format, ...) {
  char buffer[256];
  va_list ap;
  va_start(ap, format);
  vsnprintf(buffer, sizeof buffer, format, ap);
  va_end(ap);
  int code = mci_send(buffer, ret, sizeof ret);
  if (code != 0) {
    mci_error_text(code, error_text, sizeof error_text);
    return -1;
  }
  return 0;
}

int cd_init() {
  paused = 0;
  int r = command("open cdaudio wait");
  if (r == 0) r = command("set cdaudio time format tmsf");
  return r;
}

int cd_exit() { return command("close cdaudio"); }

// Plays from the start of track `start` to the end of track `end`.
static int play_tracks(int start, int end) {
  cd_stop();
  command("status cdaudio length track %u", (unsigned)end);
  // The end is the track's own length within it: "3:04:10:00" ends track 3.
  // A reply too long for the end position is dropped rather than cut, so
  // the play fails instead of stopping somewhere else.
  if ((size_t)snprintf(end_pos, sizeof end_pos, "%u:%s", (unsigned)(end & 0xFF), ret) >= sizeof end_pos)
    end_pos[0] = '\0';
  return command("play cdaudio from %lu to %s", (unsigned long)(start & 0xFF), end_pos);
}

int cd_play(int track) { return play_tracks(track, track); }

int cd_play_range(int start, int end) { return play_tracks(start, end); }

int cd_play_from(int start) {
  cd_stop();
  end_pos[0] = '\0';
  return command("play cdaudio from %lu", (unsigned long)(start & 0xFF));
}

int cd_current_track() {
  if (command("status cdaudio mode") != 0 || strcmp(ret, "playing") != 0) return 0;
  if (command("status cdaudio current track") != 0) return 0;
  return atoi(ret);
}

int cd_pause() {
  // The position is asked for directly: a failure leaves it empty, and the
  // resume that follows then fails on its own.
  mci_send("status cdaudio position", paused_pos, 20);
  paused = 1;
  return command("pause cdaudio");
}

int cd_resume() {
  if (!paused) return 0;
  paused = 0;
  if (end_pos[0]) return command("play cdaudio from %s to %s", paused_pos, end_pos);
  return command("play cdaudio from %s", paused_pos);
}

int cd_is_paused() { return paused; }

int cd_stop() {
  paused = 0;
  return command("stop cdaudio wait");
}

int cd_get_tracks(int* first, int* last) {
  if (command("status cdaudio number of tracks") != 0) return -1;
  int count = atoi(ret);
  if (first) *first = 1;
  if (last) *last = count;
  return count == 0 ? -1 : 0;
}

int cd_is_audio(int track) {
  if (command("status cdaudio type track %u", (unsigned)track) != 0) return -1;
  return strcmp(ret, "audio") == 0 ? 1 : 0;
}

void cd_get_volume(int* left, int* right) {
  if (left) *left = 128;
  if (right) *right = 128;
}

void cd_set_volume(int, int) {}

int cd_eject() {
  paused = 0;
  return command("set cdaudio door open");
}

int cd_close() {
  paused = 0;
  return command("set cdaudio door closed");
}
