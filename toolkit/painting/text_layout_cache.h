#pragma once
#include "toolkit/painting/rich_text_painter.h"

#include <QCache>
#include <QFont>
#include <QFontMetricsF>
#include <memory>
#include <optional>

namespace tk {

// Everything a text layout depends on: the span tree's content, the settings and the
// constraints. Two equal keys lay out to the same lines.
struct TextLayoutKey {
  TextSpan text;
  TextLayoutSettings settings;
  double minWidth = 0, maxWidth = 0;
  bool operator==(const TextLayoutKey&) const = default;
};
size_t qHash(const TextLayoutKey& key, size_t seed = 0);

// A resolved font with its metrics; copies share the font's engine, so shaping with them
// skips the font lookup.
struct ResolvedFont {
  QFont font;
  std::shared_ptr<QFontMetricsF> metrics;
};

// Shaped text kept across frames: a rebuilt paragraph with the same spans, styles, width and
// scale reuses the laid-out lines instead of shaping again. One per thread (layout runs on
// the UI thread); dropped whole when the installed fonts change.
class TextLayoutCache final {
 public:
  static TextLayoutCache& instance();

  // Null when the key has not been laid out (or was evicted).
  std::shared_ptr<const ShapedText> find(const TextLayoutKey& key);
  void insert(const TextLayoutKey& key, std::shared_ptr<const ShapedText> shaped);
  // The font for `style` at `textScale`, resolved once.
  ResolvedFont font(const TextStyle& style, double textScale);

  void clear();
  // Most layouts kept (least recently used go first).
  void setCapacity(qsizetype layouts);
  qsizetype size() const { return _layouts.size(); }
  qsizetype hits() const { return _hits; }
  qsizetype misses() const { return _misses; }

 private:
  TextLayoutCache();
  struct FontKey {
    std::optional<QString> family;
    double size = 0;
    int weight = 400;
    bool italic = false;
    std::optional<double> letterSpacing;
    double scale = 1.0;
    bool operator==(const FontKey&) const = default;
  };
  friend size_t qHash(const FontKey& key, size_t seed);

  QCache<TextLayoutKey, std::shared_ptr<const ShapedText>> _layouts;
  QCache<FontKey, ResolvedFont> _fonts;
  qsizetype _hits = 0, _misses = 0;
};

}  // namespace tk
