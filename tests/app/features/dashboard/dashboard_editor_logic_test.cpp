// The dashboard editor's working list, what it saves with the other platforms' values kept in
// place, and its sway, presence and reveal arithmetic.
#include <gtest/gtest.h>

#include <QChar>
#include <QString>

#include <cmath>
#include <numbers>

#include "app/features/dashboard/dashboard_editor_logic.h"

namespace ov {
namespace {

using W = DashboardWidget;
constexpr SupportPlatform kWin = SupportPlatform::Windows;

DashboardEditorCards editorCardsOf(const QList<W>& shown) {
  DashboardEditorCards c;
  c.cards = shown;
  return c;
}

// Letters stand for values: upper case this platform's, lower case another's.
QString keptLetters(const QString& stored, const QString& shown) {
  const auto list = [](const QString& s) { return QList<QChar>(s.begin(), s.end()); };
  const QList<QChar> out = keepingOthers(list(stored), list(shown), [](QChar c) { return c.isUpper(); });
  return QString(out.constData(), out.size());
}

TEST(DashboardEditorLogicTest, OtherPlatformsStayAfterTheValueBeforeThem) {
  const struct {
    const char *stored, *shown, *saved;
  } cases[] = {
      {"AxBy", "BA", "ByAx"},   // the example: each follows the value it followed
      {"AxBy", "AB", "AxBy"},   // nothing moved
      {"xAB", "BA", "xBA"},     // before every value of ours: stays first
      {"AxByC", "AC", "AxyC"},  // B removed: y follows the nearest earlier placed value
      {"AxByC", "C", "xyC"},    // A and B removed
      {"xy", "", "xy"},
      {"AB", "BAC", "BAC"},  // C added at the end
      {"ABx", "ABC", "ABxC"},
  };
  for (const auto& c : cases) EXPECT_EQ(keptLetters(c.stored, c.shown), c.saved) << c.stored << " / " << c.shown;
}

TEST(DashboardEditorLogicTest, AStoredVpnCardSurvivesEveryEdit) {
  QList<W> stored{W::currentOutbound, W::vpnButton, W::networkSpeed, W::memoryInfo};
  DashboardEditorCards cards = editorCardsOf({W::currentOutbound, W::networkSpeed, W::memoryInfo});
  const auto save = [&] { stored = keepingOtherPlatforms(stored, cards.shown(), kWin); };
  cards.reorder(2, 0);  // memory first
  save();
  EXPECT_EQ(stored, (QList<W>{W::memoryInfo, W::currentOutbound, W::vpnButton, W::networkSpeed}));
  cards.remove(W::currentOutbound);  // the view never offers this; the list copes anyway
  save();
  EXPECT_EQ(stored, (QList<W>{W::memoryInfo, W::vpnButton, W::networkSpeed}));
  cards.add(W::profiles);
  cards.remove(W::memoryInfo);
  save();
  EXPECT_EQ(stored, (QList<W>{W::vpnButton, W::networkSpeed, W::profiles}));
  cards.settle(W::memoryInfo);
  cards.settle(W::currentOutbound);
  cards.add(W::currentOutbound);
  save();
  EXPECT_EQ(stored, (QList<W>{W::vpnButton, W::networkSpeed, W::profiles, W::currentOutbound}));
  EXPECT_EQ(stored.count(W::vpnButton), 1);
  EXPECT_FALSE(cards.addable(kWin).contains(W::vpnButton)) << "another platform's card is never offered";
}

TEST(DashboardEditorLogicTest, ARemovedCardStaysUntilItSettlesAndOthersKeepTheirPlaces) {
  DashboardEditorCards cards = editorCardsOf({W::currentOutbound, W::networkSpeed, W::intranetIp, W::memoryInfo});
  cards.remove(W::networkSpeed);
  EXPECT_EQ(cards.shown(), (QList<W>{W::currentOutbound, W::intranetIp, W::memoryInfo}));
  EXPECT_EQ(cards.cards.size(), 4) << "still animating out";
  // A reorder meanwhile counts the leaving card's place.
  cards.reorder(3, 1);
  EXPECT_EQ(cards.cards, (QList<W>{W::currentOutbound, W::memoryInfo, W::networkSpeed, W::intranetIp}));
  cards.settle(W::networkSpeed);
  EXPECT_EQ(cards.cards, (QList<W>{W::currentOutbound, W::memoryInfo, W::intranetIp}));
  EXPECT_TRUE(cards.removed.isEmpty());
}

TEST(DashboardEditorLogicTest, RemovingThenAddingBeforeSettlingKeepsThePlaceOnce) {
  DashboardEditorCards cards = editorCardsOf({W::currentOutbound, W::networkSpeed, W::intranetIp});
  cards.remove(W::networkSpeed);
  cards.add(W::networkSpeed);
  EXPECT_EQ(cards.cards, (QList<W>{W::currentOutbound, W::networkSpeed, W::intranetIp}));
  EXPECT_EQ(cards.shown(), cards.cards);
  EXPECT_TRUE(cards.added.isEmpty()) << "comes back in place, not as a new card";
  cards.settle(W::networkSpeed);  // the return run ends
  EXPECT_EQ(cards.cards.count(W::networkSpeed), 1);
  // Adding a card that is shown or entering changes nothing.
  cards.add(W::memoryInfo);
  cards.add(W::memoryInfo);
  cards.add(W::intranetIp);
  EXPECT_EQ(cards.cards, (QList<W>{W::currentOutbound, W::networkSpeed, W::intranetIp, W::memoryInfo}));
  // Removing an entering card makes it leave; its settle takes it away.
  cards.remove(W::memoryInfo);
  cards.settle(W::memoryInfo);
  EXPECT_EQ(cards, editorCardsOf({W::currentOutbound, W::networkSpeed, W::intranetIp}));
}

TEST(DashboardEditorLogicTest, AddingEveryAddableValueLeavesNoneToAdd) {
  DashboardEditorCards cards = editorCardsOf({W::memoryInfo, W::currentOutbound});
  const QList<W> addable = cards.addable(kWin);
  EXPECT_EQ(addable, (QList<W>{W::networkSpeed, W::outboundMode, W::networkTakeover, W::serviceStatus, W::profiles,
                               W::proxyGroups, W::connectionStats, W::intranetIp}))
      << "this platform's values in declared order";
  for (W w : addable) cards.add(w);
  EXPECT_TRUE(cards.addable(kWin).isEmpty());
  EXPECT_EQ(cards.added, addable);
  // A leaving card is addable again at once.
  cards.remove(W::profiles);
  EXPECT_EQ(cards.addable(kWin), (QList<W>{W::profiles}));
}

TEST(DashboardEditorLogicTest, AListFromElsewhereReplacesTheWorkingList) {
  DashboardEditorCards cards = editorCardsOf({W::currentOutbound, W::networkSpeed, W::intranetIp});
  cards.remove(W::networkSpeed);
  cards.add(W::memoryInfo);
  // Its own save coming back changes nothing.
  EXPECT_FALSE(cards.follow({W::currentOutbound, W::intranetIp, W::memoryInfo}));
  EXPECT_EQ(cards.removed, (QList<W>{W::networkSpeed}));
  // Another list: the leaving card in it is back, the entering one not in it is gone.
  EXPECT_TRUE(cards.follow({W::networkSpeed, W::currentOutbound}));
  EXPECT_EQ(cards, editorCardsOf({W::networkSpeed, W::currentOutbound}));
}

TEST(DashboardEditorLogicTest, SwayPhaseByIndexAndValue) {
  const double turn = 0.012217304763960306;
  struct Case {
    double v;
    int index;
    double phase;
  } cases[] = {
      {0, 0, 0}, {0, 1, 1.7}, {0.25, 0, 2 * std::numbers::pi * 6 * 0.25},
      {0.1, 1, 2 * std::numbers::pi * 7 * 0.1 + 1.7}, {0.1, 2, 2 * std::numbers::pi * 5 * 0.1 + 3.4},
      {0.1, 5, 2 * std::numbers::pi * 5 * 0.1 + 8.5},  // 5 mod 3 = 2
  };
  for (const Case& c : cases) {
    const DashboardSway s = dashboardSwayOf(c.v, c.index);
    EXPECT_NEAR(s.dy, 1.25 * std::cos(c.phase), 1e-12) << c.v << " " << c.index;
    EXPECT_NEAR(s.radians, turn * std::sin(c.phase), 1e-15) << c.v << " " << c.index;
  }
  // Whole swings per period: the end of a period meets its start.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(dashboardSwayOf(1, i).dy, dashboardSwayOf(0, i).dy, 1e-12);
}

TEST(DashboardEditorLogicTest, PresenceRoomThenAppearance) {
  const double s = 13.0 / 23.0;
  const struct {
    double t, room, appear;
  } cases[] = {{0, 0, 0}, {s / 2, 0.5, 0}, {s, 1, 0}, {s + (1 - s) / 2, 1, 0.5}, {1, 1, 1}};
  for (const auto& c : cases) {
    const DashboardPresencePhases p = dashboardPresencePhasesOf(c.t);
    EXPECT_NEAR(p.room, c.room, 1e-12) << c.t;
    EXPECT_NEAR(p.appear, c.appear, 1e-12) << c.t;
  }
  EXPECT_NEAR(kDashboardPresenceMs * kDashboardPresenceRoomShare, 260, 1e-9) << "the room opens in 260 ms, then 200 ms";
  EXPECT_DOUBLE_EQ(dashboardPresenceScaleOf(0), 0.92);
  EXPECT_DOUBLE_EQ(dashboardPresenceScaleOf(1), 1.0);
}

TEST(DashboardEditorLogicTest, RevealScrollsAsLittleAsShowsTheCard) {
  // A viewport 600 high over content whose end is at 1000 now; the card 200 high.
  const auto at = [](double top, double current, double room) {
    DashboardRevealInput in;
    in.atTop = top;
    in.atBottom = top + 200 - 600;
    in.current = current;
    in.maxExtent = 1000;
    in.cardHeight = 200;
    in.room = room;
    return dashboardRevealTarget(in);
  };
  EXPECT_EQ(at(300, 100, 0), std::nullopt) << "already in view: no scroll";
  EXPECT_EQ(at(500, 0, 0), std::optional(100.0)) << "partly below: just enough to show its bottom";
  EXPECT_EQ(at(900, 100, 0), std::optional(500.0)) << "below: brought to the bottom edge";
  EXPECT_EQ(at(50, 400, 0), std::optional(50.0)) << "above: brought to the top edge";
  EXPECT_EQ(at(1700, 100, 0), std::optional(1000.0 + 200)) << "bounded by the end the open room makes";
  EXPECT_EQ(at(1700, 100, 0.5), std::optional(1100.0)) << "half the room open: half of it still to come";
  EXPECT_EQ(at(-50, 100, 0), std::optional(0.0)) << "never before the start";
  // Taller than the viewport: its top.
  DashboardRevealInput tall;
  tall.atTop = 700;
  tall.atBottom = 900;
  tall.maxExtent = 2000;
  tall.cardHeight = 800;
  EXPECT_EQ(dashboardRevealTarget(tall), std::optional(700.0));
  EXPECT_DOUBLE_EQ(dashboardRevealOffset(100, 500, 0.25), 200);
  EXPECT_DOUBLE_EQ(dashboardRevealOffset(100, 500, 1), 500);
}

}  // namespace
}  // namespace ov
