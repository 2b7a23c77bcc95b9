#include "app/models/subscription_info.h"

#include "app/common/string.h"

#include <QHash>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace ov {

namespace {

// Optional sign, then decimal digits or "0x" and hexadecimal digits, within 64 bits.
std::optional<qint64> parseInteger(const QString& text) {
  QStringView s(text);
  bool negative = false;
  if (!s.isEmpty() && (s.front() == u'+' || s.front() == u'-')) {
    negative = s.front() == u'-';
    s = s.mid(1);
  }
  int base = 10;
  if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
    base = 16;
    s = s.mid(2);
  }
  if (s.isEmpty()) return std::nullopt;
  std::string digits;
  for (const QChar c : s) {
    const char16_t u = c.unicode();
    const bool ok = base == 10 ? (u >= u'0' && u <= u'9')
                               : ((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') ||
                                  (u >= u'A' && u <= u'F'));
    if (!ok) return std::nullopt;
    digits += char(u);
  }
  if (negative) digits.insert(digits.begin(), '-');
  qint64 value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A decimal floating-point literal: [sign] digits [. digits] [e [sign] digits], or with the
// digits only after the point. Finite values only, truncated toward zero, clamped to 64 bits.
std::optional<qint64> parseDecimal(const QString& text) {
  const QByteArray latin = text.toLatin1();
  if (latin.size() != text.size()) return std::nullopt;
  qsizetype i = 0;
  const qsizetype n = latin.size();
  if (i < n && (latin[i] == '+' || latin[i] == '-')) ++i;
  qsizetype intDigits = 0, fracDigits = 0;
  while (i < n && std::isdigit(uchar(latin[i]))) ++i, ++intDigits;
  if (i < n && latin[i] == '.') {
    ++i;
    while (i < n && std::isdigit(uchar(latin[i]))) ++i, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return std::nullopt;
  if (i < n && (latin[i] == 'e' || latin[i] == 'E')) {
    ++i;
    if (i < n && (latin[i] == '+' || latin[i] == '-')) ++i;
    qsizetype expDigits = 0;
    while (i < n && std::isdigit(uchar(latin[i]))) ++i, ++expDigits;
    if (expDigits == 0) return std::nullopt;
  }
  if (i != n) return std::nullopt;
  // from_chars takes no leading "+" and reads independently of the C locale.
  const char* first = latin.constData();
  if (*first == '+') ++first;
  double d = 0;
  const auto [end, ec] = std::from_chars(first, latin.constData() + n, d);
  // Out of range: too small for a double counts as 0, too large is infinite and counts not.
  if (ec == std::errc::result_out_of_range) {
    const bool tiny = latin.contains("e-") || latin.contains("E-") || intDigits == 0 ||
                      latin.mid(latin.startsWith('+') || latin.startsWith('-') ? 1 : 0, intDigits)
                              .count('0') == intDigits;
    if (tiny) return 0;
    return std::nullopt;
  }
  if (ec != std::errc() || end != latin.constData() + n || !std::isfinite(d)) return std::nullopt;
  const double t = std::trunc(d);
  if (t >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
  if (t <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
  return qint64(t);
}

}  // namespace

SubscriptionInfo SubscriptionInfo::formHString(const std::optional<QString>& header) {
  if (!header) return {};
  QHash<QString, qint64> values;
  for (const QString& piece : header->split(u';')) {
    const qsizetype eq = piece.indexOf(u'=');
    if (eq < 0) continue;
    const QString rawValue = trimWhitespace(QStringView(piece).mid(eq + 1));
    std::optional<qint64> value = parseInteger(rawValue);
    if (!value) value = parseDecimal(rawValue);
    if (!value) continue;
    values.insert(trimWhitespace(QStringView(piece).left(eq)).toLower(), *value);
  }
  SubscriptionInfo info;
  info.upload = values.value(QStringLiteral("upload"), 0);
  info.download = values.value(QStringLiteral("download"), 0);
  info.total = values.value(QStringLiteral("total"), 0);
  info.expire = values.value(QStringLiteral("expire"), 0);
  return info;
}

std::optional<double> SubscriptionInfo::usage() const {
  if (total < 1) return std::nullopt;
  const double used = double(upload) + double(download);
  return std::clamp(used / double(total), 0.0, 1.0);
}

std::optional<DateTime> SubscriptionInfo::expireDate() const {
  if (expire < 1) return std::nullopt;
  // Seconds beyond what milliseconds can hold in 64 bits are no real date.
  if (expire > std::numeric_limits<qint64>::max() / 1000000) return std::nullopt;
  return DateTime::fromMillisecondsSinceEpoch(expire * 1000);
}

}  // namespace ov
