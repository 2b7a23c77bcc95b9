#include "app/common/ui/form/list_editor_page.h"

#include "app/common/ui/rows/list_item.h"
#include "tests/app/common/form/form_view_fixture.h"
#include "toolkit/widgets/text.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <thread>

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;
using Page = ListEditorPage<QString, QString>;

// A page over the owner's list of names, with search; what the page hands back is recorded.
class ListEditorPageTest : public FormViewTest {
 protected:
  void open(bool withSearch = true, tk::Brightness brightness = tk::Brightness::light, bool withMenu = false) {
    auto page = tk::make<Page>(
        u"Filters"_s, [this](StateWatches&, tk::BuildContext&) { return items; },
        [this](tk::BuildContext&, StateWatches&, const QString& item, int, bool selecting, bool selected,
               std::function<void()> toggle) -> tk::WidgetRef {
          built.append(item);
          return tk::make<SelectedDecorationListItem>(selected, selecting, tk::make<tk::Text>(item), toggle, toggle);
        },
        [](const QString& s) { return s; });
    page->emptyText = u"No filters"_s;
    page->itemExtent = 56;
    page->onAdd = [this] { ++adds; };
    page->onDelete = [this](const QSet<QString>& keys) {
      deleted.append(keys);
      for (const QString& k : keys) items->removeAll(k);
    };
    page->onReorder = [this](int from, int to) { reorders.append({from, to}); };
    if (withMenu) page->menuItemsOf = [](const QString&) { return std::vector<tavik::PopupMenuItem>{{.label = u"Edit"_s}}; };
    if (withSearch) page->searchTextsOf = textsOf;
    page->rowsRevisionOf = [this](StateWatches&, tk::BuildContext&) { return rowsRevision; };
    show(page, brightness);
  }
  ListEditorPageState<QString, QString>& state() { return *tester.findState<ListEditorPageState<QString, QString>>(); }
  void rebuild() {
    state().setState();
    tester.pumpAndSettle();
  }

  std::optional<QList<QString>> items = QList<QString>{u"alpha"_s, u"beta"_s, u"gamma"_s};
  std::function<SearchTexts(const QString&)> textsOf = [](const QString& s) { return SearchTexts{s}; };
  QList<QSet<QString>> deleted;
  QList<std::pair<int, int>> reorders;
  int adds = 0;
  QList<QString> built;  // rows the item builder made, in order
  quint64 rowsRevision = 0;  // of what rows show beyond their item
};

TEST_F(ListEditorPageTest, DeletingWhileSearchingRemovesOnlyTheVisibleSelection) {
  open();
  state().handleToggleSelected(u"alpha"_s);
  state().handleToggleSelected(u"beta"_s);
  tester.pumpAndSettle();
  EXPECT_TRUE(barAction(u"Delete"_s));
  EXPECT_FALSE(barAction(u"Add"_s)) << "no add action while selecting";
  state().handleSearch(u"alp"_s);
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"alpha"_s));
  EXPECT_FALSE(shows(u"beta"_s));
  pressBarAction(u"Delete"_s);
  ASSERT_TRUE(showsText(u"Are you sure you want to delete the selected Filters?"_s));
  tap(u"Delete"_s);
  ASSERT_EQ(deleted.size(), 1);
  EXPECT_EQ(deleted[0], QSet<QString>{u"alpha"_s});
  EXPECT_EQ(state().selection(), QSet<QString>{u"beta"_s}) << "the hidden one stays selected";
  state().handleSearch(QString());
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"beta"_s));
  EXPECT_TRUE(barAction(u"Delete"_s));
}

