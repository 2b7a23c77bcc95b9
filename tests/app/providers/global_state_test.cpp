/*
 * Runs operations through GlobalState's safeRun, loadingRun and batchRun and checks what reaches
 * the caller, the log, the loading flags and the user. A recording feedback object takes the place
 * of the interface, and time comes from a fake clock that moves only when a test advances it. The
 * container and the feedback are handed to the state before any operation runs. The last test
 * covers the user agent and the fields that must be set before they are read.
 */
#include "app/providers/global_state.h"

#include <gtest/gtest.h>

#include "app/common/clock.h"
#include "app/common/exception.h"
#include "app/providers/config.h"
#include "app/providers/progress.h"
#include "log_capture.h"

namespace ov {
namespace {

using std::chrono::milliseconds;

// Keeps what would be shown in one list per channel, so a test can tell a banner from an alert and
// see that the other channel stayed empty.
class RecordingFeedback final : public RunFeedback {
 public:
  // Rethrowing is the way to reach the text inside an exception_ptr. The prefix proves that a
  // shown message passed through here and was not taken straight from the exception.
  QString userFacingErrorMessage(std::exception_ptr error) override {
    // Makes the error handling itself fail, to test what is still done after that.
    if (failMessage) throw std::runtime_error("no messages");
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return QStringLiteral("shown: ") + QString::fromUtf8(e.what());
    }
  }
  QString tipTitle() override { return QStringLiteral("Tip"); }
  void showErrorBanner(const QString& text) override { banners.append(text); }
  void showAlert(const QString& content, const QString& title) override { alerts.append(title + u'|' + content); }
  void showFailures(const QList<UpdatingMessage>& list) override { failures.append(list); }

  QList<QString> banners;
  QList<QString> alerts;
  QList<QList<UpdatingMessage>> failures;
  bool failMessage = false;
};

class GlobalStateTest : public ::testing::Test {
 protected:
  GlobalStateTest() {
    state.setContainer(std::make_unique<ProviderContainer>());
    state.setFeedback(feedback);
  }
  // Runs a task to its end on the fake clock.
  template <class T>
  T finish(QCoro::Task<T> task) {
    // An optional, so that T needs no default constructor.
    std::optional<T> result;
    bool done = false;
    // The lambda captures nothing: it is a temporary that is gone after this statement, while its
    // parameters live on in the coroutine frame. QCoro tasks start at once, so the returned task
    // need not be kept.
    [](QCoro::Task<T> t, std::optional<T>& out, bool& flag) -> QCoro::Task<void> {
      out.emplace(co_await std::move(t));
      flag = true;
    }(std::move(task), result, done);
    // Gives the task up to 100 steps of 100 ms, 10 seconds of fake time.
    for (int i = 0; i < 100 && !done; ++i) clock.advance(milliseconds(100));
    EXPECT_TRUE(done);
    return std::move(*result);
  }
  bool busy(LoadingTag tag) { return state.container().read(loadingProvider(tag)); }

  // The clock and its installation come first and the state last, so the state is destroyed while
  // the clock is still in place.
  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  std::shared_ptr<RecordingFeedback> feedback = std::make_shared<RecordingFeedback>();
  GlobalState state;
};

// The wait comes before the throw, so the failure arrives after a suspension and not during the
// first call.
QCoro::Task<qint64> valueLater(qint64 value, bool fail) {
  co_await delay(milliseconds(50));
  if (fail) throw MessageException(QStringLiteral("went wrong"));
  co_return value;
}

// GCC 12 with sanitizers takes a moved empty optional (or variant) here for an uninitialised one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
TEST_F(GlobalStateTest, SafeRunReturnsTheValueOrLogsAndShowsTheFailure) {
  // safeRun accepts a callable that returns a task as well as one that returns a plain value.
  EXPECT_EQ(finish(state.safeRun([] { return valueLater(5, false); })), 5);
  EXPECT_EQ(finish(state.safeRun([] { return 6; })), 6);
  {
    // Each block has its own capture, so `log.lines` holds the output of that one failure.
    testing::LogCapture log;
    RunOptions options;
    options.title = QStringLiteral("Import");
    EXPECT_EQ(finish(state.safeRun([] { return valueLater(5, true); }, options)), std::nullopt);
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].contains(QStringLiteral("Import ===> went wrong, ov::MessageException")));
  }
  {
    testing::LogCapture log;
    EXPECT_EQ(finish(state.safeRun([]() -> qint64 { throw std::runtime_error("plain"); })), std::nullopt);
    // Without a title the line has no arrow part, just the message and the exception type.
    EXPECT_TRUE(log.lines[0].contains(QStringLiteral("] plain, std::runtime_error")) ||
                log.lines[0].endsWith(QStringLiteral("plain, std::runtime_error")));
  }
  EXPECT_EQ(feedback->banners, (QList<QString>{"shown: went wrong", "shown: plain"}));
  EXPECT_TRUE(feedback->alerts.isEmpty());

  RunOptions loud;
  // By default a failure goes to a banner; with silence off it becomes an alert under the tip
  // title.
  loud.silence = false;
  finish(state.safeRun([]() -> qint64 { throw std::runtime_error("loud"); }, loud));
  EXPECT_EQ(feedback->alerts, QList<QString>{"Tip|shown: loud"});
}
#pragma GCC diagnostic pop

