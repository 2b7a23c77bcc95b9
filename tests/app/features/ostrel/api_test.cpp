/*
 * Runs the account client against a stub service on a fake clock, and checks which request goes
 * out, what session is left and which code a failure carries. The fixture's handler picks a reply
 * by the request's action: login is answered from one settable reply, other actions from a map,
 * and an action without an entry gets a 500 with no_route. A test usually signs in first, sets the
 * next reply and then awaits one client call. Replies are looked up when a request arrives, so
 * each must be set before the call it is meant for. A closing table checks how an environment
 * variable picks the service's address.
 */
#include "app/features/ostrel/api.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "account_stub.h"
#include "app/common/clock.h"
#include "app/common/task_runner.h"
#include "support/pump.h"

namespace ov::test {
namespace {

constexpr qint64 kNowSeconds = 1704067200;  // the fake clock's start

// Takes the task by value because it can be moved but not copied, and hands it on to await. An
// exception of another type passes through and fails the test. A call that succeeds gives a text
// that matches no expected code, so an unexpected success shows up in the comparison.
template <class T>
QString failureCode(QCoro::Task<T> task) {
  try {
    ov::testing::await(std::move(task), 20000);
  } catch (const OstrelApiException& e) {
    return e.code();
  }
  return QStringLiteral("(no failure)");
}

// Member order matters. The fake clock is put in place before the client is made, and the stub
// comes before the client because its endpoint goes into the client's constructor. Destruction
// runs backwards, so the client's pointer is released while the stub and the clock still exist.
class OstrelApiTest : public ::testing::Test {
 protected:
  // The lambda reads loginReply and replies, which are declared after the stub. That works because
  // a constructor's body runs once all members are initialized.
  OstrelApiTest() { stub.handler = [this](const StubRequest& r) { return answer(r); }; }

  // An empty optional leaves the request unanswered, which is how a test gets a silent service.
  // Only login can do that here, as the map holds plain replies.
  std::optional<QByteArray> answer(const StubRequest& request) {
    if (request.action() == QStringLiteral("login")) return loginReply;
    return replies.value(request.action(), stubError(500, "no_route"));
  }
  void signIn() {
    ov::testing::await(api->login(QStringLiteral("user@example.com"), QStringLiteral("pw")));
    ASSERT_TRUE(api->isSignedIn());
  }

