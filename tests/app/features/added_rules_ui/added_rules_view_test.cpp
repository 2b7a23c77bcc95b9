#include "app/features/added_rules/ui/added_rules_view.h"

#include "app/database/rules_dao.h"
#include "app/common/form/rule_preset.h"
#include "app/common/ui/form/rule_form.h"
#include "app/common/ui/form/rule_preset_sheet.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/scaffold/scaffold_search.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/copy_values.h"
#include "app/providers/custom_profile_state.h"
#include "tests/app/features/profiles_ui/profiles_view_fixture.h"
#include "tests/support/pending_page.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

// The global added rules page over the real rule tables, pushed over a root page so that back
// can leave it.
class AddedRulesPageTest : public ProfilesViewTest {
 protected:
  AddedRulesPageTest() {
    // Ids come from the fake clock: it never starts behind where an earlier test left it.
    clock.setWallMicros(std::max(RealClock().nowMicros(), wallReached()));
    auto environment = container().read(profilesEnvironmentProvider);
    profilesBinding = ProviderSubscription();
    globalState().setContainer(std::make_unique<ProviderContainer>(QList<StateOverride>{
        profilesEnvironmentProvider.overrideWithValue(environment),
        copyStorageProvider.overrideWithValue(CopyStorage{database.get(), profiles.get()})}));
    profilesBinding = bindProfilesCopy(container(), *profiles);
  }
  ~AddedRulesPageTest() override { wallReached() = clock.nowMicros(); }
  static qint64& wallReached() {
    static qint64 micros = 0;
    return micros;
  }

  // Stores the lines as global rules, the first line first.
  void storeGlobal(const QList<QString>& lines) {
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
      Rule rule = Rule::parse(lines[i]).autoOrder(firstOrder());
      await(database->run([rule](SqliteConnection& c) { RulesDao::putRule(c, rule); }));
    }
  }
  std::optional<QString> firstOrder() {
    const QList<Rule> all = stored();
    return all.isEmpty() ? std::nullopt : all[0].order;
  }
  QList<Rule> stored() {
    return await(database->readApart([](SqliteConnection& c) { return RulesDao::queryGlobalRules(c); }));
  }
  QList<QString> storedLines() {
    QList<QString> out;
    for (const Rule& r : stored()) out.append(r.searchFields().last());
    return out;
  }
  qint64 idOf(const QString& content) {
    for (const Rule& r : stored())
      if (r.content == content) return r.id;
    return 0;
  }
  void open() {
    mount(pendingProfilePage(u"Hub"_s));
    tk::BuildContext* root = tavik::rootNavigatorKey()->currentContext();
    ASSERT_TRUE(root);
    tavik::BaseNavigator::push<bool>(*root, tk::make<AddedRulesView>());
    ASSERT_TRUE(pumpUntil([&] { return page() && showsText(u"Added rules"_s); })) << probe.describe();
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
  }
  AddedRulesViewState* page() { return tester.findState<AddedRulesViewState>(); }
  void search(const QString& text) {
    page()->handleSearch(text);
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
  }
  void systemBack() {
    tavik::rootNavigatorKey()->currentState<tk::NavigatorState>()->maybePop();
    tester.pumpAndSettle();
  }
  void saveRuleForm(const QString& content) {
    auto* form = tester.findState<RuleFormState>();
    ASSERT_TRUE(form) << probe.describe();
    form->contentController().setText(content);
    tester.pumpAndSettle();
    form->handleSubmit();
    tester.pumpAndSettle();
  }
};

TEST_F(AddedRulesPageTest, EmptyListThenSearchesShowMatchesOrNoResults) {
  open();
  EXPECT_TRUE(pumpUntil([&] { return showsText(u"No Rule yet"_s); })) << probe.describe();

  storeGlobal({u"DOMAIN,ads.example,REJECT"_s, u"DOMAIN-SUFFIX,local,DIRECT"_s, u"DOMAIN,video.example,DIRECT"_s});
  open();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"ads.example"_s); })) << probe.describe();
  const struct {
    QString query;
    QList<QString> shown;
    QList<QString> hidden;
  } cases[] = {
      {u"   "_s, {u"ads.example"_s, u"local"_s, u"video.example"_s}, {}},
      // Two words, in any order and letter case, both in the payload or the rule line.
      {u"DIRECT  Example"_s, {u"video.example"_s}, {u"ads.example"_s, u"local"_s}},
      {u"example reject"_s, {u"ads.example"_s}, {u"video.example"_s, u"local"_s}},
  };
  for (const auto& c : cases) {
    search(c.query);
    for (const QString& s : c.shown) EXPECT_TRUE(showsText(s)) << c.query.toStdString() << " shows " << s.toStdString();
    for (const QString& h : c.hidden) EXPECT_FALSE(showsText(h)) << c.query.toStdString() << " hides " << h.toStdString();
  }
  search(u"nothing-like-it"_s);
  EXPECT_TRUE(showsText(u"No matching results"_s)) << probe.describe();
  EXPECT_FALSE(showsText(u"No Rule yet"_s));
}

