#include "app/features/custom_profile/ui/member_list.h"

#include "toolkit/widgets/basic.h"

namespace ov {

tk::WidgetRef ProxyGroupMembersSliver::build(tk::BuildContext&) const { return tk::make<MembersSliver>(MemberHost::group); }
tk::WidgetRef ProxyProviderFiltersSliver::build(tk::BuildContext&) const {
  return tk::make<MembersSliver>(MemberHost::providerFilters);
}
std::unique_ptr<tk::StateBase> MembersSliver::createState() const { return std::make_unique<MembersSliverState>(); }
void MembersSliverState::initState() {}
void MembersSliverState::dispose() {}
tk::WidgetRef MembersSliverState::build(tk::BuildContext&) { return tk::make<tk::SizedBox>(0.0, 0.0); }
bool MembersSliverState::isLeaving(const Member&) const { return false; }
void MembersSliverState::handleReorder(int, int) {}
void MembersSliverState::handleRemove(const Member&) {}
void MembersSliverState::handleAdd() {}
void MembersSliverState::handleMembers(const QList<Member>&) {}
void MembersSliverState::handleLeft(const Member&) {}
void MembersSliverState::update(const std::function<QList<Member>(const QList<Member>&)>&) {}
QList<Member> MembersSliverState::readMembers() const { return {}; }

}  // namespace ov
