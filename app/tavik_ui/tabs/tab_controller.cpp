/*
 * Holds the selected index beside an animated position that runs towards it. Index changes go
 * through _changeIndex, which updates both and notifies the controller's listeners, while
 * setOffset moves the position alone.
 */
#include "app/tavik_ui/tabs/tab_controller.h"

#include "toolkit/animation/curves.h"

namespace tavik {

TabController::TabController(int initialIndex, int length, tk::TickerProvider& vsync)
    : _animation(tk::AnimationController::unbounded(vsync, initialIndex)), _length(length), _index(initialIndex),
      _previousIndex(initialIndex) {}

TabController::~TabController() { _guard.close(); }

// At index 2 and position 2.25 this is 0.25. Right after animateTo from 0 to 3 it is -3, as the
// index changes first.
double TabController::offset() const { return _animation ? _animation->value() - _index : 0.0; }

void TabController::setOffset(double value) {
  if (!_animation || value == offset()) return;
  _animation->setValue(value + _index);
}

void TabController::animateTo(int value) { _changeIndex(value, kAnimationDuration, tk::Curves::ease); }

void TabController::setIndex(int value) { _changeIndex(value); }

void TabController::_changeIndex(int value, std::optional<tk::Duration> duration, tk::CurveRef curve) {
  if (value == _index || _length < 2 || !_animation) return;
  _previousIndex = _index;
  _index = value;
  if (!duration || *duration < tk::Duration(1)) {
    // Raised around setValue so that the animation's listeners see a changing index during the
    // call.
    ++_changing;
    _animation->setValue(value);
    --_changing;
    notifyListeners();
    return;
  }
  // A count, not a flag: a new run may start before an earlier one has settled. Listeners hear of
  // the start and of the end.
  ++_changing;
  notifyListeners();
  const ViewGuard::Token alive = _guard.token();
  _animation->animateTo(value, duration, std::move(curve)).whenCompleteOrCancel([this, alive](bool) {
    if (!alive || !_animation) return;
    --_changing;
    notifyListeners();
  });
}

void TabController::dispose() {
  // Forgotten before it stops, so the cancelled run tells no one.
  const std::shared_ptr<tk::AnimationController> animation = std::move(_animation);
  if (animation) animation->stop();
}

}  // namespace tavik
