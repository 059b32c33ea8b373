// Which objects of a room have a picture of their own, and whether the room
// itself has one. Rooms often give
// several objects one image offset: one of them owns the picture stored
// there, the others are hotspots or objects drawn only in some states, and
// decoded at their own size they give vertical-stripe noise. The run codes
// of versions 3 and 4 tell them apart: read at the owner's size they end
// exactly where the next part of the room file begins, read at another size
// they end anywhere else.
#include <algorithm>
#include <vector>

#include "rooms/room_io.h"

namespace {

// Code bytes from a start position up to a limit (the position where the
// codes must end), through the key. next() is -1 past the limit or at the
// end of the file.
struct CodeReader {
  FILE* f;
  int64_t pos, limit;
  CodeReader(FILE* file, int64_t start, int64_t end) : f(file), pos(start), limit(end) {
    seek_to(f, start);
  }
  int next() {
    if (pos >= limit) return -1;
    int c = lucas_read_char(f);
    if (feof(f)) return -1;
    pos++;
    return c;
  }
  // A run length: the code's own, or the next byte when that is 0.
  int run(unsigned own) {
    if (own) return (int)own;
    return next();
  }
};

// Reads the run codes of a picture until `pixels` pixels are painted; false
// when they do not get there before the limit. Version 4 and 5 codes (`ega`)
// know colour runs, copies of the left pixel and dithers (a colour byte
// before the count), version 3 codes colour runs and copies only.
bool run_codes(CodeReader& r, uint64_t pixels, bool ega) {
  uint64_t done = 0;
  while (done < pixels) {
    int c = r.next();
    if (c < 0) return false;
    if (ega && (c & 0xC0) == 0xC0 && r.next() < 0) return false;  // the dither's colours
    const unsigned own = !(c & 0x80) ? (unsigned)c >> 4 : (unsigned)c & (ega ? 0x3F : 0x7F);
    int run = r.run(own);
    if (run < 0) return false;
    done += (unsigned)run;
  }
  return true;
}

// The version 3 mask after the codes: `rows` rows of 8-pixel columns, each
// code giving a count of rows (the next byte when 0), then one row byte for
// all of them (bit 7 set) or one byte per row.
bool la_mask(CodeReader& r, uint64_t rows) {
  uint64_t done = 0;
  while (done < rows) {
    int c = r.next();
    if (c < 0) return false;
    int n = r.run((unsigned)c & 0x7F);
    if (n < 0) return false;
    // A count of 0 paints nothing: such codes are bounded by the limit.
    for (int i = 0; i < ((c & 0x80) ? 1 : n); i++)
      if (r.next() < 0) return false;
    done += (unsigned)n;
  }
  return true;
}

// The positions where parts of a classic room file begin: the room's
// picture, mask and boxes, every object's picture and code, the end of the
// room block, the resources the index puts in this room, the file's end.
std::vector<int64_t> classic_parts(FILE* f, unsigned number, int64_t length) {
  std::vector<int64_t> parts = {room.picoff, room.mskoff, room.boxoff, length};
  seek_to(f, 0);
  parts.push_back(lucas_read_int(f));
  const unsigned n = room.numobjs < MAX_OBJECTS ? room.numobjs : (unsigned)MAX_OBJECTS;
  for (unsigned i = 0; i < n; i++) {
    parts.push_back(room.objs[i].imoff);
    parts.push_back(room.objs[i].codeoff);
  }
  auto table = [&](const uint8_t* rooms, const uint32_t* offsets, uint32_t count) {
    for (uint32_t i = 0; i < count && i < TABLE_SLOTS; i++)
      if (rooms[i] == number) parts.push_back(offsets[i]);
  };
  table(idx.costumes, idx.costoff, idx.numcostumes);
  table(idx.scripts, idx.scroff, idx.numscripts);
  table(idx.sounds, idx.sndoff, idx.numsounds);
  std::sort(parts.begin(), parts.end());
  return parts;
}

// The first part that begins after `at`, or the file's end.
int64_t next_part(const std::vector<int64_t>& parts, int64_t at, int64_t length) {
  auto it = std::upper_bound(parts.begin(), parts.end(), at);
  return it == parts.end() ? length : *it;
}

bool own_picture(FILE* f, const ObjectRecord& o, const std::vector<int64_t>& parts,
                 int64_t length) {
  if (o.width == 0 || o.height == 0 || o.imoff < 0 || o.imoff >= length) return false;
  const uint64_t pixels = (uint64_t)o.width * o.height;
  switch (version) {
    case 3: {
      const int64_t end = next_part(parts, o.imoff, length);
      CodeReader r(f, o.imoff, end);
      return run_codes(r, pixels, false) && la_mask(r, (uint64_t)((o.width + 7) / 8) * o.height) &&
             r.pos == end;
    }
    case 4: {
      CodeReader head(f, o.imoff, length);
      int a = head.next(), b = head.next(), c = head.next(), d = head.next();
      if (d < 0) return false;
      const int64_t mask = o.imoff + (a | b << 8), codes = o.imoff + (c | d << 8);
      if (codes < o.imoff + 4 || codes > mask || mask > length) return false;
      CodeReader r(f, codes, mask);
      return run_codes(r, pixels, true) && r.pos == mask;
    }
    case 8:
    case 9:
      return o.numimages != 0;
    default:
      // Versions 1 and 2 (character cells), 5 to 7: the image data that the
      // room names for the object.
      return true;
  }
}

}  // namespace

void judge_object_pictures(FILE* f, unsigned number) {
  const unsigned n = room.numobjs < MAX_OBJECTS ? room.numobjs : (unsigned)MAX_OBJECTS;
  for (auto& o : room.objs) o.own_picture = false;
  if (!f || n == 0) return;
  const int64_t length = kv_file_length(f);
  std::vector<int64_t> parts;
  if (version == 3) parts = classic_parts(f, number, length);
  for (unsigned i = 0; i < n; i++) room.objs[i].own_picture = own_picture(f, room.objs[i], parts, length);
}

const char* room_fault() {
  // Versions 1 and 2 draw from the cell tables; from 5 on a room without a
  // picture block keeps no picture position.
  if (room.picwidth == 0 || room.picheight == 0 || (version >= 3 && room.picoff < 0))
    return "the room has no picture";
  return nullptr;
}

const char* room_palette_fault() {
  return version >= 6 && !room.has_palette ? "the room has no palette" : nullptr;
}

bool object_has_picture(unsigned n) {
  return n < room.numobjs && n < MAX_OBJECTS && room.objs[n].own_picture;
}
