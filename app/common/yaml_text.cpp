/*
 * Converts text between UTF-8 and UTF-16, checks and repairs UTF-8, and decides whether a map key
 * can be written without quotes. The loops handle ASCII themselves and hand other UTF-8 sequences
 * to decodeUtf8, then advance by the length it reports, which is at least 1, so they always end. A
 * surrogate encoded as three bytes passes through decodeUtf8 as a code point, and each caller
 * decides what to do with it: keep it as a code unit, refuse it or replace it. Nothing is shared
 * between calls but constant tables.
 */
#include "app/common/yaml_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ov::detail {

// A bad sequence gives length 1 however many bytes it seemed to have, so the caller tries again at
// the very next byte and loses no valid character after it. Example: E2 82 AC gives 0x2000 | 0x80
// | 0x2C = U+20AC.
Decoded decodeUtf8(const char* p, const char* end) {
  const auto b0 = static_cast<uint8_t>(p[0]);
  if (b0 < 0x80) return {b0, 1};
  // Gives the six payload bits of byte i, or -1 when the text ends before it or it is no
  // continuation byte.
  auto cont = [&](int i) -> int {
    if (p + i >= end) return -1;
    const auto b = static_cast<uint8_t>(p[i]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  // C0 and C1 are left out because they could only encode ASCII in an overlong way.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    const int c1 = cont(1);
    if (c1 < 0) return {-1, 1};
    return {((b0 & 0x1F) << 6) | c1, 2};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    const int c1 = cont(1);
    // After E0, a second byte with a payload below 0x20 would encode a value under 0x800, which is
    // overlong. ED A0 to ED BF, the surrogates, are let through on purpose.
    if (c1 < 0 || (b0 == 0xE0 && c1 < 0x20)) return {-1, 1};
    const int c2 = cont(2);
    if (c2 < 0) return {-1, 1};
    return {((b0 & 0x0F) << 12) | (c1 << 6) | c2, 3};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    const int c1 = cont(1);
    // F0 with a payload below 0x10 would be overlong (under 0x10000); F4 with 0x10 or more would
    // pass U+10FFFF.
    if (c1 < 0 || (b0 == 0xF0 && c1 < 0x10) || (b0 == 0xF4 && c1 >= 0x10)) return {-1, 1};
    const int c2 = cont(2);
    const int c3 = cont(3);
    if (c2 < 0 || c3 < 0) return {-1, 1};
    return {((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3, 4};
  }
  return {-1, 1};
}

bool anyNeedsEscape(std::string_view s) {
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    const auto b = static_cast<uint8_t>(*p);
    if (b < 0x80) {
      if (needsEscape(b)) return true;
      ++p;
      continue;
    }
    const Decoded d = decodeUtf8(p, end);
    // The test for a negative cp must stay: cast to char32_t, -1 becomes 0xFFFFFFFF, which
    // needsEscape does not flag.
    if (d.cp < 0 || needsEscape(static_cast<char32_t>(d.cp))) return true;
    p += d.len;
  }
  return false;
}

namespace {

// Characters that may not begin an unquoted key. The table covers ASCII only, so an index must be
// checked to be below 128 first.
constexpr std::array<bool, 128> makeBadFirst() {
  std::array<bool, 128> t{};
  for (char c : std::string_view("-?:,[]{}#&*!|>'%@`\"")) t[static_cast<uint8_t>(c)] = true;
  return t;
}
constexpr auto kBadFirst = makeBadFirst();

// Holds more words than resolveBool knows, such as "yes" and "off", which YAML 1.1 readers take
// for booleans. A new word longer than five letters needs the size test raised. The shortcut in
// the writer's writeKey also relies on reserved words being at most five letters and starting with
// y, n, t, f or o.
bool isReservedWord(std::string_view s) {
  static constexpr std::string_view kWords[] = {
      "~",    "null", "Null", "NULL", "y",    "Y",     "yes",   "Yes",   "YES", "n",  "N",  "no", "No", "NO",
      "true", "True", "TRUE", "false", "False", "FALSE", "on",   "On",    "ON",  "off", "Off", "OFF", "="};
  if (s.size() > 5) return false;
  for (auto w : kWords) {
    if (w == s) return true;
  }
  return false;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Scans all code points for characters that are bad anywhere, then checks the first and last one,
// then refuses whole keys that a reader would take for something else. In doubt it answers false,
// which costs only a pair of quotes.
bool isPlainKey(std::string_view key) {
  if (key.empty()) return false;
  const char* p = key.data();
  const char* end = p + key.size();
  char32_t first = 0;
  char32_t last = 0;
  bool prevSpace = false;
  bool isFirst = true;
  while (p < end) {
    char32_t cp;
    const auto b = static_cast<uint8_t>(*p);
    if (b < 0x80) {
      cp = b;
      ++p;
    } else {
      const Decoded d = decodeUtf8(p, end);
      if (d.cp < 0) return false;
      cp = static_cast<char32_t>(d.cp);
      p += d.len;
    }
    if (needsEscape(cp) || cp == '\t' || cp == '\n') return false;
    // A "#" after a blank would start a comment, and a ":" before a space would end the key early.
    // "a#b" and "a:b" stay plain.
    if (cp == '#' && prevSpace) return false;
    if (cp == ' ' && last == ':' && !isFirst) return false;
    if (isFirst) {
      first = cp;
      isFirst = false;
    }
    prevSpace = isJsWhitespace(cp);
    last = cp;
  }
  if (isJsWhitespace(first) || (first < 128 && kBadFirst[first])) return false;
  // A reader would strip trailing blanks, and the writer puts its own ":" straight after the key.
  if (isJsWhitespace(last) || last == ':') return false;
  if (isReservedWord(key)) return false;
  // Plain, "<<" is a merge key to readers.
  if (key == "<<") return false;
  // Number-like: an optional sign, an optional point, then a digit.
  size_t i = 0;
  // Only the start is examined, so "1st" and "+.5" are quoted too, while "v1" is not. The key is
  // known not to be empty here.
  if (key[i] == '+' || key[i] == '-') ++i;
  if (i < key.size() && key[i] == '.') ++i;
  if (i < key.size() && isDigit(key[i])) return false;
  std::string_view rest = key;
  if (rest.front() == '+' || rest.front() == '-') rest.remove_prefix(1);
  if (rest == ".inf" || rest == ".Inf" || rest == ".INF") return false;
  if (key == ".nan" || key == ".NaN" || key == ".NAN") return false;
  return true;
}

// "...a" is no marker, "... a" is. isPlainKey already refuses a leading "-", so for the writer it
// is the "..." forms that matter.
bool looksLikeDocumentMarker(std::string_view key) {
  if (key.size() < 3) return false;
  const std::string_view head = key.substr(0, 3);
  if (head != "---" && head != "...") return false;
  return key.size() == 3 || key[3] == ' ' || key[3] == '\t';
}

std::string utf16ToUtf8(const QString& s, bool keepLoneSurrogates) {
  // At most three bytes a code unit; written through a pointer, then cut to size.
  std::string out(static_cast<size_t>(s.size()) * 3, '\0');
  char* dst = out.data();
  const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
  const char16_t* end = p + s.size();
  while (p < end) {
#if defined(__SSE2__)
    // ASCII, 8 code units at a time: narrow each to one byte.
    while (end - p >= 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // The mask keeps bits 7 to 15 of each unit. All eight must be zero for the result to be
      // 0xFFFF; otherwise the code below takes one unit and the outer loop tries blocks again.
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))),
                                            _mm_setzero_si128())) != 0xFFFF) {
        break;
      }
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_packus_epi16(units, units));
      p += 8;
      dst += 8;
    }
    // The block loop may stop exactly at the end, where reading one more unit would go past the
    // text.
    if (p >= end) break;
