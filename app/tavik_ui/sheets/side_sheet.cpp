/*
 * Pushes a modal panel that slides in from the right edge of the window, with a tint drawn beneath
 * it. The route supplies the page and the tint. The page builds its panel outside the animation
 * callback, so a tick just recomputes how much of the panel's width is in view and hands that to
 * the layout object. When layout finds a new panel size, it travels back to the route, which
 * stores it as the inset that cuts the panel out of the barrier's accessibility area.
 */
#include "app/tavik_ui/sheets/side_sheet.h"

#include "app/tavik_ui/glass/glass_pane.h"
#include "app/tavik_ui/hct/kit_colors.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/shapes/motion.h"
#include "app/tavik_ui/strings/ui_localizations.h"
#include "app/tavik_ui/surface/surface.h"
#include "app/tavik_ui/surface/surface_level.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/animation/curves.h"
#include "toolkit/animation/tween.h"
#include "toolkit/rendering/object.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"

#include <algorithm>
#include <cmath>

namespace tavik {

namespace {

// Gives the route's content one accessibility node named `label`.
class _RenderRouteSemantics final : public tk::RenderProxyBox {
 public:
  // Runs at each animation tick, since the builder that configures this object does; the
  // comparison keeps an unchanged label from redoing semantics each time.
  void setLabel(const QString& label) {
    if (label == _label) return;
    _label = label;
    markNeedsSemanticsUpdate();
  }
  void describeSemanticsConfiguration(tk::SemanticsConfiguration& c) const override {
    c.isSemanticBoundary = true;
    c.label = _label;
  }
  QString debugName() const override { return QStringLiteral("_RenderRouteSemantics"); }

