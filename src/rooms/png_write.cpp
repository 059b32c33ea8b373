#include "rooms/png_write.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>

#include "rooms/png_deflate.h"

namespace {

int png_level = DEFAULT_PNG_LEVEL;

// libdeflate's level for a `--png-level` value above 1: the same number,
// 9 its smallest (12).
int deflate_level(int level) { return level >= 9 ? 12 : level; }

// One compressor per libdeflate level, made when first used and kept for the
// process (an export writes hundreds of files at one level); freed at exit.
struct Compressors {
  libdeflate_compressor* at[13] = {};
  ~Compressors() {
    for (libdeflate_compressor*& c : at) {
      libdeflate_free_compressor(c);
      c = nullptr;
    }
  }
};
Compressors compressors;

libdeflate_compressor* compressor() {
  const int l = deflate_level(png_level);
  if (!compressors.at[l]) compressors.at[l] = libdeflate_alloc_compressor(l);
  return compressors.at[l];
}

void put32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

// Room for n more bytes after out->len.
uint8_t* grow(PngOut* out, size_t n) {
  if (out->buf.size() < out->len + n) out->buf.resize(out->len + n + out->len / 2);
  return out->buf.data() + out->len;
}

}  // namespace

void set_png_level(int level) { png_level = level < 0 ? 0 : level > 9 ? 9 : level; }

void png_start(PngOut* out) {
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out->len = 0;
  memcpy(grow(out, 8), signature, 8);
  out->len = 8;
}

uint8_t* png_chunk_open(PngOut* out, const char type[4], size_t room) {
  uint8_t* p = grow(out, 12 + room);
  memcpy(p + 4, type, 4);
  return p + 8;
}

void png_chunk_close(PngOut* out, size_t n) {
  uint8_t* p = out->buf.data() + out->len;
  put32(p, (uint32_t)n);
  put32(p + 8 + n, (uint32_t)libdeflate_crc32(0, p + 4, 4 + n));
  out->len += 12 + n;
}

void png_chunk(PngOut* out, const char type[4], const void* data, size_t n) {
  uint8_t* d = png_chunk_open(out, type, n);
  if (n) memcpy(d, data, n);
  png_chunk_close(out, n);
}

void png_ihdr(PngOut* out, uint32_t w, uint32_t h, int depth, int colour_type) {
  uint8_t d[13];
  put32(d, w);
  put32(d + 4, h);
  d[8] = (uint8_t)depth;
  d[9] = (uint8_t)colour_type;
  d[10] = 0;  // deflate
  d[11] = 0;  // adaptive filtering, a filter byte per row
  d[12] = 0;  // no interlace
  png_chunk(out, "IHDR", d, sizeof d);
}

void png_end(PngOut* out) { png_chunk(out, "IEND", nullptr, 0); }

uint8_t* png_rows_begin(PngRows* rows, int w, int h, int bytes_per_pixel) {
  rows->w = w;
  rows->h = h;
  rows->bpp = bytes_per_pixel;
  rows->stride = 1 + (size_t)w * bytes_per_pixel;
  const size_t n = rows->stride * (size_t)h;
  if (rows->buf.size() < n) rows->buf.resize(n);
  for (int y = 0; y < h; y++) rows->buf[(size_t)y * rows->stride] = 0;
  return rows->buf.data() + 1;
}

namespace {

int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = abs(p - a), pb = abs(p - b), pc = abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The sum of the filtered bytes taken as signed values, their sizes.
unsigned cost(const uint8_t* f, size_t n) {
  unsigned s = 0;
  for (size_t i = 0; i < n; i++) s += f[i] < 128 ? f[i] : 256 - f[i];
  return s;
}

}  // namespace

void png_rows_filter(PngRows* rows) {
  const size_t n = rows->stride - 1;
  const size_t bpp = (size_t)rows->bpp;
  if (n == 0 || rows->h == 0) return;
  std::vector<uint8_t> trial(4 * n), zero(n, 0);
  // From the last row up, so that the row above is still unfiltered when a
  // row is filtered.
  for (int y = rows->h - 1; y >= 0; y--) {
    uint8_t* row = png_row(rows, y);
    const uint8_t* up = y > 0 ? png_row(rows, y - 1) : zero.data();
    uint8_t *sub = trial.data(), *upf = sub + n, *avg = upf + n, *pae = avg + n;
    for (size_t i = 0; i < n; i++) {
      const int a = i >= bpp ? row[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
      sub[i] = (uint8_t)(row[i] - a);
      upf[i] = (uint8_t)(row[i] - b);
      avg[i] = (uint8_t)(row[i] - ((a + b) >> 1));
      pae[i] = (uint8_t)(row[i] - paeth(a, b, c));
    }
    int best = 0;
    unsigned least = cost(row, n);
    for (int f = 1; f <= 4; f++) {
      const unsigned s = cost(trial.data() + (size_t)(f - 1) * n, n);
      if (s < least) {
        least = s;
        best = f;
      }
    }
    if (best) memcpy(row, trial.data() + (size_t)(best - 1) * n, n);
    row[-1] = (uint8_t)best;
  }
}

bool png_zlib_chunk(PngOut* out, const char type[4], const void* prefix, size_t prefix_n,
                    const PngRows* rows) {
  const size_t raw = rows->stride * (size_t)rows->h;
  const uint8_t* in = rows->buf.data();
  libdeflate_compressor* c = nullptr;  // none: the run coder
  size_t bound;
  if (png_level == 1) {
    // The largest pictures written are a costume's, at most
    // COSTUME_MAX_SIDE (8192) pixels square at a byte a pixel, and the
    // atlas's sheets of at most 2^26 pixels (rooms are 1600 x 200 at most,
    // the animations' canvases and sheets 2^24 pixels): far below the 2 GiB
    // the run coder takes. Rows as long as that are refused all the same.
    if (raw >= PNG_RUNS_MAX) return false;
    bound = png_deflate_runs_bound(raw);
  } else {
    if (!(c = compressor())) return false;
    bound = libdeflate_zlib_compress_bound(c, raw);
  }
  uint8_t* d = png_chunk_open(out, type, prefix_n + bound);
  if (prefix_n) memcpy(d, prefix, prefix_n);
  const size_t n = c ? libdeflate_zlib_compress(c, in, raw, d + prefix_n, bound)
                     : png_deflate_runs(in, raw, rows->stride, d + prefix_n, bound);
  // Within the bound both coders always fit: 0 would be a fault of theirs.
  // The chunk is not closed, so nothing of it is kept.
  if (!n) return false;
  png_chunk_close(out, prefix_n + n);
  return true;
}
