/*
 * Runs the member list and the picker as mounted widgets over a container of providers. The edited
 * record in its provider is the shared state: list and picker write their edits to it and the list
 * follows it, so a test can change the record, pump frames and look at the rows, or work a widget
 * and read the record. The container has to be in place before anything is shown; SetUp sees to
 * that for groups, and the provider filter test installs another for its own record.
 */
#include "app/features/custom_profile/ui/member_list.h"
#include "app/features/custom_profile/ui/member_picker.h"

#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/small_pieces.h"
#include "app/common/form/filter.h"
#include "app/models/app_setting_props.h"
#include "app/providers/config.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/profile_state.h"
#include "tests/app/common/form/form_view_fixture.h"
#include "app/tavik_ui/sections/collapsible_section.h"
#include "toolkit/scrolling/scroll_view.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

// Profile data is looked up by this id: the override of customProfileDataProvider and the
// ProfileIdProvider around the page must both use it, or the list would ask for another profile's
// data.
constexpr qint64 kMembersProfile = 7;

// An editor page holding only the group's member list, over the edited group and a profile
// whose data holds the proxies hk and us, the group Auto and the provider Sub.
class MemberViewsTest : public FormViewTest {
 protected:
  void SetUp() override {
    FormViewTest::SetUp();
    ProxyGroup auto_;
    auto_.name = u"Auto"_s;
    auto_.type = GroupType::URLTest;
    QList<CustomProxy> nodes;
    for (const char* n : {"hk", "us"}) {
      CustomProxy p;
      // The size is read before the append, so the ids are 1 for hk and 2 for us.
      p.id = qint64(nodes.size() + 1);
      p.definition = Json{{"name", n}, {"type", "ss"}};
      nodes.append(p);
    }
    const CustomProfileData data =
        CustomProfileData::collect({auto_}, nodes, {}, OrderedSet<QString>{u"Sub"_s}, OrderedSet<QString>{});
    globalState().setContainer(std::make_unique<ProviderContainer>(QList<StateOverride>{
        proxyGroupProvider.overrideWithValue(origin()),
        customProfileDataProvider(kMembersProfile).overrideWithValue(std::optional<CustomProfileData>(data))}));
    container().notifier(customProxiesProvider).setValue(nodes);
  }
  static ProxyGroup origin() {
    ProxyGroup g;
    g.name = u"Edit"_s;
    // gone is neither a proxy nor a group of the profile, which makes it the one invalid member;
    // Sub stands between hk and gone by its position 1.
    g.proxies = QList<QString>{u"hk"_s, u"gone"_s};
    g.use = QList<QString>{u"Sub"_s};
    g.usePosition = UsePositions{{u"Sub"_s, 1}};
    g.filter = u"HK"_s;
    g.excludeFilter = u"ad"_s;
    return g;
  }
  ProviderContainer& container() { return globalState().container(); }
  ProxyGroup group() { return container().read(proxyGroupProvider); }
  void setGroup(const ProxyGroup& g) {
    container().notifier(proxyGroupProvider).setValue(g);
    // One frame brings in the change but does not run animations to their end, so a removed row
    // can still be seen leaving.
    tester.pump();
  }

  void showList(tk::Brightness brightness = tk::Brightness::light) {
    auto page = [](tk::BuildContext&) -> tk::WidgetRef {
      std::vector<tk::WidgetRef> slivers{tk::make<tk::SliverToBoxAdapter>(tk::make<tk::SizedBox>(std::nullopt, 60.0)),
                                         tk::make<ProxyGroupMembersSliver>()};
      // slivers is captured by value because the builder can be called after page has returned.
      auto view = tk::make<tk::Scrollable>(
          [slivers](tk::BuildContext&, tk::ScrollPosition& p) -> tk::WidgetRef { return tk::make<tk::Viewport>(&p, slivers); });
      auto scaffold = tk::make<Scaffold>(view);
      scaffold->title = u"Edit"_s;
      return scaffold;
    };
    show(tk::make<ProfileIdProvider>(kMembersProfile, tk::make<tk::Builder>(page)), brightness);
  }
  MembersSliverState& list() { return *tester.findState<MembersSliverState>(); }
  // entries also holds rows that are still animating out, so a removed name can stay here for a
  // while.
  QList<QString> shownNames() {
    QList<QString> out;
    for (const Member& m : list().entries()) out.append(m.name);
    return out;
  }
  MemberPickerState* picker() { return tester.findState<MemberPickerState>(); }
  // Finds the picker by the title of its scaffold; false also comes back when no such page is
  // open.
  bool pickerSearches() {
    tk::Element* e = tester.find([](tk::Element& x) {
      const auto* s = dynamic_cast<const Scaffold*>(&x.widget());
      return s && s->title == u"Add nodes"_s;
    });
    return e && static_cast<const Scaffold&>(e->widget()).searchState != nullptr;
  }
};

