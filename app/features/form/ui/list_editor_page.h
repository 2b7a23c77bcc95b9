#pragma once

// The page for a list of stored records that the user searches, selects, deletes, adds to and
// reorders. It holds no copy of the records: it shows what `itemsOf` gives on each build and
// hands every action to its caller at once. Only keys of items present count as selected, so
// items removed elsewhere never leave a stale selection behind.

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ranges>
#include <vector>

#include "app/common/id_selection.h"
#include "app/common/search.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/features/form/ui/list_editor_add_action.h"
#include "app/features/form/ui/rows_after_push.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/tavik_list.h"
#include "app/tavik_ui/lists/tavik_reorderable_list.h"
#include "app/tavik_ui/popups/context_menu.h"
#include "app/tavik_ui/sort/sortable.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/reorderable_list.h"
#include "toolkit/widgets/basic.h"

namespace ov {

template <class T, class K>
class ListEditorPageState;

template <class T, class K>
class ListEditorPage final : public tk::StatefulWidget {
 public:
  // The row of one item; `toggle` flips this item's selection.
  using ItemBuilder = std::function<tk::WidgetRef(tk::BuildContext&, StateWatches&, const T& item, int index,
                                                  bool selectionMode, bool selected, std::function<void()> toggle)>;
  ListEditorPage(QString title, std::function<std::optional<QList<T>>(StateWatches&, tk::BuildContext&)> itemsOf,
                 ItemBuilder itemBuilder, std::function<K(const T&)> keyOf, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), title(std::move(title)), itemsOf(std::move(itemsOf)),
        itemBuilder(std::move(itemBuilder)), keyOf(std::move(keyOf)) {}
  QString title;  // also the noun of the delete question
  // None while the items are still loading.
  std::function<std::optional<QList<T>>(StateWatches&, tk::BuildContext&)> itemsOf;
  ItemBuilder itemBuilder;
  std::function<K(const T&)> keyOf;
  std::function<void(int from, int to)> onReorder;
  std::function<void()> onAdd;
  std::function<void()> onQuickEdit;  // none: no quick edit
  std::vector<tavik::PopupMenuItem> addMenuItems;
  QString emptyText;
  std::optional<double> itemExtent;  // none: rows are measured
  std::function<void(const QSet<K>&)> onDelete;
  // The texts an item is found by; the page searches only when given. Called on a worker: it
  // reads the item alone.
  std::function<SearchTexts(const T&)> searchTextsOf;
  // An item's context menu; when given, rows move only in the scaffold's sort mode.
  std::function<std::vector<tavik::PopupMenuItem>(const T&)> menuItemsOf;
  std::unique_ptr<tk::StateBase> createState() const override { return std::make_unique<ListEditorPageState<T, K>>(); }
};

template <class T, class K>
class ListEditorPageState final : public tk::State<ListEditorPage<T, K>> {
 public:
  void initState() override { _scrollController = std::make_shared<tk::ScrollController>(); }
  // A new configuration builds every row anew and finds the search texts again.
  void didUpdateWidget(const tk::Widget&) override {
    _memo.clear();
    dropSearch();
  }
  void dispose() override {
    dropSearch();
    _guard.close();
    _scrollController.reset();
  }

  const QSet<K>& selection() const { return _selection; }
  bool searching() const { return this->widget().searchTextsOf && !_query.isEmpty(); }

  void handleSearch(const QString& text) {
    const SearchQuery q(text);
    if (q == _query) return;
    this->setState([&] { _query = q; });
  }
  void handleToggleSelected(const T& item) {
    const K k = this->widget().keyOf(item);
    this->setState([&] {
      if (!_selection.remove(k)) _selection.insert(k);
    });
  }
  // The keys of the visible items; when all are selected already, nothing stays selected.
  void handleSelectAll() {
    const QSet<K> next = selectAllShown(_selection, _visible.view(), this->widget().keyOf);
    this->setState([&] { _selection = next; });
  }
  void handleDelete() {
    const QSet<K> visible = visibleSelection();
    if (visible.isEmpty()) return;
    const AppLocalizations t = AppLocalizations::of(this->context());
    MessageOptions options;
    options.destructive = true;
    options.confirmText = t.delete_();
    _guard.then(dialogs().showMessage(t.deleteMultipTip(this->widget().title), options), [this, visible](const std::optional<bool>& ok) {
      if (ok != true) return;
      if (this->widget().onDelete) this->widget().onDelete(visible);
      // What the search hid stays selected for later.
      this->setState([&] { _selection.subtract(visible); });
    });
  }

