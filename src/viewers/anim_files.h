// Files of costume animations: animated PNG and GIF written frame by frame
// from 8-bit bitmaps of palette indices, and the sprite sheet of a costume's
// distinct frames.
//
// An animated file holds the frames of one record, each the whole canvas,
// in the costume's palette with its transparent index. Each file appears
// under its name only once complete (platform/out_file.h; an animated PNG
// is built in memory and written at the end, a GIF as it is made); when
// one cannot be written, out_last_error() gives the system's reason. The
// animated PNG's image data are compressed at the PNG level set
// (set_png_level).
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/out_file.h"
#include "rooms/png_write.h"
#include "viewers/costume_anim.h"

struct BITMAP;
struct GifFileType;

enum class AnimFormat { Png, Gif };

// The frame durations a file of `format` stores at `fps` frames a second,
// in milliseconds: the nearest the format holds (milliseconds in animated
// PNG, hundredths of a second in GIF), rounded so that every frame ends as
// near as the format allows to where it ends at exactly fps (fps 1 to 50).
int anim_frame_ms(AnimFormat format, int fps, int frame);

// An animated file being written.
struct AnimFile {
  AnimFormat format = AnimFormat::Png;
  std::string path;
  int width = 0, height = 0;
  int frames = 0;      // frames announced
  int written = 0;     // frames written so far
  int fps = 10;
  int transparent = 0;
  bool failed = false;
  bool open = false;
  // Animated PNG: the file built in memory, a frame's rows, the last
  // frame's pixels, the chunks' sequence number.
  PngOut png;
  PngRows rows;
  std::vector<uint8_t> previous;
  uint32_t sequence = 0;
  // GIF: the output file giflib writes into.
  OutFile out;
  GifFileType* gif = nullptr;
};

// Starts the file at `path`: `frames` frames of width x height, played in a
// loop forever (loops) or once, in the colours c. False when it cannot be
// made (a GIF is made here, an animated PNG when it is closed).
bool anim_file_open(AnimFile* f, const char* path, AnimFormat format, int width, int height, int frames,
                    bool loops, int fps, const AnimColours& c);
// Adds the next frame: the top-left width x height of an 8-bit memory
// bitmap.
bool anim_file_frame(AnimFile* f, BITMAP* frame);
// Completes the file once every frame announced is in it; otherwise, or
// when a write failed, removes it. False then.
bool anim_file_close(AnimFile* f);
// Gives the file up and removes it.
void anim_file_abandon(AnimFile* f);

// The sprite sheet of a costume: every distinct frame once, cut to what its
// pictures cover, laid out in rows with a pixel of space around each.
struct AnimSheet {
  struct Cell {
    int x = 0, y = 0;  // on the sheet, once laid out
    int w = 0, h = 0;
    std::vector<uint8_t> pixels;
    uint64_t hash = 0;
  };
  std::vector<Cell> cells;
  std::unordered_multimap<uint64_t, int> by_hash;
  int64_t pixels = 0;  // all cells' pixels together
  int width = 0, height = 0;  // once laid out
};
// Pixels a sheet may hold, all its cells together.
enum { ANIM_MAX_SHEET = 1 << 24 };

// The cell for the w x h pixels at (x, y) of an 8-bit memory bitmap (the
// same pixels give the same cell); -1 when the sheet would pass
// ANIM_MAX_SHEET.
int anim_sheet_add(AnimSheet* s, BITMAP* bmp, int x, int y, int w, int h);
// Lays the cells out, in the order they came, in rows of about the same
// width as the sheet is high.
void anim_sheet_layout(AnimSheet* s);
// Writes the laid-out sheet as an indexed PNG in the colours c, the
// background transparent.
bool anim_sheet_write(const AnimSheet& s, const char* path, const AnimColours& c);
