#include "rooms/png_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

namespace {

enum {
  MIN_MATCH = 3,
  MAX_MATCH = 258,
  WINDOW = 32768,
  HASH_BITS = 15,
  BLOCK_TOKENS = 1 << 16,  // tokens coded with one set of Huffman codes
  LITLEN_SYMS = 286,
  DIST_SYMS = 30,
  CL_SYMS = 19,
  MAX_BITS = 15,     // longest literal/length and distance code
  MAX_CL_BITS = 7,   // longest code of the code lengths
  END_OF_BLOCK = 256,
};

// ---- the symbols of lengths and distances -------------------------------------

// Length 3 + l (l = 0 to 255): symbol 257 to 285 and its extra bits.
struct LengthCode {
  uint16_t sym;
  uint8_t extra_bits;
  uint8_t extra;
};
struct Tables {
  LengthCode length[256];
  Tables() {
    for (int l = 0; l < 256; l++) {
      LengthCode& c = length[l];
      if (l == 255) {
        c = {285, 0, 0};
      } else if (l < 8) {
        c = {(uint16_t)(257 + l), 0, 0};
      } else {
        const int bits = 31 - __builtin_clz((unsigned)l), e = bits - 2, top = (l >> e) & 3;
        c = {(uint16_t)(257 + 4 * (bits - 1) + top), (uint8_t)e, (uint8_t)(l - ((4 + top) << e))};
      }
    }
  }
};
const Tables tables;

// Distance d (1 to 32768): code 0 to 29, its extra bits and their value.
inline unsigned dist_code(unsigned d, unsigned* extra_bits, unsigned* extra) {
  const unsigned x = d - 1;
  if (x < 4) {
    *extra_bits = 0;
    *extra = 0;
    return x;
  }
  const unsigned bits = 31 - (unsigned)__builtin_clz(x), e = bits - 1;
  const unsigned code = 2 * bits + ((x >> e) & 1);
  *extra_bits = e;
  *extra = x & ((1u << e) - 1);
  return code;
}

// ---- Huffman code lengths --------------------------------------------------------

// Code lengths of at most `max_bits` for symbols of the given frequencies,
// minimum-redundancy (Moffat and Katajainen's in-place method) and then
// limited by moving leaves down, which keeps the code complete. At least two
// symbols get a code, so that every code is complete as inflaters require.
void code_lengths(const uint32_t* freq, int nsym, int max_bits, uint8_t* lens) {
  struct Leaf {
    uint32_t w;  // weight, then code length
    uint16_t sym;
  };
  // Sorted by weight (ties by symbol) as one integer key each.
  uint64_t key[LITLEN_SYMS];
  int n = 0;
  for (int s = 0; s < nsym; s++) {
    lens[s] = 0;
    if (freq[s]) key[n++] = (uint64_t)freq[s] << 16 | (unsigned)s;
  }
  for (int s = 0; n < 2; s++)
    if (!freq[s]) key[n++] = (uint64_t)1 << 16 | (unsigned)s;
  std::sort(key, key + n);
  Leaf a[LITLEN_SYMS];
  for (int i = 0; i < n; i++) a[i] = {(uint32_t)(key[i] >> 16), (uint16_t)key[i]};

  // Phase 1: internal nodes' weights, each pointing to its parent.
  a[0].w += a[1].w;
  int root = 0, leaf = 2;
  for (int next = 1; next < n - 1; next++) {
    if (leaf >= n || a[root].w < a[leaf].w) {
      a[next].w = a[root].w;
      a[root++].w = (uint32_t)next;
    } else {
      a[next].w = a[leaf++].w;
    }
    if (leaf >= n || (root < next && a[root].w < a[leaf].w)) {
      a[next].w += a[root].w;
      a[root++].w = (uint32_t)next;
    } else {
      a[next].w += a[leaf++].w;
    }
  }
  // Phase 2: the depth of each internal node.
  a[n - 2].w = 0;
  for (int next = n - 3; next >= 0; next--) a[next].w = a[a[next].w].w + 1;
  // Phase 3: the depth of each leaf, deepest for the lightest.
  int avail = 1, used = 0, depth = 0, next = n - 1;
  root = n - 2;
  while (avail > 0) {
    while (root >= 0 && (int)a[root].w == depth) {
      used++;
      root--;
    }
    while (avail > used) {
      a[next--].w = (uint32_t)depth;
      avail--;
    }
    avail = 2 * used;
    depth++;
    used = 0;
  }

  // Too long codes: count them at max_bits, then move leaves down until
  // the lengths fill the code space exactly.
  unsigned count[MAX_BITS + 1] = {};  // max_bits is at most MAX_BITS
  for (int i = 0; i < n; i++) count[std::min<uint32_t>(a[i].w, (uint32_t)max_bits)]++;
  uint32_t total = 0;
  for (int b = 1; b <= max_bits; b++) total += count[b] << (max_bits - b);
  while (total > (1u << max_bits)) {
    count[max_bits]--;
    for (int b = max_bits - 1; b > 0; b--)
      if (count[b]) {
        count[b]--;
        count[b + 1] += 2;
        break;
      }
    total--;
  }
  // The heaviest symbols (last in a) take the shortest codes.
  int j = n;
  for (int b = 1; b <= max_bits; b++)
    for (unsigned k = count[b]; k > 0; k--) lens[a[--j].sym] = (uint8_t)b;
}

// Canonical codes for the lengths, bit-reversed for writing LSB first.
void canonical_codes(const uint8_t* lens, int nsym, uint16_t* codes) {
  unsigned count[MAX_BITS + 1] = {}, next[MAX_BITS + 2] = {};
  for (int s = 0; s < nsym; s++) count[lens[s]]++;
  count[0] = 0;
  unsigned code = 0;
  for (int b = 1; b <= MAX_BITS; b++) {
    code = (code + count[b - 1]) << 1;
    next[b] = code;
  }
  for (int s = 0; s < nsym; s++) {
    const int l = lens[s];
    if (!l) {
      codes[s] = 0;
      continue;
    }
    // Reversed 16 bits, then shifted down to the code's length.
    unsigned c = next[l]++;
    c = ((c & 0x5555) << 1) | ((c >> 1) & 0x5555);
    c = ((c & 0x3333) << 2) | ((c >> 2) & 0x3333);
    c = ((c & 0x0F0F) << 4) | ((c >> 4) & 0x0F0F);
    c = ((c & 0x00FF) << 8) | ((c >> 8) & 0x00FF);
    const unsigned r = c >> (16 - l);
    codes[s] = (uint16_t)r;
  }
}

// ---- output ----------------------------------------------------------------

// Bits written least significant first; `end` is reached only by a stream
// that would not fit, which is then given up.
struct Bits {
  uint8_t *p, *end;
  uint64_t acc = 0;
  unsigned n = 0;
  bool overflow = false;
  void put(uint32_t v, unsigned bits) {
    acc |= (uint64_t)v << n;
    n += bits;
    if (n >= 32) {
      if (end - p < 4) {
        overflow = true;
        acc = 0;
        n = 0;
        return;
      }
      const uint32_t w = (uint32_t)acc;
      p[0] = (uint8_t)w;
      p[1] = (uint8_t)(w >> 8);
      p[2] = (uint8_t)(w >> 16);
      p[3] = (uint8_t)(w >> 24);
      p += 4;
      acc >>= 32;
      n -= 32;
    }
  }
  // Pads to a whole byte and writes out what is held.
  void align() {
    while (n > 0) {
      if (p == end) {
        overflow = true;
        return;
      }
      *p++ = (uint8_t)acc;
      acc >>= 8;
      n = n > 8 ? n - 8 : 0;
    }
    acc = 0;
  }
  void bytes(const uint8_t* src, size_t k) {
    if ((size_t)(end - p) < k) {
      overflow = true;
      return;
    }
    if (k) memcpy(p, src, k);  // an empty stream has no bytes to copy from
    p += k;
  }
};

// A token: a literal byte (below 256), or a match: 0x80000000 | distance
// << 8 | length - 3.
using Token = uint32_t;
inline Token match_token(unsigned len, unsigned dist) { return 0x80000000u | dist << 8 | (len - MIN_MATCH); }

// The block being gathered: its tokens and their symbols' frequencies.
struct Block {
  Token tokens[BLOCK_TOKENS];
  size_t ntokens;
  uint32_t litlen[LITLEN_SYMS];
  uint32_t dist[DIST_SYMS];
  uint64_t extra_bits;
  void clear() {
    ntokens = 0;
    memset(litlen, 0, sizeof litlen);
    memset(dist, 0, sizeof dist);
    extra_bits = 0;
  }
};

// The order in which the code lengths' code lengths are stored.
const uint8_t CL_ORDER[CL_SYMS] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The literal/length and distance code lengths as one sequence of code
// length symbols: 0 to 15 a length, 16 the previous one 3 to 6 times more,
// 17 and 18 a run of 3 to 10 and 11 to 138 zeros. Each item: symbol | extra
// value << 8.
int run_length_lengths(const uint8_t* lens, int total, uint16_t* items) {
  int k = 0;
  for (int i = 0; i < total;) {
    const uint8_t cur = lens[i];
    int run = 1;
    while (i + run < total && lens[i + run] == cur) run++;
    i += run;
    if (cur == 0) {
      while (run >= 11) {
        const int r = std::min(run, 138);
        items[k++] = (uint16_t)(18 | (r - 11) << 8);
        run -= r;
      }
      if (run >= 3) {
        items[k++] = (uint16_t)(17 | (run - 3) << 8);
        run = 0;
      }
    } else {
      items[k++] = cur;
      run--;
      while (run >= 3) {
        const int r = std::min(run, 6);
        items[k++] = (uint16_t)(16 | (r - 3) << 8);
        run -= r;
      }
    }
    while (run-- > 0) items[k++] = cur;
  }
  return k;
}

const uint8_t CL_EXTRA[CL_SYMS] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// Writes the raw bytes of [from, from + n) as stored blocks, the last one
// final when `final`.
void put_stored(Bits& out, const uint8_t* from, size_t n, bool final) {
  do {
    const size_t k = std::min<size_t>(n, 65535);
    n -= k;
    out.put(final && n == 0 ? 1 : 0, 1);
    out.put(0, 2);
    out.align();
    const uint8_t head[4] = {(uint8_t)k, (uint8_t)(k >> 8), (uint8_t)~k, (uint8_t)(~k >> 8)};
    out.bytes(head, 4);
    out.bytes(from, k);
    from += k;
  } while (n > 0);
}


// Each match length's code and extra bits as one piece, for the codes given.
struct LengthBits {
  uint32_t bits[256];
  uint8_t n[256];
  void make(const uint8_t* lens, const uint16_t* codes) {
    for (int l = 0; l < 256; l++) {
      const LengthCode& lc = tables.length[l];
      bits[l] = codes[lc.sym] | (uint32_t)lc.extra << lens[lc.sym];
      n[l] = (uint8_t)(lens[lc.sym] + lc.extra_bits);
    }
  }
};

// Writes the block's tokens and its end with the codes given.
void put_tokens(Bits& stream, const Block& b, const uint8_t* lens, const uint16_t* codes, const LengthBits& lb,
                const uint8_t* dlens, const uint16_t* dcodes) {
  Bits out = stream;  // kept in registers while the tokens are written
  const uint32_t* len_bits = lb.bits;
  const uint8_t* len_n = lb.n;
  for (size_t i = 0; i < b.ntokens; i++) {
    const Token t = b.tokens[i];
    if (!(t & 0x80000000u)) {
      out.put(codes[t], lens[t]);
      continue;
    }
    out.put(len_bits[t & 0xFF], len_n[t & 0xFF]);
    unsigned eb, ev;
    const unsigned dc = dist_code((t >> 8) & 0xFFFF, &eb, &ev);
    out.put(dcodes[dc] | ev << dlens[dc], dlens[dc] + eb);
  }
  out.put(codes[END_OF_BLOCK], lens[END_OF_BLOCK]);
  stream = out;
}

// The fixed Huffman codes (block type 1): their lengths and codes. The
// code is made over its 288 symbols; the last two are never used.
struct FixedCodes {
  uint8_t lens[288], dlens[DIST_SYMS];
  uint16_t codes[288], dcodes[DIST_SYMS];
  LengthBits length;
  FixedCodes() {
    for (int s = 0; s < 288; s++) lens[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    memset(dlens, 5, sizeof dlens);
    canonical_codes(lens, 288, codes);
    canonical_codes(dlens, DIST_SYMS, dcodes);
    length.make(lens, codes);
  }
};
const FixedCodes fixed;

// Writes the block with the fixed codes.
void put_fixed(Bits& stream, const Block& b, bool final) {
  stream.put(final ? 1 : 0, 1);
  stream.put(1, 2);  // the fixed codes
  put_tokens(stream, b, fixed.lens, fixed.codes, fixed.length, fixed.dlens, fixed.dcodes);
}

// Blocks of fewer tokens than this (a few frames' pixels of a costume, a
// small object) are coded with the fixed codes, or stored: for them codes of
// their own take longer to make than the bytes they save are worth at the
// fastest level (on the benchmark games' costume animations a fifth of the
// export's time, for files 6 % larger).
enum { SMALL_BLOCK = 512 };

// Codes the gathered block the smallest way of: with the fixed codes, with
// codes of its own (not for a small block), or stored.
void put_block(Bits& stream, Block& b, const uint8_t* raw, size_t raw_n, bool final) {
  b.litlen[END_OF_BLOCK]++;
  const uint64_t stored_bits = ((uint64_t)raw_n / 65535 + 1) * (3 + 7 + 32) + 8 * (uint64_t)raw_n;
  uint64_t fixed_bits = 3 + b.extra_bits;
  for (int s = 0; s < LITLEN_SYMS; s++) fixed_bits += (uint64_t)b.litlen[s] * fixed.lens[s];
  for (int s = 0; s < DIST_SYMS; s++) fixed_bits += (uint64_t)b.dist[s] * 5;
  if (b.ntokens < SMALL_BLOCK) {
    if (stored_bits <= fixed_bits) {
      put_stored(stream, raw, raw_n, final);
      return;
    }
    put_fixed(stream, b, final);
    return;
  }

  uint8_t lens[LITLEN_SYMS + DIST_SYMS];
  uint8_t* dlens = lens + LITLEN_SYMS;
  code_lengths(b.litlen, LITLEN_SYMS, MAX_BITS, lens);
  code_lengths(b.dist, DIST_SYMS, MAX_BITS, dlens);
  int nlit = LITLEN_SYMS, ndist = DIST_SYMS;
  while (nlit > 257 && !lens[nlit - 1]) nlit--;
  while (ndist > 1 && !dlens[ndist - 1]) ndist--;
  // The two sequences of lengths, one after the other, run-length coded.
  uint8_t seq[LITLEN_SYMS + DIST_SYMS];
  memcpy(seq, lens, (size_t)nlit);
  memcpy(seq + nlit, dlens, (size_t)ndist);
  uint16_t items[LITLEN_SYMS + DIST_SYMS];
  const int nitems = run_length_lengths(seq, nlit + ndist, items);
  uint32_t clfreq[CL_SYMS] = {};
  for (int i = 0; i < nitems; i++) clfreq[items[i] & 0xFF]++;
  uint8_t cllens[CL_SYMS];
  code_lengths(clfreq, CL_SYMS, MAX_CL_BITS, cllens);
  int ncl = CL_SYMS;
  while (ncl > 4 && !cllens[CL_ORDER[ncl - 1]]) ncl--;

  // Its size coded against stored.
  uint64_t bits = 3 + 5 + 5 + 4 + 3 * (uint64_t)ncl + b.extra_bits;
  for (int s = 0; s < CL_SYMS; s++) bits += (uint64_t)clfreq[s] * (cllens[s] + CL_EXTRA[s]);
  for (int s = 0; s < LITLEN_SYMS; s++) bits += (uint64_t)b.litlen[s] * lens[s];
  for (int s = 0; s < DIST_SYMS; s++) bits += (uint64_t)b.dist[s] * dlens[s];
  if (stored_bits <= bits && stored_bits <= fixed_bits) {
    put_stored(stream, raw, raw_n, final);
    return;
  }
  if (fixed_bits <= bits) {
    put_fixed(stream, b, final);
    return;
  }

  Bits out = stream;
  uint16_t codes[LITLEN_SYMS], dcodes[DIST_SYMS], clcodes[CL_SYMS];
  canonical_codes(lens, LITLEN_SYMS, codes);
  canonical_codes(dlens, DIST_SYMS, dcodes);
  canonical_codes(cllens, CL_SYMS, clcodes);
  out.put(final ? 1 : 0, 1);
  out.put(2, 2);  // Huffman codes of the block's own
  out.put((uint32_t)(nlit - 257), 5);
  out.put((uint32_t)(ndist - 1), 5);
  out.put((uint32_t)(ncl - 4), 4);
  for (int i = 0; i < ncl; i++) out.put(cllens[CL_ORDER[i]], 3);
  for (int i = 0; i < nitems; i++) {
    const unsigned s = items[i] & 0xFF;
    out.put(clcodes[s], cllens[s]);
    if (CL_EXTRA[s]) out.put(items[i] >> 8, CL_EXTRA[s]);
  }
  LengthBits lb;
  lb.make(lens, codes);
  put_tokens(out, b, lens, codes, lb, dlens, dcodes);
  stream = out;
}

// ---- matching ---------------------------------------------------------------

inline uint32_t load32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  memcpy(&v, p, 8);
  return v;
}

// How many bytes from a agree with those from b (b before a), up to max.
inline unsigned match_length(const uint8_t* a, const uint8_t* b, unsigned max) {
  unsigned l = 0;
  while (l + 8 <= max) {
    const uint64_t x = load64(a + l) ^ load64(b + l);
    if (x) return l + (unsigned)(__builtin_ctzll(x) >> 3);
    l += 8;
  }
  while (l < max && a[l] == b[l]) l++;
  return l;
}

// Positions of earlier four-byte sequences, by hash. An entry holds the
// position plus `base`, which each stream moves past the last one's, so that
// entries of earlier streams need no clearing: they lie below the base.
struct History {
  uint32_t at[1 << HASH_BITS] = {};
  uint32_t base = 0;
};
History history;
Block block;

}  // namespace