  tk::WidgetRef build(tk::BuildContext& context) override {
    const auto& w = this->widget();
    const std::optional<QList<T>> loaded = w.itemsOf ? w.itemsOf(_watches, context) : std::optional<QList<T>>(QList<T>{});
    const QList<T> items = loaded.value_or(QList<T>{});
    _visible = visibleItems(items);
    const Shown visible = _visible;
    const bool isSearching = searching();
    const bool selectionMode = !liveSelection(items).isEmpty();
    const AppLocalizations t = AppLocalizations::of(context);
    _rows.clear();

    tk::WidgetRef rows;
    const tk::EdgeInsets padding{16, contentTopPadding(context), 16, tavik::BuildContextExtension::bottomInset(context) + 24};
    if (isSearching) {
      auto list = tk::make<tavik::TavikListView>(
          int(visible.size()), [this, visible, selectionMode](tk::BuildContext& c, int i) {
            return buildItem(c, visible[i], i, int(visible.size()), selectionMode, false);
          });
      list->itemExtent = w.itemExtent;
      list->controller = _scrollController;
      list->padding = padding;
      rows = list;
    } else {
      auto list = tk::make<tavik::TavikReorderableListView>(
          int(items.size()),
          [this, items, selectionMode](tk::BuildContext& c, int i) {
            return buildItem(c, items[i], i, int(items.size()), selectionMode, true);
          },
          [this](int from, int to) {
            if (this->widget().onReorder) this->widget().onReorder(from, to);
          });
      list->itemExtent = w.itemExtent;
      list->controller = _scrollController;
      list->padding = padding;
      rows = list;
    }
    auto switcher = tk::make<tavik::NullStatusSwitcher>(!loaded.has_value(), visible.size() == 0, isSearching,
                                                        tk::make<_RowsAfterPush>(rows));
    switcher->noResultsTitle = t.noSearchResults();
    auto empty = tk::make<tavik::NullStatus>(illustrationOf(NullStatusIllustration::data));
    empty->title = w.emptyText;
    switcher->emptyStatus = empty;

    auto scaffold = tk::make<Scaffold>(switcher);
    scaffold->title = w.title;
    if (selectionMode) {
      std::function<void()> del;
      if (!visibleSelection().isEmpty()) del = [this] { handleDelete(); };
      scaffold->selectionActions = selectionBarActions(context, std::move(del), [this] { handleSelectAll(); });
    } else {
      scaffold->actions.push_back(ListEditorAddAction{w.onAdd, w.onQuickEdit, w.addMenuItems}.button(context));
    }
    if (w.searchTextsOf) {
      scaffold->searchState = std::make_shared<AppBarSearchState>(_guard.bind([this](const QString& text) { handleSearch(text); }));
    }
    scaffold->sortable = w.menuItemsOf && !selectionMode && items.size() > 1;
    return scaffold;
  }

 private:
  // The items a build shows: all of them, or those at the search's matches. Indices, not copies:
  // a short query matches most of a long list.
  struct Shown {
    QList<T> items;
    std::optional<QList<qsizetype>> matches;  // none: every item
    qsizetype size() const { return matches ? matches->size() : items.size(); }
    const T& operator[](qsizetype i) const { return matches ? items[(*matches)[i]] : items[i]; }
    auto view() const {
      return std::views::iota(qsizetype(0), size()) |
             std::views::transform([this](qsizetype i) -> const T& { return (*this)[i]; });
    }
  };

  // Each item's lower-cased texts are joined once per item list, on workers from the build that
  // first shows the list (a long list in slices, one a worker), so that the first keystroke only
  // searches; one that comes sooner waits for the join, running itself the slices not yet
  // started. A query searched lately takes its kept matches; any other searches the fewest kept
  // matches of a query it narrows (each of whose terms lies inside one of its own), else every
  // item.
  Shown visibleItems(const QList<T>& items) {
    const auto& w = this->widget();
    if (!w.searchTextsOf) return Shown{items, std::nullopt};
    if (!_search.items.isSharedWith(items) || (_search.joining.empty() && _search.haystacks.size() != items.size())) {
      dropSearch();
      _search.items = items;
      if (!items.isEmpty()) {
        _search.stop = std::make_shared<std::atomic_bool>(false);
        // Half the pool: the UI thread and the program's other work keep cores of their own.
        const qsizetype workers = std::max(1, QThreadPool::globalInstance()->maxThreadCount() / 2);
        const qsizetype slices = std::clamp<qsizetype>(items.size() / kJoinSlice, 1, workers);
        for (qsizetype s = 0; s < slices; ++s)
          _search.joining.push_back(QtConcurrent::run(joinedTexts, items, items.size() * s / slices,
                                                      items.size() * (s + 1) / slices, w.searchTextsOf, _search.stop));
      }
    }
    if (_query.isEmpty()) return Shown{items, std::nullopt};
    if (!_search.joining.empty()) {
      QList<QString> all;
      all.reserve(items.size());
      for (QFuture<QList<QString>>& slice : _search.joining)
        for (QString& text : slice.takeResult()) all.append(std::move(text));
      _search.haystacks = std::move(all);
      _search.joining.clear();
    }
    auto& recent = _search.recent;
    auto kept = std::find_if(recent.begin(), recent.end(), [&](const Matches& m) { return m.query == _query; });
    if (kept == recent.end()) {
      const Matches* base = nullptr;
      for (const Matches& m : recent)
        if (narrows(m.query, _query) && (!base || m.indices.size() < base->indices.size())) base = &m;
      Matches next{_query, {}};
      auto test = [&](qsizetype i) {
        if (_query.matchesText(_search.haystacks[i])) next.indices.append(i);
      };
      if (base) {
        for (const qsizetype i : base->indices) test(i);
      } else {
        for (qsizetype i = 0; i < items.size(); ++i) test(i);
      }
      recent.push_back(std::move(next));
    } else {
      std::rotate(kept, kept + 1, recent.end());
    }
    // The oldest go first once the kept indices outnumber twice the items; the latest stays.
    qsizetype total = 0;
    for (const Matches& m : recent) total += m.indices.size();
    while (recent.size() > 1 && (recent.size() > kRecentQueries || total > 2 * items.size())) {
      total -= recent.front().indices.size();
      recent.erase(recent.begin());
    }
    return Shown{items, recent.back().indices};
  }
  // The texts of items [from, to). Runs on a worker: the items are a shared copy, and the texts a
  // function of the item alone. Stops early once the page no longer wants them (a new list, the
  // page gone).
  static QList<QString> joinedTexts(const QList<T>& items, qsizetype from, qsizetype to,
                                    const std::function<SearchTexts(const T&)>& textsOf,
                                    const std::shared_ptr<std::atomic_bool>& stop) {
    QList<QString> out;
    out.reserve(to - from);
    for (qsizetype i = from; i < to; ++i) {
      if ((out.size() & 1023) == 0 && stop->load(std::memory_order_relaxed)) break;
      out.append(SearchQuery::textOf(textsOf(items[i])));
    }
    return out;
  }
  void dropSearch() {
    if (_search.stop) _search.stop->store(true, std::memory_order_relaxed);
    _search = {};
  }
  // Whether every item `next` matches also matches `last`.
  static bool narrows(const SearchQuery& last, const SearchQuery& next) {
    for (const QString& term : last.terms()) {
      const bool inside = std::any_of(next.terms().begin(), next.terms().end(), [&](const QString& n) { return n.contains(term); });
      if (!inside) return false;
    }
    return true;
  }
  // The selected keys among `items`: keys of items that are gone never count.
  template <class Items>
  QSet<K> liveSelection(const Items& items) const {
    return selectedAmong(_selection, items, this->widget().keyOf);
  }
  // Of the items the last build showed.
  QSet<K> visibleSelection() const { return liveSelection(_visible.view()); }

