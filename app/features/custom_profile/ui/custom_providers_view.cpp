#include "app/features/custom_profile/ui/custom_providers_view.h"

#include "toolkit/widgets/basic.h"

namespace ov {

namespace {
class CustomProvidersViewState final : public tk::State<CustomProvidersView> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override { return tk::make<tk::SizedBox>(); }
};
}  // namespace

std::unique_ptr<tk::StateBase> CustomProvidersView::createState() const {
  return std::make_unique<CustomProvidersViewState>();
}

}  // namespace ov
