/*
 * Turns text typed or pasted into a field into cleaned values and a list of issues. The three
 * parsers share one path: splitInputLines cuts the text, stripLineMarkup cleans each line, the
 * line is divided into entries or a pair, unquoteEntry removes quotes, and the checks follow. A
 * bad entry is recorded with its line number, counted from 1, and parsing goes on. Of repeated
 * entries the first one wins, and later ones are dropped without an issue.
 */
#include "app/common/input_entries.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include "app/common/string.h"

namespace ov {

namespace {

// The rule-type words of the core's rule format.
const QSet<QString>& ruleTypes() {
  static const QSet<QString> types = {
      QStringLiteral("DOMAIN"), QStringLiteral("DOMAIN-SUFFIX"), QStringLiteral("DOMAIN-KEYWORD"),
      QStringLiteral("DOMAIN-REGEX"), QStringLiteral("DOMAIN-WILDCARD"), QStringLiteral("GEOSITE"),
      QStringLiteral("IP-CIDR"), QStringLiteral("IP-CIDR6"), QStringLiteral("IP-SUFFIX"), QStringLiteral("IP-ASN"),
      QStringLiteral("GEOIP"), QStringLiteral("SRC-GEOIP"), QStringLiteral("SRC-IP-ASN"),
      QStringLiteral("SRC-IP-CIDR"), QStringLiteral("SRC-IP-SUFFIX"), QStringLiteral("DST-PORT"),
      QStringLiteral("SRC-PORT"), QStringLiteral("IN-PORT"), QStringLiteral("IN-TYPE"), QStringLiteral("IN-USER"),
      QStringLiteral("IN-NAME"), QStringLiteral("REMATCH-NAME"), QStringLiteral("PROCESS-PATH"),
      QStringLiteral("PROCESS-PATH-REGEX"), QStringLiteral("PROCESS-PATH-WILDCARD"), QStringLiteral("PROCESS-NAME"),
      QStringLiteral("PROCESS-NAME-REGEX"), QStringLiteral("PROCESS-NAME-WILDCARD"), QStringLiteral("UID"),
      QStringLiteral("NETWORK"), QStringLiteral("DSCP"), QStringLiteral("RULE-SET"), QStringLiteral("AND"),
      QStringLiteral("OR"), QStringLiteral("NOT"), QStringLiteral("SUB-RULE"), QStringLiteral("MATCH")};
  return types;
}

// U+FF0C is the fullwidth comma, which East Asian input methods produce.
bool isListSeparator(QChar c) { return c == u',' || c == QChar(0xFF0C); }

// Tells whether the text before the first comma is a rule type, ignoring case and surrounding
// whitespace. parseListInput keeps such a line whole, since its commas belong to the rule:
// "domain-suffix,example.com" is one entry.
bool isRuleLine(const QString& line) {
  const qsizetype comma = line.indexOf(u',');
  return comma > 0 && ruleTypes().contains(trimWhitespace(QStringView(line).left(comma)).toUpper());
}

// The key and value of a cleaned-up map line, or nothing when the line holds no pair.
std::optional<InputPair> splitMapLine(const QString& line) {
  // The first whitespace divides the line, and "=" does so only when there is none. "a b", "a =
  // b", "a : b", "a: b" and "a=b" all give the key "a" and the value "b".
  qsizetype space = -1;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (isTrimWhitespace(line[i].unicode())) {
      space = i;
      break;
    }
  }
  QString key;
  QString value;
  if (space >= 0) {
    key = line.left(space);
    value = trimWhitespace(QStringView(line).mid(space));
    // A separator standing apart from the key ends up at the front of the value and is removed
    // here. A colon counts only with a space after it, so the address in "host ::1" keeps its
    // colons.
    if (value.startsWith(u'=')) {
      value = trimWhitespace(QStringView(value).mid(1));
    } else if (value.size() > 1 && value.startsWith(u": ")) {
      value = trimWhitespace(QStringView(value).mid(1));
    }
  } else {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) return std::nullopt;
    key = line.left(eq);
    // Only the first "=" separates: "k=a=b" has the value "a=b".
    value = line.mid(eq + 1);
  }
  // Removes the separator left on the key when whitespace follows it directly, as in "a: b" or "a=
  // b".
  if (key.endsWith(u':') || key.endsWith(u'=')) key.chop(1);
  key = unquoteEntry(trimWhitespace(key));
  value = unquoteEntry(value);
  // Tested after unquoting, so a pair whose value is just two quotes counts as having no value.
  if (key.isEmpty() || value.isEmpty()) return std::nullopt;
  return InputPair{key, value};
}

}  // namespace

QString toString(InputIssueKind kind) {
  switch (kind) {
    case InputIssueKind::missingValue: return QStringLiteral("InputIssueKind.missingValue");
    case InputIssueKind::keyTooLong: return QStringLiteral("InputIssueKind.keyTooLong");
    case InputIssueKind::valueTooLong: return QStringLiteral("InputIssueKind.valueTooLong");
    case InputIssueKind::invalidUrl: return QStringLiteral("InputIssueKind.invalidUrl");
    case InputIssueKind::invalidValue: return QStringLiteral("InputIssueKind.invalidValue");
  }
  return QStringLiteral("InputIssueKind.invalidValue");
}

QString toString(const InputIssue& issue) {
  return QStringLiteral("InputIssue(line: ") + QString::number(issue.line) + QStringLiteral(", raw: ") + issue.raw +
         QStringLiteral(", kind: ") + toString(issue.kind) + QStringLiteral(")");
}

