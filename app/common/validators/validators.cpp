/*
 * Judges text by cutting it into parts and holding these against patterns, numeric limits and the
 * address helpers of cidr.h. The checks build on each other: a listen address is split into a host
 * and a port that are judged separately, and an IP matcher without a known prefix falls through to
 * the CIDR check. Only the compiled patterns are kept between calls.
 */
#include "app/common/validators/validators.h"

#include <QRegularExpression>

#include "app/common/cidr.h"

namespace ov {
namespace {

QString textOf(const std::optional<QString>& value) { return value.value_or(QString()); }

bool isPort(const QString& text) {
  // Refuses signs, which toInt() would take ("+80"); at most five digits cannot overflow an int.
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
  if (!digits.match(text).hasMatch()) return false;
  const int port = text.toInt();
  return port >= 1 && port <= 65535;
}

}  // namespace

bool isIpv6Text(const QString& text) {
  for (const QChar c : text) {
    if (c.isSpace()) return false;
  }
  return text.contains(u':') && ipAddressWidth(text) == 128;
}

bool isHostText(const QString& text) {
  if (text.contains(u':')) return isIpv6Text(text);
  if (text.isEmpty() || text.size() > 253) return false;
  // The end characters may not be hyphens, and 1 + 61 + 1 gives the limit of 63. An empty label
  // fails, so "a..b" is refused.
  static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?$"));
  const QStringList labels = text.split(u'.');
  for (const QString& part : labels) {
    if (!label.match(part).hasMatch()) return false;
  }
  return true;
}

ValidationResult validatePortRange(const std::optional<QString>& value, const AppLocalizations& messages) {
  static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,5})(?:-([0-9]{1,5}))?$"));
  const QRegularExpressionMatch match = pattern.match(textOf(value));
  if (!match.hasMatch()) return messages.invalidPortRangeContent();
  for (int group = 1; group <= 2; ++group) {
    const QString number = match.captured(group);
    // Group 2 is empty for a single port. "70000" matches the pattern and fails here.
    if (!number.isEmpty() && number.toInt() > 65535) return messages.invalidPortRangeContent();
  }
  return std::nullopt;
}

ValidationResult validateCidr(const std::optional<QString>& value, const AppLocalizations& messages) {
  if (isCidr(textOf(value))) return std::nullopt;
  return messages.invalidCidrContent();
}

ValidationResult validateListenAddress(const std::optional<QString>& value, const AppLocalizations& messages) {
  const QString text = textOf(value);
  const qsizetype colon = text.lastIndexOf(u':');
  if (colon < 0) return messages.invalidListenContent();
  const QString host = text.left(colon);
  const QString port = text.mid(colon + 1);
  // Stays false for an unbracketed IPv6 host: "::1:80" splits into "::1" and "80", and no branch
  // below takes that host.
  bool hostValid = false;
  if (host.isEmpty()) {
    hostValid = true;
  } else if (host.startsWith(u'[') && host.endsWith(u']') && host.size() >= 2) {
    hostValid = isIpv6Text(host.mid(1, host.size() - 2));
  } else if (!host.contains(u':')) {
    hostValid = isHostText(host);
  }
  if (hostValid && isPort(port)) return std::nullopt;
  return messages.invalidListenContent();
}

ValidationResult validateHost(const std::optional<QString>& value, const AppLocalizations& messages) {
  if (isHostText(textOf(value))) return std::nullopt;
  return messages.invalidHostContent();
}

ValidationResult validateIpMatcher(const std::optional<QString>& value, const AppLocalizations& messages) {
  // The lowered copy serves the prefix tests only; validateCidr gets the value as typed.
  const QString lower = textOf(value).toLower();
  if (lower.startsWith(QStringLiteral("geoip:")) || lower.startsWith(QStringLiteral("rule-set:"))) return std::nullopt;
  return validateCidr(value, messages);
}

}  // namespace ov
