#pragma once
// The loupe of a text view's touch selection, for the views that show one (the text field, the
// code area): the controller and information a loupe configuration's builder gets, fed from the
// view's handle drags, and the portal in the root overlay that shows what the builder builds.

#include "app/tavik_ui/text_loupe/text_loupe.h"
#include "toolkit/navigation/overlay_portal.h"
#include "toolkit/widgets/text_selection_handles.h"

#include <optional>

namespace tavik {

class TextLoupeHost final {
 public:
  // Each move of a handle's drag shows the loupe there; none (the drag ended) hides it, and it
  // shrinks back into the caret before it is gone.
  void follow(const std::optional<tk::TextMagnifierInfo>& info);
  // `child` under the loupe's portal. With `touch` the portal's entry stays in the root overlay
  // (empty while no loupe shows), so handles below it come and go; without a builder nothing is
  // ever built there.
  tk::WidgetRef wrap(tk::WidgetRef child, bool touch, TextLoupeConfiguration::Builder builder);
  const std::shared_ptr<LoupeController>& controller() const { return _controller; }
  const std::shared_ptr<tk::ValueNotifier<LoupeInfo>>& info() const { return _info; }

 private:
  std::shared_ptr<LoupeController> _controller = std::make_shared<LoupeController>();
  std::shared_ptr<tk::ValueNotifier<LoupeInfo>> _info = std::make_shared<tk::ValueNotifier<LoupeInfo>>(LoupeInfo{});
  tk::OverlayPortalControllerRef _portal = std::make_shared<tk::OverlayPortalController>();
};

}  // namespace tavik
