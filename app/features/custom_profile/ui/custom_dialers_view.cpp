#include "app/features/custom_profile/ui/custom_dialers_view.h"

#include "toolkit/widgets/basic.h"

namespace ov {

namespace {
class CustomProxyDialersViewStubState final : public tk::State<CustomProxyDialersView> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override { return tk::SizedBox::shrink(); }
};
}  // namespace

std::unique_ptr<tk::StateBase> CustomProxyDialersView::createState() const { return std::make_unique<CustomProxyDialersViewStubState>(); }

}  // namespace ov
