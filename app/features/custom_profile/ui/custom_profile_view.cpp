#include "app/features/custom_profile/ui/custom_profile_view.h"

#include "app/common/ui/empty_page.h"
#include "app/common/ui/nested_sheet.h"

namespace ov {

namespace {

class CustomProfileViewStub final : public tk::State<CustomProfileView> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override { return emptyPage(QString()); }
};

}  // namespace

std::unique_ptr<tk::StateBase> CustomProfileView::createState() const { return std::make_unique<CustomProfileViewStub>(); }

void showCustomProfileSheet(tk::BuildContext& context, qint64 profileId) {
  showNestedSheet<bool>(context, [profileId](tk::BuildContext&) -> tk::WidgetRef {
    return tk::make<CustomProfileView>(profileId, false);
  });
}

}  // namespace ov
