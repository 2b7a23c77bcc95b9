/*
 * Exercises the page that lists a custom profile's rules, its editor sheet and its copy, delete,
 * reorder, search, preset and quick edit actions, by calling handlers on the live state objects
 * and tapping dialog buttons. Results are read from two sides: the stored rules and the text on
 * screen. Neither follows a handler at once, so the tests poll with pumpUntil, and use settleView
 * where nothing is expected to change. Tests that begin with stored rules first wait for a row to
 * appear, so that a handler works on a loaded list.
 */
#include "app/features/custom_profile/ui/custom_rules_view.h"

#include "app/features/custom_profile/ui/custom_rule_choice.h"
#include "app/features/custom_profile/ui/custom_rule_editor.h"
#include "app/common/form/rule_preset.h"
#include "app/common/form/rule_row.h"
#include "app/common/ui/form/list_editor_page.h"
#include "app/common/ui/form/rule_item.h"
#include "app/common/ui/form/rule_preset_sheet.h"
#include "tests/app/features/custom_rules_ui/custom_rules_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

// The accessors search the element tree again on each call instead of keeping a pointer. A null
// result from editor() is therefore how the tests see that the sheet has closed, and a pointer
// must not be held across a step that may close it.
class CustomRulesPageTest : public CustomRulesViewTest {
 protected:
  void open(qint64 id, tk::Brightness brightness = tk::Brightness::light) {
    push(tk::make<CustomRulesView>(id), u"Rule"_s, brightness);
  }
  CustomRulesViewState* page() { return tester.findState<CustomRulesViewState>(); }
  ListEditorPageState<Rule, qint64>* list() { return tester.findState<ListEditorPageState<Rule, qint64>>(); }
  _AddOrEditRuleViewState* editor() { return tester.findState<_AddOrEditRuleViewState>(); }
  // An empty optional opens the sheet for a new rule, a value opens it on that rule. The return
  // type has to stay void because ASSERT_TRUE expands to a plain return, which leaves this helper
  // and not the calling test.
  void openEditor(std::optional<Rule> rule) {
    page()->handleAddOrUpdate(std::move(rule));
    step();
    ASSERT_TRUE(editor()) << probe.describe();
  }
  // Calls the handler directly, so an editor must be open. The step afterwards lets the outcome
  // show: either the sheet is gone or a message lies over it.
  void save() {
    editor()->handleSave();
    step();
  }
  // Gives the first rule with that content, so tests need distinct contents. A rule without
  // content never compares equal to a string, and when nothing matches a default Rule comes back
  // instead of a failure.
  Rule ruleOf(qint64 id, const QString& content) {
    for (const Rule& r : storedRules(id))
      if (r.content == content) return r;
    return Rule();
  }
  // The payloads of the rule rows on screen that are drawn with issues.
  QList<QString> markedRules() {
    QList<QString> out;
    // The dynamic_cast in the filter lets through elements whose widget is a RuleItem, which is
    // what makes the static_cast in the loop valid.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<const RuleItem*>(&x.widget()) != nullptr; })) {
      const auto& item = static_cast<const RuleItem&>(e->widget());
      // The mark is computed from the rule and the issue lookup that the row's widget carries, so
      // it shows what the row was built with. A marked rule without content adds an empty string,
      // which keeps the count right.
      if (ruleRowStatusOf(item.rule, item.issueOf).invalid) out.append(item.rule.content.value_or(QString()));
    }
    return out;
  }
  // The sections of the choice page on top, by their names.
  QList<QList<QString>> choiceSections() {
    QList<QList<QString>> out;
    // With no selection sheet open the result is an empty list, so a check on the number of
    // sections also fails when the sheet never appeared.
    if (auto* sheet = tester.findState<SelectionSheetState<QString>>())
      for (const auto& s : sheet->widget().sections) out.append(s.items);
    return out;
  }
};

