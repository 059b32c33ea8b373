// Mask encoders.
#include "writer/enc_mask.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace writer {

namespace {

// Row byte of the 8 pixels from x0 in row y; pixels right of the picture
// are clear.
uint8_t row_byte(const Picture& m, unsigned x0, unsigned y) {
  // The leftmost pixel lands in bit 7. With a width of 10 and x0 = 8, only pixels 8 and 9 are
  // read, so b is at most 0xC0.
  uint8_t b = 0;
  for (unsigned i = 0; i < 8 && x0 + i < m.width; i++)
    if (m.at(x0 + i, y)) b |= (uint8_t)(0x80 >> i);
  return b;
}

// Needs i inside rows and returns at least 1. It looks to the end of rows, so callers coding a
// part must cut the result themselves.
size_t run_length(const Bytes& rows, size_t i, size_t cap) {
  size_t k = 1;
  while (i + k < rows.size() && rows[i + k] == rows[i] && k < cap) k++;
  return k;
}

// Codes rows[from, to) with one method.
void code_rows(Bytes& out, const Bytes& rows, size_t from, size_t to, int method) {
  // A short code keeps its count in the low seven bits beside the run flag 0x80; the long form has
  // a whole byte for it.
  const size_t cap = method == MASK_LONG ? 255 : 127;
  size_t i = from;
  while (i < to) {
    size_t k = method == MASK_LITERAL ? 1 : run_length(rows, i, cap);
    // The run may go on past `to`; the rows beyond belong to the next call.
    if (i + k > to) k = to - i;
    if (k >= 3) {
      if (method == MASK_LONG) {
        out.push_back(0x80);
        out.push_back((uint8_t)k);
      } else {
        out.push_back((uint8_t)(0x80 | k));
      }
      out.push_back(rows[i]);
      i += k;
      continue;
    }
    // Literal rows up to the next run of three (or the cap).
    size_t n = 0;
    // The last test keeps a tail of one or two rows literal even if its run continues past `to`.
    // It also makes n at least 1 here, so the loop always advances.
    while (i + n < to && n < cap &&
           (method == MASK_LITERAL || run_length(rows, i + n, 3) < 3 || i + n + 3 > to))
      n++;
    if (method == MASK_LONG) {
      out.push_back(0x00);
      out.push_back((uint8_t)n);
    } else {
      out.push_back((uint8_t)n);
    }
    out.insert(out.end(), rows.begin() + (long)i, rows.begin() + (long)(i + n));
    i += n;
  }
}

// Picked by strip or piece number when the method is negative; in encode_mask an empty strip still
// uses up its turn.
const int vary[] = {MASK_SHORT, MASK_LONG, MASK_LITERAL};

}  // namespace

Bytes encode_mask(const Picture& mask, int version, int method, const char* tag) {
  const size_t lead = version >= 8 ? 8 : version == 6 ? 4 : (version == 5 || version == 7) ? 2 : 0;
  const unsigned strips = (mask.width + 7) / 8;
  Bytes out(lead + 2 * strips, 0);
  for (unsigned k = 0; k < strips; k++) {
    Bytes rows;
    bool any = false;
    for (unsigned y = 0; y < mask.height; y++) {
      rows.push_back(row_byte(mask, 8 * k, y));
      any = any || rows.back() != 0;
    }
    if (!any) continue;  // offset 0: an empty strip
    if (out.size() > 0xFFFF) throw std::length_error("mask data beyond 16-bit offsets");
    // Offsets count from the start of the output, lead included: version 5 and 16 pixels of width
    // give 2 + 4, so the first stored strip is at 6.
    set16(out, lead + 2 * k, (unsigned)out.size());
    code_rows(out, rows, 0, rows.size(), method >= 0 ? method : vary[k % 3]);
  }
  if (version >= 8) {
    for (int i = 0; i < 4; i++) out[i] = (uint8_t)tag[i];
    uint32_t size = (uint32_t)out.size();
    // High byte first, and the size includes the 8 header bytes.
    for (int i = 0; i < 4; i++) out[4 + i] = (uint8_t)(size >> (24 - 8 * i));
  }
  return out;
}

Bytes encode_mask_planes(const std::vector<Picture>& planes, int method) {
  Bytes out;
  char tag[8];
  for (size_t p = 0; p < planes.size(); p++) {
    snprintf(tag, sizeof tag, "ZP%02u", (unsigned)(p + 1) % 100);
    append(out, encode_mask(planes[p], 8, method, tag));
  }
  return out;
}

// Unlike encode_mask, this writes no offset table and codes empty columns too.
Bytes encode_lamask(const Picture& mask, int method) {
  Bytes rows;
  for (unsigned x = 0; x < mask.width; x += 8)
    for (unsigned y = 0; y < mask.height; y++) rows.push_back(row_byte(mask, x, y));
  Bytes out;
  if (method >= 0) {
    code_rows(out, rows, 0, rows.size(), method);
    return out;
  }
  // Pieces a little longer than a column, so codes cross column ends.
  const size_t piece = mask.height + 3;
  for (size_t i = 0, n = 0; i < rows.size(); i += piece, n++)
    code_rows(out, rows, i, std::min(rows.size(), i + piece), vary[n % 3]);
  return out;
}

Bytes attach_mask(const Bytes& picture, const Bytes& mask) {
  Bytes out = picture;
  // The mask follows the picture directly, so the picture's size is the mask's offset. This
  // overwrites the first two bytes.
  set16(out, 0, (unsigned)picture.size());
  append(out, mask);
  return out;
}

}  // namespace writer
