#include "viewers/costume.h"

#include <allegro.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/ui.h"
#include "rooms/pixel_runs.h"
#include "rooms/room.h"
#include "rooms/status.h"
#include "viewers/anim_view.h"
#include "viewers/bounded.h"

// True for formats whose picture headers carry 10 skipped bytes.
static bool long_headers(uint8_t format) { return (format & 0x7F) > 0x5F; }

// The costume formats: the low seven bits of the format byte.
static bool costume_format(uint8_t format) {
  switch (format & 0x7F) {
    case 0x57: case 0x58: case 0x59: case 0x60: case 0x61: return true;
  }
  return false;
}

// Gives the entry no pictures, saying why.
static void refuse(CostumeLayout* cl, const char* why) {
  snprintf(cl->refusal, sizeof cl->refusal, "%s", why);
  cl->entries = 0;
}

// What read_header found beyond the layout's fields.
struct HeaderRead {
  bool ok = false;     // the header lies inside the costume and the file
  unsigned first = 0;  // the first picture's offset from the base, 0: none
  unsigned high = 0;   // the largest table offset
};

// The header fields at `data` with the offsets counted from cl->base: the
// format, the palette, the table offsets, and the picture table that runs
// up to the first picture.
static HeaderRead read_header(FILE* f, long data, CostumeLayout* cl) {
  HeaderRead h;
  cl->header = data;
  cl->table = cl->entries = 0;
  BoundedReader r(f, data, cl->end);
  r.byte();
  cl->format = (uint8_t)r.byte();
  cl->colour_bits = (cl->format & 1) ? 5 : 4;
  if (version >= 5)
    for (int i = 0; i < (1 << cl->colour_bits); i++) cl->palette[i] = (uint8_t)r.byte();
  if (version == 3 || version == 4) r.byte();
  r.word();
  // The table offsets are the starts of the costume's parts; a part the
  // costume does not use has offset 0. The smallest of the others starts the
  // picture table: taking a 0 would start it at the base, and its entries
  // would be the costume's own header and body.
  int offsets = version <= 2 ? 8 : 16;
  unsigned low = 0;
  for (int i = 0; i < offsets; i++) {
    unsigned v = r.word();
    if (v != 0 && (low == 0 || v < low)) low = v;
    h.high = std::max(h.high, v);
  }
  if (r.out) return h;
  h.ok = true;
  cl->table = low;
  // No table starts inside the header fields.
  if (low == 0 || (long)low < r.pos - cl->base) return h;

  // The table runs up to the first picture, the value of its first non-zero
  // entry.
  BoundedReader t(f, cl->base + (long)low, cl->end);
  unsigned first = 0;
  while (!t.out && first == 0) first = t.word();
  if (t.out) first = 0;
  cl->entries = first > low + 1 ? (first - low) / 2 : 0;
  h.first = first;
  return h;
}

// Whether a table offset lies past the costume's end.
static bool tables_past_end(const CostumeLayout& cl, const HeaderRead& h) {
  return h.high != 0 && (long)h.high >= cl.end - cl.base;
}

// Whether the header read with this base is consistent: a costume format,
// its tables inside the costume and before the first picture, whose header
// lies inside the costume with a size that can be.
static bool consistent(FILE* f, const CostumeLayout& cl, const HeaderRead& h) {
  if (!h.ok || !costume_format(cl.format) || cl.entries == 0 || h.first == 0) return false;
  if (tables_past_end(cl, h) || h.high > h.first) return false;
  const long room = cl.end - cl.base;  // the costume's bytes from the base
  const long skip = (cl.format & 0x7F) > 0x5F ? 10 : cl.format == 0x57 ? 4 : 8;
  if ((long)h.first + 4 + skip > room) return false;
  BoundedReader r(f, cl.base + (long)h.first, cl.end);
  const long w = r.word(), ht = r.word();
  if (r.out || w <= 0 || ht <= 0 || w > COSTUME_MAX_SIDE || ht > COSTUME_MAX_SIDE) return false;
  return (double)w * ht <= (double)COSTUME_PIXELS_PER_BYTE * (double)(room - (long)h.first);
}

