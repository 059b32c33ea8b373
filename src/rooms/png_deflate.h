// A fast zlib stream for the image data of pictures.
//
// The pictures of the games are mostly long runs of one colour and rows
// that repeat the row above, between stretches of texture. A general
// compressor spends time on every byte of a long match (libdeflate hashes
// each one into its tables); this one takes such a match in a few steps,
// whatever its length: at each position it tries the byte before (a run),
// the byte a row above and one position from a small hash table of earlier
// four-byte sequences, takes the longest of them (greedily) and goes on after
// it. The matches and literals are then coded with Huffman codes made for
// each block of them (a stored block where that is smaller). Deterministic:
// the same bytes give the same stream.
#pragma once
#include <cstddef>
#include <cstdint>

// The coder's positions are 32 bits: it takes fewer bytes than this.
constexpr size_t PNG_RUNS_MAX = UINT32_MAX / 2;

// The most bytes png_deflate_runs writes for n bytes of input.
size_t png_deflate_runs_bound(size_t n);

// Compresses the n bytes of `in`, rows of `stride` bytes each (a row's filter
// byte included), into one zlib stream at `out`, which has room for `cap`
// bytes (png_deflate_runs_bound(n) is always enough). Returns the stream's
// length; 0 when it does not fit, or for PNG_RUNS_MAX bytes or more.
size_t png_deflate_runs(const uint8_t* in, size_t n, size_t stride, uint8_t* out, size_t cap);
