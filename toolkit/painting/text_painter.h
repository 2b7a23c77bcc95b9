#pragma once
#include "toolkit/painting/rich_text_painter.h"

namespace tk {

// Lays out one run of plain text in one style: a span tree of a single span, with the
// wrapping, max lines, ellipsis, alignment, intrinsic widths and baselines of rich text.
class TextPainter final : public RichTextPainter {
 public:
  void setText(QString text);
  void setStyle(TextStyle style);
  const QString& text() const { return RichTextPainter::text().text; }
  const TextStyle& style() const { return baseStyle(); }
};

}  // namespace tk
