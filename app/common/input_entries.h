#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace ov {

enum class InputIssueKind { missingValue, keyTooLong, valueTooLong, invalidUrl, invalidValue };

// One problem of pasted input: the 1-based line, the offending value, key or line after clean-up.
struct InputIssue {
  int line = 0;
  QString raw;
  InputIssueKind kind = InputIssueKind::invalidValue;
  bool operator==(const InputIssue&) const = default;
};

// "InputIssueKind." and the kind's name.
QString toString(InputIssueKind kind);
// "InputIssue(line: 3, raw: x, kind: InputIssueKind.invalidUrl)".
QString toString(const InputIssue& issue);

// The clean entries of pasted input and its issues, in input order. `skipped` counts entries left
// out because they already existed (the list and map parsers below always give 0).
template <class T>
struct ParsedInput {
  QList<T> values;
  int skipped = 0;
  QList<InputIssue> issues;
  bool isValid() const { return issues.isEmpty(); }
  bool operator==(const ParsedInput&) const = default;
};

using InputPair = std::pair<QString, QString>;

// One value per piece: lines split at commas (ASCII or full-width) unless the line is a rule
// ("DOMAIN-SUFFIX,x,PROXY" stays whole). Quotes, YAML dashes and trailing commas are stripped;
// blank pieces and repeats are dropped silently. Never fails.
ParsedInput<QString> parseListInput(const QString& text,
                                    const std::function<bool(const QString&)>& isValid = {},
                                    std::optional<qsizetype> maxLength = std::nullopt);

// One key-value pair per line ("key value", "key: value", "key = value", "key=value", YAML and
// JSON forms). The first occurrence of a key wins (ignoring case when asked). Never fails.
ParsedInput<InputPair> parseMapInput(const QString& text, bool ignoreKeyCase, qsizetype maxKeyLength,
                                     qsizetype maxValueLength);

// URLs pasted one or several to a line (a proxy share link is one entry, any other line splits
// at white space), quotes and list markup stripped. A refused entry gives an `invalidUrl` issue
// for each line it is on; an accepted one counts once: skipped when `existing` holds it, else
// appended. Never fails.
ParsedInput<QString> parseUrlInput(const QString& text, const QSet<QString>& existing,
                                   const std::function<bool(const QString&)>& isValid);

// Clean-up shared with the other parsers of pasted entries.
// Trims the line, drops a leading "- " and a trailing ",".
QString stripLineMarkup(const QString& line);
// Removes one pair of matching single or double quotes around a text of two or more characters.
QString unquoteEntry(const QString& text);
// Splits pasted text into lines at "\n" or "\r\n".
QStringList splitInputLines(const QString& text);

}  // namespace ov
