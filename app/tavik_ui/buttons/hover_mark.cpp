/*
 * Paints one hover highlight behind a row of slots and lets it glide from slot to slot. Slots
 * report the pointer to a shared _HoverMark, which starts a slide and a fade spring; each spring
 * tick repaints, and the painter then asks the mark for its current rectangle. That rectangle is
 * remembered as it is computed, and becomes the starting point when the pointer moves on or
 * leaves.
 */
#include "app/tavik_ui/buttons/hover_mark.h"

#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "toolkit/animation/simulation.h"
#include "toolkit/painting/canvas.h"
#include "toolkit/rendering/proxy_box.h"
#include "toolkit/rendering/sliver.h"
#include "toolkit/widgets/basic.h"

#include <cmath>
#include <numbers>

namespace tavik {

namespace {

constexpr double kHidden = 0.01;  // fade below this paints nothing

class _HoverMarkPainter final : public tk::CustomPainter {
 public:
  // Listening to the mark's motion repaints on each spring tick without rebuilding widgets. The
  // painter holds a plain pointer, so the mark must outlive it.
  _HoverMarkPainter(_HoverMark* mark, QColor colour) : mark(mark), colour(colour) { repaint = &mark->motion(); }
  _HoverMark* mark;
  QColor colour;
  void paint(tk::Canvas& canvas, QSizeF) override {
    const std::optional<QRectF> r = mark->_rect();
    if (!r || r->width() <= 0 || r->height() <= 0) return;
    QColor c = colour;
    // At a fade of 0.5 the alpha is 0.04. Only the upper end needs a cap, because `_rect` has
    // already returned nothing for fades below kHidden.
    c.setAlphaF(float(0.08 * std::min(mark->fade->value(), 1.0)));
    tk::Paint paint;
    paint.color = c;
    canvas.drawPath(AppShape::all(1000)->getOuterPath(*r), paint);
  }
  bool shouldRepaint(const tk::CustomPainter& old) const override {
    const auto& o = static_cast<const _HoverMarkPainter&>(old);
    return o.mark != mark || o.colour != colour;
  }
};

// The part of `clipper`'s own box that it lets its children paint, when it clips them (clips
// and scroll viewports).
std::optional<QRectF> paintClipOf(const tk::RenderObject& clipper) {
  const auto* box = dynamic_cast<const tk::RenderBox*>(&clipper);
  if (!box) return std::nullopt;
  if (dynamic_cast<const tk::RenderClip*>(&clipper) || dynamic_cast<const tk::RenderViewport*>(&clipper))
    return QRectF(QPointF(), box->size());
  return std::nullopt;
}

}  // namespace

_HoverMark::_HoverMark(tk::TickerProvider& vsync)
    : slide(tk::AnimationController::unbounded(vsync, 1.0)), fade(tk::AnimationController::unbounded(vsync, 0.0)) {}

_HoverMark::~_HoverMark() = default;

// Merged on first use and then kept, so the reference given to painters stays valid as long as the
// mark.
tk::Listenable& _HoverMark::motion() {
  if (!_motion) _motion = tk::Listenable::merge({slide.get(), fade.get()});
  return *_motion;
}

// With mass 1, damping of 4π / 0.38 is exactly twice the square root of the stiffness. That is
// critical damping, so a fade from rest settles without swinging past its target.
const tk::SpringDescription& _HoverMark::_markFade() {
  static const tk::SpringDescription spring{1, std::pow(2 * std::numbers::pi / 0.38, 2), 4 * std::numbers::pi / 0.38};
  return spring;
}

// Critical damping for this stiffness would be about 96.95, so the ratio is 0.95 and the slide may
// overshoot very slightly.
const tk::SpringDescription& _HoverMark::_markSlide() {
  static const tk::SpringDescription spring{1, 2350, 92.10591729091024};
  return spring;
}

// Passing on the current value and velocity keeps the motion smooth when a spring is redirected
// midway.
void _HoverMark::springTo(tk::AnimationController& c, const tk::SpringDescription& spring, double target) {
  c.animateWith(std::make_shared<tk::SpringSimulation>(spring, c.value(), target, c.velocity()));
}

void _HoverMark::enter(_HoverSlotState* s, tk::RenderBox* box) {
  slot = s;
  slotBox = box;
  // A mark that is still visible slides over from where it was last computed. One that has faded
  // out has no starting point, so it appears directly in the new slot with the slide already at 1.
  from = fade->value() >= kHidden ? last : std::nullopt;
  if (!from) {
    slide->setValue(1);
  } else {
    slide->setValue(0);
    springTo(*slide, _markSlide(), 1);
  }
  springTo(*fade, _markFade(), 1);
}

void _HoverMark::leave(_HoverSlotState* s) {
  // A leave can arrive after another slot has entered, and must not hide the mark that now belongs
  // to that slot.
  if (s != slot) return;
  slot = nullptr;
  slotBox = nullptr;
  // With no slot left, `_rect` falls back to `from`, so the mark fades out in place.
  from = last;
  springTo(*fade, _markFade(), 0);
}

std::optional<QRectF> _HoverMark::_slotRect() const {
  if (!slotBox || !slotBox->attached()) return std::nullopt;
  tk::Element* layer = key->currentElement();
  auto* stack = layer ? dynamic_cast<tk::RenderBox*>(layer->renderObject()) : nullptr;
  if (!stack) return std::nullopt;
  QRectF rect = slotBox->getTransformTo(stack).mapRect(QRectF(QPointF(), slotBox->size()));
  // Each clipping ancestor below the stack trims the rectangle, so a slot half scrolled out of
  // view gets a mark over its visible part only. If nothing is visible the intersection is empty,
  // the inset makes its size negative, and the painter skips it.
  for (tk::RenderObject* a = slotBox->parent(); a && a != stack; a = a->parent())
    if (const std::optional<QRectF> clip = paintClipOf(*a)) rect &= a->getTransformTo(stack).mapRect(*clip);
  return rect.adjusted(2, 4, -2, -4);
}

std::optional<QRectF> _HoverMark::_rect() {
  if (fade->value() < kHidden) {
    // Forgetting the place once hidden keeps the next enter from sliding in from an old position.
    last.reset();
    return std::nullopt;
  }
  const std::optional<QRectF> target = _slotRect();
  std::optional<QRectF> result = from;
  if (target) {
    if (!from) {
      result = target;
    } else {
      // The target is measured anew on each call, so the mark follows a slot that moves during the
      // slide. From left 0 to left 120, a slide value of 0.25 gives 30.
      const double t = slide->value();
      const QRectF& a = *from;
      result = QRectF(a.left() + (target->left() - a.left()) * t, a.top() + (target->top() - a.top()) * t,
                      a.width() + (target->width() - a.width()) * t, a.height() + (target->height() - a.height()) * t);
    }
  }
  last = result;
  return result;
}

tk::WidgetRef _HoverMark::build(tk::BuildContext& context, tk::WidgetRef row) {
  auto paint = tk::make<tk::CustomPaint>(std::make_shared<_HoverMarkPainter>(this, BuildContextExtension::colorScheme(context).onSurface));
  // The paint comes first in the stack and so lies beneath the row. The key is how `_slotRect`
  // finds this stack, whose coordinates the mark is measured in.
  auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{tk::Positioned::fill(paint), std::move(row)}, tk::Alignment::topLeft(), key);
  stack->clipBehavior = tk::Clip::hardEdge;
  return stack;
}

