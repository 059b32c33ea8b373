// Encoder for the VGA strip pictures of versions 7, 8 and 9: a picture of
// palette indices becomes the bytes that vga_decode reads from its start
// position. Every strip of 8 columns is coded on its own; its method byte M
// picks the code by M / 10 (0 raw bytes; 1 and 3 first-order code, columns
// first; 2 and 4 first-order code, rows first; 5 and up three-bit delta
// code, rows first) and the width in bits of a new colour by M % 10.
#pragma once
#include "writer/writer.h"

namespace writer {

// Method choices besides a fixed method byte 0 to 255.
enum : int {
  VGA_VARY = -1,      // each strip another method, cycling through every family
  VGA_SMALLEST = -2,  // each strip the method that gives the fewest bytes
};

// True for the methods (30-49, 80-89, 120-129) under which the decoder of
// versions 8 and 9 leaves pixels of the room's transparent colour unplotted.
bool vga_method_transparent(int method);

// One strip (columns 8s to 8s + 7, all rows) coded with `method`, method
// byte first. Empty when the method's colour width cannot express the strip
// (a new colour outside 0 to 2^width - 1 that is not one step from the
// colour before it).
Bytes encode_vga_strip(const Picture& pic, unsigned s, int method);

// The whole picture as vga_decode reads it from its start position P:
//  version 7: 4 lead bytes (bytes 0-1 are left 0 for the mask offset that a
//             small-block room keeps there), the strip table, the strips;
//  versions 8 and 9: the whole "SMAP" block, header included.
// The table has one 32-bit entry per whole strip (width / 8), each counted
// from P; strips whose bytes come out equal share one copy.
// `method`: a fixed method byte for every strip (a strip that its colour
// width cannot code uses width 8 of the same family), or VGA_VARY or
// VGA_SMALLEST. With those two, `transparent` picks the transparent methods
// instead of the opaque ones (raw bytes are always opaque); with a fixed
// method it is not used.
Bytes encode_vga(const Picture& pic, int version, int method = VGA_VARY, bool transparent = false);

}  // namespace writer