TEST_F(AddedRulesPageTest, ANewRuleGoesFirstAndAnEditedOneKeepsItsPlace) {
  storeGlobal({u"DOMAIN,a.example,REJECT"_s, u"DOMAIN,b.example,REJECT"_s});
  open();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"b.example"_s); })) << probe.describe();
  ASSERT_TRUE(tap(u"Add"_s)) << probe.describe();
  tester.pumpAndSettle();
  saveRuleForm(u"new.example"_s);
  ASSERT_TRUE(pumpUntil([&] { return stored().size() == 3; }));
  EXPECT_EQ(storedLines(), (QList<QString>{u"DOMAIN,new.example,DIRECT"_s, u"DOMAIN,a.example,REJECT"_s, u"DOMAIN,b.example,REJECT"_s}));

  Rule second = stored()[1];
  page()->handleAddOrUpdate(second);
  tester.pumpAndSettle();
  saveRuleForm(u"edited.example"_s);
  ASSERT_TRUE(pumpUntil([&] { return idOf(u"edited.example"_s) == second.id; })) << probe.describe();
  EXPECT_EQ(storedLines(), (QList<QString>{u"DOMAIN,new.example,DIRECT"_s, u"DOMAIN,edited.example,REJECT"_s, u"DOMAIN,b.example,REJECT"_s}));
  EXPECT_TRUE(pumpUntil([&] { return showsText(u"edited.example"_s); })) << probe.describe();
}

TEST_F(AddedRulesPageTest, PresetsGoFirstInThePresetsOrder) {
  storeGlobal({u"DOMAIN,a.example,REJECT"_s});
  open();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"a.example"_s); })) << probe.describe();
  ASSERT_TRUE(tap(u"Quick actions"_s)) << probe.describe();
  tester.pumpAndSettle();
  auto* sheet = tester.findState<RulePresetSheetState>();
  ASSERT_TRUE(sheet) << probe.describe();
  // Ticked in the reverse of the presets' order.
  sheet->toggle(RulePreset::lanDirect);
  sheet->toggle(RulePreset::blockQuic);
  sheet->confirm();
  tester.pumpAndSettle();
  QList<QString> expected = rulePresetLines(RulePreset::blockQuic);
  expected.append(rulePresetLines(RulePreset::lanDirect));
  expected.append(u"DOMAIN,a.example,REJECT"_s);
  ASSERT_TRUE(pumpUntil([&] { return stored().size() == expected.size(); }));
  EXPECT_EQ(storedLines(), expected);
}

TEST_F(AddedRulesPageTest, SelectAllAndDeleteGoByTheVisibleRulesAndKeepHiddenOnesSelected) {
  storeGlobal({u"DOMAIN,a.example,REJECT"_s, u"DOMAIN,b.test,REJECT"_s, u"DOMAIN,c.test,DIRECT"_s});
  open();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"c.test"_s); })) << probe.describe();
  const qint64 a = idOf(u"a.example"_s), b = idOf(u"b.test"_s), c = idOf(u"c.test"_s);

  // Select all under a query: exactly the visible ones, then none.
  page()->handleSelected(a);
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"Delete"_s) && shows(u"Select all"_s) && !shows(u"Quick actions"_s)) << probe.describe();
  search(u"test"_s);
  ASSERT_TRUE(tap(u"Select all"_s));
  EXPECT_EQ(page()->selection(), (QSet<qint64>{b, c}));
  ASSERT_TRUE(tap(u"Select all"_s));
  EXPECT_TRUE(page()->selection().isEmpty());

  // Selected a and c, a hidden by the query: only c goes, a stays selected.
  search(QString());
  page()->handleSelected(a);
  page()->handleSelected(c);
  search(u"test"_s);
  ASSERT_TRUE(tap(u"Delete"_s));
  ASSERT_TRUE(showsText(u"Are you sure you want to delete the selected Rule?"_s)) << probe.describe();
  ASSERT_TRUE(tap(u"Cancel"_s));
  settleView();
  EXPECT_EQ(stored().size(), 3) << "cancelled: kept";
  ASSERT_TRUE(tap(u"Delete"_s));
  ASSERT_TRUE(tap(u"Delete"_s)) << "the question's confirm" << probe.describe();
  ASSERT_TRUE(pumpUntil([&] { return stored().size() == 2; }));
  EXPECT_EQ(storedLines(), (QList<QString>{u"DOMAIN,a.example,REJECT"_s, u"DOMAIN,b.test,REJECT"_s}));
  EXPECT_EQ(page()->selection(), QSet<qint64>{a});
}

TEST_F(AddedRulesPageTest, BackWithASelectionClearsItAndStaysThenLeaves) {
  storeGlobal({u"DOMAIN,a.example,REJECT"_s});
  open();
  ASSERT_TRUE(pumpUntil([&] { return showsText(u"a.example"_s); })) << probe.describe();
  page()->handleSelected(idOf(u"a.example"_s));
  tester.pumpAndSettle();
  systemBack();
  ASSERT_TRUE(page()) << "the page stays" << probe.describe();
  EXPECT_TRUE(page()->selection().isEmpty());
  EXPECT_TRUE(shows(u"Quick actions"_s)) << probe.describe();
  systemBack();
  EXPECT_FALSE(page()) << "without a selection back leaves" << probe.describe();
  EXPECT_EQ(stored().size(), 1);
}

}  // namespace
}  // namespace ov::test
