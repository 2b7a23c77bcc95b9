/*
 * Scores labels against the typed text in three tiers (start of the label, start of a later
 * segment, scattered letters), then filters, sorts and cuts the suggestion list. completeFrom
 * hands its prefix to rankSuggestions, which scores through completionScore; no state is kept
 * between calls. Matching ignores letter case, and a label that starts with the prefix exactly as
 * typed gets a bonus.
 */
#include "app/features/editor/completion_ranking.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace ov {

namespace {

bool isLowerLetter(QChar c) { return c == c.toLower() && c != c.toUpper(); }
bool isUpperLetter(QChar c) { return c == c.toUpper() && c != c.toLower(); }

// Needs i of at least 1, since it reads the character before; in "allowLan" a segment starts at
// the "L".
bool startsSegment(const QString& label, qsizetype i) {
  const QChar before = label[i - 1];
  if (before == u'-' || before == u'_' || before == u'.') return true;
  return isLowerLetter(before) && isUpperLetter(label[i]);
}

}  // namespace

// For "proxy-groups" (12 characters), "pro" gives 3000 - 12 + 100 = 3088, "gr" at index 6 gives
// 2000 - 6 - 12 = 1982, and the scattered "pgs" gives 1000 - 12 = 988.
std::optional<int> completionScore(const QString& label, const QString& prefix) {
  if (prefix.isEmpty()) return 0;
  const int length = static_cast<int>(label.size());
  const QString lowerLabel = label.toLower();
  const QString lowerPrefix = prefix.toLower();
  if (lowerLabel.startsWith(lowerPrefix)) return 3000 - length + (label.startsWith(prefix) ? 100 : 0);
  for (qsizetype i = 1; i < label.size(); ++i) {
    if (startsSegment(label, i) && QStringView(lowerLabel).mid(i).startsWith(lowerPrefix))
      return 2000 - static_cast<int>(i) - length;
  }
  if (label.isEmpty() || lowerLabel[0] != lowerPrefix[0]) return std::nullopt;
  qsizetype p = 1;
  for (qsizetype i = 1; i < lowerLabel.size() && p < lowerPrefix.size(); ++i) {
    if (lowerLabel[i] == lowerPrefix[p]) ++p;
  }
  if (p == lowerPrefix.size()) return 1000 - length;
  return std::nullopt;
}

QList<CompletionSuggestion> rankSuggestions(const QString& prefix, const QList<CompletionSuggestion>& suggestions) {
  struct Scored {
    int score;
    const CompletionSuggestion* suggestion;
  };
  std::vector<Scored> retained;
  QSet<QString> seen;
  seen.reserve(suggestions.size());
  for (const auto& suggestion : suggestions) {
    if (seen.contains(suggestion.label)) continue;
    seen.insert(suggestion.label);
    // A label already typed in full is dropped unless it is a snippet. It is in `seen` by now, so
    // a later duplicate is skipped too.
    if (suggestion.label == prefix && !suggestion.snippet) continue;
    if (auto score = completionScore(suggestion.label, prefix)) retained.push_back({*score, &suggestion});
  }
  // Stable, so equal scores keep the order of the caller's list.
  std::stable_sort(retained.begin(), retained.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
  QList<CompletionSuggestion> out;
  const auto count = std::min<qsizetype>(static_cast<qsizetype>(retained.size()), kMaxCompletionSuggestions);
  out.reserve(count);
  for (qsizetype i = 0; i < count; ++i) out.append(*retained[static_cast<size_t>(i)].suggestion);
  return out;
}

std::optional<CompletionResult> completeFrom(const QString& prefix, const QList<CompletionSuggestion>& suggestions) {
  if (prefix.isEmpty()) return std::nullopt;
  return CompletionResult{prefix, rankSuggestions(prefix, suggestions)};
}

}  // namespace ov
