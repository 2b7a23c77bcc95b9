/*
 * Reduces typed text to at most six hex digits and converts between six digits and an opaque ARGB
 * number.
 */
#include "app/common/hex_color.h"

namespace ov {

namespace {
constexpr int kDigits = 6;

bool isHexDigit(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
}  // namespace

QString filterHexColorInput(const QString& text) {
  QString out;
  out.reserve(kDigits);
  for (QChar c : text)
    if (isHexDigit(c)) out.append(c);
  // "#12-34567" keeps 1234567 and is cut to "123456".
  return out.left(kDigits).toUpper();
}

std::optional<std::uint32_t> parseHexColor(const QString& text) {
  if (text.size() != kDigits) return std::nullopt;
  for (QChar c : text)
    if (!isHexDigit(c)) return std::nullopt;
  // "1A2B3C" gives 0xFF1A2B3C; the checks above mean the conversion cannot fail.
  return 0xFF000000u | text.toUInt(nullptr, 16);
}

QString hexDigitsOf(std::uint32_t argb) {
  // Alpha is masked off and zeros pad the left: 0xFF00000A gives "00000A".
  return QStringLiteral("%1").arg(argb & 0xFFFFFFu, kDigits, 16, QLatin1Char('0')).toUpper();
}

}  // namespace ov
