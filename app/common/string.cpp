/*
 * Helpers that classify, cut and convert texts: web addresses, share links, labels, file names,
 * flags and Base64 data. Addresses go through parseUri, which parses strictly, so a text that Qt
 * would otherwise repair counts as no address. Each caller chooses its own answer to that: webUri
 * tries a second parse, urlFileName gives an empty text and pathOf uses the raw text. Lengths are
 * counted in UTF-16 units.
 */
#include "app/common/string.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>

#include "app/common/print.h"

namespace ov {

namespace {

constexpr char kAlphanumerics[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kAlphanumericCount = 62;
constexpr qsizetype kMaxLabelLength = 64;

// Kept in lower case, because isShareLink lowers the scheme before it looks here.
const QStringList& shareLinkSchemes() {
  static const QStringList schemes = {
      QStringLiteral("hysteria"), QStringLiteral("hysteria2"), QStringLiteral("hy2"),
      QStringLiteral("hysteria2+realm"), QStringLiteral("hy2+realm"), QStringLiteral("tuic"),
      QStringLiteral("trojan"), QStringLiteral("vless"), QStringLiteral("vmess"), QStringLiteral("ss"),
      QStringLiteral("ssr"), QStringLiteral("socks"), QStringLiteral("socks5"), QStringLiteral("socks5h"),
      QStringLiteral("anytls"), QStringLiteral("mierus")};
  return schemes;
}

bool isWebScheme(const QString& scheme) {
  return scheme == u"http" || scheme == u"https" || scheme == u"ftp";
}

std::optional<QUrl> parseUri(const QString& text) {
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  return url;
}

// A password holding "@": every "@" of the user information but the last becomes "%40".
std::optional<QUrl> parseWithBareAtInUserInfo(const QString& text) {
  const qsizetype schemeEnd = text.indexOf(u"://");
  if (schemeEnd < 0) return std::nullopt;
  const qsizetype authorityStart = schemeEnd + 3;
  qsizetype authorityEnd = text.size();
  for (qsizetype i = authorityStart; i < text.size(); ++i) {
    const QChar c = text[i];
    // The authority ends at the first of these, so an "@" in the path or query is not taken for
    // the end of the user information.
    if (c == u'/' || c == u'?' || c == u'#') {
      authorityEnd = i;
      break;
    }
  }
  const qsizetype lastAt = text.lastIndexOf(u'@', authorityEnd - 1);
  // Covers both no "@" at all (-1) and an "@" with nothing before it.
  if (lastAt < authorityStart + 1) return std::nullopt;
  QString userInfo = text.mid(authorityStart, lastAt - authorityStart);
  userInfo.replace(u'@', QStringLiteral("%40"));
  return parseUri(text.left(authorityStart) + userInfo + text.mid(lastAt));
}

QString pathOf(const QString& text) {
  const auto url = parseUri(text);
  return url ? url->path(QUrl::FullyEncoded) : text;
}

}  // namespace

bool isTrimWhitespace(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

bool isPatternWhitespace(char16_t c) { return c != 0x85 && isTrimWhitespace(c); }

QString trimWhitespace(QStringView text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isTrimWhitespace(text[start].unicode())) ++start;
  while (end > start && isTrimWhitespace(text[end - 1].unicode())) --end;
  return text.mid(start, end - start).toString();
}

QString takeFirstValid(const std::optional<QString>& first, const QList<std::optional<QString>>& others) {
  if (first) {
    QString t = trimWhitespace(*first);
    if (!t.isEmpty()) return t;
  }
  for (const auto& other : others) {
    if (!other) continue;
    QString t = trimWhitespace(*other);
    if (!t.isEmpty()) return t;
  }
  return QString(u""_qs);
}

std::optional<QUrl> webUri(const QString& text) {
  std::optional<QUrl> url = parseUri(text);
  if (!url) url = parseWithBareAtInUserInfo(text);
  // The scheme test also refuses texts that parse as relative references, since their scheme is
  // empty.
  if (!url || !isWebScheme(url->scheme()) || url->host().isEmpty()) return std::nullopt;
  return url;
}

bool isUrl(const QString& text) { return webUri(text).has_value(); }

bool isShareLink(const QString& text) {
  const qsizetype at = text.indexOf(u"://");
  if (at <= 0 || at + 3 >= text.size()) return false;
  if (text.contains(u'\n')) return false;
  return shareLinkSchemes().contains(text.left(at).toLower());
}

QString take(const QString& text, qsizetype n) { return text.size() <= n ? text : text.left(n); }

// A run of separators makes one cut, so "a, b" gives two pieces. "a," has just one piece and comes
// back with its comma.
std::variant<QStringList, QString> splitByMultipleSeparators(const QString& text) {
  QStringList pieces;
  QString current;
  for (const QChar c : text) {
    if (c == u',' || c == u';' || isPatternWhitespace(c.unicode())) {
      if (!current.isEmpty()) pieces.push_back(std::exchange(current, QString()));
    } else {
      current += c;
    }
  }
  if (!current.isEmpty()) pieces.push_back(current);
  if (pieces.size() >= 2) return pieces;
  return text;
}

QString uniqueLabelFor(const QString& label, const QString& fallback,
                       const std::function<bool(const QString&)>& isTaken) {
  // Trimmed a second time because the cut at 64 units can leave whitespace at the end.
  const QString candidate = trimWhitespace(take(takeFirstValid(trimWhitespace(label), {fallback}), kMaxLabelLength));
  if (!isTaken(candidate)) return candidate;
  // At most nine digits, so the counter fits its integer with room to count on. A label ending in
  // ten digits in parentheses gets a fresh "(1)" appended instead.
  static const QRegularExpression counterSuffix(QStringLiteral("\\((\\d{1,9})\\)$"));
  QString base = candidate;
  qint64 counter = 1;
  const QRegularExpressionMatch m = counterSuffix.match(candidate);
  if (m.hasMatch()) {
    // For "Home (3)" the base is "Home " with its space and the counter starts at 4.
    base = candidate.left(m.capturedStart());
    counter = m.captured(1).toLongLong() + 1;
  }
  while (true) {
    const QString suffix = u'(' + QString::number(counter) + u')';
    // The base gives way to the suffix: "(10)" takes 4 units and leaves 60 for the base. The loop
    // ends when isTaken refuses a result, so a predicate that accepts everything would keep it
    // running.
    const QString result = take(base, kMaxLabelLength - suffix.size()) + suffix;
    if (!isTaken(result)) return result;
    ++counter;
  }
}

QString generateRandomString() {
  QRandomGenerator* rng = QRandomGenerator::global();
  // bounded(181) gives 0..180, hence 20 to 200.
  const int length = 20 + static_cast<int>(rng->bounded(181));
  QString out;
  out.reserve(length);
  for (int i = 0; i < length; ++i) {
    if (rng->bounded(2) == 0) {
      out += QLatin1Char(kAlphanumerics[rng->bounded(kAlphanumericCount)]);
    } else {
      out += QChar(static_cast<char16_t>(0x4E00 + rng->bounded(0x9FA5 - 0x4E00 + 1)));
    }
  }
  return out;
}

QString urlFileName(const QString& text) {
  const auto url = parseUri(text);
  if (!url) return QString(u""_qs);
  const QStringList segments = url->path(QUrl::FullyEncoded).split(u'/');
  for (auto it = segments.crbegin(); it != segments.crend(); ++it) {
    if (!it->isEmpty()) return QUrl::fromPercentEncoding(it->toUtf8());
  }
  return QString(u""_qs);
}

// "a.tar.gz" gives "a.tar", while ".profile" stays whole because its dot is at 0.
QString fileStem(const QString& text) {
  const qsizetype dot = text.lastIndexOf(u'.');
  return dot <= 0 ? text : text.left(dot);
}

bool isSvg(const QString& text) {
  if (text.startsWith(u"data:")) return text.startsWith(u"data:image/svg+xml");
  return pathOf(text).toLower().endsWith(u".svg");
}

QString countryFlagEmoji(const QString& text) {
  const QString upper = text.toUpper();
  if (upper.size() != 2) return text;
  QString out;
  for (const QChar c : upper) {
    if (c < u'A' || c > u'Z') return text;
    // "de" gives U+1F1E9 and U+1F1EA. Both lie beyond 16 bits, so fromUcs4 has to turn each into a
    // surrogate pair.
    const char32_t indicator = 0x1F1E6 + (c.unicode() - u'A');
    out += QString::fromUcs4(&indicator, 1);
  }
  return out;
}

std::optional<QByteArray> getBase64(const QString& text) {
  const qsizetype marker = text.indexOf(u"base64,");
  if (marker < 0) return std::nullopt;
  const qsizetype start = marker + 7;
  qsizetype end = start;
  // The data ends where a regular expression's "." stops: at a line terminator.
  while (end < text.size()) {
    const char16_t c = text[end].unicode();
    if (c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029) break;
    ++end;
  }
  if (end == start) return std::nullopt;
  const QString data = text.mid(start, end - start);
  bool ascii = true;
  // Latin-1 cannot hold every character, so non-ASCII data is reported as illegal here instead of
  // being converted with losses.
  for (const QChar c : data) ascii = ascii && c.unicode() < 0x80;
  // Without the abort option Qt skips illegal characters and returns whatever the rest decodes to.
  const auto decoded = ascii ? QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::AbortOnBase64DecodingErrors)
                             : QByteArray::FromBase64Result{QByteArray(), QByteArray::Base64DecodingStatus::IllegalCharacter};
  if (!decoded) {
    const QString reason = decoded.decodingStatus == QByteArray::Base64DecodingStatus::IllegalPadding
                               ? QStringLiteral("illegal padding")
                               : QStringLiteral("illegal character");
    // The log gets the reason alone, not the data.
    commonPrint().log(QStringLiteral("invalid base64 data ") + reason, LogLevel::debug);
    return std::nullopt;
  }
  return decoded.decoded;
}

}  // namespace ov
