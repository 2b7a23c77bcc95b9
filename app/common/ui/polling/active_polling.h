#pragma once

// Polling mixed into a view state: polls run only while the state is mounted, the app is
// resumed and the enclosing page is active with animations on (see PollLoop). A state supplies
// poll(), and may give another pollInterval() or narrow ownCanPoll().

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <typeinfo>

#include "app/common/clock.h"
#include "app/common/polling/poll_loop.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/app_lifecycle.h"
#include "toolkit/widgets/component.h"

namespace ov {

// The parts of the mixin that do not depend on the state's type.
class _ActivePolling {
 public:
  bool canPoll() const { return _loop && _loop->canPoll(); }
  void startPolling() { if (_loop) _loop->startPolling(); }
  void stopPolling() { if (_loop) _loop->stopPolling(); }
  void restartPolling() { if (_loop) _loop->restartPolling(); }
  const PollLoop* pollLoop() const { return _loop.get(); }

 protected:
  // The unqualified name of a class, for the " poll error: " line.
  static QString className(const std::type_info& type);
  // `firstAtOnce` false: a ticker, first poll one interval after the start.
  void attachPolling(tk::StateBase& state, PollLoop::Hooks hooks);
  // The page's activity and animations, read with a dependency on both.
  void pagePollingChanged(tk::StateBase& state);
  void detachPolling();
  // After the next frame, when the state is still mounted, start or stop by canPoll.
  void syncAfterFrame(tk::StateBase& state);

 private:
  std::unique_ptr<PollLoop> _loop;
  tk::ListenerId _lifecycle = 0;
  tavik::ViewGuard _guard;
};

template <class Base>
class ActivePollingMixin : public Base, public _ActivePolling {
 public:
  virtual QCoro::Task<void> poll(PollLoop::IsCurrent isCurrent) = 0;
  virtual std::chrono::milliseconds pollInterval() const { return std::chrono::milliseconds(1000); }
  // A narrower condition of the state, beside mounted, resumed and active.
  virtual bool ownCanPoll() const { return true; }
  // The clock of the timers; none: the app clock.
  virtual Clock* pollClock() const { return nullptr; }
  virtual bool firstPollAtOnce() const { return true; }
  virtual void onResumedToPoll() {}

  void initState() override {
    Base::initState();
    PollLoop::Hooks hooks;
    hooks.poll = [this](PollLoop::IsCurrent isCurrent) { return poll(std::move(isCurrent)); };
    hooks.interval = [this] { return pollInterval(); };
    hooks.ownerAllows = [this] { return this->mounted() && ownCanPoll(); };
    hooks.name = className(typeid(*this));
    hooks.firstPollAtOnce = firstPollAtOnce();
    hooks.onResumedToPoll = [this] { onResumedToPoll(); };
    hooks.clock = pollClock();
    attachPolling(*this, std::move(hooks));
  }
  void didChangeDependencies() override {
    Base::didChangeDependencies();
    pagePollingChanged(*this);
  }
  void dispose() override {
    detachPolling();
    Base::dispose();
  }
};

// Builds builder(context, tick); the tick rises by one every interval while its page is active,
// animations are on and the app is resumed, and at once when the app comes back.
class TickBuilder final : public tk::StatefulWidget {
 public:
  using Builder = std::function<tk::WidgetRef(tk::BuildContext&, int tick)>;
  TickBuilder(std::chrono::milliseconds interval, Builder builder, tk::KeyRef key = nullptr)
      : tk::StatefulWidget(std::move(key)), interval(interval), builder(std::move(builder)) {}
  std::chrono::milliseconds interval;
  Builder builder;
  Clock* clock = nullptr;  // none: the app clock
  std::unique_ptr<tk::StateBase> createState() const override;
};

}  // namespace ov
