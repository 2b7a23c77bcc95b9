/*
 * Checks the arithmetic that lays out proxy cards and finds a proxy among them: card and row
 * heights from line heights, columns from a page width, and the scroll offset of the selected row.
 * A card height plus its gap gives the row extent, and a row index times that extent gives an
 * offset. Where names repeat, the first one counts, both for the offset and for the index lookup.
 */
#include "app/features/proxies/proxy_geometry.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

// Distinct heights so that a term taken from the wrong style shows.
constexpr ProxyLineHeights kLines{.callout = 21, .subheadline = 20, .footnote = 18, .caption1 = 16};

QList<Proxy> proxiesNamed(std::initializer_list<const char*> names) {
  QList<Proxy> out;
  for (const char* n : names) out.append(Proxy{n, "Shadowsocks", std::nullopt, std::nullopt});
  return out;
}

TEST(ProxyGeometry, CardHeightsDifferByOneLineOfTheirSizeAndHeadersUseCalloutAndCaption) {
  // 40 + 16 + 18 + 8 + 4 = 86; compact drops one subheadline line to 66, loose adds a footnote
  // line and 6 to reach 110.
  const double standard = 2 * 20 + 16 + 18 + 8 + 4;
  EXPECT_DOUBLE_EQ(getItemHeight(kLines, ProxyCardType::standard), standard);
  EXPECT_DOUBLE_EQ(getItemHeight(kLines, ProxyCardType::compact), standard - kLines.subheadline);
  EXPECT_DOUBLE_EQ(getItemHeight(kLines, ProxyCardType::loose), standard + kLines.footnote + 6);
  for (ProxyCardType t : {ProxyCardType::loose, ProxyCardType::standard, ProxyCardType::compact})
    EXPECT_DOUBLE_EQ(getRowExtent(kLines, t), getItemHeight(kLines, t) + 8);
  EXPECT_DOUBLE_EQ(listHeaderHeight(kLines), 21 + 20 + 2 + 16 + 2);
}

TEST(SelectedRowOffset, IsTheRowOfTheFirstNamesakeTimesTheRowExtent) {
  // p7 stands at 7 and 9 to tell the first from the last: in three columns index 7 is in row 2, so
  // 200, while 9 would give row 3 and 300.
  const QList<Proxy> proxies = proxiesNamed({"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p7"});
  const std::tuple<int, std::optional<QString>, std::optional<double>> cases[] = {
      {3, "p0", 0.0},   {3, "p2", 0.0},  {3, "p3", 100.0}, {3, "p7", 200.0},  // index 7 of 3 columns: two rows
      {1, "p7", 700.0}, {4, "p7", 100.0}, {3, "gone", std::nullopt}, {3, std::nullopt, std::nullopt},
      {3, "", std::nullopt},
  };
  for (const auto& [columns, name, offset] : cases)
    EXPECT_EQ(selectedRowOffset(columns, proxies, name, 100), offset) << columns << " " << name.value_or("-").toStdString();
  EXPECT_EQ(selectedRowOffset(3, {}, QString("p0"), 100), std::nullopt);
}

TEST(TabPageColumns, TakesTheSideInsetsOffBeforeTheLayoutAdjusts) {
  // The insets take 32: 532 leaves 500 and two columns, 533 leaves 501 and three. Tight has one
  // column more than standard and loose one fewer; standard keeps two even at width 0, so loose
  // still has one.
  const std::tuple<double, ProxiesLayout, int> cases[] = {
      {600, ProxiesLayout::standard, 3}, {600, ProxiesLayout::tight, 4}, {600, ProxiesLayout::loose, 2},
      {200, ProxiesLayout::standard, 2}, {200, ProxiesLayout::tight, 3}, {200, ProxiesLayout::loose, 1},
      {532, ProxiesLayout::standard, 2},  // 500 after the insets: exactly two cards
      {533, ProxiesLayout::standard, 3}, {0, ProxiesLayout::standard, 2},  {10, ProxiesLayout::loose, 1},
  };
  for (const auto& [width, layout, columns] : cases)
    EXPECT_EQ(tabPageColumns(layout, width), columns) << width << " " << static_cast<int>(layout);
}

TEST(TabPageStorageText, SeparatesProfilesAndGroups) {
  EXPECT_EQ(tabPageStorageText(7, "Proxy"), "7_proxiesTabList_Proxy");
  EXPECT_EQ(tabPageStorageText(std::nullopt, "Proxy"), "null_proxiesTabList_Proxy");
  EXPECT_NE(tabPageStorageText(7, "A"), tabPageStorageText(8, "A"));
}

TEST(ProxyIndexFinder, AnswersTheFirstIndexOfANameAndNoneForUnknownNames) {
  ProxyIndexFinder find(proxiesNamed({"a", "b", "a", "c"}));
  EXPECT_EQ(find("a"), 0);
  EXPECT_EQ(find("b"), 1);
  EXPECT_EQ(find("c"), 3);
  EXPECT_EQ(find("gone"), std::nullopt);
  EXPECT_EQ(find(""), std::nullopt);
  ProxyIndexFinder empty({});
  EXPECT_EQ(empty("a"), std::nullopt);
}

}  // namespace
}  // namespace ov
