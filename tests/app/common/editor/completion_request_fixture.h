/*
 * Builds completion requests for tests out of one marked string and reads the suggestions back out
 * of the optional result, so that a test can state its text, caret and expected labels inline.
 */
#pragma once

// A completion request over a text whose caret is marked by "|".

#include "app/common/editor/completion_request.h"

#include <QRegularExpression>
#include <QStringList>

#include <memory>

namespace ov::testing {

inline CompletionRequest requestAt(const QString& marked, qint64 version = 1, QList<QString> words = {}) {
  // The first "|" is the caret and must be there; a later one stays in the text.
  const qsizetype at = marked.indexOf(u'|');
  QString text = marked;
  text.remove(at, 1);
  auto lines = std::make_shared<QStringList>(text.split(u'\n'));
  CompletionRequest r;
  r.lineCount = int(lines->size());
  // The lambda shares ownership of the lines, so the request may outlive this call.
  r.lineAt = [lines](int i) { return lines->at(i); };
  r.version = version;
  r.caretLine = int(marked.left(at).count(u'\n'));
  r.lineText = lines->at(r.caretLine);
  r.caretColumn = int(at - (marked.lastIndexOf(u'\n', at - 1) + 1));
  r.words = std::move(words);
  return r;
}

inline QList<QString> labels(const std::optional<CompletionResult>& result) {
  QList<QString> out;
  // No result and a result without suggestions both give an empty list.
  if (result)
    for (const auto& s : result->suggestions) out << s.label;
  return out;
}

// A copy: the result is often a temporary.
inline std::optional<CompletionSuggestion> findLabel(const std::optional<CompletionResult>& result, const QString& label) {
  if (!result) return std::nullopt;
  for (const auto& s : result->suggestions)
    if (s.label == label) return s;
  return std::nullopt;
}

}  // namespace ov::testing
