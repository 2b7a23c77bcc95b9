/*
 * Exercises a profile's extension page: the profile's own added rules, the switches for global
 * rules, the exit targets, and the edit functions the page's actions rest on. A test puts a
 * profile in the list, stores rules straight through RulesDao, mounts the page, then acts by taps
 * or by calling the state objects. Results are checked both on what the page shows and on what the
 * database returns. Writes finish some time after the action that starts them, so checks after an
 * edit often wait in pumpUntil, and rules the page should count at once are stored before it
 * opens.
 */
#include "app/features/profiles/ui/added_rules_section.h"

#include "app/common/ui/openers.h"
#include "app/features/profiles/profile_extension_edits.h"

#include "app/database/rules_dao.h"
#include "app/common/ui/form/rule_form.h"
#include "app/features/profiles/ui/extend_view.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/scaffold/scaffold_search.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/copy_values.h"
#include "app/providers/custom_profile_state.h"
#include "app/tavik_ui/status/empty_illustration.h"
#include "tests/app/features/profiles_ui/profiles_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"
#include "tests/support/pending_page.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

// The extension view over the real rule tables: the container has the storage set, so the rule
// lists follow the database and every edit is written there.
class AddedRulesViewTest : public ProfilesViewTest {
 protected:
  // Swaps the base fixture's container for one with storage. The environment has to be read from
  // the old container first, because afterwards container() means the new one and the override
  // needs the old value.
  AddedRulesViewTest() {
    auto environment = container().read(profilesEnvironmentProvider);
    // These two subscriptions were made on the container that is about to go. They are emptied
    // before setContainer() and made again on the new container below.
    profilesBinding = ProviderSubscription();
    currentIdWatch = ProviderSubscription();
    // CopyStorage gets plain pointers from get(), so the fixture's database and profiles list must
    // outlive this container.
    globalState().setContainer(std::make_unique<ProviderContainer>(QList<StateOverride>{
        profilesEnvironmentProvider.overrideWithValue(environment),
        copyStorageProvider.overrideWithValue(CopyStorage{database.get(), profiles.get()})}));
    // The callback does nothing on purpose. Holding the subscription gives the current id a
    // listener in the new container.
    currentIdWatch = container().listen(currentProfileIdProvider, [](const auto&, const auto&) {});
    profilesBinding = bindProfilesCopy(container(), *profiles);
    // A placeholder stands in for the page of the global rules, so these tests do not depend on
    // that page's own content.
    screenOpeners().addedRulesPage = [] { return pendingProfilePage(u"Global rules page"_s); };
  }

