#include "app/features/dashboard/ui/connection_stats_card.h"

#include "app/features/dashboard/ui/dashboard_card.h"
#include "toolkit/widgets/basic.h"

namespace ov {

namespace {

class ConnectionStatsCardState final : public tk::State<ConnectionStatsCard> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override { return tk::make<DashboardCard>(tk::SizedBox::shrink()); }
};

}  // namespace

std::unique_ptr<tk::StateBase> ConnectionStatsCard::createState() const { return std::make_unique<ConnectionStatsCardState>(); }

}  // namespace ov
