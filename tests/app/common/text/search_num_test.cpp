#include <gtest/gtest.h>

#include <QLocale>

#include <memory>
#include <vector>

#include "app/common/num.h"
#include "app/common/search.h"
#include "app/common/list_search.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

TEST(SearchQuery, TermsAndMatching) {
  EXPECT_TRUE(SearchQuery(QStringLiteral(" \t ")).terms().isEmpty());
  EXPECT_TRUE(SearchQuery(QStringLiteral("  ")).matches({QStringLiteral("anything")}));
  const SearchQuery q(QStringLiteral("Foo  bar"));
  EXPECT_EQ(q.terms(), QStringList({QStringLiteral("foo"), QStringLiteral("bar")}));
  EXPECT_TRUE(q.matches({QStringLiteral("BAR"), std::nullopt, QStringLiteral("food")}));
  EXPECT_FALSE(q.matches({QStringLiteral("foo only")}));
  EXPECT_EQ(SearchQuery::textOf({QStringLiteral("A"), std::nullopt, QStringLiteral("B")}), u"a\nb");
}

// The present texts joined with line feeds and lower-cased as the whole would be by QString:
// plain ASCII, letters outside it (one that lowers to two code points, a pair of surrogates),
// empty texts kept as empty lines, and none at all; also when lowered in place at a buffer's end.
TEST(SearchQuery, TextOfLowersTheJoinedTextsAsQtDoes) {
  const std::vector<SearchTexts> cases = {
      {QStringLiteral("DOMAIN-SUFFIX"), QStringLiteral("Ads1.Example,REJECT")},
      {QStringLiteral("Über"), std::nullopt, QStringLiteral("ΣΑΣ İstanbul")},
      {QString::fromUtf16(u"\U00010400x"), QStringLiteral("MIXED ascii É")},
      {QString(), QStringLiteral("B"), QString()},
      {std::nullopt},
      {},
  };
  for (const SearchTexts& texts : cases) {
    QStringList present;
    for (const auto& t : texts)
      if (t) present.push_back(*t);
    const QString expected = present.join(u'\n').toLower();
    EXPECT_EQ(SearchQuery::textOf(texts), expected) << expected.toStdString();
    // The same joined text lowered in place after what a buffer held before it, which stays.
    QString buffer = QStringLiteral("Kept\n") + present.join(u'\n');
    lowerSearchText(buffer, 5);
    EXPECT_EQ(buffer, QStringLiteral("Kept\n") + expected) << expected.toStdString();
  }
}

// A list of several slices searched with one ListSearch through a run of queries (fresh ones,
// narrowing ones, repeats): each finds exactly the items, in order, that matching each item's own
// text finds, also at the slices' edges, for terms in neighbouring items (never one match) and
// for letters outside ASCII.
TEST(ListSearch, EachQueryFindsTheItemsTheirOwnTextsMatchInOrder) {
  QList<QString> items;
  for (int i = 0; i < 10000; ++i)
    items.append((i % 7 == 0 ? QStringLiteral("Ä%1.") : QStringLiteral("K%1.")).arg(i));
  const QString queries[] = {u"k4095."_s, u"k4096."_s, u"k409"_s, u"k4096"_s, u"5. k6"_s, u"9 k1"_s,
                             u"k1 9"_s, u"ä7"_s, u"Ä70"_s, u"zz"_s, u"k409"_s, u"."_s};
  ListSearch<QString> search;
  search.prepare(items, [](const QString& item, QString& out) { out += item; });
  for (const QString& q : queries) {
    const SearchQuery query(q);
    QList<qsizetype> expected;
    for (qsizetype i = 0; i < items.size(); ++i)
      if (query.matchesText(items[i].toLower())) expected.append(i);
    EXPECT_EQ(search.matches(query), expected) << q.toStdString();
  }
}

struct Item {
  QString name;
};

