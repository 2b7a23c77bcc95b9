/*
 * Drives the proxy group editor as a user would, through taps, keys and saves, and checks the
 * working copy, the screen and the stored groups against each other. Edits change only the working
 * copy; a save first runs the checks, asks the core about filter patterns if there are any, and
 * then either stores the group and closes the editor or explains the refusal and stays open. Time
 * is moved by hand, so a test has to pump frames or wait through the fixture before it looks at a
 * result. Tests that expect an answer about a filter start the core before opening the editor.
 */
#include "app/features/custom_profile/ui/edit_proxy_group_view.h"

#include "app/common/ui/scaffold/scaffold.h"
#include "app/features/custom_profile/ui/edit_custom_proxy_view.h"
#include "toolkit/focus/focus_node.h"
#include "app/common/ui/form/quick_edit.h"
#include "tests/app/features/group_editor_ui/group_editor_fixture.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

CustomProxy customProxy(qint64 id, const char* name, const char* type) {
  CustomProxy p;
  p.id = id;
  p.definition = Json{{"name", name}, {"type", type}};
  return p;
}

// The id -1 marks a group that is not stored yet. Giving it a name and the member DIRECT leaves no
// issue of its own, so a test can add exactly one problem.
ProxyGroup namedGroup(const QString& name, QList<QString> proxies) {
  ProxyGroup g;
  g.id = -1;
  g.profileId = GroupEditorTest::kProfileId;
  g.name = name;
  g.proxies = std::move(proxies);
  return g;
}

TEST_F(GroupEditorTest, AFreshSelectorOffersOnlyAddSettingAndItsSheetListsTheSections) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    openEditor(std::nullopt, b);
    EXPECT_TRUE(shows(u"Add proxy group"_s)) << probe.describe();
    EXPECT_TRUE(shows(u"Add setting"_s));
    EXPECT_FALSE(shows(u"Action"_s)) << "a new group has nothing to delete";
    EXPECT_FALSE(shows(u"Test interval"_s));

    ASSERT_TRUE(tapSettled(u"Add setting"_s)) << probe.describe();
    // The section titles "Other" and "Health check" are drawn, not named: the picture shows them.
    for (const QString& row : {u"Empty fallback"_s, u"Default selection"_s, u"Hide from list"_s, u"Disable UDP"_s,
                               u"Test URL"_s, u"Test interval"_s, u"Timeout"_s, u"Max failures"_s,
                               u"Test when used"_s, u"Expected status"_s})
      EXPECT_TRUE(shows(row)) << row.toStdString() << probe.describe();
    EXPECT_FALSE(shows(u"Tolerance"_s)) << "a URL test's alone";
    EXPECT_FALSE(shows(u"Strategy"_s)) << "a load balancer's alone";
    tavik::expectMatchesReference(picture(), b == tk::Brightness::dark ? "group_options_sheet_dark" : "group_options_sheet_light");

    // Choosing a row in the sheet writes the default into the working copy at once, before the
    // sheet is left with Back.
    ASSERT_TRUE(tapSettled(u"Test interval"_s));
    EXPECT_EQ(working().interval, 300);
    ASSERT_TRUE(tapSettled(u"Back"_s)) << probe.describe();
    EXPECT_TRUE(shows(u"Test interval"_s)) << probe.describe();
    EXPECT_TRUE(showsText(u"300"_s));
    EXPECT_EQ(editor()->shown(), QList<GroupOption>{GroupOption::interval});
    // The row's "s" suffix is drawn beside the number: the picture shows it.
    tavik::expectMatchesReference(picture(), b == tk::Brightness::dark ? "group_editor_dark" : "group_editor_light");
    // Replacing the tree with an empty box takes the editor down, so the next round opens a new
    // one in the other brightness instead of updating this one.
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    settle();
  }
}