size_t png_deflate_runs_bound(size_t n) {
  // Stored at worst: five bytes a stored block of up to 65535 bytes, and a
  // block is cut at most every BLOCK_TOKENS bytes; the zlib header, the
  // checksum and the padding.
  return n + 5 * (n / 65535 + n / BLOCK_TOKENS + 2) + 2 + 4 + 8;
}

size_t png_deflate_runs(const uint8_t* in, size_t n, size_t stride, uint8_t* out, size_t cap) {
  if (cap < 6) return 0;
  out[0] = 0x78;  // deflate, 32 KiB window
  out[1] = 0x01;  // the fastest compression; header check
  Bits bits{out + 2, out + cap - 4};
  if (stride == 0 || stride > WINDOW) stride = 0;  // no row above within reach

  if (n >= PNG_RUNS_MAX) return 0;  // far beyond any picture
  if (history.base > UINT32_MAX - n - 1) {
    memset(history.at, 0, sizeof history.at);
    history.base = 0;
  }
  const uint32_t base = history.base;
  history.base += (uint32_t)n + 1;

  size_t pos = 0;
  if (n == 0) {
    block.clear();
    put_block(bits, block, in, 0, true);
  }
  while (pos < n) {
    block.clear();
    const size_t start = pos;
    while (pos < n && block.ntokens < BLOCK_TOKENS) {
      const unsigned max = (unsigned)std::min<size_t>(n - pos, MAX_MATCH);
      unsigned best = 0, dist = 0;
      const uint8_t* p = in + pos;
      if (max >= MIN_MATCH) {
        if (pos >= 1 && p[0] == p[-1]) {
          best = match_length(p, p - 1, max);
          dist = 1;
        }
        if (best < max && stride && pos >= stride && p[0] == p[-(ptrdiff_t)stride]) {
          const unsigned l = match_length(p, p - stride, max);
          if (l > best) {
            best = l;
            dist = (unsigned)stride;
          }
        }
        if (best < 16 && max >= 4) {
          uint32_t& slot = history.at[(load32(p) * 0x9E3779B1u) >> (32 - HASH_BITS)];
          const uint32_t was = slot;
          slot = base + 1 + (uint32_t)pos;
          if (was > base) {
            const size_t cand = was - base - 1;
            const size_t d = pos - cand;
            if (d <= WINDOW && d != dist) {
              const unsigned l = match_length(p, in + cand, max);
              if (l > best && l >= 4) {
                best = l;
                dist = (unsigned)d;
              }
            }
          }
        }
      }
      if (best >= MIN_MATCH) {
        block.tokens[block.ntokens++] = match_token(best, dist);
        const LengthCode& lc = tables.length[best - MIN_MATCH];
        block.litlen[lc.sym]++;
        unsigned eb, ev;
        block.dist[dist_code(dist, &eb, &ev)]++;
        block.extra_bits += lc.extra_bits + eb;
        pos += best;
      } else {
        block.tokens[block.ntokens++] = p[0];
        block.litlen[p[0]]++;
        pos++;
      }
    }
    put_block(bits, block, in + start, pos - start, pos == n);
  }
  bits.align();
  if (bits.overflow) return 0;
  const uint32_t adler = libdeflate_adler32(1, in, n);
  uint8_t* p = bits.p;
  p[0] = (uint8_t)(adler >> 24);
  p[1] = (uint8_t)(adler >> 16);
  p[2] = (uint8_t)(adler >> 8);
  p[3] = (uint8_t)adler;
  return (size_t)(p + 4 - out);
}
