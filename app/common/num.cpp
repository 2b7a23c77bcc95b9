/*
 * Turns numbers into short display text and layout widths into column counts. Byte counts pass
 * from traffic through fixed to toFixed1, which rounds before fixed trims. compact takes its own
 * path through one shared ICU formatter.
 */
#include "app/common/num.h"

#include <QLocale>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/common/json.h"
#include "app/common/yaml_writer.h"

namespace ov {

namespace {

const icu::number::LocalizedNumberFormatter& compactFormat() {
  // Built on the first call and then kept, so a later change of the default locale has no effect.
  static const icu::number::LocalizedNumberFormatter format =
      icu::number::NumberFormatter::withLocale(icu::Locale(QLocale().name().toUtf8().constData()))
          .notation(icu::number::Notation::compactShort());
  return format;
}

// Exactly one decimal, rounded to nearest with ties away from zero.
QString toFixed1(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  const double magnitude = std::fabs(value);
  // From 1e21 the exponent form is used, as the ECMAScript rules have it.
  if (magnitude >= 1e21) return fromUtf8(formatYamlDouble(value));
  // Negative zero gets no minus sign.
  const QString sign = std::signbit(value) && magnitude != 0 ? QStringLiteral("-") : QString();
  // A tie lies exactly between two tenths only when four times the value is an odd integer.
  const double quarters = magnitude * 4;
  // Ties are rounded up by hand because to_chars would round them to even: 0.25 gives quarters 1,
  // tenths 3 and "0.3", not "0.2".
  if (quarters < 9007199254740992.0 && std::floor(quarters) == quarters && std::fmod(quarters, 2) == 1) {
    const auto tenths = static_cast<qint64>(magnitude * 10 + 0.5);
    return sign + QString::number(tenths / 10) + u'.' + QString::number(tenths % 10);
  }
  // Below 1e21 there are at most 21 integer digits, a point and one decimal, so the buffer
  // suffices.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::fixed, 1);
  return sign + QString::fromLatin1(buf, r.ptr - buf);
}

}  // namespace

QString compact(qint64 value) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString text = compactFormat().formatInt(value, status).toString(status);
  // If ICU fails, the plain digits are shown.
  if (U_FAILURE(status)) return QString::number(value);
  return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

TrafficShow traffic(double bytes) {
  static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB"};
  double value = bytes;
  int index = 0;
  // 1536 becomes 1.5 with index 1, "KB"; the index limit keeps larger values in "TB".
  while (value >= 1024 && index < 4) {
    value /= 1024;
    ++index;
  }
  return {fixed(value), QString::fromLatin1(kUnits[index])};
}

QString fixed(double value) {
  QString text = toFixed1(value);
  // "NaN" and "Infinity" have no point and return unchanged.
  if (!text.contains(u'.')) return text;
  while (text.endsWith(u'0')) text.chop(1);
  // The loop stops at the point, so "10.0" becomes "10." and then "10".
  if (text.endsWith(u'.')) text.chop(1);
  return text;
}

int getProfilesColumns(double width, double cardWidth, double spacing) {
  // n cards have only n - 1 gaps, hence the extra spacing: width 620, cards 200 and spacing 10
  // give 630 / 210 = 3.
  const auto columns = static_cast<int>(std::floor((width + spacing) / (cardWidth + spacing)));
  return std::clamp(columns, 1, 3);
}

int getProxiesColumns(ProxiesLayout layout, double width) {
  // Width 600 gives 3, so tight 4 and loose 2; the minimum of 2 leaves loose at least one column.
  const int base = std::max(static_cast<int>(std::ceil(width / 250)), 2);
  switch (layout) {
    case ProxiesLayout::tight: return base + 1;
    case ProxiesLayout::loose: return base - 1;
    case ProxiesLayout::standard: break;
  }
  return base;
}

}  // namespace ov
