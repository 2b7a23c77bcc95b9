/*
 * Shows a magnifier that grows out of the text caret, follows the finger sideways and shrinks
 * back. LoupeController holds the visibility, while _TextLoupeState owns the animations and lends
 * the growth one to the controller, so that hide can reverse it. Changes of the LoupeInfo restart
 * the growth if needed and move the target; rect combines both animations into the loupe's place
 * for each frame.
 */
#include "app/tavik_ui/text_loupe/text_loupe.h"

#include "app/tavik_ui/scroll/scroll_behavior.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/animation/simulation.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"
#include "toolkit/widgets/media_query.h"
#include "toolkit/widgets/raw_magnifier.h"

namespace tavik {

// ---- controller

bool LoupeController::shown() const {
  if (!_visible) return false;
  if (!animationController) return true;
  // A shrinking loupe is still _visible but no longer counts as shown, which lets _onInfoChanged
  // grow it again.
  const tk::AnimationStatus s = animationController->status();
  return s == tk::AnimationStatus::completed || s == tk::AnimationStatus::forward;
}

void LoupeController::show() {
  if (_visible) return;
  _visible = true;
  notifyListeners();
}

void LoupeController::hide() {
  if (!_visible) return;
  // With no animation attached, or one at 0, there is nothing to shrink.
  if (!animationController || animationController->value() == 0) {
    _visible = false;
    notifyListeners();
    return;
  }
  // The callback holds the animation weakly, so a pending hide does not keep it alive once the
  // loupe is gone.
  std::weak_ptr<tk::AnimationController> weak = animationController;
  animationController->reverse().then([this, weak, alive = _guard.token()] {
    // Shown again meanwhile: the loupe grows from where the shrinking left it.
    auto c = weak.lock();
    if (!alive || !c || c->status() != tk::AnimationStatus::dismissed) return;
    _visible = false;
    notifyListeners();
  });
}

// ---- loupe

std::unique_ptr<tk::StateBase> TextLoupe::createState() const { return std::make_unique<_TextLoupeState>(); }

void _TextLoupeState::initState() {
  _grow = std::make_shared<tk::AnimationController>(*this, tk::Duration(0), TextLoupe::kShrink, 0.0, 0.0, 1.2);
  _x = tk::AnimationController::unbounded(*this);
  // The merged listenable is given raw pointers, so both controllers must live as long as it is in
  // use.
  _motion = tk::Listenable::merge({_grow.get(), _x.get()});
  _growIn();
  widget().controller->animationController = _grow;
  listen(widget().info.get());
}

void _TextLoupeState::listen(tk::ValueNotifier<LoupeInfo>* info) {
  // Leaving the old notifier first keeps a single listener; null only detaches. The old notifier
  // must still exist here, which the old widget's reference ensures during an update.
  if (_listened) _listened->removeListener(_infoListener);
  _listened = info;
  if (info) _infoListener = info->addListener([this] { _onInfoChanged(); });
}

void _TextLoupeState::didChangeDependencies() {
  // The first _follow waits for this call because it needs the screen width.
  _screenWidth = tk::MediaQuery::sizeOf(context()).width();
  _follow();
}

void _TextLoupeState::didUpdateWidget(const tk::Widget& oldBase) {
  const auto& old = static_cast<const TextLoupe&>(oldBase);
  if (old.info != widget().info) {
    listen(widget().info.get());
    _follow();
  }
}

void _TextLoupeState::dispose() {
  listen(nullptr);
  // Clears the link only if it is still this state's animation, so one set by another loupe is
  // left alone.
  if (widget().controller->animationController == _grow) widget().controller->animationController.reset();
}

void _TextLoupeState::_growIn() {
  // With mass 1, stiffness 70 and damping 10 the damping ratio is about 0.6, so a start from rest
  // at 0 overshoots to about 1.1. Starting at the current value and velocity avoids a jump when
  // shrinking is interrupted.
  _grow->animateWith(std::make_shared<tk::SpringSimulation>(tk::SpringDescription{1, 70, 10}, _grow->value(), 1.0, _grow->velocity()));
}

void _TextLoupeState::_follow() {
  // Keep the whole loupe on the screen horizontally.
  const double edge = TextLoupe::kEdge;
  const double gesture = widget().info->value().globalGesturePosition.x();
  // std::clamp needs its lower bound not to exceed the upper one, so a screen narrower than two
  // edges is handled apart. If kEdge were 50 on a 400 wide screen, a gesture at 20 would give 50
  // and one at 390 would give 350.
  const double target = _screenWidth < 2 * edge ? edge : std::clamp(gesture, edge, _screenWidth - edge);
  // The first target is taken at once, so the loupe does not slide in from 0. Later ones use the
  // spring, and an unchanged target does not restart it.
  if (!_target) {
    _x->setValue(target);
  } else if (target != *_target) {
    _x->animateWith(std::make_shared<tk::SpringSimulation>(tk::SpringDescription{1, 506, 37.8}, _x->value(), target, _x->velocity()));
  }
  _target = target;
}

void _TextLoupeState::_onInfoChanged() {
  if (!widget().controller->shown()) _growIn();
  _follow();
  // The caret may have moved while both animations rest, and then no tick would redraw the loupe.
  setState([] {});
}

QRectF _TextLoupeState::rect() const {
  // At t = 0 the result is the caret's own rectangle. Position uses the capped value: with the
  // caret centre at 100 and x() at 140, t = 0.5 centres the loupe at 120, while 1.1 leaves it at
  // 140 and only enlarges it.
  const double t = grow(), b = std::min(t, 1.0);
  const QRectF caret = widget().info->value().caretRect;
  const QPointF c = caret.center();
  // Unclamped: the spring's overshoot makes the loupe briefly larger.
  const QSizeF size(caret.width() + (TextLoupe::kSize.width() - caret.width()) * t,
                    caret.height() + (TextLoupe::kSize.height() - caret.height()) * t);
  const double left = c.x() + (x() - c.x()) * b - size.width() / 2;
  const double top = c.y() - TextLoupe::kLift * b - size.height() / 2;
  return QRectF(QPointF(left, top), size);
}

tk::WidgetRef _TextLoupeState::build(tk::BuildContext& context) {
  const ColorScheme scheme = BuildContextExtension::colorScheme(context);
  return tk::make<tk::AnimatedBuilder>(_motion, [this, scheme](tk::BuildContext&, const tk::WidgetRef&) -> tk::WidgetRef {
    const double t = grow(), b = std::min(t, 1.0);
    const QRectF r = rect();
    tk::BoxDecoration shadow;
    shadow.borderRadius = tk::BorderRadius::circular(1000);
    shadow.boxShadow = {tk::BoxShadow{QColor::fromRgba(0x0F000000), QPointF(), 12, 0}};
    QColor line = scheme.onSurface;
    line.setAlphaF(0.08f);
    shadow.border = tk::BorderSide{line, 1, -1};
    tk::BoxDecoration tint;
    tint.color = QColor::fromRgba(0x0AFFFFFF);
    auto magnifier = tk::make<tk::RawMagnifier>(tk::make<tk::DecoratedBox>(tint));
    // Matches the lift of the loupe's centre in rect, so the magnified spot stays at the caret's
    // height during growth.
    magnifier->focalPointOffset = QPointF(0, TextLoupe::kLift * b);
    magnifier->magnification = TextLoupe::kMagnification;
    magnifier->borderRadius = 1000;
    // The outline and shadow reach full opacity at half growth.
    auto decoration = tk::make<tk::Opacity>(std::min(2 * t, 1.0), tk::make<tk::DecoratedBox>(shadow, nullptr, tk::DecorationPosition::foreground));
    auto loupe = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{tk::Positioned::fill(magnifier), tk::Positioned::fill(decoration)});
    loupe->clipBehavior = tk::Clip::none;
    // The loupe lies over the text being touched and must not take the gesture itself.
    auto placed = tk::make<tk::Positioned>(tk::make<tk::IgnorePointer>(true, loupe));
    placed->left = r.left();
    placed->top = r.top();
    placed->width = std::max(r.width(), 0.0);
    placed->height = std::max(r.height(), 0.0);
    auto stack = tk::make<tk::Stack>(std::vector<tk::WidgetRef>{placed});
    stack->clipBehavior = tk::Clip::none;
    stack->fit = tk::StackFit::expand;
    return stack;
  });
}

const TextLoupeConfiguration& textLoupeConfiguration() {
  static const TextLoupeConfiguration configuration{
      true, [](tk::BuildContext& context, std::shared_ptr<LoupeController> controller,
               std::shared_ptr<tk::ValueNotifier<LoupeInfo>> info) -> tk::WidgetRef {
        // Returns no loupe on platforms without touch.
        if (!isTouchPlatform(Theme::of(context)->platform)) return nullptr;
        return tk::make<TextLoupe>(std::move(controller), std::move(info));
      }};
  return configuration;
}

}  // namespace tavik
