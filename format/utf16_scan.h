// Block-at-a-time scans over little-endian UTF-16 bytes: the configuration's
// string table is tens of megabytes of such text, read once at start-up, and
// one pass per text finds its terminator and what its line breaks need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tformat {

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Units below this are "control" units for the scans: NUL, CR and LF are all
// below it, so one comparison per lane finds any of them.
inline constexpr uint16_t kControlUnitLimit = 0x0E;

// Whether any 16-bit lane of `word` is below `limit` (four lanes in 64 bits,
// limit at most 0x8000). Exact as a yes/no answer.
inline bool HasUnitBelow16(uint64_t word, uint16_t limit) {
  constexpr uint64_t kOnes = 0x0001000100010001ull;
  constexpr uint64_t kHighs = 0x8000800080008000ull;
  return ((word - kOnes * limit) & ~word & kHighs) != 0;
}

// Offset (even, from `p`) of the first unit below kControlUnitLimit in `size`
// bytes, or the largest even offset not above `size` when there is none.
inline size_t FindControlUnit(const uint8_t* p, size_t size) {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
#if defined(__SSE2__)
    // A lane saturates to zero exactly when it is below the limit.
    const __m128i limit = _mm_set1_epi16(kControlUnitLimit - 1);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 32 <= size; i += 32) {
      const __m128i a = _mm_subs_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), limit);
      const __m128i b = _mm_subs_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16)), limit);
      const uint32_t hits = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(a, zero))) |
                            uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(b, zero))) << 16;
      if (hits) return i + size_t(std::countr_zero(hits));
    }
#endif
    while (i + 8 <= size && !HasUnitBelow16(Load64(p + i), kControlUnitLimit)) i += 8;
  }
  while (i + 2 <= size && (p[i + 1] != 0 || p[i] >= kControlUnitLimit)) i += 2;
  return i + 2 <= size ? i : size & ~size_t(1);
}

// What a text's line breaks need to become CR LF pairs throughout.
enum class LineBreakFix : uint8_t {
  None,       // no break, or only CR LF pairs
  SwapPairs,  // also LF CR pairs: swapped in place
  Rebuild,    // a lone CR or LF: the text grows
};

struct Z16Scan {
  size_t end = 0;  // offset of the terminator, or the last even offset without one
  LineBreakFix fix = LineBreakFix::None;
};

inline char16_t UnitAt(const uint8_t* p) { return char16_t(p[0] | p[1] << 8); }

// Whole blocks of 16 units at `p` that hold no terminator and whose breaks
// are all CR LF pairs (most texts of a string table) need no unit-by-unit
// look: returns the offset where the exact scan must go on, never inside a
// pair.
inline size_t SkipPlainBlocks(const uint8_t* p, size_t size) {
  size_t i = 0;
#if defined(__SSE2__)
  if constexpr (std::endian::native == std::endian::little) {
    const __m128i nul = _mm_setzero_si128(), cr = _mm_set1_epi16(0x0D), lf = _mm_set1_epi16(0x0A);
    uint32_t carry = 0;  // bits 0-1 set: the block before ended with a CR, its LF comes first
    for (; i + 32 <= size; i += 32) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
      // Two mask bits a unit, unit k at bits 2k and 2k+1.
      auto units = [&](__m128i v) {
        return uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(a, v))) |
               uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi16(b, v))) << 16;
      };
      const uint32_t crs = units(cr);
      if (units(nul) != 0 || units(lf) != ((crs << 2) | carry)) break;
      carry = crs >> 30;
    }
    if (carry) i -= 2;  // go on at the CR whose LF was not seen yet
  }
#endif
  (void)p, (void)size;
  return i;
}

// Finds the terminator of the UTF-16 text at `p` and classifies its breaks,
// pairing them from the left as the normalisation does.
inline Z16Scan ScanZ16(const uint8_t* p, size_t size) {
  Z16Scan scan;
  size_t i = SkipPlainBlocks(p, size);
  for (;;) {
    i += FindControlUnit(p + i, size - i);
    if (i + 2 > size) break;
    const char16_t c = UnitAt(p + i);
    if (c == 0) break;
    i += 2;
    if (c != u'\r' && c != u'\n') continue;
    const char16_t next = i + 2 <= size ? UnitAt(p + i) : u'\0';
    if (c == u'\r' && next == u'\n') {
      i += 2;
    } else if (c == u'\n' && next == u'\r') {
      i += 2;
      if (scan.fix == LineBreakFix::None) scan.fix = LineBreakFix::SwapPairs;
    } else {
      scan.fix = LineBreakFix::Rebuild;
    }
  }
  scan.end = i;
  return scan;
}

// Whether `units` UTF-16 code units hold a CR or an LF.
inline bool HasLineBreak(const char16_t* text, size_t units) {
  for (size_t i = 0; i < units; ++i)
    if (text[i] == u'\r' || text[i] == u'\n') return true;
  return false;
}

}  // namespace tformat
