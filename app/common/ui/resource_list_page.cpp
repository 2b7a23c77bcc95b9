/*
 * Builds the page around a stored list, together with the file picking, delete options and glyphs
 * such pages share. The page composes a reorderable list, a switcher that chooses between loading,
 * empty and list, and a scaffold with the add menu. It keeps no state: rows, keys and reordering
 * come from the caller's functions, and a changed order shows only once the caller builds the page
 * again.
 */
#include "app/common/ui/resource_list_page.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/app_runs.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/null_status_illustrations.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/common/ui/form/list_editor_add_action.h"
#include "app/features/profiles/ui/profile_ports.h"
#include "app/models/path_glyph.h"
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
  // An unread list counts as 0 entries here; the switcher below is told separately that it is
  // still loading.
  const int n = count.value_or(0);
  // The closures below hold copies of the caller's functions rather than `this`, so they don't
  // depend on this widget staying alive.
  auto key = keyAt;
  auto row = rowAt;
  auto reorder = onReorder;
  auto list = tk::make<tavik::TavikReorderableListView>(
      n,
      [key, row, n](tk::BuildContext& c, int i) -> WidgetRef {
        // The key comes from the entry's id, not its index, so a row's state can follow its entry
        // when the order changes. The position is worked out from i and n, so it changes with the
        // count too.
        WidgetRef item = tk::make<tavik::ItemPositionProvider>(tavik::itemPositionOf(i, n), row(c, i), tk::valueKey(key(i)));
        return tk::make<tavik::SortableItem>(i, item);
      },
      [reorder](int from, int to) {
        if (reorder) reorder(from, to);
      });
  // The side padding is 16; the top leaves room for the bar, and the bottom adds 16 to the inset.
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
  // With a single entry there is nothing to reorder.
  scaffold->sortable = n > 1;
  return scaffold;
}

QCoro::Task<std::optional<PickedFile>> pickResourceFile() {
  auto pick = [] { return profilesPorts().pickFile(); };
  // The port is called inside the guarded run, so a failure while starting the picker is covered
  // as well.
  auto picking = appRuns().safeRun(std::move(pick));
  const std::optional<std::optional<PickedFile>> picked = co_await std::move(picking);
  // The outer optional is empty when the run gave no result, the inner one when no file was
  // picked. Callers get none for both and can't tell them apart.
  if (!picked) co_return std::nullopt;
  co_return *picked;
}

MessageOptions resourceDeleteOptions(const AppLocalizations& t) {
  MessageOptions options;
  options.title = t.tip();
  options.confirmText = t.delete_();
  options.destructive = true;
  return options;
}

const Glyph& resourceLinkGlyph() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid.
  static const Glyph g = pathGlyph({{GlyphRole::line, "M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1"},
                                    {GlyphRole::line, "M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1"}});
  return g;
}

const Glyph& resourceImportFileGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M12 15V4M8 8l4-4 4 4M4 14v5h16v-5"}});
  return g;
}

const Glyph& resourceSyncGlyph() {
  static const Glyph g = pathGlyph({{GlyphRole::line, "M19 8a7.5 7.5 0 0 0-13.5 1M5 16a7.5 7.5 0 0 0 13.5-1"},
                                    {GlyphRole::line, "M19 3.5V8h-4.5M5 20.5V16h4.5"}});
  return g;
}

}  // namespace ov
