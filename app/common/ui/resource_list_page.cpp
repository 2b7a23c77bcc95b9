#include "app/common/ui/resource_list_page.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/features/form/ui/list_editor_add_action.h"
#include "app/tavik_ui/lists/item_positions.h"
#include "app/tavik_ui/lists/tavik_reorderable_list.h"
#include "app/tavik_ui/motion/item_position.h"
#include "app/tavik_ui/sort/sortable.h"
#include "app/tavik_ui/status/null_status.h"
#include "app/tavik_ui/theme/context_lookups.h"

namespace ov {

using tk::WidgetRef;

WidgetRef ResourceListPage::build(tk::BuildContext& context) const {
  const AppLocalizations t = AppLocalizations::of(context);
  const int n = count.value_or(0);
  auto key = keyAt;
  auto row = rowAt;
  auto reorder = onReorder;
  auto list = tk::make<tavik::TavikReorderableListView>(
      n,
      [key, row, n](tk::BuildContext& c, int i) -> WidgetRef {
        WidgetRef item = tk::make<tavik::ItemPositionProvider>(tavik::itemPositionOf(i, n), row(c, i), tk::valueKey(key(i)));
        return tk::make<tavik::SortableItem>(i, item);
      },
      [reorder](int from, int to) {
        if (reorder) reorder(from, to);
      });
  list->padding = tk::EdgeInsets{16, contentTopPadding(context), 16, tavik::BuildContextExtension::bottomInset(context) + 16};

  auto switcher = tk::make<tavik::NullStatusSwitcher>(!count.has_value(), n == 0, false, list);
  auto empty = tk::make<tavik::NullStatus>(illustrationOf(illustration));
  empty->title = emptyText;
  switcher->emptyStatus = empty;

  auto scaffold = tk::make<Scaffold>(switcher);
  scaffold->title = title;
  scaffold->loading = busy;
  tavik::IconButtonData add;
  add.glyph = addCircleOutlineGlyph();
  add.tooltip = t.add();
  add.menuItems = tavik::MenuItemsRef([items = addMenu] { return items; });
  scaffold->actions.push_back(add);
  scaffold->sortable = n > 1;
  return scaffold;
}

}  // namespace ov
