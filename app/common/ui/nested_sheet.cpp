#include "app/common/ui/nested_sheet.h"

#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/sheets/sheet_navigator.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "app/tavik_ui/theme/context_lookups.h"

#include <algorithm>

namespace ov {

namespace detail {

tk::Future<tk::RouteResult> pushSheetPage(tk::BuildContext& context, tk::RoutePageBuilder builder) {
  return tk::Navigator::of(context).push(std::make_shared<tavik::PagedSheetRoute>(std::move(builder)));
}

tk::RoutePageBuilder nestedPages(tk::RoutePageBuilder builder) {
  return [builder = std::move(builder)](tk::BuildContext&) -> tk::WidgetRef { return tk::make<tavik::NestedPagedSheet>(builder); };
}

tk::Future<tk::RouteResult> showNestedSheetAny(tk::BuildContext& context, tk::RoutePageBuilder builder,
                                               std::vector<double> detents) {
  if (tavik::isSheetPage(context)) return pushSheetPage(context, std::move(builder));
  tavik::SheetProps props;
  props.backgroundColor = QColor(Qt::transparent);
  props.detents = std::move(detents);
  return tavik::showSheet(nestedPages(std::move(builder)), context, props);
}

}  // namespace detail

bool isInCompactSheet(tk::BuildContext& context) {
  const tavik::SheetProvider* sheet = tavik::SheetProvider::of(context);
  return sheet && (sheet->type == tavik::SheetType::bottomSheet || sheet->type == tavik::SheetType::formSheet);
}

double contentTopPadding(tk::BuildContext& context) {
  if (const std::optional<double> inset = tavik::TopInsetScope::of(context)) return *inset;
  // The compact bar of a sheet (48) and the gap under it.
  if (isInCompactSheet(context)) return 68;
  return tavik::BuildContextExtension::appBarInset(context) + 12;
}

double sectionsTopPadding(tk::BuildContext& context) {
  const double header = tavik::listHeaderPaddingOf(context, tavik::ListInsets::of(context).inner).top;
  return std::max(0.0, contentTopPadding(context) - header);
}

}  // namespace ov
