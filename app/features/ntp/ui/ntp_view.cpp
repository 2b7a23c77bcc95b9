#include "app/features/ntp/ui/ntp_view.h"

#include "toolkit/widgets/basic.h"

namespace ov {

tk::WidgetRef NtpView::build(tk::BuildContext&) const { return tk::make<tk::SizedBox>(); }

}  // namespace ov
