// Version 6 strip encoder.
#include "writer/enc_indy.h"

#include <algorithm>
#include <map>

#include "writer/enc_bits.h"

namespace writer {

namespace {

// The strip's pixels column by column, as every method fills them.
std::vector<uint8_t> strip_pixels(const Picture& pic, unsigned s) {
  std::vector<uint8_t> seq;
  seq.reserve(8 * pic.height);
  for (unsigned x = 8 * s; x < 8 * s + 8; x++)
    for (unsigned y = 0; y < pic.height; y++) seq.push_back(pic.at(x, y));
  return seq;
}

size_t run_length(const std::vector<uint8_t>& seq, size_t i, size_t cap) {
  size_t k = 1;
  while (i + k < seq.size() && seq[i + k] == seq[i] && k < cap) k++;
  return k;
}

// Method 2: (count, colour) pairs of count + 1 pixels.
void run_pairs(Bytes& out, const std::vector<uint8_t>& seq) {
  for (size_t i = 0; i < seq.size();) {
    size_t k = run_length(seq, i, 256);
    out.push_back((uint8_t)(k - 1));
    out.push_back(seq[i]);
    i += k;
  }
}

// Method 3: 4-bit commands. A strip starts with one "nothing" command
// (12 to 15); upper nibbles are set with commands 8 to 11 in turn; runs of
// 2 to 5 use commands 0 to 3, and 1 to 4 single pixels commands 4 to 7.
void nibbles(Bytes& out, const std::vector<uint8_t>& seq, unsigned s) {
  BitWriter w(out);
  w.bits(12 + (s & 3), 4);
  unsigned high = 0, sets = 0;
  for (size_t i = 0; i < seq.size();) {
    unsigned h = seq[i] >> 4;
    if (h != high) {
      w.bits(8 + (sets++ & 3), 4);
      w.bits(h, 4);
      high = h;
    }
    size_t k = run_length(seq, i, 5);
    if (k >= 2) {
      w.bits((unsigned)(k - 2), 4);
      w.bits(seq[i] & 15, 4);
      i += k;
      continue;
    }
    // Single pixels of this upper nibble, stopping before a run.
    size_t n = 1;
    while (n < 4 && i + n < seq.size() && (seq[i + n] >> 4) == high &&
           run_length(seq, i + n, 2) < 2)
      n++;
    w.bits((unsigned)(4 + n - 1), 4);
    for (size_t j = 0; j < n; j++) w.bits(seq[i + j] & 15, 4);
    i += n;
  }
}

// Method 4: the colours that stand alone most often go into the local
// palette; everything else is a run (b - n + 1 pixels) with its colour byte.
void local_palette(Bytes& out, const std::vector<uint8_t>& seq) {
  std::map<uint8_t, unsigned> singles;
  for (size_t i = 0; i < seq.size();) {
    size_t k = run_length(seq, i, 256);
    if (k == 1) singles[seq[i]]++;
    i += k;
  }
  std::vector<std::pair<unsigned, uint8_t>> order;
  for (auto& e : singles) order.push_back({e.second, e.first});
  std::sort(order.rbegin(), order.rend());
  const size_t n = std::min<size_t>(order.size(), 32);
  int index[256];
  std::fill(index, index + 256, -1);
  out.push_back((uint8_t)n);
  for (size_t i = 0; i < n; i++) {
    out.push_back(order[i].second);
    index[order[i].second] = (int)i;
  }
  const size_t max_run = 256 - n;  // the code byte n + len - 1 stays below 256
  for (size_t i = 0; i < seq.size();) {
    size_t k = run_length(seq, i, max_run);
    if (k == 1 && index[seq[i]] >= 0) {
      out.push_back((uint8_t)index[seq[i]]);
    } else {
      out.push_back((uint8_t)(n + k - 1));
      out.push_back(seq[i]);
    }
    i += k;
  }
}

// Method 7: "0" same, "10" step reversed then colour - step, "110"
// colour - step, "111" + 8 bits a new colour (step +1).
void first_order(Bytes& out, const std::vector<uint8_t>& seq) {
  if (seq.empty()) return;
  out.push_back(seq[0]);
  BitWriter w(out);
  uint8_t c = seq[0];
  int step = 1;
  for (size_t i = 1; i < seq.size(); i++) {
    uint8_t p = seq[i];
    if (p == c) {
      w.bit(0);
    } else if (p == (uint8_t)(c + step)) {
      w.bits(1, 2);
      step = -step;
    } else if (p == (uint8_t)(c - step)) {
      w.bits(3, 3);
    } else {
      w.bits(7, 3);
      w.bits(p, 8);
      step = 1;
    }
    c = p;
  }
}

const int methods[] = {1, 2, 3, 4, 7};

Bytes code_strip(const Picture& pic, unsigned s, int method) {
  if (method == INDY_VARY) return encode_indy_strip(pic, s, methods[s % 5]);
  if (method == INDY_SMALLEST) {
    Bytes best;
    for (int m : methods) {
      Bytes b = encode_indy_strip(pic, s, m);
      if (best.empty() || b.size() < best.size()) best = b;
    }
    return best;
  }
  return encode_indy_strip(pic, s, method);
}

}  // namespace

Bytes encode_indy_strip(const Picture& pic, unsigned s, int method) {
  Bytes out;
  if (8 * s + 8 > pic.width) return out;
  std::vector<uint8_t> seq = strip_pixels(pic, s);
  out.push_back((uint8_t)method);
  switch (method) {
    case 1: append(out, seq); break;
    case 2: run_pairs(out, seq); break;
    case 3: nibbles(out, seq, s); break;
    case 4: local_palette(out, seq); break;
    case 7: first_order(out, seq); break;
    default: out.clear(); break;
  }
  return out;
}

Bytes encode_indy(const Picture& pic, int method) {
  return strip_picture(4, pic.width / 8, [&](unsigned s) { return code_strip(pic, s, method); });
}

}  // namespace writer
