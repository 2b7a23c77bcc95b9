#include "app/common/editor/completion_ranking.h"

#include <gtest/gtest.h>

#include "qt_print.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

CompletionSuggestion plain(const QString& label) { return {label, std::nullopt, std::nullopt}; }

QList<QString> labelsOf(const QList<CompletionSuggestion>& suggestions) {
  QList<QString> out;
  for (const auto& s : suggestions) out.append(s.label);
  return out;
}

TEST(CompletionScore, ScoresEachKindOfMatchExactly) {
  const struct {
    const char* label;
    const char* prefix;
    std::optional<int> score;
  } cases[] = {
      {"mixed-port", "mix", 3090},    // prefix, same case: 3000 - 10 + 100
      {"MIXED", "mix", 2995},         // prefix regardless of case only
      {"mixed-port", "port", 1984},   // segment after "-" at 6: 2000 - 6 - 10
      {"tproxy-port", "port", 1982},  // 2000 - 7 - 11
      {"redirPort", "Port", 1986},    // camel-case segment at 5
      {"export", "Port", std::nullopt},  // "p" follows a lower-case letter and is lower case
      {"dns-hijack", "dsn", std::nullopt},  // initials out of order
      {"dns-hijack", "dh", 990},      // initial-letter subsequence: 1000 - 10
      {"a_b", "b", 1995},             // "_" starts a segment: 2000 - 2 - 3
      {"a.b", "b", 1995},
      {"dns", "", 0},                 // an empty prefix scores 0
      {"", "a", std::nullopt},
      {"abc", "abcd", std::nullopt},  // the prefix must be consumed before the label ends
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " / " + c.prefix);
    EXPECT_EQ(completionScore(QString::fromUtf8(c.label), QString::fromUtf8(c.prefix)), c.score);
  }
}

TEST(RankSuggestions, OrdersByScoreAndKeepsTheFirstOfEachLabel) {
  const QList<CompletionSuggestion> candidates{
      plain(u"MIXED"_s),
      plain(u"tproxy-port"_s),
      {u"mixed-port"_s, u"first"_s, std::nullopt},
      {u"mixed-port"_s, u"second"_s, u"mixed-port: $0"_s},
      plain(u"nothing"_s),
  };
  const auto ranked = rankSuggestions(u"mix"_s, candidates);
  ASSERT_EQ(labelsOf(ranked), (QList<QString>{u"mixed-port"_s, u"MIXED"_s}));
  EXPECT_EQ(ranked[0].detail, u"first"_s);
  EXPECT_FALSE(ranked[0].snippet);
}

TEST(RankSuggestions, DropsTheTypedWordUnlessItCarriesASnippet) {
  const auto withoutSnippet = rankSuggestions(u"DIRECT"_s, {plain(u"DIRECT"_s), plain(u"DIRECT-2"_s)});
  EXPECT_EQ(labelsOf(withoutSnippet), QList<QString>{u"DIRECT-2"_s});
  const auto withSnippet = rankSuggestions(u"dns"_s, {{u"dns"_s, std::nullopt, u"dns:\n  $0"_s}});
  EXPECT_EQ(labelsOf(withSnippet), QList<QString>{u"dns"_s});
}

TEST(RankSuggestions, CutsToSixtyKeepingTheEarlierOfEqualScores) {
  // 70 labels of one length score alike; one better match sits at the end.
  QList<CompletionSuggestion> candidates;
  for (int i = 0; i < 70; ++i) candidates.append(plain(u"key-%1"_s.arg(i, 2, 10, QChar(u'0'))));
  candidates.append(plain(u"key-00"_s));  // a repeated label never displaces the first
  candidates.append(plain(u"key"_s + u"X"_s));
  const auto ranked = rankSuggestions(u"ke"_s, candidates);
  ASSERT_EQ(ranked.size(), kMaxCompletionSuggestions);
  EXPECT_EQ(ranked[0].label, u"keyX"_s);  // 3000 - 4 + 100 beats 3000 - 6 + 100
  for (int i = 1; i < 60; ++i) EXPECT_EQ(ranked[i].label, u"key-%1"_s.arg(i - 1, 2, 10, QChar(u'0')));
}

TEST(CompleteFrom, OffersNothingForAnEmptyPrefix) {
  EXPECT_FALSE(completeFrom(QString(), {plain(u"dns"_s)}));
  const auto result = completeFrom(u"d"_s, {plain(u"dns"_s), plain(u"tun"_s)});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->prefix, u"d"_s);
  EXPECT_EQ(labelsOf(result->suggestions), QList<QString>{u"dns"_s});
}

}  // namespace
}  // namespace ov
