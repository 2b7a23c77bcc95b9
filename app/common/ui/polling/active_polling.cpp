/*
 * Ties a PollLoop to the life of a view state. Attaching creates the loop and an app lifecycle
 * observer, dependency changes feed it the page's activity, and detaching ends both. The loop is
 * synced after a frame, not during the build that caused the change. The tick state at the end is
 * a small user whose poll only raises a counter and rebuilds.
 */
#include "app/common/ui/polling/active_polling.h"

#include "app/tavik_ui/goo/page_activity.h"
#include "toolkit/scheduler/scheduler.h"
#include "toolkit/widgets/ticker_mode.h"

#include <cxxabi.h>

#include <cstdlib>

namespace ov {

QString _ActivePolling::className(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, so it is released with free. If it fails, the raw
  // type name is used below.
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   &std::free);
  const QString full = QString::fromLatin1(status == 0 && name ? name.get() : type.name());
  // Keeps what follows the last "::", so "ov::Foo" gives "Foo".
  const qsizetype at = full.lastIndexOf(QStringLiteral("::"));
  return at < 0 ? full : full.mid(at + 2);
}

void _ActivePolling::attachPolling(tk::StateBase& state, PollLoop::Hooks hooks) {
  _loop = std::make_unique<PollLoop>(std::move(hooks));
  // No state reported yet reads as resumed.
  _loop->initResumed(tk::appLifecycleState() == tk::AppLifecycleState::resumed);
  _lifecycle = tk::addAppLifecycleObserver([this](tk::AppLifecycleState lifecycle) {
    if (_loop) _loop->setResumed(lifecycle == tk::AppLifecycleState::resumed);
  });
  syncAfterFrame(state);
}

void _ActivePolling::pagePollingChanged(tk::StateBase& state) {
  if (!_loop) return;
  tk::BuildContext& context = state.context();
  bool active = tavik::PageActivityScope::isActiveOf(context);
  // TickerMode is read before the && so that its dependency is registered on an inactive page too;
  // with the operands swapped, the read would be skipped.
  active = tk::TickerMode::of(context) && active;
  if (_loop->setActive(active)) syncAfterFrame(state);
}

void _ActivePolling::syncAfterFrame(tk::StateBase& state) {
  tk::Scheduler::instance().addPostFrameCallback([this, &state, token = _guard.token()](tk::Duration) {
    // The callback can run after the state is gone, so the token is tested before anything reached
    // through `this` or `state`.
    if (!token.alive() || !state.mounted() || !_loop) return;
    _loop->syncPolling();
  });
  // A post-frame callback needs a frame to follow, and an idle app might not draw one by itself.
  tk::Scheduler::instance().scheduleFrame();
}

void _ActivePolling::detachPolling() {
  if (_lifecycle) tk::removeAppLifecycleObserver(_lifecycle);
  _lifecycle = 0;
  _guard.close();
  if (_loop) _loop->dispose();
}

namespace {

class _TickBuilderState final : public ActivePollingMixin<tk::State<TickBuilder>> {
 public:
  QCoro::Task<void> poll(PollLoop::IsCurrent) override {
    setState([this] { ++_tick; });
    co_return;
  }
  std::chrono::milliseconds pollInterval() const override { return widget().interval; }
  Clock* pollClock() const override { return widget().clock; }
  bool firstPollAtOnce() const override { return false; }
  void onResumedToPoll() override { setState([this] { ++_tick; }); }
  tk::WidgetRef build(tk::BuildContext& context) override { return widget().builder(context, _tick); }

 private:
  int _tick = 0;
};

}  // namespace

std::unique_ptr<tk::StateBase> TickBuilder::createState() const { return std::make_unique<_TickBuilderState>(); }

}  // namespace ov
