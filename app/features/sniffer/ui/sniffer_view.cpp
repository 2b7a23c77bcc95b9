/*
 * Builds the shared override page from the sniffer spec of the profile whose id it holds.
 */
#include "app/features/sniffer/ui/sniffer_view.h"

#include "app/common/ui/overrides/override_view.h"
#include "app/features/sniffer/ui/sniffer_override_spec.h"

namespace ov {

tk::WidgetRef SnifferView::build(tk::BuildContext&) const {
  return tk::make<OverrideView>(profileSnifferOverrideSpec(profileId));
}

}  // namespace ov
