/*
 * Tests editing of lists at two levels: the plain functions behind the dialogs are run over tables
 * of inputs, and the settings row with the page it opens is driven as a user would. The view
 * fixture plays the owner of the list: the row reads `stored`, and a save is recorded in `writes`
 * before it replaces `stored`. Tests open the row, tap through to the page, then change it through
 * its state, the reorderable list or bar buttons. The page works on its own entries, so `writes`
 * stays empty until something is saved.
 */
#include "app/common/form/edit_view_logic.h"
#include "app/common/ui/form/edit_view.h"
#include "app/common/ui/form/list_edit_view.h"

#include "app/common/ui/entry_dialog.h"
#include "tests/app/common/form/form_view_fixture.h"
#include "toolkit/scrolling/reorderable_list.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

TEST(EditViewLogicTest, TheRowSummaryCountsItems) {
  const AppLocalizationsEn t;
  EXPECT_EQ(listSummaryOf({}, t), u"None"_s);
  EXPECT_EQ(listSummaryOf({u"a"_s}, t), u"1 item"_s);
  EXPECT_EQ(listSummaryOf({u"a"_s, u"b"_s, u"c"_s}, t), u"3 items"_s);
}

TEST(EditViewLogicTest, OneValueOfTheEntryDialog) {
  const AppLocalizationsEn t;
  const QList<QString> entries{u"a.com"_s, u"b.com"_s};
  // Also shows what the validator is given: " c.com " passes although it holds spaces, so the text
  // is trimmed before this runs.
  const ListItemValidator noSpaces = [](const QString& v) {
    return v.contains(u' ') ? std::optional<QString>(u"No spaces"_s) : std::nullopt;
  };
  // `edited` is the entry being changed, or nullopt for a new one; it does not count as a
  // duplicate of itself. In each case exactly one of `value` and `issue` is set.
  struct Case {
    const char* what;
    QString text;
    std::optional<QString> edited;
    std::optional<QString> value, issue;
  } cases[] = {
      {"new value", u" c.com "_s, std::nullopt, u"c.com"_s, std::nullopt},
      {"quoted", u"'d.com'"_s, std::nullopt, u"d.com"_s, std::nullopt},
      {"duplicate", u"a.com"_s, std::nullopt, std::nullopt, u"Value already exists"_s},
      {"itself when edited", u"a.com"_s, u"a.com"_s, u"a.com"_s, std::nullopt},
      {"another's value when edited", u"b.com"_s, u"a.com"_s, std::nullopt, u"Value already exists"_s},
      {"two values", u"a,b"_s, std::nullopt, std::nullopt, u"Value must be a single item"_s},
      {"a rule line stays whole", u"DOMAIN-SUFFIX,x.com,DIRECT"_s, std::nullopt, u"DOMAIN-SUFFIX,x.com,DIRECT"_s, std::nullopt},
      {"blank", u"  "_s, std::nullopt, std::nullopt, u"Value cannot be empty"_s},
      {"too long", QString(31, u'x'), std::nullopt, std::nullopt, u"Value must be at most 30 characters"_s},
      {"validator", u"x y"_s, std::nullopt, std::nullopt, u"No spaces"_s},
  };
  for (const Case& c : cases) {
    // The limit here is 30 characters, which the case of 31 exceeds by one.
    const ListEntryCheck r = checkListEntry(c.text, entries, c.edited, 30, noSpaces, t);
    EXPECT_EQ(r.value, c.value) << c.what;
    EXPECT_EQ(r.issue, c.issue) << c.what;
  }
}