 private:
  QString _label;
};

// With these control points x = s³ and y = 3s² - 2s³, so the curve starts fast and brakes: at s =
// 0.5, an eighth of the time has passed and half the panel is in view.
const tk::CurveRef& slideCurve() {
  static const tk::CurveRef curve = std::make_shared<tk::Cubic>(0.0, 0.0, 0.0, 1.0);
  return curve;
}

}  // namespace

// ---- showModalSideSheet

tk::Future<tk::RouteResult> showModalSideSheet(tk::BuildContext& context, tk::RoutePageBuilder builder, QColor scrimColor,
                                               std::optional<QColor> backgroundColor) {
  // Without localizations in scope the English word stands in. The same word serves as the
  // barrier's label and as its tap hint.
  const auto* words = UiLocalizations::maybeOf(context);
  const QString close = words ? words->close() : QStringLiteral("Close");
  auto route = std::make_shared<ModalSideSheetRoute>(std::move(builder), scrimColor, backgroundColor, close, close);
  return sheetNavigatorOf(context).push(route);
}

// ---- ModalSideSheetRoute

ModalSideSheetRoute::ModalSideSheetRoute(tk::RoutePageBuilder builder, QColor scrimColor, std::optional<QColor> backgroundColor,
                                         QString scrimLabel, QString scrimTapHint)
    : DragBackRouteMixin<tk::PopupRoute>(std::move(builder), QStringLiteral("side sheet")), backgroundColor(backgroundColor),
      scrimColor(scrimColor), scrimTapHint(std::move(scrimTapHint)), scrimLabel(std::move(scrimLabel)) {
  transitionDuration = SideSheet::kForwardDuration;
  reverseTransitionDuration = SideSheet::kReverseDuration;
  // The toolkit's barrier stays clear and takes the dismissing tap and Escape; the tint is drawn
  // under the panel so it can follow its own curve.
  barrierColor.reset();
  barrierDismissible = true;
  barrierLabel = this->scrimLabel;
  // Its accessibility node tells what a tap does and leaves out the panel.
  barrierTapHint = this->scrimTapHint;
  // Hands over the notifier, not its present value, because the insets are known after the panel's
  // first layout at the earliest.
  barrierSemanticsClip = _scrimClip;
}

bool ModalSideSheetRoute::_didChangeBarrierSemanticsClip(const tk::EdgeInsets& insets) {
  if (_scrimClip->value() == insets) return false;
  _scrimClip->setValue(insets);
  return true;
}

// Null for a clear scrim or while the route has no animation yet; that null is not stored, so a
// later call can still build the tint. Once built, the tint is kept and holds the scrimColor of
// that moment.
tk::AnimationRef<QColor> ModalSideSheetRoute::scrimTint() {
  if (scrimColor.alpha() == 0 || !animation()) return nullptr;
  if (!_tint) {
    QColor clear = scrimColor;
    // Keeps the scrim's own red, green and blue, so the fade changes nothing but alpha.
    clear.setAlpha(0);
    _tint = tk::drive<QColor>(tk::curved(animation(), tk::Curves::ease), std::make_shared<tk::Tween<QColor>>(clear, scrimColor));
  }
  return _tint;
}

tk::WidgetRef ModalSideSheetRoute::buildPage(tk::BuildContext&, tk::AnimationRef<double>, tk::AnimationRef<double>) {
  // The inner Builder matters: its context lies below ElevatedSurfaceTheme, so Theme::of finds the
  // elevated scheme. The lookup runs even when backgroundColor is set, as value_or evaluates its
  // argument first.
  return tk::make<ElevatedSurfaceTheme>(tk::make<tk::Builder>([this](tk::BuildContext& c) -> tk::WidgetRef {
    const QColor color = backgroundColor.value_or(SurfaceLevelExt::colorOf(SurfaceLevel::page, Theme::of(c)->colorScheme));
    return tk::make<_ModalSideSheet>(this, color);
  }));
}

tk::WidgetRef ModalSideSheetRoute::buildTransitions(tk::BuildContext&, tk::AnimationRef<double>, tk::AnimationRef<double>,
                                                    tk::WidgetRef child) {
  tk::AnimationRef<QColor> tint = scrimTint();
  if (!tint) return child;
  // The veil ignores pointers so that taps pass through it to the barrier, which does the
  // dismissing. It comes first in the stack and therefore paints under the page.
  auto veil = tk::make<tk::IgnorePointer>(true, tk::make<LiquidGlassVeil>(tint, tk::make<tk::SizedBox>(tk::kInfinity, tk::kInfinity)));
  auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{veil, child});
  stack->fit = tk::StackFit::expand;
  return stack;
}

void ModalSideSheetRoute::didChangePrevious(tk::Route* previous) {
  DragBackRouteMixin<tk::PopupRoute>::didChangePrevious(previous);
  _cover.cover(*this, previous);
}

void ModalSideSheetRoute::dispose() {
  // Uncovers while the route is still whole, before the base tears it down.
  _cover.uncover(*this);
  DragBackRouteMixin<tk::PopupRoute>::dispose();
}

// ---- SideSheet

double SideSheet::widthFor(double windowWidth) { return std::clamp(0.4 * windowWidth, 360.0, 560.0); }

std::unique_ptr<tk::StateBase> SideSheet::createState() const { return std::make_unique<_SideSheetState>(); }

tk::WidgetRef _SideSheetState::build(tk::BuildContext&) {
  // The key lives in the state, so rebuilds pass the same one; a new key per build would discard
  // the content's state.
  auto surface = tk::make<Surface>(tk::make<tk::Builder>(widget().builder), _childKey);
  surface->color = widget().color;
  surface->shape = AppShape::all(0);
  surface->clipBehavior = tk::Clip::none;
  surface->elevation = 0;
  surface->absorbsHits = true;
  return surface;
}

// ---- _ModalSideSheet

std::unique_ptr<tk::StateBase> _ModalSideSheet::createState() const { return std::make_unique<_ModalSideSheetState>(); }

