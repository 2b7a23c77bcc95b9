#pragma once

// The two readers of the core's connections: ConnectionPoller feeds the shared connection log of
// the requests view with speed-sampled polls; ConnectionsPolling is the poll of the dashboard's
// connection cards (a count, or the live list of the table card). Both run on the UI loop.

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/models/common/tracker_info.h"
#include "app/models/connection_log.h"
#include "app/models/tracker_speed_sampler.h"

namespace ov {

class ProviderContainer;

class ConnectionPoller final {
 public:
  // `speeds`: whether the log takes the sampled speeds or keeps its own; `errorPrefix` starts
  // the line a failure logs.
  explicit ConnectionPoller(PollSpeeds speeds = PollSpeeds::sampled,
                            QString errorPrefix = QStringLiteral("updateConnections error: "));

  // One poll: the core's list sampled against the previous poll (an empty list while the core
  // is not connected, which closes what is still open), handed to the connection log unless a
  // later poll was applied first or `isCurrent` says no. Failures are logged (the error prefix)
  // and go no further. The poller may go while a read waits.
  QCoro::Task<void> read(ProviderContainer& container, std::function<bool()> isCurrent);

  qint64 issued() const { return _state->issued; }
  qint64 applied() const { return _state->applied; }
  const TrackerSamples& samples() const { return _state->samples; }

 private:
  struct State {
    TrackerSamples samples = TrackerSamples::empty();
    std::optional<ConnectionLog> entries;  // the log the samples belong to
    qint32 pollCount = 0;                  // the log's poll count after this poller's last poll
    qint64 issued = 0;
    qint64 applied = 0;
    PollSpeeds speeds = PollSpeeds::sampled;
    QString errorPrefix;
  };
  std::shared_ptr<State> _state;
};

// An open connection as the dashboard's table card holds it from one poll to the next: the log's
// shared record of it (as of the last change the log wrote down for it, the same object until
// the next such change), and the counters and speeds as the poll found them.
struct OpenConnection {
  std::shared_ptr<const TrackerInfo> body;  // its own counters and speeds are stale
  qint64 upload = 0;
  qint64 download = 0;
  std::optional<qint64> uploadSpeed;
  std::optional<qint64> downloadSpeed;

  const QString& id() const { return body->id; }
  // The whole record, as the log held it at the poll.
  TrackerInfo info() const;
};

// The values and the poll of the dashboard's connection cards; the card's view owns one and
// passes its route hold (`settled`) and its rebuild.
class ConnectionsPolling final {
 public:
  struct Hooks {
    // Reads the whole list (the table card on its connections feed) rather than the count.
    std::function<bool()> readsList = [] { return false; };
    // Runs an update now, or once the card's route has settled.
    std::function<void(std::function<void()>)> whenSettled = [](std::function<void()> update) { update(); };
    // Told after the count changed and after the latest list was set.
    std::function<void()> changed = [] {};
  };

  explicit ConnectionsPolling(Hooks hooks);

  qint64 count() const { return _state->count; }
  // The log's open connections after the last list read, newest first.
  const QList<OpenConnection>& latest() const { return _state->latest; }
  qint64 tcpCount() const { return _state->tcp; }
  qint64 otherCount() const { return _state->other; }

  QCoro::Task<void> poll(ProviderContainer& container, std::function<bool()> isCurrent);
  // One second for the table card on its connections feed, else two.
  std::chrono::milliseconds pollInterval() const;

 private:
  struct State {
    Hooks hooks;
    // The list's reader: the log merges only what moved, and keeps the speeds the requests
    // view's own poll sampled.
    ConnectionPoller lists{PollSpeeds::kept, QStringLiteral("dashboard connections error: ")};
    qint64 count = 0;
    QList<OpenConnection> latest;
    qint64 tcp = 0;
    qint64 other = 0;
    void setCount(qint64 value);
    QList<OpenConnection> openOf(const ConnectionLog& log);
  };
  std::shared_ptr<State> _state;
};

// The requests view's poll: the connections, and the captured exchanges while its HTTP segment
// is shown (`readHttp` none otherwise), side by side; waits for both. The connections are
// written while the view is mounted, whatever the loop's generation.
QCoro::Task<void> pollRequestsView(ConnectionPoller& poller, ProviderContainer& container,
                                   std::function<bool()> mounted, std::function<QCoro::Task<void>()> readHttp);

}  // namespace ov