TEST(SearchQuery, WhereMatchesIsLazyAndCachesSharedItems) {
  std::vector<std::shared_ptr<const Item>> items = {std::make_shared<Item>(Item{QStringLiteral("Alpha")}),
                                                    std::make_shared<Item>(Item{QStringLiteral("Beta")}),
                                                    std::make_shared<Item>(Item{QStringLiteral("alphabet")})};
  int joins = 0;
  auto textsOf = [&](const std::shared_ptr<const Item>& i) {
    ++joins;
    return SearchTexts{i->name};
  };
  SearchTextCache cache;
  auto view = whereMatches(items, SearchQuery(QStringLiteral("ALPHA")), textsOf, &cache);
  EXPECT_EQ(joins, 0);  // nothing is tested before the view is walked
  QStringList names;
  for (const auto& i : view) names << i->name;
  EXPECT_EQ(names, QStringList({QStringLiteral("Alpha"), QStringLiteral("alphabet")}));
  EXPECT_EQ(joins, 3);
  for (const auto& i : whereMatches(items, SearchQuery(QStringLiteral("bet")), textsOf, &cache)) (void)i;
  EXPECT_EQ(joins, 3);  // texts were attached to the items
  // An edited item is a new object and is joined again.
  items[1] = std::make_shared<Item>(Item{QStringLiteral("Beta 2")});
  for (const auto& i : whereMatches(items, SearchQuery(QStringLiteral("bet")), textsOf, &cache)) (void)i;
  EXPECT_EQ(joins, 4);
  // No terms: every item, untested.
  int all = 0;
  for (const auto& i : whereMatches(items, SearchQuery(), textsOf, &cache)) all += i ? 1 : 0;
  EXPECT_EQ(all, 3);
  EXPECT_EQ(joins, 4);
}

TEST(SearchQuery, ValuesWithoutIdentityAreJoinedEveryTime) {
  const QStringList items = {QStringLiteral("one"), QStringLiteral("two")};
  int joins = 0;
  SearchTextCache cache;
  auto textsOf = [&](const QString& s) {
    ++joins;
    return SearchTexts{s};
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& i : whereMatches(items, SearchQuery(QStringLiteral("o")), textsOf, &cache)) (void)i;
  }
  EXPECT_EQ(joins, 4);
}

TEST(Numbers, Traffic) {
  const std::tuple<double, const char*, const char*> cases[] = {
      {0, "0", "B"},
      {1023, "1023", "B"},
      {1024, "1", "KB"},
      {1536, "1.5", "KB"},
      {1024.0 * 1024 * 1024 * 1024 * 1024, "1024", "TB"},
      {1024.0 * 1024 * 3.25, "3.3", "MB"},
  };
  for (const auto& [bytes, value, unit] : cases) {
    EXPECT_EQ(traffic(bytes), (TrafficShow{QString::fromUtf8(value), QString::fromUtf8(unit)})) << bytes;
  }
}

TEST(Numbers, Fixed) {
  const std::pair<double, const char*> cases[] = {
      {2, "2"},      {1.26, "1.3"},   {10.04, "10"},  {1.25, "1.3"}, {0.05, "0.1"},  {-1.25, "-1.3"},
      {2.75, "2.8"}, {0.35, "0.3"},   {1e21, "1e+21"}, {-0.04, "-0"}, {123456.789, "123456.8"},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(fixed(value), QString::fromUtf8(want)) << value;
  EXPECT_EQ(fixed(std::numeric_limits<double>::quiet_NaN()), u"NaN");
  EXPECT_EQ(fixed(std::numeric_limits<double>::infinity()), u"Infinity");
}

TEST(Numbers, CompactInEnglish) {
  if (!QLocale().name().startsWith(u"en") && QLocale().name() != u"C") GTEST_SKIP() << "not an English locale";
  EXPECT_EQ(compact(1234), u"1.2K");
  EXPECT_EQ(compact(999), u"999");
  EXPECT_EQ(compact(2500000), u"2.5M");
}

TEST(LayoutNumbers, Columns) {
  EXPECT_EQ(getProfilesColumns(1000, 300, 16), 3);
  EXPECT_EQ(getProfilesColumns(620, 300, 16), 2);
  EXPECT_EQ(getProfilesColumns(250, 300, 16), 1);
  EXPECT_EQ(getProfilesColumns(5000, 300, 16), 3);
  EXPECT_EQ(getProxiesColumns(ProxiesLayout::loose, 300), 1);
  EXPECT_EQ(getProxiesColumns(ProxiesLayout::standard, 300), 2);
  EXPECT_EQ(getProxiesColumns(ProxiesLayout::tight, 1100), 6);
  EXPECT_EQ(getCaptionButtonSize(), QSize(46, 32));
}

}  // namespace
}  // namespace ov
