#include "app/features/custom_profile/ui/member_picker.h"

#include "toolkit/widgets/basic.h"

namespace ov {

std::unique_ptr<tk::StateBase> MemberPicker::createState() const { return std::make_unique<MemberPickerState>(); }
void MemberPickerState::initState() {}
tk::WidgetRef MemberPickerState::build(tk::BuildContext&) { return tk::make<tk::SizedBox>(0.0, 0.0); }
void MemberPickerState::handleToggle(const Member&) {}
void MemberPickerState::handleSearch(const QString&) {}
QList<PickerCategory> MemberPickerState::categories(tk::BuildContext&) { return {}; }
void showMemberPicker(tk::BuildContext&, MemberHost) {}

}  // namespace ov
