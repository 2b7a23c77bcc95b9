#include "app/features/custom_profile/ui/custom_rules_view.h"

#include "toolkit/widgets/basic.h"

namespace ov {

namespace {
class CustomRulesViewStubState final : public tk::State<CustomRulesView> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override { return tk::SizedBox::shrink(); }
};
}  // namespace

std::unique_ptr<tk::StateBase> CustomRulesView::createState() const { return std::make_unique<CustomRulesViewStubState>(); }

}  // namespace ov