TEST_F(CustomRulesPageTest, ANewRuleIsBlockedUntilItHasContentThenGoesFirst) {
  const qint64 id = customProfile();
  open(id);
  EXPECT_TRUE(pumpUntil([&] { return showsText(u"Rule is empty"_s); })) << probe.describe();

  // The rules are stored while the page is already open, so the row can appear only if the page
  // follows the store.
  storeRules(id, {u"MATCH,DIRECT"_s});
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"MATCH"_s); })) << probe.describe();
  openEditor(std::nullopt);
  // DOMAIN and DIRECT are the defaults of a new rule. The test sets nothing but the content later,
  // and these two supply the rest of the line DOMAIN,ads.example,DIRECT.
  EXPECT_TRUE(showsText(u"Add rule"_s) && showsText(u"DOMAIN"_s) && showsText(u"DIRECT"_s)) << probe.describe();
  EXPECT_FALSE(showsText(u"Delete"_s)) << "a new rule has nothing to delete";

  save();
  EXPECT_TRUE(showsText(u"Content cannot be empty"_s)) << probe.describe();
  ASSERT_TRUE(tap(u"Confirm"_s)) << probe.describe();
  step();
  ASSERT_TRUE(editor()) << "the sheet stays open";

  editor()->contentController().setText(u"ads.example"_s);
  editor()->setContent(u"ads.example"_s);
  save();
  EXPECT_FALSE(editor()) << probe.describe();
  // The new rule must land in front of MATCH. Rules are tried from the top and MATCH takes all
  // traffic, so a rule behind it would never apply.
  ASSERT_TRUE(pumpUntil([&] { return storedLines(id) == QList<QString>{u"DOMAIN,ads.example,DIRECT"_s, u"MATCH,DIRECT"_s}; }))
      << storedLines(id).join(u"; "_s).toStdString();
  EXPECT_TRUE(pumpUntil([&] { return showsText(u"ads.example"_s); })) << probe.describe();
  // Storing has to give the rule an id other than -1, since copying, deleting and quick edit tell
  // rules apart by id.
  EXPECT_NE(storedRules(id)[0].id, -1);
}

TEST_F(CustomRulesPageTest, AnEditedRuleKeepsItsPlaceAndTheEditorDeletesAfterAsking) {
  const qint64 id = customProfile();
  storeRules(id, {u"DOMAIN,a.example,DIRECT"_s, u"DOMAIN,b.example,DIRECT"_s});
  open(id);
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"b.example"_s); })) << probe.describe();

  openEditor(ruleOf(id, u"b.example"_s));
  EXPECT_TRUE(showsText(u"Edit rule"_s) && showsText(u"Delete"_s)) << probe.describe();
  // A target that nothing in the profile carries is saved; the list marks it.
  editor()->selectTarget(u"Nowhere"_s);
  save();
  // The lists are compared in order, so finding b.example still second shows that the edit
  // replaced the rule in place and did not insert it first, as happens with a new one.
  ASSERT_TRUE(pumpUntil([&] {
    return storedLines(id) == QList<QString>{u"DOMAIN,a.example,DIRECT"_s, u"DOMAIN,b.example,Nowhere"_s};
  })) << storedLines(id).join(u"; "_s).toStdString();

  openEditor(ruleOf(id, u"a.example"_s));
  // The handler only raises the question. After Cancel both rules remain and the editor is still
  // open, which the second handleDelete call depends on.
  editor()->handleDelete();
  step();
  ASSERT_TRUE(showsText(u"Are you sure you want to delete this Rule?"_s)) << probe.describe();
  ASSERT_TRUE(tap(u"Cancel"_s));
  step();
  EXPECT_EQ(storedRules(id).size(), 2);
  ASSERT_TRUE(editor());
  editor()->handleDelete();
  step();
  ASSERT_TRUE(tap(u"Delete"_s)) << probe.describe();
  step();
  EXPECT_FALSE(editor()) << "the sheet closes" << probe.describe();
  // The sheet closes before the deletion is certain to be stored, hence the polling. The rule left
  // over still has the target from the first edit.
  EXPECT_TRUE(pumpUntil([&] { return storedLines(id) == QList<QString>{u"DOMAIN,b.example,Nowhere"_s}; }));
}