TEST_F(MemberViewsTest, RowsShowTitlesChipsAndTheInvalidProxyThenTurnValid) {
  showList();
  EXPECT_EQ(shownNames(), (QList<QString>{u"hk"_s, u"Sub"_s, u"gone"_s, u"HK"_s, u"ad"_s}));
  for (const QString& text : {u"Nodes"_s, u"ss"_s, u"Proxy providers"_s, u"Filters"_s, u"Exclude filter"_s, u"Add nodes"_s})
    EXPECT_TRUE(showsText(text)) << text.toStdString() << "\n" << describe();
  // Only the member naming nothing of the profile carries the information button.
  EXPECT_TRUE(tester.find([](tk::Element& e) {
    const auto* b = dynamic_cast<const InfoMessageButton*>(&e.widget());
    return b && b->message == u"gone is an invalid proxy"_s;
  }));
  EXPECT_EQ(tester.findAll([](tk::Element& e) { return dynamic_cast<const InfoMessageButton*>(&e.widget()) != nullptr; }).size(),
            1u);
}

TEST_F(MemberViewsTest, TheListFollowsTheRecordAndAnimatesRemovalsAndReturns) {
  showList();
  ProxyGroup g = group();
  g.proxies = QList<QString>{u"hk"_s};
  setGroup(g);
  tester.pump(std::chrono::milliseconds(100));
  EXPECT_EQ(shownNames(), (QList<QString>{u"hk"_s, u"Sub"_s, u"gone"_s, u"HK"_s, u"ad"_s})) << "gone closes up in place";
  EXPECT_TRUE(list().isLeaving(Member{MemberKind::proxy, u"gone"_s}));

  // Back before its exit ends: one row, no longer leaving.
  setGroup(origin());
  tester.pumpAndSettle();
  EXPECT_EQ(shownNames(), (QList<QString>{u"hk"_s, u"Sub"_s, u"gone"_s, u"HK"_s, u"ad"_s}));
  EXPECT_FALSE(list().isLeaving(Member{MemberKind::proxy, u"gone"_s}));

  setGroup(g);
  tester.pump(std::chrono::milliseconds(310));
  tester.pumpAndSettle();
  EXPECT_EQ(shownNames(), (QList<QString>{u"hk"_s, u"Sub"_s, u"HK"_s, u"ad"_s}));

  // The list's own edits go through the record: removal, then a reorder (no animation).
  list().handleRemove(Member{MemberKind::filter, u"HK"_s});
  EXPECT_EQ(group().filter, std::nullopt);
  // The removed filter must finish leaving first. While its row is still listed, index 2 is HK;
  // once it is gone, index 2 is ad, behind hk and Sub.
  tester.pumpAndSettle();
  list().handleReorder(2, 0);
  tester.pump();
  // One name is enough: it brings ad to the front, and hk and Sub follow in run order.
  EXPECT_EQ(group().memberLayout, (QList<QString>{u"excludeFilter"_s}));
  EXPECT_EQ(shownNames(), (QList<QString>{u"ad"_s, u"hk"_s, u"Sub"_s}));
  EXPECT_FALSE(list().isLeaving(Member{MemberKind::excludeFilter, u"ad"_s}));
}

TEST_F(MemberViewsTest, WithoutAnimationsARemovedMemberGoesAtOnce) {
  tk::MediaQueryData still = tester.mediaData();
  still.disableAnimations = true;
  // Set before the list is shown, so that it is built without animations from the start.
  tester.setMediaData(still);
  showList();
  ProxyGroup g = group();
  g.proxies = QList<QString>{u"hk"_s};
  setGroup(g);
  tester.pump();
  EXPECT_EQ(shownNames(), (QList<QString>{u"hk"_s, u"Sub"_s, u"HK"_s, u"ad"_s}));
}

