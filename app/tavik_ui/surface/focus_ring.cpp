/*
 * Draws a focus outline over a child by watching focus below it: the observing node reports a
 * change, the state stores it, and the rebuild adds or drops the painter.
 */
#include "app/tavik_ui/surface/focus_ring.h"

#include "app/tavik_ui/surface/surface.h"

#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/focus_widgets.h"

namespace tavik {

tk::BorderSide focusRingSide(const ColorScheme& scheme, bool standsOff) {
  // The last value shifts the stroke's centre from the edge: -1 with a width of 2 covers the 2
  // pixels just inside.
  return tk::BorderSide{scheme.primary, 2.0, standsOff ? 2.0 : -1.0};
}

std::unique_ptr<tk::StateBase> FocusRing::createState() const { return std::make_unique<FocusRingState>(); }

void FocusRingState::handleFocusChange(bool value) {
  if (value == focused) return;
  setState([&] { focused = value; });
}


tk::WidgetRef FocusRingState::build(tk::BuildContext& context) {
  ++builds;
  const auto& w = widget();
  auto focus = tk::make<tk::Focus>(w.child);
  focus->canRequestFocus = false;
  focus->skipTraversal = true;
  focus->onFocusChange = [this](bool f) { handleFocusChange(f); };
  // The paint widget stays in the tree without focus too, so gaining or losing the ring does not
  // change the structure around the child.
  auto paint = tk::make<tk::CustomPaint>(nullptr, focus);
  if (focused && w.shape) {
    const auto side = focusRingSide(BuildContextExtension::colorScheme(context), w.standsOff);
    paint->foregroundPainter = std::make_shared<ShapeSidePainter>(
        std::make_shared<tk::RoundedSuperellipseBorder>(w.shape->borderRadius, side));
  }
  return paint;
}

}  // namespace tavik
