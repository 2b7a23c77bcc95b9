// The proxy groups cards over the groups the state holds: the summary's icon stack and badge,
// the empty states with the core stopped or running and in direct mode, the grid's tiles with
// their selected proxy and the time-out chip, a grid of many groups that builds only what shows,
// and a group of 10,000 members.
#include <gtest/gtest.h>

#include "app/features/dashboard/ui/proxy_groups_card.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/delay.h"
#include "app/providers/proxy_view_state.h"
#include "app/common/ui/target_icon.h"
#include "toolkit/widgets/semantics.h"
#include "tests/app/features/dashboard_ui/dashboard_kit_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov {
namespace {

// Feeds groups, core status, mode and delay results into the state and checks what the summary and
// grid cards make of them. The setters in the test class write to the provider container and
// settle the tree, so checks can follow at once. Groups and delay results share this URL, because
// a delay belongs to a proxy name together with a test URL; with different URLs the time-out chip
// would find nothing. Texts are looked up in the semantics tree, tiles and icons in the element
// tree.
const QString kGroupsTestUrl = QStringLiteral("http://test.invalid/ping");

// Groups "G1"… each with `members` members "G<i>-p1"…, the core using the first.
QList<Group> proxyGroupsOf(int count, int members = 2) {
  QList<Group> out;
  for (int i = 1; i <= count; ++i) {
    Group g;
    g.name = QStringLiteral("G%1").arg(i);
    g.testUrl = kGroupsTestUrl;
    g.hidden = false;  // rule mode shows only groups marked shown
    for (int m = 1; m <= members; ++m) g.all.append(Proxy{QStringLiteral("G%1-p%2").arg(i).arg(m), QStringLiteral("Socks5"), {}, {}});
    // Needs at least one member, as first() must not be called on an empty list. A test that wants
    // an empty group clears the members afterwards.
    g.now = g.all.first().name;
    out.append(g);
  }
  return out;
}

class ProxyGroupsCardTest : public DashboardViewFixture {
 protected:
  // The callbacks do nothing; holding the subscriptions is the point. They give both providers a
  // listener for the whole test, whichever card is mounted.
  void SetUp() override {
    DashboardViewFixture::SetUp();
    // What the app's managers keep alive while it runs.
    keep.push_back(container().listen(delayDataSourceProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(coreStatusProvider, [](const auto&, const auto&) {}));
  }
  // Subscriptions are dropped only after the base has torn down, so both providers keep their
  // listener until then.
  void TearDown() override {
    DashboardViewFixture::TearDown();
    keep.clear();
  }
  ProviderContainer& container() { return globalState().container(); }
  // Sets the core status on every call, so leaving out `connected` also marks the core as running.
  // Both values are written before the tree settles, so checks see them together.
  void setGroups(const QList<Group>& groups, bool connected = true) {
    container().notifier(groupsProvider).setValue(groups);
    container().notifier(coreStatusProvider).setValue(connected ? CoreStatus::connected : CoreStatus::disconnected);
    tester.pumpAndSettle();
  }
  // Changes only the mode in a copy of the configuration and leaves the other settings as they
  // were. The groups in the state are not touched.
  void setMode(Mode mode) {
    container().notifier(patchClashConfigProvider).update([mode](PatchClashConfig c) {
      c.mode = mode;
      return c;
    });
    tester.pumpAndSettle();
  }
  // Counts button semantics whose label starts with "G", so it relies on the names from
  // proxyGroupsOf; a renamed group's tile would be missed. It searches built elements, which is
  // how a lazy grid can be told from one that builds everything.
  int builtTiles() {
    return int(tester.findAll([](tk::Element& e) {
                        const auto* s = dynamic_cast<const tk::Semantics*>(&e.widget());
                        return s && s->properties.isButton && s->properties.label.startsWith(u'G');
                      }).size());
  }
  std::vector<ProviderSubscription> keep;
};

TEST_F(ProxyGroupsCardTest, TheSummaryStacksFourIconsAndCountsTheRestInABadge) {
  // Up to four icons are stacked and the badge holds the rest: 12 groups give four icons and "+8",
  // while 4 groups give no badge.
  struct Case {
    int groups;
    QString badge;  // empty: none
    QString count;  // the figure and its unit, agreeing with it
  } cases[] = {{5, QStringLiteral("+1"), QStringLiteral("5 groups")},
               {4, QString(), QStringLiteral("4 groups")},
               {1, QString(), QStringLiteral("1 group")},
               {12, QStringLiteral("+8"), QStringLiteral("12 groups")}};
  for (const Case& c : cases) {
    show(tk::make<ProxyGroupsSummaryCard>(), DashboardDensity::standard, QSizeF(420, 120));
    setGroups(proxyGroupsOf(c.groups));
    EXPECT_TRUE(shows(c.count)) << c.groups;
    const int monograms = int(tester.findAll([](tk::Element& e) { return dynamic_cast<const GroupMonogram*>(&e.widget()) != nullptr; }).size());
    EXPECT_EQ(monograms, std::min(c.groups, 4)) << c.groups;
    if (!c.badge.isEmpty()) EXPECT_TRUE(shows(c.badge)) << c.groups;
    // Looks for a badge that is one too high: "+2" for 5 groups, "+9" for 12. For 4 groups it is
    // "+1", which proves that no badge appears when all icons fit.
    EXPECT_FALSE(shows(QStringLiteral("+%1").arg(c.groups - 4 + 1))) << "one badge only";
  }
}

TEST_F(ProxyGroupsCardTest, EmptyStatesFollowTheCoreAndTheMode) {
  const QString stopped = QStringLiteral("Core is not running"), after = QStringLiteral("Groups show up here once the core starts");
  struct Case {
    const char* name;
    // A factory rather than a finished widget, so each case builds its own card when its turn
    // comes.
    std::function<tk::WidgetRef()> card;
    DashboardDensity density;
    QSizeF box;
  } cards[] = {
      {"grid", [] { return tk::make<ProxyGroupsCard>(); }, DashboardDensity::standard, {420, 320}},
      {"grid compact", [] { return tk::make<ProxyGroupsCard>(); }, DashboardDensity::compact, {420, 200}},
      {"summary", [] { return tk::make<ProxyGroupsSummaryCard>(); }, DashboardDensity::standard, {420, 120}},
      {"narrow", [] { return tk::make<ProxyGroupsCard>(); }, DashboardDensity::mobile, {380, 240}},
  };
  for (const Case& c : cards) {
    show(c.card(), c.density, c.box);
    setGroups({}, false);
    EXPECT_TRUE(shows(stopped)) << c.name;
    EXPECT_TRUE(shows(after)) << c.name;
    setGroups({}, true);
    EXPECT_TRUE(shows(QStringLiteral("No Proxy group yet"))) << c.name;
    EXPECT_FALSE(shows(after)) << c.name;
    setGroups(proxyGroupsOf(3), true);
    EXPECT_FALSE(shows(QStringLiteral("No Proxy group yet"))) << c.name;
    // The three groups are still in the state here, so the empty text comes from the mode alone.
    setMode(Mode::direct);
    EXPECT_TRUE(shows(QStringLiteral("No Proxy group yet"))) << c.name << ": direct mode shows no groups, whatever the core has";
    // The state outlives the mounted card. Left in direct mode, the next card would show the empty
    // text even with three groups and fail its check.
    setMode(Mode::rule);
  }
}

TEST_F(ProxyGroupsCardTest, TheOpenButtonAndTheNarrowCardTakeNoPressWithoutGroups) {
  show(tk::make<ProxyGroupsCard>(), DashboardDensity::standard, QSizeF(420, 320));
  setGroups({}, true);
  // Returns a copy of the node, because the pointer found points into the local tree, which is
  // gone once the lambda returns. Each call takes a fresh tree and so sees the latest state.
  auto button = [&] {
    const tk::SemanticsNode t = tree();
    const tk::SemanticsNode* b = t.find([](const tk::SemanticsNode& n) { return n.isButton && n.hint == QStringLiteral("Proxy group"); });
    return b ? std::optional<tk::SemanticsNode>(*b) : std::nullopt;
  };
  // Guards the lines below, which dereference the optional without checking it.
  ASSERT_TRUE(button());
  EXPECT_FALSE(button()->isEnabled);
  setGroups(proxyGroupsOf(2), true);
  EXPECT_TRUE(button()->isEnabled);

  show(tk::make<ProxyGroupsCard>(), DashboardDensity::mobile, QSizeF(380, 200));
  // The narrow card is a tap target itself, so this looks for a node that has a tap action and
  // carries the title, not for the separate button found by its hint.
  auto pressable = [&] {
    const tk::SemanticsNode t = tree();
    return t.find([](const tk::SemanticsNode& n) { return n.hasTap() && n.label.contains(QStringLiteral("Proxy group")); }) != nullptr;
  };
  // Needed because the two groups set for the wide card are still in the state.
  setGroups({}, true);
  EXPECT_TRUE(shows(QStringLiteral("No Proxy group yet")));
  EXPECT_FALSE(pressable());
  setGroups(proxyGroupsOf(2), true);
  EXPECT_TRUE(pressable());
}

// Each tile names its selected proxy ("—" without one); the chip counts groups whose test timed
// out or failed, not untested ones, and goes when none did.
TEST_F(ProxyGroupsCardTest, TilesShowTheSelectionAndTheChipCountsTimeOuts) {
  QList<Group> groups = proxyGroupsOf(3);
  groups[2].now = std::nullopt;  // a group of which nothing is selected
  // Without members there is also no proxy to fall back on, so the tile has to show the dash.
  groups[2].all.clear();
  show(tk::make<ProxyGroupsCard>(), DashboardDensity::standard, QSizeF(420, 320));
  setGroups(groups);
  EXPECT_TRUE(shows(QStringLiteral("G1-p1")));
  EXPECT_TRUE(shows(QStringLiteral("G2-p1")));
  EXPECT_TRUE(shows(QStringLiteral("—")));
  EXPECT_TRUE(shows(QStringLiteral("3"))) << "the count chip";
  EXPECT_FALSE(shows(QStringLiteral("timed out")));

  auto& delays = container().notifier(delayDataSourceProvider);
  // A negative delay stands for a failed test: G1 is counted, G2 with 85 is not, and G3 has no
  // result and stays out, giving "1 timed out".
  delays.setDelays({Delay{QStringLiteral("G1-p1"), kGroupsTestUrl, -1, {}}, Delay{QStringLiteral("G2-p1"), kGroupsTestUrl, 85, {}}});
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(QStringLiteral("1 timed out")));
  // Only G2 is passed, yet the chip goes to 2: setDelays adds to the earlier results, so the -1 of
  // G1 still counts.
  delays.setDelays({Delay{QStringLiteral("G2-p1"), kGroupsTestUrl, -2, {}}});
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(QStringLiteral("2 timed out"))) << "a failure counts as well";
  delays.setDelays({Delay{QStringLiteral("G1-p1"), kGroupsTestUrl, 40, {}}, Delay{QStringLiteral("G2-p1"), kGroupsTestUrl, 50, {}}});
  tester.pumpAndSettle();
  EXPECT_FALSE(shows(QStringLiteral("timed out")));
}

