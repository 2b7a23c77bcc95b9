/*
 * Drives a view guard through work that ends before or after its view is gone, and reads from
 * `ran` whether the continuation really ran. A mounted Worker starts its work in initState and
 * hands back a closure through `finish`; the test then removes the view or keeps it, and calls
 * that closure, so the test alone fixes the order of the two events. Failures go to a recorder
 * that the fixture installs around each test. The last test uses guards with no view, ended by
 * close, renew or the end of their scope.
 */
#include "app/tavik_ui/guard/view_guard.h"

#include "app/common/async.h"
#include "app/common/future.h"
#include "toolkit/widgets/basic.h"
#include "toolkit/widgets/view_tester.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavik {
namespace {

// Ends a task when the test says so.
template <class T>
QCoro::Task<T> awaiting(ov::SharedFuture<T> future) {
  // The future is a by-value parameter, so the coroutine frame holds its own copy across the
  // suspension, after the caller's temporary is gone.
  if constexpr (std::is_void_v<T>) {
    co_await future;
  } else {
    co_return co_await future;
  }
}

// Declared ahead because Worker::Start takes it by reference, while WorkerState in turn needs the
// complete Worker.
class WorkerState;
// A view that starts one piece of work through its guard in initState; `start` returns what
// finishes that work.
class Worker final : public tk::StatefulWidget {
 public:
  using Start = std::function<std::function<void()>(WorkerState&)>;
  Worker(Start start, std::function<void()>* finish, int* ran) : start(std::move(start)), finish(finish), ran(ran) {}
  Start start;
  // Borrowed from the test, like `ran`, so both must outlive the mounted view.
  std::function<void()>* finish;
  int* ran;
  std::unique_ptr<tk::StateBase> createState() const override;
};

class WorkerState final : public tk::State<Worker> {
 public:
  // The work starts while the view is being mounted, so `finish` is already set when mount()
  // returns and the test can call it at once.
  void initState() override { *widget().finish = widget().start(*this); }
  tk::WidgetRef build(tk::BuildContext&) override { return tk::make<tk::SizedBox>(10.0, 10.0); }
  // Touches the state, as a real continuation does (a sanitizer catches a run after the end).
  void followed() {
    ++_count;
    *widget().ran = _count;
  }
  ViewGuard guard{this};

 private:
  // Starts at 0 with each new state, so `ran` tells how often this view's continuation ran, not a
  // sum over views.
  int _count = 0;
};

// Defined down here because make_unique needs the complete WorkerState.
std::unique_ptr<tk::StateBase> Worker::createState() const { return std::make_unique<WorkerState>(); }

// Stands in for the display of failures and keeps what it would have shown, text and options
// apart.
class RecordingFailures final : public WorkFailures {
 public:
  void show(std::exception_ptr error, const GuardOptions& options) override {
    // Rethrowing is the way to read the text out of an exception_ptr; only types derived from
    // std::exception are caught here.
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      messages.append(QString::fromUtf8(e.what()));
    }
    seen.push_back(options);
  }
  QStringList messages;
  std::vector<GuardOptions> seen;
};

class ViewGuardTest : public ::testing::Test {
 protected:
  // The handler is set by a free function and not on a guard, so TearDown clears it again to keep
  // a later test from reporting to this recorder.
  void SetUp() override { setWorkFailures(failures); }
  void TearDown() override { setWorkFailures(nullptr); }
  void mount(Worker::Start start) { tester.pumpWidget(tk::make<tk::Center>(tk::make<Worker>(std::move(start), &finish, &ran))); }
  // Pumps a root with no Worker below it, which ends the state mounted before; calling it again
  // with no view left only pumps the same box.
  void unmount() { tester.pumpWidget(tk::make<tk::SizedBox>(1.0, 1.0)); }

  tk::ViewTester tester{QSizeF(100, 100)};
  std::shared_ptr<RecordingFailures> failures = std::make_shared<RecordingFailures>();
  std::function<void()> finish;
  int ran = 0;
};

// One way of handing work to a guard; the name labels the trace when a check fails.
struct Kind {
  const char* name;
  Worker::Start start;
};

// Each start makes its own completer, so one shared list serves many mounts. The returned closure
// holds a copy of that completer, and completing the copy must reach the future that was taken
// from the original.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all{
      {"a task with a value",
       [](WorkerState& s) -> std::function<void()> {
         ov::Completer<int> done;
         s.guard.run(awaiting(done.future()), [&s](int) { s.followed(); });
         return [done]() mutable { done.complete(7); };
       }},
      {"a task without one",
       [](WorkerState& s) -> std::function<void()> {
         ov::Completer<void> done;
         s.guard.run(awaiting(done.future()), [&s] { s.followed(); });
         return [done]() mutable { done.complete(); };
       }},
      {"a future's answer",
       [](WorkerState& s) -> std::function<void()> {
         tk::Completer<bool> answer;
         s.guard.then(answer.future(), [&s](bool) { s.followed(); });
         return [answer]() mutable { answer.complete(true); };
       }},
      {"a bound callback",
       [](WorkerState& s) -> std::function<void()> { return s.guard.bind([&s] { s.followed(); }); }},
      {"a coroutine holding the token",
       [](WorkerState& s) -> std::function<void()> {
         ov::Completer<void> done;
         // The lambda captures nothing and gets all it needs as parameters: these are copied into
         // the coroutine frame, while captures would die with the temporary lambda at the first
         // suspension. The token is tested after the await and before `state` is touched, since
         // the view may have gone in between.
         [](ViewGuard::Token token, ov::SharedFuture<void> wait, WorkerState* state) -> QCoro::Task<void> {
           co_await wait;
           if (!token) co_return;
           state->followed();
         }(s.guard.token(), done.future(), &s);
         return [done]() mutable { done.complete(); };
       }},
  };
  return all;
}

