#include "app/features/general/ui/general_view.h"

#include "app/common/ui/app_localizations_scope.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "toolkit/widgets/basic.h"

namespace ov {

tk::WidgetRef GeneralView::build(tk::BuildContext& context) const {
  return BaseScaffold(AppLocalizations::of(context).general(), tk::SizedBox::shrink());
}

}  // namespace ov