TEST_F(CustomRulesPageTest, TheEditorsRowsFollowTheTypeAndHiddenFieldsKeepTheirValues) {
  const qint64 id = customProfile();
  open(id);
  openEditor(std::nullopt);
  // Each entry lists which type-dependent rows should show. RULE_SET, for example, replaces the
  // content field with the rule set picker and keeps the parameters, while MATCH shows none of the
  // three.
  const struct {
    RuleAction action;
    bool content, ruleSet, params;
  } cases[] = {
      {RuleAction::MATCH, false, false, false},
      {RuleAction::RULE_SET, false, true, true},
      {RuleAction::DOMAIN_SUFFIX, true, false, false},
      {RuleAction::IP_CIDR, true, false, true},
      {RuleAction::GEOIP, true, false, true},
  };
  // One editor passes through all the types, so a row left behind by the previous type is caught
  // too: going from the initial DOMAIN to MATCH must remove the content field.
  for (const auto& c : cases) {
    editor()->selectAction(c.action);
    step();
    const std::string what = ruleKeyword(c.action).toStdString();
    EXPECT_TRUE(showsText(u"Proxy type"_s) && showsText(u"Split strategy"_s)) << what;
    EXPECT_EQ(showsText(u"Content"_s), c.content) << what;
    EXPECT_EQ(showsText(u"Please select a rule set"_s), c.ruleSet) << what;
    EXPECT_EQ(showsText(u"Additional parameters"_s), c.params) << what;
  }

  // Matching the source locks "Don't resolve hostname" on; a type without parameters hides both
  // and keeps the flag.
  editor()->selectAction(RuleAction::IP_CIDR);
  editor()->setSrc(true);
  step();
  EXPECT_TRUE(editor()->rule().src);
  editor()->selectAction(RuleAction::DOMAIN);
  step();
  // The switch is gone from the screen while the flag stays in the rule, so passing through a type
  // without parameters does not lose what was set.
  EXPECT_FALSE(showsText(u"Match source IP"_s));
  EXPECT_TRUE(editor()->rule().src);

  // A rule set must be chosen before the rule can be saved.
  editor()->selectAction(RuleAction::RULE_SET);
  save();
  EXPECT_TRUE(showsText(u"Rule set cannot be empty"_s)) << probe.describe();
  ASSERT_TRUE(tap(u"Confirm"_s));
  step();
  EXPECT_TRUE(storedRules(id).isEmpty());
}

TEST_F(CustomRulesPageTest, ASubRuleOpensButCannotBeSaved) {
  const qint64 id = customProfile();
  open(id);
  // The comma inside the parentheses does not split the line: the condition is (NETWORK,tcp) and
  // the target is inner, the name the message must quote.
  openEditor(Rule::parse(u"SUB-RULE,(NETWORK,tcp),inner"_s));
  save();
  EXPECT_TRUE(showsText(u"inner is an invalid SUB_RULE"_s)) << probe.describe();
  ASSERT_TRUE(tap(u"Confirm"_s));
  step();
  EXPECT_TRUE(storedRules(id).isEmpty());
}

