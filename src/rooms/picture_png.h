// Pictures of the loaded room as lossless image files: the room's picture or
// an object's picture drawn a second time into 8-bit bitmaps that keep the
// palette indices themselves, and written as an indexed PNG with the palette
// the picture is shown in. Where the window shows the view's background
// (pixels no codec drew) the PNG gets one more entry of that colour; for the
// objects of versions 8 and 9 that entry is the mask colour and transparent.
// A mask's PNG holds the mask values (plane bits combined as the window
// combines them; versions 1 and 2: the mask selectors 0 to 3). Pictures the
// palette cannot express are written from the 16-bit picture as RGB.
#pragma once

struct BITMAP;

enum class PictureWhat { Room, Object };
enum class PictureWritten { Ok, Failed, NoRoomFile };

// The bitmaps a picture is drawn into: b16 a 16-bit bitmap the RGB form is
// drawn into, a8 and b8 8-bit renderings of the indices. Each as large as
// the pictures.
struct PictureTarget {
  BITMAP* b16;
  BITMAP* a8;
  BITMAP* b8;
};

// Draws the room or object n of the loaded room into bmp with the given
// clear colour (and mask colour for objects), the top-left w x h of the
// bitmap drawable (the whole bitmap when w or h is 0): what lies outside
// is neither cleared nor drawn.
bool render_picture(PictureWhat what, unsigned n, BITMAP* bmp, int clear, int mask, bool boxes,
                    int w = 0, int h = 0);

// Writes the top-left w x h of the picture as an indexed PNG, or as RGB from
// the 16-bit rendering where the palette cannot express it. The picture is
// decoded straight into 8-bit bitmaps, which hold the palette indices. The
// pixels no codec draws show the view's background: `guess` is a palette
// index to draw the background in, one the previous picture did not use, so
// that most pictures are decoded once; it is updated.
PictureWritten write_picture_png(const char* path, PictureWhat what, unsigned n, const PictureTarget& t, int w, int h,
                      int* guess);

// The PNG the command-line export writes for the room (object false) or for
// object n of the loaded room, with the room options in effect: the indexed
// PNG, or with the walking boxes shown the 16-bit picture as RGB. Draws into
// bitmaps of its own. False when the file cannot be written or the room's
// file cannot be read.
bool save_shown_png(const char* path, bool object, unsigned n, int w, int h);
