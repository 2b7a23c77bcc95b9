#pragma once

// A page of one list that is searched, reordered by drag while no search is on, selected and
// deleted in a batch: the global added rules and the custom profile's proxies. The page's state
// keeps the rows, the query and the selection and fills this in each build; this builds the list
// (each row keyed by its id, so rows keep their state when the list changes), its loading, empty
// and no-result states, the app bar, and back, which clears a selection and keeps the page.

#include <QString>

#include <functional>
#include <vector>

#include "app/common/ui/scaffold/scaffold_search.h"
#include "app/tavik_ui/icons/icon_button_data.h"
#include "toolkit/scrolling/scroll_position.h"
#include "toolkit/widgets/component.h"

namespace ov {

struct SelectableListPage {
  QString title;
  bool loading = false;  // nothing read yet
  bool searching = false;
  int count = 0;
  std::function<tk::WidgetRef(int)> item;   // the item of row i
  std::function<qint64(int)> idOf;          // the id of row i
  std::function<void(int, int)> onReorder;  // from, to; never called while searching
  double itemExtent = 0;
  tk::ScrollControllerRef controller;
  tk::WidgetRef empty;               // shown when nothing is listed and no search is on
  AppBarSearchStateRef search;       // one for the page's life: the scaffold tells searches apart by identity
  bool selecting = false;            // something is selected
  std::function<void()> onDelete;    // none while no selected row is visible
  std::function<void()> onSelectAll;
  std::function<void()> onClearSelection;       // back while selecting
  std::vector<tavik::IconButtonData> actions;   // the app bar's buttons while nothing is selected

  tk::WidgetRef build(tk::BuildContext& context) const;
};

}  // namespace ov
