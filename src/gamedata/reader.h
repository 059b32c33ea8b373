// The game file reader: every byte taken from a game file passes through
// these readers, which undo the games' one-byte XOR scrambling.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/fs.h"

// The two keys of the game files' format. Version 6 and the files stored
// unscrambled use 0.
constexpr uint8_t CLASSIC_KEY = 0xFF;  // versions 1 to 4
constexpr uint8_t DISK_KEY = 0x69;     // disk files of 5 and 7, all files of 8 and 9

extern uint8_t lucas_crypt;  // the active key
extern uint8_t old_crypt;    // the game key, kept while lucas_crypt is 0
extern FILE* fin;            // the one open game file
extern char file[KV_PATH];   // scratch buffer for built file names

// Readers. With no file they return 0. At the end of the file they return 0
// too (no key applied): callers that walk file data test feof().
int lucas_read_char(FILE* f);
unsigned lucas_read_int(FILE* f);    // 16-bit little-endian
uint32_t lucas_read_long(FILE* f);   // 32-bit little-endian
void lucas_read_head(FILE* f, char* buffer, int n);  // n bytes and a NUL
uint32_t flip(uint32_t x);           // byte order reversed

// The position a "LOFF" entry gives for a room in a file of `file_length`
// bytes: the whole 32-bit value where it lies inside the file (the game
// files of the later games pass 16 MiB), else its low 24 bits.
uint32_t loff_position(uint32_t stored, long file_length);

// Builds the name of the file that holds `room` into `file` and opens it.
FILE* open_room(unsigned room);
// 1 when the room's file exists, else 0 (rooms above 97 in versions 1 to 4 and 6).
int check_room(unsigned room);
