#pragma once

// The one-second clock that running lifetimes read. It ticks only while someone listens, its
// subtree is on screen (page active, animations on) and the app is in the foreground; a tick
// reaches the listeners through a staggered notifier, at most four rebuilds a frame. Whenever it
// starts (a first listener, the page active again, the app back) it notifies at once so paused
// texts catch up without waiting a second.

#include <QCoro/QCoroTask>

#include <memory>

#include "app/common/ui/staggered_notifier.h"
#include "app/common/ui/polling/active_polling.h"
#include "toolkit/widgets/component.h"

namespace ov {

class _SecondClock {
 public:
  using Id = StaggeredNotifier::Id;
  virtual ~_SecondClock() = default;
  Id addListener(StaggeredNotifier::Callback listener);
  void removeListener(Id id);
  // Whether the one-second timer exists.
  virtual bool running() const = 0;

 protected:
  // Start or stop the timer by whether it may run.
  virtual void sync() = 0;
  StaggeredNotifier _listeners;
};

class TrackerClock final : public tk::StatefulWidget {
 public:
  explicit TrackerClock(tk::WidgetRef child, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), child(std::move(child)) {}
  tk::WidgetRef child;
  Clock* clock = nullptr;  // none: the app clock
  std::unique_ptr<tk::StateBase> createState() const override;

  // The nearest clock, or none; the lookup adds no dependency (the clock never rebuilds anyone).
  static _SecondClock* of(const tk::BuildContext& context);
};

}  // namespace ov