// Versions 8 and 9: the costume base whose header is consistent (see
// costume_layout), the first of the candidates when none is.
static HeaderRead big_costume(FILE* f, CostumeLayout* cl) {
  const long start = cl->start;
  BoundedReader probe(f, start + 12, cl->end);
  const bool small = probe.word() == 0x4F43 && !probe.out;  // "CO"
  // Where the base and the header fields lie, from the block's start.
  struct Place {
    long base, data;
  };
  const Place co = {8, 14}, two_in = {2, 8}, after = {8, 8};
  Place places[3];
  int n = 0;
  places[n++] = version == 9 ? after : small ? co : two_in;
  for (Place p : {co, two_in, after})
    if ((small || p.data != co.data) && (p.base != places[0].base || p.data != places[0].data))
      places[n++] = p;
  CostumeLayout first_cl = *cl;
  HeaderRead first_h;
  for (int k = 0; k < n; k++) {
    CostumeLayout c = *cl;
    c.base = start + places[k].base;
    HeaderRead h = read_header(f, start + places[k].data, &c);
    if (k == 0) {
      first_cl = c;
      first_h = h;
    }
    if (consistent(f, c, h)) {
      *cl = c;
      return h;
    }
  }
  *cl = first_cl;
  return first_h;
}

bool akos_layout(FILE* f, long start, long end, AkosLayout* out) {
  *out = AkosLayout{};
  char tag[5] = {};
  {
    BoundedReader r(f, start, end);
    for (int i = 0; i < 4; i++) tag[i] = (char)r.byte();
    if (r.out || strcmp(tag, "AKOS") != 0) return false;
  }
  struct Named {
    const char* tag;
    AkosPart* part;
  } named[] = {{"AKHD", &out->akhd}, {"AKPL", &out->akpl}, {"AKSQ", &out->aksq}, {"AKCH", &out->akch},
               {"AKOF", &out->akof}, {"AKCI", &out->akci}, {"AKCD", &out->akcd}};
  long pos = start + 8;
  while (pos + 8 <= end) {
    BoundedReader r(f, pos, end);
    for (int i = 0; i < 4; i++) tag[i] = (char)r.byte();
    uint32_t size = 0;
    for (int i = 0; i < 4; i++) size = size << 8 | (uint32_t)r.byte();
    if (r.out || size < 8) break;
    const long body_end = std::min(end, pos + (long)size);
    for (Named& p : named)
      if (!strcmp(tag, p.tag) && p.part->at == 0) *p.part = {pos + 8, (uint32_t)(body_end - pos - 8)};
    pos += (long)size;
  }
  if (!out->akhd.at) return false;
  BoundedReader h(f, out->akhd.at, out->akhd.at + (long)out->akhd.size);
  out->version = h.word();
  out->flags = (unsigned)h.byte();
  h.byte();
  out->records = h.word();
  out->pictures = h.word();
  out->codec = h.word();
  return !h.out;
}

// An "AKOS" costume: its parts, its palette, and one entry per "AKOF" entry
// that "AKHD" counts.
static bool akos_costume(FILE* f, CostumeLayout* cl) {
  cl->akos = true;
  cl->base = cl->header = cl->start;
  cl->length = cl->length > 8 ? cl->length - 8 : 0;
  AkosLayout& a = cl->parts;
  char why[64];
  if (!akos_layout(f, cl->start, cl->end, &a)) {
    refuse(cl, "no costume (an \"AKOS\" block without \"AKHD\")");
    return true;
  }
  const struct {
    const AkosPart& part;
    const char* tag;
  } needed[] = {{a.akpl, "AKPL"}, {a.akof, "AKOF"}, {a.akci, "AKCI"}, {a.akcd, "AKCD"}};
  for (const auto& n : needed)
    if (!n.part.at) {
      snprintf(why, sizeof why, "no costume (an \"AKOS\" block without \"%s\")", n.tag);
      refuse(cl, why);
      return true;
    }
  if (a.codec != 1) {
    snprintf(why, sizeof why, "pictures of codec %u, not decoded", a.codec);
    refuse(cl, why);
    return true;
  }
  if (a.akpl.size != 16 && a.akpl.size != 32) {
    snprintf(why, sizeof why, "a palette of %u colours, not decoded", (unsigned)a.akpl.size);
    refuse(cl, why);
    return true;
  }
  cl->colour_bits = a.akpl.size == 32 ? 5 : 4;
  BoundedReader p(f, a.akpl.at, a.akpl.at + (long)a.akpl.size);
  for (uint32_t i = 0; i < a.akpl.size; i++) cl->palette[i] = (uint8_t)p.byte();
  if (p.out) return false;
  cl->table = (unsigned)(a.akof.at - cl->base);
  cl->entries = std::min(a.pictures, a.akof.size / 6);
  return true;
}

