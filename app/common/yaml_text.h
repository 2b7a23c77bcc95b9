#pragma once

// Character rules shared by the YAML writer and the plain YAML reader. Internal to those two.

#include <QString>

#include <string>
#include <string_view>
#include <utility>

namespace ov::detail {

struct Decoded {
  int cp;   // the code point; encoded surrogates give 0xD800..0xDFFF; -1 for a bad byte
  int len;  // bytes taken, at least 1
};

// Decodes one UTF-8 sequence at p (p < end). Surrogates encoded as three bytes are accepted and
// returned as such, so that UTF-16 texts with lone surrogates survive the trip to UTF-8.
Decoded decodeUtf8(const char* p, const char* end);

// Appends the UTF-8 form of one code point (surrogates too, as three bytes) to a std::string or
// any buffer with += of a char.
template <class Buffer>
inline void appendUtf8(Buffer& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Code points that YAML output must escape: C0 controls but tab and line feed, DEL and the C1
// controls, the line and paragraph separators, surrogates, U+FEFF, U+FFFE and U+FFFF.
constexpr bool needsEscape(char32_t cp) {
  return (cp < 0x20 && cp != '\t' && cp != '\n') || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 ||
         cp == 0x2029 || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF;
}

// True when some code point of s needs escaping or s is not valid UTF-8.
bool anyNeedsEscape(std::string_view s);

// Whitespace as ECMAScript regular expressions define \s.
constexpr bool isJsWhitespace(char32_t cp) {
  return cp == 0x09 || cp == 0x0A || cp == 0x0B || cp == 0x0C || cp == 0x0D || cp == 0x20 || cp == 0xA0 ||
         cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
         cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

// A text key that reads back as the same text when written without quotes.
bool isPlainKey(std::string_view key);

// "---" or "..." alone or followed by a blank: at the left margin it starts or ends a document.
bool looksLikeDocumentMarker(std::string_view key);

// UTF-16 to UTF-8. Lone surrogates become U+FFFD, or with keepLoneSurrogates their three-byte
// forms, which the writer recognises and replaces itself.
std::string utf16ToUtf8(const QString& s, bool keepLoneSurrogates);

// UTF-8 to UTF-16, keeping every code point (a leading U+FEFF too, which QString::fromUtf8
// drops). A bad byte becomes U+FFFD; a three-byte surrogate form becomes that code unit.
QString utf8ToUtf16(std::string_view s);
void appendUtf8AsUtf16(QString& out, std::string_view s);

// True when s is valid UTF-8 (no encoded surrogates); on false, *badOffset is the first bad byte.
bool isValidUtf8(std::string_view s, size_t* badOffset = nullptr);

// What a reader gets back from s once written: every bad byte and every lone surrogate form is
// U+FFFD, a pair of surrogate forms is its one character.
std::string repairUtf8(std::string_view s);

// The 1-based line and column (in code points) of the byte at offset in s.
std::pair<int, int> lineAndColumn(std::string_view s, size_t offset);

}  // namespace ov::detail
