// Byte run-length coding and the split of a picture into character cells.
#include "writer/enc_cells.h"

#include <algorithm>
#include <array>

namespace writer {

namespace {

// Length of the run of equal bytes starting at p, from 1 to max. p must lie inside the data,
// because the first byte is counted without a test.
size_t run_len(const Bytes& d, size_t p, size_t max) {
  size_t n = 1;
  while (p + n < d.size() && n < max && d[p + n] == d[p]) ++n;
  return n;
}

// Collects literal bytes and writes them as codes of at most 64.
struct Literals {
  Bytes& out;
  Bytes pending;
  void add(uint8_t v) {
    pending.push_back(v);
    // Flushing at 64 keeps the length minus one within six bits, so a literal code is at most 0x3F
    // and cannot be taken for a repeat.
    if (pending.size() == 64) flush();
  }
  void flush() {
    // An empty flush must write nothing, since size - 1 would wrap around.
    if (pending.empty()) return;
    put8(out, (unsigned)pending.size() - 1);
    append(out, pending);
    pending.clear();
  }
};

}  // namespace

Bytes old_encode(const Bytes& data, int method) {
  // The table: the four commonest values, ties by value.
  std::array<uint8_t, 4> table{};
  // The other methods leave the table zero, but its four bytes still open the stream.
  if (method == OLD_TABLE || method == OLD_MIXED) {
    std::array<size_t, 256> count{};
    for (uint8_t v : data) count[v]++;
    std::array<int, 256> order;
    for (int i = 0; i < 256; ++i) order[i] = i;
    // Sorting stably from ascending order settles ties. Data with fewer than four distinct values
    // fills the remaining places with the lowest values that do not occur.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return count[a] > count[b]; });
    for (int k = 0; k < 4; ++k) table[k] = (uint8_t)order[k];
  }
  Bytes out(table.begin(), table.end());
  Literals lit{out, {}};
  for (size_t p = 0; p < data.size();) {
    uint8_t v = data[p];
    switch (method) {
      case OLD_REPEAT: {
        size_t n = run_len(data, p, 64);
        // A run of 70 bytes becomes 0x7F v for the first 64 and 0x45 v for the other 6.
        put8(out, 0x40 | (unsigned)(n - 1));
        put8(out, v);
        p += n;
        continue;
      }
      case OLD_TABLE:
      case OLD_MIXED: {
        int k = (int)(std::find(table.begin(), table.end(), v) - table.begin());
        if (k < 4) {
          size_t n = run_len(data, p, 32);
          // Pending literals come earlier in the data, so they must be written before any repeat
          // code.
          lit.flush();
          // Bit 7 marks a table repeat, bits 5 and 6 hold the table place and the low five bits
          // the length minus one: place 2 with a run of 5 gives 0xC4.
          put8(out, 0x80 | (unsigned)(k << 5) | (unsigned)(n - 1));
          p += n;
          continue;
        }
        if (method == OLD_MIXED) {
          size_t n = run_len(data, p, 64);
          // A repeat code takes two bytes, so for a pair it saves nothing over literals and would
          // split the literal run.
          if (n >= 3) {
            lit.flush();
            put8(out, 0x40 | (unsigned)(n - 1));
            put8(out, v);
            p += n;
            continue;
          }
        }
        break;
      }
      default:
        break;
    }
    lit.add(v);
    ++p;
  }
  // Literals still pending at the end of the data would be lost without this.
  lit.flush();
  return out;
}

namespace {

using Pattern = std::array<uint8_t, 8>;

// Finds the pattern in a set of 8-byte characters or adds it; false when the
// set already holds 256 others.
bool add_pattern(Bytes& set, const Pattern& p, uint8_t* number) {
  // The search comes first, so a full set still accepts patterns it already holds.
  size_t count = set.size() / 8;
  for (size_t c = 0; c < count; ++c)
    if (std::equal(p.begin(), p.end(), set.begin() + 8 * c)) {
      *number = (uint8_t)c;
      return true;
    }
  if (count >= 256) return false;
  *number = (uint8_t)count;
  set.insert(set.end(), p.begin(), p.end());
  return true;
}

bool fail(std::string* err, const std::string& why) {
  if (err) *err = why;
  return false;
}

std::string cell_name(unsigned i, unsigned j) {
  return "cell " + std::to_string(i) + "," + std::to_string(j);
}

}  // namespace

Bytes CellSets::charmap_table() const {
  Bytes b = charmap;
  b.resize(2048, 0);
  return b;
}

bool picture_to_cells(const Picture& pic, const uint8_t colors[3], const Picture* mask,
                      CellOrder order, CellSets* sets, CellTables* out, std::string* err) {
  if (pic.width % 8 || pic.height % 8 || pic.pixels.size() != (size_t)pic.width * pic.height)
    return fail(err, "picture size is not a whole number of cells");
  if (mask && (mask->width != pic.width || mask->height != pic.height ||
               mask->pixels.size() != pic.pixels.size()))
    return fail(err, "mask size differs from the picture");
  const unsigned W = pic.width / 8, H = pic.height / 8;
  // The tables are built in a local and moved to *out only on success, so a failure leaves *out as
  // it was.
  CellTables t;
  t.wcells = W;
  t.hcells = H;
  t.picmap.assign((size_t)W * H, 0);
  t.colormap.assign((size_t)W * H, 0);
  t.maskmap.assign((size_t)W * H, 0);

  for (unsigned i = 0; i < W; ++i)
    for (unsigned j = 0; j < H; ++j) {
      // With W = 40 and H = 18, cell (2, 3) is entry 39 column first and entry 122 row first.
      size_t n = order == CELLS_COLUMN_FIRST ? (size_t)i * H + j : (size_t)j * W + i;
      // The cell's own colour: the first colour that is not a room colour.
      int own = -1;
      Pattern p{}, m{};
      for (unsigned r = 0; r < 8; ++r)
        for (unsigned q = 0; q < 8; q += 2) {
          unsigned x = 8 * i + q, y = 8 * j + r;
          uint8_t k = pic.at(x, y);
          if (pic.at(x + 1, y) != k) return fail(err, cell_name(i, j) + ": pixel pair differs");
          // s ends as 0 to 2 for a room colour and 3 for any other, which must then be the cell's
          // own.
          int s = 0;
          while (s < 3 && colors[s] != k) ++s;
          if (s == 3) {
            if (k > 7) return fail(err, cell_name(i, j) + ": own colour above 7");
            if (own >= 0 && own != k) return fail(err, cell_name(i, j) + ": two own colours");
            own = k;
          }
          // The leftmost pair goes into the top two bits, so selectors 0, 1, 2, 3 give 0x1B.
          p[r] |= (uint8_t)(s << (6 - q));
          if (mask) {
            uint8_t ms = mask->at(x, y);
            if (ms > 3 || mask->at(x + 1, y) != ms)
              return fail(err, cell_name(i, j) + ": bad mask pair");
            m[r] |= (uint8_t)(ms << (6 - q));
          }
        }
      // A cell without an own colour has no selector 3, so the 0 stored here is not used by its
      // pattern.
      t.colormap[n] = (uint8_t)(own < 0 ? 0 : own);
      if (!add_pattern(sets->charmap, p, &t.picmap[n]))
        return fail(err, "more than 256 characters");
      // Without a mask, m is all zero, but it is still entered in the mask set and given a number.
      if (!add_pattern(sets->maskchar, m, &t.maskmap[n]))
        return fail(err, "more than 256 mask characters");
    }
  *out = std::move(t);
  return true;
}

Bytes cells_object_data(const CellTables& t) {
  // The three tables have the same length, wcells * hcells, and follow each other without
  // separators or a size.
  Bytes b = t.picmap;
  append(b, t.colormap);
  append(b, t.maskmap);
  return b;
}

}  // namespace writer