// Typing on narrows the last matches, going back to a recent query takes its kept matches,
// anything else searches every item again: each step of the table shows exactly its matches,
// also after the owner's list changed under the same query.
TEST_F(ListEditorPageTest, EachQueryShowsItsMatchesWhetherItNarrowsTheLastOneOrNot) {
  items = QList<QString>{u"alpha beta"_s, u"Alphabet"_s, u"gamma"_s, u"beta"_s};
  open();
  const struct {
    QString query;
    QList<QString> shown;
  } steps[] = {
      {u"al"_s, {u"alpha beta"_s, u"Alphabet"_s}},
      {u"ALP"_s, {u"alpha beta"_s, u"Alphabet"_s}},
      {u"alp be"_s, {u"alpha beta"_s, u"Alphabet"_s}},
      {u"alp beta"_s, {u"alpha beta"_s}},
      {u"be"_s, {u"alpha beta"_s, u"Alphabet"_s, u"beta"_s}},  // a term dropped: every item again
      {u"b"_s, {u"alpha beta"_s, u"Alphabet"_s, u"beta"_s}},
      {u"ab"_s, {u"Alphabet"_s}},
      {u"a"_s, {u"alpha beta"_s, u"Alphabet"_s, u"gamma"_s, u"beta"_s}},
      {u"ga"_s, {u"gamma"_s}},
      {u"am ga"_s, {u"gamma"_s}},
      {u"m"_s, {u"gamma"_s}},
      {u"ga"_s, {u"gamma"_s}},  // recent ones again, in another order
      {u"al"_s, {u"alpha beta"_s, u"Alphabet"_s}},
      {u"b"_s, {u"alpha beta"_s, u"Alphabet"_s, u"beta"_s}},
      {u"alp beta"_s, {u"alpha beta"_s}},
      {u"a"_s, {u"alpha beta"_s, u"Alphabet"_s, u"gamma"_s, u"beta"_s}},
      {u"m"_s, {u"gamma"_s}},
  };
  auto showsExactly = [this](const QList<QString>& shown) {
    for (const QString& item : {u"alpha beta"_s, u"Alphabet"_s, u"gamma"_s, u"beta"_s, u"gammas"_s})
      if (shows(item) != shown.contains(item)) return false;
    return true;
  };
  for (const auto& step : steps) {
    state().handleSearch(step.query);
    tester.pumpAndSettle();
    EXPECT_TRUE(showsExactly(step.shown)) << step.query.toStdString() << "\n" << describe();
  }
  items->append(u"gammas"_s);
  rebuild();
  EXPECT_TRUE(showsExactly({u"gamma"_s, u"gammas"_s})) << "the owner's new list under the same query";
  state().handleSearch(u"mas"_s);
  tester.pumpAndSettle();
  EXPECT_TRUE(showsExactly({u"gammas"_s}));
  state().handleSearch(u"ga"_s);
  tester.pumpAndSettle();
  EXPECT_TRUE(showsExactly({u"gamma"_s, u"gammas"_s})) << "a query kept from the old list";
}

// The items' texts are joined once per list on a worker from the build that shows it: a
// keystroke that comes while the worker is still held back gets the same matches, and a new
// list is joined anew, off the UI thread.
TEST_F(ListEditorPageTest, SearchTextsAreJoinedOnAWorkerOncePerList) {
  const QThread* ui = QThread::currentThread();
  std::atomic<int> joined = 0, joinedOnUi = 0;
  QSemaphore gate;
  textsOf = [&](const QString& s) {
    if (QThread::currentThread() == ui) {
      ++joinedOnUi;
    } else {
      gate.acquire();  // held back until the test opens the gate, then left open
      gate.release();
    }
    ++joined;
    return SearchTexts{s, u"#"_s + s.left(1)};
  };
  open();
  // Opened from another thread a little later: the keystroke waits for a worker that has
  // begun, or joins the texts itself when none has.
  std::thread opener([&gate] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.release();
  });
  state().handleSearch(u"al"_s);
  tester.pumpAndSettle();
  opener.join();
  EXPECT_TRUE(shows(u"alpha"_s));
  EXPECT_FALSE(shows(u"beta"_s));
  state().handleSearch(u"#G"_s);  // the second text, upper case in the query
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"gamma"_s));
  EXPECT_FALSE(shows(u"alpha"_s));
  EXPECT_EQ(joined, 3) << "each item's texts joined once";

  state().handleSearch(QString());
  tester.pumpAndSettle();
  items->append(u"gammas"_s);
  joinedOnUi = 0;
  rebuild();  // no query: nothing waits for the join
  listSearchPool().waitForDone();  // the list searches' own workers
  state().handleSearch(u"mas"_s);
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"gammas"_s));
  EXPECT_FALSE(shows(u"gamma"_s));
  EXPECT_EQ(joined, 7) << "the new list joined whole";
  EXPECT_EQ(joinedOnUi, 0) << "on a worker";
}

