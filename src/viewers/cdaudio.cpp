// Placeholder of the CD audio module until the device layer is built: every
// command fails except opening, so the window starts without an alert.
#include "viewers/cdaudio.h"

static char error_text[256] = "no CD audio device";
const char* cd_error = error_text;

int cd_init() { return 0; }
int cd_exit() { return 0; }
int cd_play(int) { return -1; }
int cd_play_range(int, int) { return -1; }
int cd_play_from(int) { return -1; }
int cd_current_track() { return 0; }
int cd_pause() { return -1; }
int cd_resume() { return 0; }
int cd_is_paused() { return 0; }
int cd_stop() { return -1; }
int cd_get_tracks(int*, int*) { return -1; }
int cd_is_audio(int) { return -1; }
void cd_get_volume(int* left, int* right) {
  if (left) *left = 128;
  if (right) *right = 128;
}
void cd_set_volume(int, int) {}
int cd_eject() { return -1; }
int cd_close() { return -1; }