tk::WidgetRef _ModalSideSheetState::build(tk::BuildContext& context) {
  ModalSideSheetRoute* route = widget().route;
  const ThemeDataRef theme = Theme::of(context);
  const bool apple = theme && (theme->platform == tk::TargetPlatform::iOS || theme->platform == tk::TargetPlatform::macOS);
  const auto* words = UiLocalizations::maybeOf(context);
  const QString label = apple ? QString() : (words ? words->dialog() : QStringLiteral("Dialog"));
  // A 1000 px window gives 400; 800 gives 320, raised to 360; 2000 gives 800, cut to 560.
  const double width = SideSheet::widthFor(tk::MediaQuery::sizeOf(context).width());
  tk::WidgetRef panel = route->dragBackDetector(tk::make<SideSheet>(route->builder, widget().color));
  // The size listener is stored in a render object that may outlast the route, so it holds the
  // route weakly.
  std::weak_ptr<tk::Route> weak = route->weak_from_this();
  return tk::make<tk::AnimatedBuilder>(
      route->animation(),
      [route, weak, width, label](tk::BuildContext&, const tk::WidgetRef& child) -> tk::WidgetRef {
        const double v = route->animation()->value();
        // While a drag is active the raw value is used, so the panel keeps pace with the finger.
        // At v = 0.125 a dragged panel shows an eighth of its width, a sliding one half.
        const double t = route->dragBackActive() ? v : slideCurve()->transform(v);
        auto layout = tk::make<_SideSheetLayoutWithSizeListener>(
            [weak](QSizeF size) {
              auto self = std::static_pointer_cast<ModalSideSheetRoute>(weak.lock());
              // The third inset is the right one: a 400 px panel takes 400 px off the barrier's
              // right side.
              if (self) self->_didChangeBarrierSemanticsClip(tk::EdgeInsets{0, 0, size.width(), 0});
            },
            t, width, child);
        return tk::make<tk::RenderObjectBuilder<_RenderRouteSemantics>>(
            [label](_RenderRouteSemantics& r) { r.setLabel(label); }, tk::ClipRect(layout));
      },
      panel);
}

// ---- _SideSheetLayoutWithSizeListener

std::unique_ptr<tk::RenderObject> _SideSheetLayoutWithSizeListener::createRenderObject(tk::BuildContext& context) const {
  auto r = std::make_unique<_RenderSideSheetLayoutWithSizeListener>();
  // A new object is configured through the same setters as an updated one, so both paths stay in
  // step.
  updateRenderObject(context, *r);
  return r;
}

void _SideSheetLayoutWithSizeListener::updateRenderObject(tk::BuildContext&, tk::RenderObject& object) const {
  auto& r = static_cast<_RenderSideSheetLayoutWithSizeListener&>(object);
  r.setOnChildSizeChanged(onChildSizeChanged);
  r.setProgress(progress);
  r.setWidth(width);
}

void _RenderSideSheetLayoutWithSizeListener::setProgress(double p) {
  if (p == _progress) return;
  // Needs layout and not just paint, because performLayout is where progress becomes the child's
  // offset.
  _progress = p;
  markNeedsLayout();
}

void _RenderSideSheetLayoutWithSizeListener::setWidth(double w) {
  if (w == _width) return;
  _width = w;
  markNeedsLayout();
}

void _RenderSideSheetLayoutWithSizeListener::performLayout() {
  if (!_child) return;
  const tk::BoxConstraints& c = boxConstraints();
  // Tight, so this box never depends on the panel's size.
  const tk::BoxConstraints tight = tk::BoxConstraints::tight(QSizeF(std::min(_width, c.maxWidth), c.maxHeight));
  _child->layoutBox(tight, false);
  const QSizeF childSize = tight.smallest();
  // In a box 1000 wide with a 400 px panel, progress 0 puts the left edge at 1000, 0.25 at 900 and
  // 1 at 600.
  setChildOffset(QPointF(size().width() - childSize.width() * _progress, 0));
  // A slide changes the offset but not the size, so the listener stays quiet during it. It is
  // called in the middle of layout and must not ask for another.
  if (childSize != _lastSize) {
    _lastSize = childSize;
    if (_onChildSizeChanged) _onChildSizeChanged(childSize);
  }
}

}  // namespace tavik