TEST_F(GlobalStateTest, OnEndRunsExactlyOnceInEveryOutcome) {
  int starts = 0, ends = 0;
  RunOptions options;
  options.onStart = [&] { ++starts; };
  options.onEnd = [&] { ++ends; };
  finish(state.safeRun([] { return 1; }, options));
  EXPECT_EQ(ends, 1);
  finish(state.safeRun([]() -> int { throw std::runtime_error("x"); }, options));
  EXPECT_EQ(ends, 2);
  // Showing the failure fails: onEnd still runs, the exception reaches the caller.
  feedback->failMessage = true;
  bool thrown = false;
  // Named: a coroutine lambda must outlive its suspensions.
  auto run1 = [&]() -> QCoro::Task<void> {
    // Awaited directly because finish() would leave the exception in a task it discards, and
    // `thrown` could not be set.
    try {
      co_await state.safeRun([]() -> int { throw std::runtime_error("x"); }, options);
    } catch (const std::runtime_error&) {
      thrown = true;
    }
  };
  // Nothing in this run waits on the clock, so it is complete when the call returns.
  run1();
  EXPECT_TRUE(thrown);
  EXPECT_EQ(ends, 3);
  EXPECT_EQ(starts, 3);
  // A throwing onStart counts as a failure of the operation.
  feedback->failMessage = false;
  RunOptions failingStart;
  failingStart.onStart = [] { throw std::runtime_error("start failed"); };
  EXPECT_EQ(finish(state.safeRun([] { return 1; }, failingStart)), std::nullopt);
}

TEST_F(GlobalStateTest, LoadingRunRaisesTheFlagAndShowsAnAlertByDefault) {
  bool sawBusy = false;
  auto run = state.loadingRun(
      [&]() -> QCoro::Task<qint64> {
        // Read inside the operation, which shows that the flag is raised before the operation is
        // called.
        sawBusy = busy(LoadingTag::scripts);
        return valueLater(1, true);
      },
      LoadingTag::scripts);
  EXPECT_EQ(finish(std::move(run)), std::nullopt);
  EXPECT_TRUE(sawBusy);
  clock.advance(milliseconds(1000));
  EXPECT_FALSE(busy(LoadingTag::scripts));
  // The opposite default to safeRun: the failure lands in an alert and the banners stay empty.
  EXPECT_EQ(feedback->alerts, QList<QString>{"Tip|shown: went wrong"});
  EXPECT_TRUE(feedback->banners.isEmpty());

  // Without a tag no flag is touched.
  finish(state.loadingRun([] { return 1; }, std::nullopt));
  // Asks whether the provider was ever created; busy() would not do, as it reads the provider
  // itself.
  EXPECT_FALSE(state.container().exists(loadingProvider(LoadingTag::profiles)));
}

