#include "viewers/costume_anim.h"

#include <allegro.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "gamedata/game.h"
#include "rooms/room.h"

const char* anim_direction_name(unsigned direction) {
  static const char* const names[4] = {"W", "E", "S", "N"};
  return names[direction & 3];
}

const char* limb_state_name(LimbState s) {
  switch (s) {
    case LimbState::Stopped:
      return "stopped";
    case LimbState::Hide:
      return "hide";
    case LimbState::Show:
      return "show";
    default:
      return "run";
  }
}

std::string anim_record_name(unsigned costume, const AnimRecord& r) {
  char name[48];
  snprintf(name, sizeof name, "COSTUME%.3u_A%.2u_%s", costume, r.anim, anim_direction_name(r.direction));
  return name;
}

namespace {

enum : uint8_t {
  CMD_NO_PICTURE = 0x70,  // from here on no picture index
  CMD_HIDE = 0x79,
  CMD_SHOW = 0x7A,
  CMD_BLANK = 0x7B,
  CMD_COUNT = 0x7C,
};

// Reads the costume's bytes by file position; -1 for a byte at or past
// `end` (the costume's end, or the file's when that comes first).
struct ByteAt {
  CostumeBytes& b;
  long end;
  int byte(long pos) {
    if (pos < b.start || pos >= end || !b.reach(pos)) return -1;
    return b.bytes[(size_t)(pos - b.start)];
  }
  long word(long pos) {
    const int lo = byte(pos), hi = byte(pos + 1);
    return lo < 0 || hi < 0 ? -1 : lo | (hi << 8);
  }
};

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char text[160];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  return text;
}

// What the decode of one costume keeps while it goes.
struct Decode {
  ByteAt& in;
  const CostumeLayout& cl;
  CostumeAnims& out;
  std::unordered_map<unsigned, const CostumeShown*> shown;  // entry -> the picture the viewer shows
  std::unordered_map<uint32_t, int> picture_at;             // offset -> place in out.pictures
  BITMAP* scratch = nullptr;  // the pictures are decoded into it
  unsigned dropped = 0;       // notes on the record past ANIM_MAX_NOTES
  int64_t held = 0;           // pixels of the pictures decoded so far
  unsigned steps = 0;         // steps of the runs decoded so far
  bool cut = false;           // a run was cut at ANIM_MAX_STEPS
};

// A note on the record; past the first ANIM_MAX_NOTES only counted.
enum { ANIM_MAX_NOTES = 32 };
void note(Decode& d, AnimRecord& rec, std::string text) {
  if (rec.notes.size() < ANIM_MAX_NOTES)
    rec.notes.push_back(std::move(text));
  else
    d.dropped++;
}

// The end (offset from the base) of slot's limb table: the next limb table
// above it, or the picture table's end.
unsigned limb_table_end(const CostumeAnims& a, const CostumeLayout& cl, int slot) {
  const unsigned table_end = cl.table + 2 * cl.entries;
  const unsigned at = a.limb_table[slot];
  unsigned end = table_end;
  for (unsigned other : a.limb_table)
    if (other > at && other < end) end = other;
  return std::max(at, end);
}

