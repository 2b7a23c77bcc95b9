#include "app/features/user_agents/ui/user_agents_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/empty_page.h"

namespace ov {

tk::WidgetRef UserAgentsView::build(tk::BuildContext& context) const {
  return emptyPage(AppLocalizations::of(context).userAgent());
}

}  // namespace ov
