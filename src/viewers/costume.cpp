#include "viewers/costume.h"

#include <allegro.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "platform/ui.h"
#include "rooms/room.h"
#include "rooms/status.h"
#include "viewers/bounded.h"

// True for formats whose picture headers carry 10 skipped bytes.
static bool long_headers(uint8_t format) { return (format & 0x7F) > 0x5F; }

bool costume_layout(FILE* f, uint32_t length, CostumeLayout* cl) {
  *cl = CostumeLayout{};
  if (!f) return false;
  long start = ftell(f);
  if (start < 0) return false;
  cl->start = start;
  cl->end = start + (long)length;
  cl->length = length;
  long data = 0;
  switch (version) {
    case 1:
    case 2:
      cl->base = start + 4;
      data = cl->base;
      break;
    case 3:
    case 4:
      cl->base = start;
      data = cl->base + 4;
      break;
    case 8: {
      // A small-block header ("CO" after a 4-byte size) inside the block
      // header moves the base to that small header.
      BoundedReader probe(f, start + 12, cl->end);
      unsigned tag = probe.word();
      cl->base = (!probe.out && tag == 0x4F43) ? start + 8 : start + 2;
      data = cl->base + 6;
      cl->length = length > 8 ? length - 8 : 0;
      break;
    }
    case 9:
      cl->base = start + 8;
      data = cl->base;
      cl->length = length > 8 ? length - 8 : 0;
      break;
    default:  // 5, 6, 7
      cl->base = start;
      data = cl->base + 6;
      break;
  }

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
  }
  if (r.out) return false;
  cl->table = low;
  if (low == 0) return true;  // no part in use: no pictures

  // The table runs up to the first picture, the value of its first non-zero
  // entry.
  BoundedReader t(f, cl->base + (long)low, cl->end);
  unsigned first = 0;
  while (!t.out && first == 0) first = t.word();
  if (t.out) first = 0;
  cl->entries = first > low + 1 ? (first - low) / 2 : 0;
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

uint32_t costume_entry(CostumeBytes& b, const CostumeLayout& cl, unsigned j) {
  if (j >= cl.entries) return 0;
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

bool costume_decode(CostumeBytes& b, const CostumeLayout& cl, uint32_t p1, BITMAP* bmp) {
  if (!bmp) return false;
  CostumeReader r(b, cl.base + (long)p1, cl.end);
  int width, height;
  read_size(r, &width, &height);
  int skip = long_headers(cl.format) ? 10 : cl.format == 0x57 ? 4 : 8;
  for (int i = 0; i < skip; i++) r.byte();

  int x = 0, y = 0;
  if (cl.format == 0x57) {
    // Two-bit code: each row byte paints one row of an 8-pixel column, four
    // values of two pixels each, the top bits leftmost.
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

  // Colour runs, painted down the columns.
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
    for (int i = 0; i < run; i++) {
      lucas_pixel(bmp, x, y, index);
      if (++y >= height) {
        y = 0;
        x++;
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
    if ((double)w * h > COSTUME_PIXELS_PER_BYTE * (bytes - pic.offset)) {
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

namespace {

// The alerts of opening a costume, held so that a failure is said once,
// with the costume's name: each alert's lines joined by blanks.
// An alert held while a costume opens: its three lines.
struct HeldAlert {
  std::string l1, l2, l3;
  // The lines joined by blanks, empty lines left out.
  std::string text() const {
    std::string t;
    for (const std::string* l : {&l1, &l2, &l3}) {
      if (l->empty()) continue;
      if (!t.empty()) t += ' ';
      t += *l;
    }
    return t;
  }
};
std::vector<HeldAlert> held_alerts;
int hold_alert(const char* l1, const char* l2, const char* l3, const char*, const char*, const char*) {
  held_alerts.push_back({l1 ? l1 : "", l2 ? l2 : "", l3 ? l3 : ""});
  return 1;
}

}  // namespace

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
  const UiOps* shown_ui = get_ui();
  const UiOps holding = {hold_alert, shown_ui->file_select, shown_ui->redraw, shown_ui->wait_next};
  held_alerts.clear();
  set_ui(&holding);
  const bool opened = costume_open(index, &cl);
  set_ui(shown_ui);
  if (!opened) {
    // What the locator said last is why. A missing or unreadable game file
    // is said as for every other kind of entry, naming the file; any other
    // reason is said with the costume's name.
    const HeldAlert why = held_alerts.empty() ? HeldAlert{"Not valid!", "", ""} : held_alerts.back();
    if (why.l1 == "File")
      ui_alert(why.l1.c_str(), why.l2.c_str(), why.l3.c_str(), "OK");
    else
      ui_alert(name, why.text().c_str(), nullptr, "OK");
    return false;
  }
  for (const HeldAlert& a : held_alerts) ui_alert(a.l1.c_str(), a.l2.c_str(), a.l3.c_str(), "OK");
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
  for (const CostumeShown& pic : sel.pictures) {
    set_clip_rect(objpict, 0, 0, objpict->w - 1, objpict->h - 1);
    clear_to_color(objpict, grey_colour());
    // Only the picture's own rectangle is drawn: what a run paints beyond
    // the last column or row is dropped.
    set_clip_rect(objpict, 0, 0, pic.width - 1, pic.height - 1);
    costume_decode(bytes, cl, pic.offset, objpict);
    update_draw(EL_PICT);
    draw_draw();
    costume_status(label, ++shown, pictures, false, line, sizeof line);
    show_status(line);
    if (!ui_wait_next()) break;
  }
  // The picture view keeps the last picture, the status line says how many
  // were shown; later drawing into objpict gets the whole bitmap again.
  set_clip_rect(objpict, 0, 0, objpict->w - 1, objpict->h - 1);
  costume_status(label, shown, pictures, true, line, sizeof line);
  show_status(line);
  fclose(fin);
  fin = nullptr;
  return true;
}