// The picture at the offset of shown picture s: its placement from its
// header and its pixels as costume colours. -1 when there is no memory for
// it; -2 when it is larger than a canvas may be or would take the pictures
// held past ANIM_MAX_HELD (a damaged table can name pictures of millions of
// pixels that its bytes still paint).
int picture_of(Decode& d, const CostumeShown& s) {
  auto known = d.picture_at.find(s.offset);
  if (known != d.picture_at.end()) return known->second;
  const int64_t pixels = (int64_t)s.width * s.height;
  if (pixels > ANIM_MAX_CANVAS || d.held + pixels > ANIM_MAX_HELD) return -2;
  d.held += pixels;
  AnimPicture p;
  p.entry = s.entry;
  p.offset = s.offset;
  p.width = s.width;
  p.height = s.height;
  const long at = d.cl.base + (long)s.offset;
  AkosPicture ak;
  if (d.cl.akos) {
    // An "AKOS" picture: its header in "AKCI".
    if (akos_picture(d.in.b, d.cl, s.entry, &ak)) {
      p.rel_x = ak.rel_x;
      p.rel_y = ak.rel_y;
      p.move_x = ak.move_x;
      p.move_y = ak.move_y;
    }
  } else if (d.cl.format == 0x57) {
    // Bytes after the size: rel x / 8, rel y counted upwards, move x / 8,
    // move y.
    const long f = at + (version <= 2 ? 2 : 4);
    const int b[4] = {d.in.byte(f), d.in.byte(f + 1), d.in.byte(f + 2), d.in.byte(f + 3)};
    if (b[0] >= 0 && b[1] >= 0 && b[2] >= 0 && b[3] >= 0) {
      p.rel_x = (int8_t)b[0] * 8;
      p.rel_y = -(int8_t)b[1];
      p.move_x = (int8_t)b[2] * 8;
      p.move_y = (int8_t)b[3];
    }
  } else {
    const long w[4] = {d.in.word(at + 4), d.in.word(at + 6), d.in.word(at + 8), d.in.word(at + 10)};
    if (w[0] >= 0 && w[1] >= 0 && w[2] >= 0 && w[3] >= 0) {
      p.rel_x = (int16_t)w[0];
      p.rel_y = (int16_t)w[1];
      p.move_x = (int16_t)w[2];
      p.move_y = (int16_t)w[3];
    }
  }
  // Decoded with each costume colour standing for itself, so that colour 0
  // is known whatever room index it maps to.
  // Made anew for a picture it cannot hold (as large as that picture, so
  // that it never holds more than one picture's pixels).
  if (!d.scratch || d.scratch->w < p.width || d.scratch->h < p.height) {
    if (d.scratch) destroy_bitmap(d.scratch);
    d.scratch = create_bitmap_ex(8, p.width, p.height);
    if (!d.scratch) return -1;
  }
  CostumeLayout plain = d.cl;
  for (int i = 0; i < 32; i++) plain.palette[i] = (uint8_t)i;
  set_clip_rect(d.scratch, 0, 0, p.width - 1, p.height - 1);
  clear_to_color(d.scratch, 0);
  costume_decode(d.in.b, plain, s.offset, d.scratch);
  p.colours.resize((size_t)p.width * p.height);
  for (int y = 0; y < p.height; y++)
    std::copy(d.scratch->line[y], d.scratch->line[y] + p.width, p.colours.begin() + (long)y * p.width);
  d.out.pictures.push_back(std::move(p));
  const int k = (int)d.out.pictures.size() - 1;
  d.picture_at.emplace(s.offset, k);
  return k;
}

void resolve_entry(Decode& d, AnimRecord& rec, const LimbRun& run, size_t i, unsigned entry, AnimStep& s);

// What step i of run's command draws; notes what it cannot.
void resolve_step(Decode& d, AnimRecord& rec, const LimbRun& run, size_t i, AnimStep& s) {
  const int slot = run.slot;
  unsigned c = s.command;
  if (c >= 0x80) {
    note(d, rec, format("slot %d, step %zu: command 0x%02X taken as 0x%02X", slot, i + 1, c, c & 0x7F));
    c &= 0x7F;
  }
  if (c >= CMD_NO_PICTURE) {
    if (c == CMD_BLANK) return;
    std::string what = c >= 0x71 && c <= 0x78 ? format("sound cue %u", c - 0x70)
                       : c == CMD_HIDE        ? "hide within a longer run"
                       : c == CMD_SHOW        ? "show within a longer run"
                       : c == CMD_COUNT       ? "count"
                                              : format("command 0x%02X", c);
    note(d, rec, format("slot %d, step %zu: %s, drawn as nothing", slot, i + 1, what.c_str()));
    return;
  }
  const unsigned limb = d.out.limb_table[slot];
  if (limb == 0) {
    note(d, rec, format("slot %d, step %zu: the slot has no limb table", slot, i + 1));
    return;
  }
  const unsigned end = limb_table_end(d.out, d.cl, slot);
  const unsigned at = limb + 2 * c;
  if (at + 2 > end) {
    const unsigned entries = (end - limb) / 2;
    note(d, rec, format("slot %d, step %zu: picture %u lies past its limb table of %u %s", slot, i + 1, c,
                        entries, entries == 1 ? "entry" : "entries"));
    return;
  }
  if ((at - d.cl.table) % 2) {
    note(d, rec, format("slot %d, step %zu: the limb table lies between the picture table's entries",
                               slot, i + 1));
    return;
  }
  resolve_entry(d, rec, run, i, (at - d.cl.table) / 2, s);
}