TEST_F(GroupEditorTest, RemovingASettingUnsetsItAndAddingItAgainStartsFromTheDefault) {
  ProxyGroup g = namedGroup(u"G"_s, {u"DIRECT"_s});
  g.interval = 60;
  openEditor(g);
  EXPECT_EQ(editor()->shown(), QList<GroupOption>{GroupOption::interval});
  editor()->handleRemoveOption(GroupOption::interval);
  settleView();
  EXPECT_EQ(working().interval, std::nullopt);
  EXPECT_FALSE(shows(u"Test interval"_s));
  editor()->handleAddedOption(GroupOption::interval);
  settleView();
  EXPECT_EQ(working().interval, 300);
  // A type change hides what no longer applies but keeps its value.
  edit([](ProxyGroup& x) { x.tolerance = 50; x.type = GroupType::URLTest; });
  // Adding always starts from the default, so the 50 set just above becomes 0. That is why the
  // last check expects 0 after the change to a selector: the value is kept while its row is
  // hidden.
  editor()->handleAddedOption(GroupOption::tolerance);
  settleView();
  EXPECT_TRUE(shows(u"Tolerance"_s));
  edit([](ProxyGroup& x) { x.type = GroupType::Selector; });
  settleView();
  EXPECT_FALSE(shows(u"Tolerance"_s));
  EXPECT_EQ(working().tolerance, 0);
}

TEST_F(GroupEditorTest, SavingAFreshEmptyGroupShowsBothReasonsAndStoresNothing) {
  openEditor(std::nullopt);
  EXPECT_TRUE(editor()->visibleIssues().isEmpty()) << "nothing before the first save";
  editor()->handleSave();
  waitForSave();
  EXPECT_TRUE(shows(u"Can't save"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"• The name is empty\n• No proxies or proxy providers are selected, so the core rejects this group"_s))
      << probe.describe();
  EXPECT_TRUE(storedGroups().isEmpty());
  ASSERT_TRUE(tapSettled(u"Confirm"_s));
  ASSERT_TRUE(editor()) << "the sheet stays";
  // The same two issues existed before the save but were hidden because the group was new. The
  // attempt itself reveals them, not any change to the group.
  EXPECT_EQ(editor()->visibleIssues(), (QList<CustomIssue>{EmptyNameIssue{}, NoProxySourceIssue{}}))
      << "from then on the banner lists them";
  EXPECT_EQ(handler->count(CoreMethod::filterValidate), 0) << "no patterns: no core call";
}

// After a refused save, Escape asks "Save the changes?" and Cancel drops the edit and closes the
// editor: the group and the proxy editor alike.
TEST_F(GroupEditorTest, AfterARefusedSaveEscapeThenCancelClosesWithoutStoring) {
  // Each row makes a real change that its save must refuse: the group has a name but no members,
  // the proxy has a server but no name. Without a change there would be nothing for Escape to ask
  // about.
  const struct {
    const char* editor;
    std::function<void()> openChanged;  // an edit its save refuses
    std::function<void()> save;
    std::function<bool()> shown;
  } cases[] = {
      {"group",
       [&] {
         openEditor(std::nullopt);
         edit([](ProxyGroup& g) { g.name = u"Out"_s; });  // and no members
       },
       [&] { editor()->handleSave(); }, [&] { return editor() != nullptr; }},
      {"proxy",
       [&] {
         // The sheet is opened from a build context, so a holder is mounted first to supply one
         // through _home.
         mount(tk::make<ContextHolder>(&_home));
         showEditCustomProxySheet(*_home, -1);
         ASSERT_TRUE(pumpUntil([&] { return proxyEditor() != nullptr; })) << probe.describe();
         proxyEditor()->update(u"server"_s, Json("127.0.0.1"));  // and no name
         tester.pumpAndSettle();
       },
       [&] { proxyEditor()->handleSave(); }, [&] { return proxyEditor() != nullptr; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.editor);
    c.openChanged();
    c.save();
    ASSERT_TRUE(pumpCore([&] { return showsText(u"Can't save"_s); })) << probe.describe();
    // The refusal message has to be closed first, so that Escape is meant for the editor and not
    // for the dialog above it.
    ASSERT_TRUE(tapSettled(u"Confirm"_s));
    ASSERT_TRUE(c.shown()) << "a refused save keeps the editor";
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, int(Qt::Key_Escape), Qt::NoModifier, {}});
    ASSERT_TRUE(pumpUntil([&] { return showsText(u"Save the changes?"_s); })) << probe.describe();
    ASSERT_TRUE(tapSettled(u"Cancel"_s));
    settleView();
    EXPECT_FALSE(c.shown()) << probe.describe();
    EXPECT_TRUE(storedGroups().isEmpty());
    EXPECT_EQ(container().read(customProxiesProvider), QList<CustomProxy>{});
  }
}

