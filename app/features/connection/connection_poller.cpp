#include "app/features/connection/connection_poller.h"

#include "app/common/print.h"
#include "app/core/core_handler_interface.h"
#include "app/core/core_method.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"

namespace ov {

ConnectionPoller::ConnectionPoller(PollSpeeds speeds, QString errorPrefix) : _state(std::make_shared<State>()) {
  _state->speeds = speeds;
  _state->errorPrefix = std::move(errorPrefix);
}

QCoro::Task<void> ConnectionPoller::read(ProviderContainer& container, std::function<bool()> isCurrent) {
  const std::shared_ptr<State> state = _state;
  const qint64 n = ++state->issued;
  try {
    const ConnectionLog log = container.read(requestsProvider);
    if (!state->entries || !state->entries->sharesStoreWith(log)) {
      // A new reader (a page just opened) starts from the shapes of the log's last poll, whoever
      // polled: the speeds start afresh, as from nothing, but what did not change since is read
      // by its counters alone.
      state->samples = log.lastPollShapes();
      state->pollCount = log.pollCount();
      state->entries = log;
    }
    const ConnectionLog entries = *state->entries;
    const TrackerSamples samples = state->samples;
    // The samples' shapes are those this poller last merged; after another reader's merge the
    // log may hold others, so no slot counts as known and every connection is read whole (the
    // speeds still run on from the samples).
    const QList<qint32> generations = log.pollCount() == state->pollCount ? log.slotGenerations() : QList<qint32>();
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
    if (container.notifier(requestsProvider).poll(batch, entries, time, state->speeds)) {
      state->applied = n;
      state->samples = batch.samples;
      state->pollCount = container.read(requestsProvider).pollCount();
    }
  } catch (const std::exception&) {
    const std::exception_ptr error = std::current_exception();
    commonPrint().log(state->errorPrefix + compactError(error), coreFailureLogLevel(error));
  }
}

TrackerInfo OpenConnection::info() const {
  TrackerInfo out = *body;
  out.upload = upload;
  out.download = download;
  out.uploadSpeed = uploadSpeed;
  out.downloadSpeed = downloadSpeed;
  return out;
}

QList<OpenConnection> ConnectionsPolling::State::openOf(const ConnectionLog& log) {
  QList<OpenConnection> open;
  open.reserve(log.activeCount());
  log.visitOpenRecordsNewestFirst([&](const std::shared_ptr<const TrackerInfo>& record, const TrackerInfo& c) {
    open.append(OpenConnection{record, c.upload, c.download, c.uploadSpeed, c.downloadSpeed});
    return true;
  });
  return open;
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
    if (state->hooks.readsList()) {
      const qint64 applied = state->lists.applied();
      // Named, not a temporary inside the co_await: GCC 12 destroys such temporaries twice.
      QCoro::Task<void> reading = state->lists.read(container, isCurrent);
      co_await reading;
      if (state->lists.applied() == applied) co_return;
      state->setCount(state->lists.samples().size());
      const QList<OpenConnection> open = state->openOf(container.read(requestsProvider));
      qint64 tcp = 0;
      for (const OpenConnection& c : open)
        if (c.body->metadata.network.compare(u"tcp", Qt::CaseInsensitive) == 0) ++tcp;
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
      const std::shared_ptr<CoreHandlerInterface> core = container.read(coreHandlerProvider);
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