#endif
    char32_t c = *p++;
    if (c < 0x80) {
      *dst++ = static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && p < end && *p >= 0xDC00 && *p <= 0xDFFF) {
        // Example: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. Such a pair takes four
        // bytes, within the six reserved for its two units.
        c = 0x10000 + ((c - 0xD800) << 10) + (*p - 0xDC00);
        ++p;
      } else if (!keepLoneSurrogates) {
        c = 0xFFFD;
      }
    }
    if (c < 0x800) {
      *dst++ = static_cast<char>(0xC0 | (c >> 6));
      *dst++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *dst++ = static_cast<char>(0xE0 | (c >> 12));
      *dst++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *dst++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *dst++ = static_cast<char>(0xF0 | (c >> 18));
      *dst++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *dst++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *dst++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out.resize(static_cast<size_t>(dst - out.data()));
  return out;
}

// s must not begin or end inside a character: the halves of a sequence split over two calls would
// each become U+FFFD. The writer keeps to this by flushing only between entries and elements or at
// the end.
void appendUtf8AsUtf16(QString& out, std::string_view s) {
  // Never more code units than bytes. Grown geometrically, so that appending chunk by chunk
  // reallocates only a few times.
  const qsizetype oldSize = out.size();
  const qsizetype needed = oldSize + static_cast<qsizetype>(s.size());
  if (out.capacity() < needed) out.reserve(std::max(needed, out.capacity() * 2));
  out.resize(needed);
  // Both pointers are taken after the resize, which may move the buffer.
  char16_t* dst = reinterpret_cast<char16_t*>(out.data()) + oldSize;
  char16_t* const start = reinterpret_cast<char16_t*>(out.data());
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
#if defined(__SSE2__)
    // ASCII, 16 bytes at a time: widen each byte to one code unit.
    while (end - p >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      // A set top bit in one of the 16 bytes means non-ASCII, which is left to the code below.
      if (_mm_movemask_epi8(bytes) != 0) break;
      const __m128i zero = _mm_setzero_si128();
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(bytes, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), _mm_unpackhi_epi8(bytes, zero));
      p += 16;
      dst += 16;
    }
    if (p >= end) break;