  // A current file profile; `globalLines` become global added rules, stored before the page opens.
  qint64 currentProfile(const QList<QString>& globalLines = {}) {
    Profile p = Profile::normal(u"Home"_s);
    action().putProfile(p);
    // The profile is settled in the list before the rule writes below begin.
    settle();
    for (const QString& line : globalLines) {
      const Rule rule = Rule::parse(line);
      storeRule(rule);
      // The very object that was stored is kept, so its id can be compared with the disabled ids
      // read back later.
      globals.append(rule);
    }
    return p.id;
  }
  // Stores `rule` among the own rules of profile `id`, or among the global ones without an id.
  void storeRule(const Rule& rule, std::optional<qint64> id = std::nullopt) {
    // The closure holds copies of the rule and the id, so it does not lean on this call's
    // arguments. await() keeps the test here until the write is done.
    await(database->run([rule, id](SqliteConnection& c) { RulesDao::putRule(c, rule, id); }));
  }
  // A rule of the profile's own whose target is a custom exit.
  void storeExitRule(qint64 id, const QString& line) {
    Rule rule = Rule::parse(line);
    // The flag is set by hand after parsing. It makes the last field, such as Streaming, the name
    // of an exit that the profile can point at a target.
    rule.customExit = true;
    storeRule(rule, id);
  }
  // Waits for the row of the global rules as the sign that the page has been built. A failed
  // ASSERT leaves this helper but not the calling test, which then goes on with its next line.
  void openExtend(qint64 id, tk::Brightness brightness = tk::Brightness::light) {
    mount(tk::make<ExtendView>(id), brightness);
    ASSERT_TRUE(pumpUntil([&] { return shows(u"Control global added rules"_s); })) << probe.describe();
    tester.pumpAndSettle();
  }
  void back() {
    // pop() removes the top route without asking it, unlike maybePop() in systemBack(), which a
    // page can answer by staying.
    tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->pop();
    tester.pumpAndSettle();
  }
  // The section header's add button: the rule form opens.
  void tapAdd() {
    ASSERT_TRUE(tap(u"Add"_s)) << probe.describe();
    tester.pumpAndSettle();
  }
  // Null while the page is not in the tree. The back test uses that to tell whether the page has
  // gone.
  AddedRulesContentState* section() { return tester.findState<AddedRulesContentState>(); }
  // Looks the id up in the database at each call, taking the first rule with this content. The
  // result is 0 when none matches.
  qint64 idOfRule(qint64 profileId, const QString& content) {
    for (const Rule& r : storedRules(profileId))
      if (r.content == content) return r.id;
    return 0;
  }
  // The back action, as the system's back asks the page's route.
  void systemBack() {
    tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
    tester.pumpAndSettle();
  }
  // The switch at the end of a global rule's row.
  bool tapSwitchOf(const QString& line) {
    // The clock moves on a second before the row is looked up, so the rectangle used for the tap
    // belongs to a page at rest.
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
    const auto node = probe.named(line);
    if (!node) return false;
    // The tap lands 30 units in from the row's right edge at half its height: for a row ending at
    // x 400 that is x 370. A change to the row's layout that moves the switch away from there
    // breaks this helper.
    probe.tapAt(QPointF(node->rect.right() - 30, node->rect.center().y()));
    tester.pumpAndSettle();
    return true;
  }
  // Reads the table and not the container's copy, so a match proves that the edit was written and
  // not just shown.
  QList<Rule> storedRules(qint64 id) {
    return await(database->readApart([id](SqliteConnection& c) { return RulesDao::queryProfileRules(c, id); }));
  }
  QList<qint64> storedDisabled(qint64 id) {
    return await(database->readApart([id](SqliteConnection& c) { return RulesDao::queryDisabledRuleIds(c, id); }));
  }
  // Fills the open rule form with a DOMAIN rule for `content` and saves it.
  void saveRuleForm(const QString& content) {
    auto* form = tester.findState<RuleFormState>();
    ASSERT_TRUE(form) << probe.describe();
    // Just the content is typed. The other fields keep what the form opened with, which is why a
    // new rule appears as DOMAIN, ads.example, DIRECT.
    form->contentController().setText(content);
    tester.pumpAndSettle();
    form->handleSubmit();
    tester.pumpAndSettle();
  }
  // In the order of the lines given to currentProfile(), so globals[0] belongs to the first line.
  QList<Rule> globals;
};

TEST_F(AddedRulesViewTest, ARuleAddedThroughTheFormIsListedStoredAndOffersApply) {
  const qint64 id = currentProfile();
  openExtend(id);
  EXPECT_TRUE(showsText(u"Inserted after the script runs"_s) && shows(u"Quick actions"_s) && shows(u"Add"_s)) << probe.describe();
  // Checked before any edit, so that the button seen at the end of the test is known to come from
  // the added rule.
  EXPECT_FALSE(shows(u"Apply now"_s));

  tapAdd();
  saveRuleForm(u"ads.example"_s);
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"ads.example"_s); })) << "listed inline, under the header" << probe.describe();

  const QList<Rule> stored = storedRules(id);
  // The size is asserted and not merely expected, because the next line indexes the list.
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].content, std::optional<QString>(u"ads.example"_s));

  // Editing it through its row replaces it rather than adding another.
  ASSERT_TRUE(tapSettled(u"DOMAIN\nads.example\nDIRECT"_s)) << probe.describe();
  tester.pumpAndSettle();
  saveRuleForm(u"tracker.example"_s);
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"tracker.example"_s); })) << probe.describe();
  ASSERT_EQ(storedRules(id).size(), 1);
  // Comparing with the id from before the edit tells a replacement from a delete followed by an
  // insert.
  EXPECT_EQ(storedRules(id)[0].id, stored[0].id);
  EXPECT_TRUE(shows(u"Apply now"_s)) << "the added rule is part of what the profile applies";
}

