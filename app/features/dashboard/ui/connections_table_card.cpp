#include "app/features/dashboard/ui/connections_table_card.h"

#include "app/features/dashboard/ui/dashboard_card.h"
#include "toolkit/widgets/basic.h"

namespace ov {

namespace {

class ConnectionsTableCardState final : public tk::State<ConnectionsTableCard> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override { return tk::make<DashboardCard>(tk::SizedBox::shrink()); }
};

}  // namespace

std::unique_ptr<tk::StateBase> ConnectionsTableCard::createState() const { return std::make_unique<ConnectionsTableCardState>(); }

}  // namespace ov
