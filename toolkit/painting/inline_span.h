#pragma once
#include "toolkit/painting/text_painter.h"

#include <QString>
#include <vector>

namespace tk {

// A run of text with a style applied over its parent's; children follow the span's own text.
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

// The span tree as plain text and runs in text order; empty spans give no run, neighbouring
// runs of equal style are joined.
struct FlatText {
  QString text;
  std::vector<StyledRun> runs;
};
FlatText flatten(const TextSpan& root, const TextStyle& base = {});

}  // namespace tk
