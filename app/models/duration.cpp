#include "app/models/duration.h"

namespace ov {

QString Duration::toText() const {
  qint64 us = value.count();
  const bool negative = us < 0;
  // Two's complement has one more negative value; count in unsigned to stay defined.
  quint64 abs = negative ? quint64(0) - quint64(us) : quint64(us);
  const quint64 fraction = abs % 1000000;
  abs /= 1000000;
  const quint64 seconds = abs % 60;
  abs /= 60;
  const quint64 minutes = abs % 60;
  const quint64 hours = abs / 60;
  return QStringLiteral("%1%2:%3:%4.%5")
      .arg(negative ? QStringLiteral("-") : QString())
      .arg(hours)
      .arg(minutes, 2, 10, QChar(u'0'))
      .arg(seconds, 2, 10, QChar(u'0'))
      .arg(fraction, 6, 10, QChar(u'0'));
}

}  // namespace ov
