#pragma once

// The small lexical and value routines every module reader shares: splitting rule lines and
// space-separated lines, quoting, KEY=VALUE parameter lists, addresses, ports and the names of
// rule providers. Pure functions of their text; nothing here throws or reports.

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/common/json.h"
#include "app/common/ordered_map.h"

namespace ov::mitm_reading {

// A pattern compiled from a Latin-1 literal (callers keep it in a function-local static).
QRegularExpression readerPattern(const char* pattern,
                                 QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption);
bool readerMatches(const QRegularExpression& re, const QString& text);

// Empty, or starting with "#", ";" or "//".
bool isCommentLine(const QString& line);

// One pair of surrounding double or single quotes removed (at least two characters); nothing
// inside is unescaped.
QString unquote(const QString& text);
// Double-quoted, inner double quotes backslash-escaped; backslashes are not doubled.
QString quoted(const QString& text);
// The text holds an ASCII white-space character (as \s matches) or one of `characters`.
bool holdsAnyOf(const QString& text, QStringView characters);
// A field of a space-separated core line: bare when non-empty without white space or a double
// quote, else quoted. Line breaks become blanks, so a field never adds a line.
QString field(const QString& text);

struct LexToken {
  QString text;
  qsizetype end = 0;  // position just after the token in its line
};
// Tokens at runs of blanks and tabs; double-quoted runs anywhere (backslash-quote is a quote),
// single-quoted runs at a token's start or right after "=". None when a quote is left open.
std::optional<QList<LexToken>> tokens(const QString& text);

// Fields at commas outside double quotes (and, when nested, outside parentheses), each trimmed;
// always at least one field.
QStringList splitRule(const QString& text, bool nested);
bool isLogicWord(const QString& upper);
// The text before the first comma, trimmed and upper-cased.
QString ruleHead(const QString& line);
// splitRule, nested when the head is a logic word.
QStringList ruleParts(const QString& line);
// The operands of a logic rule's value "((a),(b))", or none when it is not of that shape.
std::optional<QStringList> operands(const QString& value);

// An address with its prefix (a bare address gets /32 or /128); none for anything else, zone
// indexes included.
std::optional<QString> cidr(const QString& text);
// Ports and LOW-HIGH ranges joined by "/", each number at most 65535.
bool validPorts(const QString& text);
// A comparison such as ">=8000" as the range LOW-HIGH; none when it is no comparison or empty.
std::optional<QString> portRange(const QString& text);
// A user-agent wildcard pattern as a request-head pattern for one "User-Agent" header line.
QString userAgentHead(const QString& pattern);

// KEY=VALUE pieces at commas outside quotes, brackets, parentheses and braces; keys trimmed and
// lower-cased, a later key replacing an earlier one; none when a quote is left open.
std::optional<OrderedMap<QString, QString>> scriptParams(const QString& text);
// Pieces at commas outside double quotes (the quotes stay), trimmed, empty pieces dropped.
QStringList splitArguments(const QString& text);

// "mitm-" and the first 12 hexadecimal digits of the SHA-1 of the key.
QString ruleSetName(const QString& key);
// The first `digits` lower-case hexadecimal digits of the digest of the text's UTF-8 bytes.
QString sha256Hex(const QString& text, int digits);
// The last segment of the reference's URL path (empty when it has none).
QString lastPathSegment(const QString& reference);
Json textList(const QList<QString>& items);

// A reject policy of a module (looked up upper-cased), its URL-rewrite action and rule target.
struct RejectPolicy {
  const char16_t* policy;
  const char16_t* rewrite;
  const char16_t* target;
};
const RejectPolicy* rejectPolicy(const QString& policy);

}  // namespace ov::mitm_reading
