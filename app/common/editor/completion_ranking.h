#pragma once

// Which candidates match the typed prefix, how well, and the best of them in a stable order.

#include <QList>
#include <QString>

#include <optional>

#include "app/common/editor/completion_result.h"

namespace ov {

// The most suggestions a ranking returns.
inline constexpr qsizetype kMaxCompletionSuggestions = 60;

// The score of `label` for the typed `prefix`, higher is better; none when it does not match.
// Prefix matches score 3000 - length (+100 when the letter case agrees too), matches at a segment
// start (after "-", "_", "." or a lower-to-upper case step) 2000 - position - length, and an
// initial-letter subsequence 1000 - length. Lengths and positions are UTF-16 units.
std::optional<int> completionScore(const QString& label, const QString& prefix);

// The matching suggestions, best first, at most kMaxCompletionSuggestions. The first suggestion
// of a label wins; one that equals the prefix and has no snippet is dropped (accepting it would
// change nothing); equal scores keep their given order.
QList<CompletionSuggestion> rankSuggestions(const QString& prefix, const QList<CompletionSuggestion>& suggestions);

// None for an empty prefix, else the prefix with its ranked suggestions.
std::optional<CompletionResult> completeFrom(const QString& prefix, const QList<CompletionSuggestion>& suggestions);

}  // namespace ov
