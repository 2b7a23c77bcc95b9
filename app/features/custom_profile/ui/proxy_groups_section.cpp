#include "app/features/custom_profile/ui/proxy_groups_section.h"

#include "toolkit/widgets/basic.h"

namespace ov {

std::unique_ptr<tk::StateBase> CustomProxyGroupsSection::createState() const {
  return std::make_unique<CustomProxyGroupsSectionState>();
}

QList<ProxyGroup> CustomProxyGroupsSectionState::groups() const { return {}; }
QSet<qint64> CustomProxyGroupsSectionState::selection() const { return {}; }
void CustomProxyGroupsSectionState::toggleSelected(qint64) {}
void CustomProxyGroupsSectionState::toggleSorting() {}
void CustomProxyGroupsSectionState::selectAll() {}
void CustomProxyGroupsSectionState::deleteGroups(const QList<qint64>&, const QString&) {}
void CustomProxyGroupsSectionState::duplicate(const QList<qint64>&) {}
void CustomProxyGroupsSectionState::addOrUpdate(std::optional<ProxyGroup>) {}
tk::WidgetRef CustomProxyGroupsSectionState::build(tk::BuildContext&) { return tk::make<tk::SizedBox>(0.0, 0.0); }

}  // namespace ov
