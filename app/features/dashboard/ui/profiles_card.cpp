#include "app/features/dashboard/ui/profiles_card.h"

#include "app/features/dashboard/ui/dashboard_card.h"
#include "toolkit/widgets/basic.h"

namespace ov {

namespace {

class ProfilesCardState final : public tk::State<ProfilesCard> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override { return tk::make<DashboardCard>(tk::SizedBox::shrink()); }
};

}  // namespace

std::unique_ptr<tk::StateBase> ProfilesCard::createState() const { return std::make_unique<ProfilesCardState>(); }

}  // namespace ov
