#pragma once

// What the code area asks a completion source with, and what the source answers: the typed
// prefix an accepted suggestion replaces, and the suggestions, best first. The program that
// shows the area fills the source.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tavik {

struct CodeSuggestion {
  QString label;                  // shown, matched against the prefix, inserted without a snippet
  std::optional<QString> detail;  // shown dimmed after the label
  // Inserted in place of the label; "$0" marks the caret, a literal "$", "}" or "\" is escaped by "\".
  std::optional<QString> snippet;
  bool operator==(const CodeSuggestion&) const = default;
};

struct CodeCompletion {
  QString prefix;
  QList<CodeSuggestion> suggestions;
  bool operator==(const CodeCompletion&) const = default;
};

// The lines an edit changed: from `firstLine`, `newLines` lines below it in the new text and
// `oldLines` in the old.
struct CodeLinesEdit {
  int firstLine = 0;
  int newLines = 0;
  int oldLines = 0;
  bool operator==(const CodeLinesEdit&) const = default;
};

struct CodeCompletionRequest {
  int lineCount = 0;
  std::function<QString(int)> lineAt;
  qint64 version = 0;  // changes with every edit
  // The edit made since an earlier version; none when the area cannot tell.
  std::function<std::optional<CodeLinesEdit>(qint64)> editSince;
  int caretLine = 0;
  QString lineText;
  int caretColumn = 0;  // UTF-16 units within the line
  QList<QString> words;  // the document's words; empty when word completion is off
};

using CodeCompletionSource = std::function<std::optional<CodeCompletion>(const CodeCompletionRequest&)>;

}  // namespace tavik
