#pragma once

// What the named-URL form decides: the record it gives back, the URL checks of its single and
// batch modes, and what a batch text means (`BatchInput`: its parse, its issues by line and
// the error a failed submit shows).

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "app/common/input_entries.h"
#include "app/l10n/l10n.h"

namespace ov {

struct NamedUrl {
  QString ageSecretKey;
  QString label;
  QString url;
  friend bool operator==(const NamedUrl&, const NamedUrl&) = default;
};

using UrlValidator = std::function<std::optional<QString>(const QString&)>;

inline constexpr int kNamedUrlMaxLength = 2048;

// With `validator`, its answer alone; else empty (after trimming) and not a web URL are refused.
std::optional<QString> validateNamedUrl(const QString& text, const QString& urlLabel, const UrlValidator& validator,
                                        const AppLocalizations& t);
// A line's URL in batch mode: past 2048 characters refused by length, else as above.
std::optional<QString> validateBatchUrl(const QString& text, const QString& urlLabel, const UrlValidator& validator,
                                        const AppLocalizations& t);

template <class T>
struct BatchInput {
  QString label;  // the name of a value, in the empty message
  QString hint;   // the text area's placeholder
  std::function<ParsedInput<T>(const QString&)> parse;
  std::function<QString(const InputIssue&)> messageOf;

  // The first three issues, "Line n: message", one per line; none without issues.
  std::optional<QString> issuesOf(const AppLocalizations& t, const std::optional<ParsedInput<T>>& parsed) const {
    if (!parsed || parsed->issues.isEmpty()) return std::nullopt;
    QStringList lines;
    for (qsizetype i = 0; i < parsed->issues.size() && i < 3; ++i) {
      const InputIssue& issue = parsed->issues[i];
      lines.append(t.lineIssueTip(issue.line, messageOf(issue)));
    }
    return lines.join(QLatin1Char('\n'));
  }
  // The issues; else, when `required` and nothing to add, the empty message.
  std::optional<QString> errorOf(const AppLocalizations& t, const std::optional<ParsedInput<T>>& parsed, bool required) const {
    if (auto issues = issuesOf(t, parsed)) return issues;
    if (required && (!parsed || parsed->values.isEmpty())) return t.emptyTip(label);
    return std::nullopt;
  }
};

// The batch input of the URL form: one URL per entry, `existing` ones skipped.
BatchInput<QString> urlBatchInput(const QString& urlLabel, const std::optional<QString>& batchTip, const QSet<QString>& existing,
                                  const UrlValidator& validator, const AppLocalizations& t);
// "n to add, m skipped as existing" under a batch text that is not blank.
std::optional<QString> batchPreviewOf(const QString& text, const std::optional<ParsedInput<QString>>& parsed,
                                      const AppLocalizations& t);

}  // namespace ov
