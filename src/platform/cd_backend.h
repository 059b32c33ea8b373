// What the command-string layer (platform/mci.h) needs of a CD back end: the
// table of contents, playing a stretch of the disc, and its state.
//
// Addresses are frames (1/75 s) from the start of the disc; every operation
// returns an MciError (0 on success).
#pragma once
#include <cstdint>

enum { CD_FPS = 75, CD_MAX_TRACKS = 99 };

struct CdTrack {
  uint32_t start = 0;    // first frame
  uint32_t length = 0;   // frames
  bool audio = false;    // an audio track (else data, or a ripped track not there)
  bool present = true;   // false: a ripped track whose file is missing
};

struct CdToc {
  int count = 0;                     // tracks 1..count
  CdTrack track[CD_MAX_TRACKS + 1];  // track[n] for track n; track[0] unused
  uint32_t end = 0;                  // first frame after the last track
};

enum CdMode { CD_NOT_READY, CD_DOOR_OPEN, CD_STOPPED, CD_PLAYING, CD_PAUSED };

struct CdStatus {
  int mode = CD_NOT_READY;  // CdMode
  uint32_t position = 0;    // frame now playing (or where it stopped)
  int track = 0;            // track now playing, 0 when unknown
};

struct CdBackend {
  int (*toc)(CdToc* out);
  int (*play)(uint32_t from, uint32_t to);  // frames from..to-1
  int (*stop)();
  int (*pause)();
  int (*resume)();
  int (*status)(CdStatus* out);
  int (*door)(bool open);  // null: the back end has no door
};
