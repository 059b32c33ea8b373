#include "rooms/image_out.h"

#include <allegro.h>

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

// Clips the requested area to the bitmap; false when nothing is left.
static bool clip_area(BITMAP* bmp, int& w, int& h) {
  if (!bmp) return false;
  if (w > bmp->w) w = bmp->w;
  if (h > bmp->h) h = bmp->h;
  return w > 0 && h > 0;
}

// The buffers of the last file, kept for the next: an export writes
// hundreds of files of much the same sizes.
static PngRows png_rows;
static PngOut png_out;

// Compresses the rows into IDAT after the chunks `out` holds, ends the file
// and writes it whole.
static bool finish_png(const char* path) {
  if (!png_zlib_chunk(&png_out, "IDAT", nullptr, 0, &png_rows)) {
    out_set_error(ENOMEM);
    return false;
  }
  png_end(&png_out);
  return out_write_file(path, png_out.buf.data(), png_out.len);
}

bool save_png_indexed(const char* path, BITMAP* bmp8, int w, int h, const Rgb8* pal,
                      int ncolours, int transparent) {
  out_set_error(0);
  if (!clip_area(bmp8, w, h) || bitmap_color_depth(bmp8) != 8) return false;
  if (ncolours < 1) ncolours = 1;
  if (ncolours > 256) ncolours = 256;
  png_rows_begin(&png_rows, w, h, 1);
  const bool direct = is_memory_bitmap(bmp8);  // rows read straight from the lines
  for (int y = 0; y < h; y++) {
    uint8_t* row = png_row(&png_rows, y);
    // An index past the written palette would make the file invalid; such
    // pixels never come from the decoders.
    if (direct) {
      const uint8_t* line = bmp8->line[y];
      if (ncolours == 256) {
        memcpy(row, line, (size_t)w);  // every index is in it
      } else {
        for (int x = 0; x < w; x++) row[x] = (uint8_t)(line[x] < ncolours ? line[x] : 0);
      }
    } else {
      for (int x = 0; x < w; x++) {
        int c = _getpixel(bmp8, x, y);
        row[x] = (uint8_t)(c < ncolours ? c : 0);
      }
    }
  }
  png_start(&png_out);
  png_ihdr(&png_out, (uint32_t)w, (uint32_t)h, 8, PNG_PALETTE);
  uint8_t plte[3 * 256];
  for (int i = 0; i < ncolours; i++) {
    plte[3 * i] = pal[i].r;
    plte[3 * i + 1] = pal[i].g;
    plte[3 * i + 2] = pal[i].b;
  }
  png_chunk(&png_out, "PLTE", plte, 3 * (size_t)ncolours);
  if (transparent >= 0 && transparent < ncolours) {
    // Entries up to the transparent one: opaque, then clear; those after
    // it are opaque without being listed.
    uint8_t alpha[256];
    memset(alpha, 255, (size_t)transparent);
    alpha[transparent] = 0;
    png_chunk(&png_out, "tRNS", alpha, (size_t)transparent + 1);
  }
  return finish_png(path);
}

bool save_png_rgb(const char* path, BITMAP* bmp16, int w, int h) {
  out_set_error(0);
  if (!clip_area(bmp16, w, h) || bitmap_color_depth(bmp16) != 16) return false;
  png_rows_begin(&png_rows, w, h, 3);
  const bool direct = is_memory_bitmap(bmp16);
  for (int y = 0; y < h; y++) {
    uint8_t* row = png_row(&png_rows, y);
    const uint16_t* line = direct ? (const uint16_t*)bmp16->line[y] : nullptr;
    for (int x = 0; x < w; x++) {
      int c = direct ? line[x] : _getpixel16(bmp16, x, y);
      row[3 * x] = (uint8_t)getr16(c);
      row[3 * x + 1] = (uint8_t)getg16(c);
      row[3 * x + 2] = (uint8_t)getb16(c);
    }
  }
  png_rows_filter(&png_rows);
  png_start(&png_out);
  png_ihdr(&png_out, (uint32_t)w, (uint32_t)h, 8, PNG_RGB);
  return finish_png(path);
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