// A long list's texts are joined in slices on several workers and put together in the items'
// order: each query finds exactly its items, also those at the slices' edges.
TEST_F(ListEditorPageTest, ALongListJoinedInSlicesFindsEachItemAtItsPlace) {
  items = QList<QString>{};
  for (int i = 0; i < 20000; ++i) items->append(u"n%1."_s.arg(i));
  open();
  for (const QString& query : {u"n0."_s, u"n4999."_s, u"n5000."_s, u"n9999."_s, u"n15000."_s, u"n19999."_s, u"99"_s}) {
    state().handleSearch(query);
    tester.pumpAndSettle();
    state().handleSelectAll();  // selects the items the search shows
    tester.pumpAndSettle();
    QSet<QString> expected;
    for (const QString& item : *items)
      if (item.contains(query)) expected.insert(item);
    EXPECT_EQ(state().selection(), expected) << query.toStdString();
    state().handleSelectAll();  // all shown are selected: none stays
    tester.pumpAndSettle();
  }
}

TEST_F(ListEditorPageTest, CancellingTheQuestionDeletesNothing) {
  open();
  state().handleToggleSelected(u"gamma"_s);
  tester.pumpAndSettle();
  pressBarAction(u"Delete"_s);
  tap(u"Cancel"_s);
  EXPECT_TRUE(deleted.isEmpty());
  EXPECT_EQ(state().selection(), QSet<QString>{u"gamma"_s});
}

TEST_F(ListEditorPageTest, SelectAllTakesTheVisibleItemsOrClearsThem) {
  open();
  state().handleToggleSelected(u"gamma"_s);
  state().handleSearch(u"a"_s);  // alpha, beta, gamma all hold an "a"
  state().handleSearch(u"al"_s);
  tester.pumpAndSettle();
  pressBarAction(u"Select all"_s);
  EXPECT_EQ(state().selection(), QSet<QString>{u"alpha"_s}) << "replaced by the visible items";
  pressBarAction(u"Select all"_s);
  EXPECT_TRUE(state().selection().isEmpty());
}

TEST_F(ListEditorPageTest, AnItemRemovedElsewhereLeavesTheSelectionAtOnce) {
  open();
  state().handleToggleSelected(u"beta"_s);
  tester.pumpAndSettle();
  ASSERT_TRUE(barAction(u"Delete"_s));
  items->removeAll(u"beta"_s);
  rebuild();
  EXPECT_FALSE(barAction(u"Delete"_s)) << "no live selection: out of selection mode";
  EXPECT_TRUE(barAction(u"Add"_s));
}

TEST_F(ListEditorPageTest, LoadingEmptyAndNoResultStates) {
  items.reset();
  open();
  EXPECT_FALSE(shows(u"No filters"_s)) << "loading is not empty";
  items = QList<QString>{};
  rebuild();
  EXPECT_TRUE(shows(u"No filters"_s));
  items = QList<QString>{u"alpha"_s};
  state().handleSearch(u"zzz"_s);
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"No matching results"_s));
  EXPECT_FALSE(shows(u"No filters"_s));
  state().handleSearch(QString());
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"alpha"_s));
}

TEST_F(ListEditorPageTest, RowsDragOnlyOutsideASearch) {
  open();
  EXPECT_TRUE(tester.findState<tk::SliverReorderableListState>());
  state().handleSearch(u"a"_s);
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.findState<tk::SliverReorderableListState>());
  EXPECT_FALSE(findWidget<tk::ReorderDragStartListener>());
}

