// The picture and mask decoders of every file version. Each reads its stream
// from an open game file through the XOR-keyed reader and plots through
// lucas_pixel into an Allegro bitmap; every one stops at the end of the file.
#pragma once
#include <cstdint>
#include <cstdio>

struct BITMAP;

// VGA strip pictures (versions 7, 8, 9), file at the picture's start.
void vga_decode(FILE* f, BITMAP* bmp, int width, int height);
// Version 6 strip pictures.
void indy_decode(FILE* f, BITMAP* bmp, int width, int height);
// Masks: strip masks from `position` (versions 4 to 9), the version 3 column stream.
void new_mask(FILE* f, int32_t position, BITMAP* bmp, int width, int height);
void lamask(FILE* f, int32_t position, BITMAP* bmp, int width, int height);
// EGA run-length pictures: version 4 and 5 streams, the version 3 stream.
void ega_decode(FILE* f, BITMAP* bmp, int width, int height);
void ladecode(FILE* f, BITMAP* bmp, int width, int height);
// Character-cell pictures of versions 1 and 2. old_decode unpacks `length`
// bytes into table, writing no more than `capacity` bytes.
void old_decode(FILE* f, uint8_t* table, unsigned length, unsigned capacity);
void old_back(FILE* f, BITMAP* bmp, unsigned wcells, unsigned hcells);
void old_mask(FILE* f, BITMAP* bmp, unsigned wcells, unsigned hcells);
void old_obj(FILE* f, BITMAP* bmp, unsigned wcells, unsigned hcells);