TEST_F(ProxyGroupsCardTest, ManyGroupsBuildOnlyTheTilesInViewAndAHugeGroupShowsItsPick) {
  QList<Group> groups = proxyGroupsOf(500);
  // Replaces the first group with one of the same name and 10,000 members, so the list still holds
  // 500 groups.
  groups[0] = proxyGroupsOf(1, 10000).first();
  // Picks a member near the end, so the tile must show the stored selection and not simply the
  // first member.
  groups[0].now = QStringLiteral("G1-p9999");
  show(tk::make<ProxyGroupsCard>(), DashboardDensity::standard, QSizeF(420, 320));
  setGroups(groups);
  EXPECT_TRUE(shows(QStringLiteral("500"))) << "the count chip";
  EXPECT_TRUE(shows(QStringLiteral("G1-p9999")));
  // The lower bound keeps the next check honest: if the label test in builtTiles matched nothing,
  // 0 would pass as fewer than 40.
  EXPECT_GT(builtTiles(), 0);
  EXPECT_LT(builtTiles(), 40) << "the grid is lazy";
}

TEST_F(ProxyGroupsCardTest, Pictures) {
  struct Shot {
    const char* name;
    std::function<tk::WidgetRef()> card;
    DashboardDensity density;
    QSizeF box;
    int groups;
  } shots[] = {
      {"grid_standard", [] { return tk::make<ProxyGroupsCard>(); }, DashboardDensity::standard, {420, 320}, 7},
      {"grid_compact", [] { return tk::make<ProxyGroupsCard>(); }, DashboardDensity::compact, {300, 260}, 3},
      {"summary_compact", [] { return tk::make<ProxyGroupsSummaryCard>(); }, DashboardDensity::compact, {420, 112}, 5},
      {"summary_mobile", [] { return tk::make<ProxyGroupsCard>(); }, DashboardDensity::mobile, {380, 150}, 6},
      {"empty_standard", [] { return tk::make<ProxyGroupsCard>(); }, DashboardDensity::standard, {420, 320}, 0},
  };
  for (auto [brightness, tone] : {std::pair{tk::Brightness::light, "light"}, std::pair{tk::Brightness::dark, "dark"}}) {
    for (const Shot& s : shots) {
      show(s.card(), s.density, s.box, brightness);
      QList<Group> groups = proxyGroupsOf(s.groups);
      // Only the group's name changes; its members are still called "G1-p1" and so on. The long
      // name shows how the cards deal with text that may not fit.
      if (!groups.isEmpty()) groups[0].name = QStringLiteral("🚀 Auto select with a long name");
      // With no groups the core is also set to stopped, so the empty picture shows the text for a
      // stopped core.
      setGroups(groups, s.groups > 0);
      // The failed result belongs to a member of the second group, so it is set only when that
      // group exists. It makes the time-out state part of the pictures.
      if (s.groups > 1) {
        container().notifier(delayDataSourceProvider).setDelays({Delay{QStringLiteral("G2-p1"), kGroupsTestUrl, -1, {}}});
        tester.pumpAndSettle();
      }
      tavik::expectMatchesReference(tester.render(), (std::string("proxy_groups_") + s.name + "_" + tone).c_str());
    }
  }
}

}  // namespace
}  // namespace ov
