#pragma once

// The backup and restore page over a data folder of its own (app folders, database, data
// protection and backup environment), with a runner that draws the page after every turn of the
// event loop while a task runs and keeps the longest frame and turn. Shared by the backup
// benchmarks; each fills the folder its own way.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <exception>
#include <memory>
#include <optional>

#include "app/common/clock.h"
#include "app/common/data_protection.h"
#include "app/common/path.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/database/database.h"
#include "app/features/backup/ui/backup_and_restore_view.h"
#include "app/manager/manager_ports.h"
#include "app/providers/actions/backup.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/screen_caches.h"
#include "toolkit/widgets/view_tester.h"

namespace benchsupport {

struct BackupPageHost {
  explicit BackupPageHost(QSizeF size) : tester(size) {
    QDir().mkpath(home());
    QDir().mkpath(dir.filePath("tmp"));
    previousPaths = ov::setAppPath(std::make_shared<ov::AppPath>(
        ov::AppDirectories{[h = home()] { return h; }, [] { return QString(); }, [t = dir.filePath("tmp")] { return t; },
                           [c = dir.filePath("cache")] { return c; }}));
    database = std::make_unique<ov::Database>([p = home() + "/database.sqlite"] { return p; });
    environment->database = database.get();
    environment->dataVersion = []() -> QCoro::Task<int> { co_return 1; };
    environment->restoreMitmModules = []() -> QCoro::Task<void> { co_return; };
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>(QList<ov::StateOverride>{
        ov::managerPortsProvider.overrideWithValue(std::make_shared<ov::ManagerPorts>()),
        ov::backupEnvironmentProvider.overrideWithValue(environment)}));
    auto& container = ov::globalState().container();
    container.notifier(ov::viewSizeProvider).setValue(size);
    held.push_back(container.listen(ov::viewSizeProvider, [](const auto&, const auto&) {}));
    held.push_back(container.listen(ov::configProvider, [](const auto&, const auto&) {}));
  }
  ~BackupPageHost() {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    held.clear();
    ov::globalState().setContainer(nullptr);
    run(database->close());
    ov::setAppPath(previousPaths);
  }

  QString home() const { return dir.filePath("data"); }
  tk::WidgetRef app() const {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<ov::BackupAndRestore>();
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  void close() { ov::bench::closeScreen(tester); }
  ov::BackupAction& action() { return *ov::globalState().container().read(ov::backupActionProvider); }

  // Runs `task` to its end, drawing the page after every turn of the event loop; the longest
  // frame and the longest turn go into the maxima (ms).
  template <class T>
  T run(QCoro::Task<T> task) {
    std::optional<T> value;
    std::exception_ptr failure;
    QCoro::Task<void> watching = settle(std::move(task), &value, &failure);
    QElapsedTimer timer;
    while (!value && !failure) {
      timer.start();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      longestTurn = std::max(longestTurn, timer.nsecsElapsed() / 1e6);
      timer.start();
      tester.pump(std::chrono::milliseconds(16));
      benchmark::DoNotOptimize(tester.render().constBits());
      longestFrame = std::max(longestFrame, timer.nsecsElapsed() / 1e6);
    }
    if (failure) std::rethrow_exception(failure);
    return std::move(*value);
  }
  void run(QCoro::Task<void> task) { run(asBool(std::move(task))); }
  // Coroutines with parameters, no captures: the frame holds what they use.
  template <class T>
  static QCoro::Task<void> settle(QCoro::Task<T> task, std::optional<T>* value, std::exception_ptr* failure) {
    try {
      *value = co_await std::move(task);
    } catch (...) {
      *failure = std::current_exception();
    }
  }
  static QCoro::Task<bool> asBool(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return true;
  }

  QTemporaryDir dir;
  ov::ScopedDataProtection protection{std::make_shared<ov::FakeDataProtection>()};
  std::shared_ptr<ov::AppPath> previousPaths;
  std::unique_ptr<ov::Database> database;
  std::shared_ptr<ov::BackupEnvironment> environment = std::make_shared<ov::BackupEnvironment>();
  ov::FakeClock clock;
  ov::ScopedAppClock scoped{clock};
  std::vector<ov::ProviderSubscription> held;
  tk::ViewTester tester;
  double longestFrame = 0;
  double longestTurn = 0;
};


}  // namespace benchsupport
