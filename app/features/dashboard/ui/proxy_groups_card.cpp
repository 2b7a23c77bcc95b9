#include "app/features/dashboard/ui/proxy_groups_card.h"

#include "app/features/dashboard/ui/dashboard_card.h"
#include "toolkit/widgets/basic.h"

namespace ov {

namespace {

class ProxyGroupsCardStubState final : public tk::State<ProxyGroupsCard> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override { return tk::make<DashboardCard>(tk::SizedBox::shrink()); }
};

class ProxyGroupsSummaryCardStubState final : public tk::State<ProxyGroupsSummaryCard> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override { return tk::make<DashboardCard>(tk::SizedBox::shrink()); }
};

}  // namespace

std::unique_ptr<tk::StateBase> ProxyGroupsCard::createState() const { return std::make_unique<ProxyGroupsCardStubState>(); }
std::unique_ptr<tk::StateBase> ProxyGroupsSummaryCard::createState() const {
  return std::make_unique<ProxyGroupsSummaryCardStubState>();
}

}  // namespace ov