TEST_F(AddedRulesViewTest, DismissingTheFormStoresNothing) {
  const qint64 id = currentProfile();
  openExtend(id);
  tapAdd();
  ASSERT_TRUE(tester.findState<RuleFormState>()) << probe.describe();
  // Leaves the form by popping its route, so handleSubmit() is not called by the test.
  back();
  EXPECT_FALSE(tester.findState<RuleFormState>());
  EXPECT_TRUE(storedRules(id).isEmpty());
}

TEST_F(AddedRulesViewTest, SwitchingAGlobalRuleOffReachesTheProfilesInputsAndOnAgainLeavesNoRow) {
  const qint64 id = currentProfile({u"DOMAIN,ads.example,REJECT"_s, u"DOMAIN-SUFFIX,local,DIRECT"_s});
  openExtend(id);
  // The count reads applying rules over stored ones: two global rules with none disabled give 2/2,
  // and one switched off gives 1/2 further down.
  EXPECT_TRUE(showsText(u"2/2"_s)) << probe.describe();

  ASSERT_TRUE(tap(u"Control global added rules"_s));
  ASSERT_TRUE(pumpUntil([&] { return shows(u"DOMAIN,ads.example,REJECT"_s); })) << probe.describe();
  EXPECT_TRUE(shows(u"Go to added rules configuration"_s)) << "the way to the global rules themselves";
  ASSERT_TRUE(tapSwitchOf(u"DOMAIN,ads.example,REJECT"_s)) << probe.describe();
  // Switching a rule off is stored as its id in the profile's disabled list. The whole list is
  // compared, so a second id would fail too.
  ASSERT_TRUE(pumpUntil([&] { return storedDisabled(id) == QList<qint64>{globals[0].id}; }));
  back();
  EXPECT_TRUE(pumpUntil([&] { return showsText(u"1/2"_s); })) << probe.describe();
  EXPECT_TRUE(shows(u"Apply now"_s)) << "the disabled ids are part of the inputs";

  ASSERT_TRUE(tap(u"Control global added rules"_s));
  tester.pumpAndSettle();
  ASSERT_TRUE(tapSwitchOf(u"DOMAIN,ads.example,REJECT"_s)) << probe.describe();
  // Switching the rule on again has to remove the id. An empty list shows that no row is left
  // behind to make the inputs differ.
  ASSERT_TRUE(pumpUntil([&] { return storedDisabled(id).isEmpty(); }));
  back();
  // The table's own reading of the write may land after the shown value changed.
  EXPECT_TRUE(pumpUntil([&] { return showsText(u"2/2"_s); })) << probe.describe();
  // With the row gone, the inputs equal those from before the first tap, so there is nothing left
  // to apply.
  EXPECT_FALSE(shows(u"Apply now"_s)) << "back to what was applied";
}

TEST_F(AddedRulesViewTest, SearchingTheGlobalRulesShowsMatchesOrNoResults) {
  const qint64 id = currentProfile({u"DOMAIN,ads.example,REJECT"_s, u"DOMAIN-SUFFIX,local,DIRECT"_s});
  openExtend(id);
  ASSERT_TRUE(tap(u"Control global added rules"_s));
  ASSERT_TRUE(pumpUntil([&] { return shows(u"DOMAIN,ads.example,REJECT"_s); })) << probe.describe();
  // Hands the query to the page's search state directly instead of typing it. A failed ASSERT in
  // here ends the lambda and not the test.
  auto search = [&](const QString& text) {
    const Scaffold* page = nullptr;
    // The page is picked by its title, because other Scaffold widgets may be in the tree at the
    // same time. Should two bear the title, the last one found is used.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return typeid(x.widget()) == typeid(Scaffold); }))
      if (static_cast<const Scaffold&>(e->widget()).title == u"Edit global rules"_s) page = &static_cast<const Scaffold&>(e->widget());
    ASSERT_TRUE(page && page->searchState);
    page->searchState->onSearch(text);
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
  };
  // The word occurs in the second rule's line alone, so one row must stay and the other must go.
  search(u"local"_s);
  EXPECT_TRUE(shows(u"DOMAIN-SUFFIX,local,DIRECT"_s));
  EXPECT_FALSE(shows(u"DOMAIN,ads.example,REJECT"_s));
  EXPECT_FALSE(shows(u"Go to added rules configuration"_s)) << "only without a query";
  search(u"nothing-like-it"_s);
  EXPECT_TRUE(showsText(u"No matching results"_s)) << probe.describe();
  EXPECT_FALSE(shows(u"Go to added rules configuration"_s)) << "not the empty state with its button";

  // A rule edited under the same id is found by what it says now.
  Rule edited = globals[1];
  edited.content = u"intranet"_s;
  // The edited copy keeps the id of globals[1], so put() replaces that rule in the container's
  // list while the page is open.
  container().notifier(globalRulesProvider).copy()->put(edited);
  search(u"intranet"_s);
  EXPECT_TRUE(pumpUntil([&] { return shows(u"DOMAIN-SUFFIX,intranet,DIRECT"_s); })) << probe.describe();
  // The word stood in the rule before the edit. Search text remembered under the rule's id would
  // still match here, so finding nothing shows that the current content is searched.
  search(u"local"_s);
  EXPECT_TRUE(showsText(u"No matching results"_s)) << probe.describe();
}