// True when the block at f's position `start` is tagged "AKOS".
static bool akos_block(FILE* f, long start, long end) {
  BoundedReader r(f, start, end);
  char tag[5] = {};
  for (int i = 0; i < 4; i++) tag[i] = (char)r.byte();
  return !r.out && !strcmp(tag, "AKOS");
}

bool costume_layout(FILE* f, uint32_t length, CostumeLayout* cl) {
  *cl = CostumeLayout{};
  if (!f) return false;
  long start = ftell(f);
  if (start < 0) return false;
  cl->start = start;
  cl->end = start + (long)length;
  cl->length = length;
  if (version >= 8 && akos_block(f, start, cl->end)) return akos_costume(f, cl);
  HeaderRead h;
  switch (version) {
    case 1:
    case 2:
      cl->base = start + 4;
      h = read_header(f, cl->base, cl);
      break;
    case 3:
    case 4:
      cl->base = start;
      h = read_header(f, cl->base + 4, cl);
      break;
    case 8:
    case 9:
      cl->length = length > 8 ? length - 8 : 0;
      h = big_costume(f, cl);
      break;
    default:  // 5, 6, 7
      cl->base = start;
      h = read_header(f, cl->base + 6, cl);
      break;
  }
  if (!h.ok) {
    cl->entries = 0;
    return false;
  }
  // Catalogue entries that name other data. Which format bytes the costumes
  // of versions 1 and 2 use is not known beyond those the decoder reads: only
  // their tables tell there.
  char why[64];
  if (version >= 3 && !costume_format(cl->format)) {
    snprintf(why, sizeof why, "no costume (format byte 0x%02X)", cl->format);
    refuse(cl, why);
  } else if (tables_past_end(*cl, h)) {
    refuse(cl, "no costume (a table offset past its end)");
  }
  return true;
}

bool CostumeBytes::reach(long pos) {
  if (pos < start) return false;
  const size_t want = (size_t)(pos - start) + 1;
  if (want <= bytes.size()) return true;
  if (failed || !f || pos >= limit) return false;
  // Doubling stretches: a walk that goes on and on reads the costume in
  // few reads, and never past its end or the file's.
  size_t size = std::max(std::max(bytes.size() * 2, (size_t)FIRST), want);
  size = std::min(size, (size_t)(limit - start));
  const size_t had = bytes.size();
  if (fseek(f, start + (long)had, SEEK_SET) != 0) {
    failed = true;
    return false;
  }
  bytes.resize(size);
  const size_t got = fread(bytes.data() + had, 1, size - had, f);
  if (got < size - had) {
    failed = true;
    bytes.resize(had + got);
  }
  for (size_t i = had; i < bytes.size(); i++) bytes[i] ^= lucas_crypt;
  return want <= bytes.size();
}

void costume_bytes(FILE* f, const CostumeLayout& cl, CostumeBytes* out) {
  out->f = f;
  out->start = cl.start;
  out->bytes.clear();
  out->failed = false;
  out->limit = f ? std::min(cl.end, kv_file_length(f)) : cl.start;
  out->reach(cl.start);
}

namespace {

// A reader over the costume's bytes that refuses every byte at or past
// `end` and the bytes' limit (the costume's end or the file's). Once it has
// refused a byte, `out` stays set and every further read gives 0, so the
// walks stop there.
struct CostumeReader {
  CostumeBytes& b;
  long pos;
  long end;
  bool out = false;

  CostumeReader(CostumeBytes& bytes, long at, long end_pos)
      : b(bytes), pos(at), end(std::min(end_pos, bytes.limit)) {
    if (at < b.start) out = true;
  }

