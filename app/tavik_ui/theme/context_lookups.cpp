#include "app/tavik_ui/theme/context_lookups.h"

#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/app_root/view_scope.h"
#include "app/tavik_ui/list_text/list_text_scope.h"
#include "app/tavik_ui/scaffold/inset_scopes.h"
#include "app/tavik_ui/sheets/paged_sheet.h"
#include "app/tavik_ui/sheets/sheet_scopes.h"
#include "app/tavik_ui/app_bar/app_bar.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/widgets/media_query.h"

namespace tavik::BuildContextExtension {

ColorScheme colorScheme(tk::BuildContext& context) {
  return Theme::of(context)->colorScheme;
}

tk::Duration motionDuration(tk::BuildContext& context, tk::Duration duration) {
  return tk::MediaQuery::disableAnimationsOf(context) ? tk::Duration(0) : duration;
}

namespace {
tk::TextStyle coloured(AppTextStyle entry, tk::BuildContext& context, QColor ColorScheme::*role) {
  tk::TextStyle s = AppTextStyleExt::of(entry, context);
  s.color = Theme::of(context)->colorScheme.*role;
  return s;
}
}  // namespace

tk::TextStyle listTitleStyle(tk::BuildContext& context) {
  return coloured(ListTextScaleExt::titleStyle(ListTextScope::of(context)), context, &ColorScheme::onSurface);
}

tk::TextStyle listValueStyle(tk::BuildContext& context) {
  return coloured(ListTextScaleExt::titleStyle(ListTextScope::of(context)), context, &ColorScheme::onSurfaceVariant);
}

tk::TextStyle listSubtitleStyle(tk::BuildContext& context) {
  return coloured(ListTextScaleExt::subtitleStyle(ListTextScope::of(context)), context, &ColorScheme::onSurfaceVariant);
}

tk::TextStyle listCaptionStyle(tk::BuildContext& context) {
  return coloured(AppTextStyle::footnote, context, &ColorScheme::onSurfaceVariant);
}

tk::TextStyle cardHeaderStyle(tk::BuildContext& context) {
  tk::TextStyle s = AppTextStyleExt::of(AppTextStyle::headline, context);
  s.color = ColorExtension::opacity80(Theme::of(context)->colorScheme.onSurfaceVariant);
  return s;
}

double bottomInset(tk::BuildContext& context) {
  return BottomInsetScope::of(context) + tk::MediaQuery::paddingOf(context).bottom;
}

double appBarInset(tk::BuildContext& context) {
  if (std::optional<double> extent = FloatingBarScope::of(context)) return *extent;
  // A compact sheet has no safe area above its content.
  if (const SheetProvider* sheet = SheetProvider::of(context);
      sheet && (sheet->type == SheetType::bottomSheet || sheet->type == SheetType::formSheet))
    return 68;
  return tk::MediaQuery::paddingOf(context).top + ScaffoldBar::kFloatingHeight;
}

bool isMobileView(tk::BuildContext& context) { return ViewScope::isMobileOf(context, false); }

void safeNestedPop(tk::BuildContext& context, const tk::RouteResult& result) {
  // A sheet that offers a pop of its own (a paged sheet) closes whole with the result, which its
  // opener waits for (a list saved in a side sheet); a page pushed inside it goes back to the page
  // below with the result, which that page is waiting for.
  const auto* route = dynamic_cast<const PagedSheetRoute*>(tk::ModalRoute::of(context));
  const bool pushedInSheet = route && !route->isFirst();
  if (const SheetProvider* sheet = SheetProvider::of(context); sheet && sheet->popSheet && !pushedInSheet)
    return sheet->popSheet(result);
  if (tk::NavigatorState* navigator = tk::Navigator::maybeOf(context)) navigator->pop(result);
}

}  // namespace tavik::BuildContextExtension
