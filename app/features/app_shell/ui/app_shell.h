#pragma once

// The application frame, the root view once start-up has succeeded: the application root in
// the app's title, themes, text scale (clamped to 0.8..1.4), glass and emoji font, banners
// below the title bar, with the home route as its one route and the manager stack (title bar
// innermost) around whatever its navigator shows. After the first frame it runs the attach once
// (or ends the process with 0 when no app frame exists by then), then the periodic update of
// profiles, resources and modules every 1200 s; it also handles the network changes the
// connectivity manager reports.

#include <QString>

#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "app/common/clock.h"
#include "app/common/ui/state_scope.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "app/features/home/ui/navigation_pages.h"
#include "app/manager/connectivity_manager.h"
#include "app/manager/network_change_reporter.h"
#include "app/providers/state/container.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "toolkit/foundation/listenable.h"
#include "toolkit/widgets/component.h"

namespace ov {

// What the frame runs that lives outside the views. An empty entry takes the app's own.
struct ApplicationServices {
  // The one-time attach after the first frame; none: nothing to attach.
  std::function<QCoro::Task<void>()> attach;
  // One periodic run; the app's: due profiles, then resources, then modules.
  std::function<QCoro::Task<void>()> autoUpdate;
  // The app's: the system action's refresh of the shown local address.
  std::function<QCoro::Task<void>()> updateLocalIp;
  // The app's: the core action's network-change report.
  std::function<QCoro::Task<void>()> reportNetworkChange;
  // When the first frame finds no app frame; the app's: exit code 0.
  std::function<void()> exitWithoutFrame;
};

class Application final : public tk::StatefulWidget {
 public:
  explicit Application(ApplicationServices services = {}) : services(std::move(services)) {}
  ApplicationServices services;
  std::unique_ptr<tk::StateBase> createState() const override;

  static constexpr std::chrono::seconds kAutoUpdateInterval{1200};
  static constexpr std::chrono::milliseconds kNetworkReportDelay{200};
  static constexpr double kMinTextScale = 0.8, kMaxTextScale = 1.4;
  static inline const QString kTitle = QStringLiteral("Ostrel Veltra");
  // Draws the runs of text that match the app's emoji pattern.
  static inline const QString kEmojiFontFamily = QStringLiteral("Twemoji");
};

class ApplicationState final : public tk::State<Application> {
 public:
  ApplicationState();
  void initState() override;
  void dispose() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  void _handleConnectivityChanged(const NetworkState& state);
  void _autoUpdateProfilesTask();
  bool autoUpdateArmed() const { return _autoUpdate.isActive(); }

 private:
  void refreshLocalIp();
  QCoro::Task<void> firstFrame();
  QCoro::Task<void> autoUpdateRun();

  StateWatches _watches{this};
  tavik::ThemeDataRef _light, _dark;
  // Whether the window is on screen, for the focus guard.
  std::shared_ptr<tk::ValueNotifier<bool>> _shown = std::make_shared<tk::ValueNotifier<bool>>(true);
  TimerHandle _autoUpdate;
  NetworkChangeReporter _networkChanges;
  // Bound to this state's life rather than its mounting: the first frame's attach and the
  // periodic update run from the frame's first post-frame callback on, closed in dispose.
  tavik::ViewGuard _guard;
};

// The root view the start-up shows.
tk::WidgetRef buildApplication(ApplicationServices services);

}  // namespace ov
