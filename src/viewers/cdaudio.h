// CD audio: plays tracks of the game's audio CD, or the ripped tracks beside
// the game when no audio disc is in a drive.
//
// Every operation is a text command sent to the command-string layer
// (platform/mci.h) for the device "cdaudio"; the module keeps the last reply
// and the last error text. All operations return 0 on success and -1 when the
// device reports an error, unless noted. cd_init fails only when a CD drive is
// there but cannot be used: without a drive the ripped tracks serve.
#pragma once

extern const char* cd_error;  // error text of the last failed command

int cd_init();                               // opens the device; 0 or -1
int cd_exit();
int cd_play(int track);                      // plays one whole track
int cd_play_range(int start, int end);       // from track start to the end of track end
int cd_play_from(int start);                 // from track start to the end of the disc
int cd_current_track();                      // track playing, 0 when none
int cd_pause();
int cd_resume();                             // 0 when nothing is paused
int cd_is_paused();
int cd_stop();
int cd_get_tracks(int* first, int* last);    // first 1, last the count; -1 also for none
int cd_is_audio(int track);                  // 1 audio, 0 data, -1 error
void cd_get_volume(int* left, int* right);
void cd_set_volume(int left, int right);
int cd_eject();
int cd_close();
