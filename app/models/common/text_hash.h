#pragma once

// Hashes of texts for the models.
//
// TextHash keys the hash tables of the hot paths (rule lists, group graphs): QHash's string hash
// costs far more per key than the standard library's, which these tables use instead; they also
// find QStringView keys without building a QString. Its values live only in memory.
//
// fnv1a64 is a fixed function of the UTF-16 code units, the same whatever the standard library,
// for values that are kept and compared (rule tables, connection ids).

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ov {

struct TextHash {
  using is_transparent = void;
  size_t operator()(QStringView v) const noexcept {
    return std::hash<std::u16string_view>{}(std::u16string_view(v.utf16(), size_t(v.size())));
  }
  size_t operator()(const QString& s) const noexcept { return (*this)(QStringView(s)); }
};

template <class V>
using TextMap = std::unordered_map<QString, V, TextHash, std::equal_to<>>;
using TextSet = std::unordered_set<QString, TextHash, std::equal_to<>>;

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
