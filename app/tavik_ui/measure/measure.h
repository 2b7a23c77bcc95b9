#pragma once
#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/inherited.h"

#include <QSizeF>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

namespace tavik {

// Lays texts out off screen at the app's text scale and remembers the sizes, so row heights,
// label widths and list estimates are known before anything is laid out.
class Measure final {
 public:
  // The size cache is emptied (not aged) when it would grow past this many entries.
  static constexpr size_t kSizeCacheLimit = 512;

  Measure(ThemeDataRef theme, double textScaleFactor);
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;
  // A new measurer with empty caches, resolving the kit's styles in the theme of `context`.
  static std::shared_ptr<Measure> of(tk::BuildContext& context, double textScaleFactor);

  double textScaleFactor() const { return _scale; }
  // The size of `text` in `style` with at most `maxLines` lines, laid out without a width limit
  // (only line breaks in the text make more lines).
  QSizeF computeTextSize(const QString& text, const tk::TextStyle& style, std::optional<int> maxLines = std::nullopt);
  // One line of a type-ramp style, measured on "X".
  double textHeight(AppTextStyle style);
  double listTitleHeight(ListTextScale scale = ListTextScale::regular);
  double listSubtitleHeight(ListTextScale scale = ListTextScale::regular);
  // max(44, title line + 31).
  double listRowHeight(ListTextScale scale = ListTextScale::regular);
  // max(44, title line + subtitle line + 20).
  double listTwoLineRowHeight(ListTextScale scale = ListTextScale::regular);
  double cardHeaderHeight() { return textHeight(AppTextStyle::headline); }

  // Text layouts made so far, and entries in the size cache (what the caches save).
  int layoutCount() const { return _layouts; }
  size_t sizeCacheSize() const { return _sizes.size(); }

 private:
  struct Key {
    QString text;
    tk::TextStyle style;
    std::optional<int> maxLines;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  QSizeF layOut(const Key& key);
  ThemeDataRef _theme;
  double _scale;
  std::unordered_map<Key, QSizeF, KeyHash> _sizes;
  std::map<AppTextStyle, double> _heights;
  int _layouts = 0;
};
using MeasureRef = std::shared_ptr<Measure>;

// Hands one measurer to its subtree; dependants rebuild when it is another measurer object.
class MeasureScope final : public tk::InheritedWidget {
 public:
  MeasureScope(MeasureRef measure, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::InheritedWidget(std::move(child), std::move(key)), measure(std::move(measure)) {}
  MeasureRef measure;
  bool updateShouldNotify(const tk::InheritedWidget& old) const override {
    return static_cast<const MeasureScope&>(old).measure != measure;
  }
  // The nearest measurer. The app root always provides one; a subtree shown without it (a
  // test, the gallery) gets a shared measurer at text scale 1 for its theme.
  static Measure& of(tk::BuildContext& context) { return *refOf(context); }
  // The same measurer, shared.
  static MeasureRef refOf(tk::BuildContext& context);
};

// The list row height at `context`: the scope's measurer at the list text scale in effect.
double listRowHeightOf(tk::BuildContext& context);

}  // namespace tavik