TEST_F(ViewGuardTest, WorkThatEndsAfterItsViewIsGoneDoesNothing) {
  // Each kind runs twice, with the view shown and with it gone, and must give 1 and then 0.
  for (const Kind& kind : kinds())
    for (const bool gone : {false, true}) {
      SCOPED_TRACE(std::string(kind.name) + (gone ? ", view gone" : ", view shown"));
      ran = 0;
      mount(kind.start);
      ASSERT_TRUE(finish);
      if (gone) unmount();
      finish();
      // A pump comes before the count is read, so a continuation that is delivered in a later turn
      // would be counted too.
      tester.pump();
      EXPECT_EQ(ran, gone ? 0 : 1);
      unmount();
      // Cleared so that the ASSERT_TRUE of the next round proves that the new view set it; this
      // also drops the old completer.
      finish = nullptr;
    }
  // Work dropped because its view went away must not be reported as a failure either.
  EXPECT_TRUE(failures->messages.isEmpty());
}

TEST_F(ViewGuardTest, AFailureIsShownWhetherOrNotTheViewIsStillThere) {
  struct Case {
    const char* name;
    bool gone;
    std::function<std::exception_ptr()> error;  // what the task ends with
    QStringList shown;
  } cases[] = {
      {"shown", false, [] { return std::make_exception_ptr(std::runtime_error("disk full")); }, {QStringLiteral("disk full")}},
      {"gone", true, [] { return std::make_exception_ptr(std::runtime_error("disk full")); }, {QStringLiteral("disk full")}},
      // The object the work was for went away: an end, not a failure.
      {"context gone", false, [] { return std::make_exception_ptr(ov::ContextGone{}); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    failures->messages.clear();
    ran = 0;
    std::exception_ptr error = c.error();
    // `error` can be captured by reference here because start runs inside mount(); the returned
    // closure outlives start and so takes a copy.
    mount([&error](WorkerState& s) -> std::function<void()> {
      ov::Completer<int> done;
      GuardOptions options;
      options.title = QStringLiteral("Saving");
      options.alert = true;
      s.guard.run(awaiting(done.future()), [&s](int) { s.followed(); }, options);
      return [done, error]() mutable { done.completeError(error); };
    });
    if (c.gone) unmount();
    finish();
    // A task that ends with an error has no value to pass on, so the continuation is skipped even
    // while the view is shown.
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(failures->messages, c.shown);
    // `seen` is not cleared between cases, so its last entry belongs to this case only if
    // something was shown.
    if (!c.shown.isEmpty()) {
      EXPECT_EQ(failures->seen.back().title, QStringLiteral("Saving"));
      EXPECT_TRUE(failures->seen.back().alert);
    }
    unmount();
  }
}

TEST_F(ViewGuardTest, AFailingContinuationIsShownToo) {
  mount([](WorkerState& s) -> std::function<void()> {
    // The task itself succeeds with 1; the exception comes from the continuation, and must take
    // the same path to the recorder as a failed task.
    ov::Completer<int> done;
    s.guard.run(awaiting(done.future()), [](int) { throw std::runtime_error("bad answer"); });
    return [done]() mutable { done.complete(1); };
  });
  finish();
  EXPECT_EQ(failures->messages, QStringList{QStringLiteral("bad answer")});
}

TEST_F(ViewGuardTest, AGuardWithoutAViewEndsWhenClosedOrGone) {
  // Hides the fixture's counter, as no Worker takes part here.
  int ran = 0;
  std::function<void()> callback;
  {
    ViewGuard guard;
    callback = guard.bind([&ran] { ++ran; });
    callback();
    EXPECT_EQ(ran, 1);
    guard.close();
    EXPECT_FALSE(guard.alive());
    callback();
    EXPECT_EQ(ran, 1);
  }
  // A renewed guard drops what was bound before and runs what is bound after.
  {
    ViewGuard guard;
    auto older = guard.bind([&ran] { ran += 10; });
    guard.renew();
    auto newer = guard.bind([&ran] { ran += 100; });
    older();
    newer();
    // 1 from the first block plus 100 from `newer`; had `older` still run, the sum would be 111.
    EXPECT_EQ(ran, 101);
  }
  // Declared outside the block so that it outlives its guard and can be asked afterwards.
  ViewGuard::Token token;
  {
    ViewGuard guard;
    token = guard.token();
    EXPECT_TRUE(token);
  }
  EXPECT_FALSE(token);
}

}  // namespace
}  // namespace tavik
