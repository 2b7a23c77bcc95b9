#pragma once
#include "toolkit/foundation/small_object_pool.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>
#include <vector>

namespace tk {

struct TextStyle {
  std::optional<QColor> color;
  std::optional<double> fontSize;
  std::optional<int> fontWeight;  // 100..900
  std::optional<QString> fontFamily;
  std::optional<bool> italic;
  std::optional<double> letterSpacing;
  // Line height as a multiple of the font size.
  std::optional<double> height;
  std::optional<bool> tabularFigures;

  // `other`'s set fields win.
  TextStyle merge(const TextStyle& other) const;
  QColor resolvedColor() const { return color.value_or(QColor(0, 0, 0)); }
  double resolvedFontSize() const { return fontSize.value_or(14.0); }
  QFont toFont(double textScale = 1.0) const;
  bool operator==(const TextStyle&) const = default;
};

enum class TextAlign { left, right, center, justify, start, end };
enum class TextOverflow { clip, ellipsis, fade, visible };

// A run of text with a style applied over its parent's; children follow the span's own text.
// A plain text is a span without children.
struct TextSpan {
  QString text;
  std::optional<TextStyle> style;
  std::vector<TextSpan> children;

  TextSpan() = default;
  explicit TextSpan(QString text, std::optional<TextStyle> style = std::nullopt, std::vector<TextSpan> children = {})
      : text(std::move(text)), style(std::move(style)), children(std::move(children)) {}
  bool operator==(const TextSpan& o) const;
  QString toPlainText() const;
};

// A stretch of the flattened text with its resolved style. Offsets are UTF-16 code units.
struct StyledRun {
  int start = 0, length = 0;
  TextStyle style;
  bool operator==(const StyledRun&) const = default;
};

// Most texts have one run; their lists come from the thread's small-object pool.
using StyledRuns = std::vector<StyledRun, PoolAllocator<StyledRun>>;

// The span tree as plain text and runs in text order; empty spans give no run, neighbouring
// runs of equal style are joined.
struct FlatText {
  QString text;
  StyledRuns runs;
};
FlatText flatten(const TextSpan& root, const TextStyle& base = {});

}  // namespace tk
