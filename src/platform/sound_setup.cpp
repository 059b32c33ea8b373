// Placeholder until the sound set-up is built: Allegro's autodetection and
// its sample and MIDI seam.
#include "platform/sound_setup.h"

#include <allegro.h>

#include "viewers/sound.h"

int sound_setup(const char* argv0) {
  return install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, argv0);
}

const SoundOps* window_sound_ops() { return allegro_sound_ops(); }
