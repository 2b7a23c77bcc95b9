/*
 * Carries proxy states from the provider to the desktop, one step at a time. ProxyManagerState
 * hands each changed state to the `applySystemProxy` port, by default SystemProxyQueue::apply,
 * which queues a step that either sets the proxy or goes on to `_stop`. `_active` remembers that
 * there may be something to undo, and `_closed` turns waiting and later states into no-ops.
 */
#include "app/manager/proxy_manager.h"

#include "app/common/print.h"
#include "app/orvane_api/api/system.h"
#include "app/providers/proxy_view_state.h"

namespace ov {

SystemProxyQueue& SystemProxyQueue::instance() {
  static SystemProxyQueue queue(Operations{
      [](quint32 port, QList<QString> bypass, std::optional<QString> pac) {
        return startSystemProxy(port, std::move(bypass), std::move(pac));
      },
      [] { return stopSystemProxy(); },
  });
  return queue;
}

namespace {

const QString kUpdateFailed = QStringLiteral("update system proxy failed");

}  // namespace

QCoro::Task<void> SystemProxyQueue::apply(ProxyState state) {
  if (_closed) co_return;
  // Temporaries never sit in a co_await expression here (GCC 12 destroys them twice).
  auto step = _enqueue([this, state = std::move(state)]() { return _apply(state); });
  co_await std::move(step);
}

QCoro::Task<void> SystemProxyQueue::_enqueue(std::function<QCoro::Task<void>()> step) {
  auto queued = _queue.run([step = std::move(step)]() -> QCoro::Task<void> {
    // The failure ends here, so the scheduler sees every step finish normally and goes on to the
    // next.
    std::exception_ptr failure;
    try {
      co_await step();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) commonPrint().log(kUpdateFailed + QStringLiteral(": ") + compactError(failure), LogLevel::warning);
  });
  co_await std::move(queued);
}

QCoro::Task<void> SystemProxyQueue::_apply(ProxyState state) {
  // Queued before the close but not yet run: the exit's clear comes next.
  if (_closed) co_return;
  // A port outside 1 to 65535 counts as off: with 0 or 70000 the step clears an earlier proxy
  // instead of setting one, and the cast to quint32 below never sees a negative number.
  if (state.isStart && state.systemProxy && state.port > 0 && state.port <= 65535) {
    // Before the call: even a refused or failing set may have changed the desktop, and the
    // clear must undo it.
    _active = true;
    auto setting = _ops.set(quint32(state.port), state.bassDomain, state.pacScript);
    const bool ok = co_await std::move(setting);
    if (!ok) commonPrint().log(kUpdateFailed, LogLevel::warning);
    co_return;
  }
  co_await _stop();
}

QCoro::Task<void> SystemProxyQueue::_stop() {
  // Without a set by the app there is nothing to undo, so a proxy the user configured is left
  // alone.
  if (!_active) co_return;
  auto clearing = _ops.clear();
  const bool ok = co_await std::move(clearing);
  // Still active after a refusal: a later stop tries again.
  if (!ok) {
    commonPrint().log(kUpdateFailed, LogLevel::warning);
    co_return;
  }
  _active = false;
}

SharedFuture<void> SystemProxyQueue::close() {
  if (!_closing) {
    // Set before the step is queued, so `_apply` steps already waiting return early; `_stop` does
    // not look at this flag and still runs.
    _closed = true;
    _closing = share(_enqueue([this]() { return _stop(); }));
  }
  return *_closing;
}

std::unique_ptr<tk::StateBase> ProxyManager::createState() const { return std::make_unique<ProxyManagerState>(); }

void ProxyManagerState::initState() {
  listen(
      proxyStateProvider,
      [this](const std::optional<ProxyState>& previous, const ProxyState& next) {
        // The immediate first call has no previous state and is always passed on; later ones only
        // when the state differs.
        if (previous && *previous == next) return;
        auto apply = ports().applySystemProxy;
        if (!apply) return;
        [](std::function<QCoro::Task<void>(ProxyState)> apply, ProxyState state) -> QCoro::Task<void> {
          std::exception_ptr failure;
          auto applying = apply(std::move(state));
          try {
            co_await std::move(applying);
          } catch (...) {
            failure = std::current_exception();
          }
          if (failure) commonPrint().log(kUpdateFailed + QStringLiteral(": ") + compactError(failure), LogLevel::warning);
        }(apply, next);
      },
      {.fireImmediately = true});
}

}  // namespace ov
