// The proxy groups section of a custom profile over the real tables: its rows, sort toggle,
// copies, selection, the delete question naming groups still in use, and the page the
// profiles' way in opens.

#include "app/features/custom_profile/ui/proxy_groups_section.h"

#include "app/common/indexing.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "tests/support/custom_groups_host.h"
#include "app/providers/custom_profile_state.h"
#include "app/tavik_ui/routes/navigator.h"
#include "tests/app/features/custom_groups_ui/custom_groups_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "tests/support/pending_page.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

// Gives each test a custom profile whose groups are real rows, and opens the page on it. Tests
// call the section's state for actions, tap the visible buttons for answers, and check both the
// screen and the table.
class ProxyGroupsSectionTest : public StoredProfilesViewTest {
 protected:

  // Stores the profile first and its groups after it, and returns the profile's id. Groups get ids
  // from 1000 in the order of the names, so tests can address them by position: with Proxy, Auto
  // and Video, 1001 is Auto.
  qint64 customProfile(const QList<QString>& groupNames, const QString& label = u"Travel"_s) {
    Profile p = Profile::custom(label);
    action().putProfile(p);
    settle();
    QList<ProxyGroup> groups;
    // The keys are generated together, one for each name, and give the rows their stored order;
    // storedNames relies on it.
    const QList<QString> keys = indexing().generateNKeys(int(groupNames.size()));
    for (qsizetype i = 0; i < groupNames.size(); ++i) {
      ProxyGroup g;
      g.profileId = p.id;
      g.id = 1000 + i;
      g.name = groupNames[i];
      // Types alternate by position: Selector for the first, URLTest for the second, Selector
      // again for the third.
      g.type = i % 2 ? GroupType::URLTest : GroupType::Selector;
      g.proxies = QList<QString>{u"DIRECT"_s};
      g.order = keys[i];
      groups.append(g);
    }
    await(database->run([groups](SqliteConnection& c) { ProxyGroupsDao::putAllWithBatch(c, groups); }));
    return p.id;
  }
  void openSection(qint64 id, tk::Brightness brightness = tk::Brightness::light) {
    mount(tk::make<CustomGroupsPage>(id), brightness);
    // Waits for the heading and for the groups to be read, since the heading alone would not prove
    // that the rows have arrived.
    ASSERT_TRUE(pumpUntil([&] { return shows(u"Proxy group"_s) && container().read(profileProxyGroupsProvider(id)); }))
        << probe.describe();
    tester.pumpAndSettle();
  }
  // Null when no section is in the tree; the back tests use this to tell whether the page was
  // left.
  CustomProxyGroupsSectionState* section() { return tester.findState<CustomProxyGroupsSectionState>(); }
  QList<QString> storedNames(qint64 id) {
    QList<QString> out;
    // Reads the table and not the provider, so a comparison covers what was written and in which
    // order.
    for (const ProxyGroup& g : await(database->readApart([id](SqliteConnection& c) { return ProxyGroupsDao::query(c, id); })))
      out.append(g.name);
    return out;
  }
  void systemBack() {
    // maybePop lets the page handle the request itself, which is how back can end a mode without
    // leaving.
    tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
    tester.pumpAndSettle();
  }
};

TEST_F(ProxyGroupsSectionTest, RowsShowNameAndTypeAndTheSortToggleNeedsTwoGroups) {
  const qint64 id = customProfile({u"Proxy"_s, u"Auto"_s});
  openSection(id);
  EXPECT_TRUE(showsText(u"Proxy"_s) && showsText(u"Selector"_s) && showsText(u"Auto"_s) && showsText(u"URLTest"_s))
      << probe.describe();
  EXPECT_TRUE(shows(u"Travel"_s)) << "the page is titled with the profile's name";
  EXPECT_TRUE(shows(u"Sort"_s) && shows(u"Add"_s)) << probe.describe();

  section()->toggleSorting();
  tester.pumpAndSettle();
  auto* copy = container().notifier(profileProxyGroupsProvider(id)).copy();
  ASSERT_TRUE(copy);
  // Removes Auto, the second of two groups, through the editable copy of the list while sort mode
  // is on.
  copy->delAll({1001});
  ASSERT_TRUE(pumpUntil([&] { return !showsText(u"Auto"_s); }));
  EXPECT_TRUE(shows(u"Sort"_s)) << "stays while sort mode is on";
  section()->toggleSorting();
  tester.pumpAndSettle();
  EXPECT_FALSE(shows(u"Sort"_s)) << "one group has nothing to sort" << probe.describe();
}