// Step i of run draws picture table entry `entry`: the picture the viewer
// shows there; notes what it cannot.
void resolve_entry(Decode& d, AnimRecord& rec, const LimbRun& run, size_t i, unsigned entry, AnimStep& s) {
  const int slot = run.slot;
  auto shown = d.shown.find(entry);
  if (shown == d.shown.end()) {
    note(d, rec, format("slot %d, step %zu: entry %u is no picture", slot, i + 1, entry));
    return;
  }
  const int picture = picture_of(d, *shown->second);
  if (picture < 0) {
    note(d, rec, picture == -1 ? format("slot %d, step %zu: entry %u: out of memory", slot, i + 1, entry)
                               : format("slot %d, step %zu: entry %u: a picture of %d x %d pixels, too many to draw",
                                        slot, i + 1, entry, shown->second->width, shown->second->height));
    return;
  }
  s.entry = (int)entry;
  s.picture = picture;
}

// The n commands of run (its start set) from the command array at file
// position `array`, read by `in`; a note on rec where they pass `end` (what
// bounds `in`, in words). The costume's runs hold at most ANIM_MAX_STEPS
// steps in all: a run past them is cut there (a costume of 16-bit run
// lengths can name one long record thousands of times).
void read_commands(Decode& d, AnimRecord& rec, ByteAt& in, long array, unsigned n, const char* end,
                   LimbRun& run) {
  if (n > ANIM_MAX_STEPS - d.steps) {
    n = ANIM_MAX_STEPS - d.steps;
    d.cut = true;
  }
  d.steps += n;
  run.steps.reserve(n);
  for (unsigned i = 0; i < n; i++) {
    const int c = in.byte(array + run.start + i);
    if (c < 0) {
      note(d, rec, format("slot %d: its run of %u commands from %u passes %s", run.slot, n, run.start, end));
      return;
    }
    AnimStep s;
    s.command = (uint8_t)c;
    run.steps.push_back(s);
  }
}

// Reads the record at offset `off` from the base into rec.
void read_record(Decode& d, long off, AnimRecord& rec) {
  const bool wide = version >= 5;  // 16-bit run starts
  const unsigned stopped = wide ? 0xFFFF : 0xFF;
  long p = d.cl.base + off;
  const long mask = d.in.word(p);
  if (mask < 0) {
    note(d, rec, "the record lies past the costume's end");
    return;
  }
  rec.mask = (uint16_t)mask;
  p += 2;
  for (int slot = 0; slot < ANIM_SLOTS; slot++) {
    if (!(mask & (0x8000 >> slot))) continue;
    const long start = wide ? d.in.word(p) : d.in.byte(p);
    p += wide ? 2 : 1;
    const int length = start < 0 || (unsigned)start == stopped ? 0 : d.in.byte(p++);
    if (start < 0 || length < 0) {
      note(d, rec, format("slot %d: the record's limb entries pass the costume's end", slot));
      return;
    }
    LimbRun run;
    run.slot = slot;
    if ((unsigned)start == stopped) {
      run.state = LimbState::Stopped;
      rec.limbs.push_back(run);
      continue;
    }
    run.start = (unsigned)start;
    run.loop = !(length & 0x80);
    const unsigned n = (unsigned)(length & 0x7F) + 1;
    read_commands(d, rec, d.in, d.cl.base + (long)d.out.commands, n, "the costume's end", run);
    // A run of one hide or show command hides or shows the limb.
    const unsigned only = run.steps.size() == 1 ? run.steps[0].command & 0x7Fu : 0;
    if (n == 1 && (only == CMD_HIDE || only == CMD_SHOW)) {
      run.state = only == CMD_HIDE ? LimbState::Hide : LimbState::Show;
      run.steps.clear();
    }
    for (size_t i = 0; i < run.steps.size(); i++) resolve_step(d, rec, run, i, run.steps[i]);
    rec.limbs.push_back(std::move(run));
  }
}

