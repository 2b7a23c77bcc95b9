#pragma once

// The one listener of the core's events: puts what each event says into the app's state, shows
// the core's errors, and keeps the core's running configuration and log stream in step with the
// settings and the connection to the core.

#include "app/core/core_event_manager.h"
#include "app/manager/manager_layer.h"

namespace ov {

class CoreManager final : public ManagerWidget {
 public:
  using ManagerWidget::ManagerWidget;
  std::unique_ptr<tk::StateBase> createState() const override;
};

// The English text of the banner for a dialer proxy that leads back to itself.
QString dialerProxyLoopStopped(const QString& name);

class CoreManagerState final : public ManagerState, public CoreEventListener {
 public:
  static constexpr std::chrono::seconds kBannerThrottle{3};
  static constexpr std::chrono::seconds kGroupsRefreshDelay{5};

  void initState() override;
  void dispose() override;

  void onLog(const Log& log) override;
  void onDelay(const Delay& delay) override;
  void onRequest(const TrackerInfo& info) override;
  void onRequestTraffic(const QHash<QString, TrafficFigures>& traffic) override;
  void onRequestsClosed(const QList<ClosedRequest>& closed) override;
  void onDns(const DnsQuery& query) override;
  void onLoaded(const QString& name) override;
  void onCrash(const QString& message) override;
  void onGeoUpdate(const QString& type, bool updating, bool skipped, const std::optional<QString>& error) override;
  void onRouteChanged(const RouteSnapshot& snapshot) override;
  void onDialerLoop(const QString& name) override;

 private:
  void syncLogStream();
};

}  // namespace ov
