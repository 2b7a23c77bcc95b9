/*
 * Searches for a run of UTF-16 units by testing its first and last unit at each start, and the
 * middle only where both match. With SSE2, blocks of eight starts go first and the scalar loop
 * finishes the rest.
 */
#include "app/models/common/text_find.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ov {

namespace {

// Needs n of at least 2: for 1 the size would wrap to a huge count.
bool restMatches(const char16_t* at, const char16_t* needle, qsizetype n) {
  return std::memcmp(at + 1, needle + 1, size_t(n - 2) * sizeof(char16_t)) == 0;
}

bool scalarContains(const char16_t* text, qsizetype from, qsizetype m, const char16_t* needle, qsizetype n) {
  for (qsizetype i = from; i + n <= m; ++i) {
    if (text[i] != needle[0] || text[i + n - 1] != needle[n - 1]) continue;
    if (n <= 2 || restMatches(text + i, needle, n)) return true;
  }
  return false;
}

}  // namespace

bool containsUnits(QStringView haystack, QStringView needleView) {
  const qsizetype n = needleView.size();
  const qsizetype m = haystack.size();
  if (n == 0) return true;
  if (n > m) return false;
  const char16_t* text = haystack.utf16();
  const char16_t* needle = needleView.utf16();
  qsizetype i = 0;
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi16(short(needle[0]));
  const __m128i last = _mm_set1_epi16(short(needle[n - 1]));
  // Candidate starts i..i+7 need units up to i+7+n-1 < m.
  for (; i + 8 + n - 1 <= m; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + n - 1));
    // Each matching unit sets two bits: a match at unit 3 sets bits 6 and 7, so bit is 6 and bit /
    // 2 gives 3.
    unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, last))));
    while (mask) {
      const int bit = __builtin_ctz(mask);
      if (n <= 2 || restMatches(text + i + bit / 2, needle, n)) return true;
      mask &= ~(3u << bit);
    }
  }
#endif
  // Without SSE2, i is still 0 and this scans everything.
  return scalarContains(text, i, m, needle, n);
}

}  // namespace ov
