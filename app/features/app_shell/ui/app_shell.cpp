#include "app/features/app_shell/ui/app_shell.h"

#include "app/common/ui/state_scope.h"
#include "app/providers/global_state.h"

#include <QCoreApplication>

#include "app/common/emoji_pattern.h"
#include "app/common/function.h"
#include "app/common/print.h"
#include "app/common/ui/small_pieces.h"
#include "app/features/font_family/ui/installed_font_family.h"
#include "app/features/home/ui/home_page.h"
#include "app/features/theme/text_scale_values.h"
#include "app/features/title_bar/ui/hidden_window_focus_guard.h"
#include "app/features/title_bar/ui/window_header.h"
#include "app/manager/manager_ports.h"
#include "app/manager/manager_stack.h"
#include "app/providers/actions/core.h"
#include "app/providers/actions/mitm_modules.h"
#include "app/providers/actions/profiles.h"
#include "app/providers/actions/resources.h"
#include "app/providers/actions/system.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/route_tracker.h"
#include "app/providers/theme/theme_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "toolkit/scheduler/scheduler.h"

namespace ov {

namespace {

// The shell stands above every scope; its timers and reports may run after it went.
ProviderContainer& container() { return StateScope::rootContainer(); }

tk::Brightness toolkitBrightness(Brightness b) { return b == Brightness::dark ? tk::Brightness::dark : tk::Brightness::light; }

tavik::LiquidGlassMode kitGlassMode(LiquidGlassMode mode) {
  switch (mode) {
    case LiquidGlassMode::none: break;
    case LiquidGlassMode::standard: return tavik::LiquidGlassMode::standard;
    case LiquidGlassMode::ultra: return tavik::LiquidGlassMode::ultra;
  }
  return tavik::LiquidGlassMode::none;
}

// One pattern object for the app's life: the emoji scope notifies on a new object.
const std::shared_ptr<const QRegularExpression>& sharedEmojiPattern() {
  static const auto pattern = std::make_shared<const QRegularExpression>(emojiPattern());
  return pattern;
}

QString flag(bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); }

QCoro::Task<void> appAutoUpdate() {
  // Each action handles and logs its own failures.
  co_await container().read(profilesActionProvider)->autoUpdateProfiles();
  co_await container().read(resourcesActionProvider)->autoUpdate();
  co_await container().read(mitmModulesActionProvider)->autoUpdate();
}

}  // namespace

ApplicationState::ApplicationState()
    : _networkChanges([] { container().notifier(routeTrackerProvider).bumpHostEpoch(); },
                      [this] {
                        auto report = widget().services.reportNetworkChange;
                        // A burst of changes reaches the core once, the last call winning.
                        debouncer().call(
                            FunctionTag::networkChange,
                            [report] {
                              if (!StateScope::hasRootContainer()) return;
                              runLogged(QStringLiteral("Network change report failed: "),
                                        report ? report() : container().read(coreActionProvider)->reportNetworkChange());
                            },
                            Application::kNetworkReportDelay);
                      }) {}

void ApplicationState::initState() {
  _shown->setValue(container().read(appVisibleProvider));
  _watches.listen(context(), appVisibleProvider, [this](const auto&, bool shown) { _shown->setValue(shown); });
  // The exit is kept here: the callback runs even when this state is gone by then.
  tk::Scheduler::instance().addPostFrameCallback([this, token = _guard.token(), exit = widget().services.exitWithoutFrame](tk::Duration) {
    // No app frame at the end of the first frame (the root view was replaced before it was
    // drawn, or never put up a navigator): the process ends with 0.
    if (!tavik::rootNavigatorKey()->currentContext()) {
      if (exit)
        exit();
      else
        QCoreApplication::exit(0);
      return;
    }
    if (!token) return;
    runLogged(QStringLiteral("Uncaught error: "), firstFrame());
  });
  tk::Scheduler::instance().scheduleFrame();
}

void ApplicationState::dispose() {
  _guard.close();
  _autoUpdate.cancel();
}

QCoro::Task<void> ApplicationState::firstFrame() {
  const ApplicationServices services = widget().services;
  const tavik::ViewGuard::Token token = _guard.token();
  // The system reports connectivity changes only: without one the local address would never be
  // read, and the intranet card would stay loading (its placeholder pulsing) for good.
  refreshLocalIp();
  if (services.attach) co_await services.attach();
  if (!token) co_return;
  _autoUpdateProfilesTask();
}