TEST_F(GroupEditorTest, TenFilterEditsWithinTheDelaySendOneCheck) {
  startCore();
  openEditor(namedGroup(u"G"_s, {u"DIRECT"_s}));
  const QString typed = u"(?i)hk|jp"_s;
  // The text has 9 characters, so this makes 9 edits over 270 ms. Some prefixes on the way, such
  // as "(?i", are unfinished patterns, and none of them may reach the core.
  for (int i = 1; i <= typed.size(); ++i) {
    edit([&](ProxyGroup& g) { g.filter = typed.left(i); });
    // The clock and the tester's frames are moved by the same 30 ms, so the two stay in step.
    clock.advance(std::chrono::milliseconds(30));
    tester.pump(std::chrono::milliseconds(30));
  }
  EXPECT_EQ(handler->count(CoreMethod::filterValidate), 0) << "still typing";
  waitForFilterCheck(1);
  EXPECT_EQ(handler->count(CoreMethod::filterValidate), 1);
  EXPECT_TRUE(editor()->filterErrors().isEmpty());

  // A thousand parts are still one call, and clearing both patterns calls nothing.
  QStringList parts;
  // The parts are joined with backticks into one text of 6889 characters: 5890 for the patterns
  // and 999 for the separators. It is accepted although it is longer than 4096, so that limit
  // applies to each part and not to the whole filter.
  for (int i = 0; i < 1000; ++i) parts.append(u"^n%1$"_s.arg(i));
  edit([&](ProxyGroup& g) { g.excludeFilter = parts.join(u'`'); });
  waitForFilterCheck(2);
  EXPECT_EQ(handler->count(CoreMethod::filterValidate), 2);
  EXPECT_TRUE(editor()->filterErrors().isEmpty());
  edit([](ProxyGroup& g) {
    g.filter.reset();
    g.excludeFilter.reset();
  });
  // The expected total stays at 2, because two unset filters leave the core nothing to judge.
  waitForFilterCheck(2);
  EXPECT_EQ(handler->count(CoreMethod::filterValidate), 2);
}

TEST_F(GroupEditorTest, APatternTheCoreRefusesBlocksTheSaveWithItsMessage) {
  startCore();
  // A filter is split at backticks and the message quotes the part that failed. The first row
  // splits into "HK", "(a" and "b)", and "(a" is the first that does not parse. The second has a
  // part of 4097 characters, one over the limit.
  const struct {
    QString filter;
    QString message;
  } cases[] = {
      {u"HK`(a`b)"_s, u"Filter is not a valid regex: invalid pattern: missing ): (a"_s},
      {u"HK`"_s + QString(4097, u'a'), u"Filter is not a valid regex: the pattern is longer than 4096 characters"_s},
      {u"x(?<=y)"_s, u"Filter is not a valid regex: invalid pattern: the lookbehind \"(?<=\" is not supported"_s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter.left(20).toStdString());
    openEditor(namedGroup(u"G"_s, {u"DIRECT"_s}));
    // The handler keeps counting across rows, so each row waits for one call more than it found.
    const qsizetype before = handler->count(CoreMethod::filterValidate);
    edit([&](ProxyGroup& g) { g.filter = c.filter; });
    waitForFilterCheck(before + 1);
    // The group is new and no save was tried, yet the issue shows: problems with a filter are not
    // held back until the first attempt.
    ASSERT_EQ(editor()->visibleIssues().size(), 1) << probe.describe();
    EXPECT_TRUE(showsText(c.message)) << "in the banner" << probe.describe();
    editor()->handleSave();
    waitForSave();
    EXPECT_TRUE(shows(u"Can't save"_s)) << probe.describe();
    EXPECT_TRUE(showsText(c.message));
    EXPECT_TRUE(storedGroups().isEmpty());
    ASSERT_TRUE(tapSettled(u"Confirm"_s));
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    settle();
  }
}