  int byte() {
    if (out || pos >= end) {
      out = true;
      return 0;
    }
    const size_t i = (size_t)(pos - b.start);
    if (i >= b.bytes.size() && !b.reach(pos)) {
      out = true;
      return 0;
    }
    pos++;
    return b.bytes[i];
  }

  unsigned word() {
    unsigned lo = (unsigned)byte();
    unsigned hi = (unsigned)byte();
    return lo | (hi << 8);
  }
};

// The costume's bytes read from f for one look.
CostumeBytes read_bytes(FILE* f, const CostumeLayout& cl) {
  CostumeBytes b;
  costume_bytes(f, cl, &b);
  return b;
}

}  // namespace

// The end of an "AKOS" part, as a file position.
static long part_end(const AkosPart& p) { return p.at + (long)p.size; }

uint32_t costume_entry(CostumeBytes& b, const CostumeLayout& cl, unsigned j) {
  if (j >= cl.entries) return 0;
  if (cl.akos) {
    // Every "AKOF" entry that can be read names a picture; whether it can be
    // one is the selection's to judge.
    CostumeReader r(b, cl.base + (long)cl.table + 6L * j, part_end(cl.parts.akof));
    for (int i = 0; i < 6; i++) r.byte();
    return r.out ? 0 : cl.table + 6 * j;
  }
  CostumeReader r(b, cl.base + (long)cl.table + 2L * j, cl.end);
  uint32_t p1 = r.word();
  // The last entry is judged against the costume's end.
  uint32_t p2 = j + 1 == cl.entries ? cl.length - 1 : r.word();
  if (r.out || p1 == 0) return 0;
  uint32_t limit = long_headers(cl.format) ? 14 : 12;
  if ((uint32_t)(p2 - p1) <= limit) return 0;
  return p1;
}

uint32_t costume_entry(FILE* f, const CostumeLayout& cl, unsigned j) {
  if (!f || j >= cl.entries) return 0;
  CostumeBytes b = read_bytes(f, cl);
  return costume_entry(b, cl, j);
}

bool akos_picture(CostumeBytes& b, const CostumeLayout& cl, unsigned n, AkosPicture* pic) {
  *pic = AkosPicture{};
  if (!cl.akos || n >= cl.entries) return false;
  const AkosLayout& a = cl.parts;
  CostumeReader of(b, a.akof.at + 6L * n, part_end(a.akof));
  const unsigned long codes = of.word() | (unsigned long)of.word() << 16;
  const unsigned header = of.word();
  if (of.out || codes >= a.akcd.size) return false;
  CostumeReader ci(b, a.akci.at + (long)header, part_end(a.akci));
  int* fields[] = {&pic->width, &pic->height, &pic->rel_x, &pic->rel_y, &pic->move_x, &pic->move_y};
  for (int k = 0; k < 6; k++) *fields[k] = k < 2 ? (int)ci.word() : (int)(int16_t)ci.word();
  if (ci.out) {
    *pic = AkosPicture{};
    return false;
  }
  pic->codes = a.akcd.at + (long)codes;
  return true;
}

// The "AKOF" picture number of an "AKOS" picture's offset, or -1.
static int akos_number(const CostumeLayout& cl, uint32_t p1) {
  if (p1 < cl.table || (p1 - cl.table) % 6 != 0 || (p1 - cl.table) / 6 >= cl.entries) return -1;
  return (int)((p1 - cl.table) / 6);
}

// Reads a picture's width and height from r.
static void read_size(CostumeReader& r, int* width, int* height) {
  if (version <= 2) {
    *width = r.byte() * 8;
    *height = r.byte();
  } else {
    *width = (int)r.word();
    *height = (int)r.word();
  }
}

bool costume_size(CostumeBytes& b, const CostumeLayout& cl, uint32_t p1, int* width, int* height) {
  *width = *height = 0;
  if (cl.akos) {
    AkosPicture pic;
    const int n = akos_number(cl, p1);
    if (n < 0 || !akos_picture(b, cl, (unsigned)n, &pic)) return false;
    *width = pic.width;
    *height = pic.height;
    return true;
  }
  CostumeReader r(b, cl.base + (long)p1, cl.end);
  read_size(r, width, height);
  return !r.out;
}

