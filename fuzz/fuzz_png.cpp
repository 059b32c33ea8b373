// The run coder of the PNG image data on any bytes: its stream must inflate
// (by libdeflate, an independent decoder) to exactly the bytes given, within
// the bound it promises, and the same bytes must give the same stream.
//
// Input: bytes 0 and 1 the row length (1 + their little-endian word % 4096,
// the filter byte included, as a PNG row has it); the rest the image data.
#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "rooms/png_deflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t stride = 1 + (size_t)(data[0] | data[1] << 8) % 4096;
  const uint8_t* in = data + 2;
  const size_t n = size - 2;
  std::vector<uint8_t> out(png_deflate_runs_bound(n));
  const size_t got = png_deflate_runs(in, n, stride, out.data(), out.size());
  if (got == 0 || got > out.size()) abort();  // the bound is always enough
  static libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  std::vector<uint8_t> back(n + 1);
  size_t back_n = 0;
  if (libdeflate_zlib_decompress(d, out.data(), got, back.data(), back.size(), &back_n) != LIBDEFLATE_SUCCESS)
    abort();
  if (back_n != n || (n && memcmp(back.data(), in, n) != 0)) abort();
  std::vector<uint8_t> again(out.size());
  if (png_deflate_runs(in, n, stride, again.data(), again.size()) != got || memcmp(again.data(), out.data(), got) != 0)
    abort();
  // Too little room gives up without writing past it.
  if (got > 1) {
    std::vector<uint8_t> small(got - 1);
    if (png_deflate_runs(in, n, stride, small.data(), small.size()) != 0) abort();
  }
  return 0;
}