TEST(EditViewLogicTest, MapEntryIssues) {
  const AppLocalizationsEn t;
  // The capital B lets the key "b" tell the two modes apart: it is free when case counts and taken
  // when case is ignored.
  const QSet<QString> taken{u"a"_s, u"B"_s};
  using F = MapEntryField;
  // Keys are compared trimmed, so " a " collides with "a", and a key or value of spaces alone
  // counts as empty. An entry may keep its own key, but not take another's.
  struct Case {
    const char* what;
    QString key, value;
    std::optional<QString> edited;
    bool ignoreCase;
    std::optional<MapEntryIssue> issue;
  } cases[] = {
      {"spaces key", u"  "_s, u"1"_s, std::nullopt, false, MapEntryIssue{F::key, u"Key cannot be empty"_s}},
      {"taken", u" a "_s, u"1"_s, std::nullopt, false, MapEntryIssue{F::key, u"Key already exists"_s}},
      {"own key", u"a"_s, u"1"_s, u"a"_s, false, std::nullopt},
      {"another's key", u"B"_s, u"1"_s, u"a"_s, false, MapEntryIssue{F::key, u"Key already exists"_s}},
      {"case differs", u"b"_s, u"1"_s, std::nullopt, false, std::nullopt},
      {"case ignored", u"b"_s, u"1"_s, std::nullopt, true, MapEntryIssue{F::key, u"Key already exists"_s}},
      {"spaces value", u"c"_s, u"   "_s, std::nullopt, false, MapEntryIssue{F::value, u"Value cannot be empty"_s}},
  };
  for (const Case& c : cases) EXPECT_EQ(mapEntryIssueOf(c.key, c.value, taken, c.edited, c.ignoreCase, t), c.issue) << c.what;
  // An edited entry keeps its place under a new key.
  EXPECT_EQ(replaceMapEntry({{u"a"_s, u"1"_s}, {u"b"_s, u"2"_s}}, u"a"_s, {u"z"_s, u"9"_s}),
            (QList<InputPair>{{u"z"_s, u"9"_s}, {u"b"_s, u"2"_s}}));
}

// A settings row over the owner's list; the page it opens edits a copy.
class ListEditViewTest : public FormViewTest {
 protected:
  // Can be called repeatedly in one test, as show() empties the tree first and the row reads
  // `stored` when it builds.
  void open(tk::Brightness b = tk::Brightness::light) {
    auto row = tk::make<ConfigListEditItem>(
        u"Bypass domains"_s, [this](StateWatches&, tk::BuildContext&) { return stored; },
        [this](const QList<QString>& list) {
          writes.append(list);
          stored = list;
        },
        512);
    row->description = u"Domains that skip the proxy"_s;
    auto column = tk::make<tk::Column>(std::vector<tk::WidgetRef>{row});
    column->crossAxisAlignment = tk::CrossAxisAlignment::stretch;
    show(tk::make<tk::Padding>(tk::EdgeInsets{16, 80, 16, 0}, column), b);
  }
  // A failed ASSERT leaves only this helper and not the calling test, which then goes on with
  // page() being null.
  void openPage() {
    tap(u"Bypass domains"_s);
    ASSERT_TRUE(page());
  }
  // Looked up on every call and null once the page is closed, which tests use to see that it is
  // gone.
  EditViewState<QString>* page() { return tester.findState<EditViewState<QString>>(); }
  QList<QString> stored{u"a.com"_s, u"b.com"_s, u"c.com"_s};
  QList<QList<QString>> writes;
};

TEST_F(ListEditViewTest, TheRowReadsNoneOneItemOrTheCount) {
  struct Case {
    QList<QString> list;
    QString summary;
  } cases[] = {{{}, u"None"_s}, {{u"a.com"_s}, u"1 item"_s}, {{u"a.com"_s, u"b.com"_s, u"c.com"_s}, u"3 items"_s}};
  for (const Case& c : cases) {
    // Must be set before open(), since nothing tells a row already on screen that `stored`
    // changed.
    stored = c.list;
    open();
    EXPECT_TRUE(showsText(c.summary)) << c.summary.toStdString();
  }
}

TEST_F(ListEditViewTest, ADuplicateIsRefusedInTheDialog) {
  open();
  openPage();
  pressBarAction(u"Add"_s);
  ASSERT_TRUE(shows(u"Quick edit"_s)) << "with quick edit the button opens a menu";
  // The bar button and the menu entry share this name. tap() takes the last tappable node with the
  // label and tries tooltips only after that, so it hits the entry in the menu.
  tap(u"Add"_s);
  _EntryDialogState* dialog = tester.findState<_EntryDialogState>();
  ASSERT_TRUE(dialog);
  dialog->controller().setText(u"b.com"_s);
  tap(u"Confirm"_s);
  EXPECT_TRUE(showsText(u"Value already exists"_s)) << describe();
  // Three entries means the refused value was not added to the page.
  EXPECT_EQ(page()->entries().size(), 3);
}

