/*
 * Checks the system services of the manager: installing the helper, building the elevated command,
 * registering link schemes, the lock for a single instance, and taking the notes out of a release
 * text. The helper tests run the installation against a scripted readiness check, a fake elevation
 * and a fake clock that the fixture moves until the task ends, so six seconds of waiting take no
 * real time and nothing is installed. The other tests call their functions directly, and only the
 * lock test touches the disk, in a temporary folder.
 */
#include "app/manager/system_services.h"

#include "app/common/task_runner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ov {
namespace {

using namespace std::chrono_literals;

// Starts nothing: it records the program and its arguments as one list, and result decides whether
// the elevation is granted.
struct FakeElevation final : Elevation {
  bool result = true;
  QList<QStringList> calls;
  QCoro::Task<bool> runElevated(QString program, QStringList arguments) override {
    calls.append(QStringList{program} + arguments);
    co_return result;
  }
};

// Readiness answers in order (the last repeats), each check recorded with the clock's time.
struct ScriptedHelper {
  explicit ScriptedHelper(FakeClock* clock) : clock(clock) {}
  QList<HelperReadiness> answers;
  FakeClock* clock;
  QList<qint64> checkedAtMs;
  QList<qint64> timeoutsMs;
  // The returned function works on this object and must not outlive it. Its coroutine never
  // suspends, so an answer is there as soon as it is asked for.
  HelperReadinessWait check() {
    return [this](std::chrono::milliseconds timeout) -> QCoro::Task<HelperReadiness> {
      checkedAtMs.append(clock->monotonicMicros() / 1000);
      timeoutsMs.append(timeout.count());
      // Answers are used up until one is left, which then stays: notReady, ready gives notReady
      // once and ready from then on. The list must hold at least one answer, since first() needs
      // an element.
      const HelperReadiness answer = answers.size() > 1 ? answers.takeFirst() : answers.first();
      co_return answer;
    };
  }
};

class HelperInstallTest : public ::testing::Test {
protected:
  // Runs the task, moving fake time 100 ms at a time until it ends.
  AuthorizeCode run(QCoro::Task<AuthorizeCode> task) {
    testing::Outcome<AuthorizeCode> outcome;
    auto watcher = testing::watch(std::move(task), &outcome);
    // At most 200 steps of 100 ms, or 20 seconds of fake time, which is well beyond the six-second
    // wait. A task that never ends fails the check below instead of hanging the test.
    for (int i = 0; i < 200 && !outcome.done; ++i) clock.advance(100ms);
    EXPECT_TRUE(outcome.done);
    testing::rethrowIfFailed(outcome);
    // A task that has not finished has no value and reads as an error.
    return outcome.value.value_or(AuthorizeCode::error);
  }
  FakeClock clock;
  FakeElevation elevation;
  // Takes the clock's address, so both share one time and the recorded moments match the fixture's
  // steps.
  ScriptedHelper helper{&clock};
};

TEST_F(HelperInstallTest, AReadyHelperNeedsNoInstallation) {
  helper.answers = {HelperReadiness::ready};
  // The result none tells "nothing had to be done" from success, which stands for an installation
  // that worked.
  EXPECT_EQ(run(registerHelperService(helper.check(), elevation, "/opt/ov/OstrelVeltraHelperService", 42, clock)),
            AuthorizeCode::none);
  EXPECT_TRUE(elevation.calls.isEmpty());
}

TEST_F(HelperInstallTest, AMissingManifestIsAnErrorWithoutInstalling) {
  helper.answers = {HelperReadiness::manifestMissing};
  EXPECT_EQ(run(registerHelperService(helper.check(), elevation, "/opt/ov/OstrelVeltraHelperService", 42, clock)),
            AuthorizeCode::error);
  EXPECT_TRUE(elevation.calls.isEmpty());
}

TEST_F(HelperInstallTest, AnInstalledHelperThatAnswersAtOnceIsASuccess) {
  helper.answers = {HelperReadiness::notReady, HelperReadiness::ready};
  EXPECT_EQ(run(registerHelperService(helper.check(), elevation, "/opt/ov/OstrelVeltraHelperService", 42, clock)),
            AuthorizeCode::success);
  ASSERT_EQ(elevation.calls.size(), 1);
  EXPECT_EQ(elevation.calls[0], (QStringList{"/opt/ov/OstrelVeltraHelperService", "install", "--owner-pid", "42"}));
  // One check before the installation and one right after it, with no second of waiting in
  // between.
  EXPECT_EQ(helper.checkedAtMs.size(), 2);
}

TEST_F(HelperInstallTest, ARefusedElevationIsAnError) {
  helper.answers = {HelperReadiness::notReady};
  elevation.result = false;
  EXPECT_EQ(run(registerHelperService(helper.check(), elevation, "/opt/ov/OstrelVeltraHelperService", 7, clock)),
            AuthorizeCode::error);
  // Only the check before the installation was made: after a refusal there is nothing to wait for.
  EXPECT_EQ(helper.checkedAtMs.size(), 1);
}

TEST_F(HelperInstallTest, AHelperThatNeverAnswersIsGivenUpAfterSixSeconds) {
  helper.answers = {HelperReadiness::notReady};
  const qint64 begin = clock.monotonicMicros() / 1000;
  EXPECT_EQ(run(registerHelperService(helper.check(), elevation, "/opt/ov/OstrelVeltraHelperService", 7, clock)),
            AuthorizeCode::error);
  // The first check, then one a second during the wait: at 0, 1, ..., 5 s; none at 6 s or later.
  ASSERT_EQ(helper.checkedAtMs.size(), 7);
  // Entry 0 is the check before the installation, so the wait starts at entry 1. Each check may
  // take only what is left of the six seconds: entry 3 comes at 2000 ms with a timeout of 4000 ms.
  for (int i = 1; i < helper.checkedAtMs.size(); ++i) {
    EXPECT_EQ(helper.checkedAtMs[i] - begin, (i - 1) * 1000);
    EXPECT_EQ(helper.timeoutsMs[i], 6000 - (i - 1) * 1000);
  }
}

TEST(ElevatedCommand, RootStartsDirectlyOthersThroughPkexec) {
  const QStringList args = installArguments(1234);
  EXPECT_EQ(args, (QStringList{"install", "--owner-pid", "1234"}));
  // For root the program is started as it is; for others pkexec becomes the program and the
  // helper's path moves to the front of its arguments.
  EXPECT_EQ(elevatedCommand("/opt/ov/h", args, true), (ElevatedCommand{"/opt/ov/h", args}));
  EXPECT_EQ(elevatedCommand("/opt/ov/h", args, false), (ElevatedCommand{"/usr/bin/pkexec", QStringList{"/opt/ov/h"} + args}));
}

TEST(UrlSchemes, EverySchemeIsTriedInOrderWhateverTheOthersDid) {
  QStringList tried;
  // The first scheme throws and the second reports failure, yet the third is still tried and the
  // awaited task does not throw.
  testing::await(registerUrlSchemes(kUrlSchemes, [&](QString scheme) -> QCoro::Task<bool> {
    tried.append(scheme);
    if (scheme == "clash") throw std::runtime_error("no data folder");
    co_return scheme != "clashmeta";
  }));
  EXPECT_EQ(tried, (QStringList{"clash", "clashmeta", "harbex"}));
}

// Only a link opened with a copy run from a build tree registers its scheme, once a run; the
// package's desktop file declares the schemes and nothing is written for it.
TEST(UrlSchemes, ALinkOpenedWithABuildTreeCopyRegistersItsSchemeOnce) {
  const QString link = "clash://install-config?url=https%3A%2F%2Fa.test%2Fs";
  struct Case {
    const char* what;
    QList<QStringList> handOffs;
    bool packaged;
    QList<QStringList> registered;  // per hand-off
  };
  // Schemes come back in the order of the known list, not of the arguments: the harbex link stands
  // first, but clash is returned first. A scheme counts in capitals too, while the bare word clash
  // is no link.
  const std::vector<Case> cases = {
      {"a start with no link", {{}}, false, {{}}},
      {"a link of a scheme", {{link}}, false, {{"clash"}}},
      {"the same scheme again", {{link}, {link}}, false, {{"clash"}, {}}},
      {"two schemes, in their order", {{"HARBEX://install-config?url=x", link}}, false, {{"clash", "harbex"}}},
      {"not a link of ours", {{"https://a.test/s", "clash", "--x"}}, false, {{}}},
      {"the package", {{link, "clashmeta://install-config?url=x"}}, true, {{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Carried from one hand-off to the next within a case and new for each case. It is what makes
    // the second clash link return an empty list.
    QSet<QString> registered;
    QList<QStringList> got;
    for (const QStringList& arguments : c.handOffs) got.append(schemesToRegister(arguments, c.packaged, registered));
    EXPECT_EQ(got, c.registered);
  }
}

TEST(SingleInstanceLock, OneHolderPerDataFolder) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/data/Harbex.lock";
  SingleInstanceLock first, second;
  // The data folder does not exist yet, so acquiring the lock has to create it.
  EXPECT_TRUE(first.acquire(path));
  EXPECT_TRUE(first.acquire(path));  // held already
  EXPECT_FALSE(second.acquire(path));
  // A folder that cannot be made reads as another instance too.
  QFile blocker(dir.path() + "/file");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  EXPECT_FALSE(SingleInstanceLock().acquire(dir.path() + "/file/Harbex.lock"));
}

TEST(ReleaseNotes, DashLinesOfTheScopeInOrder) {
  struct Case {
    std::optional<QString> body;
    QStringList expected;
  };
  // A note is a line that starts with a dash after optional blanks; the space after the dash may
  // be missing, and a dash with no text is dropped. Once the begin marker is found only what
  // follows it counts, up to the end marker or, without one, to the end of the text. Text on the
  // marker's own line counts too, which gives x in the last case.
  const std::vector<Case> cases = {
      {std::nullopt, {}},
      {"- first\n  -  second\n-third\n- ", {"first", "second"}},
      {"- a\r\n\t-\tb\r\n", {"a", "b"}},
      {"- out\n<!-- harbex:changelog:begin -->\n- in\n<!-- harbex:changelog:end -->\n- after", {"in"}},
      {"- out\n<!-- harbex:changelog:begin -->- x\n- kept\n- also", {"x", "kept", "also"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseReleaseBody(c.body), c.expected) << c.body.value_or("<none>").toStdString();
}

}  // namespace
}  // namespace ov
