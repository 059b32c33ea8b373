// Room blocks of every file version: the room picture, its mask (several
// z-planes in versions 8 and 9), walking boxes and objects with images, masks,
// names and code, laid out as each version's room loader reads them.
//
// Coding methods vary from picture to picture and from strip to strip (unless
// RoomDesc::method fixes one), so that the rooms of a game exercise every
// branch of the decoders. A room that its version cannot hold (cell pictures
// with too many patterns, classic rooms beyond 64 KiB, a box table beyond
// offset 255 in versions 1 to 3) throws std::invalid_argument.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "writer/enc_cells.h"
#include "writer/enc_ega.h"
#include "writer/enc_indy.h"
#include "writer/enc_mask.h"
#include "writer/enc_vga.h"
#include "writer/writer.h"

namespace writer {
namespace {

[[noreturn]] void fail(const std::string& why) { throw std::invalid_argument("room_block: " + why); }

// The picture, or a blank one of the given size (filled with `fill`) when
// the description leaves it empty.
Picture or_blank(const Picture& p, unsigned w, unsigned h, uint8_t fill = 0) {
  if (!p.pixels.empty()) return p;
  Picture b;
  b.width = w;
  b.height = h;
  b.pixels.assign((size_t)w * h, fill);
  return b;
}

const Picture* mask_at(const std::vector<Picture>& masks, size_t k) {
  return k < masks.size() && !masks[k].pixels.empty() ? &masks[k] : nullptr;
}

// A method from a rotation: the fixed one, or a different one per salt.
int rotate(const RoomDesc& r, unsigned salt, int count) {
  if (r.method >= 0) return r.method % count;
  return (int)((r.number + salt) % (unsigned)count);
}

// ---- versions 1 to 4 -------------------------------------------------------

// The object code block of the classic rooms: its length word, the object's
// number, position and size in units of 8 pixels, the name and the code.
Bytes classic_code(const ObjectDesc& o, bool v4) {
  const unsigned head = v4 ? 17 : 15;
  Bytes b(head, 0);
  set16(b, 4, o.id);
  b[7] = (uint8_t)(o.x / 8);
  b[8] = (uint8_t)((o.y / 8) & 0x0F);
  b[9] = (uint8_t)(o.width / 8);
  b[v4 ? 15 : 13] = (uint8_t)(o.height & 0xF8);
  b[v4 ? 16 : 14] = (uint8_t)head;
  put_tag(b, o.name.c_str());
  put8(b, 0);
  append(b, o.code);
  set16(b, 0, (unsigned)b.size());
  return b;
}

// Box corners of versions 1 to 3 in their 8-byte form: rows in units of 2
// pixels, columns in units of 8.
void classic_box(Bytes& b, const BoxDesc& x) {
  const int32_t* p = x.pts;
  put8(b, (unsigned)(p[1] / 2));        // a: top edge
  put8(b, (unsigned)((p[3] - 1) / 2));  // b: bottom edge
  put8(b, (unsigned)(p[0] / 8));        // c: top left
  put8(b, (unsigned)((p[6] - 7) / 8));  // d: top right
  put8(b, (unsigned)(p[2] / 8));        // e: bottom left
  put8(b, (unsigned)((p[4] - 7) / 8));  // f: bottom right
  put8(b, (unsigned)x.color);
  put8(b, 0);
}

// Character-cell tables of a version 1-2 room and its objects. The objects'
// cells use the room's character set and mask characters: one set of
// patterns is shared by the room picture and every object.
struct CellRoom {
  CellSets sets;
  CellTables room;
  std::vector<Bytes> objects;  // the bytes old_obj unpacks, per object
};

CellRoom cell_room(const RoomDesc& r) {
  CellRoom out;
  std::string err;
  Picture pic = or_blank(r.picture, r.width, r.height, r.colors[0]);
  if (!picture_to_cells(pic, r.colors, mask_at(r.masks, 0), CELLS_COLUMN_FIRST, &out.sets,
                        &out.room, &err))
    fail(err);
  for (const ObjectDesc& o : r.objects) {
    if (o.image_form != IMAGE_OWN) {
      out.objects.emplace_back();
      continue;
    }
    CellTables t;
    Picture img = or_blank(o.images.empty() ? Picture{} : o.images[0], o.width, o.height,
                           r.colors[0]);
    if (!picture_to_cells(img, r.colors, mask_at(o.masks, 0), CELLS_ROW_FIRST, &out.sets, &t,
                          &err))
      fail("object " + std::to_string(o.id) + ": " + err);
    out.objects.push_back(cells_object_data(t));
  }
  return out;
}

Bytes classic_room(const RoomDesc& r, int version) {
  const bool cells = version <= 2, v4 = version == 4;
  const size_t n = r.objects.size();
  if (n > 255) fail("more than 255 objects");
  if (r.boxes.size() > 255) fail("more than 255 boxes");
  const size_t tables = v4 ? 29 : 28;
  for (const ObjectDesc& o : r.objects)
    if (o.image_form == IMAGE_NONE && !v4)
      fail("object " + std::to_string(o.id) + ": no image form before version 4");

  Bytes b(tables + 4 * n, 0);
  // The box table comes right after the offset tables: versions 1 to 3 keep
  // its offset in one byte.
  const size_t boxoff = b.size();
  if (!v4 && boxoff > 255) fail("box table beyond offset 255");
  b[20] = (uint8_t)n;
  if (v4)
    set16(b, 21, (unsigned)boxoff);
  else
    b[21] = (uint8_t)boxoff;
  put8(b, (unsigned)r.boxes.size());
  for (const BoxDesc& x : r.boxes) {
    if (!v4) {
      classic_box(b, x);
      continue;
    }
    for (int k = 0; k < 8; k++) put16(b, (unsigned)x.pts[k]);
    put8(b, (unsigned)x.color);
    put8(b, 0);
  }

  std::vector<Bytes> images;
  if (cells) {
    CellRoom cr = cell_room(r);
    b[4] = (uint8_t)cr.room.wcells;
    b[5] = (uint8_t)cr.room.hcells;
    for (int k = 0; k < 3; k++) b[6 + k] = r.colors[k];
    const Bytes charmap = cr.sets.charmap_table();
    const Bytes* parts[4] = {&charmap, &cr.room.picmap, &cr.room.colormap, &cr.room.maskmap};
    for (int k = 0; k < 4; k++) {
      set16(b, 10 + 2 * k, (unsigned)b.size());
      append(b, old_encode(*parts[k], rotate(r, (unsigned)k, OLD_METHOD_COUNT)));
    }
    set16(b, 18, (unsigned)b.size());
    put16(b, (unsigned)cr.sets.maskchar.size());
    append(b, old_encode(cr.sets.maskchar, rotate(r, 4, OLD_METHOD_COUNT)));
    for (size_t k = 0; k < n; k++)
      images.push_back(old_encode(cr.objects[k], rotate(r, 5 + (unsigned)k, OLD_METHOD_COUNT)));
  } else {
    set16(b, 4, r.width);
    set16(b, 6, r.height);
    Picture pic = or_blank(r.picture, r.width, r.height);
    Picture blank = or_blank(Picture{}, r.width, r.height);
    const Picture& mask = mask_at(r.masks, 0) ? r.masks[0] : blank;
    set16(b, 10, (unsigned)b.size());
    if (version == 3) {
      append(b, la_encode(pic, rotate(r, 0, EGA_METHOD_COUNT)));
      set16(b, 12, (unsigned)b.size());
      append(b, encode_lamask(mask));
    } else {
      append(b, ega_encode(pic, rotate(r, 0, EGA_METHOD_COUNT), 0, (unsigned)(r.number % 3)));
      set16(b, 12, (unsigned)b.size());
      append(b, encode_mask(mask, 4));
    }
    for (size_t k = 0; k < n; k++) {
      const ObjectDesc& o = r.objects[k];
      if (o.image_form == IMAGE_NONE) {
        // A header whose code offset is 0: no picture at all.
        images.push_back(Bytes{4, 0, 0, 0});
        continue;
      }
      if (o.image_form == IMAGE_SHARED) {
        images.emplace_back();
        continue;
      }
      Picture img = or_blank(o.images.empty() ? Picture{} : o.images[0], o.width, o.height);
      Picture none = or_blank(Picture{}, o.width, o.height);
      const Picture& m = mask_at(o.masks, 0) ? o.masks[0] : none;
      int method = rotate(r, 1 + (unsigned)k, EGA_METHOD_COUNT);
      Bytes img_bytes;
      if (version == 3) {
        // The mask's column stream follows the picture codes directly.
        img_bytes = la_encode(img, method);
        append(img_bytes, encode_lamask(m));
      } else {
        img_bytes = ega_encode(img, method);
        set16(img_bytes, 0, (unsigned)img_bytes.size());
        append(img_bytes, encode_mask(m, 4));
      }
      images.push_back(img_bytes);
    }
  }

  std::vector<size_t> at(n, 0);
  for (size_t k = 0; k < n; k++) {
    if (r.objects[k].image_form == IMAGE_SHARED) continue;
    at[k] = b.size();
    append(b, images[k]);
  }
  for (size_t k = 0; k < n; k++) {
    const ObjectDesc& o = r.objects[k];
    size_t own = k;
    if (o.image_form == IMAGE_SHARED) {
      if (o.shares < 0 || (size_t)o.shares >= n || r.objects[o.shares].image_form == IMAGE_SHARED)
        fail("object " + std::to_string(o.id) + " shares no stored image");
      own = (size_t)o.shares;
    }
    set16(b, tables + 2 * k, (unsigned)at[own]);
  }
  for (size_t k = 0; k < n; k++) {
    set16(b, tables + 2 * (n + k), (unsigned)b.size());
    append(b, classic_code(r.objects[k], v4));
  }
  if (b.size() > 0xFFFF) fail("classic room beyond 64 KiB");
  set16(b, 0, (unsigned)b.size());
  return b;
}

// ---- versions 5 to 9 -------------------------------------------------------

// The room header of the block rooms ("HD", "RMHD"): width, height and the
// number of objects.
Bytes room_header(const RoomDesc& r) {
  Bytes hd;
  put16(hd, r.width);
  put16(hd, r.height);
  put16(hd, (unsigned)r.objects.size());
  return hd;
}

// The boxes of the block rooms after their count: corners and colour as
// words, and a word that is not read unless the version stores 18 bytes a box.
void put_boxes(Bytes& b, const RoomDesc& r, bool padded) {
  for (const BoxDesc& x : r.boxes) {
    for (int k = 0; k < 8; k++) put16(b, (unsigned)x.pts[k]);
    put16(b, (unsigned)x.color);
    if (padded) put16(b, 0);
  }
}

// The room palette's 768 bytes of red, green and blue (the first
// palette_size of them).
Bytes palette_bytes(const RoomDesc& r) {
  Bytes pal;
  for (auto& e : r.palette)
    for (int k = 0; k < 3; k++) put8(pal, e[k]);
  if (r.palette_size < pal.size()) pal.resize(r.palette_size);
  return pal;
}

// ---- versions 5 to 7 -------------------------------------------------------

// A picture as the small-block rooms store it, with its mask behind it and
// the mask's offset in bytes 0-1 (without a mask the offset points past the
// picture, so that the loader finds none).
Bytes small_picture(const RoomDesc& r, const Picture& pic, const Picture* mask, int version,
                    unsigned salt, bool transparent) {
  Bytes p;
  if (version == 5)
    p = ega_encode(pic, rotate(r, salt, EGA_METHOD_COUNT));
  else if (version == 6)
    p = encode_indy(pic, r.method >= 0 ? r.method : INDY_VARY);
  else
    p = encode_vga(pic, 7, r.method >= 0 ? r.method : VGA_VARY, transparent);
  if (!mask) {
    set16(p, 0, (unsigned)p.size());
    return p;
  }
  return attach_mask(p, encode_mask(*mask, version, MASK_VARY));
}

Bytes small_room(const RoomDesc& r, int version) {
  Bytes ro = small_block("HD", room_header(r));
  // A block the loader does not know, passed over by its size.
  append(ro, small_block("CC", Bytes{1, 2, 3, 4}));
  if (!r.boxes.empty()) {
    if (r.boxes.size() > 255) fail("more than 255 boxes");
    Bytes bx;
    put8(bx, (unsigned)r.boxes.size());
    put_boxes(bx, r, version != 6);
    append(ro, small_block("BX", bx));
  }
  if (r.palette_size) {
    Bytes pa;
    put16(pa, 768);
    append(pa, palette_bytes(r));
    append(ro, small_block("PA", pa));
  }

  Picture pic = or_blank(r.picture, r.width, r.height);
  append(ro, small_block("BM", small_picture(r, pic, mask_at(r.masks, 0), version, 0, false)));

  for (size_t k = 0; k < r.objects.size(); k++) {
    const ObjectDesc& o = r.objects[k];
    if (o.image_form == IMAGE_SHARED) fail("versions 5 to 9 keep an image block per object");
    Bytes oi;
    put16(oi, o.id);
    if (o.image_form == IMAGE_OWN) {
      Picture img = or_blank(o.images.empty() ? Picture{} : o.images[0], o.width, o.height);
      append(oi, small_picture(r, img, mask_at(o.masks, 0), version, 1 + (unsigned)k, false));
    }
    append(ro, small_block("OI", oi));
  }
  for (const ObjectDesc& o : r.objects) {
    Bytes oc(13, 0);  // offsets 6 to 18 of the block
    set16(oc, 0, o.id);
    oc[3] = (uint8_t)(o.x / 8);
    oc[4] = (uint8_t)(o.y / 8);
    oc[5] = (uint8_t)(o.width / 8);
    oc[11] = (uint8_t)(o.height & 0xF8);
    oc[12] = 19;  // the name follows, counted from the block's first byte
    put_tag(oc, o.name.c_str());
    put8(oc, 0);
    append(oc, o.code);
    append(ro, small_block("OC", oc));
  }
  append(ro, small_block("EX", Bytes{0xA0}));
  return small_block("RO", ro);
}

// ---- versions 8 and 9 ------------------------------------------------------

// The version field that bytecode generation 7 puts first in "RMHD", "IMHD"
// and "CDHD" (a value no object number or room size of the fixtures takes,
// so that a reader that takes it for one shows it).
const uint32_t GEN7_HEADER_VERSION = 730;

// A header body with generation 7's version field in front of it.
Bytes versioned(const Bytes& body, int generation) {
  if (generation != 7) return body;
  Bytes b;
  put32(b, GEN7_HEADER_VERSION);
  append(b, body);
  return b;
}

Bytes big_room(const RoomDesc& r, int version, int generation) {
  Bytes room = big_block("RMHD", versioned(room_header(r), generation));
  append(room, big_block("CYCL", Bytes{0}));
  append(room, big_block("TRNS", Bytes{r.trans_color, 0}));

  const Bytes pal = palette_bytes(r);
  if (!r.palette_size) {
    // No palette block.
  } else if (version == 8) {
    append(room, big_block("CLUT", pal));
  } else {
    // A palette container with two palettes: the first one is the room's.
    Bytes offs;
    put32(offs, 8);
    Bytes second = pal;
    for (auto& c : second) c = (uint8_t)~c;
    Bytes wrap = big_block("OFFS", offs);
    append(wrap, big_block("APAL", pal));
    append(wrap, big_block("APAL", second));
    append(room, big_block("PALS", big_block("WRAP", wrap)));
  }

  if (!r.boxes.empty()) {
    Bytes bx;
    put16(bx, (unsigned)r.boxes.size());
    put_boxes(bx, r, true);
    append(room, big_block("BOXD", bx));
  }

  const int method = r.method >= 0 ? r.method : VGA_VARY;
  Bytes rmih;
  put16(rmih, (unsigned)r.masks.size());
  Bytes im00 = encode_vga(or_blank(r.picture, r.width, r.height), version, method, false);
  if (!r.masks.empty()) append(im00, encode_mask_planes(r.masks));
  Bytes rmim = big_block("RMIH", rmih);
  append(rmim, big_block("IM00", im00));
  append(room, big_block("RMIM", rmim));

  for (const ObjectDesc& o : r.objects) {
    if (o.image_form == IMAGE_SHARED) fail("versions 5 to 9 keep an image block per object");
    const bool none = o.image_form == IMAGE_NONE;
    Bytes imhd;
    put16(imhd, o.id);
    put16(imhd, none ? 1u : (unsigned)o.images.size());
    put32(imhd, 0);
    put16(imhd, o.x);
    put16(imhd, o.y);
    put16(imhd, o.width);
    put16(imhd, o.height);
    Bytes obim = big_block("IMHD", versioned(imhd, generation));
    for (size_t k = 0; !none && k < o.images.size() && k < 9; k++) {
      Bytes im = encode_vga(o.images[k], version, method, true);
      if (const Picture* m = mask_at(o.masks, k)) append(im, encode_mask(*m, version, MASK_VARY));
      char tag[5] = {'I', 'M', '0', (char)('1' + k), 0};
      append(obim, big_block(tag, im));
    }
    append(room, big_block("OBIM", obim));
  }
  for (const ObjectDesc& o : r.objects) {
    Bytes cdhd;
    put16(cdhd, o.id);
    if (generation == 7) {
      put8(cdhd, 0);  // parent
      put8(cdhd, 0);  // parent state
    } else {
      put32(cdhd, 0);
    }
    Bytes obcd = big_block("CDHD", versioned(cdhd, generation));
    Bytes verb = o.code;
    put8(verb, 0);
    append(obcd, big_block("VERB", verb));
    Bytes name;
    put_tag(name, o.name.c_str());
    put8(name, 0);
    append(obcd, big_block("OBNA", name));
    append(room, big_block("OBCD", obcd));
  }
  append(room, big_block("EXCD", Bytes{0xA0}));
  append(room, big_block("ENCD", Bytes{0xA0}));
  return big_block("ROOM", room);
}

}  // namespace

Bytes room_block(const RoomDesc& r, int version, int generation) {
  if (!r.raw.empty()) return r.raw;
  if (version <= 4) return classic_room(r, version);
  if (version <= 7) return small_room(r, version);
  return big_room(r, version, generation);
}

}  // namespace writer
