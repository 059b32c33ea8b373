// Reading PNG files back in the tests: size, colour type, palette,
// transparency entries and the samples, one byte each.
#pragma once
#include <png.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

struct Png {
  int w = 0, h = 0, type = -1;
  std::vector<uint8_t> px;  // one byte per sample, row by row
  int channels = 1;
  std::vector<png_color> pal;
  std::vector<png_byte> alpha;
  int sample(int x, int y, int c = 0) const { return px[((size_t)y * w + x) * channels + c]; }
};

// False when the file is missing or not a PNG file.
inline bool read_png(const std::string& path, Png* out) {
  FILE* fp = fopen(path.c_str(), "rb");
  if (!fp) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(fp);
    return false;
  }
  png_init_io(png, fp);
  png_read_info(png, info);
  Png p;
  p.w = (int)png_get_image_width(png, info);
  p.h = (int)png_get_image_height(png, info);
  p.type = png_get_color_type(png, info);
  if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
  png_colorp pal;
  int n;
  if (png_get_PLTE(png, info, &pal, &n)) p.pal.assign(pal, pal + n);
  png_bytep trans;
  int nt;
  if (png_get_tRNS(png, info, &trans, &nt, nullptr)) p.alpha.assign(trans, trans + nt);
  png_read_update_info(png, info);
  p.channels = png_get_channels(png, info);
  p.px.resize((size_t)p.w * p.h * p.channels);
  std::vector<png_bytep> rows(p.h);
  for (int y = 0; y < p.h; y++) rows[y] = &p.px[(size_t)y * p.w * p.channels];
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  fclose(fp);
  *out = std::move(p);
  return true;
}