// Reads record `rec` of an "AKOS" costume, at offset `off` from the start
// of "AKCH": per limb in its mask a mode (2 loop, 3 once), the start of its
// run in "AKSQ" and its length - 1 (0xFFFF: stopped); each command a picture
// number, the entry of that picture.
void read_akos_record(Decode& d, long off, AnimRecord& rec) {
  const AkosPart& ch = d.cl.parts.akch;
  const AkosPart& sq = d.cl.parts.aksq;
  ByteAt in{d.in.b, std::min(d.in.end, ch.at + (long)ch.size)};
  long p = ch.at + off;
  const long mask = in.word(p);
  if (mask < 0) {
    note(d, rec, "the record lies past the end of its block");
    return;
  }
  rec.mask = (uint16_t)mask;
  p += 2;
  ByteAt commands{d.in.b, std::min(d.in.end, sq.at + (long)sq.size)};
  for (int slot = 0; slot < ANIM_SLOTS; slot++) {
    if (!(mask & (0x8000 >> slot))) continue;
    const int mode = in.byte(p);
    const long start = in.word(p + 1), last = in.word(p + 3);
    p += 5;
    if (mode < 0 || start < 0 || last < 0) {
      note(d, rec, format("slot %d: the record's limb entries pass the end of its block", slot));
      return;
    }
    LimbRun run;
    run.slot = slot;
    if (last == 0xFFFF) {
      run.state = LimbState::Stopped;
      rec.limbs.push_back(run);
      continue;
    }
    if (mode != 2 && mode != 3) note(d, rec, format("slot %d: mode %d, played as a loop", slot, mode));
    run.loop = mode != 3;
    run.start = (unsigned)start;
    read_commands(d, rec, commands, sq.at, (unsigned)last + 1, "the end of its block", run);
    for (size_t i = 0; i < run.steps.size(); i++) {
      const unsigned picture = run.steps[i].command;
      if (picture >= d.cl.entries)
        note(d, rec, format("slot %d, step %zu: picture %u lies past the costume's %u pictures", slot, i + 1,
                            picture, d.cl.entries));
      else
        resolve_entry(d, rec, run, i, picture, run.steps[i]);
    }
    rec.limbs.push_back(std::move(run));
  }
}

// The record each record is drawn over: the stand record of its direction
// (anim 3) where it sets limbs this one leaves alone, else its init record
// (anim 1) where that does; the stand itself over the init.
void link_overs(CostumeAnims& a) {
  std::map<unsigned, int> at;
  for (size_t k = 0; k < a.records.size(); k++) at[a.records[k].number] = (int)k;
  for (AnimRecord& r : a.records) {
    if (r.anim == 1) continue;
    for (unsigned under : {3u, 1u}) {
      if (under == r.anim) continue;
      const auto found = at.find(under * 4 + r.direction);
      if (found == at.end() || !(a.records[(size_t)found->second].mask & ~r.mask)) continue;
      r.over = found->second;
      break;
    }
  }
}

}  // namespace

void anim_colours(const CostumeLayout& cl, AnimColours* out) {
  *out = AnimColours{};
  out->count = shown_palette(out->palette);
  const bool mapped = version >= 6 && cl.format != 0x57;
  const int colours = cl.format == 0x57 ? 4 : 1 << cl.colour_bits;
  for (int c = 0; c < 32; c++) out->index[c] = mapped ? cl.palette[c] : (uint8_t)c;
  // Colour 0 is transparent: its own index, unless another colour shows in
  // it, then the first index no colour takes (a costume has at most 32).
  bool taken[256] = {};
  for (int c = 1; c < colours; c++) taken[out->index[c]] = true;
  int t = out->index[0];
  if (taken[t]) {
    t = 0;
    while (t < 255 && taken[t]) t++;
  }
  out->transparent = t;
}

