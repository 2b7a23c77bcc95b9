/*
 * Keeps the paragraph to a single span, and lets equal text through without touching the base
 * class.
 */
#include "toolkit/rendering/paragraph.h"

namespace tk {

RenderParagraph::RenderParagraph(QString text, TextStyle style) {
  _painter.setText(TextSpan(std::move(text)));
  _painter.setBaseStyle(std::move(style));
}

void RenderParagraph::setText(const QString& t) {
  if (t == text()) return;
  RenderRichParagraph::setText(TextSpan(t));
}

}  // namespace tk
