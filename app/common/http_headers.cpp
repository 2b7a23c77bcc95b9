/*
 * Looks up response headers by name and turns header text into values the app can use. A proposed
 * file name travels through most of the code: getFileNameForDisposition has HeaderValue::parse
 * split the value, decodes the extended form with percentDecodedUtf8, and passes whichever name it
 * found through safeFileName. Text that cannot be read gives nullopt at each of these steps, while
 * a repeated header makes singleValue throw. redactUrlCredentials stands apart and works on an
 * address alone.
 */
#include "app/common/http_headers.h"

#include "app/common/string.h"

#include <QStringDecoder>

namespace ov {

QList<QString> HttpHeaders::values(const QByteArray& name) const {
  QList<QString> out;
  for (const auto& [n, v] : _pairs)
    if (n.compare(name, Qt::CaseInsensitive) == 0) out.append(QString::fromUtf8(v));
  return out;
}

std::optional<QString> HttpHeaders::singleValue(const QByteArray& name) const {
  const auto all = values(name);
  if (all.isEmpty()) return std::nullopt;
  if (all.size() > 1)
    throw HttpHeaderException(QStringLiteral("The server sent the header \"%1\" more than once")
                                  .arg(QString::fromLatin1(name.toLower())));
  return all.first();
}

// For `attachment; FileName="a\"b;c"; x` the value is `attachment`, `filename` holds `a"b;c`, and
// `x` is present with no value. Each pass of the loop reads one parameter and stops at its ";" or
// at the end of the text.
std::optional<HeaderValue> HeaderValue::parse(const QString& text) {
  HeaderValue out;
  const qsizetype n = text.size();
  qsizetype i = text.indexOf(u';');
  out.value = trimWhitespace(QStringView(text).left(i < 0 ? n : i));
  if (i < 0) return out;
  ++i;  // past the ";"
  while (i < n) {
    while (i < n && isTrimWhitespace(text[i].unicode())) ++i;
    if (i >= n) break;
    const qsizetype nameStart = i;
    while (i < n && text[i] != u'=' && text[i] != u';') ++i;
    const QString name = trimWhitespace(QStringView(text).mid(nameStart, i - nameStart)).toLower();
    std::optional<QString> value;
    if (i < n && text[i] == u'=') {
      ++i;
      while (i < n && isTrimWhitespace(text[i].unicode())) ++i;
      if (i < n && text[i] == u'"') {
        ++i;
        QString quoted;
        bool closed = false;
        while (i < n) {
          const QChar c = text[i++];
          // A backslash takes the next character literally, so an escaped quote does not close the
          // text. A backslash that is the last character is kept as itself.
          if (c == u'\\' && i < n) {
            quoted += text[i++];
          } else if (c == u'"') {
            closed = true;
            break;
          } else {
            quoted += c;
          }
        }
        if (!closed) return std::nullopt;
        value = quoted;
        while (i < n && text[i] != u';') ++i;  // text after the closing quote is not part of it
      } else {
        const qsizetype valueStart = i;
        while (i < n && text[i] != u';') ++i;
        value = trimWhitespace(QStringView(text).mid(valueStart, i - valueStart));
      }
    }
    if (!name.isEmpty()) out.parameters.insert(name, value);
    // Stepping over the ";" is what moves the loop on when a parameter is empty, as in ";;".
    if (i < n && text[i] == u';') ++i;
  }
  return out;
}

namespace {

}  // namespace

std::optional<QString> percentDecodedUtf8(const QString& text) {
  QByteArray bytes;
  // Working on UTF-8 bytes lets unescaped non-ASCII characters pass through and join the escaped
  // bytes in one final decoding: "%C3%A9" becomes the two bytes of "é".
  const QByteArray utf8 = text.toUtf8();
  for (qsizetype i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c != '%') {
      bytes += c;
      continue;
    }
    // Both digits must lie inside the text: "%4" is refused here, before they are read.
    if (i + 2 >= utf8.size()) return std::nullopt;
    const auto hex = [](char h) -> int {
      if (h >= '0' && h <= '9') return h - '0';
      if (h >= 'a' && h <= 'f') return h - 'a' + 10;
      if (h >= 'A' && h <= 'F') return h - 'A' + 10;
      return -1;
    };
    const int a = hex(utf8[i + 1]);
    const int b = hex(utf8[i + 2]);
    if (a < 0 || b < 0) return std::nullopt;
    bytes += char(a * 16 + b);
    i += 2;
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoder converts when its result becomes a QString, so the type must stay spelled out:
  // with auto, hasError would be asked before anything was decoded.
  QString out = decoder(bytes);
  if (decoder.hasError()) return std::nullopt;
  return out;
}

namespace {

// The direction marks and overrides are invisible and can show a name in another order than its
// characters have, which would disguise its extension.
bool isControl(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F;
}

bool isReserved(char16_t c) {
  switch (c) {
    case u'/': case u'\\': case u'<': case u'>': case u':': case u'"': case u'|': case u'?':
    case u'*':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<QString> safeFileName(const QString& text) {
  QString name;
  name.reserve(text.size());
  // Characters go before the dots are examined, because dropping one can create a "..": "./."
  // turns into "..", which the loop below removes.
  for (const QChar c : text)
    if (!isControl(c.unicode()) && !isReserved(c.unicode())) name += c;
  // Removing one ".." may join two dots into a new one ("...." or ". ."), so repeat.
  while (name.contains(QStringLiteral(".."))) name.replace(QStringLiteral(".."), QString());
  name = trimWhitespace(name);
  while (!name.isEmpty() && (name.front() == u'.' || isTrimWhitespace(name.front().unicode())))
    name.remove(0, 1);
  while (!name.isEmpty() && (name.back() == u'.' || isTrimWhitespace(name.back().unicode())))
    name.chop(1);
  if (name.isEmpty()) return std::nullopt;
  return name;
}

std::optional<QString> getFileNameForDisposition(const std::optional<QString>& header) {
  if (!header) return std::nullopt;
  const auto parsed = HeaderValue::parse(*header);
  if (!parsed) return std::nullopt;
  std::optional<QString> name;
  if (const auto* extended = parsed->parameters.find(QStringLiteral("filename*")); extended && *extended) {
    const QStringList pieces = (*extended)->split(QStringLiteral("''"));
    // The encoded name follows the two quotes: "UTF-8''a%20b.txt" gives "a b.txt". If decoding
    // fails, `name` stays empty and the plain "filename" is tried.
    if (pieces.size() >= 2) name = percentDecodedUtf8(pieces[1]);
  }
  if (!name) {
    if (const auto* plain = parsed->parameters.find(QStringLiteral("filename")); plain && *plain)
      name = **plain;
  }
  if (!name) return std::nullopt;
  return safeFileName(*name);
}

QString redactUrlCredentials(const QString& url) {
  const qsizetype scheme = url.indexOf(QStringLiteral("://"));
  const qsizetype start = scheme < 0 ? (url.startsWith(QStringLiteral("//")) ? 2 : -1) : scheme + 3;
  if (start < 0) return url;
  qsizetype end = start;
  while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#') ++end;
  const qsizetype at = url.lastIndexOf(u'@', end - 1);
  if (at < start) return url;
  return url.left(start) + QStringLiteral("***") + url.mid(at);
}

}  // namespace ov
