#pragma once

// The notification-area icon and menu: built from the tray state and handed to the tray
// facade. The icon tells whether the proxy runs, whether TUN is on and safe mode; the menu
// starts and stops the proxy, switches the mode, toggles TUN, the system proxy and autostart,
// copies the proxy environment command, and quits.

#include <functional>

#include <QCoro/QCoroTask>

#include "app/manager/manager_ports.h"
#include "app/models/common/traffic.h"
#include "app/models/state.h"
#include "app/orvane_api/tray/tray_records.h"

namespace ov {

// The menu's English labels: "TUN" and "System proxy" are the hot-key actions' labels too.
struct TrayLabels {
  QString show = QStringLiteral("Show");
  QString start = QStringLiteral("Start");
  QString stop = QStringLiteral("Stop");
  QString rule = QStringLiteral("Rule");
  QString global = QStringLiteral("Global");
  QString direct = QStringLiteral("Direct");
  QString tun = QStringLiteral("TUN");
  QString systemProxy = QStringLiteral("System proxy");
  QString autoLaunch = QStringLiteral("Auto launch");
  QString copyEnvVar = QStringLiteral("Copy environment variables");
  QString exit = QStringLiteral("Exit");
  QString appName = QStringLiteral("Ostrel Veltra");
  QString safeModeAppTitle = QStringLiteral("Ostrel Veltra (Safe mode)");
};

// The tray icons among the UI program's assets (data/ui_assets beside the program), as SVG here.
inline constexpr char kTrayIconFolder[] = "assets/images/tray/linux";
// The icon's asset path: status_4 in safe mode, status_1 while not running (or suspended),
// status_3 running with TUN, status_2 running without.
QString trayIconPath(const TrayState& state);
// What the tray shows for `state`; the items' callbacks call `ports`.
TraySpec buildTraySpec(const TrayState& state, std::shared_ptr<ManagerPorts> ports, const TrayLabels& labels = {});

class AppTray final {
 public:
  struct Environment {
    std::function<QCoro::Task<void>(TraySpec)> show;
    std::function<QCoro::Task<void>()> hide;
  };

  // The process-wide tray over the tray facade.
  static AppTray& instance();
  explicit AppTray(Environment environment) : _env(std::move(environment)) {}

  // Builds and shows; nothing after shutdown. A refusal of the facade reaches the caller.
  QCoro::Task<void> update(TrayState state, std::shared_ptr<ManagerPorts> ports, TrayLabels labels = {});
  QCoro::Task<void> shutdown();
  // The traffic in the tray's title: nothing on this platform.
  void updateTitle(bool, const Traffic&) {}
  bool isShutDown() const { return _shutDown; }

 private:
  Environment _env;
  bool _shutDown = false;
};

}  // namespace ov
