#include "app/features/on_demand/ui/on_demand_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/empty_page.h"

namespace ov {

tk::WidgetRef OnDemandView::build(tk::BuildContext& context) const {
  return emptyPage(AppLocalizations::of(context).onDemand());
}

}  // namespace ov
