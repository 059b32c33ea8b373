// The text viewer: shows the bytes of an entry that has no viewer of its own
// (scripts, sounds shown as bytes, unknown kinds) as text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Reads `length` bytes from the file's current position and writes them as
// text into out (capacity bytes, NUL-terminated): each byte keeps its low 7
// bits, and every value of 32 or less becomes a space. Stops at the end of
// the file and when out is full. Returns the number of characters written.
size_t resource_text(FILE* f, uint32_t length, char* out, size_t capacity);
// The same of `n` bytes held in memory (a room's script).
size_t bytes_text(const uint8_t* bytes, size_t n, char* out, size_t capacity);

// The viewer: fills view.scr_text with the text of catalogue entry `index`,
// shows the text view and names the entry and its length on the status
// line. When the locator fails (after its alert) nothing on the screen
// changes and the result is false.
bool view_unknown(int index);
