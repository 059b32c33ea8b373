// VGA strip encoder: greedy codes, the shortest code for each pixel.
#include "writer/enc_vga.h"

#include "writer/enc_bits.h"

namespace writer {

namespace {

// The strip's pixels in the order the decoder fills them.
std::vector<uint8_t> strip_pixels(const Picture& pic, unsigned s, bool col_first) {
  std::vector<uint8_t> seq;
  seq.reserve(8 * pic.height);
  if (col_first) {
    for (unsigned x = 8 * s; x < 8 * s + 8; x++)
      for (unsigned y = 0; y < pic.height; y++) seq.push_back(pic.at(x, y));
  } else {
    for (unsigned y = 0; y < pic.height; y++)
      for (unsigned x = 8 * s; x < 8 * s + 8; x++) seq.push_back(pic.at(x, y));
  }
  return seq;
}

// Writes colour p in `width` bits. A ninth bit plays no part in the decoded
// colour; it is set on every other use so that streams carry both values.
void new_colour(BitWriter& w, unsigned p, int width, unsigned& flip9) {
  unsigned v = p;
  if (width == 9 && (flip9++ & 1)) v |= 0x100;
  w.bits(v, width);
}

bool fits(unsigned p, int width) { return width >= 8 || p < (1u << width); }

// "0" same, "10" + width bits new (step +1), "110" colour - step,
// "111" step reversed, then colour - step.
bool first_order(Bytes& out, const std::vector<uint8_t>& seq, int width) {
  if (seq.empty()) return true;
  out.push_back(seq[0]);
  BitWriter w(out);
  uint8_t c = seq[0];
  int step = 1;
  unsigned flip9 = 0;
  for (size_t i = 1; i < seq.size(); i++) {
    uint8_t p = seq[i];
    if (p == c) {
      w.bit(0);
    } else if (fits(p, width) && 2 + width < 3) {
      w.bits(1, 2);
      new_colour(w, p, width, flip9);
      step = 1;
    } else if (p == (uint8_t)(c - step)) {
      w.bits(3, 3);
    } else if (p == (uint8_t)(c + step)) {
      w.bits(7, 3);
      step = -step;
    } else if (fits(p, width)) {
      w.bits(1, 2);
      new_colour(w, p, width, flip9);
      step = 1;
    } else {
      return false;
    }
    c = p;
  }
  return true;
}

// "0" same, "10" + width bits new, "11" + 3 bits d: d = 4 a run of an 8-bit
// length, else colour + d - 4.
bool delta(Bytes& out, const std::vector<uint8_t>& seq, int width) {
  if (seq.empty()) return true;
  out.push_back(seq[0]);
  BitWriter w(out);
  uint8_t c = seq[0];
  unsigned flip9 = 0;
  size_t i = 1;
  while (i < seq.size()) {
    uint8_t p = seq[i];
    if (p == c) {
      size_t k = 1;
      while (i + k < seq.size() && seq[i + k] == c && k < 255) k++;
      if (k > 13) {  // a run costs 13 bits, a "0" per pixel k bits
        w.bits(3, 2);
        w.bits(4, 3);
        w.bits((unsigned)k, 8);
        i += k;
        continue;
      }
      w.bit(0);
      i++;
      continue;
    }
    int d = (int)(uint8_t)(p - c);
    if (d >= 128) d -= 256;
    bool small = d >= -4 && d <= 3;
    if (fits(p, width) && (!small || 2 + width < 5)) {
      w.bits(1, 2);
      new_colour(w, p, width, flip9);
    } else if (small) {
      w.bits(3, 2);
      w.bits((unsigned)(d + 4), 3);
    } else {
      return false;
    }
    c = p;
    i++;
  }
  return true;
}

// The methods VGA_VARY goes through, strip by strip.
const int vary_opaque[] = {18, 28, 58, 0, 19, 29, 68, 9, 78, 98, 108, 148, 208, 59, 248};
const int vary_transparent[] = {38, 48, 88, 128, 39, 49, 89, 129};

Bytes code_strip(const Picture& pic, unsigned s, int method, bool transparent) {
  if (method >= 0) {
    Bytes b = encode_vga_strip(pic, s, method);
    if (b.empty()) {
      int wide = method - method % 10 + 8;
      if (wide > 255) wide = 248;
      b = encode_vga_strip(pic, s, wide);
    }
    return b;
  }
  if (method == VGA_VARY) {
    if (transparent) {
      const size_t n = sizeof vary_transparent / sizeof *vary_transparent;
      return code_strip(pic, s, vary_transparent[s % n], false);
    }
    const size_t n = sizeof vary_opaque / sizeof *vary_opaque;
    return code_strip(pic, s, vary_opaque[s % n], false);
  }
  // VGA_SMALLEST: raw (opaque only), then each family at every width.
  Bytes best;
  static const int opaque_families[] = {10, 20, 50};
  static const int transparent_families[] = {30, 40, 80};
  if (!transparent) best = encode_vga_strip(pic, s, 0);
  for (int base : transparent ? transparent_families : opaque_families)
    for (int width = 0; width <= 8; width++) {
      Bytes b = encode_vga_strip(pic, s, base + width);
      if (!b.empty() && (best.empty() || b.size() < best.size())) best = b;
    }
  return best;
}

}  // namespace

bool vga_method_transparent(int m) {
  return (m >= 30 && m <= 49) || (m >= 80 && m <= 89) || (m >= 120 && m <= 129);
}

Bytes encode_vga_strip(const Picture& pic, unsigned s, int method) {
  Bytes out;
  if (method < 0 || method > 255 || 8 * s + 8 > pic.width) return out;
  out.push_back((uint8_t)method);
  const int family = method / 10, width = method % 10;
  bool ok;
  if (family == 0) {
    out = {(uint8_t)method};
    for (uint8_t p : strip_pixels(pic, s, false)) out.push_back(p);
    ok = true;
  } else if (family <= 4) {
    ok = first_order(out, strip_pixels(pic, s, family == 1 || family == 3), width);
  } else {
    ok = delta(out, strip_pixels(pic, s, false), width);
  }
  if (!ok) out.clear();
  return out;
}

Bytes encode_vga(const Picture& pic, int version, int method, bool transparent) {
  Bytes out = strip_picture(version >= 8 ? 8 : 4, pic.width / 8,
                            [&](unsigned s) { return code_strip(pic, s, method, transparent); });
  if (version >= 8) {
    const char* tag = "SMAP";
    for (int i = 0; i < 4; i++) out[i] = (uint8_t)tag[i];
    uint32_t size = (uint32_t)out.size();
    for (int i = 0; i < 4; i++) out[4 + i] = (uint8_t)(size >> (24 - 8 * i));
  }
  return out;
}

}  // namespace writer
