/*
 * Shows a list of issues as one text, behind a button, in a banner or in a banner pinned to a
 * scroll view. The pinned form wraps the plain one and adds the page insets.
 */
#include "app/common/ui/form/custom_issue_views.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/details/detail_rows.h"
#include "app/common/ui/dialogs.h"
#include "app/common/ui/error_banner.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/form/custom_issue_text.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"

namespace ov {

tk::WidgetRef CustomIssueButton::build(tk::BuildContext& context) const {
  return tk::make<InfoMessageButton>(customIssuesMessage(issues, AppLocalizations::of(context)));
}

tk::WidgetRef CustomIssuesBanner::build(tk::BuildContext& context) const {
  // No issues must become no message, not an empty one: ErrorBanner tests whether a message is
  // present, so an empty text would still draw the box. Returning the banner here, too, lets its
  // height animate.
  if (issues.isEmpty()) return tk::make<ErrorBanner>(std::nullopt);
  return tk::make<ErrorBanner>(customIssuesMessage(issues, AppLocalizations::of(context)));
}

tk::WidgetRef SliverCustomIssuesBanner::build(tk::BuildContext& context) const {
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  return tk::make<tk::SliverPinnedHeader>(
      tk::make<tk::Padding>(insets.page(sectionsTopPadding(context)), tk::make<CustomIssuesBanner>(issues)));
}

tk::Future<std::optional<bool>> showSaveBlocked(tk::BuildContext& context, const QString& text) {
  return dialogs().showAlert(tk::TextSpan(text), AppLocalizations::of(context).cannotSave());
}

}  // namespace ov
