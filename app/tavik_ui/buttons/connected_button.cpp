/*
 * Lays out buttons as one connected strip whose corners and fill follow the selection. A tap only
 * calls `onPressed`; the look changes when the owner rebuilds the button with a new `selected`,
 * which starts the animation that reshapes it frame by frame. Separately, the row watches pointer
 * presses to decide which child is painted last.
 */
#include "app/tavik_ui/buttons/connected_button.h"

#include "app/tavik_ui/buttons/buttons.h"
#include "app/tavik_ui/controls/control_semantics.h"
#include "app/tavik_ui/press/press_region.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/surface/focus_ring.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/text_styles.h"
#include "toolkit/animation/curves.h"
#include "toolkit/animation/tween.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/directionality.h"
#include "toolkit/widgets/text.h"

namespace tavik {

using namespace std::chrono_literals;

// ---- raised row

void _RenderRaisedRow::handleEvent(const tk::PointerEvent& event, const tk::HitTestEntry& entry) {
  if (event.type != tk::PointerEventType::down) return;
  const QPointF local = entry.transform.map(event.position);
  // Child offsets are relative to the row, hence the mapped position. A press in the gap between
  // two buttons matches no child and leaves the earlier one raised. Release does not clear it
  // either, so a button stays on top while its swell settles.
  for (tk::RenderBox* child : children()) {
    const QPointF at = child->parentDataAs<tk::BoxParentData>()->offset;
    const QSizeF size = child->size();
    // Left and top edges inclusive, right and bottom exclusive.
    if (local.x() >= at.x() && local.y() >= at.y() && local.x() < at.x() + size.width() && local.y() < at.y() + size.height()) {
      if (_raised != child) {
        _raised = child;
        markNeedsPaint();
      }
      return;
    }
  }
}

// Only the painting order changes; the child list and the layout stay as they are.
void _RenderRaisedRow::paint(tk::PaintingContext& context, QPointF offset) {
  for (tk::RenderBox* c : children())
    if (c != _raised) context.paintChild(*c, offset + c->parentDataAs<tk::BoxParentData>()->offset);
  if (_raised) context.paintChild(*_raised, offset + _raised->parentDataAs<tk::BoxParentData>()->offset);
}

void _RenderRaisedRow::removeChildRenderObject(tk::RenderObject* child) {
  // The pointer must be cleared before the child goes, or the next paint would use a render object
  // that is no longer in the row.
  if (child == _raised) _raised = nullptr;
  tk::RenderFlex::removeChildRenderObject(child);
}

std::unique_ptr<tk::RenderObject> _RaisedRow::createRenderObject(tk::BuildContext& context) const {
  return tk::createConfigured<_RenderRaisedRow>(*this, context, direction);
}

tk::WidgetRef ConnectedButtonGroup::build(tk::BuildContext& context) const {
  auto row = tk::make<_RaisedRow>(children);
  row->mainAxisSize = tk::MainAxisSize::max;
  row->crossAxisAlignment = crossAxisAlignment;
  row->spacing = 3;
  // In right-to-left text the first child sits at the right, which is why
  // ConnectedButtonState::build swaps its corner radii.
  row->textDirection = tk::Directionality::of(context);
  return row;
}

// ---- button

std::unique_ptr<tk::StateBase> ConnectedButton::createState() const { return std::make_unique<ConnectedButtonState>(); }

void ConnectedButtonState::initState() {
  // Starting at the end value lets a button that is first shown selected appear so at once,
  // without animating.
  _t = std::make_shared<tk::AnimationController>(*this, tk::Duration(0), std::nullopt, widget().selected ? 1.0 : 0.0);
}

void ConnectedButtonState::didUpdateWidget(const tk::Widget& oldBase) {
  const auto& old = static_cast<const ConnectedButton&>(oldBase);
  // Rebuilds that keep the selection must not restart the animation. A change halfway through
  // continues from the value reached so far.
  if (old.selected == widget().selected) return;
  _t->animateTo(widget().selected ? 1.0 : 0.0, BuildContextExtension::motionDuration(context(), 240ms), tk::Curves::easeOutCubic);
}

tk::WidgetRef ConnectedButtonState::build(tk::BuildContext& context) {
  const auto& w = widget();
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  // The content is built once per build, outside the animated callback, so its colour switches at
  // once while fill and corners move gradually.
  const tk::WidgetRef content = w.contentBuilder(w.selected ? scheme.onPrimary : scheme.onSurfaceVariant);
  const bool rtl = tk::Directionality::of(context) == tk::TextDirection::rtl;
  auto shaped = [this, content, scheme, rtl](tk::BuildContext&, tk::WidgetRef) -> tk::WidgetRef {
    // The widget is read again on each frame instead of capturing the outer reference, which could
    // outlive the widget it refers to.
    const auto& w = widget();
    const double t = _t->value();
    const double start = w.isFirst ? w.outerRadius : w.innerRadius, end = w.isLast ? w.outerRadius : w.innerRadius;
    // For the first of several buttons with radii 22 and 10, halfway through, s stays 22 and e is
    // 10 + 12 * 0.5 = 16. Left is then 22 and right 16, or the reverse in right-to-left text.
    const double s = start + (w.outerRadius - start) * t, e = end + (w.outerRadius - end) * t;
    const double left = rtl ? e : s, right = rtl ? s : e;
    const tk::BorderRadius radius{tk::Radius::circular(left), tk::Radius::circular(right), tk::Radius::circular(left),
                                  tk::Radius::circular(right)};
    const AppShape::Ref shape = AppShape::of(radius);
    auto region = tk::make<PressRegion>(content);
    region->onPressed = w.onPressed;
    region->shape = shape;
    region->stateOverlay = StateOverlay{true, false};
    // The label, state and tap action are announced by the ControlSemantics around the body, so
    // the region stays silent to avoid a second node.
    region->excludeSemantics = true;
    auto box = tk::make<Surface>(region);
    box->color = tk::lerpValue(w.colour, scheme.primary, t);
    box->shape = shape;
    box->clipBehavior = tk::Clip::antiAlias;
    return tk::make<FocusRing>(shape, w.selected, box);
  };
  tk::WidgetRef body = tk::make<tk::AnimatedBuilder>(_t, shaped, nullptr);
  ControlSemanticsData semantics;
  semantics.label = w.label;
  semantics.isButton = true;
  semantics.isSelected = w.selected;
  semantics.isEnabled = bool(w.onPressed);
  semantics.onTap = w.onPressed;
  return elasticPress(tk::make<ControlSemantics>(semantics, body), true);
}

// The outer radius of 22 is half the bar's height of 44, so the strip's ends are semicircles and a
// selected button becomes a full capsule. A label too long for its share of the width is cut with
// an ellipsis instead of wrapping.
tk::WidgetRef _barButton(tk::BuildContext& context, bool selected, bool isFirst, bool isLast, std::function<void()> onPressed,
                         const QString& label) {
  const QColor colour = SurfaceLevelExt::colorOf(SurfaceContext::raisedSurfaceLevel(context), BuildContextExtension::colorScheme(context));
  tk::TextStyle style = AppTextStyleExt::of(AppTextStyle::subheadline, context, true);
  auto content = [label, style](QColor c) -> tk::WidgetRef {
    tk::TextStyle s = style;
    s.color = c;
    auto text = tk::make<tk::Text>(label, s);
    text->maxLines = 1;
    text->overflow = tk::TextOverflow::ellipsis;
    return tk::make<tk::Padding>(tk::EdgeInsets::symmetric(8, 0), tk::make<tk::Center>(text));
  };
  return tk::make<ConnectedButton>(selected, isFirst, isLast, 22, 10, colour, std::move(onPressed), label, content);
}

}  // namespace tavik
