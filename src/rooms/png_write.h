// PNG files built in memory and written once.
//
// A file is one buffer: the signature, then chunks (length, type, data and
// the CRC-32 of type and data), the image data compressed in one piece into
// a zlib stream (by the run coder or libdeflate, by the level), IEND last. The chunk calls are the whole
// format; a writer of any PNG-based file (indexed and RGB pictures, an
// animation's frame chunks) strings them together and hands the buffer to
// out_write_file. The same rows at the same level always give the same
// bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The bytes of a PNG file being built. `len` bytes are in use; the vector
// only grows, so that one PngOut reused file after file stops allocating.
struct PngOut {
  std::vector<uint8_t> buf;
  size_t len = 0;
};

// The image data before compression: each row's filter type byte, then its
// bytes (w * bytes_per_pixel).
struct PngRows {
  std::vector<uint8_t> buf;
  int w = 0, h = 0, bpp = 0;
  size_t stride = 0;  // 1 + w * bpp
};

enum { PNG_GREY = 0, PNG_RGB = 2, PNG_PALETTE = 3, PNG_RGBA = 6 };

// The compression of the PNG files written from now on, as `--png-level`
// takes it: 0 (stored, no compression) to 9 (smallest). Level 1 is the run
// coder of rooms/png_deflate.h, the fastest that compresses, and the
// default: on the pictures of the games it takes a third of the time of
// libdeflate's fastest level for files of about the same size. Levels 2 to
// 8 are libdeflate's levels of the same numbers, 9 its level 12, its
// smallest output; 0 is its level 0 (stored blocks).
enum { DEFAULT_PNG_LEVEL = 1 };
void set_png_level(int level);

// Starts a file: `out` holds the eight-byte signature alone.
void png_start(PngOut* out);

// Appends a chunk of `n` bytes of data.
void png_chunk(PngOut* out, const char type[4], const void* data, size_t n);

// A chunk whose data is made where it goes: png_chunk_open returns room for
// up to `room` bytes of data; png_chunk_close ends the chunk after the first
// `n` of them (n <= room). No other call on `out` may come between the two.
uint8_t* png_chunk_open(PngOut* out, const char type[4], size_t room);
void png_chunk_close(PngOut* out, size_t n);

// IHDR: w x h, `depth` bits a sample, the colour type (PNG_PALETTE, ...),
// no interlace.
void png_ihdr(PngOut* out, uint32_t w, uint32_t h, int depth, int colour_type);

// IEND, the file's last chunk.
void png_end(PngOut* out);

// Makes room for h rows of w pixels of `bytes_per_pixel` bytes, each row's
// filter byte set to 0 (none). Returns the start of row 0's pixels; row y's
// lie rows->stride bytes further on per row.
uint8_t* png_rows_begin(PngRows* rows, int w, int h, int bytes_per_pixel);
inline uint8_t* png_row(PngRows* rows, int y) { return rows->buf.data() + (size_t)y * rows->stride + 1; }

// Filters every row in place with the filter (none, sub, up, average,
// Paeth) whose output has the least sum of absolute values, as libpng
// chooses for truecolour pictures. Indexed pictures are best left
// unfiltered.
void png_rows_filter(PngRows* rows);

// Appends a chunk of type `type` whose data are the `prefix_n` bytes of
// `prefix` (an animation frame's sequence number; none for IDAT) followed by
// the rows compressed as one zlib stream at the level set. False, nothing
// of the chunk kept, when the compressor cannot be had (no memory) or the
// rows hold PNG_RUNS_MAX bytes or more at level 1 (no picture written here
// comes near: see png_zlib_chunk).
bool png_zlib_chunk(PngOut* out, const char type[4], const void* prefix, size_t prefix_n,
                    const PngRows* rows);
