#include "app/features/network/ui/network_list_view.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/scrolling/scroll_view.h"

namespace ov {

tk::WidgetRef NetworkListView::build(tk::BuildContext&) const {
  return tk::make<tk::SingleChildScrollView>(tk::make<tk::Column>(std::vector<tk::WidgetRef>{}));
}

}  // namespace ov