bool costume_size(FILE* f, const CostumeLayout& cl, uint32_t p1, int* width, int* height) {
  *width = *height = 0;
  if (!f) return false;
  CostumeBytes b = read_bytes(f, cl);
  return costume_size(b, cl, p1, width, height);
}

// The colour runs of every format but the two-bit one, painted down the
// columns of a width x height picture from r; true when they filled every
// column.
static bool decode_runs(CostumeReader& r, const CostumeLayout& cl, int width, int height, BITMAP* bmp) {
  PixelRuns out;
  pixel_runs_start(out, bmp);
  int x = 0, y = 0;
  int c = cl.colour_bits;
  int run_mask = (1 << (8 - c)) - 1;
  while (x < width && !r.out) {
    int code = r.byte();
    if (r.out) break;
    int run = code & run_mask;
    if (run == 0) run = r.byte();
    if (r.out) break;
    int colour = code >> (8 - c);
    int index = version >= 6 ? cl.palette[colour] : colour;
    if (height <= 0) {  // nothing to paint: each pixel of the run is a column
      x += run;
      continue;
    }
    // The run goes down the column and on at the top of the next one, to its
    // end even past the last column (the clipping drops what lies outside).
    while (run > 0) {
      const int n = std::min(run, height - y);
      out.down(x, y, n, index);
      run -= n;
      if ((y += n) >= height) {
        y = 0;
        x++;
      }
    }
  }
  return x >= width;
}

bool costume_decode(CostumeBytes& b, const CostumeLayout& cl, uint32_t p1, BITMAP* bmp) {
  if (!bmp) return false;
  if (cl.akos) {
    AkosPicture pic;
    const int n = akos_number(cl, p1);
    if (n < 0 || !akos_picture(b, cl, (unsigned)n, &pic)) return false;
    CostumeReader r(b, pic.codes, part_end(cl.parts.akcd));
    return decode_runs(r, cl, pic.width, pic.height, bmp);
  }
  CostumeReader r(b, cl.base + (long)p1, cl.end);
  int width, height;
  read_size(r, &width, &height);
  int skip = long_headers(cl.format) ? 10 : cl.format == 0x57 ? 4 : 8;
  for (int i = 0; i < skip; i++) r.byte();

  if (cl.format != 0x57) return decode_runs(r, cl, width, height, bmp);
  // Two-bit code: each row byte paints one row of an 8-pixel column, four
  // values of two pixels each, the top bits leftmost.
  int x = 0, y = 0;
  while (x < width && !r.out) {
    int code = r.byte();
    if (r.out) break;
    bool repeat = (code & 0x80) != 0;
    int count = code & 0x7F;
    int row = repeat ? r.byte() : 0;
    for (int i = 0; i < count && !r.out; i++) {
      if (!repeat) row = r.byte();
      if (r.out) break;
      for (int k = 0; k < 4; k++) {
        int v = (row >> (2 * k)) & 3;
        lucas_pixel(bmp, x + 6 - 2 * k, y, v);
        lucas_pixel(bmp, x + 7 - 2 * k, y, v);
      }
      if (++y >= height) {
        y = 0;
        x += 8;
      }
    }
  }
  return x >= width;
}

bool costume_decode(FILE* f, const CostumeLayout& cl, uint32_t p1, BITMAP* bmp) {
  if (!f || !bmp) return false;
  CostumeBytes b = read_bytes(f, cl);
  return costume_decode(b, cl, p1, bmp);
}

bool costume_picture(CostumeBytes& b, const CostumeLayout& cl, unsigned j, CostumePicture* pic) {
  *pic = CostumePicture{};
  pic->offset = costume_entry(b, cl, j);
  if (!pic->offset) return false;
  pic->sized = costume_size(b, cl, pic->offset, &pic->width, &pic->height);
  return true;
}

bool costume_frame(CostumeBytes& b, const CostumeLayout& cl, unsigned j, BITMAP* bmp, int* width,
                   int* height) {
  CostumePicture pic;
  bool shown = costume_picture(b, cl, j, &pic) && pic.sized;
  *width = pic.width;
  *height = pic.height;
  if (shown) costume_decode(b, cl, pic.offset, bmp);
  return shown;
}