TEST_F(AddedRulesViewTest, WithoutGlobalRulesTheEntryHasNoCountAndThePageIsEmpty) {
  const qint64 id = currentProfile();
  openExtend(id);
  // With nothing stored the count is left out altogether, not shown as zero of zero.
  EXPECT_FALSE(showsText(u"0/0"_s));
  ASSERT_TRUE(tap(u"Control global added rules"_s));
  ASSERT_TRUE(pumpUntil([&] { return shows(u"Go to added rules configuration"_s); })) << probe.describe();
}

TEST_F(AddedRulesViewTest, TheGlobalRulesRowCountsWhatAppliesAndOpensItsPage) {
  const qint64 id = currentProfile({u"DOMAIN,a.example,REJECT"_s, u"DOMAIN,b.example,REJECT"_s, u"DOMAIN,c.example,DIRECT"_s});
  // Written to the table before the page opens, so the first count has to come from stored data:
  // three rules less one disabled gives 2/3.
  await(database->run([id, rule = globals[1].id](SqliteConnection& c) { RulesDao::putDisabled(c, id, rule); }));
  openExtend(id);
  EXPECT_TRUE(pumpUntil([&] { return showsText(u"2/3"_s); })) << "one of three is off for the profile" << probe.describe();
  ASSERT_TRUE(tap(u"Control global added rules"_s));
  ASSERT_TRUE(pumpUntil([&] { return shows(u"DOMAIN,c.example,DIRECT"_s); })) << "the row opens the page" << probe.describe();
  EXPECT_TRUE(showsText(u"Edit global rules"_s));
  back();
  EXPECT_TRUE(showsText(u"2/3"_s));
}

TEST_F(AddedRulesViewTest, SelectedRulesShowDeleteAndSelectAllAndAreDeletedAfterTheQuestion) {
  const qint64 id = currentProfile();
  for (const QString& line : {u"DOMAIN,a.example,REJECT"_s, u"DOMAIN,b.example,DIRECT"_s}) storeRule(Rule::parse(line), id);
  openExtend(id);
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"a.example"_s); })) << probe.describe();
  ASSERT_TRUE(section());
  // The selection is made on the state object. It goes by the rule's stored id, hence the lookup
  // in the database.
  section()->toggleSelected(idOfRule(id, u"a.example"_s));
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"Delete"_s) && shows(u"Select all"_s)) << probe.describe();
  EXPECT_FALSE(shows(u"Quick actions"_s)) << "the header's buttons change with a selection";

  // Select all twice: all, then none.
  ASSERT_TRUE(tap(u"Select all"_s));
  // One rule was selected already, so the first tap raises the selection from 1 to 2. With both
  // selected, the next tap empties it.
  EXPECT_EQ(section()->selection().size(), 2);
  ASSERT_TRUE(tap(u"Select all"_s));
  EXPECT_TRUE(section()->selection().isEmpty());
  EXPECT_TRUE(shows(u"Quick actions"_s) && shows(u"Add"_s)) << probe.describe();

  section()->toggleSelected(idOfRule(id, u"a.example"_s));
  tester.pumpAndSettle();
  ASSERT_TRUE(tap(u"Delete"_s));
  ASSERT_TRUE(showsText(u"Are you sure you want to delete the selected Rule?"_s)) << probe.describe();
  ASSERT_TRUE(tap(u"Cancel"_s));
  settleView();
  // Both halves matter after Cancel: the rules remain stored, and the selection remains so that
  // the same delete can be asked for again below.
  EXPECT_EQ(storedRules(id).size(), 2) << "cancelled: kept";
  EXPECT_EQ(section()->selection().size(), 1) << "and still selected";

  ASSERT_TRUE(tap(u"Delete"_s));
  // Same label, different button: the first tap opens the question and this one has to land on its
  // confirm button.
  ASSERT_TRUE(tap(u"Delete"_s)) << "the question's confirm" << probe.describe();
  ASSERT_TRUE(pumpUntil([&] { return storedRules(id).size() == 1; }));
  EXPECT_EQ(storedRules(id)[0].content, std::optional<QString>(u"b.example"_s));
  tester.pumpAndSettle();
  EXPECT_FALSE(showsText(u"a.example"_s));
  // Ids of deleted rules must leave the selection as well, or the header would go on showing the
  // buttons for a selection.
  EXPECT_TRUE(section()->selection().isEmpty());
}