TEST_F(GroupEditorTest, SavingTwiceQuicklyStoresOnceAndClosesTheSheet) {
  startCore();
  openEditor(namedGroup(u"Road"_s, {u"DIRECT"_s}));
  edit([](ProxyGroup& g) { g.filter = u"^R"_s; });  // the save waits on the core
  editor()->handleSave();
  // The second call comes while the first still waits for the core's answer. It must not start a
  // save of its own, or the group would be stored twice under two ids.
  editor()->handleSave();
  waitForSave();
  ASSERT_TRUE(pumpUntil([&] { return storedGroups().size() == 1; })) << probe.describe();
  settleView();
  EXPECT_FALSE(editor()) << "closed after the save";
  const ProxyGroup stored = storedGroups().first();
  EXPECT_EQ(stored.name, u"Road"_s);
  EXPECT_NE(stored.id, -1);
  EXPECT_EQ(stored.filter, u"^R"_s);
  // The wait above ends as soon as one group is stored. Counting again after the view has settled
  // would reveal a second one that arrived late.
  EXPECT_EQ(storedGroups().size(), 1);
}

TEST_F(GroupEditorTest, AnEditDuringTheSaveIsWhatGetsStored) {
  startCore();
  openEditor(namedGroup(u"Before"_s, {u"DIRECT"_s}));
  edit([](ProxyGroup& g) { g.filter = u"^B"_s; });
  editor()->handleSave();
  // One call sent and none answered proves that the save is under way when the name changes. The
  // save must therefore read the working copy after the answer, not keep the one it had when it
  // began.
  ASSERT_EQ(handler->count(CoreMethod::filterValidate), 1) << "the save waits on the core";
  ASSERT_EQ(handler->answered, 0);
  edit([](ProxyGroup& g) { g.name = u"After"_s; });  // while the core judges the filter
  waitForSave();
  ASSERT_TRUE(pumpUntil([&] { return storedGroups().size() == 1; })) << probe.describe();
  EXPECT_EQ(storedGroups().first().name, u"After"_s);
}

TEST_F(GroupEditorTest, RenamingToAnotherGroupsNameIsRefused) {
  ProxyGroup other = namedGroup(u"Taken"_s, {u"DIRECT"_s});
  // The id 7 differs from the editor's -1, so the equal name belongs to another group and is not
  // taken for the group's own.
  other.id = 7;
  ASSERT_TRUE(pumpUntil([&] { return container().notifier(profileProxyGroupsProvider(kProfileId)).copy(); }));
  container().notifier(profileProxyGroupsProvider(kProfileId)).copy()->put(other);
  ASSERT_TRUE(pumpUntil([&] { return storedGroups().size() == 1; }));
  openEditor(namedGroup(u"Taken"_s, {u"DIRECT"_s}));
  EXPECT_EQ(editor()->visibleIssues(), QList<CustomIssue>{DuplicateNameIssue{u"Taken"_s}}) << "shown at once";
  editor()->handleSave();
  waitForSave();
  EXPECT_TRUE(showsText(u"The name Taken is already used by another proxy or proxy group"_s)) << probe.describe();
  EXPECT_EQ(storedGroups().size(), 1);
}

TEST_F(GroupEditorTest, QuickEditsTheEditorCannotTakeAreRefusedAndChangeNothing) {
  openEditor(namedGroup(u"G"_s, {u"DIRECT"_s}));
  const ProxyGroup before = working();
  const QString original = before.definitionYaml();
  // Each text fails at a different point: a type the editor does not handle, a number where a list
  // belongs, and sheer length. The last is valid YAML whose comment holds 1048576 characters, so
  // only its size can be the reason for refusing it.
  const struct {
    QString text;
    QString message;  // a part of what the user is told
  } cases[] = {
      {u"name: G\ntype: relay\nproxies: [DIRECT]\n"_s, u"relay groups cannot be edited here"_s},
      {u"name: G\ntype: select\nproxies: 5\n"_s, u"The configuration must be a YAML mapping with a name and a type"_s},
      {u"name: G\ntype: select\nproxies: [DIRECT]\n# "_s + QString(1 << 20, u'x') + u"\n"_s,
       u"Quick edit must be at most 65536 characters"_s},
  };
  for (const auto& c : cases) {
    QString asked;
    // Records the question and answers no to discarding, which must keep the user in the quick
    // edit. The coroutine uses its captures through this local closure, which has to outlive the
    // wait below.
    auto ask = [&asked](QString, QString text) -> QCoro::Task<bool> {
      asked = text;
      co_return false;
    };
    auto apply = [this](QString text) { return editor()->applyQuickEdit(std::move(text)); };
    const bool left = QCoro::waitFor(quickEditLeave(original, c.text, apply, u"The configuration must be a YAML mapping with a name and a type"_s, ask));
    EXPECT_FALSE(left) << c.text.left(40).toStdString();
    EXPECT_TRUE(asked.contains(c.message)) << asked.left(200).toStdString();
    EXPECT_TRUE(asked.endsWith(u"Discard the changes?"_s)) << asked.left(200).toStdString();
    EXPECT_EQ(working(), before);
  }
  EXPECT_TRUE(storedGroups().isEmpty());
}