TEST_F(CustomRulesPageTest, TheTargetChoiceOffersBuiltInsGroupsAndListedProxies) {
  const qint64 id = customProfile();
  // No group below names the second proxy. It is stored to show that being stored is not enough to
  // be offered as a target.
  storeProxies({{1, u"p1"_s, u"ss"_s}, {2, u"unlisted"_s, u"ss"_s}, {3, u"p3"_s, u"vmess"_s}});
  storeGroups(id, {{u"REJECT"_s, GroupType::Selector, {u"p3"_s}}, {u"Auto"_s, GroupType::URLTest, {u"p1"_s}}});
  open(id);
  openEditor(std::nullopt);
  // The groups and proxies on the choice page come from the profile's data, so the sheet is opened
  // once the editor's own container has that data. Opened earlier, it could lack those sections.
  ASSERT_TRUE(pumpUntil([&] {
    return StateScope::containerOf(editor()->context()).read(customProfileDataProvider(id)).has_value();
  }));
  editor()->openTargetChoice();
  step();
  const QList<QList<QString>> sections = choiceSections();
  ASSERT_EQ(sections.size(), 3) << probe.describe();
  // A group named REJECT is offered among the groups only.
  EXPECT_EQ(sections[0], (QList<QString>{u"DIRECT"_s, u"REJECT-DROP"_s, u"PASS"_s, u"PASS-RULE"_s, u"COMPATIBLE"_s, u"GLOBAL"_s}));
  EXPECT_EQ(sections[1], (QList<QString>{u"REJECT"_s, u"Auto"_s}));
  // The proxies come in stored order, p1 before p3, although the first group names p3. Proxies
  // that no group names are left out.
  EXPECT_EQ(sections[2], (QList<QString>{u"p1"_s, u"p3"_s}));
  EXPECT_TRUE(showsText(u"URLTest"_s) && showsText(u"vmess"_s)) << probe.describe();

  tester.findState<CustomChoicePageState>()->choose(u"Auto"_s);
  step();
  EXPECT_EQ(editor()->rule().ruleTarget, u"Auto"_s);
  EXPECT_TRUE(showsText(u"Auto"_s));
  // A group called Auto exists, so the chosen target must not be reported as invalid.
  EXPECT_FALSE(showsText(u"Auto is an invalid policy"_s));
}

TEST_F(CustomRulesPageTest, QuickEditNamesTheBadLineAndOtherwiseReplacesTheRules) {
  const qint64 id = customProfile();
  storeRules(id, {u"DOMAIN,a.example,DIRECT"_s, u"MATCH,DIRECT"_s});
  open(id);
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"a.example"_s); })) << probe.describe();
  // Noted before the edit, to tell later whether the MATCH rule was kept or created again.
  const qint64 matchId = storedRules(id)[1].id;
  const std::optional<QuickEditApply> apply = page()->quickEditApply();
  ASSERT_TRUE(apply);
  // The text the edit starts from. Leaving compares against it, and equal text closes without a
  // question.
  const QString original = encodeRuleList(storedRules(id));
  QList<QString> asked;
  // Stands in for the discard question: it records the text and answers no, so leaving is refused.
  // The coroutine reaches the captured list through the closure, so ask has to outlive every
  // awaited call.
  QuickEditAsk ask = [&asked](QString, QString text) -> QCoro::Task<bool> {
    asked.append(text);
    co_return false;
  };

  const struct {
    QString text;
    QString message;
  } failing[] = {
      {u"- DOMAIN,a.example,DIRECT\n- MATCH,DIRECT\n- foo,bar\n"_s,
       u"Line 3: The rule must start with a supported type, such as DOMAIN,example.com,DIRECT"_s},
      {u"- DOMAIN,,DIRECT\n"_s, u"Line 1: Content cannot be empty"_s},
      {u"- MATCH,DIRECT\n- DST-PORT,web,DIRECT\n"_s, u"Line 2: Enter numbers or ranges such as 80 or 8000-9000, separated by /"_s},
  };
  for (const auto& f : failing) {
    asked.clear();
    EXPECT_FALSE(await(quickEditLeave(original, f.text, *apply, std::nullopt, ask)));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], f.message + u"\n\nDiscard the changes?"_s);
  }
  // Gives a mistaken write time to reach the store. Checked at once, the unchanged list would
  // prove little.
  settleView();
  EXPECT_EQ(storedLines(id), (QList<QString>{u"DOMAIN,a.example,DIRECT"_s, u"MATCH,DIRECT"_s})) << "nothing stored";

  asked.clear();
  EXPECT_TRUE(await(quickEditLeave(original, original, *apply, std::nullopt, ask))) << "unchanged: closes";
  // The SUB-RULE line is dropped without a question and the other two are stored. The rule for
  // a.example is missing from the text and so is removed.
  EXPECT_TRUE(await(quickEditLeave(original, u"- SUB-RULE,(NETWORK,tcp),inner\n- MATCH,DIRECT\n- DOMAIN,b.example,REJECT\n"_s,
                                   *apply, std::nullopt, ask)));
  EXPECT_TRUE(asked.isEmpty());
  ASSERT_TRUE(pumpUntil([&] {
    return storedLines(id) == QList<QString>{u"MATCH,DIRECT"_s, u"DOMAIN,b.example,REJECT"_s};
  })) << storedLines(id).join(u"; "_s).toStdString();
  // MATCH moved from second to first place, yet keeps its id because its line was already stored.
  EXPECT_EQ(storedRules(id)[0].id, matchId) << "a line stored already keeps its rule";
}

