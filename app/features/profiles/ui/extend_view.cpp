#include "app/features/profiles/ui/extend_view.h"

#include "app/features/profiles/ui/profile_ports.h"
#include "app/l10n/locale.h"

namespace ov {

namespace {

class ExtendViewState final : public tk::State<ExtendView> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override { return pendingProfilePage(currentAppLocalizations().extend()); }
};

}  // namespace

std::unique_ptr<tk::StateBase> ExtendView::createState() const { return std::make_unique<ExtendViewState>(); }

}  // namespace ov
