#include "app/features/added_rules/added_rules_selection.h"

#include <gtest/gtest.h>

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

QList<Rule> rulesOfLines(const QList<QString>& lines) {
  QList<Rule> out;
  qint64 id = 1;
  for (const QString& line : lines) {
    Rule r = Rule::parse(line);
    r.id = id++;
    out.append(r);
  }
  return out;
}

QList<qint64> idsOf(const VisibleRules& rules) {
  QList<qint64> out;
  for (const Rule& r : rules.view()) out.append(r.id);
  return out;
}

const QList<Rule> kRules = rulesOfLines({u"DOMAIN,ads.example,REJECT"_s, u"DOMAIN-SUFFIX,local,DIRECT"_s,
                                          u"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"_s});

TEST(AddedRulesSelection, TheQueryKeepsRulesHoldingEveryTermInOrder) {
  const struct {
    QString query;
    QList<qint64> ids;
  } cases[] = {
      {u""_s, {1, 2, 3}},
      {u" \t "_s, {1, 2, 3}},
      {u"direct"_s, {2, 3}},
      {u"LOCAL   direct"_s, {2}},
      {u"direct local"_s, {2}},
      {u"no-resolve 10.0"_s, {3}},
      {u"domain-suffix"_s, {2}},
      {u"ads reject local"_s, {}},
  };
  // One search through the table: later queries narrow or repeat the kept matches of earlier ones.
  ListSearch<Rule> search;
  for (const auto& c : cases) {
    EXPECT_EQ(idsOf(visibleAddedRules(kRules, SearchQuery(c.query), search)), c.ids) << c.query.toStdString();
  }
}

TEST(AddedRulesSelection, SelectAllTakesExactlyTheVisibleOrClears) {
  const VisibleRules visible{kRules, QList<qsizetype>{1, 2}};  // as a search shows the last two
  const struct {
    QSet<qint64> before;
    QSet<qint64> after;
  } cases[] = {
      {{}, {2, 3}},
      {{1}, {2, 3}},  // hidden ids are dropped
      {{2}, {2, 3}},
      {{2, 3}, {}},
      {{1, 2, 3}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(selectAllAddedRules(c.before, visible), c.after);
  EXPECT_TRUE(selectAllAddedRules({1}, {}).isEmpty());
}

TEST(AddedRulesSelection, OnlyVisibleSelectedRulesAreDeleted) {
  const VisibleRules visible{kRules, QList<qsizetype>{1, 2}};
  EXPECT_EQ(visibleSelectedRules({1, 3}, visible), QSet<qint64>{3});
  EXPECT_TRUE(visibleSelectedRules({1, 9}, visible).isEmpty());
  EXPECT_EQ(visibleSelectedRules({1, 9}, VisibleRules{kRules, std::nullopt}), QSet<qint64>{1});
}

}  // namespace
}  // namespace ov::test
