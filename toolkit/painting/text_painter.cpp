/*
 * Plain text becomes a one-span tree, so RichTextPainter does all the layout.
 */
#include "toolkit/painting/text_painter.h"

namespace tk {

void TextPainter::setText(QString text) { RichTextPainter::setText(TextSpan(std::move(text))); }

void TextPainter::setStyle(TextStyle style) { setBaseStyle(std::move(style)); }

}  // namespace tk
