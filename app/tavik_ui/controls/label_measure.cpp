/*
 * Lays the text out with a temporary painter and returns its size; style, scale and line limit are
 * set before layout() so that the size reflects them.
 */
#include "app/tavik_ui/controls/label_measure.h"

#include "toolkit/painting/text_painter.h"
#include "toolkit/widgets/media_query.h"

namespace tavik {

QSizeF measureLabel(tk::BuildContext& context, const QString& text, const tk::TextStyle& style) {
  tk::TextPainter painter;
  painter.setText(text);
  painter.setStyle(style);
  painter.setTextScale(tk::MediaQuery::textScalerOf(context).factor);
  painter.setMaxLines(1);
  painter.layout();
  return painter.size();
}

}  // namespace tavik