bool costume_frame(FILE* f, const CostumeLayout& cl, unsigned j, BITMAP* bmp, int* width,
                   int* height) {
  *width = *height = 0;
  if (!f) return false;
  CostumeBytes b = read_bytes(f, cl);
  return costume_frame(b, cl, j, bmp, width, height);
}

// The costume's bytes from the picture at offset p1 on that its codes may
// take: up to the end of the costume's bytes, of "AKCD" in an "AKOS" costume.
static double codes_room(CostumeBytes& b, const CostumeLayout& cl, uint32_t p1) {
  long from = cl.base + (long)p1, to = b.limit;
  if (cl.akos) {
    AkosPicture pic;
    const int n = akos_number(cl, p1);
    if (n < 0 || !akos_picture(b, cl, (unsigned)n, &pic)) return 0;
    from = pic.codes;
    to = std::min(to, part_end(cl.parts.akcd));
  }
  return to > from ? (double)(to - from) : 0;
}

void costume_selection(CostumeBytes& b, const CostumeLayout& cl, CostumeSelection* out) {
  *out = CostumeSelection{};
  if (!b.f) return;
  // The bytes stop at the costume's end or at the file's, if that comes
  // first.
  const bool cut = cl.end > b.limit;
  out->cut = cut;
  // The costume's bytes that are there to paint its pictures.
  const long end = b.limit;
  const double bytes = (double)(end > cl.base ? end - cl.base : 0);
  double budget = 2.0 * COSTUME_PIXELS_PER_BYTE * bytes;
  bool spent = false;
  // Whether the codes fill every column: decoded into a bitmap of one pixel,
  // which keeps nothing of the picture.
  BITMAP* probe = create_bitmap_ex(8, 1, 1);
  if (!probe) return;
  // The place in the list of the first picture at each offset.
  std::unordered_map<uint32_t, int> first_at;
  for (unsigned j = 0; j < cl.entries; j++) {
    CostumePicture pic;
    if (!costume_picture(b, cl, j, &pic)) continue;
    auto seen = first_at.find(pic.offset);
    if (seen != first_at.end()) {
      const CostumeShown& first = out->pictures[(size_t)seen->second];
      out->pictures.push_back({j, pic.offset, first.width, first.height, seen->second});
      continue;
    }
    const int w = pic.width, h = pic.height;
    // What the end of the game file cut off is the costume's fault.
    if (!pic.sized) {
      out->skipped += !cut;
      continue;
    }
    if (spent || w <= 0 || h <= 0 || w > COSTUME_MAX_SIDE || h > COSTUME_MAX_SIDE) {
      out->skipped++;
      continue;
    }
    if ((double)w * h > COSTUME_PIXELS_PER_BYTE * codes_room(b, cl, pic.offset)) {
      out->skipped += !cut;
      continue;
    }
    budget -= (double)w * h;
    if (budget < 0) {
      spent = true;
      out->skipped++;
      continue;
    }
    if (!costume_decode(b, cl, pic.offset, probe)) {
      out->skipped += !cut;
      continue;
    }
    first_at.emplace(pic.offset, (int)out->pictures.size());
    out->pictures.push_back({j, pic.offset, w, h, -1});
  }
  destroy_bitmap(probe);
}

void costume_selection(FILE* f, const CostumeLayout& cl, CostumeSelection* out) {
  CostumeBytes b = read_bytes(f, cl);
  costume_selection(b, cl, out);
}

const char* costume_fault(const CostumeSelection& s) {
  if (s.cut) return "cut short by the end of its file";
  if (s.pictures.empty()) return "no pictures";
  return nullptr;
}

CostumePalette costume_palette;

