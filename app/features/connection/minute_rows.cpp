#include "app/features/connection/minute_rows.h"

namespace ov {

namespace {
QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }
}  // namespace

QString recordMinuteLabel(qint64 minute, const DateTime& now) {
  const DateTime at = DateTime::fromMicrosecondsSinceEpoch(minute * 60'000'000, false);
  const DateTime today = now.toLocal();
  const QString time = two(at.hour()) + u':' + two(at.minute());
  if (at.year() == today.year() && at.month() == today.month() && at.day() == today.day()) return time;
  return two(at.month()) + u'-' + two(at.day()) + u' ' + time;
}

}  // namespace ov
