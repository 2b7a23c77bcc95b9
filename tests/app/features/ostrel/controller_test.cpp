/*
 * Drives the account controller through start, sign-in, import, refresh, sign-out and disposal,
 * with a stub service, storage in memory and a recording profile bridge. Requests travel through a
 * real client to the stub, and results are checked in the stored document, in the bridge's records
 * and in the controller's own state. A test steers the service by holding an action, failing it or
 * changing the served list. Two kinds of time matter: timers follow the fake clock's advances,
 * while expiry and age follow its wall time, and several tests move one without the other.
 */
#include "app/features/ostrel/account_controller.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "account_stub.h"
#include "app/common/clock.h"
#include "app/common/task_runner.h"
#include "controller_fakes.h"

namespace ov::test {
namespace {

using std::chrono::hours;
using std::chrono::seconds;

// Start-up and storage can fail with other exceptions than the client's, so their text is returned
// too. The handler for the client's exception comes first, because handlers are tried in order and
// its code is wanted rather than its text.
template <class T>
QString codeOf(QCoro::Task<T> task) {
  try {
    ov::testing::await(std::move(task), 20000);
  } catch (const OstrelApiException& e) {
    return e.code();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  }
  return QStringLiteral("(no failure)");
}

// The clock is installed before the controller is made, and the stub, the storage and the profiles
// exist before they are passed to it.
class OstrelControllerTest : public ::testing::Test {
 protected:
  OstrelControllerTest() {
    list = Json::array({stubSubscription(1, "One"), stubSubscription(2, "Two")});
    // A held action is looked up before a failing one, so holding wins if both are set. The served
    // list is read at each request, so changing it takes effect with the next refresh.
    stub.handler = [this](const StubRequest& r) -> std::optional<QByteArray> {
      const QString action = r.action();
      if (hold.contains(action)) return std::nullopt;
      if (failing.contains(action)) return failing.value(action);
      if (action == QStringLiteral("login")) return stubData(stubSession(nowSeconds() + 7 * 86400));
      if (action == QStringLiteral("me")) return stubData({{"member", {{"id", 7}, {"email", "user@example.com"}}}});
      if (action == QStringLiteral("subscriptions")) return stubData({{"subscriptions", list}});
      // The reply repeats the requested id under "for", which lets a test see whose configuration
      // was saved.
      if (action == QStringLiteral("config")) return stubData({{"config", {{"rules", Json::array()}, {"for", r.body["subscription_id"]}}}});
      return stubData(Json::object());
    };
  }
  // Runs while the clock and the stub still exist, so the refresh timer is stopped before they go.
  // After a test that has disposed the controller itself, this is a second call.
  ~OstrelControllerTest() override { controller->dispose(); }

  static qint64 nowSeconds() { return appClock().nowMillis() / 1000; }
  void signIn() {
    ov::testing::await(controller->login(QStringLiteral("user@example.com"), QStringLiteral("pw")));
    ASSERT_TRUE(controller->canConnect());
  }
  // Prefers the entry as the service lists it, with changes such as an expiry. An id missing from
  // the list gets a plain stub entry.
  OstrelSubscription subscription(qint64 id) const {
    for (const Json& s : list)
      if (s["id"] == id) return OstrelSubscription::fromJson(s);
    return OstrelSubscription::fromJson(stubSubscription(id));
  }
  // A stored document of a signed-in account with the given managed profiles.
  void storeDocument(const Json& profiles, const Json& configAt) {
    // The session is valid for another day, but verified_at is null, so the start has no earlier
    // confirmation to rely on.
    Json document = {{"version", 1}, {"session", stubSession(nowSeconds() + 86400)}, {"profiles", profiles},
                     {"verified_at", nullptr}, {"config_at", configAt}, {"subscriptions", Json::array()}};
    storage->entries.insert(QString::fromLatin1(kOstrelVaultKey), fromUtf8(document.dump()));
  }
  // Lets timers run on without ageing anything. Advancing moves both kinds of time, so the wall
  // time is noted first and put back afterwards. Sixty seconds make the refresh timer tick, yet
  // the session and the configurations look no older.
  void advanceMonotonic(std::chrono::microseconds by) {
    const qint64 wall = clock.nowMicros();
    clock.advance(by);
    clock.setWallMicros(wall);
  }

