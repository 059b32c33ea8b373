#include "rooms/image_out.h"

#include <allegro.h>
#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gamedata/game.h"
#include "platform/out_file.h"
#include "rooms/room.h"

int shown_palette(Rgb8 pal[256]) {
  for (int i = 0; i < 256; i++) pal[i] = {0, 0, 0};
  if (version <= 5) {
    for (int i = 0; i < 32; i++)
      pal[i] = {(uint8_t)(ega_pal[i].r * 4), (uint8_t)(ega_pal[i].g * 4),
                (uint8_t)(ega_pal[i].b * 4)};
    return 32;
  }
  for (int i = 0; i < 256; i++) pal[i] = {room.vga_pal[i].r, room.vga_pal[i].g, room.vga_pal[i].b};
  return 256;
}

static int png_level = DEFAULT_PNG_LEVEL;

void set_png_level(int level) { png_level = level < 0 ? 0 : level > 9 ? 9 : level; }
int get_png_level() { return png_level; }

// Clips the requested area to the bitmap; false when nothing is left.
static bool clip_area(BITMAP* bmp, int& w, int& h) {
  if (!bmp) return false;
  if (w > bmp->w) w = bmp->w;
  if (h > bmp->h) h = bmp->h;
  return w > 0 && h > 0;
}

// libpng and zlib allocate the same few blocks (the compressor's window and
// tables) for every file; an export writes hundreds of files, and returning
// those blocks to the system each time costs more than compressing a small
// picture. Freed blocks are kept for the next file of the same sizes.
namespace png_memory {

// Each block carries its size in front, 16 bytes to keep malloc's alignment.
enum { HEAD = 16, KEPT = 16 };
struct Kept {
  size_t size;
  void* block;
};
static Kept kept[KEPT];

static png_voidp take(png_structp, png_alloc_size_t size) {
  for (Kept& k : kept)
    if (k.block && k.size == size) {
      void* b = k.block;
      k.block = nullptr;
      return (char*)b + HEAD;
    }
  char* b = (char*)malloc(size + HEAD);
  if (!b) return nullptr;
  memcpy(b, &size, sizeof size);
  return b + HEAD;
}

static void give(png_structp, png_voidp p) {
  if (!p) return;
  char* b = (char*)p - HEAD;
  size_t size;
  memcpy(&size, b, sizeof size);
  for (Kept& k : kept)
    if (!k.block) {
      k = {size, b};
      return;
    }
  free(b);
}

}  // namespace png_memory

// libpng's output goes through the output file, whose first failed write
// ends the file; its errors end the write without a word on stderr (the
// caller reports the failure).
static void png_put(png_structp png, png_bytep data, png_size_t size) {
  if (!out_put((OutFile*)png_get_io_ptr(png), data, size)) png_error(png, "write");
}
static void png_no_flush(png_structp) {}
static void png_quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
static void png_quiet_warning(png_structp, png_const_charp) {}

