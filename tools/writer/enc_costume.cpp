#include "writer/enc_costume.h"

#include <algorithm>

namespace writer {

namespace {

bool long_headers(uint8_t format) { return (format & 0x7F) > 0x5F; }
int colour_bits(uint8_t format) { return (format & 1) ? 5 : 4; }
// Pictures whose bytes end at most this far from the next one are no
// pictures for the viewer.
unsigned gap_limit(uint8_t format) { return long_headers(format) ? 14 : 12; }

// Pixel of a picture, 0 outside it.
uint8_t pixel(const Picture& p, unsigned x, unsigned y) {
  return x < p.width && y < p.height ? p.at(x, y) : 0;
}

// Width as the file version stores it: versions 1 and 2 count units of 8.
unsigned stored_width(const Picture& p, int version) {
  return version <= 2 ? (p.width + 7) / 8 * 8 : p.width;
}

// Where a costume of versions 8 and 9 counts its offsets from.
int big_base(const CostumeDesc& d, int version) {
  if (d.big_base != CostumeDesc::BIG_DEFAULT) return d.big_base;
  if (version == 9) return CostumeDesc::BIG_AFTER_HEADER;
  return d.small_header ? CostumeDesc::BIG_CO : CostumeDesc::BIG_TWO_IN;
}

// Offset of the header fields from the base, and of the base in the data.
long header_from_base(const CostumeDesc& d, int version) {
  if (version <= 2) return 0;
  if (version <= 4) return 4;
  if (version <= 7) return 6;
  return big_base(d, version) == CostumeDesc::BIG_AFTER_HEADER ? 0 : 6;
}

long base_in_data(const CostumeDesc& d, int version) {
  if (version <= 2) return 2;  // after the length word and two unused bytes
  if (version <= 4) return -2;
  if (version <= 7) return -6;
  return big_base(d, version) == CostumeDesc::BIG_TWO_IN ? -6 : 0;
}

// The animation part of the header (versions 3 to 9): the offset table, the
// records and the command array, laid out from offset `at` (from the base).
struct AnimPart {
  Bytes bytes;
  unsigned count = 1;     // entries of the offset table
  unsigned commands = 0;  // offset of the command array from the base
};

AnimPart build_anims(const CostumeDesc& d, int version, unsigned at) {
  AnimPart out;
  const bool wide = version >= 5;  // 16-bit run starts
  unsigned count = d.record_count;
  if (count == 0) {
    count = 1;
    for (const CostumeRecord& r : d.records) count = std::max(count, r.number + 1);
  }
  out.count = count;
  // Where each run's commands go in the command array.
  Bytes commands;
  std::vector<std::vector<unsigned>> starts;
  for (const CostumeRecord& r : d.records) {
    starts.emplace_back();
    for (const CostumeRun& run : r.runs) {
      starts.back().push_back((unsigned)commands.size());
      if (!run.stopped) append(commands, run.commands);
    }
  }
  Bytes records;
  const unsigned records_at = at + 2 * count;
  std::map<unsigned, unsigned> offset_of;
  for (size_t k = 0; k < d.records.size(); k++) {
    const CostumeRecord& r = d.records[k];
    offset_of[r.number] = records_at + (unsigned)records.size();
    unsigned mask = 0;
    for (const CostumeRun& run : r.runs) mask |= 0x8000u >> (run.slot & 15);
    put16(records, r.mask >= 0 ? (unsigned)r.mask : mask);
    for (size_t i = 0; i < r.runs.size(); i++) {
      const CostumeRun& run = r.runs[i];
      if (run.stopped && run.start < 0) {
        wide ? put16(records, 0xFFFF) : put8(records, 0xFF);
        continue;
      }
      const unsigned start = run.start >= 0 ? (unsigned)run.start : starts[k][i];
      wide ? put16(records, start) : put8(records, start);
      const unsigned n = run.commands.empty() ? 1 : (unsigned)run.commands.size();
      put8(records, run.length_byte >= 0 ? (unsigned)run.length_byte
                                         : ((n - 1) & 0x7F) | (run.loop ? 0 : 0x80));
    }
  }
  for (unsigned n = 0; n < count; n++) {
    auto stored = d.record_offsets.find(n);
    auto made = offset_of.find(n);
    put16(out.bytes, stored != d.record_offsets.end() ? stored->second
                     : made != offset_of.end()        ? made->second
                                                      : 0);
  }
  append(out.bytes, records);
  out.commands = records_at + (unsigned)records.size();
  append(out.bytes, commands);
  return out;
}

struct Layout {
  Bytes data;
  std::vector<long> picture_at;  // offset from the base, per picture; -1 not stored
};

Layout build(const CostumeDesc& d, int version) {
  Layout out;
  std::vector<int> table = d.table;
  if (table.empty())
    for (size_t k = 0; k < d.pictures.size(); k++) table.push_back((int)k);
  bool small = version >= 8 && big_base(d, version) == CostumeDesc::BIG_CO;
  long hdr = header_from_base(d, version);
  int c = colour_bits(d.format);
  unsigned header_size =
      2 + (version >= 5 ? (1u << c) : 0) + (version == 3 || version == 4 ? 1 : 0) + 2 +
      2 * (version <= 2 ? 8 : 16);
  AnimPart anims;
  if (version >= 3) anims = build_anims(d, version, (unsigned)hdr + header_size);
  unsigned min = (unsigned)hdr + header_size + (unsigned)anims.bytes.size() + d.table_gap;
  unsigned entries = (unsigned)table.size();

  // Picture bodies in the order the table first names them.
  out.picture_at.assign(d.pictures.size(), -1);
  Bytes pictures;
  long at = min + 2 * entries;
  for (int k : table) {
    if (k < 0 || (size_t)k >= d.pictures.size() || out.picture_at[k] >= 0) continue;
    const Picture& p = d.pictures[k];
    Picture full = p;
    unsigned w = stored_width(p, version);
    if (w != p.width) {
      full.width = w;
      full.pixels.assign((size_t)w * p.height, 0);
      for (unsigned y = 0; y < p.height; y++)
        for (unsigned x = 0; x < p.width; x++) full.pixels[y * w + x] = p.at(x, y);
    }
    Bytes body;
    if (version <= 2) {
      put8(body, w / 8);
      put8(body, p.height);
    } else {
      put16(body, w);
      put16(body, p.height);
    }
    unsigned skip = long_headers(d.format) ? 10 : d.format == 0x57 ? 4 : 8;
    const CostumePlace place = (size_t)k < d.places.size() ? d.places[k] : CostumePlace{};
    if (d.format == 0x57) {
      for (int v : {place.rel_x / 8, place.rel_y, place.move_x / 8, place.move_y}) put8(body, (unsigned)v);
    } else {
      for (int v : {place.rel_x, place.rel_y, place.move_x, place.move_y}) put16(body, (unsigned)v);
    }
    while (body.size() < (version <= 2 ? 2u : 4u) + skip) put8(body, 0);
    append(body, encode_costume_codes(full, d.format, d.long_runs));
    while (body.size() <= gap_limit(d.format)) put8(body, 0);
    out.picture_at[k] = at;
    at += (long)body.size();
    append(pictures, body);
  }

  Bytes costume;  // from the header fields on
  put8(costume, (anims.count - 1) & 0xFF);
  put8(costume, d.format);
  if (version >= 5)
    for (int i = 0; i < (1 << c); i++) put8(costume, d.palette[i]);
  if (version == 3 || version == 4) put8(costume, 0);
  put16(costume, anims.commands);
  const int parts = version <= 2 ? 8 : 16;
  const uint16_t unused = d.unused_parts & (uint16_t)((1u << parts) - 1);
  const bool others_used = (unused | 1u) != (1u << parts) - 1;
  const bool limbs = std::any_of(d.limb_start, d.limb_start + 16, [](int s) { return s >= 0; });
  for (int i = 0; i < parts; i++) {
    unsigned at = i == 0 && entries > 0 && others_used ? min + 2 * (entries - 1) : min;
    if (limbs) at = d.limb_start[i] >= 0 ? min + 2 * (unsigned)d.limb_start[i] : min + 2 * entries;
    put16(costume, (unused >> i) & 1 ? 0 : at);
  }
  append(costume, anims.bytes);
  for (unsigned i = 0; i < d.table_gap; i++) put8(costume, 0);
  for (unsigned i = 0; i < entries; i++) {
    const int k = table[i];
    auto stray = d.strays.find(i);
    if (stray != d.strays.end())
      put16(costume, stray->second);
    else
      put16(costume, k >= 0 && (size_t)k < d.pictures.size() ? (unsigned)out.picture_at[k] : 0);
  }
  append(costume, pictures);

  // The data: what lies between its start and the header fields.
  long base = base_in_data(d, version);
  long lead = base + hdr;  // index of the header fields in the data
  Bytes& data = out.data;
  if (small) {
    put32(data, 0);  // size, set below
    put_tag(data, "CO");
  }
  while ((long)data.size() < lead) put8(data, 0);
  append(data, costume);

  // The last entry is judged against the costume's length: pad the end so a
  // picture named there is shown.
  auto length = [&]() -> long {
    if (version <= 4) return (long)data.size() + 2;
    if (version <= 7) return (long)data.size() + 6;
    return (long)data.size();
  };
  if (!table.empty()) {
    int k = table.back();
    if (k >= 0 && (size_t)k < d.pictures.size())
      while (length() - 1 - out.picture_at[k] <= (long)gap_limit(d.format)) put8(data, 0);
  }
  if (small) set32(data, 0, (uint32_t)data.size());
  return out;
}

}  // namespace

Bytes encode_costume_codes(const Picture& pic, uint8_t format, bool long_runs) {
  Bytes out;
  if (format == 0x57) {
    // Row bytes of the 8-pixel columns, left column first, top row first.
    Bytes rows;
    for (unsigned x0 = 0; x0 < pic.width; x0 += 8)
      for (unsigned y = 0; y < pic.height; y++) {
        unsigned b = 0;
        for (int k = 0; k < 4; k++) b |= (pixel(pic, x0 + 6 - 2 * k, y) & 3u) << (2 * k);
        rows.push_back((uint8_t)b);
      }
    size_t i = 0;
    while (i < rows.size()) {
      size_t r = 1;
      while (i + r < rows.size() && rows[i + r] == rows[i] && r < 127) r++;
      if (r >= 3) {
        put8(out, 0x80 | (unsigned)r);
        put8(out, rows[i]);
        i += r;
        continue;
      }
      // Literal rows up to the next run of three.
      size_t n = 0;
      while (i + n < rows.size() && n < 127) {
        if (i + n + 2 < rows.size() && rows[i + n] == rows[i + n + 1] &&
            rows[i + n] == rows[i + n + 2])
          break;
        n++;
      }
      put8(out, (unsigned)n);
      for (size_t k = 0; k < n; k++) put8(out, rows[i + k]);
      i += n;
    }
    return out;
  }

  int c = colour_bits(format);
  unsigned short_max = (1u << (8 - c)) - 1;
  std::vector<uint8_t> column_order;
  for (unsigned x = 0; x < pic.width; x++)
    for (unsigned y = 0; y < pic.height; y++) column_order.push_back(pic.at(x, y));
  size_t i = 0;
  while (i < column_order.size()) {
    uint8_t colour = column_order[i] & ((1u << c) - 1);
    size_t n = 1;
    while (i + n < column_order.size() && column_order[i + n] == column_order[i] && n < 255) n++;
    unsigned code = (unsigned)colour << (8 - c);
    if (n <= short_max && !long_runs) {
      put8(out, code | (unsigned)n);
    } else {
      put8(out, code);
      put8(out, (unsigned)n);
    }
    i += n;
  }
  return out;
}

Bytes encode_costume(const CostumeDesc& desc, int version) { return build(desc, version).data; }

long costume_picture_offset(const CostumeDesc& desc, int version, int k) {
  Layout l = build(desc, version);
  return k >= 0 && (size_t)k < l.picture_at.size() ? l.picture_at[k] : -1;
}

long costume_base_in_data(const CostumeDesc& desc, int version) { return base_in_data(desc, version); }

CostumeDesc demo_costume(int version) {
  static const uint8_t formats[10] = {0x58, 0x57, 0x57, 0x58, 0x59, 0x58,
                                      0x59, 0x60, 0x61, 0x58};
  CostumeDesc d;
  d.format = formats[version >= 1 && version <= 9 ? version : 0];
  // Costume colours spread over the room palette (colour 0 stays 0).
  for (int i = 0; i < 32; i++) d.palette[i] = (uint8_t)(i * 8);
  bool two_bit = d.format == 0x57;
  // Colours of skin, shirt, trousers and hair.
  uint8_t skin = two_bit ? 3 : 14, shirt = two_bit ? 1 : 4, legs = two_bit ? 2 : 1,
          hair = two_bit ? 2 : ((d.format & 1) ? 24 : 6);
  const unsigned w = 16, h = 24;
  for (int frame = 0; frame < 3; frame++) {
    Picture p;
    p.width = w;
    p.height = h;
    p.pixels.assign(w * h, 0);
    auto fill = [&](unsigned x0, unsigned y0, unsigned x1, unsigned y1, uint8_t v) {
      for (unsigned y = y0; y < y1 && y < h; y++)
        for (unsigned x = x0; x < x1 && x < w; x++) p.pixels[y * w + x] = v;
    };
    fill(6, 0, 10, 2, hair);
    fill(6, 2, 10, 6, skin);
    fill(4, 6, 12, 14, shirt);
    // The legs stride differently in each picture (pairs of pixels, so the
    // two-bit code can hold them).
    unsigned stride = 2 * (unsigned)frame;
    fill(6 - stride, 14, 8 - stride, 24, legs);
    fill(8 + stride, 14, 10 + stride, 24, legs);
    d.pictures.push_back(p);
  }
  // An empty entry between the pictures, as real costumes have.
  d.table = {0, -1, 1, 2};
  if (version >= 3) {
    // One limb (slot 0) whose table is the whole picture table: the walk
    // (anim 2) strides through the three pictures in every direction, W
    // drawn mirrored from the same pictures; the stand (anim 3) holds the
    // first. The figure stands on the actor's point, centred on it.
    d.limb_start[0] = 0;
    const CostumePlace foot = version <= 4 ? CostumePlace{64, 76, 0, 0} : CostumePlace{-8, -24, 0, 0};
    d.places.assign(d.pictures.size(), foot);
    for (unsigned dir = 0; dir < 4; dir++) {
      CostumeRecord walk;
      walk.number = 2 * 4 + dir;
      walk.runs = {CostumeRun{0, false, {0, 2, 3, 2}, true}};
      CostumeRecord stand;
      stand.number = 3 * 4 + dir;
      stand.runs = {CostumeRun{0, false, {0}, true}};
      d.records.push_back(walk);
      d.records.push_back(stand);
    }
  }
  return d;
}

Bytes demo_costume_data(int version) { return encode_costume(demo_costume(version), version); }

}  // namespace writer