  FakeClock clock;
  ScopedAppClock scoped{clock};
  AccountStub stub;
  std::shared_ptr<OstrelApi> api = std::make_shared<OstrelApi>(stub.endpoint());
  // The session lasts 3600 seconds from the clock's start, so a test can end it by moving the
  // clock by exactly that much.
  std::optional<QByteArray> loginReply = stubData(stubSession(kNowSeconds + 3600));
  QMap<QString, QByteArray> replies;
};

// The e-mail loses the spaces and the tab around it, while the password is sent with its spaces,
// since they can be part of it. No authorization header goes out, as there is no token before the
// login.
TEST_F(OstrelApiTest, LoginSendsTheTrimmedEmailAndTheWindowsPlatformAndKeepsTheSession) {
  ov::testing::await(api->login(QStringLiteral("  user@example.com \t"), QStringLiteral(" secret ")));
  ASSERT_EQ(stub.requests.size(), 1);
  const StubRequest& sent = stub.requests[0];
  EXPECT_TRUE(sent.head.startsWith("POST /native-vpn-api.php ")) << sent.head.toStdString();
  EXPECT_EQ(sent.body["email"], "user@example.com");
  EXPECT_EQ(sent.body["password"], " secret ");
  EXPECT_EQ(sent.body["platform"], "windows");
  EXPECT_EQ(sent.header("content-type"), "application/json; charset=utf-8");
  EXPECT_EQ(sent.header("accept"), "application/json");
  EXPECT_TRUE(sent.header("authorization").isEmpty());
  EXPECT_TRUE(api->isSignedIn());
  EXPECT_EQ(api->email(), QStringLiteral("user@example.com"));

  // The stored form restores to the same session, and later calls carry the token.
  const Json stored = api->sessionForSecureStorage();
  EXPECT_EQ(stored, stubSession(kNowSeconds + 3600));
  // A second client has seen no login, so the token it sends later can come only from the stored
  // form.
  auto other = std::make_shared<OstrelApi>(stub.endpoint());
  other->restoreSession(stored);
  EXPECT_TRUE(other->isSignedIn());
  replies[QStringLiteral("subscriptions")] = stubData({{"subscriptions", Json::array()}});
  EXPECT_TRUE(ov::testing::await(other->subscriptions()).isEmpty());
  EXPECT_EQ(stub.requests.last().header("authorization"), "Bearer " + QByteArray::fromStdString(stubToken()));

  // The session ends by itself when its expiry passes; the next check clears it.
  clock.advance(std::chrono::seconds(3600));
  // The clock now stands exactly on the expiry, and that already counts as expired.
  EXPECT_FALSE(other->isSignedIn());
  // The stub would still answer this call with a good list, so the code has to come from the
  // client's own session check.
  EXPECT_EQ(failureCode(other->subscriptions()), QStringLiteral("unauthorized"));
}

// A 401 is sorted by its body: invalid_credentials is passed on, another object means
// unauthorized, and a body that is no object is an invalid response. With other statuses the
// body's error code is passed on, and request_failed stands in when there is none.
TEST_F(OstrelApiTest, RepliesBecomeTheirCodes) {
  const Json badUtf8Holder = nullptr;
  struct Case {
    const char* name;
    QByteArray reply;
    const char* code;
  };
  // Written as an ordinary literal because a raw string would keep the escape as four characters.
  // The byte 0xff occurs in no valid UTF-8 text, so the body fails before its otherwise correct
  // JSON counts.
  const QByteArray invalidUtf8 = stubReply(200, QByteArray("{\"api_version\":1,\"data\":{\"x\":\"\xff\"}}"));
  // The replies with status 200 separate three failures: text that cannot be parsed is
  // request_failed, a wrong or absent version is unsupported_api, and a wrong shape or media type
  // is invalid_response. The redirect has to end in a code of its own instead of leading to its
  // Location.
  const Case cases[] = {
      {"401 wrong password", stubReply(401, R"({"error":"invalid_credentials"})"), "invalid_credentials"},
      {"401 any other object", stubReply(401, R"({"error":"nope"})"), "unauthorized"},
      {"401 not JSON", stubReply(401, "denied", "text/plain"), "invalid_response"},
      {"401 a list", stubReply(401, "[]"), "invalid_response"},
      {"500 with a code", stubReply(500, R"({"error":"temporarily_unavailable"})"), "temporarily_unavailable"},
      {"500 without a code", stubReply(500, "{}"), "request_failed"},
      {"429 passes its code", stubReply(429, R"({"api_version":1,"error":"rate_limited"})"), "rate_limited"},
      {"another api version", stubReply(200, R"({"api_version":2,"data":{}})"), "unsupported_api"},
      {"no api version", stubReply(200, R"({"data":{}})"), "unsupported_api"},
      {"data a list", stubReply(200, R"({"api_version":1,"data":[]})"), "invalid_response"},
      {"not JSON", stubReply(200, "{oops"), "request_failed"},
      {"bad UTF-8", invalidUtf8, "request_failed"},
      {"JSON labelled as text", stubReply(200, R"({"api_version":1,"data":{}})", "text/html"), "invalid_response"},
      {"a redirect", "HTTP/1.1 303 See Other\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n",
       "redirect_refused"},
  };
  // One client goes through all cases, so the good login after the loop also shows that earlier
  // failures do not block it.
  for (const Case& c : cases) {
    loginReply = c.reply;
    EXPECT_EQ(failureCode(api->login(QStringLiteral("a@b.c"), QStringLiteral("x"))), QString::fromLatin1(c.code))
        << c.name;
    EXPECT_FALSE(api->isSignedIn()) << c.name;
  }
  // A JSON media type with parameters is JSON.
  loginReply = stubReply(200, QByteArray::fromStdString(Json({{"api_version", 1}, {"data", stubSession(kNowSeconds + 60)}}).dump()),
                         "Application/JSON; charset=utf-8");
  ov::testing::await(api->login(QStringLiteral("a@b.c"), QStringLiteral("x")));
  EXPECT_TRUE(api->isSignedIn());
}

// Each case spoils one thing in an otherwise acceptable session. The token has to be 64 lower-case
// hexadecimal characters: 63 are too few, and 63 plus "A" or "g" have the right length but a wrong
// character.
TEST_F(OstrelApiTest, LoginRepliesThatFailTheSessionChecksLeaveItSignedOut) {
  struct Case {
    const char* name;
    Json session;
  };
  // The type is compared with its case, so a lower-case spelling is refused.
  Json wrongType = stubSession(kNowSeconds + 60);
  wrongType["token_type"] = "bearer";
  Json textExpiry = stubSession(kNowSeconds + 60);
  // This is the clock's start plus 60, the same moment as in a good session, so only the text type
  // can be the reason for the refusal.
  textExpiry["expires_at"] = "1704067260";
  Json noMember = stubSession(kNowSeconds + 60);
  noMember.erase("member");
  const Case cases[] = {
      {"63 characters", stubSession(kNowSeconds + 60, 7, "a@b.c", std::string(63, 'a'))},
      {"upper case", stubSession(kNowSeconds + 60, 7, "a@b.c", std::string(63, 'a') + "A")},
      {"not hex", stubSession(kNowSeconds + 60, 7, "a@b.c", std::string(63, 'a') + "g")},
      {"member id 0", stubSession(kNowSeconds + 60, 0)},
      {"expired", stubSession(kNowSeconds - 1)},
      {"expiring now", stubSession(kNowSeconds)},
      {"token type in other case", wrongType},
      {"expiry as text", textExpiry},
      {"no member", noMember},
  };
  // Login and restore must apply the same checks. Login reports a failure through its task, while
  // restoreSession throws straight from the call and needs no await.
  for (const Case& c : cases) {
    loginReply = stubData(c.session);
    EXPECT_EQ(failureCode(api->login(QStringLiteral("a@b.c"), QStringLiteral("x"))), QStringLiteral("invalid_session"))
        << c.name;
    EXPECT_FALSE(api->isSignedIn()) << c.name;
    EXPECT_THROW(api->restoreSession(c.session), OstrelApiException) << c.name;
  }
  // An e-mail that is no text is none.
  api->restoreSession(stubSession(kNowSeconds + 60, 7, nullptr));
  EXPECT_TRUE(api->isSignedIn());
  EXPECT_EQ(api->email(), std::nullopt);
}

// The limit is inclusive: a body of exactly the maximum is read, and one more byte is refused.
TEST_F(OstrelApiTest, ARepliesOfTwoMebibytesIsTakenAndOneByteMoreIsNot) {
  signIn();
  // {"api_version":1,"data":{"subscriptions":[],"pad":"xxx…"}} padded to the exact size.
  auto sized = [](qint64 total) {
    // The fill makes up whatever the fixed parts leave. They take 51 and 3 bytes, so a total of
    // 1000 would get 946 fill characters. The total counts the body alone, without the HTTP head.
    const QByteArray head = R"({"api_version":1,"data":{"subscriptions":[],"pad":")";
    const QByteArray tail = R"("}})";
    return stubReply(200, head + QByteArray(total - head.size() - tail.size(), 'x') + tail);
  };
  replies[QStringLiteral("subscriptions")] = sized(kOstrelMaxReplyBytes);
  EXPECT_TRUE(ov::testing::await(api->subscriptions()).isEmpty());
  replies[QStringLiteral("subscriptions")] = sized(kOstrelMaxReplyBytes + 1);
  EXPECT_EQ(failureCode(api->subscriptions()), QStringLiteral("response_too_large"));
  EXPECT_TRUE(api->isSignedIn());  // a transport failure keeps the session
}

