#include "app/tavik_ui/sheets/sheet.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/sheets/form_sheet.h"
#include "app/tavik_ui/sheets/sheet_navigator.h"
#include "app/tavik_ui/sheets/snap_sheet.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"

namespace tavik {

namespace {
QString closeWord(tk::BuildContext& context) {
  const auto* words = UiLocalizations::maybeOf(context);
  return words ? words->close() : QStringLiteral("Close");
}
}  // namespace

tk::Future<tk::RouteResult> _showBottomSheet(tk::BuildContext& context, tk::RoutePageBuilder builder, const SheetProps& props) {
  const QColor scrim = ColorSchemeExtension::alertScrim(BuildContextExtension::colorScheme(context));
  auto route = std::make_shared<SnapSheetRoute>(
      closeWord(context), [builder](tk::BuildContext& c, std::shared_ptr<tk::ScrollController>) { return builder(c); }, scrim,
      props.detents, true);
  return sheetNavigatorOf(context).push(route);
}

tk::Future<tk::RouteResult> showFormSheet(tk::BuildContext& context, tk::RoutePageBuilder builder, SheetProps props) {
  if (BaseNavigator::isMobileView(context)) return _showBottomSheet(context, std::move(builder), props);
  const QColor scrim = ColorSchemeExtension::alertScrim(BuildContextExtension::colorScheme(context));
  auto route = std::make_shared<FormSheetRoute>(props.backgroundColor, scrim, closeWord(context), std::move(builder));
  return sheetNavigatorOf(context).push(route);
}

tk::BorderRadius bottomSheetRadiusOf(tk::BuildContext&) {
  // The view reports no display corners, as on every desktop display.
  return floatingSheetRadius(tk::BorderRadius{}, 0);
}

tk::WidgetRef SheetDragHandle::build(tk::BuildContext& context) const {
  auto pill = tk::make<Surface>(tk::make<tk::SizedBox>(28.0, 4.0));
  pill->color = BuildContextExtension::colorScheme(context).onSurfaceVariant;
  pill->shape = AppShape::all(2);
  return tk::make<tk::Padding>(tk::EdgeInsets{0, 6, 0, 0}, tk::make<tk::Center>(pill));
}

}  // namespace tavik
