// A backup and a restore of a heavy user's data folder: the subscription of 20,000 proxies in 500
// groups with 100,000 rules (its file and record), the field-by-field profile with 300 groups,
// 10,000 custom proxies and 100,000 rules, and 100,000 global rules. Each round runs the backup
// action as the backup page calls it (database copy, archive written in its worker), or a restore
// of that archive (read in the worker, files and rows put in place), while the page stays on
// screen: every turn of the event loop is followed by one 16 ms frame of the page. Beside the
// round's wall time the counters give the longest frame and the longest turn of the loop (how
// long the page could not draw), both in ms over all rounds.

#include "bench/support/gui_bench_main.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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
#include "bench/support/await_task.h"
#include "bench/support/heavy_data.h"
#include "toolkit/widgets/view_tester.h"

namespace {

const QSizeF kHeavyBackupView(420, 800);

struct HeavyBackupHost {
  HeavyBackupHost() : tester(kHeavyBackupView) {
    for (const char* sub : {"data", "tmp", "cache"}) QDir().mkpath(dir.filePath(sub));
    previousPaths = ov::setAppPath(std::make_shared<ov::AppPath>(ov::AppDirectories{
        [h = dir.filePath("data")] { return h; }, [] { return QString(); }, [t = dir.filePath("tmp")] { return t; },
        [c = dir.filePath("cache")] { return c; }}));
    database = std::make_unique<ov::Database>([p = dir.filePath("data/database.sqlite")] { return p; });
    environment->database = database.get();
    environment->dataVersion = []() -> QCoro::Task<int> { co_return 1; };
    environment->restoreMitmModules = []() -> QCoro::Task<void> { co_return; };
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>(QList<ov::StateOverride>{
        ov::managerPortsProvider.overrideWithValue(std::make_shared<ov::ManagerPorts>()),
        ov::backupEnvironmentProvider.overrideWithValue(environment)}));
    auto& c = ov::globalState().container();
    c.notifier(ov::viewSizeProvider).setValue(kHeavyBackupView);
    held.push_back(c.listen(ov::viewSizeProvider, [](const auto&, const auto&) {}));
    held.push_back(c.listen(ov::configProvider, [](const auto&, const auto&) {}));
    ov::bench::writeHeavyDataFolder(*database);
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<ov::BackupAndRestore>();
    tester.pumpWidget(tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; }));
    tester.pumpAndSettle();
  }
  ~HeavyBackupHost() {
    tester.pumpWidget(tk::make<tk::SizedBox>(0.0, 0.0));
    held.clear();
    ov::globalState().setContainer(nullptr);
    ov::bench::awaitTask([](ov::Database& db) -> QCoro::Task<bool> {
      co_await db.close();
      co_return true;
    }(*database));
    ov::setAppPath(previousPaths);
  }
  ov::BackupAction& action() { return *ov::globalState().container().read(ov::backupActionProvider); }

  // Runs `task` to its end, drawing the page after every turn of the loop; true when it answered
  // true. The longest frame and turn go into the maxima.
  bool drawWhile(QCoro::Task<bool> task) {
    std::optional<bool> answer;
    auto watching = [](QCoro::Task<bool> t, std::optional<bool>* out) -> QCoro::Task<void> {
      bool value = false;
      try {
        value = co_await std::move(t);
      } catch (...) {
      }
      *out = value;
    }(std::move(task), &answer);
    QElapsedTimer timer;
    while (!answer) {
      timer.start();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      longestTurn = std::max(longestTurn, double(timer.nsecsElapsed()) / 1e6);
      timer.start();
      tester.pump(std::chrono::milliseconds(16));
      benchmark::DoNotOptimize(tester.render().constBits());
      longestFrame = std::max(longestFrame, double(timer.nsecsElapsed()) / 1e6);
    }
    return *answer;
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

// The archive moved where the round keeps it, not copied on the UI thread.
QCoro::Task<bool> keepHeavyBackup(QString target, QString archive) {
  QFile::remove(target);
  co_return QFile::rename(archive, target);
}

QCoro::Task<std::optional<QString>> heavyBackupSource(QString path) { co_return std::optional(path); }

QCoro::Task<bool> heavyBackup(HeavyBackupHost& host, QString kept) {
  return host.action().backup([kept](QString archive) { return keepHeavyBackup(kept, std::move(archive)); });
}

void reportHeavyFrames(benchmark::State& state, const HeavyBackupHost& host, const QString& archive) {
  state.counters["longest_frame_ms"] = host.longestFrame;
  state.counters["longest_turn_ms"] = host.longestTurn;
  state.counters["archive_mb"] = double(QFileInfo(archive).size()) / (1 << 20);
}

void BM_BackupOfHeavyDataFolder(benchmark::State& state) {
  HeavyBackupHost host;
  const QString kept = host.dir.filePath("kept.zip");
  for (auto _ : state)
    if (!host.drawWhile(heavyBackup(host, kept))) state.SkipWithError("the backup was not delivered");
  reportHeavyFrames(state, host, kept);
}
BENCHMARK(BM_BackupOfHeavyDataFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RestoreOfHeavyDataFolder(benchmark::State& state) {
  HeavyBackupHost host;
  const QString kept = host.dir.filePath("kept.zip");
  if (!host.drawWhile(heavyBackup(host, kept))) return state.SkipWithError("the backup was not delivered");
  host.longestFrame = host.longestTurn = 0;
  for (auto _ : state)
    if (!host.drawWhile(host.action().restore(ov::RestoreOption::all, [kept](QString) { return heavyBackupSource(kept); })))
      state.SkipWithError("the restore did not complete");
  reportHeavyFrames(state, host, kept);
}
BENCHMARK(BM_RestoreOfHeavyDataFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