TEST_F(AddedRulesViewTest, BackWithASelectionClearsItAndStaysThenLeaves) {
  const qint64 id = currentProfile();
  storeRule(Rule::parse(u"DOMAIN,a.example,REJECT"_s), id);
  // An empty box takes the place of the fixture's earlier tree before the pages of this test are
  // mounted.
  tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
  mount(pendingProfilePage(u"Profiles page"_s));
  tk::BuildContext* root = tavik::rootNavigatorKey()->currentContext();
  ASSERT_TRUE(root);
  // The page is pushed above another one and not mounted as the root, since going back needs a
  // route underneath to return to.
  tavik::BaseNavigator::push<bool>(*root, tk::make<ExtendView>(id));
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"a.example"_s); })) << probe.describe();
  section()->toggleSelected(idOfRule(id, u"a.example"_s));
  tester.pumpAndSettle();

  // The first back is used up by the selection: it is cleared and the route stays. The second
  // finds nothing selected and leaves the page.
  systemBack();
  ASSERT_TRUE(section()) << "the page stays" << probe.describe();
  EXPECT_TRUE(section()->selection().isEmpty());
  EXPECT_TRUE(shows(u"Quick actions"_s)) << probe.describe();

  systemBack();
  EXPECT_FALSE(section()) << "without a selection back leaves" << probe.describe();
  // Neither clearing the selection nor leaving the page may delete the rule.
  EXPECT_EQ(storedRules(id).size(), 1);
}

TEST_F(AddedRulesViewTest, AnExitOfARuleIsPickedForTheProfileAndTheEmptyChoiceClearsIt) {
  const qint64 id = currentProfile();
  storeExitRule(id, u"DOMAIN,video.example,Streaming"_s);
  openExtend(id);
  ASSERT_TRUE(pumpUntil([&] { return shows(u"Streaming"_s); })) << probe.describe();
  // The exit has no entry in exitTargets yet, and the row shows that as Default.
  EXPECT_TRUE(showsText(u"Default"_s)) << "no target chosen yet";

  ASSERT_TRUE(tap(u"Streaming"_s));
  tester.pumpAndSettle();
  ASSERT_TRUE(showsText(u"Basic strategies"_s)) << probe.describe();
  ASSERT_TRUE(tapSettled(u"REJECT"_s)) << probe.describe();
  settleView();
  // The map goes from the exit's name to the chosen target, here Streaming to REJECT.
  EXPECT_EQ(stored(id).exitTargets, (OrderedMap<QString, QString>{{u"Streaming"_s, u"REJECT"_s}}));
  EXPECT_TRUE(shows(u"Apply now"_s)) << "the exit targets are part of the inputs";

  ASSERT_TRUE(tap(u"Streaming"_s));
  tester.pumpAndSettle();
  ASSERT_TRUE(tapSettled(u"Default"_s)) << probe.describe();
  settleView();
  // Choosing Default removes the entry instead of keeping one with an empty target.
  EXPECT_TRUE(stored(id).exitTargets.isEmpty());
}

