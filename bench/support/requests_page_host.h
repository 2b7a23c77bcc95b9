#pragma once

// The requests page over 10,000 live and 2,000 closed connections, started over the ten minutes
// before the page opens, against a core of the benchmark's own (`Core`, answering
// "connection.list"): in the app's root, in English, on a fake clock. The closed ones are in the
// log first (the core no longer lists them). Shared by the requests benchmarks.

#include <QCoreApplication>
#include <QDateTime>

#include <memory>
#include <vector>

#include "app/common/clock.h"
#include "app/core/core_handler_interface.h"
#include "app/features/connection/ui/requests_view.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/providers/state/container.h"
#include "bench/support/connection_json.h"
#include "bench/support/root_app.h"
#include "toolkit/widgets/app_lifecycle.h"
#include "toolkit/widgets/view_tester.h"

namespace benchsupport {

inline constexpr int kRequestsLive = 10000;
inline constexpr int kRequestsClosed = 2000;

inline QDateTime requestsBenchStart() { return QDateTime::fromString(QStringLiteral("2024-05-06T07:00:00Z"), Qt::ISODate); }

// Connection `i` (ids 0 to 1,999 closed, the rest live) with `download` bytes.
inline ov::Json requestsBenchConnection(int i, qint64 download) {
  return connectionJson(i, download, requestsBenchStart().addMSecs(qint64(i) * 600'000 / (kRequestsLive + kRequestsClosed)));
}

template <class Core>
struct RequestsPageHost {
  explicit RequestsPageHost(QSizeF size) : tester(size) {
    tk::setAppLifecycleState(tk::AppLifecycleState::resumed);
    clock.setWallMicros(requestsBenchStart().addSecs(660).toMSecsSinceEpoch() * 1000);
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>(
        QList<ov::StateOverride>{ov::coreHandlerProvider.overrideWithValue(std::shared_ptr<ov::CoreHandlerInterface>(core))},
        nullptr, &clock));
    ov::ProviderContainer& c = ov::globalState().container();
    keep.push_back(c.listen(ov::requestsProvider, [](const auto&, const auto&) {}));
    keep.push_back(c.listen(ov::coreStatusProvider, [](const auto&, const auto&) {}));
    c.notifier(ov::coreStatusProvider).setValue(ov::CoreStatus::connected);
    QList<QString> closed;
    for (int i = 0; i < kRequestsLive + kRequestsClosed; ++i) {
      c.notifier(ov::requestsProvider).addRequest(ov::TrackerInfo::fromJson(requestsBenchConnection(i, 0)));
      if (i < kRequestsClosed) closed.append(QStringLiteral("c%1").arg(i));
    }
    c.notifier(ov::requestsProvider).close(closed);
  }
  ~RequestsPageHost() { takeDown(tester, keep); }
  tk::WidgetRef app() {
    return englishRootApp(tk::make<ov::RequestsView>(controller, ov::RequestsSegment::connections, ov::ConnectionStatus::all));
  }

  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  std::shared_ptr<Core> core = std::make_shared<Core>();
  std::shared_ptr<tk::ScrollController> controller = std::make_shared<tk::ScrollController>();
  std::vector<ov::ProviderSubscription> keep;
  tk::ViewTester tester;
};

}  // namespace benchsupport