TEST_F(GlobalStateTest, BatchRunRunsFourAtATimeAndShowsFailuresInItemOrder) {
  QList<int> started;
  QList<int> failing{2, 5};
  // Not a coroutine itself, so the start is recorded the moment batchRun calls it. The inner
  // coroutine takes its values as parameters and depends on no captures while suspended.
  auto item = [&](int i) -> QCoro::Task<void> {
    started.append(i);
    return [](int i, bool fail) -> QCoro::Task<void> {
      // Items last 110, 120, ... 160 ms, so they end one at a time and a freed place can be seen
      // being filled: item 1 ends at 110 ms and item 5 starts then.
      co_await delay(milliseconds(100 + i * 10));
      if (fail) throw std::runtime_error(QStringLiteral("item %1").arg(i).toStdString());
    }(i, failing.contains(i));
  };
  bool done = false;
  // Outside the coroutine: GCC 12 cannot lower an initializer list inside one.
  const QList<int> items{1, 2, 3, 4, 5, 6};
  auto label = [](int i) { return QStringLiteral("#%1").arg(i); };
  // Named: a coroutine lambda must outlive its suspensions.
  auto run2 = [&]() -> QCoro::Task<void> {
    co_await state.batchRun(items, item, label, LoadingTag::profiles);
    done = true;
  };
  run2();
  EXPECT_EQ(started, (QList<int>{1, 2, 3, 4}));
  EXPECT_TRUE(busy(LoadingTag::profiles));
  clock.advance(milliseconds(110));  // item 1 ends
  EXPECT_EQ(started, (QList<int>{1, 2, 3, 4, 5}));
  // Covers the rest: item 2 fails at 120 ms without stopping the batch, and item 5, started at 110
  // ms, fails at 260 ms.
  clock.advance(milliseconds(1000));
  EXPECT_TRUE(done);
  // Both failures arrive in a single call after the batch, not one by one.
  ASSERT_EQ(feedback->failures.size(), 1);
  ASSERT_EQ(feedback->failures[0].size(), 2);
  EXPECT_EQ(feedback->failures[0][0].label, QStringLiteral("#2"));
  EXPECT_EQ(feedback->failures[0][0].message, QStringLiteral("shown: item 2"));
  EXPECT_EQ(feedback->failures[0][1].label, QStringLiteral("#5"));
}

TEST_F(GlobalStateTest, AnEmptyBatchRaisesAndLowersTheFlagAndShowsNothing) {
  bool done = false;
  auto nothing = [](int) -> QCoro::Task<void> { co_return; };
  auto label = [](int) { return QString(); };
  // Named: a coroutine lambda must outlive its suspensions.
  auto run3 = [&]() -> QCoro::Task<void> {
    co_await state.batchRun(QList<int>{}, nothing, label, LoadingTag::iconSets);
    done = true;
  };
  run3();
  EXPECT_TRUE(done);
  // The flag outlasts the work: the batch is already done, and it takes more time on the clock for
  // the flag to drop.
  EXPECT_TRUE(busy(LoadingTag::iconSets));
  clock.advance(milliseconds(1000));
  EXPECT_FALSE(busy(LoadingTag::iconSets));
  EXPECT_TRUE(feedback->failures.isEmpty());
}

TEST_F(GlobalStateTest, TheUserAgentAndTheFieldsSetBeforeUse) {
  EXPECT_THROW(state.packageInfo(), StateError);
  EXPECT_THROW(state.canCrashCore(), StateError);
  state.setAppEnv(QStringLiteral("stable"));
  EXPECT_FALSE(state.canCrashCore());
  state.setPackageInfo(PackageInfo{QStringLiteral("OstrelVeltra"), QStringLiteral("1.2.3"), QStringLiteral("7")});
  // Built from the name and the version; the build number 7 does not appear.
  EXPECT_EQ(state.ua(), QStringLiteral("OstrelVeltra/v1.2.3 dovad-urudu Platform/linux"));
  auto& patch = state.container().notifier(patchClashConfigProvider);
  patch.update([](PatchClashConfig p) {
    p.globalUa = QStringLiteral("  agent  ");
    return p;
  });
  EXPECT_EQ(state.ua(), QStringLiteral("agent"));
  // Trimming leaves nothing of a blank agent, which then counts as unset and gives the default
  // again.
  patch.update([](PatchClashConfig p) {
    p.globalUa = QStringLiteral("   ");
    return p;
  });
  EXPECT_EQ(state.ua(), QStringLiteral("OstrelVeltra/v1.2.3 dovad-urudu Platform/linux"));
  EXPECT_FALSE(state.appliedConfigMd5);
  EXPECT_FALSE(state.isAttached);
}

}  // namespace
}  // namespace ov