TEST_F(ListEditorPageTest, WithAContextMenuRowsSortOnlyInSortModeOfferedFromTwoItems) {
  const auto sortable = [this] { return tester.findState<ScaffoldState>()->widget().sortable; };
  items = QList<QString>{u"alpha"_s};
  open(false, tk::Brightness::light, true);
  EXPECT_FALSE(sortable()) << "one item";
  items->append(u"beta"_s);
  rebuild();
  EXPECT_TRUE(sortable());
  EXPECT_TRUE(findWidget<tavik::SortableItem>()) << "rows move only in the scaffold's sort mode";
  state().handleToggleSelected(u"beta"_s);
  tester.pumpAndSettle();
  EXPECT_FALSE(sortable()) << "not while selecting";
}

TEST_F(ListEditorPageTest, PushedRowsWaitOneFrameWhileTheHomePageShowsThemAtOnce) {
  open();
  ASSERT_TRUE(tester.findState<_RowsAfterPushState>());
  EXPECT_TRUE(tester.findState<_RowsAfterPushState>()->shown()) << "no entrance to wait for";
  EXPECT_FALSE(tester.findState<_RowsAfterPushState>()->heldBack());
  // Pushed over a page: the first frame of the slide-in holds the rows back.
  tk::BuildContext* home = tester.find([](tk::Element& e) { return typeid(e.widget()) == typeid(Page); });
  ASSERT_TRUE(home);
  showNestedExtend<tk::RouteResult>(*home, [this](tk::BuildContext&) -> tk::WidgetRef {
    auto page = tk::make<Page>(
        u"Pushed"_s, [this](StateWatches&, tk::BuildContext&) { return items; },
        [](tk::BuildContext&, StateWatches&, const QString& item, int, bool, bool, std::function<void()>) -> tk::WidgetRef {
          return tk::make<tk::Text>(item);
        },
        [](const QString& s) { return s; });
    return page;
  });
  tester.pump();
  std::vector<tk::Element*> holds = tester.findAll([](tk::Element& e) { return typeid(e.widget()) == typeid(_RowsAfterPush); });
  ASSERT_EQ(holds.size(), 2u);
  const auto* pushed = static_cast<_RowsAfterPushState*>(holds.back()->stateBase());
  EXPECT_TRUE(pushed->heldBack());
  tester.pumpAndSettle();
  EXPECT_TRUE(pushed->shown());
  EXPECT_TRUE(shows(u"gamma"_s));
}

TEST_F(ListEditorPageTest, ARowIsBuiltAgainOnlyWhenWhatItShowsChanges) {
  open();
  built.clear();
  rebuild();
  EXPECT_TRUE(built.isEmpty()) << "nothing changed";
  items->replace(1, u"beta2"_s);
  rebuild();
  EXPECT_EQ(built, QList<QString>{u"beta2"_s});
  built.clear();
  // Entering selection mode changes every row.
  state().handleToggleSelected(u"alpha"_s);
  tester.pumpAndSettle();
  EXPECT_EQ(built, (QList<QString>{u"alpha"_s, u"beta2"_s, u"gamma"_s}));
  built.clear();
  state().handleToggleSelected(u"gamma"_s);
  tester.pumpAndSettle();
  EXPECT_EQ(built, QList<QString>{u"gamma"_s});
  built.clear();
  // What the rows read beside their items changed: every row shows it.
  ++rowsRevision;
  rebuild();
  EXPECT_EQ(built, (QList<QString>{u"alpha"_s, u"beta2"_s, u"gamma"_s}));
}

TEST_F(ListEditorPageTest, AddWithoutQuickEditIsAPlainButton) {
  open(false);
  pressBarAction(u"Add"_s);
  EXPECT_EQ(adds, 1);
}

}  // namespace
}  // namespace ov::testing
