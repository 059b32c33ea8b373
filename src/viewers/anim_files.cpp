#include "viewers/anim_files.h"

#include <allegro.h>
#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "rooms/image_out.h"
#include "rooms/png_write.h"

int anim_frame_ms(AnimFormat format, int fps, int frame) {
  if (fps < 1) fps = 1;
  // Where frame k ends, in the format's units, rounded: the frames' lengths
  // differ by one unit at most and add up as exactly as they can.
  const long unit = format == AnimFormat::Gif ? 100 : 1000;
  auto end = [&](long k) { return (unit * k + fps / 2) / fps; };
  const long units = end(frame + 1) - end(frame);
  return (int)(format == AnimFormat::Gif ? units * 10 : units);
}

// ---- animated PNG -------------------------------------------------------------
//
// The chunks of a PNG file of 8-bit palette indices (rooms/png_write.h),
// with the animation chunks: IHDR, acTL (frame count, plays), PLTE, tRNS,
// then per frame an fcTL (its place, size and delay) and its pixels, IDAT
// for the first frame and fdAT (a sequence number, then the same data) for
// the others; IEND. The file is built in memory and written once whole.

namespace {

void put32be(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}

void png_open(AnimFile* f, bool loops, const AnimColours& c) {
  png_start(&f->png);
  png_ihdr(&f->png, (uint32_t)f->width, (uint32_t)f->height, 8, PNG_PALETTE);
  uint8_t actl[8];
  put32be(actl, (uint32_t)f->frames);
  put32be(actl + 4, loops ? 0 : 1);  // 0: forever
  png_chunk(&f->png, "acTL", actl, sizeof actl);
  uint8_t plte[256 * 3];
  const int n = std::max(1, std::min(c.count, 256));
  for (int i = 0; i < n; i++) {
    plte[3 * i] = c.palette[i].r;
    plte[3 * i + 1] = c.palette[i].g;
    plte[3 * i + 2] = c.palette[i].b;
  }
  png_chunk(&f->png, "PLTE", plte, 3 * (size_t)n);
  uint8_t trns[256];
  const int t = std::min(c.transparent, n - 1);
  for (int i = 0; i <= t; i++) trns[i] = i == t ? 0 : 255;
  png_chunk(&f->png, "tRNS", trns, (size_t)t + 1);
}

// The smallest rectangle of the frame that differs from `before` (the frame
// written last, w x h); a pixel at (0, 0) when none does, since a frame
// has at least one.
void changed(BITMAP* bmp, const std::vector<uint8_t>& before, int w, int h, int* x0, int* y0, int* x1,
             int* y1) {
  *x0 = w, *y0 = h, *x1 = -1, *y1 = -1;
  for (int y = 0; y < h; y++) {
    const uint8_t* now = bmp->line[y];
    const uint8_t* was = &before[(size_t)y * w];
    if (!memcmp(now, was, (size_t)w)) continue;
    *y0 = std::min(*y0, y);
    *y1 = y;
    int l = 0, r = w - 1;
    while (now[l] == was[l]) l++;
    while (now[r] == was[r]) r--;
    *x0 = std::min(*x0, l);
    *x1 = std::max(*x1, r);
  }
  if (*x1 < 0) *x0 = *y0 = *x1 = *y1 = 0;
}

bool png_frame(AnimFile* f, BITMAP* bmp) {
  // After the first frame, only the rectangle that changed: the frame is
  // drawn over the one before (dispose op none), replacing the rectangle's
  // pixels, transparent ones too (blend op source).
  int x0 = 0, y0 = 0, x1 = f->width - 1, y1 = f->height - 1;
  if (f->written > 0) changed(bmp, f->previous, f->width, f->height, &x0, &y0, &x1, &y1);
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  f->previous.resize((size_t)f->width * f->height);
  png_rows_begin(&f->rows, w, h, 1);
  for (int y = 0; y < h; y++) {
    memcpy(&f->previous[(size_t)(y0 + y) * f->width + x0], bmp->line[y0 + y] + x0, (size_t)w);
    memcpy(png_row(&f->rows, y), bmp->line[y0 + y] + x0, (size_t)w);
  }
  uint8_t fctl[26] = {};
  put32be(fctl, f->sequence++);
  put32be(fctl + 4, (uint32_t)w);
  put32be(fctl + 8, (uint32_t)h);
  put32be(fctl + 12, (uint32_t)x0);
  put32be(fctl + 16, (uint32_t)y0);
  // The delay in milliseconds; dispose op 0 and blend op 0 as said above.
  const int ms = anim_frame_ms(AnimFormat::Png, f->fps, f->written);
  fctl[20] = (uint8_t)(ms >> 8);
  fctl[21] = (uint8_t)ms;
  fctl[22] = 1000 >> 8;
  fctl[23] = 1000 & 0xFF;
  png_chunk(&f->png, "fcTL", fctl, sizeof fctl);
  // fdAT: the sequence number in front of the same data as IDAT's.
  uint8_t seq[4];
  if (f->written) put32be(seq, f->sequence++);
  if (png_zlib_chunk(&f->png, f->written ? "fdAT" : "IDAT", seq, f->written ? 4 : 0, &f->rows)) return true;
  out_set_error(ENOMEM);
  return false;
}

// ---- GIF ------------------------------------------------------------------------
//
// giflib writes through the output file. The global colour table is the
// palette (32 or 256 entries, both powers of two); each frame is the whole
// canvas with a graphics control block (its delay, the transparent index,
// disposal to the background, so that transparent pixels show what lies
// under the animation and not the frame before); a looping file carries the
// NETSCAPE2.0 extension with a loop count of 0 (forever), one played once
// none.

int gif_put(GifFileType* g, const GifByteType* data, int size) {
  return out_put((OutFile*)g->UserData, data, (size_t)size) ? size : 0;
}

bool gif_open(AnimFile* f, bool loops, const AnimColours& c) {
  int err = 0;
  f->gif = EGifOpen(&f->out, gif_put, &err);
  if (!f->gif) return false;
  EGifSetGifVersion(f->gif, true);
  const int n = c.count <= 32 ? 32 : 256;
  GifColorType colours[256] = {};
  for (int i = 0; i < n; i++) colours[i] = {c.palette[i].r, c.palette[i].g, c.palette[i].b};
  ColorMapObject* map = GifMakeMapObject(n, colours);
  if (!map) return false;
  bool ok = EGifPutScreenDesc(f->gif, f->width, f->height, 8, c.transparent, map) == GIF_OK;
  GifFreeMapObject(map);
  if (ok && loops) {
    static const uint8_t loop_forever[3] = {1, 0, 0};
    ok = EGifPutExtensionLeader(f->gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(f->gif, 11, "NETSCAPE2.0") == GIF_OK &&
         EGifPutExtensionBlock(f->gif, 3, loop_forever) == GIF_OK &&
         EGifPutExtensionTrailer(f->gif) == GIF_OK;
  }
  return ok;
}

bool gif_frame(AnimFile* f, BITMAP* bmp) {
  GraphicsControlBlock gcb;
  gcb.DisposalMode = DISPOSE_BACKGROUND;
  gcb.UserInputFlag = false;
  gcb.DelayTime = anim_frame_ms(AnimFormat::Gif, f->fps, f->written) / 10;
  gcb.TransparentColor = f->transparent;
  GifByteType ext[4];
  EGifGCBToExtension(&gcb, ext);
  if (EGifPutExtension(f->gif, GRAPHICS_EXT_FUNC_CODE, 4, ext) != GIF_OK) return false;
  if (EGifPutImageDesc(f->gif, 0, 0, f->width, f->height, false, nullptr) != GIF_OK) return false;
  for (int y = 0; y < f->height; y++)
    if (EGifPutLine(f->gif, bmp->line[y], f->width) != GIF_OK) return false;
  return true;
}

// Ends giflib's part of the file (it writes the trailer); false when a
// write failed.
bool gif_end(AnimFile* f) {
  if (!f->gif) return true;
  int err = 0;
  const bool ok = EGifCloseFile(f->gif, &err) == GIF_OK;
  f->gif = nullptr;
  return ok;
}

}  // namespace

bool anim_file_open(AnimFile* f, const char* path, AnimFormat format, int width, int height, int frames,
                    bool loops, int fps, const AnimColours& c) {
  f->format = format;
  f->path = path;
  f->width = width;
  f->height = height;
  f->frames = frames;
  f->written = 0;
  f->fps = fps;
  f->transparent = c.transparent;
  f->failed = false;
  f->open = false;
  f->sequence = 0;
  f->gif = nullptr;
  out_set_error(0);
  if (width <= 0 || height <= 0 || frames <= 0) return false;
  // An animated PNG is built in memory and made at the end; a GIF is
  // written as giflib gives it.
  if (format == AnimFormat::Png) {
    png_open(f, loops, c);
    f->open = true;
    return true;
  }
  if (!out_open(&f->out, path)) return false;
  f->open = true;
  if (gif_open(f, loops, c)) return true;
  anim_file_abandon(f);
  return false;
}

bool anim_file_frame(AnimFile* f, BITMAP* frame) {
  if (f->failed || !f->open) return false;
  const bool fits = frame && bitmap_color_depth(frame) == 8 && is_memory_bitmap(frame) &&
                    frame->w >= f->width && frame->h >= f->height && f->written < f->frames;
  const bool ok = fits && (f->format == AnimFormat::Gif ? gif_frame(f, frame) : png_frame(f, frame));
  if (!ok) f->failed = true;
  f->written += ok;
  return ok;
}

bool anim_file_close(AnimFile* f) {
  if (!f->open) return false;
  f->open = false;
  const bool whole = !f->failed && f->written == f->frames;
  if (f->format == AnimFormat::Png) {
    if (!whole) return false;
    png_end(&f->png);
    return out_write_file(f->path.c_str(), f->png.buf.data(), f->png.len);
  }
  const bool ok = gif_end(f) && whole;
  if (!ok) {
    const int err = f->out.err;
    out_abandon(&f->out);
    out_set_error(err);
    return false;
  }
  return out_commit(&f->out);
}

void anim_file_abandon(AnimFile* f) {
  if (!f->open) return;
  f->open = false;
  if (f->format == AnimFormat::Gif) {
    gif_end(f);
    if (f->out.fd >= 0) out_abandon(&f->out);
  }
}

// ---- the sprite sheet -------------------------------------------------------------

namespace {

uint64_t fnv(const uint8_t* p, size_t n, uint64_t h) {
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

}  // namespace

int anim_sheet_add(AnimSheet* s, BITMAP* bmp, int x, int y, int w, int h) {
  AnimSheet::Cell cell;
  cell.w = w;
  cell.h = h;
  cell.pixels.resize((size_t)w * h);
  for (int r = 0; r < h; r++) memcpy(&cell.pixels[(size_t)r * w], bmp->line[y + r] + x, (size_t)w);
  uint64_t hash = fnv((const uint8_t*)&w, sizeof w, 0xCBF29CE484222325ull);
  hash = fnv((const uint8_t*)&h, sizeof h, hash);
  cell.hash = fnv(cell.pixels.data(), cell.pixels.size(), hash);
  auto same = s->by_hash.equal_range(cell.hash);
  for (auto it = same.first; it != same.second; ++it) {
    const AnimSheet::Cell& c = s->cells[(size_t)it->second];
    if (c.w == w && c.h == h && c.pixels == cell.pixels) return it->second;
  }
  // Only a new cell counts against the cap: a frame already on the sheet
  // costs nothing.
  if (s->pixels + (int64_t)w * h > ANIM_MAX_SHEET) return -1;
  s->pixels += (int64_t)w * h;
  s->cells.push_back(std::move(cell));
  const int k = (int)s->cells.size() - 1;
  s->by_hash.emplace(s->cells.back().hash, k);
  return k;
}

void anim_sheet_layout(AnimSheet* s) {
  enum { GAP = 1 };  // transparent pixels around every cell
  int64_t area = 0;
  int widest = 0;
  for (const AnimSheet::Cell& c : s->cells) {
    area += (int64_t)(c.w + GAP) * (c.h + GAP);
    widest = std::max(widest, c.w + 2 * GAP);
  }
  const int width = std::max(widest, (int)std::ceil(std::sqrt((double)area)) + GAP);
  int x = GAP, y = GAP, row = 0;
  s->width = 0;
  for (AnimSheet::Cell& c : s->cells) {
    if (x + c.w + GAP > width && x > GAP) {
      x = GAP;
      y += row + GAP;
      row = 0;
    }
    c.x = x;
    c.y = y;
    x += c.w + GAP;
    row = std::max(row, c.h);
    s->width = std::max(s->width, x);
  }
  s->height = y + row + GAP;
  if (s->cells.empty()) s->width = s->height = 1;
}

bool anim_sheet_write(const AnimSheet& s, const char* path, const AnimColours& c) {
  out_set_error(0);
  BITMAP* bmp = create_bitmap_ex(8, s.width, s.height);
  if (!bmp) {
    out_set_error(ENOMEM);
    return false;
  }
  clear_to_color(bmp, c.transparent);
  for (const AnimSheet::Cell& cell : s.cells)
    for (int r = 0; r < cell.h; r++)
      memcpy(bmp->line[cell.y + r] + cell.x, &cell.pixels[(size_t)r * cell.w], (size_t)cell.w);
  const bool ok = save_png_indexed(path, bmp, s.width, s.height, c.palette, c.count, c.transparent);
  destroy_bitmap(bmp);
  return ok;
}