TEST_F(MemberViewsTest, PickingAndUnpickingFromTheAddRowLeavesTheGroupAsItOpened) {
  showList();
  tap(u"Add nodes"_s);
  ASSERT_TRUE(picker()) << describe();
  EXPECT_TRUE(pickerSearches()) << "more than nine offers";
  // The group itself and what it lists are not offered.
  picker()->handleSearch(u"us"_s);
  tester.pumpAndSettle();
  tap(u"us"_s);
  EXPECT_EQ(group().proxies, (QList<QString>{u"hk"_s, u"gone"_s, u"us"_s}));
  EXPECT_TRUE(list().members().contains(Member{MemberKind::proxy, u"us"_s})) << "the list behind follows";
  // Sub is in the group already, so this pick adds no name to the record; unpicking it later must
  // not take away what was there before.
  picker()->handleToggle(Member{MemberKind::provider, u"Sub"_s});
  picker()->handleToggle(Member{MemberKind::allProxies, u"*"_s});
  tester.pumpAndSettle();
  EXPECT_EQ(group().includeAllProxies, true);
  tap(u"us"_s);
  picker()->handleToggle(Member{MemberKind::provider, u"Sub"_s});
  picker()->handleToggle(Member{MemberKind::allProxies, u"*"_s});
  tester.pumpAndSettle();
  // The whole record is compared: includeAllProxies has to be absent again, not false, and gone
  // must still be there.
  EXPECT_EQ(group(), origin());
}

// A proxy provider's filter list: its own header and add row, a picker of the presets alone.
TEST_F(MemberViewsTest, ProviderFiltersListAndPickPresets) {
  ProxyProviderOptions options;
  options.filter = u"HK"_s;
  // Replaces the container from SetUp, so the group and profile data set there do not count in
  // this test.
  globalState().setContainer(std::make_unique<ProviderContainer>(
      QList<StateOverride>{proxyProviderOptionsProvider.overrideWithValue(options)}));
  auto page = [](tk::BuildContext&) -> tk::WidgetRef {
    std::vector<tk::WidgetRef> slivers{tk::make<ProxyProviderFiltersSliver>()};
    auto view = tk::make<tk::Scrollable>(
        [slivers](tk::BuildContext&, tk::ScrollPosition& p) -> tk::WidgetRef { return tk::make<tk::Viewport>(&p, slivers); });
    return tk::make<Scaffold>(view);
  };
  show(tk::make<ProfileIdProvider>(kMembersProfile, tk::make<tk::Builder>(page)));
  EXPECT_TRUE(shows(u"Filters"_s)) << describe();
  EXPECT_FALSE(showsText(u"Nodes"_s));
  tap(u"Add filters"_s);
  ASSERT_TRUE(picker()) << describe();
  // The pattern is taken from the preset list itself, so the test does not depend on its text.
  picker()->handleToggle(Member{MemberKind::excludeFilter, defaultFilters()[0].regex});
  tester.pumpAndSettle();
  const ProxyProviderOptions picked = globalState().container().read(proxyProviderOptionsProvider);
  EXPECT_EQ(picked.filter, u"HK"_s);
  // The record keeps the pattern split and joined again, and the list shows one member per part,
  // so the next check looks for the first part.
  EXPECT_EQ(picked.excludeFilter, joinFilterParts(filterParts(defaultFilters()[0].regex)));
  EXPECT_TRUE(list().members().contains(Member{MemberKind::excludeFilter, filterParts(defaultFilters()[0].regex)[0]}));
  picker()->handleToggle(Member{MemberKind::excludeFilter, defaultFilters()[0].regex});
  tester.pumpAndSettle();
  EXPECT_EQ(globalState().container().read(proxyProviderOptionsProvider), options);
}

TEST_F(MemberViewsTest, Pictures) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    showList(b);
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "member_list_dark" : "member_list_light");
    tap(u"Add nodes"_s);
    ASSERT_TRUE(picker());
    picker()->handleToggle(Member{MemberKind::proxy, u"REJECT"_s});
    // Sections are toggled by their heading, so this text has to match the English category title.
    tester.findState<tavik::SliverCollapsibleGroupsState>()->toggle(u"Basic strategies"_s);
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "member_picker_dark" : "member_picker_light");
    // Picking REJECT changed the shared record; without this the dark pictures would start from a
    // group that already lists it.
    container().notifier(proxyGroupProvider).setValue(origin());
  }
}

}  // namespace
}  // namespace ov::testing
