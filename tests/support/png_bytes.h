#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>

namespace ov::testing {

// A PNG of `size` filled with `fill`.
inline QByteArray pngBytes(QSize size, const QColor& fill) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(fill);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace ov::testing