bool costume_anims(CostumeBytes& b, const CostumeLayout& cl, const CostumeSelection& sel, CostumeAnims* out) {
  *out = CostumeAnims{};
  // An entry that is no costume has no animations either.
  if (version < 3 || cl.refusal[0]) return false;
  ByteAt in{b, std::min(cl.end, b.limit)};
  long at = 0;  // the animation offset table (classic costumes)
  if (cl.akos) {
    // "AKHD" says how many records "AKCH" holds and whether W is mirrored.
    out->mirror_west = !(cl.parts.flags & 1);
    out->table_entries = cl.parts.akch.at ? cl.parts.records : 0;
  } else {
    const long h = cl.header;
    const int count = in.byte(h);
    at = h + 2 + (version >= 5 ? (1 << cl.colour_bits) : 1);
    const long commands = in.word(at);
    at += 2;
    bool whole = count >= 0 && commands >= 0;
    for (int i = 0; i < ANIM_SLOTS; i++, at += 2) {
      const long v = in.word(at);
      whole &= v >= 0;
      out->limb_table[i] = (uint16_t)(v < 0 ? 0 : v);
    }
    if (!whole) return false;
    out->mirror_west = !(cl.format & 0x80);
    if (version <= 4) {
      out->anchor_x = 72;
      out->anchor_y = 100;
    }
    out->commands = (unsigned)commands;
    out->table_entries = (unsigned)count + 1;
  }
  out->known = true;
  anim_colours(cl, &out->colours);

  Decode d{in, cl, *out, {}, {}, nullptr, 0, 0, 0, false};
  for (const CostumeShown& s : sel.pictures) d.shown.emplace(s.entry, s.same_as >= 0 ? &sel.pictures[(size_t)s.same_as] : &s);
  // The offset table: of the animation table after the header, or at the
  // start of "AKCH" (its offsets counting from there).
  ByteAt table{b, cl.akos ? std::min(in.end, cl.parts.akch.at + (long)cl.parts.akch.size) : in.end};
  if (cl.akos) at = cl.parts.akch.at;
  for (unsigned n = 0; n < out->table_entries; n++) {
    const long off = table.word(at + 2L * n);
    if (off < 0) {
      out->notes.push_back(format("the animation table of %u records passes the %s after %u", out->table_entries,
                                  cl.akos ? "end of its block" : "costume's end", n));
      break;
    }
    if (off == 0) continue;  // no record of that number
    if (out->records.size() == ANIM_MAX_RECORDS) {
      out->notes.push_back(format("its animation table names more than %u records: those after record %u not read",
                                  (unsigned)ANIM_MAX_RECORDS, out->records.back().number));
      break;
    }
    AnimRecord rec;
    rec.number = n;
    rec.anim = n / 4;
    rec.direction = n % 4;
    d.dropped = 0;
    if (cl.akos)
      read_akos_record(d, off, rec);
    else
      read_record(d, off, rec);
    if (d.dropped) rec.notes.push_back(format("%u more notes of the kind above", d.dropped));
    out->records.push_back(std::move(rec));
  }
  if (d.scratch) destroy_bitmap(d.scratch);
  if (d.cut)
    out->notes.push_back(format("its records' runs hold more than %u steps in all: the runs past the first %u cut",
                                (unsigned)ANIM_MAX_STEPS, (unsigned)ANIM_MAX_STEPS));
  link_overs(*out);
  return true;
}

