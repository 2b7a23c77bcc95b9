/*
 * Assembles the page from the inside out: rows, list, status switcher, scaffold and back guard. It
 * keeps no state, so everything comes from the fields the owner filled in. A search selects the
 * plain list, otherwise the reorderable one is built, and both get the same row function, extent,
 * controller and padding.
 */
#include "app/common/ui/form/selectable_list_page.h"

#include "app/common/ui/form/list_editor_add_action.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/tavik_list.h"
#include "app/tavik_ui/lists/tavik_reorderable_list.h"
#include "app/tavik_ui/routes/pop_scope.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/l10n/l10n.h"
#include "app/common/ui/app_localizations_scope.h"
#include "toolkit/scrolling/reorderable_list.h"

namespace ov {

using tk::WidgetRef;

WidgetRef SelectableListPage::build(tk::BuildContext& context) const {
  const AppLocalizations t = AppLocalizations::of(context);
  // The list calls this for its rows after build has returned, so it captures copies of the fields
  // instead of the page itself.
  auto row = [item = item, idOf = idOf, count = count, searching = searching](tk::BuildContext&, int i) -> WidgetRef {
    const qint64 id = idOf(i);
    WidgetRef shown = tk::make<tavik::ItemPositionProvider>(tavik::itemPositionOf(i, count), item(i), tk::valueKey(id));
    // During a search the row indices can count matches only, and a drag between them would name
    // the wrong places in the full list, so these rows get no drag listener.
    if (searching) return shown;
    return tk::make<tk::ReorderDragStartListener>(i, shown, true, tk::valueKey(id));
  };
  const tk::EdgeInsets padding{16, contentTopPadding(context), 16, tavik::BuildContextExtension::bottomInset(context) + 16};
  WidgetRef list;
  if (searching) {
    auto plain = tk::make<tavik::TavikListView>(count, row);
    plain->itemExtent = itemExtent;
    plain->controller = controller;
    plain->padding = padding;
    list = plain;
  } else {
    auto reorderable = tk::make<tavik::TavikReorderableListView>(count, row, [reorder = onReorder](int from, int to) {
      // A row dropped where it started is no move and is not reported.
      if (from != to) reorder(from, to);
    });
    reorderable->itemExtent = itemExtent;
    reorderable->controller = controller;
    reorderable->padding = padding;
    list = reorderable;
  }

  // A count of 0 stands for both kinds of empty page; the searching flag tells the missing results
  // of a query from a list that has no rows.
  auto status = tk::make<tavik::NullStatusSwitcher>(loading, count == 0, searching, list);
  status->noResultsTitle = t.noSearchResults();
  status->emptyStatus = empty;

  auto scaffold = tk::make<Scaffold>(status);
  scaffold->title = title;
  scaffold->searchState = search;
  if (selecting)
    scaffold->selectionActions = selectionBarActions(context, onDelete, onSelectAll);
  else
    scaffold->actions = actions;
  // Always placed, so the list keeps its state when the selection comes and goes.
  tavik::PopGuard::Handler clear;
  if (selecting) clear = tavik::PopGuard::staying(onClearSelection);
  return tk::make<tavik::PopGuard>(scaffold, std::move(clear));
}

}  // namespace ov