TEST_F(ProxyGroupsSectionTest, AnEmptyProfileSaysSo) {
  // No names means no keys and an empty batch: the profile exists but has no group rows.
  const qint64 id = customProfile({});
  openSection(id);
  EXPECT_TRUE(showsText(u"Proxy group is empty"_s)) << probe.describe();
  EXPECT_FALSE(shows(u"Sort"_s));
}

TEST_F(ProxyGroupsSectionTest, CopiesGoRightAfterTheirSourcesWithFreeNames) {
  const qint64 id = customProfile({u"Proxy"_s, u"Proxy-01"_s, u"Edge-2"_s});
  openSection(id);
  // Copies Proxy and Edge-2. Proxy-01 is taken, so the first copy becomes Proxy-02; the "-2" of
  // Edge-2 counts as part of its name, so that copy becomes Edge-2-01. Each is placed directly
  // behind its source, which puts Proxy-02 before the older Proxy-01.
  section()->duplicate({1000, 1002});
  ASSERT_TRUE(pumpUntil([&] { return storedNames(id).size() == 5; }));
  EXPECT_EQ(storedNames(id), (QList<QString>{u"Proxy"_s, u"Proxy-02"_s, u"Proxy-01"_s, u"Edge-2"_s, u"Edge-2-01"_s}));
  // The table is ahead of the screen here; pumping lets the new rows be drawn before they are
  // looked for.
  tester.pumpAndSettle();
  EXPECT_TRUE(showsText(u"Proxy-02"_s) && showsText(u"Edge-2-01"_s)) << probe.describe();
}

TEST_F(ProxyGroupsSectionTest, DeletingAGroupARuleNamesWarnsAndKeepsTheRule) {
  const qint64 id = customProfile({u"Video"_s, u"Other"_s});
  // The rule refers to the group by name, in its last field, and not by id; that name is what
  // marks Video as still in use.
  const Rule rule = Rule::parse(u"DOMAIN,video.example,Video"_s);
  await(database->run([rule, id](SqliteConnection& c) { RulesDao::putRule(c, rule, id); }));
  openSection(id);

  // The question passed in is the plain one; because a rule names Video, the warning is shown in
  // its place.
  section()->deleteGroups({1000}, u"Are you sure you want to delete this proxy group?"_s);
  ASSERT_TRUE(pumpUntil([&] {
    return showsText(u"Video is still named by rules, proxy groups, dialer proxies, DNS or NTP in this profile, which stop working once "
                     u"it is deleted. Are you sure you want to delete it?"_s);
  })) << probe.describe();
  ASSERT_TRUE(tap(u"Cancel"_s));
  settleView();
  EXPECT_EQ(storedNames(id).size(), 2) << "cancelled: kept";

  // A group nobody names gets the plain question.
  section()->deleteGroups({1001}, u"Are you sure you want to delete this proxy group?"_s);
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Are you sure you want to delete this proxy group?"_s); })) << probe.describe();
  ASSERT_TRUE(tap(u"Cancel"_s));
  settleView();

  // The text "unused" must not matter for a group in use, since the warning replaces the question
  // given by the caller.
  section()->deleteGroups({1000}, u"unused"_s);
  ASSERT_TRUE(pumpUntil([&] { return shows(u"Delete"_s) && showsText(u"Video is still named by rules, proxy groups, dialer proxies, DNS or NTP in this profile, which stop working once it is deleted. Are you sure you want to delete it?"_s); }));
  ASSERT_TRUE(tap(u"Delete"_s)) << probe.describe();
  // Waits for the row to leave the table, because the deletion happens some time after the tap.
  ASSERT_TRUE(pumpUntil([&] { return storedNames(id) == QList<QString>{u"Other"_s}; }));
  const QList<Rule> rules = await(database->readApart([id](SqliteConnection& c) { return RulesDao::queryProfileRules(c, id); }));
  ASSERT_EQ(rules.size(), 1);
  EXPECT_EQ(rules[0].rawValue(), rule.rawValue()) << "the reference is left as it was";
}