namespace {

bool all_black(const PalEntry* pal) {
  for (int i = 0; i < 256; i++)
    if (pal[i].r || pal[i].g || pal[i].b) return false;
  return true;
}

// Every colour the costume's palette bytes select is black.
bool shows_black(const CostumeLayout& cl) {
  for (int i = 0; i < (1 << cl.colour_bits); i++) {
    const PalEntry& p = room.vga_pal[cl.palette[i]];
    if (p.r || p.g || p.b) return false;
  }
  return true;
}

// The palette of room `number` into pal, the loaded room and the open game
// file left as they were; false (silently) when the room cannot be loaded.
// The loaded room and the room options that loading another room changes,
// kept to be put back.
struct KeptRoom {
  RoomState room;
  RoomOption options[3];
};

void keep_room(KeptRoom& k) {
  k.room = room;
  k.options[0] = view.walkboxes;
  k.options[1] = view.c64;
  k.options[2] = view.mask;
}

void restore_room(const KeptRoom& k) {
  room = k.room;
  view.walkboxes = k.options[0];
  view.c64 = k.options[1];
  view.mask = k.options[2];
}

bool room_palette(unsigned number, PalEntry* pal) {
  static KeptRoom kept;
  keep_room(kept);
  FILE* open = fin;
  fin = nullptr;
  const UiOps* shown = set_ui(nullptr);
  // A room without a palette of its own has none to give.
  const bool ok = load_room && load_room(number) != 0 && room.has_palette;
  set_ui(shown);
  if (ok) memcpy(pal, room.vga_pal, sizeof room.vga_pal);
  restore_room(kept);
  fin = open;
  return ok;
}

// The first room of the game whose palette is not all black, found once a
// game: -1 when there is none.
int first_coloured_room(PalEntry* pal) {
  static uint32_t game = 0;  // the catalogue_serial it was found for
  static int found = -1;
  static PalEntry found_pal[256];
  if (game != catalogue_serial || game == 0) {
    game = catalogue_serial;
    found = -1;
    for (unsigned i = 0; i < resource_count && found < 0; i++) {
      const ResourceEntry& e = resource_list[i];
      if (e.kind == KIND_ROOM && room_palette(e.room, found_pal) && !all_black(found_pal)) found = e.room;
    }
  }
  if (found >= 0) memcpy(pal, found_pal, sizeof found_pal);
  return found;
}

// Gives a costume that its own room's palette shows all black (or whose room
// has no palette) the palette of the rule's room, in room.vga_pal.
void choose_palette(const CostumeLayout& cl) {
  costume_palette.used = -1;
  // A room without a palette of its own is as one that shows it all black.
  if (version < 6 || (room.has_palette && !shows_black(cl))) return;
  PalEntry pal[256];
  int from = -1;
  if (costume_palette.room >= 0) {
    if (room_palette((unsigned)costume_palette.room, pal)) from = costume_palette.room;
  } else if (costume_palette.shown && !all_black(costume_palette.shown_pal)) {
    memcpy(pal, costume_palette.shown_pal, sizeof pal);
    from = -2;
  } else {
    from = first_coloured_room(pal);
  }
  if (from == -1) return;
  memcpy(room.vga_pal, pal, sizeof pal);
  costume_palette.used = from;
}

}  // namespace

// Opens fin at the costume; false (the file closed) when the locator fails.
static uint32_t locate_costume(int index) {
  uint32_t length = load_resource(index);
  if (length == 0 && fin) {  // a stored length of 0 leaves the file open
    fclose(fin);
    fin = nullptr;
  }
  return length;
}

bool costume_open(int index, CostumeLayout* cl) {
  *cl = CostumeLayout{};
  if (index < 0 || index >= resource_count) return false;
  uint32_t length;
  if (version >= 6 && load_room) {
    // The costume is looked for first: a game file that is missing or
    // damaged is then reported once, by the locator, and the room on show
    // stays loaded. Once found, the costume's room is loaded for its
    // palette and the costume located again.
    if (!locate_costume(index)) return false;
    fclose(fin);
    fin = nullptr;
    load_room(resource_list[index].room);
  }
  length = locate_costume(index);
  if (length == 0) return false;
  costume_layout(fin, length, cl);
  choose_palette(*cl);
  return true;
}


// Draws a picture the viewer shows into the picture view: the view grey
// around it, only the picture's own rectangle drawn (what a run paints
// beyond the last column or row is dropped).
static void show_costume_picture(CostumeBytes& bytes, const CostumeLayout& cl, const CostumeShown& pic) {
  set_clip_rect(objpict, 0, 0, objpict->w - 1, objpict->h - 1);
  clear_to_color(objpict, grey_colour());
  set_clip_rect(objpict, 0, 0, pic.width - 1, pic.height - 1);
  costume_decode(bytes, cl, pic.offset, objpict);
  update_draw(EL_PICT);
  draw_draw();
}

