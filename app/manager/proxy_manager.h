#pragma once

// Keeps the system proxy in step with the proxy state: every change of the state goes, in
// order, to the process-wide system-proxy queue, which sets the desktop's proxy to the mixed
// port while the proxy runs with the system-proxy setting on, and clears it otherwise when the
// app had set it. The exit closes the queue: changes still waiting are dropped and the last
// step clears what the app set; disposing the layer does not.

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "app/common/future.h"
#include "app/manager/manager_layer.h"
#include "app/models/state.h"
#include "app/providers/actions/background_tasks.h"

namespace ov {

class SystemProxyQueue final {
 public:
  struct Operations {
    // Sets the desktop's proxy to 127.0.0.1:port; false when a step failed.
    std::function<QCoro::Task<bool>(quint32 port, QList<QString> bypass, std::optional<QString> pacScript)> set;
    // Turns the desktop's proxy off; false when a step failed.
    std::function<QCoro::Task<bool>()> clear;
  };

  // The process-wide queue over the native library's system-proxy operations.
  static SystemProxyQueue& instance();
  explicit SystemProxyQueue(Operations operations) : _ops(std::move(operations)) {}

  // Queues `state`; completes when its own step has run. A refusal of the desktop or a failing
  // step is logged and never stops the queue. Ignored after `close`.
  QCoro::Task<void> apply(ProxyState state);
  // Marks the queue closed at once (changes still waiting do nothing) and queues the clear of
  // a proxy the app set. Every call answers the same run.
  SharedFuture<void> close();

  // Whether the app asked the desktop to use its proxy and no clear has succeeded since.
  bool isActive() const { return _active; }

 private:
  // Runs `step` in its turn; its failure is logged, never passed on.
  QCoro::Task<void> _enqueue(std::function<QCoro::Task<void>()> step);
  QCoro::Task<void> _apply(ProxyState state);
  QCoro::Task<void> _stop();

  Operations _ops;
  SerialTaskScheduler _queue;
  bool _active = false;
  bool _closed = false;
  std::optional<SharedFuture<void>> _closing;
};

class ProxyManager final : public ManagerWidget {
 public:
  using ManagerWidget::ManagerWidget;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class ProxyManagerState final : public ManagerState {
 public:
  void initState() override;
};

}  // namespace ov
