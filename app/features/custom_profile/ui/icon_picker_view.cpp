#include "app/features/custom_profile/ui/icon_picker_view.h"

#include "app/common/ui/nested_sheet.h"
#include "toolkit/widgets/basic.h"

namespace ov {

namespace {
class IconPickerStubState final : public tk::State<IconPickerView> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override { return tk::make<tk::SizedBox>(0.0, 0.0); }
};
}  // namespace

std::unique_ptr<tk::StateBase> IconPickerView::createState() const { return std::make_unique<IconPickerStubState>(); }

tk::Future<std::optional<QString>> showIconPicker(tk::BuildContext& context, std::optional<QString> value, QString name) {
  return showNestedExtend<QString>(context, [value, name](tk::BuildContext&) -> tk::WidgetRef {
    return tk::make<IconPickerView>(value, name);
  });
}

}  // namespace ov
