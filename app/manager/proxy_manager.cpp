#include "app/manager/proxy_manager.h"

#include "app/common/exception.h"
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

QCoro::Task<void> SystemProxyQueue::apply(ProxyState state) {
  if (_closed) co_return;
  // Temporaries never sit in a co_await expression here (GCC 12 destroys them twice).
  auto step = _queue.run([this, state = std::move(state)]() { return _apply(state); });
  co_await std::move(step);
}

QCoro::Task<void> SystemProxyQueue::_apply(ProxyState state) {
  // A change queued before the close still runs; one after it never reaches here.
  if (state.isStart && state.systemProxy && state.port > 0 && state.port <= 65535) {
    auto setting = _ops.set(quint32(state.port), state.bassDomain, state.pacScript);
    const bool ok = co_await std::move(setting);
    // Even a partial set may have changed the desktop: the clear must undo it.
    _set = true;
    if (!ok) throw MessageException(QStringLiteral("the system proxy could not be set"));
    co_return;
  }
  co_await _clear();
}

QCoro::Task<void> SystemProxyQueue::_clear() {
  if (!_set) co_return;
  auto clearing = _ops.clear();
  const bool ok = co_await std::move(clearing);
  if (!ok) throw MessageException(QStringLiteral("the system proxy could not be cleared"));
  _set = false;
}

SharedFuture<void> SystemProxyQueue::close() {
  if (!_closing) {
    _closed = true;
    _closing = share(_queue.run([this]() { return _clear(); }));
  }
  return *_closing;
}

std::unique_ptr<tk::StateBase> ProxyManager::createState() const { return std::make_unique<ProxyManagerState>(); }

void ProxyManagerState::initState() {
  listen(
      proxyStateProvider,
      [this](const std::optional<ProxyState>& previous, const ProxyState& next) {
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
          if (failure) commonPrint().log(QStringLiteral("System proxy change failed: ") + compactError(failure), LogLevel::warning);
        }(apply, next);
      },
      {.fireImmediately = true});
}

}  // namespace ov
