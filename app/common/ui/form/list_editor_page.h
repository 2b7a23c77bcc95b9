#pragma once

// The page for a list of stored records that the user searches, selects, deletes, adds to and
// reorders. It holds no copy of the records: it shows what `itemsOf` gives on each build and
// hands every action to its caller at once. Only keys of items present count as selected, so
// items removed elsewhere never leave a stale selection behind.

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/common/id_selection.h"
#include "app/common/indexed_view.h"
#include "app/common/list_search.h"
#include "app/common/search.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/state_scope.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/common/ui/form/rows_after_push.h"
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
  // In place of searchTextsOf, where a list is long: appends those texts to the string, a line
  // feed between two, without a list of its own per item.
  std::function<void(const T&, QString&)> appendSearchText;
  // An item's context menu; when given, rows move only in the scaffold's sort mode.
  std::function<std::vector<tavik::PopupMenuItem>(const T&)> menuItemsOf;
  // What rows show beyond their item (the data an issue check reads), as a number that changes
  // whenever that does; read by every build, a new number builds every row anew. None: rows
  // show their item alone.
  std::function<quint64(StateWatches&, tk::BuildContext&)> rowsRevisionOf;
  std::unique_ptr<tk::StateBase> createState() const override { return std::make_unique<ListEditorPageState<T, K>>(); }
};

template <class T, class K>
class ListEditorPageState final : public tk::State<ListEditorPage<T, K>> {
 public:
  void initState() override { _scrollController = std::make_shared<tk::ScrollController>(); }
  // A new configuration builds every row anew and finds the search texts again.
  void didUpdateWidget(const tk::Widget&) override {
    _memo.clear();
    _search.drop();
  }
  void dispose() override {
    _search.drop();
    _guard.close();
    _scrollController.reset();
  }

  const QSet<K>& selection() const { return _selection; }
  bool searching() const { return searchable() && !_query.isEmpty(); }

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
    _rowsRevision = w.rowsRevisionOf ? w.rowsRevisionOf(_watches, context) : 0;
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
    if (searchable()) {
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
    IndexedView<Shown> view() const { return IndexedView<Shown>(*this); }
  };

  bool searchable() const { return this->widget().searchTextsOf || this->widget().appendSearchText; }
  // The items the search lets through (app/common/list_search.h: texts joined on workers from the build that
  // first shows a list).
  Shown visibleItems(const QList<T>& items) {
    const auto& w = this->widget();
    if (!searchable()) return Shown{items, std::nullopt};
    if (w.appendSearchText) {
      _search.prepare(items, w.appendSearchText);
    } else {
      _search.prepare(items, [textsOf = w.searchTextsOf](const T& item, QString& out) {
        bool first = true;
        for (const std::optional<QString>& text : textsOf(item)) {
          if (!text) continue;
          if (!std::exchange(first, false)) out += u'\n';
          out += *text;
        }
      });
    }
    if (_query.isEmpty()) return Shown{items, std::nullopt};
    return Shown{items, _search.matches(_query)};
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
      if (m.item == item && m.revision == _rowsRevision && m.position == position && m.selectionMode == selectionMode &&
          m.selected == selected && m.reorderable == reorderable) {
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
    _memo.insert_or_assign(index, Memo{item, _rowsRevision, position, selectionMode, selected, reorderable, row});
    return row;
  }

  struct Memo {
    T item;
    quint64 revision;
    tavik::ItemPosition position;
    bool selectionMode, selected, reorderable;
    tk::WidgetRef row;
  };

  StateWatches _watches{this};
  ListSearch<T> _search;
  Shown _visible;  // the items the last build showed: all, or the search's matches
  tk::ScrollControllerRef _scrollController;
  SearchQuery _query;
  QSet<K> _selection;
  std::map<int, tk::WidgetRef> _rows;  // built this build, by index
  std::map<int, Memo> _memo;           // the last row built at each index, with what it showed
  quint64 _rowsRevision = 0;           // of this build
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