  tk::WidgetRef buildItem(tk::BuildContext& context, const T& item, int index, int count, bool selectionMode, bool reorderable) {
    if (auto it = _rows.find(index); it != _rows.end()) return it->second;
    const auto& w = this->widget();
    const K k = w.keyOf(item);
    const tavik::ItemPosition position = tavik::itemPositionOf(index, count);
    const bool selected = _selection.contains(k);
    // The same row object while nothing it shows has changed: its subtree is not rebuilt.
    if (auto it = _memo.find(index); it != _memo.end()) {
      const Memo& m = it->second;
      if (m.item == item && m.position == position && m.selectionMode == selectionMode && m.selected == selected &&
          m.reorderable == reorderable) {
        _rows.emplace(index, m.row);
        return m.row;
      }
    }
    auto toggle = _guard.bind([this, item] { handleToggleSelected(item); });
    tk::WidgetRef row = w.itemBuilder(context, _watches, item, index, selectionMode, selected, toggle);
    row = tk::make<tavik::ItemPositionProvider>(position, row, tk::valueKey(k));
    if (!w.menuItemsOf) {
      if (reorderable) row = tk::make<tk::ReorderDragStartListener>(index, row);
    } else {
      std::optional<std::vector<tavik::PopupMenuItem>> menu;
      if (!selectionMode) menu = w.menuItemsOf(item);
      row = tk::make<tavik::ContextMenuRegion>(menu, row);
      if (reorderable) row = tk::make<tavik::SortableItem>(index, row);
    }
    _rows.emplace(index, row);
    _memo.insert_or_assign(index, Memo{item, position, selectionMode, selected, reorderable, row});
    return row;
  }

  struct Memo {
    T item;
    tavik::ItemPosition position;
    bool selectionMode, selected, reorderable;
    tk::WidgetRef row;
  };

  struct Matches {
    SearchQuery query;
    QList<qsizetype> indices;  // into the items, in order
  };
  static constexpr size_t kRecentQueries = 16;
  static constexpr qsizetype kJoinSlice = 4096;  // the fewest items worth a worker of their own
  struct SearchMemo {
    QList<T> items;                                // shares the list the texts were made of
    std::vector<QFuture<QList<QString>>> joining;  // the haystacks' slices while workers join them
    std::shared_ptr<std::atomic_bool> stop;        // tells those workers they are no longer wanted
    QList<QString> haystacks;                      // per item, SearchQuery::textOf its texts
    std::vector<Matches> recent;                   // the latest last
  };

  StateWatches _watches{this};
  SearchMemo _search;
  Shown _visible;  // the items the last build showed: all, or the search's matches
  tk::ScrollControllerRef _scrollController;
  SearchQuery _query;
  QSet<K> _selection;
  std::map<int, tk::WidgetRef> _rows;  // built this build, by index
  std::map<int, Memo> _memo;           // the last row built at each index, with what it showed
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
