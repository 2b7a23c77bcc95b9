/*
 * Checks when the app checks and requests the permission to read the Wi-Fi network name. A fake
 * platform supplies the answers and counts the calls, while the container holds the two inputs
 * that decide: safe mode and the list of excluded networks. Each refresh() makes a check unless
 * safe mode is on, and may follow a denial with a request, so the tests set the inputs, refresh,
 * and compare the counters and the recorded state.
 */
#include "app/providers/location_permissions.h"

#include <gtest/gtest.h>

#include "app/common/clock.h"
#include "app/common/future.h"
#include "app/orvane_api/reply.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "log_capture.h"

namespace ov {
namespace {

// Answers what the test queues; a request can be held open to overlap another.
class FakePlatform final : public WifiPermissionPlatform {
 public:
  // Separate from the request's answer because the two can disagree: a check may go on saying
  // denied after a request was answered with a permanent denial.
  WifiSsidPermission checkAnswer = WifiSsidPermission::denied;
  WifiSsidPermission requestAnswer = WifiSsidPermission::denied;
  bool failCheck = false;
  bool failRequest = false;
  // While set, request() suspends on this future and ignores requestAnswer until the test
  // completes it.
  std::optional<Completer<WifiSsidPermission>> held;
  int checks = 0;
  int requests = 0;

  QCoro::Task<WifiSsidPermission> check() override {
    ++checks;
    if (failCheck) throw NativeError(QStringLiteral("no location service"));
    co_return checkAnswer;
  }
  QCoro::Task<WifiSsidPermission> request() override {
    // Counted before the failure is thrown, so a refused dialog still counts as an attempt.
    ++requests;
    if (failRequest) throw NativeError(QStringLiteral("dialog refused"));
    if (held) co_return co_await held->future();
    co_return requestAnswer;
  }
};

class LocationPermissionsTest : public ::testing::Test {
 protected:
  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
  bool safeMode = false;
  // make() reads the platform, and members are initialized in order of declaration, so this one
  // has to stay below it.
  std::unique_ptr<ProviderContainer> container = make();

  std::unique_ptr<ProviderContainer> make() {
    return std::make_unique<ProviderContainer>(QList<StateOverride>{
        wifiPermissionPlatformProvider.overrideWithValue(platform), safeModeProvider.overrideWith([this](Ref&) {
          return safeMode;
        })});
  }
  LocationPermissions& permissions() { return container->notifier(locationPermissionsProvider); }
  WifiSsidPermission state() { return container->read(locationPermissionsProvider); }
  // Expects the refresh to finish without any pumping, which holds because the fake answers at
  // once. With a held request the assertion would fail.
  void refresh() {
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
      co_await permissions().refresh();
      done = true;
    };
    auto task = run();
    ASSERT_TRUE(done);
  }
  void exclude() { container->notifier(excludeSSIDsProvider).setValue({QStringLiteral("Cafe")}); }
};

TEST_F(LocationPermissionsTest, SafeModeNeverReachesThePlatform) {
  safeMode = true;
  // Rebuilt after the flag is set, so no value computed with safe mode off can linger.
  container = make();
  // Outside safe mode an exclusion and a denial would lead to both a check and a request, so the
  // zero below means something.
  exclude();
  refresh();
  EXPECT_EQ(platform->checks + platform->requests, 0);
}

TEST_F(LocationPermissionsTest, ADenialIsAskedAboutOnceWhileExclusionsExist) {
  refresh();  // no exclusions: recorded, never requested
  EXPECT_EQ(state(), WifiSsidPermission::denied);
  EXPECT_EQ(platform->requests, 0);

  exclude();
  refresh();
  refresh();
  // All three refreshes checked, but only the first one with an exclusion asked; the next one
  // remembered the denial.
  EXPECT_EQ(platform->checks, 3);
  EXPECT_EQ(platform->requests, 1);

  // Emptying the list re-arms the automatic request.
  container->notifier(excludeSSIDsProvider).setValue({});
  refresh();
  exclude();
  refresh();
  EXPECT_EQ(platform->requests, 2);
}

TEST_F(LocationPermissionsTest, APermanentDenialStaysUntilACheckGrants) {
  exclude();
  platform->requestAnswer = WifiSsidPermission::permanentlyDenied;
  refresh();
  EXPECT_EQ(state(), WifiSsidPermission::permanentlyDenied);
  refresh();  // the check still says denied
  EXPECT_EQ(state(), WifiSsidPermission::permanentlyDenied);
  platform->checkAnswer = WifiSsidPermission::granted;
  refresh();
  EXPECT_EQ(state(), WifiSsidPermission::granted);
}

TEST_F(LocationPermissionsTest, OverlappingRequestsReachThePlatformOnce) {
  platform->held.emplace();
  std::optional<std::optional<WifiSsidPermission>> first, second;
  auto requestFirst = [&]() -> QCoro::Task<void> { first = co_await permissions().request(); };
  auto requestSecond = [&]() -> QCoro::Task<void> { second = co_await permissions().request(); };
  auto a = requestFirst();
  auto b = requestSecond();
  // The second call ends at once while the first is still open. The outer optional says that the
  // coroutine finished, the inner one that it got no answer.
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, std::nullopt);
  platform->held->complete(WifiSsidPermission::granted);
  // Resumes the first request, which was waiting on the completed future.
  clock.flush();
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, WifiSsidPermission::granted);
  EXPECT_EQ(platform->requests, 1);
  EXPECT_EQ(state(), WifiSsidPermission::granted);
}

TEST_F(LocationPermissionsTest, PlatformFailuresAreLogged) {
  testing::LogCapture log;
  exclude();
  platform->failRequest = true;
  refresh();
  EXPECT_TRUE(log.contains(QStringLiteral("requestPermission error ")));
  platform->failRequest = false;
  refresh();  // the failed request did not count as made
  EXPECT_EQ(platform->requests, 2);
  platform->failCheck = true;
  refresh();
  EXPECT_TRUE(log.contains(QStringLiteral("checkPermission error ")));
}

}  // namespace
}  // namespace ov
