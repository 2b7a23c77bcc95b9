#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <variant>

namespace ov {

// Whitespace for trimming: the Unicode White_Space characters and the byte-order mark U+FEFF.
bool isTrimWhitespace(char16_t c);
// Whitespace as ECMAScript regular expressions define \s (no U+0085, unlike the above).
bool isPatternWhitespace(char16_t c);
// The text without leading and trailing isTrimWhitespace characters.
QString trimWhitespace(QStringView text);

// ---- texts ---------------------------------------------------------------------------------------

// The first non-blank text among `first` and then `others`, trimmed; "" when there is none.
QString takeFirstValid(const std::optional<QString>& first, const QList<std::optional<QString>>& others = {});

// The text as a web address (scheme http, https or ftp, non-empty host), or nothing. A bare "@"
// inside the user information (a password holding "@") is percent-encoded before a second try.
std::optional<QUrl> webUri(const QString& text);
bool isUrl(const QString& text);

// True when the text is one proxy share link: a known scheme, "://" and at least one character,
// and no line feed.
bool isShareLink(const QString& text);

// The first n UTF-16 units of the text, or the whole text when it is not longer.
QString take(const QString& text, qsizetype n);

// The pieces between runs of commas, semicolons and whitespace when there are at least two;
// otherwise the text itself, unchanged.
std::variant<QStringList, QString> splitByMultipleSeparators(const QString& text);

// A label of at most 64 UTF-16 units that isTaken refuses: the label (or, when blank, the
// fallback), then with a counter "(n)" appended or advanced: "Home" → "Home(1)", "Home (3)" →
// "Home (4)".
QString uniqueLabelFor(const QString& label, const QString& fallback,
                       const std::function<bool(const QString&)>& isTaken);

// Test data for the developer tools: 20 to 200 characters, each with even chances an alphanumeric
// or a CJK ideograph from U+4E00 to U+9FA5. Not for secrets.
QString generateRandomString();

// ---- names of files and images --------------------------------------------------------------------

// The last non-empty segment, percent-decoded, of the text's path as a URI; "" when the text does
// not parse or has no such segment.
QString urlFileName(const QString& text);

// The text before its last "."; the whole text when it has no "." or that "." comes first.
QString fileStem(const QString& text);

// A data URI with the SVG media type, or an address whose path ends with ".svg" in any case.
bool isSvg(const QString& text);

// The two regional indicator symbols (a flag) for a two-letter country code in either case;
// any other text unchanged.
QString countryFlagEmoji(const QString& text);

// The bytes of the Base64 data after the first "base64," (up to the line's end), or nothing when
// there is none or it does not decode; undecodable data is logged at debug level.
std::optional<QByteArray> getBase64(const QString& text);

}  // namespace ov
