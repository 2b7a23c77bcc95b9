#pragma once
#include "toolkit/animation/animation_controller.h"
#include "toolkit/painting/geometry.h"
#include "toolkit/widgets/component.h"

namespace tavik {

// How a shown or hidden child moves: the axis its box grows along, the edge that stays put and
// where its slide starts (a fraction of its own size).
struct _VisibilityMotionData {
  tk::Axis axis;
  tk::AlignmentDirectional alignment;
  QPointF offset;
};

enum class _VisibilityMotion {
  sidebar,           // the side navigation: grows in width from the start edge, sliding in from it
  bottomNavigation,  // the bottom bar: grows in height from the bottom, sliding up
};

const _VisibilityMotionData& visibilityMotionData(_VisibilityMotion motion);

// Shows and hides one child by growing its box along the motion's axis while the child fades in
// and slides into place (300 ms each way, fixed). Hidden, it takes no space and the child leaves
// the tree; from the moment `visible` turns false it takes no pointer input, focus or semantics.
class AnimatedVisibility final : public tk::StatefulWidget {
 public:
  AnimatedVisibility(bool visible, _VisibilityMotion motion, tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), visible(visible), motion(motion), child(std::move(child)) {}
  bool visible;
  _VisibilityMotion motion;
  tk::WidgetRef child;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class _AnimatedVisibilityState final : public tk::State<AnimatedVisibility> {
 public:
  void initState() override;
  void didUpdateWidget(const tk::Widget& oldWidget) override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  const tk::AnimationControllerRef& controller() const { return _controller; }
  double value() const { return _animation->value(); }
  bool includesChild() const { return _includeChild; }
  const tk::WidgetRef& presentedChild() const { return _presentedChild; }

 private:
  void handleAnimationStatus(tk::AnimationStatus status);
  tk::AnimationControllerRef _controller;
  tk::AnimationRef<double> _animation;
  tk::WidgetRef _presentedChild;
  bool _includeChild = false;
  tk::ListenerId _statusListener = 0;
};

}  // namespace tavik
