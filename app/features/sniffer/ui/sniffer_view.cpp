#include "app/features/sniffer/ui/sniffer_view.h"

#include "toolkit/widgets/basic.h"

namespace ov {

tk::WidgetRef SnifferView::build(tk::BuildContext&) const { return tk::make<tk::SizedBox>(); }

}  // namespace ov
