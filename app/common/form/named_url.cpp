/*
 * Checks the URL form's texts and builds its batch input. Both functions stored in that input go
 * through validateBatchUrl, which puts a length limit before validateNamedUrl. The parse uses the
 * answer as yes or no, messageOf uses its text.
 */
#include "app/common/form/named_url.h"

#include "app/common/string.h"

namespace ov {

std::optional<QString> validateNamedUrl(const QString& text, const QString& urlLabel, const UrlValidator& validator,
                                        const AppLocalizations& t) {
  // The validator gets the text untrimmed and replaces both checks below.
  if (validator) return validator(text);
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return t.emptyTip(urlLabel);
  if (isUrl(trimmed)) return std::nullopt;
  return t.urlTip(urlLabel);
}

std::optional<QString> validateBatchUrl(const QString& text, const QString& urlLabel, const UrlValidator& validator,
                                        const AppLocalizations& t) {
  // Counted before trimming: a text of 2048 passes, one of 2049 is refused.
  if (text.size() > kNamedUrlMaxLength) return t.maxLengthTip(urlLabel, kNamedUrlMaxLength);
  return validateNamedUrl(text, urlLabel, validator, t);
}

BatchInput<QString> urlBatchInput(const QString& urlLabel, const std::optional<QString>& batchTip, const QSet<QString>& existing,
                                  const UrlValidator& validator, const AppLocalizations& t) {
  BatchInput<QString> in;
  in.label = urlLabel;
  in.hint = batchTip.value_or(t.batchUrlInputTip());
  // Captures by value, because the stored functions outlive this call and its reference
  // parameters.
  in.parse = [urlLabel, existing, validator, t](const QString& text) {
    return parseUrlInput(text, existing, [&](const QString& token) { return !validateBatchUrl(token, urlLabel, validator, t); });
  };
  in.messageOf = [urlLabel, validator, t](const InputIssue& issue) {
    // The parse callback drops the message, so the check runs again on the refused text to get it.
    return validateBatchUrl(issue.raw, urlLabel, validator, t).value_or(QString());
  };
  return in;
}

std::optional<QString> batchPreviewOf(const QString& text, const std::optional<ParsedInput<QString>>& parsed,
                                      const AppLocalizations& t) {
  if (!parsed || text.trimmed().isEmpty()) return std::nullopt;
  return t.batchPreviewTip(parsed->values.size(), t.batchSkippedCount(parsed->skipped));
}

}  // namespace ov
