#include "app/features/network/ui/network_list_view.h"

#include "app/common/ui/nested_sheet.h"
#include "app/features/tun/ui/tun_view.h"
#include "app/tavik_ui/lists/list_insets.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/scrolling/scroll_view.h"
#include "toolkit/widgets/basic.h"

namespace ov {

tk::WidgetRef NetworkListView::build(tk::BuildContext& context) const {
  const tavik::ListInsets insets = tavik::ListInsets::of(context);
  return tk::make<tk::SingleChildScrollView>(tk::make<tk::Padding>(
      insets.page(sectionsTopPadding(context), tavik::BuildContextExtension::bottomInset(context) + 16),
      tk::make<TunSection>()));
}

}  // namespace ov