_HoverMark* _HoverMarkScope::maybeOf(tk::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<_HoverMarkScope>();
  return scope ? scope->mark : nullptr;
}

std::unique_ptr<tk::StateBase> _HoverSlot::createState() const { return std::make_unique<_HoverSlotState>(); }

tk::RenderBox* _HoverSlotState::box() { return dynamic_cast<tk::RenderBox*>(context().findRenderObject()); }

void _HoverSlotState::didUpdateWidget(const tk::Widget& oldBase) {
  const auto& old = static_cast<const _HoverSlot&>(oldBase);
  // The old mark is told, since it is the one that may still point at this slot. If the slot does
  // not hold the mark, `leave` does nothing.
  if ((!widget().enabled || old.mark != widget().mark) && old.mark) old.mark->leave(this);
}

void _HoverSlotState::dispose() {
  // The mark keeps plain pointers to this state and its box, which must be dropped before both are
  // gone.
  if (widget().mark) widget().mark->leave(this);
}

tk::WidgetRef _HoverSlotState::build(tk::BuildContext&) {
  auto region = tk::make<tk::MouseRegion>(widget().child, tk::MouseCursor::defer);
  region->opaque = false;
  region->hitTestBehavior = tk::HitTestBehavior::translucent;  // blocks no other region
  region->onEnter = [this](const tk::PointerEvent& e) {
    // Touch is left out because a finger does not hover. The box is looked up at this moment, when
    // the slot has been laid out.
    if (widget().enabled && e.kind != tk::PointerDeviceKind::touch && widget().mark) widget().mark->enter(this, box());
  };
  region->onExit = [this](const tk::PointerEvent&) {
    if (widget().mark) widget().mark->leave(this);
  };
  return region;
}

}  // namespace tavik
