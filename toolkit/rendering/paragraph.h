#pragma once
#include "toolkit/rendering/rich_paragraph.h"

namespace tk {

// One run of styled text: a rich paragraph of a single span. Wraps, truncates to max lines
// with an ellipsis or clip, reports intrinsic widths and its baseline.
class RenderParagraph final : public RenderRichParagraph {
 public:
  explicit RenderParagraph(QString text = {}, TextStyle style = {});
  void setText(const QString& t);
  void setStyle(const TextStyle& s) { setBaseStyle(s); }
  const QString& text() const { return _painter.text().text; }
  const TextStyle& style() const { return _painter.baseStyle(); }
  QString debugName() const override { return QStringLiteral("RenderParagraph"); }
};

}  // namespace tk