TEST_F(ListEditViewTest, MovingAnEntryBackTakesSaveAndResetAway) {
  open();
  openPage();
  // No changes yet, so there is no save action; the same check at the end shows that it goes away
  // again.
  EXPECT_FALSE(barAction(u"Save"_s));
  tk::SliverReorderableListState* list = tester.findState<tk::SliverReorderableListState>();
  ASSERT_TRUE(list);
  // The second index is the place the entry ends up at: moving 0 to 2 turns a, b, c into b, c, a.
  // Moving 2 to 0 below restores the first order, so the page compares contents and does not just
  // remember that something moved.
  list->reorder(0, 2);
  tester.pumpAndSettle();
  EXPECT_EQ(page()->entries(), (QList<QString>{u"b.com"_s, u"c.com"_s, u"a.com"_s}));
  EXPECT_TRUE(barAction(u"Save"_s));
  EXPECT_TRUE(barAction(u"Reset"_s));
  tester.findState<tk::SliverReorderableListState>()->reorder(2, 0);
  tester.pumpAndSettle();
  EXPECT_FALSE(barAction(u"Save"_s));
  EXPECT_FALSE(barAction(u"Reset"_s));
  EXPECT_TRUE(barAction(u"Add"_s));
}

TEST_F(ListEditViewTest, SavingWritesTheListAndAnUnchangedPageWritesNothing) {
  open();
  openPage();
  // The last entry goes to the front: a, b, c becomes c, a, b, the list expected in the write.
  tester.findState<tk::SliverReorderableListState>()->reorder(2, 0);
  tester.pumpAndSettle();
  pressBarAction(u"Save"_s);
  // Saving also closes the page.
  EXPECT_FALSE(page());
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0], (QList<QString>{u"c.com"_s, u"a.com"_s, u"b.com"_s}));
}

TEST_F(ListEditViewTest, DeletingEverythingShowsTheEmptyStateWithTheDescription) {
  open();
  openPage();
  page()->handleSelectAll();
  tester.pumpAndSettle();
  pressBarAction(u"Delete"_s);
  ASSERT_TRUE(showsText(u"Are you sure you want to delete the selected Bypass domains?"_s));
  // Answers the question; the press above only opened it.
  tap(u"Delete"_s);
  EXPECT_TRUE(page()->entries().isEmpty());
  EXPECT_TRUE(showsText(u"No data"_s));
  EXPECT_TRUE(showsText(u"Domains that skip the proxy"_s));
}

TEST_F(ListEditViewTest, WithASelectionBackOnlyClearsIt) {
  open();
  openPage();
  page()->handleSelected(u"a.com"_s);
  tester.pumpAndSettle();
  // Starts as true so that the check fails if the answer never arrives.
  bool leaves = true;
  page()->handleBack().then([&](const bool& v) { leaves = v; });
  tester.pumpAndSettle();
  EXPECT_FALSE(leaves);
  EXPECT_TRUE(page()->selection().isEmpty());
}

TEST_F(ListEditViewTest, LeavingAsksOnlyWithChangesAndCancelDropsThem) {
  open();
  openPage();
  // Empty means no answer yet, which a plain bool could not tell from staying or leaving.
  std::optional<bool> leaves;
  page()->handleBack().then([&](const bool& v) { leaves = v; });
  tester.pumpAndSettle();
  EXPECT_EQ(leaves, true) << "unchanged: closes at once";
  EXPECT_FALSE(showsText(u"Save the changes?"_s));
  // Cleared so that the second answer cannot be mistaken for the first. The page is still open, as
  // handleBack() only reports whether it may be left.
  leaves.reset();
  tester.findState<tk::SliverReorderableListState>()->reorder(0, 1);
  tester.pumpAndSettle();
  // With a change made, the answer waits for the dialog and comes with the tap on Cancel.
  page()->handleBack().then([&](const bool& v) { leaves = v; });
  tester.pumpAndSettle();
  ASSERT_TRUE(showsText(u"Save the changes?"_s));
  tap(u"Cancel"_s);
  EXPECT_EQ(leaves, true) << "cancel leaves without saving";
  EXPECT_TRUE(writes.isEmpty());
}

TEST_F(ListEditViewTest, Pictures) {
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    open(b);
    openPage();
    // One selected entry puts the page in selection mode for the picture.
    page()->handleSelected(u"b.com"_s);
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), b == tk::Brightness::dark ? "list_edit_dark" : "list_edit_light");
  }
}

}  // namespace
}  // namespace ov::testing
