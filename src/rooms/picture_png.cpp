#include "rooms/picture_png.h"

#include <allegro.h>

#include <cstring>
#include <initializer_list>

#include "gamedata/game.h"
#include "gamedata/view.h"
#include "rooms/image_out.h"
#include "rooms/render.h"
#include "rooms/room.h"

bool render_picture(PictureWhat what, unsigned n, BITMAP* bmp, int clear, int mask, bool boxes, int w,
                    int h) {
  if (w <= 0 || h <= 0 || w > bmp->w || h > bmp->h) {
    w = bmp->w;
    h = bmp->h;
  }
  set_clip_rect(bmp, 0, 0, w - 1, h - 1);
  if (what == PictureWhat::Room) return render_room(bmp, clear, boxes);
  return render_object(n, bmp, clear, mask);
}

namespace {

// True when the export draws a mask (a version 7 object shows its picture
// even in mask mode).
bool draws_mask(PictureWhat what) { return view.mask.checked && !(what == PictureWhat::Object && version == 7); }

// Versions 1 and 2 paint mask selector s as palette index c64table[s], or
// s + 16 with the C64 palette: back to the selectors, with their colours.
void cell_mask_values(BITMAP* b8, int w, int h, Rgb8 pal[256], int* ncolours) {
  Rgb8 shown[256];
  shown_palette(shown);
  int idx[4];
  for (int s = 0; s < 4; s++) idx[s] = view.c64.checked ? s + 16 : c64table[s];
  for (int y = 0; y < h; y++) {
    uint8_t* line = b8->line[y];
    for (int x = 0; x < w; x++) {
      int v = line[x], s = 0;
      while (s < 4 && idx[s] != v) s++;
      line[x] = (uint8_t)(s < 4 ? s : 0);
    }
  }
  for (int s = 0; s < 4; s++) pal[s] = shown[idx[s]];
  *ncolours = 4;
}

// Counts the palette indices of the top-left w x h of an 8-bit bitmap.
void count_indices(BITMAP* b8, int w, int h, unsigned counts[256]) {
  for (int i = 0; i < 256; i++) counts[i] = 0;
  for (int y = 0; y < h; y++) {
    const uint8_t* line = b8->line[y];
    for (int x = 0; x < w; x++) counts[line[x]]++;
  }
}

// An index that `counts` does not hold, `prefer` first; -1 when all 256 do.
int absent_index(const unsigned counts[256], int prefer) {
  if (!counts[prefer & 0xFF]) return prefer & 0xFF;
  for (int i = 255; i >= 0; i--)
    if (!counts[i]) return i;
  return -1;
}

PictureWritten written(bool ok) { return ok ? PictureWritten::Ok : PictureWritten::Failed; }

// Whether the top-left w x h of an 8-bit bitmap holds index c or an index
// from `ncolours` on.
bool holds_index_or_beyond(BITMAP* b8, int w, int h, int c, int ncolours) {
  for (int y = 0; y < h; y++) {
    const uint8_t* line = b8->line[y];
    if (ncolours >= 256) {
      if (memchr(line, c, (size_t)w)) return true;
      continue;
    }
    unsigned any = 0;
    for (int x = 0; x < w; x++) any |= (unsigned)(line[x] == c) | (unsigned)(line[x] >= ncolours);
    if (any) return true;
  }
  return false;
}

}  // namespace