#endif
    const auto b = static_cast<uint8_t>(*p);
    if (b < 0x80) {
      *dst++ = b;
      ++p;
      continue;
    }
    const Decoded d = decodeUtf8(p, end);
    if (d.cp < 0) {
      *dst++ = 0xFFFD;
    } else if (d.cp < 0x10000) {
      *dst++ = static_cast<char16_t>(d.cp);
    } else {
      *dst++ = static_cast<char16_t>(0xD800 + ((d.cp - 0x10000) >> 10));
      *dst++ = static_cast<char16_t>(0xDC00 + ((d.cp - 0x10000) & 0x3FF));
    }
    p += d.len;
  }
  // start is the beginning of the whole string, so the difference already includes the old
  // content.
  out.truncate(static_cast<qsizetype>(dst - start));
}

QString utf8ToUtf16(std::string_view s) {
  QString out;
  appendUtf8AsUtf16(out, s);
  return out;
}

bool isValidUtf8(std::string_view s, size_t* badOffset) {
  const char* begin = s.data();
  const char* p = begin;
  const char* end = p + s.size();
  while (p < end) {
    if (static_cast<uint8_t>(*p) < 0x80) {
      ++p;
      continue;
    }
    const Decoded d = decodeUtf8(p, end);
    // decodeUtf8 accepts encoded surrogates, so they must be refused separately. For a sequence
    // cut short, the offset is that of its lead byte. On success *badOffset is left untouched.
    if (d.cp < 0 || (d.cp >= 0xD800 && d.cp <= 0xDFFF)) {
      if (badOffset) *badOffset = static_cast<size_t>(p - begin);
      return false;
    }
    p += d.len;
  }
  return true;
}

// Must replace and join exactly as writeDoubleQuoted does, because the writer compares these
// results to find keys that would become equal.
std::string repairUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const char* p = s.data();
  const char* end = p + s.size();
  while (p < end) {
    if (static_cast<uint8_t>(*p) < 0x80) {
      out += *p++;
      continue;
    }
    const Decoded d = decodeUtf8(p, end);
    if (d.cp >= 0xD800 && d.cp <= 0xDBFF) {
      // decodeUtf8 reads its first byte unchecked, so it may not be called at the end. Example: ED
      // A0 BD ED B8 80 is D83D DE00 and is joined to U+1F600.
      const Decoded next = p + d.len < end ? decodeUtf8(p + d.len, end) : Decoded{-1, 0};
      if (next.cp >= 0xDC00 && next.cp <= 0xDFFF) {
        appendUtf8(out, 0x10000 + ((static_cast<char32_t>(d.cp) - 0xD800) << 10) + (static_cast<char32_t>(next.cp) - 0xDC00));
        p += d.len + next.len;
        continue;
      }
    }
    // A lone surrogate form gives one U+FFFD for its three bytes, while bad bytes give one each.
    if (d.cp < 0 || (d.cp >= 0xD800 && d.cp <= 0xDFFF)) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(p, static_cast<size_t>(d.len));
    }
    p += d.len;
  }
  return out;
}

// Only a line feed ends a line. An offset past the end counts as the end. Each call scans from the
// start of the text.
std::pair<int, int> lineAndColumn(std::string_view s, size_t offset) {
  int line = 1;
  size_t lineStart = 0;
  for (size_t i = 0; i < offset && i < s.size(); ++i) {
    if (s[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  }
  int column = 1;
  for (size_t i = lineStart; i < offset && i < s.size(); ++i) {
    if ((static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) ++column;
  }
  return {line, column};
}

}  // namespace ov::detail
