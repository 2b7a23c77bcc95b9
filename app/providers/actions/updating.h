#pragma once

// The watchdog of "updating" marks: a key of scope `core` is normally cleared by the core's
// report that its work ended; when that report never comes, the mark would spin for ever. While
// any key is marked, a sweep every 30 seconds ages the `core` keys it sees and drops those that
// have been seen for 180 seconds. The core manager reads the action when it starts, which
// creates it; from then on it works by itself.

#include <QHash>
#include <QString>
#include <chrono>

#include "app/common/clock.h"
#include "app/providers/actions/action.h"

namespace ov {

class UpdatingAction final : public Action {
 public:
  static constexpr std::chrono::milliseconds kSweepInterval{30'000};
  static constexpr std::chrono::milliseconds kStaleAfter{180'000};

  explicit UpdatingAction(Ref& ref);
  ~UpdatingAction() override;

  // One watchdog pass (the timer's tick).
  void _sweep();
  bool isSweeping() const { return _timer.isActive(); }

 private:
  void _onKeysChanged();
  void _armTick();
  void _cancelSweep();

  TimerHandle _timer;
  // How long each `core` key has been seen updating by the sweeps.
  QHash<QString, std::chrono::milliseconds> _seen;
};

extern const ActionProvider<UpdatingAction> updatingActionProvider;

}  // namespace ov
