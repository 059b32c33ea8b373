// Plausible rooms for fixtures, benchmarks and the sample game.
#pragma once
#include <cstdint>

#include "writer/writer.h"

namespace writer {

// A room of file version `version` numbered `number`: a picture with sky,
// hills, a house and textures (in C64 colour numbers for versions 1 and 2,
// EGA colours for 3 to 5, a 256-colour palette from 6 on), a mask (two
// z-planes in versions 8 and 9), two or three walking boxes that the version
// can store exactly, and two to four objects with images, masks, names and
// code. Versions 8 and 9 give objects two images whose outside is the room's
// transparent colour, heights that are not multiples of 8, and now and then
// an object without images. From version 3 on the room has scripts in
// `generation` (0: the version's own, default_generation): an entry and an
// exit script, two local scripts, and three verbs for each object. The same
// arguments give the same room.
RoomDesc demo_room(int version, unsigned number, uint32_t seed, int generation = 0);

}  // namespace writer