void ApplicationState::_autoUpdateProfilesTask() {
  _autoUpdate = appClock().startTimer(Application::kAutoUpdateInterval,
                                      _guard.bind([this] { runLogged(QStringLiteral("Uncaught error: "), autoUpdateRun()); }));
}

QCoro::Task<void> ApplicationState::autoUpdateRun() {
  const tavik::ViewGuard::Token token = _guard.token();
  auto run = widget().services.autoUpdate;
  // A failure escaping the run ends it here: the timer is not armed again.
  QCoro::Task<void> running = run ? run() : appAutoUpdate();
  co_await std::move(running);
  if (!token) co_return;
  _autoUpdateProfilesTask();
}

void ApplicationState::refreshLocalIp() {
  auto refresh = widget().services.updateLocalIp;
  runLogged(QStringLiteral("Uncaught error: "), refresh ? refresh() : container().read(systemActionProvider)->updateLocalIp());
}

void ApplicationState::_handleConnectivityChanged(const NetworkState& state) {
  commonPrint().log(QStringLiteral("connectivityChanged wifi: ") + flag(state.wifi) + QStringLiteral(" vpn: ") + flag(state.vpn));
  refreshLocalIp();
  _networkChanges.onNetworkChange(state.vpn);
}

tk::WidgetRef ApplicationState::build(tk::BuildContext& context) {
  const ThemeProps props = _watches.watch(context, themeSettingProvider);
  const Brightness current = _watches.watch(context, currentBrightnessProvider);
  const bool mobile = _watches.watch(context, isMobileViewProvider);
  const double bannerTop = _watches.watch(context, overlayTopOffsetProvider);
  const tavik::ColorScheme light = _watches.watch(context, genColorScheme(Brightness::light));
  const tavik::ColorScheme dark = _watches.watch(context, genColorScheme(Brightness::dark));
  // One theme object per scheme: a new object is what starts the root's cross-fade.
  // A family uninstalled since it was chosen leaves the default font.
  const std::optional<QString> family = installedFontFamily(props.fontFamily);
  if (!_light || _light->colorScheme != light || _light->fontFamily != family)
    _light = tavik::ThemeData::create({.colorScheme = light, .fontFamily = family});
  if (!_dark || _dark->colorScheme != dark || _dark->fontFamily != family)
    _dark = tavik::ThemeData::create({.colorScheme = dark, .fontFamily = family});
  auto app = tk::make<tavik::TavikApp>(_light);
  // The root navigator: the dialogs service opens on it and uses its banner host; the
  // window's back keys and the mouse's back button find it by this key.
  app->navigatorKey = tavik::rootNavigatorKey();
  app->title = Application::kTitle;
  app->darkTheme = _dark;
  app->themeMode = toolkitBrightness(current) == tk::Brightness::dark ? tavik::ThemeMode::dark : tavik::ThemeMode::light;
  app->textScaleFactor = TextScaleValues::applied(props.textScale);
  app->minTextScaleFactor = Application::kMinTextScale;
  app->maxTextScaleFactor = Application::kMaxTextScale;
  app->glassQuality = tavik::glassQualityOf(kitGlassMode(props.liquidGlass));
  app->emojiFont = tavik::EmojiFontSpec{Application::kEmojiFontFamily, sharedEmojiPattern()};
  app->desktopBanners = !mobile;
  // Banners start below the title bar.
  app->bannerTopOffset = bannerTop;
  app->onGenerateRoute = [](const QString&) -> tk::RouteRef {
    return std::make_shared<HomeRoute>([](tk::BuildContext&) -> tk::WidgetRef { return tk::make<HomePage>(); });
  };
  std::function<void(const NetworkState&)> onConnectivity =
      _guard.bind([this](const NetworkState& state) { _handleConnectivityChanged(state); });
  app->builder = [onConnectivity](tk::BuildContext&, tk::WidgetRef child) {
    return buildManagerStack(tk::make<AppViewScope>(tk::make<WindowHeaderContainer>(std::move(child))), onConnectivity);
  };
  return tk::make<HiddenWindowFocusGuard>(_shown, app);
}

std::unique_ptr<tk::StateBase> Application::createState() const { return std::make_unique<ApplicationState>(); }

tk::WidgetRef buildApplication(ApplicationServices services) { return tk::make<Application>(std::move(services)); }

}  // namespace ov