bool draw_cost(int index) {
  if (index < 0 || index >= resource_count) return false;
  const unsigned number = entry_number(resource_list[index]);
  char name[32];
  snprintf(name, sizeof name, "Costume #%.3u", number);
  CostumeLayout cl;
  // Opening loads the costume's room for its palette: when nothing is shown
  // the room on show stays the loaded one.
  static KeptRoom before;
  keep_room(before);
  // The alerts of opening it are held, so that a failure is said once, with
  // the costume's name.
  std::vector<HeldAlert> held_alerts;
  bool opened;
  {
    AlertHold hold(held_alerts, false);
    opened = costume_open(index, &cl);
  }
  if (!opened) {
    // What the locator said last is why. A missing or unreadable game file
    // is said as for every other kind of entry, naming the file; any other
    // reason is said with the costume's name.
    const HeldAlert why = held_alerts.empty() ? HeldAlert{"Not valid!", "", ""} : held_alerts.back();
    if (why.l1 == "File")
      ui_alert(why.l1.c_str(), why.l2.c_str(), why.l3.c_str(), "OK");
    else
      ui_alert(name, why.line().c_str(), nullptr, "OK");
    return false;
  }
  for (const HeldAlert& a : held_alerts) ui_alert(a.l1.c_str(), a.l2.c_str(), a.l3.c_str(), "OK");
  if (cl.refusal[0]) {
    // An entry that is no costume, or whose pictures cannot be decoded.
    fclose(fin);
    fin = nullptr;
    restore_room(before);
    ui_alert(name, cl.refusal, nullptr, "OK");
    return false;
  }
  CostumeBytes bytes;
  costume_bytes(fin, cl, &bytes);
  CostumeSelection sel;
  costume_selection(bytes, cl, &sel);
  if (sel.pictures.empty() && !sel.cut) {
    fclose(fin);
    fin = nullptr;
    restore_room(before);
    char line[64];
    snprintf(line, sizeof line, "%s has %s", name, costume_fault(sel));
    ui_alert(line, nullptr, nullptr, "OK");
    return false;
  }
  if (sel.cut) ui_alert(name, costume_fault(sel), nullptr, "OK");
  reset_screen();
  const char* label = resource_list[index].label;
  const unsigned pictures = (unsigned)sel.pictures.size();
  unsigned shown = 0;
  char line[INFO_TEXT_SIZE];
  // The animations, decoded once the user first asks for them (Tab): 0 not
  // yet, 1 ready, -1 none.
  AnimView anims;
  int anims_state = 0;
  bool ended_playing = false;
  for (const CostumeShown& pic : sel.pictures) {
    show_costume_picture(bytes, cl, pic);
    costume_status(label, ++shown, pictures, false, line, sizeof line);
    show_status(line);
    int in = ui_wait_input(-1);
    while (in == UI_MODE && !ended_playing) {
      if (anims_state == 0) {
        CostumeAnims decoded;
        const bool known = costume_anims(bytes, cl, sel, &decoded);
        anims_state = known && anim_view_open(std::move(decoded), objpict->w, objpict->h, &anims) ? 1 : -1;
      }
      if (anims_state < 0) {
        // The walk goes on where it was.
        char none[96];
        if (version <= 2)
          snprintf(none, sizeof none, "%s: animations of file versions 1 and 2 are not known", name);
        else
          snprintf(none, sizeof none, "%s has no animations", name);
        show_status(none);
      } else if (anim_view_play(anims, label) == UI_MODE) {
        show_costume_picture(bytes, cl, pic);
        show_status(line);
      } else {
        ended_playing = true;
        break;
      }
      in = ui_wait_input(-1);
    }
    if (ended_playing || in == UI_STOP) break;
  }
  // The picture view keeps the last picture (or frame), the status line says
  // how many pictures were shown (or which frame); later drawing into
  // objpict gets the whole bitmap again.
  set_clip_rect(objpict, 0, 0, objpict->w - 1, objpict->h - 1);
  if (!ended_playing) {
    costume_status(label, shown, pictures, true, line, sizeof line);
    show_status(line);
  }
  fclose(fin);
  fin = nullptr;
  return true;
}
