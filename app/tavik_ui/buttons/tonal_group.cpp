/*
 * Lays buttons out in a row on one shared background and lets them react as a single pill. The
 * buttons are themed as lying on a tonal parent, so they draw no background themselves; the group
 * picks goo first, then glass, then a plain capsule. From two buttons on, the row is also wrapped
 * in a hover mark that belongs to the state.
 */
#include "app/tavik_ui/buttons/tonal_group.h"

#include "app/tavik_ui/goo/goo_surface.h"

#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/gesture_detector.h"

namespace tavik {

std::unique_ptr<tk::StateBase> TonalButtonGroup::createState() const { return std::make_unique<_TonalButtonGroupState>(); }

// Slots below have left the mark by now: children are disposed before their parents.
void _TonalButtonGroupState::dispose() { _mark.reset(); }

tk::WidgetRef _TonalButtonGroupState::build(tk::BuildContext& context) {
  const auto& w = widget();
  auto row = tk::make<tk::Row>(w.children);
  row->mainAxisSize = tk::MainAxisSize::min;
  tk::WidgetRef content = row;
  if (w.children.size() >= 2) {
    // Made once and kept until dispose, even if the group later drops below two children, so that
    // the pointer handed to the scope and its slots stays valid across rebuilds.
    if (!_mark) _mark = std::make_unique<_HoverMark>(*this);
    content = tk::make<_HoverMarkScope>(_mark.get(), _mark->build(context, row));
  }
  tk::WidgetRef themed = tk::make<TonalButtonTheme>(true, false, w.size, content);
  tk::WidgetRef background;
  if (insideGooSurface(context)) {
    background = tk::make<GooPane>(themed);
  } else if (TonalButtonTheme::glassOf(context)) {
    auto listener = tk::make<tk::Listener>(glassButtonBackground(context, {}, themed));
    listener->behavior = tk::HitTestBehavior::deferToChild;
    listener->onPointerDown = [this](const tk::PointerEvent& e) {
      // The first primary pointer is held until it ends. If pointer 3 is down, a press by pointer
      // 5 is ignored, and so is its release in the handler below.
      if (!pressedPointer.value() && (e.buttons & tk::kPrimaryButton)) pressedPointer.setValue(e.pointer);
    };
    auto end = [this](const tk::PointerEvent& e) {
      if (pressedPointer.value() == e.pointer) pressedPointer.setValue(std::nullopt);
    };
    listener->onPointerUp = end;
    listener->onPointerCancel = end;
    background = listener;
  } else {
    auto surface = tk::make<Surface>(themed);
    surface->color = SurfaceLevelExt::colorOf(SurfaceContext::raisedSurfaceLevel(context), BuildContextExtension::colorScheme(context));
    surface->shape = AppShape::all(1000);
    background = surface;
  }
  return elasticPress(background, true);
}

}  // namespace tavik
