/*
 * Translates a snapshot of the tray state into an icon path, a title and a menu, and hands them to
 * the tray. buildTraySpec only assembles data and callbacks; AppTray does the showing and hiding
 * through two functions, which the process-wide instance binds to the tray facade. Nothing is
 * updated in place: each change needs another update call with the whole state.
 */
#include "app/manager/app_tray.h"

#include "app/manager/key_labels.h"
#include "app/orvane_api/tray/tray.h"

namespace ov {

namespace {

// An action without a binding, or with a binding that has no key, shows no shortcut.
std::optional<QString> shortcutOf(const TrayState& state, HotAction action) {
  const HotKeyAction* binding = state.hotKeys.find(action);
  if (!binding || !binding->key) return std::nullopt;
  return ShortcutLabels::text(binding->modifiers, *binding->key);
}

}  // namespace

QString trayIconPath(const TrayState& state) {
  // Safe mode is tested first and wins even while the proxy is stopped. A started but suspended
  // proxy with TUN on gives status_1, not status_3.
  const bool running = state.isStart && !state.suspended;
  int number = 2;
  if (state.safeMode)
    number = 4;
  else if (!running)
    number = 1;
  else if (state.tunEnable)
    number = 3;
  return QString::fromLatin1(kTrayIconFolder) + QStringLiteral("/status_") + QString::number(number) + QStringLiteral(".svg");
}

TraySpec buildTraySpec(const TrayState& state, std::shared_ptr<ManagerPorts> ports, const TrayLabels& labels) {
  TraySpec spec;
  spec.icon = TrayIcon{trayIconPath(state), false, 16, TrayIconPlacement::leading};
  spec.title = state.safeMode ? labels.safeModeAppTitle : labels.appName;

  // Keeps the member pointer and looks the port up at the click, so a port replaced after the menu
  // was built is the one called. The callbacks share ownership of the ports.
  auto call = [ports](std::function<void()> ManagerPorts::*port) {
    return [ports, port] { callPort((*ports).*port); };
  };
  auto checkbox = [&](const QString& label, bool checked, std::optional<HotAction> action, std::function<void()> onChanged) {
    return TrayMenuCheckbox{label, checked, action ? shortcutOf(state, *action) : std::nullopt, true, std::move(onChanged)};
  };
  auto mode = [ports](Mode m) { return [ports, m] { callPort(ports->changeMode, m); }; };

  QList<TrayMenuItem>& menu = spec.menu;
  menu.append(TrayMenuAction{labels.show, shortcutOf(state, HotAction::view), true, [ports] {
                               if (ports->showWindow) runShowWindow(ports);
                             }});
  // Never shown as checked: the label alone tells the state, and both labels carry the start
  // action's shortcut.
  menu.append(checkbox(state.isStart ? labels.stop : labels.start, false, HotAction::start, call(&ManagerPorts::toggleRunning)));
  menu.append(TrayMenuSeparator{});
  menu.append(checkbox(labels.rule, state.mode == Mode::rule, HotAction::ruleMode, mode(Mode::rule)));
  menu.append(checkbox(labels.global, state.mode == Mode::global, HotAction::globalMode, mode(Mode::global)));
  menu.append(checkbox(labels.direct, state.mode == Mode::direct, HotAction::directMode, mode(Mode::direct)));
  menu.append(TrayMenuSeparator{});
  // Depends on isStart alone, so these two entries stay in the menu during a suspension, although
  // the icon then shows the proxy as not running.
  if (state.isStart) {
    menu.append(checkbox(labels.tun, state.tunEnable, HotAction::tun, call(&ManagerPorts::updateTun)));
    menu.append(checkbox(labels.systemProxy, state.systemProxy, HotAction::proxy, call(&ManagerPorts::updateSystemProxy)));
    menu.append(TrayMenuSeparator{});
  }
  menu.append(checkbox(labels.autoLaunch, state.autoLaunch, std::nullopt, call(&ManagerPorts::updateAutoLaunch)));
  menu.append(TrayMenuAction{labels.copyEnvVar, shortcutOf(state, HotAction::copyEnv), true,
                             call(&ManagerPorts::copyProxyEnv)});
  menu.append(TrayMenuSeparator{});
  menu.append(TrayMenuAction{labels.exit, shortcutOf(state, HotAction::exit), true, call(&ManagerPorts::handleExit)});
  return spec;
}

AppTray& AppTray::instance() {
  static AppTray tray(Environment{
      [](TraySpec spec) { return Tray::instance().show(std::move(spec)); },
      [] { return Tray::instance().hide(); },
  });
  return tray;
}

// The state and labels are taken by value because the coroutine reads the state again after its
// suspension.
QCoro::Task<void> AppTray::update(TrayState state, std::shared_ptr<ManagerPorts> ports, TrayLabels labels) {
  if (_shutDown) co_return;
  auto shown = _env.show(buildTraySpec(state, std::move(ports), labels));
  co_await shown;
  updateTitle(state.showTrayTitle, Traffic{});
}

QCoro::Task<void> AppTray::shutdown() {
  // Set before hiding is awaited, so an update that arrives meanwhile cannot bring the icon back.
  _shutDown = true;
  auto hidden = _env.hide();
  co_await hidden;
}

}  // namespace ov
