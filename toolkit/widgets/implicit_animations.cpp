/*
 * Gives each implicitly animated widget a state whose forEachTween hands the widget's targets to
 * track and whose build uses the interpolated values. The base class owns the controller and
 * decides when to run it, so these states hold little beyond their tweens. Opacity differs from
 * the rest: it passes an animation to FadeTransition and does not rebuild on ticks, while the
 * others rebuild on each tick through AnimatedWidgetBaseState and read their values with valueOf.
 */
#include "toolkit/widgets/implicit_animations.h"

namespace tk {

namespace {

class AnimatedOpacityState final : public ImplicitlyAnimatedState<AnimatedOpacity> {
 public:
  void initState() override {
    // The base initState calls forEachTween, which dereferences _tween, so the tween must exist
    // first. The same call creates animation(), so drive has to come after it.
    _tween = std::make_shared<Tween<double>>();
    ImplicitlyAnimatedState::initState();
    _opacity = drive<double>(animation(), _tween);
  }
  void didUpdateWidget(const Widget& old) override {
    ImplicitlyAnimatedState::didUpdateWidget(old);
    // The base may have put in a new animation for a changed curve; the old _opacity would still
    // follow the previous one.
    _opacity = drive<double>(animation(), _tween);
  }
  void forEachTween() override { track(*_tween, widget().opacity); }
  WidgetRef build(BuildContext&) override { return make<FadeTransition>(_opacity, widget().child); }

 private:
  std::shared_ptr<Tween<double>> _tween;
  AnimationRef<double> _opacity;
};

class AnimatedPaddingState final : public AnimatedWidgetBaseState<AnimatedPadding> {
 public:
  void forEachTween() override { track(_padding, widget().padding); }
  WidgetRef build(BuildContext&) override {
    return make<Padding>(valueOf(_padding).clampedNonNegative(), widget().child);
  }

 private:
  Tween<EdgeInsets> _padding;
};

class AnimatedAlignState final : public AnimatedWidgetBaseState<AnimatedAlign> {
 public:
  void forEachTween() override { track(_alignment, widget().alignment); }
  WidgetRef build(BuildContext&) override { return make<Align>(valueOf(_alignment), widget().child); }

 private:
  Tween<Alignment> _alignment;
};

class AnimatedContainerState final : public AnimatedWidgetBaseState<AnimatedContainer> {
 public:
  // An unset property is not tracked and its tween may have no endpoints, so build must test the
  // same optionals before it calls valueOf.
  void forEachTween() override {
    const auto& w = widget();
    if (w.color) track(_color, *w.color);
    if (w.decoration) track(_decoration, *w.decoration);
    if (w.padding) track(_padding, *w.padding);
    if (w.margin) track(_margin, *w.margin);
    if (w.alignment) track(_alignment, *w.alignment);
    if (w.width) track(_width, *w.width);
    if (w.height) track(_height, *w.height);
  }
  WidgetRef build(BuildContext&) override {
    const auto& w = widget();
    auto c = make<Container>(w.child);
    if (w.color) c->color = valueOf(_color);
    if (w.decoration) c->decoration = valueOf(_decoration);
    if (w.padding) c->padding = valueOf(_padding).clampedNonNegative();
    if (w.margin) c->margin = valueOf(_margin).clampedNonNegative();
    if (w.alignment) c->alignment = valueOf(_alignment);
    // A curve that overshoots to 1.1 while the width goes from 100 to 0 yields -10, which is held
    // at 0.
    if (w.width) c->width = std::max(0.0, valueOf(_width));
    if (w.height) c->height = std::max(0.0, valueOf(_height));
    c->clipBehavior = w.clipBehavior;
    return c;
  }

 private:
  Tween<QColor> _color;
  Tween<BoxDecoration> _decoration;
  Tween<EdgeInsets> _padding, _margin;
  Tween<Alignment> _alignment;
  Tween<double> _width, _height;
};

class TweenAnimationBuilderState final : public AnimatedWidgetBaseState<TweenAnimationBuilder> {
 public:
  void initState() override {
    AnimatedWidgetBaseState::initState();
    // The first build runs from `begin` to `end`.
    if (widget().begin != widget().end) {
      // The base initState has already rested the tween at `end`. The widget's begin is read just
      // here, so a later widget with another begin but the same end starts no run.
      _value.begin = widget().begin;
      _value.end = widget().end;
      controller()->forward(0.0);
    }
  }
  void forEachTween() override { track(_value, widget().end); }
  WidgetRef build(BuildContext& c) override { return widget().builder(c, valueOf(_value), widget().child); }

 private:
  Tween<double> _value;
};

}  // namespace

std::unique_ptr<StateBase> AnimatedOpacity::createState() const { return std::make_unique<AnimatedOpacityState>(); }
std::unique_ptr<StateBase> AnimatedPadding::createState() const { return std::make_unique<AnimatedPaddingState>(); }
std::unique_ptr<StateBase> AnimatedAlign::createState() const { return std::make_unique<AnimatedAlignState>(); }
std::unique_ptr<StateBase> AnimatedContainer::createState() const { return std::make_unique<AnimatedContainerState>(); }
std::unique_ptr<StateBase> TweenAnimationBuilder::createState() const {
  return std::make_unique<TweenAnimationBuilderState>();
}

}  // namespace tk