TEST_F(CustomRulesPageTest, CopiesGoRightAfterTheirSourcesWithKeysBetween) {
  const qint64 id = customProfile();
  storeRules(id, {u"DOMAIN,a.example,DIRECT"_s, u"RULE-SET,ads,REJECT,no-resolve"_s, u"DOMAIN,c.example,G"_s});
  open(id);
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"c.example"_s); })) << probe.describe();
  const QList<Rule> before = storedRules(id);

  // Two rules are copied in one call, giving the order a, copy of a, ads, copy of ads, c.
  // Originals sit at even positions and copies at odd ones, so i / 2 is the index of the source:
  // position 3 belongs to before[1].
  page()->handleDuplicate({before[0].id, before[1].id});
  ASSERT_TRUE(pumpUntil([&] { return storedRules(id).size() == 5; }));
  QList<Rule> after = storedRules(id);
  const QList<qint64> sources{before[0].id, before[0].id, before[1].id, before[1].id, before[2].id};
  // Whole rules are compared, order key included, so the originals must not be given new keys to
  // make room.
  for (int i : {0, 2, 4}) EXPECT_EQ(after[i], before[i / 2]);
  for (int i : {1, 3}) {
    Rule copy = after[i];
    EXPECT_NE(copy.id, before[i / 2].id);
    // The two fields that must differ are overwritten with the source's values, so one comparison
    // covers all the others.
    copy.id = before[i / 2].id;
    copy.order = before[i / 2].order;
    EXPECT_EQ(copy, before[i / 2]) << "the copy keeps every field but its id and key";
  }
  // The keys must rise strictly. Two equal keys would leave the order of a rule and its copy
  // undecided.
  for (int i = 0; i + 1 < after.size(); ++i) EXPECT_LT(*after[i].order, *after[i + 1].order) << i;

  // The last rule's copy ends the list.
  page()->handleDuplicate({before[2].id});
  ASSERT_TRUE(pumpUntil([&] { return storedRules(id).size() == 6; }));
  after = storedRules(id);
  EXPECT_EQ(after[5].rawValue(), u"DOMAIN,c.example,G"_s);
  EXPECT_LT(*after[4].order, *after[5].order);

  page()->handleDuplicate({12345});
  settleView();
  EXPECT_EQ(storedRules(id).size(), 6) << "no rule matches: nothing changes";
}

TEST_F(CustomRulesPageTest, TheRowMenuCopiesAndDeletesOnlyAfterConfirmation) {
  const qint64 id = customProfile();
  storeRules(id, {u"DOMAIN,a.example,DIRECT"_s, u"DOMAIN,b.example,DIRECT"_s});
  open(id);
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"b.example"_s); })) << probe.describe();
  const Rule a = ruleOf(id, u"a.example"_s);
  // The same menu serves the whole test, so its callbacks must keep working after the list has
  // changed.
  std::vector<tavik::PopupMenuItem> menu = page()->menuItems(a);
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].label, u"Copy"_s);
  EXPECT_EQ(menu[1].label, u"Delete"_s);
  EXPECT_FALSE(menu[0].destructive);
  EXPECT_TRUE(menu[1].destructive);

  menu[1].onTap();
  step();
  ASSERT_TRUE(showsText(u"Are you sure you want to delete this Rule?"_s)) << probe.describe();
  ASSERT_TRUE(tap(u"Cancel"_s));
  settleView();
  EXPECT_EQ(storedRules(id).size(), 2);

  menu[0].onTap();
  // This wait is needed: the lines expected after the deletion equal the starting lines, so
  // without first seeing three rules the last check could pass before anything happened.
  ASSERT_TRUE(pumpUntil([&] { return storedRules(id).size() == 3; }));
  menu[1].onTap();
  step();
  ASSERT_TRUE(tap(u"Delete"_s)) << probe.describe();
  ASSERT_TRUE(pumpUntil([&] {
    return storedLines(id) == QList<QString>{u"DOMAIN,a.example,DIRECT"_s, u"DOMAIN,b.example,DIRECT"_s};
  })) << "only the rule with that id went";
  // The copy has the same line as its source, so the id is the only proof that the original was
  // deleted and the copy stayed.
  EXPECT_NE(storedRules(id)[0].id, a.id);
}