// Writes the picture as an indexed PNG, or as RGB from the 16-bit rendering
// where the palette cannot express it.
//
// The decoders draw the same pixels whatever background they draw on. Drawn
// on background index c, a picture in which c does not show was drawn
// everywhere; otherwise a second rendering on an index the first one does
// not show marks exactly the undrawn pixels. `guess` is the index to try
// first, one the previous picture did not use, so that most pictures are
// decoded once and looked at once.
PictureWritten write_picture_png(const char* path, PictureWhat what, unsigned n, const PictureTarget& t, int w, int h,
                      int* guess) {
  Rgb8 pal[256];
  int ncolours = shown_palette(pal);
  if (draws_mask(what)) {
    if (!render_picture(what, n, t.a8, 0, 0, false, w, h)) return PictureWritten::NoRoomFile;
    if (version <= 2) cell_mask_values(t.a8, w, h, pal, &ncolours);
    return written(save_png_indexed(path, t.a8, w, h, pal, ncolours, -1));
  }

  const int c = *guess & 0xFF;
  if (!render_picture(what, n, t.a8, c, c, false, w, h)) return PictureWritten::NoRoomFile;
  // Most pictures are drawn everywhere, in the palette's colours: then the
  // indices are the file's as they stand.
  if (!holds_index_or_beyond(t.a8, w, h, c, ncolours))
    return written(save_png_indexed(path, t.a8, w, h, pal, ncolours, -1));

  BITMAP* img = t.a8;       // the indices to write
  bool used[256] = {};      // indices of drawn pixels
  int marker = -1;          // the index of the undrawn pixels in img, if any
  bool by_change = false;   // undrawn: where a8 and b8 differ (when all 256 show)
  unsigned counts[256];
  count_indices(t.a8, w, h, counts);
  if (!counts[c]) {
    for (int i = 0; i < 256; i++) used[i] = counts[i] != 0;
  } else if (int d = absent_index(counts, c); d >= 0) {
    if (!render_picture(what, n, t.b8, d, d, false, w, h)) return PictureWritten::NoRoomFile;
    count_indices(t.b8, w, h, counts);
    for (int i = 0; i < 256; i++) used[i] = i != d && counts[i] != 0;
    img = t.b8;
    if (counts[d]) marker = d;
  } else {
    const int e = (c + 1) & 0xFF;
    if (!render_picture(what, n, t.b8, e, e, false, w, h)) return PictureWritten::NoRoomFile;
    for (int y = 0; y < h; y++) {
      const uint8_t *a = t.a8->line[y], *b = t.b8->line[y];
      for (int x = 0; x < w; x++) {
        if (a[x] == b[x])
          used[a[x]] = true;
        else
          by_change = true;
      }
    }
  }
  const bool undrawn = marker >= 0 || by_change;
  // The next picture is drawn on an index this one does not use (the
  // highest: the old games' pictures use the lowest 16 or 32).
  if (used[c])
    for (int i = 255; i >= 0; i--)
      if (!used[i]) {
        *guess = i;
        break;
      }

  // A drawn index beyond the palette shown: only RGB keeps the window's
  // colours.
  for (int i = ncolours; i < 256; i++)
    if (used[i]) {
      if (!render_picture(what, n, t.b16, grey_colour(), MASK_COLOUR, false, w, h)) return PictureWritten::NoRoomFile;
      return written(save_png_rgb(path, t.b16, w, h));
    }
  if (!undrawn) return written(save_png_indexed(path, img, w, h, pal, ncolours, -1));

  // Undrawn pixels show the background: the mask colour in the objects of
  // versions 8 and 9 that have an image (transparent in the file), the
  // view's grey elsewhere. It takes an index of its own: one more entry, or
  // one the picture does not use.
  const bool transparent = what == PictureWhat::Object && version >= 8 && room.objs[n].numimages != 0;
  const int bg16 = transparent ? MASK_COLOUR : grey_colour();
  int extra = -1;
  // A transparent background needs an entry of its own, even where index 0
  // looks like the mask colour: the pixels drawn in index 0 stay opaque.
  const bool zero_shows_background =
      !transparent && makecol16(pal[0].r, pal[0].g, pal[0].b) == bg16;
  if (zero_shows_background) {
    extra = 0;  // index 0 already shows as the background does
  } else {
    if (ncolours < 256) {
      extra = ncolours++;
    } else if (transparent && !used[room.trans_color]) {
      extra = room.trans_color;
    } else {
      for (int i = 0; i < 256 && extra < 0; i++)
        if (!used[i]) extra = i;
    }
    if (extra < 0) {
      if (!render_picture(what, n, t.b16, grey_colour(), MASK_COLOUR, false, w, h)) return PictureWritten::NoRoomFile;
      return written(save_png_rgb(path, t.b16, w, h));
    }
    pal[extra] = transparent ? Rgb8{255, 0, 255} : Rgb8{127, 127, 127};
  }
  const int key = transparent && !zero_shows_background ? extra : -1;
  for (int y = 0; y < h; y++) {
    uint8_t* line = img->line[y];
    const uint8_t* other = t.b8->line[y];
    for (int x = 0; x < w; x++)
      if (by_change ? line[x] != other[x] : line[x] == marker) line[x] = (uint8_t)extra;
  }
  return written(save_png_indexed(path, img, w, h, pal, ncolours, key));
}

bool save_shown_png(const char* path, bool object, unsigned n, int w, int h) {
  if (w <= 0 || h <= 0) return false;
  const PictureWhat what = object ? PictureWhat::Object : PictureWhat::Room;
  const int bw = object ? OBJPICT_W : BACKGROUND_W, bh = object ? OBJPICT_H : BACKGROUND_H;
  if (w > bw) w = bw;
  if (h > bh) h = bh;
  PictureTarget t{create_bitmap_ex(16, bw, bh), create_bitmap_ex(8, bw, bh), create_bitmap_ex(8, bw, bh)};
  bool ok = t.b16 && t.a8 && t.b8;
  if (ok) {
    if (!object && view.walkboxes.checked) {
      ok = render_picture(what, n, t.b16, grey_colour(), MASK_COLOUR, true) &&
           save_png_rgb(path, t.b16, w, h);
    } else {
      int guess = 255;
      ok = write_picture_png(path, what, n, t, w, h, &guess) == PictureWritten::Ok;
    }
  }
  for (BITMAP* b : {t.b16, t.a8, t.b8})
    if (b) destroy_bitmap(b);
  return ok;
}