namespace {

uint64_t gcd(uint64_t a, uint64_t b) {
  while (b) {
    const uint64_t t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// a x b, or 0 when it passes 2^64 (0 stays 0).
uint64_t times(uint64_t a, uint64_t b) { return a && b > UINT64_MAX / a ? 0 : a * b; }

// What a limb slot plays while the records are applied in turn.
struct LimbPlay {
  const LimbRun* run = nullptr;
  bool hidden = false;
  bool drawn() const { return run && !hidden && !run->steps.empty(); }
};

void apply(const AnimRecord& r, LimbPlay* limbs) {
  for (const LimbRun& l : r.limbs) {
    LimbPlay& p = limbs[l.slot & (ANIM_SLOTS - 1)];
    switch (l.state) {
      case LimbState::Run:
        p.run = &l;
        break;
      case LimbState::Stopped:
        p.run = nullptr;
        break;
      case LimbState::Hide:
        p.hidden = true;
        break;
      case LimbState::Show:
        p.hidden = false;
        break;
    }
  }
}

void grow(AnimRect& r, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  if (r.w <= 0 || r.h <= 0) {
    r = {x, y, w, h};
    return;
  }
  const long x1 = std::max((long)r.x + r.w, (long)x + w), y1 = std::max((long)r.y + r.h, (long)y + h);
  r.x = std::min(r.x, x);
  r.y = std::min(r.y, y);
  r.w = (int)std::min(x1 - r.x, (long)INT32_MAX);
  r.h = (int)std::min(y1 - r.y, (long)INT32_MAX);
}

}  // namespace

void anim_frames(const CostumeAnims& a, size_t r, AnimFrames* f) {
  *f = AnimFrames{};
  if (r >= a.records.size()) return;
  // The records drawn under this one first: its stand or init, and the
  // init under a stand (never more than two).
  std::vector<size_t> chain = {r};
  while (chain.size() < 3 && a.records[chain.back()].over >= 0) chain.push_back((size_t)a.records[chain.back()].over);
  LimbPlay limbs[ANIM_SLOTS];
  for (size_t i = chain.size(); i-- > 0;) apply(a.records[chain[i]], limbs);

  uint64_t loop = 1;  // the looping runs' least common multiple (0: past 2^64)
  uint64_t once = 1;  // the longest run played once
  for (const LimbPlay& p : limbs) {
    if (!p.drawn()) continue;
    const uint64_t n = p.run->steps.size();
    if (!p.run->loop)
      once = std::max(once, n);
    else if (loop)
      loop = times(loop / gcd(loop, n), n);
  }
  f->loops = loop != 1;
  uint64_t total = once;
  if (f->loops) total = loop && once > loop ? times((once + loop - 1) / loop, loop) : loop;
  f->period = total;
  f->capped = total == 0 || total > ANIM_MAX_FRAMES;
  f->count = f->capped ? (int)ANIM_MAX_FRAMES : (int)total;

  const bool mirrored = a.mirror_west && a.records[r].direction == 0;
  f->rect.resize((size_t)f->count);
  f->first.reserve((size_t)f->count + 1);
  for (int k = 0; k < f->count; k++) {
    f->first.push_back((unsigned)f->placed.size());
    long ax = 0, ay = 0;  // the moves of the limbs drawn so far
    for (const LimbPlay& p : limbs) {
      if (!p.drawn()) continue;
      const std::vector<AnimStep>& steps = p.run->steps;
      const size_t n = steps.size();
      const AnimStep& s = steps[p.run->loop ? (size_t)k % n : std::min((size_t)k, n - 1)];
      if (s.picture < 0) continue;
      const AnimPicture& pic = a.pictures[(size_t)s.picture];
      long x = ax + pic.rel_x - a.anchor_x;
      const long y = ay + pic.rel_y - a.anchor_y;
      if (mirrored) x = -x - pic.width;
      // Far beyond any canvas that can be drawn; kept within int all the
      // same (moves accumulate over 16 limbs at most).
      const int px = (int)std::max(std::min(x, (long)INT32_MAX / 2), (long)INT32_MIN / 2);
      const int py = (int)std::max(std::min(y, (long)INT32_MAX / 2), (long)INT32_MIN / 2);
      f->placed.push_back({s.picture, px, py, mirrored});
      grow(f->rect[(size_t)k], px, py, pic.width, pic.height);
      ax += pic.move_x;
      ay -= pic.move_y;
    }
    grow(f->canvas, f->rect[(size_t)k].x, f->rect[(size_t)k].y, f->rect[(size_t)k].w, f->rect[(size_t)k].h);
  }
  f->first.push_back((unsigned)f->placed.size());
  if (f->canvas.w <= 0) f->canvas = {0, 0, 1, 1};
  f->drawable = (int64_t)f->canvas.w * f->canvas.h <= ANIM_MAX_CANVAS;
}

void anim_draw(const CostumeAnims& a, const AnimFrames& f, int k, BITMAP* bmp, int x, int y) {
  if (!bmp || bitmap_color_depth(bmp) != 8 || !is_memory_bitmap(bmp) || k < 0 || k >= f.count) return;
  for (unsigned i = f.first[(size_t)k]; i < f.first[(size_t)k + 1]; i++) {
    const AnimPlaced& p = f.placed[i];
    const AnimPicture& pic = a.pictures[(size_t)p.picture];
    const long left = (long)x + p.x, top = (long)y + p.y;
    const long x0 = std::max(left, (long)bmp->cl), x1 = std::min(left + pic.width, (long)bmp->cr);
    const long y0 = std::max(top, (long)bmp->ct), y1 = std::min(top + pic.height, (long)bmp->cb);
    for (long row = y0; row < y1; row++) {
      const uint8_t* src = pic.colours.data() + (size_t)(row - top) * pic.width;
      uint8_t* line = bmp->line[row];
      for (long col = x0; col < x1; col++) {
        const long sx = col - left;
        const uint8_t c = src[p.mirrored ? pic.width - 1 - sx : sx];
        if (c) line[col] = a.colours.index[c & 31];
      }
    }
  }
}
