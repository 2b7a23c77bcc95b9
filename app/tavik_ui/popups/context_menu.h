#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "app/tavik_ui/popups/popup.h"
#include "app/tavik_ui/popups/popup_menu.h"
#include "toolkit/widgets/component.h"

namespace tavik {

// Gives its child a context menu: a secondary click opens it at the pointer, a long press by a
// finger or a stylus opens it beside the region, and the menu key (or Shift+F10) while focus is
// inside opens it under the region.
class ContextMenuRegion final : public tk::StatefulWidget {
 public:
  ContextMenuRegion(std::optional<std::vector<PopupMenuItem>> items, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), items(std::move(items)), child(std::move(child)) {}
  std::optional<std::vector<PopupMenuItem>> items;
  // Asked each time the menu opens when `items` is absent, so the menu shows the state of then.
  std::function<std::vector<PopupMenuItem>(tk::BuildContext&)> itemsBuilder;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _ContextMenuRegionState final : public tk::State<ContextMenuRegion> {
 public:
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void didChangeDependencies() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  // Opens the menu at a global position; with `avoid` the popup keeps clear of the region.
  void _open(QPointF position, bool avoid = false);
  // Opens it at the region's bottom-left corner, beside the region.
  void _openAtRow();
  // Closes the menu this region opened, after the current frame, if it is still on top.
  void _closeMenu();
  AnchoredPopupRoute* route() const { return _route.get(); }

 private:
  bool _enabled() const;
  tk::KeyEventResult onKey(const tk::KeyEvent& e);
  std::shared_ptr<AnchoredPopupRoute> _route;
  ViewGuard _guard{this};
};

}  // namespace tavik
