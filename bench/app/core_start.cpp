// From a start request to the first answered call ("core.memory"), on the path the app uses:
// the lifecycle binds the pipe, resolves a launcher, launches the real HarbexCore, admits its
// connection by pid, and the RPC client's call is answered. Directly, and through a real helper
// process (readiness ping, digest check of a sealed copy, confined launch). Closing is untimed.

#include "app/core/desktop/core_service.h"
#include "app/orvane_api/orvane_lib.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ov;

// Spins the Qt loop on the calling thread until the future is ready, then takes its result through
// a small coroutine and returns it or rethrows its exception. T must be default-constructible and
// not void, because the result is assigned into a local made beforehand.
template <typename T>
T await(SharedFuture<T> future) {
  while (!future.isReady()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  T value{};
  bool done = false;
  std::exception_ptr error;
  // Captures nothing and takes all it needs as parameters, which live in the coroutine's frame;
  // the closure object itself is gone at the end of this statement.
  [](SharedFuture<T> f, T& v, bool& d, std::exception_ptr& e) -> QCoro::Task<void> {
    try {
      v = co_await f;
    } catch (...) {
      // Carried out by hand, since an exception left in a task that nobody awaits would be lost.
      e = std::current_exception();
    }
    d = true;
  }(future, value, done, error);
  if (error) std::rethrow_exception(error);
  return value;
}

// The process-wide setup, done once on the first get(). That call needs a living QCoreApplication,
// because the constructor processes events until init() is ready.
class Env {
 public:
  static Env& get() {
    static Env env;
    return env;
  }
  QTemporaryDir home;
  int counter = 0;

  // A new address for each service, so no run meets the socket of an earlier one. With pid 4321
  // the first call ends in 0000000000004321 followed by 0000000000000001.
  QString nextPipe() {
    return QStringLiteral("\\\\.\\pipe\\HarbexCore_") + QString::number(::getpid()).rightJustified(16, u'0') +
           QString::number(++counter).rightJustified(16, u'0');
  }

 private:
  Env() {
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    ::chmod(QFile::encodeName(home.path() + QStringLiteral("/runtime")).constData(), 0700);
    // Both variables are set before init(), so start-up already sees the temporary home instead of
    // the user's folders.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path() + QStringLiteral("/runtime")));
    qputenv("OV_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/data")));
    auto init = share(OrvaneLib::instance().init());
    while (!init.isReady()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
};

class FixedResolver final : public DesktopCoreLauncherResolver {
 public:
  // Must be set before resolve() is called. A coroutine lambda reads its captures through the
  // closure stored here, so this member has to stay in place until the task it returned has
  // finished.
  std::function<QCoro::Task<std::shared_ptr<CoreProcessLauncher>>()> choose;
  QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override {
    auto choosing = choose();
    std::shared_ptr<CoreProcessLauncher> chosen = co_await choosing;
    co_return chosen;
  }
};

// Times start() up to the memory answer, with a new service and pipe name for each iteration. A
// failed start or call throws out of await() and is not counted as a sample.
void startToFirstAnswer(benchmark::State& state, const std::function<std::shared_ptr<DesktopCoreLauncherResolver>()>& resolver) {
  Env& env = Env::get();
  for (auto _ : state) {
    state.PauseTiming();
    CoreService::Parts parts;
    parts.address = env.nextPipe();
    parts.bind = nativePipeBind();
    parts.resolver = resolver;
    parts.spillFolder = env.home.path() + QStringLiteral("/spill");
    auto service = std::make_unique<CoreService>(parts);
    state.ResumeTiming();

    await(service->start());
    auto call = share(service->getMemoryStats());
    benchmark::DoNotOptimize(await(call).rss);

    state.PauseTiming();
    // Awaited before the service is destroyed, so one run is closed before the next begins.
    await(service->close());
    service.reset();
    // The timer has to be running again when the iteration ends, as the next one opens by pausing
    // it.
    state.ResumeTiming();
  }
}

void BM_StartToFirstAnswer_Direct(benchmark::State& state) {
  startToFirstAnswer(state, [] {
    auto r = std::make_shared<FixedResolver>();
    auto direct = std::make_shared<DirectCoreLauncher>(QStringLiteral(OV_CORE_EXECUTABLE));
    r->choose = [direct]() -> QCoro::Task<std::shared_ptr<CoreProcessLauncher>> { co_return direct; };
    return r;
  });
}
// A fixed count, so the library doesn't search for one: 20 launches in each of 3 repetitions.
BENCHMARK(BM_StartToFirstAnswer_Direct)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

// The helper installed under a private test root beside a copy of the core; uninstalled at exit.
class InstalledHelper {
 public:
  // The outcome of the first call is kept, so a failed install gives null from then on and isn't
  // tried again. The object is on the heap because main() deletes it at a chosen moment; get()
  // must not be used after that.
  static InstalledHelper* get() {
    static InstalledHelper* helper = [] {
      auto* h = new InstalledHelper();
      if (!h->ok) {
        delete h;
        return static_cast<InstalledHelper*>(nullptr);
      }
      return h;
    }();
    return helper;
  }
  // Members are destroyed after this body, so the test root still exists while the uninstall runs.
  ~InstalledHelper() { run({QStringLiteral("uninstall")}); }

  std::unique_ptr<HelperClient> client;
  bool ok = false;
  QString folder;

 private:
  InstalledHelper() {
    if (::geteuid() != 0) return;
    folder = QCoreApplication::applicationDirPath() + QStringLiteral("/helper-bench-") + QString::number(::getpid());
    // QFile::copy() doesn't overwrite, so files left under the same pid would block the new
    // copies.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QFile::copy(QStringLiteral(OV_HELPER_EXE), folder + QStringLiteral("/OstrelVeltraHelperService"));
    QFile::copy(QStringLiteral(OV_CORE_EXECUTABLE), folder + QStringLiteral("/HarbexCore"));
    QFile::copy(QStringLiteral(OV_CORE_MANIFEST), folder + QStringLiteral("/manifest.json"));
    ::chmod(QFile::encodeName(folder + QStringLiteral("/OstrelVeltraHelperService")).constData(), 0755);
    ::chmod(QFile::encodeName(folder + QStringLiteral("/HarbexCore")).constData(), 0755);
    if (!run({QStringLiteral("install"), QStringLiteral("--owner-pid"), QString::number(::getpid())})) return;
    HelperClient::Settings settings;
    const QString portFile = root.path() + QStringLiteral("/registry/volatile/HKEY_LOCAL_MACHINE/SYSTEM/"
                                                          "CurrentControlSet/Services/OstrelVeltraHelperService/Runtime/Port");
    // Reads the file afresh on each call, so a port written later is picked up; a file that can't
    // be opened means no port yet.
    settings.port = [portFile]() -> std::optional<quint16> {
      QFile f(portFile);
      if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
      return quint16(f.readAll().trimmed().mid(6).toUInt());
    };
    settings.manifestFolder = folder;
    settings.expectedHelperPath = folder + QStringLiteral("/OstrelVeltraHelperService");
    client = std::make_unique<HelperClient>(settings);
    ok = true;
  }
  // True only if the program ended within 30 seconds with exit code 0; a program that can't be
  // started gives false.
  bool run(const QStringList& arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OV_HELPER_TEST_ROOT"), root.path());
    p.setProcessEnvironment(env);
    p.start(folder + QStringLiteral("/OstrelVeltraHelperService"), arguments);
    return p.waitForFinished(30000) && p.exitCode() == 0;
  }
  QTemporaryDir root;
};

void BM_StartToFirstAnswer_Helper(benchmark::State& state) {
  // Called for its effect: run() copies the process environment, so the variables must be set
  // before the helper is installed.
  Env::get();
  InstalledHelper* helper = InstalledHelper::get();
  if (!helper) {
    state.SkipWithError("the helper needs root and a folder only root can write");
    return;
  }
  startToFirstAnswer(state, [helper] {
    auto direct = std::make_shared<DirectCoreLauncher>(QStringLiteral(OV_CORE_EXECUTABLE));
    auto viaHelper = std::make_shared<HelperLauncher>(*helper->client);
    return std::make_shared<HelperLauncherResolver>(direct, viaHelper, [helper] { return helper->client->readiness(); });
  });
}
BENCHMARK(BM_StartToFirstAnswer_Helper)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (InstalledHelper* helper = InstalledHelper::get()) {
    // Copied out because the member dies with the helper. The folder goes last, since the
    // uninstall runs the executable inside it.
    const QString folder = helper->folder;
    delete helper;  // uninstalls, which ends the service
    QDir(folder).removeRecursively();
  }
  return 0;
}
