// Greedy run-length coding of column-first pixel sequences.
#include "writer/enc_ega.h"

namespace writer {

namespace {

struct Coder {
  std::vector<uint8_t> px;  // column-first: pixel (x, y) at x * height + y
  size_t height;
  bool ega;  // versions 4, 5 (dither, 6-bit copy counts) or version 3

  Coder(const Picture& pic, bool e) : height(pic.height), ega(e) {
    px.reserve((size_t)pic.width * pic.height);
    for (unsigned x = 0; x < pic.width; ++x)
      for (unsigned y = 0; y < pic.height; ++y) px.push_back(pic.at(x, y) & 0x0F);
  }

  size_t colour_len(size_t p) const {
    size_t n = 1;
    while (p + n < px.size() && n < 255 && px[p + n] == px[p]) ++n;
    return n;
  }
  // Pixels from p that equal their left neighbour (none in the first column).
  size_t copy_len(size_t p) const {
    size_t n = 0;
    while (p + n < px.size() && p + n >= height && n < 255 && px[p + n] == px[p + n - height]) ++n;
    return n;
  }
  // Pixels from p that alternate between px[p] and px[p + 1].
  size_t dither_len(size_t p) const {
    size_t n = 1;
    while (p + n < px.size() && n < 255 && px[p + n] == px[p + (n & 1)]) ++n;
    return n;
  }

  void colour(Bytes& out, unsigned c, size_t n, bool counted) const {
    if (!counted && n <= 7) {
      put8(out, (unsigned)(n << 4) | c);
    } else {
      put8(out, c);
      put8(out, (unsigned)n);
    }
  }
  void copy(Bytes& out, size_t n, bool counted) const {
    size_t short_max = ega ? 63 : 127;
    if (!counted && n >= 1 && n <= short_max) {
      put8(out, 0x80 | (unsigned)n);
    } else {
      put8(out, 0x80);
      put8(out, (unsigned)n);
    }
  }
  void dither(Bytes& out, unsigned d, size_t n, bool counted) const {
    if (!counted && n >= 1 && n <= 63) {
      put8(out, 0xC0 | (unsigned)n);
      put8(out, d);
    } else {
      put8(out, 0xC0);
      put8(out, d);
      put8(out, (unsigned)n);
    }
  }

  Bytes codes(int method) const {
    bool use_copy = method == EGA_COPY || method == EGA_MIXED || method == EGA_LONG;
    bool use_dither = ega && (method == EGA_DITHER || method == EGA_MIXED || method == EGA_LONG);
    bool counted = method == EGA_LONG;
    Bytes out;
    if (counted) {
      // Empty runs paint nothing and must leave the cursor where it is.
      colour(out, 5, 0, true);
      copy(out, 0, true);
      if (ega) dither(out, 0x3C, 0, true);
    }
    for (size_t p = 0; p < px.size();) {
      size_t cl = colour_len(p);
      size_t kl = use_copy ? copy_len(p) : 0;
      size_t dl = use_dither ? dither_len(p) : 0;
      if (kl > cl && kl >= dl) {
        copy(out, kl, counted);
        p += kl;
      } else if (dl > cl) {
        unsigned hi = px[p], lo = p + 1 < px.size() ? px[p + 1] : 0;
        dither(out, (hi << 4) | lo, dl, counted);
        p += dl;
      } else {
        colour(out, px[p], cl, counted);
        p += cl;
      }
    }
    return out;
  }
};

}  // namespace

Bytes ega_encode(const Picture& pic, int method, uint16_t first_word, unsigned gap) {
  Bytes out;
  put16(out, first_word);
  put16(out, 4 + gap);
  for (unsigned i = 0; i < gap; ++i) put8(out, 0xA5);
  append(out, Coder(pic, true).codes(method));
  return out;
}

Bytes la_encode(const Picture& pic, int method) { return Coder(pic, false).codes(method); }

}  // namespace writer
