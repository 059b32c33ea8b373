// Writing pictures to image files: indexed PNG with exact 8-bit palette
// components (what modders edit and re-import), RGB PNG of a 16-bit picture
// (both through the PNG writer, rooms/png_write.h),
// and PCX through Allegro's save_pcx (what the window's File menu saves).
// Each file appears under its name only once it is complete (see
// platform/out_file.h); when one cannot be written, out_last_error() gives
// the system's reason.
#pragma once
#include <cstdint>

#include "rooms/png_write.h"  // set_png_level

struct BITMAP;

struct Rgb8 {
  uint8_t r, g, b;
};

// The palette pictures of the loaded game are shown in, with 8-bit
// components: ega_pal times 4 for file versions up to 5 (32 entries), the
// room palette vga_pal for 6 to 9 (256 entries). Returns the entry count;
// entries beyond it are black.
int shown_palette(Rgb8 pal[256]);

// The top-left w x h of an 8-bit bitmap of palette indices as an indexed PNG
// with the first `ncolours` entries of pal; `transparent` (or -1 for none) is
// the index written as fully transparent. False when the file cannot be
// written or the area is empty.
bool save_png_indexed(const char* path, BITMAP* bmp8, int w, int h, const Rgb8* pal,
                      int ncolours, int transparent);

// The top-left w x h of a 16-bit bitmap as an 8-bit RGB PNG.
bool save_png_rgb(const char* path, BITMAP* bmp16, int w, int h);

// The top-left w x h of a bitmap as the PCX file Allegro's save_pcx writes
// (16-bit pictures become 24-bit PCX files; 8-bit ones keep their indices),
// with the palette of shown_palette.
bool save_pcx_area(const char* path, BITMAP* bmp, int w, int h);
