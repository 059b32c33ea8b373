// Sound for the window: installs Allegro's digital and MIDI drivers, with
// MIDI through the DIGMID driver on the freepats patches unless the user has
// configured Allegro's MIDI, and the sound seam the window plays through.
//
// The window calls, after install_timer(): sound_setup(argv[0]), cd_init(),
// set_sound_ops(window_sound_ops()).
#pragma once
#include <cstddef>

struct SoundOps;

// Installs sound (after the timer). Unless the user's Allegro configuration
// sets "midi_card" or "patches" (section [sound]), DIGMID is pointed at a
// patch directory made from the freepats package in the user's cache
// directory. Returns install_sound's result: with no sound device the "none"
// drivers are used and nothing sounds; when even they cannot be installed,
// -1, and the seam then plays no samples or MIDI.
int sound_setup(const char* argv0);

// The window's sound seam: samples and MIDI through Allegro (once
// sound_setup has succeeded), CD tracks through the CD audio module.
const SoundOps* window_sound_ops();

// ---- the patch directory (exposed for tests) -------------------------------

// The freepats set as the freepats package installs it.
#define FREEPATS_CFG "/etc/timidity/freepats.cfg"

// True when the user's Allegro configuration chooses MIDI itself.
bool user_midi_configured();

// The directory the patch set is made in: $XDG_CACHE_HOME/korvane/freepats,
// else $HOME/.cache/korvane/freepats, else /tmp/korvane-UID/freepats.
bool freepats_dir(char* out, size_t size);

// Makes `dir` a patch directory DIGMID reads: default.cfg, a copy of the
// timidity configuration `cfg`, beside links to the patch directories that
// its "dir" line names. Writes the path of default.cfg into out. False when
// cfg cannot be read or dir not written; a directory made before is brought
// up to date.
bool prepare_patches(const char* dir, const char* cfg, char* out, size_t size);