  FakeClock clock;
  ScopedAppClock scoped{clock};
  AccountStub stub;
  Json list;
  QSet<QString> hold;
  QMap<QString, QByteArray> failing;
  std::shared_ptr<MemorySecureStorage> storage = std::make_shared<MemorySecureStorage>();
  std::shared_ptr<FakeManagedProfiles> profiles = std::make_shared<FakeManagedProfiles>();
  std::shared_ptr<OstrelAccountController> controller = std::make_shared<OstrelAccountController>(
      std::make_shared<OstrelApi>(stub.endpoint()), SecureOstrelVault(storage), profiles);
};

// The second call returns without reading storage again, as the single read shows.
TEST_F(OstrelControllerTest, StartingWithNothingStoredAsksNobodyAndStartsNoTimer) {
  ov::testing::await(controller->initialize());
  ov::testing::await(controller->initialize());
  EXPECT_TRUE(stub.requests.isEmpty());
  EXPECT_EQ(storage->reads, 1);
  EXPECT_FALSE(controller->refreshTimerRunning());
  EXPECT_FALSE(controller->isSignedIn());
}

// Both starts wait on one read held at the gate, so both get its failure. The failure is not
// remembered, and the next start reads again.
TEST_F(OstrelControllerTest, OverlappingStartsShareOneAndAFailedStartCanBeTriedAgain) {
  Completer<void> gate;
  storage->gate = gate.future();
  storage->failReads = true;
  ov::testing::Outcome<void> first, second;
  auto a = ov::testing::watch(controller->initialize(), &first);
  auto b = ov::testing::watch(controller->initialize(), &second);
  gate.complete();
  // Completing the gate resumes the waiting starts at once, so the event loop need not turn before
  // this check.
  ASSERT_TRUE(first.done && second.done);
  EXPECT_THROW(ov::testing::rethrowIfFailed(first), SecureStorageException);
  EXPECT_THROW(ov::testing::rethrowIfFailed(second), SecureStorageException);
  EXPECT_EQ(storage->reads, 1);

  storage->gate.reset();
  storage->failReads = false;
  ov::testing::await(controller->initialize());
  EXPECT_EQ(storage->reads, 2);
}

// A stored profile map that breaks its rules costs the whole account, including the stored
// document, and the service is not asked.
TEST_F(OstrelControllerTest, MalformedStoredProfilesDropTheAccount) {
  Json many = Json::object();
  for (int i = 1; i <= 1001; ++i) many[std::to_string(i)] = i;
  // Besides a map of 1001 entries, which is too many, the cases cover a key of 0, a key that is no
  // number, a profile id of 0, an id given as text, and a list in place of the map.
  const Json cases[] = {many, {{"0", 5}}, {{"x", 5}}, {{"3", 0}}, {{"3", "5"}}, Json::array()};
  for (const Json& stored : cases) {
    storeDocument(stored, nullptr);
    auto fresh = std::make_shared<OstrelAccountController>(std::make_shared<OstrelApi>(stub.endpoint()),
                                                           SecureOstrelVault(storage), profiles);
    EXPECT_EQ(codeOf(fresh->initialize()), QStringLiteral("invalid_session")) << stored.dump().substr(0, 40);
    EXPECT_FALSE(storage->entries.contains(QString::fromLatin1(kOstrelVaultKey)));
    EXPECT_FALSE(fresh->isSignedIn());
  }
  EXPECT_TRUE(stub.requests.isEmpty());

  // No session: dropped without a failure, its profiles purged.
  profiles->listed.insert(100);
  // Without a session there is nobody to report to, so the start succeeds, but profile 100 would
  // be left without an owner and is purged.
  Json document = {{"version", 1}, {"session", nullptr}, {"profiles", {{"1", 100}}}};
  storage->entries.insert(QString::fromLatin1(kOstrelVaultKey), fromUtf8(document.dump()));
  ov::testing::await(controller->initialize());
  EXPECT_EQ(profiles->purged, QList<qint64>{100});
  EXPECT_FALSE(storage->entries.contains(QString::fromLatin1(kOstrelVaultKey)));
}

// The age limit is exclusive: 299 seconds are young enough and 300 are not. A profile with an
// empty file is fetched again even at 10 seconds. The session is confirmed with the service in all
// three cases.
TEST_F(OstrelControllerTest, AStartReusesConfigurationsFetchedUnderFiveMinutesAgo) {
  struct Case {
    qint64 ageSeconds;
    bool emptyFile;
    bool fetched;
  };
  for (const Case c : {Case{299, false, false}, Case{300, false, true}, Case{10, true, true}}) {
    stub.requests.clear();
    // The profiles are shared by the cases, so their state is set anew for each.
    profiles->listed = {100};
    profiles->emptyFiles = c.emptyFile ? QSet<qint64>{100} : QSet<qint64>{};
    storeDocument({{"1", 100}}, appClock().nowMillis() - c.ageSeconds * 1000);
    auto fresh = std::make_shared<OstrelAccountController>(std::make_shared<OstrelApi>(stub.endpoint()),
                                                           SecureOstrelVault(storage), profiles);
    ov::testing::await(fresh->initialize());
    EXPECT_EQ(stub.count(QStringLiteral("config")), c.fetched ? 1 : 0) << c.ageSeconds;
    EXPECT_EQ(stub.count(QStringLiteral("me")), 1);
    EXPECT_TRUE(fresh->canConnect());
    EXPECT_TRUE(fresh->refreshTimerRunning());
    EXPECT_EQ(fresh->managedProfileIds().value(1), 100);
    // Stops this controller's timer, which would otherwise go on using the clock and stub during
    // the next case.
    fresh->dispose();
  }
}

// A 401 means the session is no longer good, so the account and its profiles go. A 503 says
// nothing about the session, so it is kept.
TEST_F(OstrelControllerTest, AStoredSessionTheServiceRefusesDropsTheAccount) {
  profiles->listed = {100};
  storeDocument({{"1", 100}}, nullptr);
  failing[QStringLiteral("me")] = stubError(401, "unauthorized");
  EXPECT_EQ(codeOf(controller->initialize()), QStringLiteral("unauthorized"));
  EXPECT_EQ(profiles->purged, QList<qint64>{100});
  EXPECT_FALSE(controller->isSignedIn());

  // An unreachable service keeps the session in memory, without a timer.
  storeDocument(Json::object(), nullptr);
  failing[QStringLiteral("me")] = stubError(503, "temporarily_unavailable");
  auto fresh = std::make_shared<OstrelAccountController>(std::make_shared<OstrelApi>(stub.endpoint()),
                                                         SecureOstrelVault(storage), profiles);
  EXPECT_EQ(codeOf(fresh->initialize()), QStringLiteral("temporarily_unavailable"));
  EXPECT_TRUE(fresh->isSignedIn());
  EXPECT_FALSE(fresh->refreshTimerRunning());
  fresh->dispose();
}

// An import needs a confirmation less than 24 hours old. Sign-in gives one, and a refresh renews
// it.
TEST_F(OstrelControllerTest, SignInStoresTheSessionAndAnImportNeedsAVerificationOfTheLastDay) {
  signIn();
  EXPECT_TRUE(controller->refreshTimerRunning());
  EXPECT_EQ(controller->subscriptions().size(), 2);
  const Json stored = storage->document();
  EXPECT_EQ(stored["version"], 1);
  EXPECT_EQ(stored["session"]["access_token"], stubToken());
  EXPECT_EQ(stored["subscriptions"].size(), 2u);
  EXPECT_EQ(stored["verified_at"], appClock().nowMillis());
  EXPECT_TRUE(stored["config_at"].is_null());

  // The first save gets profile id 100, and the new profile becomes the current one.
  ov::testing::await(controller->importSubscription(subscription(1)));
  EXPECT_EQ(controller->managedProfileIds().value(1), 100);
  EXPECT_EQ(profiles->current, 100);
  EXPECT_EQ(profiles->configs.last()["for"], 1);
  EXPECT_EQ(storage->document()["profiles"], Json({{"1", 100}}));
  EXPECT_EQ(storage->document()["config_at"], appClock().nowMillis());  // the only managed profile

  // Importing again updates the same profile.
  ov::testing::await(controller->importSubscription(subscription(1)));
  EXPECT_EQ(controller->managedProfileIds().size(), 1);
  EXPECT_EQ(profiles->saved.last().first, 100);

  // The wall clock alone moves, so that no refresh confirms the session meanwhile.
  const qint64 verified = clock.nowMicros();
  clock.setWallMicros(verified + std::chrono::microseconds(hours(23)).count());
  // This import succeeds at 23 hours but does not renew the confirmation: at 24 hours, still
  // counted from the sign-in, the next one is refused.
  ov::testing::await(controller->importSubscription(subscription(2)));
  clock.setWallMicros(verified + std::chrono::microseconds(hours(24)).count());
  EXPECT_FALSE(controller->canConnect());
  EXPECT_EQ(codeOf(controller->importSubscription(subscription(2))), QStringLiteral("unauthorized"));
  ov::testing::await(controller->refresh());
  EXPECT_TRUE(controller->canConnect());
}

// The three imports get profile ids 100, 101 and 102 in order, so the third subscription's profile
// is 102.
TEST_F(OstrelControllerTest, ARefreshRemovesProfilesOfGoneUnfetchableAndExpiredSubscriptions) {
  Json expiring = stubSubscription(3, "Three");
  expiring["expires_at"] = nowSeconds() + 120;
  list.push_back(expiring);
  signIn();
  for (const qint64 id : {1, 2, 3}) ov::testing::await(controller->importSubscription(subscription(id)));
  ASSERT_EQ(controller->managedProfileIds().size(), 3);

  // Expired: removed by the sweep even though the list cannot be fetched afterwards.
  clock.setWallMicros(clock.nowMicros() + std::chrono::microseconds(seconds(120)).count());
  failing[QStringLiteral("subscriptions")] = stubError(503, "temporarily_unavailable");
  EXPECT_EQ(codeOf(controller->refresh()), QStringLiteral("temporarily_unavailable"));
  EXPECT_TRUE(controller->offline());
  EXPECT_EQ(profiles->removed, QList<qint64>{102});
  EXPECT_FALSE(controller->managedProfileIds().contains(3));

  failing.clear();
  // Subscription 1 is gone from the list and subscription 2 is still listed but may not be
  // fetched. Both lose their profiles, 100 and 101, and the successful refresh ends the offline
  // state.
  list = Json::array({stubSubscription(2, "Two", false)});
  ov::testing::await(controller->refresh());
  EXPECT_FALSE(controller->offline());
  EXPECT_EQ(profiles->removed, (QList<qint64>{102, 100, 101}));
  EXPECT_TRUE(controller->managedProfileIds().isEmpty());
}

TEST_F(OstrelControllerTest, AnUnavailableSubscriptionLosesItsProfileAndTheRefreshGoesOn) {
  signIn();
  for (const qint64 id : {1, 2}) ov::testing::await(controller->importSubscription(subscription(id)));
  // Configurations are fetched again once five minutes have passed.
  clock.setWallMicros(clock.nowMicros() + std::chrono::microseconds(seconds(300)).count());
  // The old handler is copied into the new one before it is replaced, so all other requests are
  // answered as before. The error comes with status 200 and concerns subscription 1 alone, so the
  // profile of subscription 2 stays.
  stub.handler = [inner = stub.handler](const StubRequest& r) -> std::optional<QByteArray> {
    if (r.action() == QStringLiteral("config") && r.body["subscription_id"] == 1)
      return stubError(200, "subscription_unavailable");
    return inner(r);
  };
  ov::testing::await(controller->refresh());
  EXPECT_EQ(profiles->removed, QList<qint64>{100});
  EXPECT_EQ(controller->managedProfileIds().keys(), QList<qint64>{2});
}

// A refusal is not a connection problem: the offline flag stays down, and the profile, the stored
// document and the timer all go.
TEST_F(OstrelControllerTest, ARefusedRefreshDropsTheAccount) {
  signIn();
  ov::testing::await(controller->importSubscription(subscription(1)));
  failing[QStringLiteral("subscriptions")] = stubError(401, "unauthorized");
  EXPECT_EQ(codeOf(controller->refresh()), QStringLiteral("unauthorized"));
  EXPECT_FALSE(controller->isSignedIn());
  EXPECT_FALSE(controller->offline());
  EXPECT_EQ(profiles->purged, QList<qint64>{100});
  EXPECT_FALSE(storage->entries.contains(QString::fromLatin1(kOstrelVaultKey)));
  EXPECT_FALSE(controller->refreshTimerRunning());
}

// Sign-out has to wait for the refresh under way, or a late reply could bring back data of the
// account being dropped.
TEST_F(OstrelControllerTest, SigningOutDuringARefreshCancelsItAndThenDropsTheAccount) {
  signIn();
  hold.insert(QStringLiteral("subscriptions"));
  ov::testing::Outcome<void> refreshing, leaving;
  auto r = ov::testing::watch(controller->refresh(), &refreshing);
  // Waits until the stub holds the request, so that the sign-out surely meets a running refresh.
  ASSERT_TRUE(ov::testing::turnLoopUntil([&] { return !stub.held.isEmpty(); }, 10000));
  auto l = ov::testing::watch(controller->logout(), &leaving);
  // Connecting is ruled out as soon as sign-out is asked for, before it is finished.
  EXPECT_FALSE(controller->canConnect());
  EXPECT_FALSE(leaving.done);
  // The reply is a good one, yet the refresh ends as cancelled, because the sign-out came first.
  stub.answerHeld(stubData({{"subscriptions", list}}));
  ASSERT_TRUE(ov::testing::turnLoopUntilDone(leaving, 10000));
  EXPECT_EQ(ostrelErrorCode(refreshing.error), QStringLiteral("operation_cancelled"));
  ov::testing::rethrowIfFailed(leaving);
  EXPECT_FALSE(controller->isSignedIn());
  EXPECT_FALSE(storage->entries.contains(QString::fromLatin1(kOstrelVaultKey)));
  // The service may hear of the logout after the local sign-out is finished, so the loop is turned
  // until the request arrives.
  EXPECT_TRUE(ov::testing::turnLoopUntil([&] { return stub.count(QStringLiteral("logout")) == 1; }, 10000));
}

TEST_F(OstrelControllerTest, TheTimerRefreshesEveryMinuteButSkipsATickDuringAnImport) {
  signIn();
  EXPECT_EQ(stub.count(QStringLiteral("subscriptions")), 1);
  advanceMonotonic(seconds(60));
  // Also waits for the controller to be idle, so that the import below does not meet this refresh.
  ASSERT_TRUE(ov::testing::turnLoopUntil([&] { return stub.count(QStringLiteral("subscriptions")) == 2 && !controller->busy(); }, 10000));

  // The import starts a second before the next tick (the client's own time-outs stay far).
  advanceMonotonic(seconds(59));
  hold.insert(QStringLiteral("config"));
  ov::testing::Outcome<void> importing;
  auto i = ov::testing::watch(controller->importSubscription(subscription(1)), &importing);
  ASSERT_TRUE(ov::testing::turnLoopUntil([&] { return !stub.held.isEmpty(); }, 10000));
  // 59 and 1 seconds make up the next minute, so the tick falls while the import is still held.
  advanceMonotonic(seconds(1));
  hold.clear();
  stub.answerHeld(stubData({{"config", {{"rules", Json::array()}}}}));
  ASSERT_TRUE(ov::testing::turnLoopUntilDone(importing, 10000));
  ov::testing::rethrowIfFailed(importing);
  // A tick put off behind the import would have started by now: busy, or already answered.
  QCoreApplication::processEvents();
  EXPECT_FALSE(controller->busy());
  // The count stays at 2, one fetch from the sign-in and one from the first tick, so the skipped
  // tick was not made up for later.
  EXPECT_EQ(stub.count(QStringLiteral("subscriptions")), 2);
  EXPECT_TRUE(controller->refreshTimerRunning());
}

// Stopping comes before anything else. When it fails, login sends no request, and logout leaves
// both the session and the stored document in place.
TEST_F(OstrelControllerTest, AProxyThatDoesNotStopKeepsTheAccountAsItWas) {
  profiles->stopWorks = false;
  EXPECT_EQ(codeOf(controller->login(QStringLiteral("a@b.c"), QStringLiteral("x"))), QStringLiteral("network_stop_failed"));
  EXPECT_TRUE(stub.requests.isEmpty());
  profiles->stopWorks = true;
  signIn();
  profiles->stopWorks = false;
  EXPECT_EQ(codeOf(controller->logout()), QStringLiteral("network_stop_failed"));
  EXPECT_TRUE(controller->isSignedIn());
  EXPECT_TRUE(storage->entries.contains(QString::fromLatin1(kOstrelVaultKey)));
}

// Calls made after disposal fail with one common code instead of acting on the account. The
// listener is added after the sign-in, so a count of 0 means that neither the disposal nor the
// refused calls notified it.
TEST_F(OstrelControllerTest, AfterDisposeEveryQueuedCallIsClosed) {
  signIn();
  int told = 0;
  controller->addListener([&] { ++told; });
  controller->dispose();
  EXPECT_EQ(codeOf(controller->refresh()), QStringLiteral("controller_closed"));
  EXPECT_EQ(codeOf(controller->importSubscription(subscription(1))), QStringLiteral("controller_closed"));
  EXPECT_EQ(codeOf(controller->logout()), QStringLiteral("controller_closed"));
  EXPECT_EQ(told, 0);
  EXPECT_FALSE(controller->refreshTimerRunning());
}

}  // namespace
}  // namespace ov::test
