#pragma once
#include "toolkit/animation/animation_controller.h"
#include "toolkit/animation/tween.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/builders.h"

namespace tk {

// Widgets driven by an animation without rebuilding their parent.
WidgetRef ScaleTransition(AnimationRef<double> scale, WidgetRef child, Alignment alignment = Alignment::center());
// Offsets the child by a fraction of its own size.
WidgetRef SlideTransition(AnimationRef<QPointF> position, WidgetRef child);
// Reveals the child along an axis by the animation's value (0 collapsed, 1 full size).
WidgetRef SizeTransition(AnimationRef<double> sizeFactor, WidgetRef child, Axis axis = Axis::vertical,
                         double axisAlignment = 0.0);

// Cross-fades from the old child to a new one when the child's type or key changes.
class AnimatedSwitcher final : public StatefulWidget {
 public:
  using TransitionBuilder = std::function<WidgetRef(WidgetRef child, AnimationRef<double> animation)>;
  using LayoutBuilder = std::function<WidgetRef(WidgetRef current, std::vector<WidgetRef> previous)>;
  AnimatedSwitcher(WidgetRef child, Duration duration, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), child(std::move(child)), duration(duration) {}
  WidgetRef child;
  Duration duration;
  std::optional<Duration> reverseDuration;
  CurveRef switchInCurve = Curves::linear;
  CurveRef switchOutCurve = Curves::linear;
  TransitionBuilder transitionBuilder;  // default: fade
  LayoutBuilder layoutBuilder;          // default: centred stack, newest on top
  std::unique_ptr<StateBase> createState() const override;
};

// Animates its own size to follow its child's size.
class AnimatedSize final : public StatefulWidget {
 public:
  AnimatedSize(WidgetRef child, Duration duration, CurveRef curve = nullptr, KeyRef key = nullptr)
      : StatefulWidget(std::move(key)), child(std::move(child)), duration(duration), curve(curve ? std::move(curve) : Curves::linear) {}
  WidgetRef child;
  Duration duration;
  CurveRef curve;
  Alignment alignment = Alignment::center();
  Clip clipBehavior = Clip::hardEdge;
  std::unique_ptr<StateBase> createState() const override;
};

}  // namespace tk
