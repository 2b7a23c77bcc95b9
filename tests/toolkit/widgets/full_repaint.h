#pragma once
// The frame composited afresh from the whole layer tree: what a frame that repaints only its
// damage must equal.
#include "toolkit/widgets/view_tester.h"

#include <QImage>
#include <QPainter>

namespace tk {

inline QImage fullRepaint(ViewTester& tester) {
  QImage full(tester.render().size(), QImage::Format_ARGB32_Premultiplied);
  full.fill(Qt::transparent);
  QPainter p(&full);
  Compositor::composite(*tester.view().renderView().layer(), p, QRectF(full.rect()));
  return full;
}

}  // namespace tk
