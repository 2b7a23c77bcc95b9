/*
 * Animates a widget's properties by comparing the targets of each rebuild with those held in the
 * state's tweens. One controller per state drives them: initState creates it and rests the tweens
 * at their targets, and didUpdateWidget lets track retarget them and restarts the controller if a
 * target changed. Since the base initState calls the virtual forEachTween, whatever a subclass
 * dereferences there has to exist before it calls the base. The widget classes hold configuration
 * and create the matching states.
 */
#pragma once
#include "toolkit/animation/animation_controller.h"
#include "toolkit/animation/tween.h"
#include "toolkit/painting/decoration.h"
#include "toolkit/widgets/basic.h"

namespace tk {

// A widget that animates to its new property values over `duration` when rebuilt with them.
class ImplicitlyAnimatedWidget : public StatefulWidget {
 public:
  // A null curve becomes linear, so the states use `curve` without a check.
  explicit ImplicitlyAnimatedWidget(Duration duration, CurveRef curve = nullptr, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), duration(duration), curve(curve ? std::move(curve) : Curves::linear) {}
  Duration duration;
  CurveRef curve;
  std::function<void()> onEnd;
};

// The state of an implicit animation. Subclasses list their tweens in forEachTween by calling
// track(tween, target): on creation the tween rests at the target; on an update with a new
// target it runs from the value shown now to the new one.
template <class W>
class ImplicitlyAnimatedState : public State<W> {
 public:
  void initState() override {
    _controller = std::make_shared<AnimationController>(*this, this->widget().duration);
    _animation = curved(_controller, this->widget().curve);
    _controller->addStatusListener([this](AnimationStatus s) {
      // The callback is looked up on completion, so the onEnd of a rebuilt widget replaces the
      // earlier one even during a run.
      if (s == AnimationStatus::completed && this->widget().onEnd) this->widget().onEnd();
    });
    // While this is set, track makes begin and end equal to the target and leaves _changed alone,
    // so nothing runs on creation.
    _initial = true;
    forEachTween();
    _initial = false;
  }
  void didUpdateWidget(const Widget& oldWidget) override {
    const auto& old = static_cast<const W&>(oldWidget);
    // This replaces the animation object, so a subclass that derived another animation from it has
    // to derive that again after this call.
    if (old.curve != this->widget().curve) _animation = curved(_controller, this->widget().curve);
    _controller->duration = this->widget().duration;
    _changed = false;
    forEachTween();
    if (_changed) _controller->forward(0.0);
  }
  void dispose() override { _controller->stop(); }

 protected:
  virtual void forEachTween() = 0;
  template <class T>
  void track(Tween<T>& tween, const T& target) {
    // The second test covers a tween that gets its first target on an update: it has no earlier
    // value to start from, so it shows the target at once.
    if (_initial || !tween.end) {
      tween.begin = target;
      tween.end = target;
      return;
    }
    if (*tween.end == target) return;
    // Must come before `end` is assigned, because transform reads the old end. With a linear
    // curve, a run from 0 to 1 caught at 0.25 and sent to 0.5 gets begin 0.25 and end 0.5.
    tween.begin = tween.transform(_animation->value());
    tween.end = target;
    _changed = true;
  }
  template <class T>
  T valueOf(const Tween<T>& tween) const { return tween.transform(_animation->value()); }
  const AnimationControllerRef& controller() const { return _controller; }
  const AnimationRef<double>& animation() const { return _animation; }

 private:
  AnimationControllerRef _controller;
  AnimationRef<double> _animation;
  bool _initial = false;
  // Set by track when a target moved; didUpdateWidget clears it before forEachTween and tests it
  // afterwards.
  bool _changed = false;
};

// Implicit animations that rebuild on every tick.
template <class W>
class AnimatedWidgetBaseState : public ImplicitlyAnimatedState<W> {
 public:
  void initState() override {
    ImplicitlyAnimatedState<W>::initState();
    // Has to follow the base call, which creates the controller. A state that can hand animation()
    // to its child avoids these rebuilds by deriving from ImplicitlyAnimatedState directly.
    this->controller()->addListener([this] { this->setState(); });
  }
};

class AnimatedOpacity final : public ImplicitlyAnimatedWidget {
 public:
  AnimatedOpacity(double opacity, WidgetRef child, Duration duration, CurveRef curve = nullptr, KeyRef key = nullptr)
      : ImplicitlyAnimatedWidget(duration, std::move(curve), std::move(key)), opacity(opacity), child(std::move(child)) {}
  double opacity;
  WidgetRef child;
  std::unique_ptr<StateBase> createState() const override;
};

class AnimatedPadding final : public ImplicitlyAnimatedWidget {
 public:
  AnimatedPadding(EdgeInsets padding, WidgetRef child, Duration duration, CurveRef curve = nullptr)
      : ImplicitlyAnimatedWidget(duration, std::move(curve)), padding(padding), child(std::move(child)) {}
  EdgeInsets padding;
  WidgetRef child;
  std::unique_ptr<StateBase> createState() const override;
};

class AnimatedAlign final : public ImplicitlyAnimatedWidget {
 public:
  AnimatedAlign(Alignment alignment, WidgetRef child, Duration duration, CurveRef curve = nullptr)
      : ImplicitlyAnimatedWidget(duration, std::move(curve)), alignment(alignment), child(std::move(child)) {}
  Alignment alignment;
  WidgetRef child;
  std::unique_ptr<StateBase> createState() const override;
};

// Animates colour, decoration, padding, margin, alignment and size.
class AnimatedContainer final : public ImplicitlyAnimatedWidget {
 public:
  AnimatedContainer(WidgetRef child, Duration duration, CurveRef curve = nullptr, KeyRef key = nullptr)
      : ImplicitlyAnimatedWidget(duration, std::move(curve), std::move(key)), child(std::move(child)) {}
  WidgetRef child;
  // An empty optional leaves that property of the built Container unassigned; clearing one that
  // was set drops it at once, without a run.
  std::optional<QColor> color;
  std::optional<BoxDecoration> decoration;
  std::optional<EdgeInsets> padding, margin;
  std::optional<Alignment> alignment;
  std::optional<double> width, height;
  Clip clipBehavior = Clip::none;
  std::unique_ptr<StateBase> createState() const override;
};

// Animates a double to `end` and builds with the current value.
class TweenAnimationBuilder final : public ImplicitlyAnimatedWidget {
 public:
  using Builder = std::function<WidgetRef(BuildContext&, double value, const WidgetRef& child)>;
  TweenAnimationBuilder(double begin, double end, Duration duration, Builder builder, CurveRef curve = nullptr,
                        WidgetRef child = nullptr)
      : ImplicitlyAnimatedWidget(duration, std::move(curve)), begin(begin), end(end), builder(std::move(builder)), child(std::move(child)) {}
  double begin, end;
  Builder builder;
  WidgetRef child;
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace tk
