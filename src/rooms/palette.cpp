#include <allegro.h>

#include "gamedata/game.h"
#include "rooms/room.h"

RoomState room;

const PalEntry ega_pal[32] = {
    {0, 0, 0, 0},    {0, 0, 42, 0},   {0, 42, 0, 0},   {0, 42, 42, 0},  {42, 0, 0, 0},
    {42, 0, 42, 0},  {42, 21, 0, 0},  {42, 42, 42, 0}, {21, 21, 21, 0}, {21, 21, 63, 0},
    {21, 63, 21, 0}, {21, 63, 63, 0}, {63, 21, 21, 0}, {63, 21, 63, 0}, {63, 63, 21, 0},
    {63, 63, 63, 0}, {0, 0, 0, 0},    {63, 63, 63, 0}, {51, 0, 0, 0},   {0, 63, 51, 0},
    {63, 0, 63, 0},  {0, 51, 0, 0},   {0, 0, 51, 0},   {63, 63, 0, 0},  {63, 34, 0, 0},
    {34, 17, 0, 0},  {63, 34, 34, 0}, {17, 17, 17, 0}, {34, 34, 34, 0}, {34, 63, 34, 0},
    {34, 34, 63, 0}, {51, 51, 51, 0},
};

const uint8_t c64table[16] = {0, 15, 4, 3, 5, 2, 1, 14, 12, 6, 12, 8, 7, 10, 9, 8};

void lucas_pixel(BITMAP* bmp, int x, int y, int colour) {
  if (bitmap_color_depth(bmp) == 8) {
    putpixel(bmp, x, y, colour & 0xFF);
    return;
  }
  int c;
  if (version <= 5) {
    const PalEntry& p = ega_pal[colour & 31];
    c = makecol16(p.r * 4, p.g * 4, p.b * 4);
  } else {
    const PalEntry& p = room.vga_pal[colour & 0xFF];
    c = makecol16(p.r, p.g, p.b);
  }
  putpixel(bmp, x, y, c);
}
