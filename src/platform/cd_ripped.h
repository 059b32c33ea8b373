// The ripped-track back end: the tracks of the game's audio disc as files in
// the loaded game's directory (`game_dir`), track n named "trackNN" with two
// digits and the ending .flac, .ogg, .wav or .mp3, whatever their case. They
// are decoded with libsndfile and played through Allegro's digital driver.
//
// The highest track number found is the disc's track count; a number below it
// with no readable file is a track that is not there (type "other"). The
// tracks follow one another on the disc's time line in their order.
//
// Playing decodes the track being played into an Allegro sample, a few
// seconds at once and the rest from an Allegro timer while it plays (all of it
// at once where no timer is installed), and moves on to the next track of the
// stretch when it ends. Without a digital sound driver nothing is decoded or
// heard, but the position runs on the clock as if it were. The game files are
// only read.
#pragma once
#include <cstddef>

#include "platform/cd_backend.h"

const CdBackend* cd_ripped_backend();

// Stops playing, frees the track and forgets the tracks found, so that the
// next command looks at the game directory anew.
void cd_ripped_reset();

// The file of track n in dir (ending with '/') into out; false when there is
// none.
bool cd_ripped_track_file(const char* dir, int track, char* out, size_t size);

// Longest stretch of one track decoded at once; a longer track is cut there.
enum { CD_RIPPED_MAX_SECONDS = 30 * 60 };