TEST_F(CustomRulesPageTest, MovingTheFirstRuleToTheEndRewritesOnlyItsKey) {
  const qint64 id = customProfile();
  storeRules(id, {u"DOMAIN,a.example,DIRECT"_s, u"DOMAIN,b.example,DIRECT"_s, u"DOMAIN,c.example,DIRECT"_s});
  open(id);
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"c.example"_s); })) << probe.describe();
  const QList<Rule> before = storedRules(id);
  // The second argument is the index the rule ends up at: with three rules, 2 is the last place.
  page()->handleReorder(0, 2);
  ASSERT_TRUE(pumpUntil([&] { return storedRules(id).last().id == before[0].id; }));
  const QList<Rule> after = storedRules(id);
  // Equality includes the order key, so the two rules that did not move must keep theirs. The
  // moved rule gets a key above that of c.example.
  EXPECT_EQ(after[0], before[1]);
  EXPECT_EQ(after[1], before[2]);
  EXPECT_LT(*before[2].order, *after[2].order);
}

TEST_F(CustomRulesPageTest, SearchMatchesTheTypeAndTheRuleLine) {
  const qint64 id = customProfile();
  storeRules(id, {u"DOMAIN,a.example,DIRECT"_s, u"DOMAIN-SUFFIX,b.example,REJECT"_s, u"MATCH,DIRECT"_s});
  open(id);
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"b.example"_s); })) << probe.describe();
  // The lower-case word finds b.example through its target REJECT, so the search covers the whole
  // line and ignores case. The next search matches the type, and DOMAIN alone does not satisfy
  // domain-suffix.
  list()->handleSearch(u"reject"_s);
  step();
  EXPECT_TRUE(showsText(u"b.example"_s));
  EXPECT_FALSE(showsText(u"a.example"_s));
  list()->handleSearch(u"domain-suffix"_s);
  step();
  EXPECT_TRUE(showsText(u"b.example"_s));
  EXPECT_FALSE(showsText(u"a.example"_s));
  list()->handleSearch(u"nothing-like-it"_s);
  step();
  EXPECT_TRUE(showsText(u"No matching results"_s)) << probe.describe();
}

TEST_F(CustomRulesPageTest, QuickActionsPutTheChosenRulesFirstInTheirOrder) {
  const qint64 id = customProfile();
  storeRules(id, {u"DOMAIN,a.example,REJECT"_s});
  open(id);
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"a.example"_s); })) << probe.describe();
  page()->handleQuickActions();
  step();
  auto* sheet = tester.findState<RulePresetSheetState>();
  ASSERT_TRUE(sheet) << probe.describe();
  // The presets are switched on in the reverse of the expected order, which shows that the result
  // follows the presets' own order and not the order of the taps.
  sheet->toggle(RulePreset::lanDirect);
  sheet->toggle(RulePreset::blockQuic);
  sheet->confirm();
  step();
  QList<QString> expected = rulePresetLines(RulePreset::blockQuic);
  expected.append(rulePresetLines(RulePreset::lanDirect));
  expected.append(u"DOMAIN,a.example,REJECT"_s);
  ASSERT_TRUE(pumpUntil([&] { return storedRules(id).size() == expected.size(); }));
  EXPECT_EQ(storedLines(id), expected);
}

