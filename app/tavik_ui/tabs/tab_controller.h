#pragma once
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/animation/animation_controller.h"
#include "toolkit/foundation/listenable.h"

#include <memory>

namespace tavik {

// The selected tab of a set of tabs and a continuous tab position (the index at rest,
// fractional while moving) that tab strips and pages follow.
class TabController final : public tk::ChangeNotifier {
 public:
  TabController(int initialIndex, int length, tk::TickerProvider& vsync);
  ~TabController() override;

  // None once disposed.
  const std::shared_ptr<tk::AnimationController>& animation() const { return _animation; }
  int length() const { return _length; }
  int index() const { return _index; }
  int previousIndex() const { return _previousIndex; }
  bool indexIsChanging() const { return _changing != 0; }
  // The position relative to the selected tab.
  double offset() const;
  void setOffset(double value);

  // Moves to `value` over 300 ms on the ease curve.
  void animateTo(int value);
  // Moves to `value` at once.
  void setIndex(int value);
  void dispose();

  static constexpr tk::Duration kAnimationDuration = tk::Duration(300'000);

 private:
  void _changeIndex(int value, std::optional<tk::Duration> duration = std::nullopt, tk::CurveRef curve = nullptr);

  std::shared_ptr<tk::AnimationController> _animation;
  int _length;
  int _index;
  int _previousIndex;
  int _changing = 0;
  // Lets a run that settles after disposal see that the controller is gone.
  ViewGuard _guard;
};

}  // namespace tavik
