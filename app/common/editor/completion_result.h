#pragma once

// What a completion source hands the code-editing area: the typed prefix an accepted
// suggestion replaces, and the suggestions, best first.

#include <QList>
#include <QString>

#include <optional>

namespace ov {

struct CompletionSuggestion {
  QString label;                  // shown, matched against the prefix, inserted without a snippet
  std::optional<QString> detail;  // shown dimmed after the label
  // Inserted in place of the label; "$0" marks the caret, a literal "$", "}" or "\" is escaped by "\".
  std::optional<QString> snippet;

  bool operator==(const CompletionSuggestion&) const = default;
};

struct CompletionResult {
  QString prefix;
  QList<CompletionSuggestion> suggestions;

  bool operator==(const CompletionResult&) const = default;
};

}  // namespace ov
