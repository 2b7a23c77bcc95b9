#include "app/features/general/ui/general_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/nested_sheet.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/features/general/ui/general_override_spec.h"
#include "app/features/overrides/ui/override_section.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"

namespace ov {

tk::WidgetRef GeneralView::build(tk::BuildContext& context) const {
  const AppLocalizations messages = AppLocalizations::of(context);
  auto core = tk::make<OverrideSection>(messages.core(), generalOverrideSpec());
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  auto body = tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(
      insets.page(sectionsTopPadding(context), tavik::BuildContextExtension::bottomInset(context) + 16), core));
  return BaseScaffold(messages.general(), body);
}

}  // namespace ov