// A list is taken whole or not at all, so one bad entry also costs the good entries beside it.
TEST_F(OstrelApiTest, SubscriptionsAreReadWithTheirDefaultsAndRefusedWholeOnABadEntry) {
  signIn();
  Json withUpload = stubSubscription(2, "Second");
  // The download count follows from the upload count. Both entries add up to 100: the first has 0
  // up and 100 down, and this one has 30 up and therefore 70 down.
  withUpload["upload_bytes"] = 30;
  withUpload["expires_at"] = kNowSeconds + 10;
  withUpload["next_reset_at"] = kNowSeconds + 20;
  replies[QStringLiteral("subscriptions")] =
      stubData({{"subscriptions", Json::array({stubSubscription(1, "First"), withUpload})}});
  const QList<OstrelSubscription> list = ov::testing::await(api->subscriptions());
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].uploadBytes, 0);
  EXPECT_EQ(list[0].downloadBytes, 100);
  EXPECT_EQ(list[0].expiresAt, std::nullopt);
  EXPECT_EQ(list[1].downloadBytes, 70);
  EXPECT_EQ(list[1].expiresAt, kNowSeconds + 10);
  // Expiry is held in seconds but asked about in milliseconds, hence the factor of 1000. With an
  // expiry at second 10, second 9 is still valid and second 10 is expired.
  EXPECT_FALSE(list[1].isExpiredAt((kNowSeconds + 9) * 1000));
  EXPECT_TRUE(list[1].isExpiredAt((kNowSeconds + 10) * 1000));
  // All thirteen keys in order; the computed counts are written as held.
  const Json written = list[0].toJson();
  // Keys are collected into a vector, so the comparison covers their order as well as their
  // presence.
  std::vector<std::string> keys;
  for (const auto& item : written.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "billing_mode", "state", "used_bytes", "upload_bytes",
                                             "download_bytes", "limit_bytes", "remaining_bytes", "unlimited",
                                             "can_fetch_config", "expires_at", "next_reset_at"}));
  EXPECT_EQ(written["download_bytes"], 100);
  // The second entry is used for the round trip because it carries an upload count, an expiry and
  // a reset time, which would show a value lost on the way.
  EXPECT_EQ(OstrelSubscription::fromJson(list[1].toJson()), list[1]);

  Json missing = stubSubscription(3);
  missing.erase("state");
  Json wrongType = stubSubscription(4);
  // A number is not taken for a boolean, even 1.
  wrongType["unlimited"] = 1;
  for (const Json& bad : {Json(missing), wrongType, Json("text")}) {
    // The good entry comes first, so it has been seen by the time the bad one spoils the list.
    replies[QStringLiteral("subscriptions")] = stubData({{"subscriptions", Json::array({stubSubscription(1), bad})}});
    EXPECT_EQ(failureCode(api->subscriptions()), QStringLiteral("invalid_response")) << bad.dump();
  }
  replies[QStringLiteral("subscriptions")] = stubData({{"subscriptions", Json::object()}});
  EXPECT_EQ(failureCode(api->subscriptions()), QStringLiteral("invalid_response"));
}

