#include "app/features/dashboard/ui/dashboard_editor.h"

#include "toolkit/widgets/basic.h"

namespace ov {

namespace {

class DashboardEditorState final : public tk::State<DashboardEditor> {
 public:
  tk::WidgetRef build(tk::BuildContext&) override { return tk::SizedBox::shrink(); }
};

}  // namespace

std::unique_ptr<tk::StateBase> DashboardEditor::createState() const { return std::make_unique<DashboardEditorState>(); }

}  // namespace ov
