/*
 * Wraps the toolkit's selection area in a context menu. A menu request stores its position in
 * _menu, and the rebuild this causes gives the menu its anchors and buttons; closing clears _menu
 * again.
 */
#include "app/tavik_ui/selection/selection_area.h"

namespace tavik {

// The callbacks hold `area` by reference, so the items must not outlive that state.
std::vector<ContextMenuButtonItem> selectionAreaMenuButtons(tk::SelectionAreaState& area) {
  std::vector<ContextMenuButtonItem> items;
  if (area.registry().hasSelection()) items.push_back({ContextMenuButtonType::copy, {}, [&area] { area.copySelection(); }});
  items.push_back({ContextMenuButtonType::selectAll, {}, [&area] { area.registry().selectAll(); }});
  return items;
}

std::unique_ptr<tk::StateBase> SelectionArea::createState() const { return std::make_unique<SelectionAreaState>(); }

tk::WidgetRef SelectionAreaState::build(tk::BuildContext&) {
  auto inner = tk::make<tk::SelectionArea>(widget().child, _areaKey);
  inner->clipboard = widget().clipboard;
  inner->onContextMenu = [this](QPointF at) { setState([&] { _menu = TextSelectionAnchors{at, std::nullopt}; }); };
  // A new selection rebuilds the menu's items (copy comes and goes).
  inner->onSelectionChanged = [this](const QString&) {
    if (_menu && mounted()) setState();
  };
  auto menu = tk::make<TextSelectionMenu>(inner);
  // The key finds no state until the inner area has been mounted, so a position alone is not
  // enough to fill the menu.
  if (_menu && area()) {
    menu->anchors = _menu;
    menu->buttonItems = selectionAreaMenuButtons(*area());
    menu->onClosed = [this] {
      if (mounted()) setState([&] { _menu.reset(); });
    };
  }
  return menu;
}

}  // namespace tavik
