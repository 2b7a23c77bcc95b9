// The proxies page against the real core: the actions and the options menu of each view type,
// the tab view writing its tab back as the profile's current group, the tab's scroll to the
// selected proxy, and the empty state.

#include "app/features/proxies/ui/proxies_view.h"

#include <algorithm>

#include "app/features/proxies/proxies_page.h"
#include "app/features/proxies/proxy_geometry.h"
#include "app/features/proxies/ui/proxies_tab_view.h"
#include "app/features/proxies/ui/proxy_metrics.h"
#include "app/providers/config.h"
#include "app/providers/proxy_view_state.h"
#include "tests/app/features/proxies_ui/proxies_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov::testing {
namespace {

using namespace std::chrono_literals;

// Drives the proxies page through its semantics tree: a test finds nodes by label or hint, taps
// them and reads the outcome. Groups are loaded into the core and read back first, then the view
// type is set in the style provider, and only then is the page shown. Outcomes are checked in the
// tree, in the tab view's state, in the providers and in the stored profile. The two tests without
// the fixture call plain functions, for the menu's entries and for the current group's name, and
// need no core.
class ProxiesViewTest : public ProxiesViewFixture {
 protected:
  // Groups G1 (30 members), G2 and G3 (3 members each).
  void loadGroups(const OrderedMap<QString, QString>& selected = {}) {
    // Thirty members fill ten rows at three columns, so a scroll by two rows has room; three
    // members would fit in one row.
    QString many;
    for (int i = 1; i <= 30; ++i) many += (i > 1 ? u", p"_qs : u"p"_qs) + QString::number(i);
    loadProfile(socksProxies(30) + u"proxy-groups:\n  - {name: G1, type: select, proxies: ["_qs + many + u"]}\n"_qs +
                    u"  - {name: G2, type: select, proxies: [p1, p2, p3]}\n  - {name: G3, type: select, proxies: [p4, p5, p6]}\n"_qs +
                    u"rules:\n  - MATCH,DIRECT\n"_qs,
                selected);
    // The page takes its groups from this read-back, so it has to come before show().
    readGroups();
  }
  // Changes the type in a copy of the current settings, so the other style fields keep their
  // values from case to case.
  void setType(ProxiesType type) {
    ProxiesStyleProps props = container().read(proxiesStyleSettingProvider);
    props.type = type;
    container().notifier(proxiesStyleSettingProvider).setValue(props);
  }
  bool hasAction(const QString& tooltip) {
    const tk::SemanticsNode t = tree();
    // The tree stays in a local because find() returns a pointer into it. Asking for a button
    // keeps plain text with the same words from counting.
    return t.find([&](const tk::SemanticsNode& n) { return n.isButton && (n.hint == tooltip || n.label == tooltip); }) != nullptr;
  }
  // Looked up anew on each call, because show() replaces the widget tree and the states in it.
  ProxiesTabViewState* tabView() { return tester.findState<ProxiesTabViewState>(); }
};

TEST(ProxiesMenu, EntriesFollowTheViewTypeAndAChoiceChangesOneField) {
  for (const ProxiesType type : {ProxiesType::tab, ProxiesType::list}) {
    ProxiesStyleProps props;
    props.type = type;
    std::optional<ProxiesStyleProps> written;
    // The optional stays empty until a tap writes, which tells a tap without effect from one that
    // writes the defaults.
    const auto items = proxiesMenuItems(props, [&](const ProxiesStyleProps& next) { written = next; });
    QList<QString> labels;
    for (const auto& i : items) labels.append(i.label);
    // Only the list adds "Icon style", as its fifth entry of six; the hide switch stays last for
    // both types, so items.back() reaches it below.
    const QList<QString> expected = type == ProxiesType::list
                                        ? QList<QString>{u"Style"_qs, u"Sort"_qs, u"Layout"_qs, u"Size"_qs, u"Icon style"_qs, u"Hide timed-out proxies"_qs}
                                        : QList<QString>{u"Style"_qs, u"Sort"_qs, u"Layout"_qs, u"Size"_qs, u"Hide timed-out proxies"_qs};
    EXPECT_EQ(labels, expected);
    EXPECT_TRUE(items.front().section.has_value());
    EXPECT_TRUE(items.back().section.has_value());
    // Sort: the current value is checked; choosing "Name" writes only the sort.
    const auto& sort = items[1].children;
    ASSERT_EQ(sort.size(), 3u);
    EXPECT_EQ(sort[0].checked, std::optional<bool>(true));
    sort[2].onTap();
    ASSERT_TRUE(written);
    // Comparing the whole struct also fails a choice that changes a second field by the way.
    ProxiesStyleProps expectedProps = props;
    expectedProps.sortType = ProxiesSortType::name;
    EXPECT_EQ(*written, expectedProps);
    items.back().onTap();
    EXPECT_TRUE(written->hideTimeoutProxies);
  }
}

TEST_F(ProxiesViewTest, EachViewTypeOffersItsActions) {
  loadGroups();
  struct Case {
    const char* what;
    ProxiesType type;
    bool inSheet;
    bool groupTest, jump, iconStyle, menu;
  };
  const Case cases[] = {
      {"tabs on the home page", ProxiesType::tab, false, true, true, false, true},
      {"the list on the home page", ProxiesType::list, false, false, false, true, true},
      {"tabs in the dashboard's sheet", ProxiesType::tab, true, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setType(c.type);
    show(tk::make<ProxiesView>(c.inSheet));
    EXPECT_EQ(hasAction(u"Delay test"_qs), c.groupTest);
    // The bar keeps the search and the group test; the rest folds into "More".
    EXPECT_EQ(hasAction(u"More"_qs), c.menu || c.jump);
    // The sheet's tabs have neither menu nor jump, so there is no "More" to open and the case ends
    // here.
    if (!hasAction(u"More"_qs)) continue;
    ASSERT_TRUE(tapButton(u"More"_qs));
    tester.pumpAndSettle();
    EXPECT_EQ(shows(u"Scroll to selected"_qs), c.jump);
    EXPECT_EQ(shows(u"Style"_qs), c.menu);
    EXPECT_EQ(shows(u"Icon style"_qs), c.iconStyle);
    // Takes the open menu down with the page before the next case changes the view type.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  }
}

TEST_F(ProxiesViewTest, TheTabsStartAtTheFirstGroupWhenTheStoredOneIsGoneAndStoreEachChoice) {
  loadGroups();
  Profile p = *stored();
  p.currentGroupName = u"Gone"_qs;
  // Stored before the page is shown, since the tab controller picks its first index from the
  // stored name when the view is built.
  profiles->put(p);
  setType(ProxiesType::tab);
  show(tk::make<ProxiesView>());
  ASSERT_NE(tabView(), nullptr);
  ASSERT_NE(tabView()->tabController(), nullptr);
  EXPECT_EQ(tabView()->tabController()->index(), 0);
  EXPECT_EQ(stored()->currentGroupName, u"G1"_qs) << "the first tab is stored after the frame";

  ASSERT_TRUE(tapWhere([](const tk::SemanticsNode& n) { return n.isButton && n.label == u"G3"_qs; }));
  settle();
  EXPECT_EQ(tabView()->tabController()->index(), 2);
  EXPECT_EQ(stored()->currentGroupName, u"G3"_qs);
  EXPECT_TRUE(shows(u"p5"_qs)) << "the page of G3 shows its cards";
}

TEST_F(ProxiesViewTest, TheJumpScrollsTheTabToTheSelectedProxysRow) {
  // This width gives three columns, which the expected row below depends on; the column count is
  // asserted first.
  resize(QSizeF(600, 700));
  loadGroups({{u"G1"_qs, u"p8"_qs}});  // member 7
  setType(ProxiesType::tab);
  show(tk::make<ProxiesView>());
  ASSERT_EQ(tabView()->columns(), 3);
  ASSERT_TRUE(tapButton(u"More"_qs));
  tester.pumpAndSettle();
  ASSERT_TRUE(tapWhere([](const tk::SemanticsNode& n) { return n.label == u"Scroll to selected"_qs; }));
  tester.pumpAndSettle();
  // Taken from the live context's line heights, so the expected offset follows the fonts in use.
  const double rowExtent = getRowExtent(proxyLineHeightsOf(tabView()->context()), ProxyCardType::standard);
  // Member 7 at three columns is in row 7 / 3 = 2, with rows 0 and 1 above it, hence two row
  // extents.
  EXPECT_NEAR(tabView()->scrollControllerOf(u"G1"_qs)->offset(), 2 * rowExtent, 0.5);
}

TEST_F(ProxiesViewTest, TabPictures) {
  loadGroups({{u"G2"_qs, u"p2"_qs}});
  setType(ProxiesType::tab);
  for (const auto& [brightness, name] :
       {std::pair{tk::Brightness::light, "proxies_tabs_light"}, std::pair{tk::Brightness::dark, "proxies_tabs_dark"}}) {
    // The groups and the view type stay as they are; show() builds a new app for each brightness,
    // so only the theme changes between the pictures.
    show(tk::make<ProxiesView>(), brightness);
    tavik::expectMatchesReference(tester.render(), name);
  }
}

TEST_F(ProxiesViewTest, NoGroupsShowTheEmptyState) {
  // One proxy is still there, so what empties the page is the lack of groups, not of proxies.
  loadProfile(socksProxies(1) + u"rules:\n  - MATCH,DIRECT\n"_qs);
  readGroups();
  for (const ProxiesType type : {ProxiesType::tab, ProxiesType::list}) {
    setType(type);
    show(tk::make<ProxiesView>());
    EXPECT_TRUE(shows(u"No Proxies yet"_qs)) << int(type);
  }
}

TEST(ProxiesPage, TheCurrentTabsGroupIsTheProfilesWhileListedElseTheFirst) {
  struct Case {
    const char* what;
    ProxiesTabControllerState state;
    std::optional<QString> group;
  } cases[] = {
      {"listed", {{u"A"_qs, u"B"_qs}, u"B"_qs}, u"B"_qs},
      {"not listed", {{u"A"_qs, u"B"_qs}, u"Gone"_qs}, u"A"_qs},
      {"none stored", {{u"A"_qs, u"B"_qs}, std::nullopt}, u"A"_qs},
      {"no groups", {{}, u"A"_qs}, std::nullopt},
  };
  // A stored name counts only while it is in the list: "Gone" with A and B gives A, and a stored A
  // with no groups gives no name at all.
  for (const Case& c : cases) EXPECT_EQ(currentTabGroupName(c.state), c.group) << c.what;
}

TEST_F(ProxiesViewTest, TheBarsDelayTestCoversTheCurrentTabsGroup) {
  loadGroups();
  setType(ProxiesType::tab);
  show(tk::make<ProxiesView>());
  ASSERT_TRUE(tapWhere([](const tk::SemanticsNode& n) { return n.isButton && n.label == u"G3"_qs; }));
  settle();
  // The bar's button (its tooltip is its hint), not a card's lightning.
  ASSERT_TRUE(tapWhere([](const tk::SemanticsNode& n) { return n.isButton && n.hint == u"Delay test"_qs; }));
  // Read straight after the tap, before time moves on, while the group's tests are still pending.
  EXPECT_TRUE(container().read(currentGroupDelayTestingProvider));
  ASSERT_TRUE(pumpUntil([&] {
    advance(300ms);
    tester.pump(16ms);
    return !container().read(currentGroupDelayTestingProvider);
  }, 20000));
  settle();
  QList<QString> tested;
  // Names are collected under each URL, so a proxy tested under two URLs would appear twice and
  // fail the comparison. Sorting makes the order of the maps irrelevant.
  for (const auto& [url, byName] : container().read(delayDataSourceProvider)) tested += byName.keys();
  std::sort(tested.begin(), tested.end());
  EXPECT_EQ(tested, (QList<QString>{u"p4"_qs, u"p5"_qs, u"p6"_qs}));
}

}  // namespace
}  // namespace ov::testing
