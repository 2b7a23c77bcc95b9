#include "app/features/connection/connection_poller.h"

#include "app/common/print.h"
#include "app/core/core_handler_interface.h"
#include "app/core/core_method.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"

namespace ov {

ConnectionPoller::ConnectionPoller() : _state(std::make_shared<State>()) {}

QCoro::Task<void> ConnectionPoller::read(ProviderContainer& container, std::function<bool()> isCurrent) {
  const std::shared_ptr<State> state = _state;
  const qint64 n = ++state->issued;
  try {
    const ConnectionLog log = container.read(requestsProvider);
    if (!state->entries || !state->entries->sharesStoreWith(log)) {
      state->samples = TrackerSamples::empty();
      state->entries = log;
    }
    const ConnectionLog entries = *state->entries;
    const TrackerSamples samples = state->samples;
    const QList<qint32> generations = log.slotGenerations();
    const DateTime time = DateTime::now();
    TrackerPollBatch batch;
    if (container.read(coreStatusProvider) == CoreStatus::connected) {
      const std::shared_ptr<CoreHandlerInterface> core = container.read(coreHandlerProvider);
      // Named, not temporaries inside the co_await: GCC 12 destroys such temporaries twice.
      auto model = pollAfter(samples, generations);
      auto call = core->getConnectionsWith(std::move(model));
      batch = co_await call;
    } else {
      batch = pollTrackerInfos({}, samples, time, generations);
    }
    if (n < state->applied || !isCurrent()) co_return;
    if (container.notifier(requestsProvider).poll(batch, entries, time)) {
      state->applied = n;
      state->samples = batch.samples;
    }
  } catch (const std::exception&) {
    const std::exception_ptr error = std::current_exception();
    commonPrint().log(QStringLiteral("updateConnections error: ") + compactError(error), coreFailureLogLevel(error));
  }
}

ConnectionsPolling::ConnectionsPolling(Hooks hooks) : _state(std::make_shared<State>()) {
  _state->hooks = std::move(hooks);
}

void ConnectionsPolling::State::setCount(qint64 value) {
  if (count == value) return;
  count = value;
  hooks.changed();
}

std::chrono::milliseconds ConnectionsPolling::pollInterval() const {
  return std::chrono::milliseconds(_state->hooks.readsList() ? 1000 : 2000);
}

QCoro::Task<void> ConnectionsPolling::poll(ProviderContainer& container, std::function<bool()> isCurrent) {
  const std::shared_ptr<State> state = _state;
  if (container.read(coreStatusProvider) != CoreStatus::connected) {
    state->setCount(0);
    if (!state->latest.isEmpty() && isCurrent()) {
      state->hooks.whenSettled([weak = std::weak_ptr<State>(state)] {
        const std::shared_ptr<State> s = weak.lock();
        if (!s) return;
        s->latest.clear();
        s->tcp = s->other = 0;
        s->hooks.changed();
      });
    }
    co_return;
  }
  try {
    const std::shared_ptr<CoreHandlerInterface> core = container.read(coreHandlerProvider);
    if (state->hooks.readsList()) {
      const ConnectionLog entries = container.read(requestsProvider);
      const DateTime time = DateTime::now();
      auto asReceived = [](const QList<TrackerInfo>& received) { return received; };
      auto call = core->getConnectionsWith(asReceived);
      const QList<TrackerInfo> list = co_await call;
      if (!isCurrent()) co_return;
      if (!container.notifier(requestsProvider).sync(list, entries, time)) co_return;
      state->setCount(list.size());
      const QList<TrackerInfo> all = container.read(requestsProvider).list();
      QList<TrackerInfo> open;
      qint64 tcp = 0;
      for (qsizetype i = all.size() - 1; i >= 0; --i) {
        if (all[i].closedAt) continue;
        if (all[i].metadata.network.toLower() == u"tcp") ++tcp;
        open.append(all[i]);
      }
      state->hooks.whenSettled([weak = std::weak_ptr<State>(state), open, tcp] {
        const std::shared_ptr<State> s = weak.lock();
        // Nothing open before or now: the card stays as drawn (an idle dashboard draws no frame).
        if (!s || (open.isEmpty() && s->latest.isEmpty())) return;
        s->latest = open;
        s->tcp = tcp;
        s->other = open.size() - tcp;
        s->hooks.changed();
      });
    } else {
      auto call = core->getConnectionCount();
      const qint64 count = co_await call;
      if (isCurrent()) state->setCount(count);
    }
  } catch (const std::exception&) {
    const std::exception_ptr error = std::current_exception();
    commonPrint().log(QStringLiteral("dashboard connections error: ") + compactError(error),
                      coreFailureLogLevel(error));
  }
}

QCoro::Task<void> pollRequestsView(ConnectionPoller& poller, ProviderContainer& container,
                                   std::function<bool()> mounted, std::function<QCoro::Task<void>()> readHttp) {
  QCoro::Task<void> connections = poller.read(container, mounted);
  if (readHttp) {
    QCoro::Task<void> http = readHttp();
    co_await connections;
    co_await http;
  } else {
    co_await connections;
  }
}

}  // namespace ov
