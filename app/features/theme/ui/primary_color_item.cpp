#include "app/features/theme/ui/primary_color_item.h"

#include "toolkit/widgets/basic.h"

namespace ov {

std::unique_ptr<tk::StateBase> PrimaryColorItem::createState() const { return std::make_unique<PrimaryColorItemState>(); }

tk::WidgetRef PrimaryColorItemState::build(tk::BuildContext&) { return tk::SizedBox::shrink(); }

void PrimaryColorItemState::_add() {}
void PrimaryColorItemState::_edit(qint64) {}
void PrimaryColorItemState::_delete(qint64) {}
void PrimaryColorItemState::_reset() {}

}  // namespace ov
