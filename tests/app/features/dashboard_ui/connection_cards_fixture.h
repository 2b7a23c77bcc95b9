/*
 * Runs dashboard connection views against a fake core and a fake clock, so a test can set what a
 * poll returns and count how often polling happens. A test fills the core's answers, shows a view,
 * and then moves time forward; the core records the calls that result. The core is shared between
 * the test and the provider container, so a changed answer takes effect at the next poll.
 */
#pragma once

// The dashboard's connection cards on the fake clock against a core that counts what it is
// asked: "connection.list" answers `connections`, "connection.count" answers `count`.

#include <QCoreApplication>
#include <QDateTime>

#include "app/common/clock.h"
#include "app/core/core_handler_interface.h"
#include "app/core/core_method.h"
#include "app/features/connection/condition_filters.h"
#include "app/features/connection/ui/requests_segment.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "tests/app/features/dashboard_ui/dashboard_kit_fixture.h"
#include "toolkit/widgets/app_lifecycle.h"
#include "toolkit/widgets/text.h"

namespace ov {

class ConnectionsFakeCore final : public CoreHandlerInterface {
 public:
  // Starts as a well-formed empty list, so a poll before openConnections still gets the expected
  // shape.
  Json connections = Json{{"connections", Json::array()}};
  qint64 count = 0;
  // Each call appends to this list and to the arguments together, so the same index in both
  // describes one call.
  QList<CoreMethod> calls;
  QList<Json> arguments;
  qsizetype callsOf(CoreMethod m) const { return calls.count(m); }

 protected:
  QCoro::Task<std::any> _call(CoreMethod method, Json args, std::optional<CoreResultModel> model,
                              std::optional<std::chrono::milliseconds>) override {
    calls.append(method);
    arguments.append(args);
    // Methods other than the two known ones are answered with a null Json. The answer is copied
    // before it is returned, and the task finishes without waiting on anything.
    const Json answer = method == CoreMethod::connectionList ? connections
                        : method == CoreMethod::connectionCount ? Json(count)
                                                                 : Json();
    if (model) co_return model->fromJson(answer);
    co_return std::any(answer);
  }
};

// Connection `i`: "host<i>", `download` bytes in, started i seconds after 07:00:00 UTC.
inline Json connectionCardJson(int i, qint64 download, const char* network = "tcp", const char* process = "curl") {
  // The UTC time spec makes the ISO text end in "Z", so the start does not depend on the time zone
  // of the machine.
  const QString start = QDateTime::fromSecsSinceEpoch(1714978800 + i, Qt::UTC).toString(Qt::ISODate);
  return Json{{"id", QStringLiteral("c%1").arg(i).toStdString()},
              {"download", download},
              {"upload", 100 + i},
              {"start", start.toStdString()},
              {"metadata",
               {{"host", QStringLiteral("host%1").arg(i).toStdString()},
                {"destinationPort", "443"},
                {"network", network},
                {"process", process}}},
              {"chains", {"Proxy", "GLOBAL"}},
              {"rule", "MATCH"},
              {"rulePayload", ""}};
}

// Where each feed's way in opens Requests: on this segment and connection status.
struct FeedOpening {
  const char* feed;  // its label
  RequestsSegment segment;
  ConnectionStatus status;
};
inline constexpr FeedOpening kFeedOpenings[] = {{"Live connections", RequestsSegment::connections, ConnectionStatus::active},
                                                {"Recent requests", RequestsSegment::connections, ConnectionStatus::all},
                                                {"DNS queries", RequestsSegment::dns, ConnectionStatus::all}};

class ConnectionCardsFixture : public DashboardViewFixture {
 protected:
  explicit ConnectionCardsFixture(QSizeF viewSize = QSizeF(600, 500)) : DashboardViewFixture(viewSize) {
    tk::setAppLifecycleState(tk::AppLifecycleState::resumed);
    // Two minutes after the first connection started.
    clock.setWallMicros(qint64(1714978800 + 120) * 1000 * 1000);
  }
  // Hands out the same object the test holds in core. That member exists just after the base
  // constructor has finished, so this must not be needed earlier.
  QList<StateOverride> overrides() override {
    return {coreHandlerProvider.overrideWithValue(std::shared_ptr<CoreHandlerInterface>(core))};
  }
  ProviderContainer& container() { return globalState().container(); }
  void connect() { container().notifier(coreStatusProvider).setValue(CoreStatus::connected); }
  // Replaces the answer without notifying anyone; a view shows it after its next poll. Downloads
  // rise and fall with the index, 6006 for connection 6 but 7 for connection 7, so sorting by
  // download differs from feed order, and below 1000 connections no two are equal.
  void openConnections(int n, const char* network = "tcp") {
    Json list = Json::array();
    for (int i = 0; i < n; ++i) list.push_back(connectionCardJson(i, 1000 * (i % 7) + i, network));
    core->connections = Json{{"connections", list}};
  }
  // Events queued in Qt's loop can change state after the first pump, so a second one builds what
  // they changed.
  void settle() {
    tester.pumpAndSettle();
    QCoreApplication::processEvents();
    tester.pumpAndSettle();
  }
  // The view shown, and its first poll run.
  void showPolled(tk::WidgetRef view, DashboardDensity density, QSizeF size, tk::Brightness brightness = tk::Brightness::light) {
    show(std::move(view), density, size, brightness);
    settle();
  }
  // The clock moves first, so timers that fall due have run before the frames are pumped by the
  // same span.
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    tester.pump(by);
    settle();
  }
  // A text built on screen, also where assistive technology reads only a control's label.
  bool textBuilt(const QString& text) const {
    return tester.find([&](tk::Element& e) {
      const auto* t = dynamic_cast<const tk::Text*>(&e.widget());
      return t && t->data == text;
    }) != nullptr;
  }
  qsizetype lists() const { return core->callsOf(CoreMethod::connectionList); }
  qsizetype counts() const { return core->callsOf(CoreMethod::connectionCount); }

  FakeClock clock;
  // Declared after the clock it refers to, so it is destroyed before it.
  ScopedAppClock scopedClock{clock};
  std::shared_ptr<ConnectionsFakeCore> core = std::make_shared<ConnectionsFakeCore>();
};

}  // namespace ov
