#include "app/features/ntp/ui/ntp_view.h"

#include "app/features/ntp/ui/ntp_override_spec.h"
#include "app/common/ui/overrides/override_view.h"

namespace ov {

tk::WidgetRef NtpView::build(tk::BuildContext&) const {
  return tk::make<OverrideView>(profileNtpOverrideSpec(profileId));
}

}  // namespace ov