// Writes rows through libpng; `fill_row` gives row y: the buffer it is
// handed, filled, or the row where it lies already.
template <typename FillRow>
static bool write_png(const char* path, int w, int h, int colour_type, int bytes_per_pixel,
                      const Rgb8* pal, int ncolours, int transparent, FillRow fill_row) {
  OutFile out;
  if (!out_open(&out, path)) return false;
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, png_quiet_error,
                                              png_quiet_warning, nullptr, png_memory::take,
                                              png_memory::give);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    out_abandon(&out);
    out_set_error(ENOMEM);
    return false;
  }
  std::vector<png_byte> row((size_t)w * bytes_per_pixel);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    const int err = out.err;
    out_abandon(&out);
    out_set_error(err);
    return false;
  }
  png_set_write_fn(png, &out, png_put, png_no_flush);
  png_set_compression_level(png, png_level);
  png_set_IHDR(png, info, w, h, 8, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_color plte[256];
    for (int i = 0; i < ncolours; i++) plte[i] = {pal[i].r, pal[i].g, pal[i].b};
    png_set_PLTE(png, info, plte, ncolours);
    if (transparent >= 0 && transparent < ncolours) {
      png_byte alpha[256];
      for (int i = 0; i <= transparent; i++) alpha[i] = i == transparent ? 0 : 255;
      png_set_tRNS(png, info, alpha, transparent + 1, nullptr);
    }
  }
  png_write_info(png, info);
  for (int y = 0; y < h; y++) png_write_row(png, fill_row(y, row.data()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out_commit(&out);
}

bool save_png_indexed(const char* path, BITMAP* bmp8, int w, int h, const Rgb8* pal,
                      int ncolours, int transparent) {
  out_set_error(0);
  if (!clip_area(bmp8, w, h) || bitmap_color_depth(bmp8) != 8) return false;
  if (ncolours < 1) ncolours = 1;
  if (ncolours > 256) ncolours = 256;
  const bool direct = is_memory_bitmap(bmp8);  // rows read straight from the lines
  return write_png(path, w, h, PNG_COLOR_TYPE_PALETTE, 1, pal, ncolours, transparent,
                   [&](int y, png_byte* row) -> const png_byte* {
                     // An index past the written palette would make the file
                     // invalid; such pixels never come from the decoders.
                     if (direct) {
                       const uint8_t* line = bmp8->line[y];
                       if (ncolours == 256) return line;  // every index is in it
                       for (int x = 0; x < w; x++)
                         row[x] = (png_byte)(line[x] < ncolours ? line[x] : 0);
                     } else {
                       for (int x = 0; x < w; x++) {
                         int c = _getpixel(bmp8, x, y);
                         row[x] = (png_byte)(c < ncolours ? c : 0);
                       }
                     }
                     return row;
                   });
}

bool save_png_rgb(const char* path, BITMAP* bmp16, int w, int h) {
  out_set_error(0);
  if (!clip_area(bmp16, w, h) || bitmap_color_depth(bmp16) != 16) return false;
  const bool direct = is_memory_bitmap(bmp16);
  return write_png(path, w, h, PNG_COLOR_TYPE_RGB, 3, nullptr, 0, -1,
                   [&](int y, png_byte* row) -> const png_byte* {
                     const uint16_t* line = direct ? (const uint16_t*)bmp16->line[y] : nullptr;
                     for (int x = 0; x < w; x++) {
                       int c = direct ? line[x] : _getpixel16(bmp16, x, y);
                       row[3 * x] = (png_byte)getr16(c);
                       row[3 * x + 1] = (png_byte)getg16(c);
                       row[3 * x + 2] = (png_byte)getb16(c);
                     }
                     return row;
                   });
}

// The PCX file Allegro's save_pcx writes, byte for byte, from the lines of a
// memory bitmap of 8 or 16 bits: a 128-byte header with the first 16 palette
// entries, then each row's planes (the indices, or red, green and blue) run-
// length coded as one stream per row, runs of up to 63 bytes; 8-bit files end
// with the 256-entry palette. save_pcx reads every pixel through getpixel and
// writes every byte through its packfile layer, which made it the slowest
// step of the export.
static bool write_pcx(const char* path, BITMAP* bmp, int w, int h, const PALETTE pal) {
  const int depth = bitmap_color_depth(bmp);
  const int planes = depth == 8 ? 1 : 3;
  std::vector<uint8_t> out;
  out.reserve(128 + (size_t)w * h * planes * 2 + 769);
  auto put8 = [&](int v) { out.push_back((uint8_t)v); };
  auto put16 = [&](int v) {
    put8(v & 0xFF);
    put8((v >> 8) & 0xFF);
  };
  put8(10);  // maker
  put8(5);   // format version
  put8(1);   // run-length coded
  put8(8);   // bits per pixel and plane
  put16(0);
  put16(0);
  put16(w - 1);
  put16(h - 1);
  put16(320);  // resolution, as save_pcx writes it
  put16(200);
  for (int c = 0; c < 16; c++) {
    put8(_rgb_scale_6[pal[c].r]);
    put8(_rgb_scale_6[pal[c].g]);
    put8(_rgb_scale_6[pal[c].b]);
  }
  put8(0);
  put8(planes);
  put16(w);  // bytes per plane row
  put16(1);
  put16(w);
  put16(h);
  out.resize(out.size() + 54, 0);

  std::vector<uint8_t> row((size_t)w * planes);
  for (int y = 0; y < h; y++) {
    if (depth == 8) {
      memcpy(row.data(), bmp->line[y], (size_t)w);
    } else {
      const uint16_t* line = (const uint16_t*)bmp->line[y];
      for (int x = 0; x < w; x++) {
        const int c = line[x];
        row[x] = (uint8_t)_rgb_scale_5[(c >> _rgb_r_shift_16) & 0x1F];
        row[w + x] = (uint8_t)_rgb_scale_6[(c >> _rgb_g_shift_16) & 0x3F];
        row[2 * w + x] = (uint8_t)_rgb_scale_5[(c >> _rgb_b_shift_16) & 0x1F];
      }
    }
    // One run-length stream over the row's planes: runs go on from one
    // plane into the next, as in the files save_pcx writes.
    int run = 0;
    uint8_t ch = 0;
    for (uint8_t b : row) {
      if (run == 0) {
        run = 1;
        ch = b;
      } else if (b != ch || run >= 0x3F) {
        if (run > 1 || (ch & 0xC0) == 0xC0) put8(0xC0 | run);
        put8(ch);
        run = 1;
        ch = b;
      } else {
        run++;
      }
    }
    if (run > 1 || (ch & 0xC0) == 0xC0) put8(0xC0 | run);
    put8(ch);
  }
  if (depth == 8) {
    put8(12);
    for (int c = 0; c < 256; c++) {
      put8(_rgb_scale_6[pal[c].r]);
      put8(_rgb_scale_6[pal[c].g]);
      put8(_rgb_scale_6[pal[c].b]);
    }
  }
  return out_write_file(path, out.data(), out.size());
}

bool save_pcx_area(const char* path, BITMAP* bmp, int w, int h) {
  out_set_error(0);
  if (!clip_area(bmp, w, h)) return false;
  PALETTE pal;
  Rgb8 shown[256];
  shown_palette(shown);
  for (int i = 0; i < 256; i++) pal[i] = {(unsigned char)(shown[i].r >> 2),
                                          (unsigned char)(shown[i].g >> 2),
                                          (unsigned char)(shown[i].b >> 2), 0};
  const int depth = bitmap_color_depth(bmp);
  if ((depth == 8 || depth == 16) && is_memory_bitmap(bmp)) return write_pcx(path, bmp, w, h, pal);
  // Other bitmaps through Allegro's writer, into the temporary file, which
  // then takes the file's place.
  BITMAP* sub = create_sub_bitmap(bmp, 0, 0, w, h);
  if (!sub) return false;
  OutFile out;
  bool ok = out_open(&out, path, true);
  if (ok) {
    errno = 0;
    if (save_pcx(out.temp, sub, pal) == 0) {
      ok = out_commit(&out);
    } else {
      const int err = errno ? errno : EIO;
      out_abandon(&out);
      out_set_error(err);
      ok = false;
    }
  }
  destroy_bitmap(sub);
  return ok;
}
