// Sound for the window: installs Allegro's digital and MIDI drivers, with
// MIDI through the DIGMID driver on the freepats patches unless the user has
// configured Allegro's MIDI, and the sound seam the window plays through.
#pragma once

struct SoundOps;

// Installs sound (after the timer). Returns install_sound's result; with no
// sound device the "none" drivers are used and nothing sounds.
int sound_setup(const char* argv0);

// The window's sound seam: samples and MIDI through Allegro, CD tracks
// through the CD audio module.
const SoundOps* window_sound_ops();