// An id of 0 is refused before anything is sent, which the unchanged request count proves. A
// configuration must have a rules list, though an empty one will do.
TEST_F(OstrelApiTest, ConfigChecksTheIdFirstAndNeedsARulesList) {
  signIn();
  const qsizetype before = stub.requests.size();
  EXPECT_EQ(failureCode(api->config(0)), QStringLiteral("invalid_subscription"));
  EXPECT_EQ(stub.requests.size(), before);

  replies[QStringLiteral("config")] = stubData({{"config", {{"proxies", Json::array()}}}});
  EXPECT_EQ(failureCode(api->config(5)), QStringLiteral("invalid_response"));
  EXPECT_EQ(stub.requests.last().body["subscription_id"], 5);
  // Members other than rules, such as the mode, come back unchanged.
  replies[QStringLiteral("config")] = stubData({{"config", {{"rules", Json::array()}, {"mode", "rule"}}}});
  EXPECT_EQ(ov::testing::await(api->config(5)), Json({{"rules", Json::array()}, {"mode", "rule"}}));
  // An error in the body counts even under status 200.
  replies[QStringLiteral("config")] = stubError(200, "subscription_unavailable");
  EXPECT_EQ(failureCode(api->config(5)), QStringLiteral("subscription_unavailable"));
}

// Sign-in gives member 7. A reply for the same member may update the e-mail, while another member
// or a 401 ends the session.
TEST_F(OstrelApiTest, VerifySessionAcceptsOnlyTheSameMember) {
  signIn();
  replies[QStringLiteral("me")] = stubData({{"member", {{"id", 7}, {"email", "new@example.com"}}}});
  ov::testing::await(api->verifySession());
  EXPECT_EQ(api->email(), QStringLiteral("new@example.com"));
  replies[QStringLiteral("me")] = stubData({{"member", {{"id", 7}, {"email", nullptr}}}});
  ov::testing::await(api->verifySession());
  EXPECT_EQ(api->email(), QStringLiteral("new@example.com"));  // a non-text e-mail keeps the known one

  replies[QStringLiteral("me")] = stubData({{"member", {{"id", 8}}}});
  EXPECT_EQ(failureCode(api->verifySession()), QStringLiteral("unauthorized"));
  EXPECT_FALSE(api->isSignedIn());

  // The mismatch above dropped the session, so the 401 case needs a new sign-in.
  signIn();
  replies[QStringLiteral("me")] = stubError(401, "unauthorized");
  EXPECT_EQ(failureCode(api->verifySession()), QStringLiteral("unauthorized"));
  EXPECT_FALSE(api->isSignedIn());
}

