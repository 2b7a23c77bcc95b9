/*
 * Turns each report of a handle's drag into a position and a show or hide on one shared
 * controller, and mounts what the builder makes of them in a portal around the view.
 */
#include "app/tavik_ui/text_loupe/text_loupe_host.h"

#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"

namespace tavik {

void TextLoupeHost::follow(const std::optional<tk::TextMagnifierInfo>& info) {
  if (!info) {
    _controller->hide();
    return;
  }
  // Set before show(), so whatever that call causes to be built already finds this move's caret.
  _info->setValue(LoupeInfo{info->globalGesturePosition, info->caretRect});
  _controller->show();
}

tk::WidgetRef TextLoupeHost::wrap(tk::WidgetRef child, bool touch, TextLoupeConfiguration::Builder builder) {
  if (touch) _portal->show();
  else _portal->hide();
  // Rebuilt as the controller shows the loupe and again once its shrinking ends.
  auto entry = [controller = _controller, info = _info, builder = std::move(builder)](tk::BuildContext&) -> tk::WidgetRef {
    return tk::make<tk::AnimatedBuilder>(controller, [controller, info, builder](tk::BuildContext& c, const tk::WidgetRef&) -> tk::WidgetRef {
      // The builder may return null; an empty box then stands in, as it does while hidden.
      tk::WidgetRef built = controller->visible() && builder ? builder(c, controller, info) : nullptr;
      return built ? built : tk::make<tk::SizedBox>(0.0, 0.0);
    });
  };
  auto portal = tk::make<tk::OverlayPortal>(_portal, std::move(entry), std::move(child));
  portal->targetsRootOverlay = true;
  return portal;
}

}  // namespace tavik