TEST_F(CustomRulesPageTest, IssueMarksFollowTheProfilesDataWhenItArrivesLateAndWhenItChanges) {
  const qint64 id = customProfile();
  storeRules(id, {u"DOMAIN,a.example,Out"_s, u"DOMAIN,b.example,DIRECT"_s});
  // The shared custom proxies reach the container only after the rows are shown.
  proxiesBinding = ProviderSubscription();
  // The binding is replaced by an empty one first, so that the shared proxies are not copied over
  // this null. Without proxies the profile's data has no value, which the assertion before the
  // first mark check confirms.
  container().notifier(customProxiesProvider).setValue(std::nullopt);
  open(id);
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"b.example"_s); })) << probe.describe();
  ASSERT_FALSE(container().read(customProfileDataProvider(id)));
  EXPECT_TRUE(markedRules().isEmpty()) << "no data, no marks";

  proxiesBinding = bindCopy(container(), customProxiesProvider, *customProxies, [](const auto& v) { return v; });
  // Out is neither built in nor a stored group, so a.example is marked. DIRECT is built in, so
  // b.example is not.
  EXPECT_TRUE(pumpUntil([&] { return markedRules() == QList<QString>{u"a.example"_s}; }))
      << "the rule naming a missing group is marked once the data is known: " << markedRules().join(u", "_s).toStdString();

  // The page stays open, so the mark can vanish only if the rows are built again when the groups
  // change.
  storeGroups(id, {{u"Out"_s, GroupType::Selector, {}}});
  EXPECT_TRUE(pumpUntil([&] { return markedRules().isEmpty(); }))
      << "adding the group clears the mark: " << markedRules().join(u", "_s).toStdString();
}

TEST_F(CustomRulesPageTest, TheRuleSetChoiceListsStoredProvidersAndAnUnknownOneIsMarked) {
  const qint64 id = customProfile();
  open(id);
  Rule rule = Rule::parse(u"RULE-SET,gone,DIRECT"_s);
  // The rule is in no store, so it is given the id -1 before it goes to the editor.
  rule.id = -1;
  openEditor(rule);
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"gone"_s); })) << probe.describe();
  // Once the profile's data is known, a name that no stored provider carries is marked.
  ASSERT_TRUE(pumpUntil([&] {
    return StateScope::containerOf(editor()->context()).read(customProfileDataProvider(id)).has_value();
  }));
  step();
  EXPECT_TRUE(shows(u"Tip"_s)) << "the info button of the invalid rule set" << probe.describe();
  editor()->openRuleSetChoice();
  step();
  // No provider was stored for this profile, so the choice page shows its empty text, and the
  // unknown name gone is not offered.
  EXPECT_TRUE(showsText(u"No Rule providers yet"_s)) << probe.describe();
}

TEST_F(CustomRulesPageTest, Pictures) {
  const qint64 id = customProfile();
  storeGroups(id, {{u"Proxy"_s, GroupType::Selector, {}}});
  // The four rules cover different looks: a built-in target, an extra parameter, the unknown
  // target Nowhere, and Proxy, which is the group stored above and so draws no issue.
  storeRules(id, {u"DOMAIN-SUFFIX,ads.example,REJECT"_s, u"IP-CIDR,10.0.0.0/8,DIRECT,no-resolve"_s,
                  u"DOMAIN,video.example,Nowhere"_s, u"MATCH,Proxy"_s});
  for (tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const bool dark = b == tk::Brightness::dark;
    open(id, b);
    ASSERT_TRUE(pumpUntil([&] { return showsText(u"video.example"_s); })) << probe.describe();
    step();
    tavik::expectMatchesReference(tester.render(), dark ? "custom_rules_dark" : "custom_rules_light");
    // IP-CIDR has both a content field and parameters, so the picture covers more of the editor
    // than a DOMAIN rule would.
    openEditor(ruleOf(id, u"10.0.0.0/8"_s));
    tavik::expectMatchesReference(tester.render(), dark ? "custom_rule_editor_dark" : "custom_rule_editor_light");
  }
}

}  // namespace
}  // namespace ov::test