// A failed logout still reports its error, but the session is gone by then, so the caller cannot
// go on using it.
TEST_F(OstrelApiTest, LogoutForgetsTheSessionEvenWhenTheServiceFails) {
  signIn();
  replies[QStringLiteral("logout")] = stubError(500, "temporarily_unavailable");
  EXPECT_EQ(failureCode(api->logout()), QStringLiteral("temporarily_unavailable"));
  EXPECT_FALSE(api->isSignedIn());

  signIn();
  replies[QStringLiteral("logout")] = stubData(Json::object());
  ov::testing::await(api->logout());
  EXPECT_FALSE(api->isSignedIn());
  EXPECT_EQ(stub.requests.last().action(), QStringLiteral("logout"));

  // Signed out: nothing is sent.
  const qsizetype before = stub.requests.size();
  ov::testing::await(api->logout());
  EXPECT_EQ(stub.requests.size(), before);
}

// Disposing drops the session, so the calls that need one fail as unauthorized. Login needs none
// and fails with request_failed instead. The count at the end shows that none of these calls
// reached the service.
TEST_F(OstrelApiTest, ADisposedClientSendsNothingAgain) {
  signIn();
  const qsizetype before = stub.requests.size();
  api->dispose();
  EXPECT_FALSE(api->isSignedIn());
  EXPECT_EQ(failureCode(api->login(QStringLiteral("a@b.c"), QStringLiteral("x"))), QStringLiteral("request_failed"));
  EXPECT_EQ(failureCode(api->subscriptions()), QStringLiteral("unauthorized"));
  EXPECT_EQ(failureCode(api->config(1)), QStringLiteral("unauthorized"));
  EXPECT_EQ(failureCode(api->verifySession()), QStringLiteral("unauthorized"));
  EXPECT_EQ(stub.requests.size(), before);
}

TEST_F(OstrelApiTest, AServiceThatNeverAnswersFailsAfterTwentyFiveSeconds) {
  // With no reply the stub keeps the request open, so only the time-out can end the call.
  loginReply = std::nullopt;
  ov::testing::Outcome<void> outcome;
  // The call is started without being awaited, so the test can move the clock while the request is
  // under way.
  auto watcher = ov::testing::watch(api->login(QStringLiteral("a@b.c"), QStringLiteral("x")), &outcome);
  // Sent: the connect time-out is cancelled once the request is out, and only the exchange's is
  // left armed (the stub may hold the request before the client hears that it went out).
  ASSERT_TRUE(ov::testing::turnLoopUntil([&] { return !stub.requests.isEmpty() && clock.pendingTimers() == 1; }, 10000));
  // The limit is approached in two steps, 24999 and then 1 millisecond, to show that the time-out
  // fires at 25000 and not before.
  clock.advance(std::chrono::milliseconds(24999));
  QCoreApplication::processEvents();
  EXPECT_FALSE(outcome.done);
  EXPECT_EQ(clock.pendingTimers(), 1) << "the exchange's time-out has not fired";
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(ov::testing::turnLoopUntilDone(outcome, 10000));
  EXPECT_EQ(ostrelErrorCode(outcome.error), QStringLiteral("request_failed"));
}

// A refused value is no error: the standard endpoint is used instead, which a null in the table
// stands for. From an accepted value the scheme, host and port are kept, while its path and query
// give way to the fixed path, so /x?y=1 disappears.
TEST(OstrelEndpointTest, TakesAnHttpsOriginOrAPlainLoopbackOneOnly) {
  struct Case {
    const char* origin;
    const char* endpoint;
  };
  const QString standard = QString::fromLatin1(kOstrelServiceOrigin) + QString::fromLatin1(kOstrelEndpointPath);
  const Case cases[] = {
      {"", nullptr},
      {"https://other.example:8443/x?y=1", "https://other.example:8443/native-vpn-api.php"},
      {"http://127.0.0.1:9000", "http://127.0.0.1:9000/native-vpn-api.php"},
      {"http://account.example", nullptr},
      {"ftp://127.0.0.1", nullptr},
  };
  for (const Case& c : cases) {
    // The variable is read again on each call, so setting it between calls is enough.
    qputenv("OV_OSTREL_ORIGIN", c.origin);
    EXPECT_EQ(ostrelServiceEndpoint().toString(), c.endpoint ? QString::fromLatin1(c.endpoint) : standard) << c.origin;
  }
  // The environment belongs to the whole process, so a leftover value would reach later tests.
  qunsetenv("OV_OSTREL_ORIGIN");
}

}  // namespace
}  // namespace ov::test