TEST_F(ProxyGroupsSectionTest, SelectionOffersDeleteAndSelectAllAndBackClearsItAndStays) {
  const qint64 id = customProfile({u"Proxy"_s, u"Auto"_s, u"Video"_s});
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  // A root page below gives the last back somewhere to go; with the section as the first page,
  // leaving could not be observed.
  mount(pendingProfilePage(u"Profiles page"_s));
  tk::BuildContext* root = tavik::rootNavigatorKey()->currentContext();
  ASSERT_TRUE(root);
  tavik::BaseNavigator::push<bool>(*root, tk::make<CustomGroupsPage>(id));
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Video"_s); })) << probe.describe();

  section()->toggleSelected(1001);
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"Delete"_s) && shows(u"Select all"_s)) << probe.describe();
  EXPECT_FALSE(shows(u"Add"_s) || shows(u"Sort"_s)) << "selection mode has only its two buttons";
  ASSERT_TRUE(tap(u"Select all"_s));
  EXPECT_EQ(section()->selection().size(), 3);
  // The same button works both ways: with three of three selected it empties the selection,
  // otherwise it fills it.
  ASSERT_TRUE(tap(u"Select all"_s));
  EXPECT_TRUE(section()->selection().isEmpty()) << "all selected: select all clears";

  section()->toggleSelected(1000);
  section()->toggleSelected(1002);
  tester.pumpAndSettle();
  ASSERT_TRUE(tap(u"Delete"_s));
  // A selection of several groups has its own question, which names none of them.
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"Are you sure you want to delete the selected Proxy group?"_s); }))
      << probe.describe();
  ASSERT_TRUE(tap(u"Cancel"_s));
  settleView();
  EXPECT_EQ(section()->selection().size(), 2) << "a cancelled question keeps the selection";

  // Back undoes one thing at a time: this one clears the selection, the next ends sort mode, and
  // the last one leaves the page.
  systemBack();
  ASSERT_TRUE(section()) << "the page stays" << probe.describe();
  EXPECT_TRUE(section()->selection().isEmpty());
  EXPECT_TRUE(shows(u"Add"_s)) << probe.describe();

  section()->toggleSorting();
  tester.pumpAndSettle();
  systemBack();
  ASSERT_TRUE(section()) << "back ends sort mode first" << probe.describe();
  EXPECT_FALSE(section()->sortMode());

  systemBack();
  EXPECT_FALSE(section()) << "then back leaves" << probe.describe();
  // Leaving and the cancelled question changed nothing in the table.
  EXPECT_EQ(storedNames(id).size(), 3);
}

TEST_F(ProxyGroupsSectionTest, Pictures) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    // Each pass makes its own profile with its own label, and since the page is titled with that
    // label, the two pictures differ in title as well as in brightness.
    const qint64 id = customProfile({u"Proxy"_s, u"Auto"_s, u"Video"_s}, b == tk::Brightness::dark ? u"Night"_s : u"Day"_s);
    openSection(id, b);
    section()->toggleSelected(1001);  // one selected row beside plain ones
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "groups_section_dark" : "groups_section_light");
  }
}

}  // namespace
}  // namespace ov::test
