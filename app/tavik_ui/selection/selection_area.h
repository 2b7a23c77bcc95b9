#pragma once
// Static text below made selectable with the kit's context menu (copy, select all).

#include "app/tavik_ui/menus/text_selection_menu.h"
#include "toolkit/widgets/component.h"
#include "toolkit/widgets/selection_area.h"

namespace tavik {

// What a selection area offers its menu: copy while something is selected, and select all.
std::vector<ContextMenuButtonItem> selectionAreaMenuButtons(tk::SelectionAreaState& area);

class SelectionArea final : public tk::StatefulWidget {
 public:
  explicit SelectionArea(tk::WidgetRef child, tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)), child(std::move(child)) {}
  tk::WidgetRef child;
  tk::Clipboard* clipboard = nullptr;  // null: the system's
  std::unique_ptr<tk::StateBase> createState() const override;
};

class SelectionAreaState final : public tk::State<SelectionArea> {
 public:
  tk::WidgetRef build(tk::BuildContext& context) override;
  // The toolkit's area inside.
  tk::SelectionAreaState* area() const { return _areaKey->currentState<tk::SelectionAreaState>(); }
  const std::optional<TextSelectionAnchors>& menuAnchors() const { return _menu; }

 private:
  tk::GlobalKeyRef _areaKey = tk::makeGlobalKey();
  std::optional<TextSelectionAnchors> _menu;
};

}  // namespace tavik
