#pragma once

#include <QStringView>
#include <cstdint>

namespace ov {

// 64-bit FNV-1a over UTF-16 code units: each whole unit (0 to 65535) is folded in, not its bytes,
// so texts of Latin-1 characters hash as their one-byte encoding would.
inline constexpr std::uint64_t kFnv1aOffsetBasis = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t kFnv1aPrime = 0x100000001b3ULL;

inline std::uint64_t fnv1a64(QStringView text, std::uint64_t hash = kFnv1aOffsetBasis) {
  for (const QChar c : text) {
    hash ^= c.unicode();
    hash *= kFnv1aPrime;
  }
  return hash;
}

}  // namespace ov
