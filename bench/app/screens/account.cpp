// The account page signed in with 50 subscriptions: its first frame (build, layout, paint) with
// the first-frame caches emptied, in a desktop window and in the mobile view; and the process's
// CPU time while the page stays open between two of the controller's 60-second refreshes.

#include "bench/support/gui_bench_main.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include "app/common/clock.h"
#include "app/common/ui/app_localizations_scope.h"
#include "app/features/ostrel/account_controller.h"
#include "app/features/ostrel/ui/account_view.h"
#include "app/manager/manager_ports.h"
#include "app/providers/app_state.h"
#include "app/providers/global_state.h"
#include "app/tavik_ui/app_root/tavik_app.h"
#include "app/tavik_ui/routes/navigator.h"
#include "app/tavik_ui/theme/theme_data.h"
#include "bench/support/screen_caches.h"
#include "tests/app/features/ostrel/account_stub.h"
#include "tests/app/features/ostrel/controller_fakes.h"
#include "toolkit/widgets/view_tester.h"

#include <benchmark/benchmark.h>

namespace {

// Signs a real account controller in at a local stub server and measures the page over it, both
// opening and idle. The host's constructor does the whole sign-in before it returns, so no
// measured time contains it, and app() gives the same controller to every page it builds. The
// opening cases check the subscription count before timing, since a failed sign-in is not reported
// by the host itself. The idle case mounts the page once and compares the process's CPU time with
// the wall time.
constexpr int kSubscriptions = 50;

// The controller is taken by value, so the coroutine keeps it alive while suspended. A failed
// login is swallowed and still sets the flag, which ends the host's wait early instead of after
// the full 10 seconds.
QCoro::Task<void> signInForBench(std::shared_ptr<ov::OstrelAccountController> controller, bool* done) {
  try {
    co_await controller->login(QStringLiteral("user@example.com"), QStringLiteral("pw"));
  } catch (...) {
  }
  *done = true;
}

// A controller signed in at a loopback stub that lists 50 subscriptions.
struct AccountHost {
  explicit AccountHost(QSizeF size) : tester(size) {
    ov::globalState().setContainer(std::make_unique<ov::ProviderContainer>(
        QList<ov::StateOverride>{ov::managerPortsProvider.overrideWithValue(std::make_shared<ov::ManagerPorts>())}));
    auto& container = ov::globalState().container();
    container.notifier(ov::viewSizeProvider).setValue(size);
    held.push_back(container.listen(ov::viewSizeProvider, [](const auto&, const auto&) {}));
    ov::Json list = ov::Json::array();
    for (int i = 1; i <= kSubscriptions; ++i) {
      ov::Json s = ov::test::stubSubscription(i, ("Plan " + std::to_string(i)).c_str());
      // Widened before the shift, because 50 << 30 does not fit in an int: subscription 50 gets 50
      // GiB, 53,687,091,200 bytes. Every fifth one is unlimited, 10 of the 50, so the list holds
      // both kinds.
      s["remaining_bytes"] = qint64(i) << 30;
      s["unlimited"] = i % 5 == 0;
      list.push_back(s);
    }
    // The list is captured by value because the handler outlives this constructor. The session's
    // time is now in seconds plus 604,800, a week ahead; actions other than these two get an empty
    // object.
    stub.handler = [list](const ov::test::StubRequest& r) -> std::optional<QByteArray> {
      if (r.action() == QStringLiteral("login"))
        return ov::test::stubData(ov::test::stubSession(ov::appClock().nowMillis() / 1000 + 7 * 86400));
      if (r.action() == QStringLiteral("subscriptions")) return ov::test::stubData({{"subscriptions", list}});
      return ov::test::stubData(ov::Json::object());
    };
    bool done = false;
    // The returned task is dropped: a QCoro task starts at once and runs on without its Task
    // object. The stub's replies need a turning event loop, so the wait below processes events
    // until the flag is set or 10 seconds have passed.
    signInForBench(controller, &done);
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ~AccountHost() {
    // The page lets go of the controller before it is disposed, and the container goes last, after
    // the subscriptions made on it.
    close();
    controller->dispose();
    held.clear();
    ov::globalState().setContainer(nullptr);
  }
  tk::WidgetRef app() const {
    auto app = tk::make<tavik::TavikApp>(tavik::ThemeData::create({.brightness = tk::Brightness::light}));
    app->navigatorKey = tavik::rootNavigatorKey();
    app->home = tk::make<ov::OstrelAccountView>(controller);
    return tk::make<ov::AppLocalizationsRoot>(app, [] { return QList<ov::Locale>{ov::Locale{"en", {}, {}}}; });
  }
  void close() { ov::bench::closeScreen(tester); }

  // The order of these members is the order of their setup: the controller's initializer reads the
  // stub's endpoint and the storage, so both must come before it, and both are destroyed after it.
  // No fake clock is installed here, unlike in the about page's host.
  ov::test::AccountStub stub;
  std::shared_ptr<ov::test::MemorySecureStorage> storage = std::make_shared<ov::test::MemorySecureStorage>();
  std::shared_ptr<ov::OstrelAccountController> controller = std::make_shared<ov::OstrelAccountController>(
      std::make_shared<ov::OstrelApi>(stub.endpoint()), ov::SecureOstrelVault(storage),
      std::make_shared<ov::test::FakeManagedProfiles>());
  tk::ViewTester tester;
  std::vector<ov::ProviderSubscription> held;
};

void openAccount(benchmark::State& state, QSizeF size) {
  AccountHost host(size);
  if (host.controller->subscriptions().size() != kSubscriptions) {
    state.SkipWithError("the stub's subscriptions were not listed");
    return;
  }
  ov::bench::timeOpening(state, host);
  if (!host.tester.findWidget<ov::OstrelAccountView>()) state.SkipWithError("the account page was not built");
}

void BM_OpenAccountPage50Wide(benchmark::State& state) { openAccount(state, QSizeF(1280, 800)); }
BENCHMARK(BM_OpenAccountPage50Wide)->Unit(benchmark::kMillisecond);

void BM_OpenAccountPage50Compact(benchmark::State& state) { openAccount(state, QSizeF(400, 800)); }
BENCHMARK(BM_OpenAccountPage50Compact)->Unit(benchmark::kMillisecond);

// User plus system time of the whole process, worker threads included. For example, 1 s 500,000 µs
// of user time and 250,000 µs of system time give 1.75.
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The real clock and event loop for five seconds with the page open and the refresh timer armed:
// the share of one core the process used ("cpu_percent").
void BM_IdleBetweenRefreshes(benchmark::State& state) {
  AccountHost host(QSizeF(1280, 800));
  host.tester.pumpWidget(host.app());
  // Without the timer the idle figure would leave out the controller's part, so the case is
  // skipped.
  if (!host.controller->refreshTimerRunning()) {
    state.SkipWithError("no refresh timer");
    return;
  }
  double percent = 0;
  for (auto _ : state) {
    const double before = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // The loop sleeps until something is due: what runs is what the page and the controller arm.
    QEventLoop loop;
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    // The wall time is measured, not taken as 5 s, since the loop may quit late. 0.05 s of CPU
    // time over 5 s gives 1 percent; several busy threads can take it above 100.
    percent = 100.0 * (cpuSeconds() - before) / (double(wall.nsecsElapsed()) / 1e9);
  }
  state.counters["cpu_percent"] = percent;
}
// One iteration, as each waits five seconds and the counter keeps only the last one's share.
BENCHMARK(BM_IdleBetweenRefreshes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

OV_GUI_BENCHMARK_MAIN();
