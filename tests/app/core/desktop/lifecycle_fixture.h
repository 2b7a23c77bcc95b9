#pragma once

// A core service on the real pipe and a fake clock, with the lifecycle's launches going to
// whatever launcher a test puts in `launcher`.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "app/common/print.h"
#include "app/core/desktop/core_service.h"
#include "app/orvane_api/orvane_lib.h"
#include "tests/app/common/task_runner.h"
#include "tests/support/pump.h"

namespace ov::testing {

using namespace std::chrono_literals;

class LogLines {
 public:
  LogLines() {
    commonPrint().attach([this](const CommonPrint::Entry& e) { lines.append(e.payload); });
  }
  ~LogLines() { commonPrint().detach(); }
  bool has(const QString& part) const {
    for (const auto& l : lines)
      if (l.contains(part)) return true;
    return false;
  }
  QList<QString> lines;
};

struct CrashEvents : CoreEventListener {
  QList<QString> crashes;
  void onCrash(const QString& s) override { crashes.append(s); }
};

// Hands each launch to the launcher the test set.
class SwitchResolver final : public DesktopCoreLauncherResolver {
 public:
  std::shared_ptr<CoreProcessLauncher> launcher;
  std::shared_ptr<DesktopCoreLauncherResolver> inner;  // when set, it chooses
  int resolved = 0;
  QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override {
    ++resolved;
    if (inner) {
      auto resolving = inner->resolve();
      std::shared_ptr<CoreProcessLauncher> chosen = co_await resolving;
      co_return chosen;
    }
    std::shared_ptr<CoreProcessLauncher> chosen = launcher;  // QCoro would move a named member out
    co_return chosen;
  }
};

inline QString failureCode(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const DesktopCoreFailure& f) {
    return f.code;
  } catch (const std::exception& x) {
    return QString::fromUtf8(x.what());
  }
}

inline bool processGone(qint64 pid) {
  bool alive = true;
  Outcome<bool> probe;
  watch(isProcessAlive(pid), &probe);
  turnLoopUntilDone(probe);
  alive = probe.value.value_or(true);
  return !alive;
}

class LifecycleFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home = new QTemporaryDir();
    QDir(home->path()).mkpath(QStringLiteral("runtime"));
    ::chmod(QFile::encodeName(home->path() + QStringLiteral("/runtime")).constData(), 0700);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home->path() + QStringLiteral("/runtime")));
    qputenv("OV_DATA_HOME", QFile::encodeName(home->path() + QStringLiteral("/data")));
    if (!OrvaneLib::instance().isInitialized()) {
      Outcome<void> init;
      watch(OrvaneLib::instance().init(), &init);
      ASSERT_TRUE(turnLoopUntilDone(init));
      ASSERT_FALSE(init.error);
    }
  }

  void SetUp() override {
    static int counter = 0;
    ++counter;
    const QString name = QStringLiteral("\\\\.\\pipe\\HarbexCore_") +
                         QString::number(::getpid()).rightJustified(16, u'0') +
                         QString::number(counter).rightJustified(16, u'0');
    events = std::make_unique<CoreEventManager>(clock);
    events->addListener(&crashes);
    resolver = std::make_shared<SwitchResolver>();
    resolver->launcher = std::make_shared<DirectCoreLauncher>(QStringLiteral(OV_CORE_EXECUTABLE), clock);
    CoreService::Parts parts;
    parts.address = name;
    parts.bind = nativePipeBind();
    parts.resolver = [r = resolver] { return r; };
    parts.spillFolder = home->path() + QStringLiteral("/spill");
    parts.events = events.get();
    parts.clock = &clock;
    service = std::make_unique<CoreService>(parts);
    stateSubscription = service->lifecycle().states().listen([this](const DesktopCoreState& s) { states.append(s.phase); });
    failureSubscription =
        service->lifecycle().failures().listen([this](const DesktopCoreFailure& f) { failures.append(f); });
  }

  void TearDown() override {
    auto closing = service->close();
    pumpUntil([&] { return closing.isReady(); }, 20000);
    stateSubscription.cancel();
    failureSubscription.cancel();
    service.reset();
    events.reset();
  }

  // Turns the real loop and fires what is due on the fake clock.
  bool pumpUntil(const std::function<bool()>& done, int limitMs = 60000) {
    return ov::testing::pumpWithClock(clock, done, limitMs);
  }

  template <class T>
  bool settle(const SharedFuture<T>& future, int limitMs = 60000) {
    return pumpUntil([&] { return future.isReady(); }, limitMs);
  }

  static CoreLifecycleOutcome outcomeOf(const SharedFuture<CoreLifecycleResult>& f) {
    Outcome<CoreLifecycleResult> o;
    watch([](SharedFuture<CoreLifecycleResult> f) -> QCoro::Task<CoreLifecycleResult> {
      CoreLifecycleResult r = co_await f;
      co_return r;
    }(f), &o);
    if (o.error) ADD_FAILURE() << failureCode(o.error).toStdString();
    return o.value ? o.value->outcome : CoreLifecycleOutcome::superseded;
  }
  static std::exception_ptr errorOf(const SharedFuture<CoreLifecycleResult>& f) {
    Outcome<CoreLifecycleResult> o;
    watch([](SharedFuture<CoreLifecycleResult> f) -> QCoro::Task<CoreLifecycleResult> {
      CoreLifecycleResult r = co_await f;
      co_return r;
    }(f), &o);
    return o.error;
  }

  // A call the core answers: the proof that the connection is the core's.
  bool coreAnswers() {
    Outcome<CoreMemoryStats> memory;
    watch(service->getMemoryStats(), &memory);
    pumpUntil([&] { return memory.done; });
    if (memory.error) ADD_FAILURE() << failureCode(memory.error).toStdString();
    return memory.done && !memory.error && memory.value->rss > 0;
  }

  qint64 livePid() const {
    CoreLease lease = service->lifecycle().liveLease();
    return lease ? lease->pid() : 0;
  }

  static inline QTemporaryDir* home = nullptr;
  FakeClock clock;
  CrashEvents crashes;
  std::unique_ptr<CoreEventManager> events;
  std::shared_ptr<SwitchResolver> resolver;
  std::unique_ptr<CoreService> service;
  QList<DesktopCorePhase> states;
  QList<DesktopCoreFailure> failures;
  Broadcast<DesktopCoreState>::Subscription stateSubscription;
  Broadcast<DesktopCoreFailure>::Subscription failureSubscription;
};

}  // namespace ov::testing
