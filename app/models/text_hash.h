#pragma once

// Hash tables keyed by texts for the models' hot paths (rule lists, group graphs). QHash's string
// hash costs far more per key than the standard library's, which these tables use instead; they
// also find QStringView keys without building a QString.

#include <QString>
#include <QStringView>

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

}  // namespace ov
