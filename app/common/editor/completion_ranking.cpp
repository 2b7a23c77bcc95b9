/*
 * Scores labels against the typed prefix in three tiers and keeps the best. rankSuggestions
 * lower-cases the prefix once, drops repeats and no-op entries, scores the rest through the helper
 * that completionScore also uses, then sorts pointers and copies out only the winners.
 * completeFrom wraps that ranking and gives none for an empty prefix.
 */
#include "app/common/editor/completion_ranking.h"

#include <QSet>

#include <algorithm>
#include <vector>

namespace ov {

namespace {

// ASCII first: ranking scores thousands of labels per keystroke, and Qt's case tables are calls.
QChar lower(QChar c) {
  const char16_t u = c.unicode();
  if (u < 128) return (u >= u'A' && u <= u'Z') ? QChar(char16_t(u + 32)) : c;
  return c.toLower();
}
bool isLowerLetter(QChar c) {
  const char16_t u = c.unicode();
  if (u < 128) return u >= u'a' && u <= u'z';
  return c == c.toLower() && c != c.toUpper();
}
bool isUpperLetter(QChar c) {
  const char16_t u = c.unicode();
  if (u < 128) return u >= u'A' && u <= u'Z';
  return c == c.toUpper() && c != c.toLower();
}

// Needs `i` of at least 1, since it reads the unit before; a match at 0 belongs to the prefix
// tier.
bool startsSegment(QStringView label, qsizetype i) {
  const QChar before = label[i - 1];
  if (before == u'-' || before == u'_' || before == u'.') return true;
  return isLowerLetter(before) && isUpperLetter(label[i]);
}

}  // namespace

namespace {

// Whether `label` holds the lower-cased prefix at `at`, comparing lower case unit by unit.
bool holdsAt(QStringView label, qsizetype at, QStringView lowerPrefix) {
  // Keeps the loop from indexing past the label's end.
  if (label.size() - at < lowerPrefix.size()) return false;
  for (qsizetype j = 0; j < lowerPrefix.size(); ++j) {
    if (lower(label[at + j]) != lowerPrefix[j]) return false;
  }
  return true;
}

// `lowerPrefix` must be `prefix` lower-cased. "gr" on "proxy-group" hits the segment at 6 and
// gives 2000 - 6 - 11 = 1983; "pg" fits only as a subsequence and gives 1000 - 11 = 989.
std::optional<int> score(QStringView label, QStringView prefix, QStringView lowerPrefix) {
  if (prefix.isEmpty()) return 0;
  const int length = static_cast<int>(label.size());
  if (holdsAt(label, 0, lowerPrefix)) return 3000 - length + (label.startsWith(prefix) ? 100 : 0);
  for (qsizetype i = 1; i < label.size(); ++i) {
    if (lower(label[i]) == lowerPrefix[0] && startsSegment(label, i) && holdsAt(label, i, lowerPrefix)) return 2000 - static_cast<int>(i) - length;
  }
  if (label.isEmpty() || lower(label[0]) != lowerPrefix[0]) return std::nullopt;
  qsizetype p = 1;
  for (qsizetype i = 1; i < label.size() && p < lowerPrefix.size(); ++i) {
    if (lower(label[i]) == lowerPrefix[p]) ++p;
  }
  if (p == lowerPrefix.size()) return 1000 - length;
  return std::nullopt;
}

}  // namespace

std::optional<int> completionScore(const QString& label, const QString& prefix) {
  return score(label, prefix, prefix.toLower());
}

QList<CompletionSuggestion> rankSuggestions(const QString& prefix, const QList<CompletionSuggestion>& suggestions) {
  struct Scored {
    int score;
    // Points into the caller's list, which stays unchanged until the winners are copied.
    const CompletionSuggestion* suggestion;
  };
  std::vector<Scored> retained;
  const QString lowerPrefix = prefix.toLower();
  QSet<QString> seen;
  seen.reserve(suggestions.size());
  for (const auto& suggestion : suggestions) {
    if (seen.contains(suggestion.label)) continue;
    // Marked before the checks below, so a label they drop still blocks its later duplicates.
    seen.insert(suggestion.label);
    if (suggestion.label == prefix && !suggestion.snippet) continue;
    if (auto s = score(suggestion.label, prefix, lowerPrefix)) retained.push_back({*s, &suggestion});
  }
  // Stability keeps the given order among equal scores, as with an empty prefix, where each label
  // scores 0.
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