TEST_F(GroupEditorTest, AnAcceptedQuickEditRebuildsTheRowsFromTheText) {
  ProxyGroup g = namedGroup(u"Fast"_s, {u"DIRECT"_s});
  g.type = GroupType::URLTest;
  g.tolerance = 50;
  openEditor(g);
  EXPECT_TRUE(shows(u"Tolerance"_s)) << probe.describe();
  // The text replaces the whole definition, so a setting it leaves out becomes unset. The type is
  // still url-test, which means that the tolerance row goes because its value is gone and not
  // because it stopped applying.
  QCoro::waitFor(editor()->applyQuickEdit(u"name: Fast\ntype: url-test\nproxies: [DIRECT]\nurl: https://t.example/204\n"_s));
  settleView();
  EXPECT_EQ(working().url, u"https://t.example/204"_s);
  EXPECT_EQ(editor()->shown(), QList<GroupOption>{GroupOption::url}) << "tolerance left the text";
  EXPECT_TRUE(shows(u"Test URL"_s)) << probe.describe();
  EXPECT_FALSE(shows(u"Tolerance"_s));
  EXPECT_TRUE(showsText(u"https://t.example/204"_s));
}

// Keys as the window hands them on, one frame apiece: no waiting for anything to settle.
void typeKeys(tk::ViewTester& tester, const QString& text) {
  for (const QChar c : text) {
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, 0, Qt::NoModifier, QString(c)});
    tester.pump(std::chrono::milliseconds(16));
  }
}

// A user who names the group, opens "Add nodes" and types at once types into the picker's
// search, which keeps the keyboard while the picker's page comes in and its offers settle.
TEST_F(GroupEditorTest, TypingRightAfterOpeningThePickerSearchesIt) {
  container().notifier(customProxiesProvider).setValue(QList<CustomProxy>{customProxy(1, "S5", "socks5"), customProxy(2, "SS", "ss")});
  openEditor(std::nullopt);
  ASSERT_TRUE(tap(u"Name"_s)) << probe.describe();
  typeKeys(tester, u"Out"_s);
  tester.pumpAndSettle();
  ASSERT_EQ(working().name, u"Out"_s) << "the name field had the keyboard";

  const std::optional<tk::SemanticsNode> add = probe.named(u"Add nodes"_s);
  ASSERT_TRUE(add) << probe.describe();
  // A bare tap and a single frame are used on purpose. Waiting for the page to settle would hide
  // keys lost while it is still coming in.
  pointer.tap(add->rect.center());
  tester.pump();
  typeKeys(tester, u"S5"_s);
  clock.advance(std::chrono::seconds(2));
  tester.pump(std::chrono::seconds(2));
  tester.pumpAndSettle();

  EXPECT_EQ(working().name, u"Out"_s) << "nothing typed into the name field";
  tk::Element* page = tester.find([](tk::Element& e) {
    const auto* s = dynamic_cast<const Scaffold*>(&e.widget());
    return s && s->title == u"Add nodes"_s;
  });
  ASSERT_TRUE(page) << probe.describe();
  // The cast relies on the search above, which accepts only an element whose widget is a Scaffold
  // with this title.
  auto* picker = static_cast<ScaffoldState*>(page->stateBase());
  EXPECT_EQ(picker->searchController().text(), u"S5"_s);
  EXPECT_TRUE(picker->searchFocus().hasFocus());
  EXPECT_TRUE(shows(u"S5"_s)) << probe.describe();
  EXPECT_FALSE(shows(u"SS"_s)) << "the search narrows the offers";
  // More keys still go to the search.
  typeKeys(tester, u"x"_s);
  tester.pumpAndSettle();
  EXPECT_EQ(picker->searchController().text(), u"S5x"_s);
}

}  // namespace
}  // namespace ov::test