// Calls the edit functions without a page, so the order and the content of the stored rules can be
// followed step by step.
TEST_F(AddedRulesViewTest, TheExtensionWritesReachTheDatabase) {
  const qint64 id = currentProfile({u"DOMAIN,global.example,REJECT"_s});
  // The rule lists have copies while something watches them, as the open page does.
  ProviderSubscription rulesWatch = container().listen(profileRulesProvider(id), [](const auto&, const auto&) {});
  ProviderSubscription disabledWatch = container().listen(profileDisabledRuleIdsProvider(id), [](const auto&, const auto&) {});
  // The edits wait until the rule list has its first value, so they start from a loaded list.
  ASSERT_TRUE(pumpUntil([&] { return container().read(profileRulesProvider(id)).has_value(); }));
  ProviderContainer& c = container();
  // Lists the stored contents in query order, with an empty string for a rule that has none. The
  // comparisons below therefore check order as well as content.
  auto contents = [&] {
    QList<QString> out;
    for (const Rule& r : storedRules(id)) out.append(r.content.value_or(QString()));
    return out;
  };
  const Rule a = Rule::parse(u"DOMAIN,a.example,REJECT"_s);
  Rule b = Rule::parse(u"DOMAIN,b.example,DIRECT"_s);
  const Rule d = Rule::parse(u"DOMAIN,d.example,DIRECT"_s);
  putProfileRule(c, id, a);
  // The batch lands before the rule put first and keeps its own order, which gives b, d, a.
  putProfileRules(c, id, {b, d});
  // Presets go ahead of what is there.
  EXPECT_TRUE(pumpUntil([&] { return contents() == QList<QString>{u"b.example"_s, u"d.example"_s, u"a.example"_s}; }))
      << contents().join(u", "_s).toStdString();
  b.content = u"b2.example"_s;
  // The changed rule still carries the id of the stored one, so it takes that rule's place at the
  // front and the list stays at three.
  putProfileRule(c, id, b);
  EXPECT_TRUE(pumpUntil([&] { return contents() == QList<QString>{u"b2.example"_s, u"d.example"_s, u"a.example"_s}; }))
      << "the same id is replaced in place: " << contents().join(u", "_s).toStdString();
  // The target index counts after the rule has been taken out: b2, d, a becomes d, a and then d,
  // a, b2. Counted before the removal, 2 would give d, b2, a.
  moveProfileRule(c, id, 0, 2);
  EXPECT_TRUE(pumpUntil([&] { return contents() == QList<QString>{u"d.example"_s, u"a.example"_s, u"b2.example"_s}; }))
      << contents().join(u", "_s).toStdString();
  // The ids are given in another order than the rules have in the list, and deletion goes by id,
  // not by position.
  deleteProfileRules(c, id, {b.id, a.id});
  EXPECT_TRUE(pumpUntil([&] { return contents() == QList<QString>{u"d.example"_s}; })) << contents().join(u", "_s).toStdString();

  setGlobalRuleApplies(c, id, globals[0].id, false);
  EXPECT_TRUE(pumpUntil([&] { return storedDisabled(id) == QList<qint64>{globals[0].id}; }));
  setGlobalRuleApplies(c, id, globals[0].id, true);
  EXPECT_TRUE(pumpUntil([&] { return storedDisabled(id).isEmpty(); }));

  setProfileScript(c, id, 7);
  setProfileExitTarget(c, id, u"Streaming"_s, u"REJECT"_s);
  settle();
  // Just the id kept in the profile is checked. The test stores no script under 7.
  EXPECT_EQ(stored(id).scriptId, std::optional<qint64>(7));
  EXPECT_EQ(stored(id).exitTargets, (OrderedMap<QString, QString>{{u"Streaming"_s, u"REJECT"_s}}));
  setProfileScript(c, id, std::nullopt);
  setProfileExitTarget(c, id, u"Streaming"_s, QString());
  settle();
  EXPECT_FALSE(stored(id).scriptId);
  EXPECT_TRUE(stored(id).exitTargets.isEmpty()) << "the empty target removes the exit's own";
}

TEST_F(AddedRulesViewTest, PicturesOfTheSection) {
  const qint64 id = currentProfile({u"DOMAIN,ads.example,REJECT"_s});
  storeExitRule(id, u"DOMAIN-SUFFIX,corp.example,Streaming"_s);
  for (tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    // Each round mounts the page anew with its own brightness, and openExtend() settles it before
    // the picture is taken.
    openExtend(id, b);
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "added_rules_dark" : "added_rules_light");
  }
}

}  // namespace
}  // namespace ov::test