ParsedInput<QString> parseUrlInput(const QString& text, const QSet<QString>& existing,
                                   const std::function<bool(const QString&)>& isValid) {
  static const QRegularExpression whitespace(QStringLiteral("\\s+"));
  ParsedInput<QString> result;
  QSet<QString> seen;
  const QStringList lines = splitInputLines(text);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString line = stripLineMarkup(lines[i]);
    // A share link stays one entry even with whitespace inside; any other line may hold several
    // addresses separated by whitespace.
    const QStringList pieces = isShareLink(line) ? QStringList{line} : line.split(whitespace, Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
      const QString entry = unquoteEntry(piece);
      if (entry.isEmpty()) continue;
      // `isValid` must hold a function here, as calling an empty std::function throws. Invalid
      // entries are not put into `seen`, so each repetition is reported with its own line.
      if (!isValid(entry)) {
        result.issues.append({int(i + 1), entry, InputIssueKind::invalidUrl});
        continue;
      }
      if (seen.contains(entry)) continue;
      seen.insert(entry);
      // Checked after `seen`, so an address that exists already adds to `skipped` once, however
      // often the text repeats it.
      if (existing.contains(entry))
        ++result.skipped;
      else
        result.values.append(entry);
    }
  }
  return result;
}

QStringList splitInputLines(const QString& text) {
  // Empty lines are kept, because the callers derive line numbers from positions in this list.
  QStringList lines = text.split(u'\n');
  // A carriage return belongs to the separator only when a line feed follows it.
  for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].endsWith(u'\r')) lines[i].chop(1);
  }
  return lines;
}

QString stripLineMarkup(const QString& line) {
  QString s = trimWhitespace(line);
  if (s.startsWith(u"- ")) s = trimWhitespace(QStringView(s).mid(2));
  // The trailing comma must go before unquoteEntry runs, which expects the closing quote as the
  // last character: `- "a",` becomes `"a"` here and `a` there.
  if (s.endsWith(u',')) s = trimWhitespace(QStringView(s).chopped(1));
  return s;
}

QString unquoteEntry(const QString& text) {
  // Two characters are the least that can form a pair, so a lone quote stays. Only one matching
  // pair is removed.
  if (text.size() >= 2) {
    const QChar first = text.front();
    if ((first == u'"' || first == u'\'') && text.back() == first) {
      return trimWhitespace(QStringView(text).mid(1, text.size() - 2));
    }
  }
  return text;
}

ParsedInput<QString> parseListInput(const QString& text, const std::function<bool(const QString&)>& isValid,
                                    std::optional<qsizetype> maxLength) {
  ParsedInput<QString> result;
  QSet<QString> seen;
  const QStringList lines = splitInputLines(text);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const int lineNumber = static_cast<int>(i) + 1;
    const QString cleaned = stripLineMarkup(lines[i]);
    const QString unquoted = unquoteEntry(cleaned);
    QStringList pieces;
    if (isRuleLine(unquoted)) {
      pieces.push_back(unquoted);
    } else {
      // Splits the line with its quotes still on, because unquoting `"a","b"` as a whole would
      // leave `a","b`. Each piece loses its own quotes below.
      QString current;
      for (const QChar c : cleaned) {
        if (isListSeparator(c)) {
          pieces.push_back(std::exchange(current, QString()));
        } else {
          current += c;
        }
      }
      pieces.push_back(current);
    }
    for (const QString& rawPiece : pieces) {
      const QString piece = unquoteEntry(trimWhitespace(rawPiece));
      if (piece.isEmpty()) continue;
      // An absent `maxLength` or an empty `isValid` switches that check off. The length counts
      // UTF-16 units, and a piece that is too long is not passed to `isValid`.
      if (maxLength && piece.size() > *maxLength) {
        result.issues.push_back({lineNumber, piece, InputIssueKind::valueTooLong});
      } else if (isValid && !isValid(piece)) {
        result.issues.push_back({lineNumber, piece, InputIssueKind::invalidValue});
      } else if (!seen.contains(piece)) {
        seen.insert(piece);
        result.values.push_back(piece);
      }
    }
  }
  return result;
}

ParsedInput<InputPair> parseMapInput(const QString& text, bool ignoreKeyCase, qsizetype maxKeyLength,
                                     qsizetype maxValueLength) {
  ParsedInput<InputPair> result;
  QSet<QString> seen;
  const QStringList lines = splitInputLines(text);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const int lineNumber = static_cast<int>(i) + 1;
    const QString cleaned = stripLineMarkup(lines[i]);
    if (cleaned.isEmpty()) continue;
    const auto pair = splitMapLine(cleaned);
    if (!pair) {
      result.issues.push_back({lineNumber, cleaned, InputIssueKind::missingValue});
      continue;
    }
    // The key is checked before the value, and each failure ends the line, so a line reports at
    // most one issue.
    if (pair->first.size() > maxKeyLength) {
      result.issues.push_back({lineNumber, pair->first, InputIssueKind::keyTooLong});
      continue;
    }
    if (pair->second.size() > maxValueLength) {
      result.issues.push_back({lineNumber, pair->second, InputIssueKind::valueTooLong});
      continue;
    }
    // Lower case serves the comparison only; the stored pair keeps its spelling. With
    // `ignoreKeyCase`, "Host a" followed by "host b" leaves just "Host" with "a". Pairs refused
    // above never reach `seen`, so a later valid line with the same key is still accepted.
    const QString compareKey = ignoreKeyCase ? pair->first.toLower() : pair->first;
    if (seen.contains(compareKey)) continue;
    seen.insert(compareKey);
    result.values.push_back(*pair);
  }
  return result;
}

}  // namespace ov
