/*
 * Checks the IP quality lookup at three levels: the readers that turn one service's JSON into an
 * answer, the lookup over six services played by a loopback server, and the provider that puts a
 * database cache in front of that lookup. The lookup fixture holds the fake clock, the server and
 * the cancel token; the provider fixture derives from it and adds a database and a provider
 * container. Network answers arrive in real time while timeouts and expiry run on the fake clock,
 * so the helpers pump real events first and move the clock afterwards. A test registers its
 * answers before it starts a lookup, since a path without one fails.
 */
#include "app/providers/probes/ip_quality.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include "app/common/clock.h"
#include "app/common/request.h"
#include "app/database/database.h"
#include "app/database/ip_qualities_dao.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/probes/ip_quality_lookup.h"
#include "log_capture.h"
#include "tests/app/request/loopback_server.h"
#include "tests/support/pump.h"

namespace ov {
namespace {

using ::ov::testing::LogCapture;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;
using S = IpQualitySource;
using Status = IpQualitySourceStatus;

// The address is also written into the paths of pathOf() and into the JSON bodies, so those have
// to change together with it. It lies in a range reserved for documentation.
const QString kIp = QStringLiteral("203.0.113.9");

Json parsed(const char* text) { return Json::parse(text); }

// Each source's reading of one answer, and the refusals the sources make themselves.
TEST(IpQualityReaders, EachSourceReadsItsOwnKeys) {
  // Fields a row leaves out are still checked, against the defaults below: a row silent about the
  // proxy expects false.
  struct Case {
    const char* name;
    S source;
    const char* body;
    std::optional<IpType> type;  // none: no type could be told
    // True when the type is a fallback and not something the service declared, such as residential
    // from geo flags in which neither mobile nor hosting is true.
    bool inferred = false;
    std::optional<QString> organization = std::nullopt;
    // The number as parsed: "AS15169 Name" gives 15169 and "AS7" gives 7, while a numeric 0 stays
    // 0 and does not become none.
    std::optional<qint64> asn = std::nullopt;
    bool proxy = false;
  };
  // The rows fix the precedence between contradicting keys: a hosting or datacenter flag beats a
  // declared "isp", a mobile flag beats "business", and an empty "org" gives way to "isp". They
  // also fix how odd shapes are read: the string "true" is not a set flag, and a section that is
  // not an object counts as absent.
  const Case cases[] = {
      {"echo declares", S::addressEcho, R"({"ip":"203.0.113.9","type":"hosting","aso":"Hoster","asn":64500})",
       IpType::hosting, false, QStringLiteral("Hoster"), 64500},
      {"echo unknown type", S::addressEcho, R"({"ip":"203.0.113.9","type":"cafe"})", std::nullopt},
      {"geo flags mobile, AS text", S::geoFlags,
       R"({"status":"success","mobile":true,"org":"","isp":"Carrier","as":"AS15169 Name","proxy":true})",
       IpType::mobile, false, QStringLiteral("Carrier"), 15169, true},
      {"geo flags assumes residential", S::geoFlags, R"({"status":"success","hosting":"true","as":0})",
       IpType::residential, true, std::nullopt, 0},
      {"risk datacenter", S::riskQuery, R"({"risk":{"is_datacenter":true,"is_vpn":true},"isp":{"isp":"N","asn":"AS7"}})",
       IpType::hosting, false, QStringLiteral("N"), 7},
      {"risk section not an object", S::riskQuery, R"({"risk":[1],"isp":"x"})", IpType::residential, true},
      {"privacy hosting over a declared isp", S::privacyLookup,
       R"({"company":{"type":"isp","name":"C"},"privacy":{"is_hosting":true}})", IpType::hosting, false,
       QStringLiteral("C")},
      {"privacy type from the asn section", S::privacyLookup, R"({"company":{},"asn":{"type":"education","name":"U","asn":9}})",
       IpType::business, false, QStringLiteral("U"), 9},
      {"privacy without a type", S::privacyLookup, R"({"company":{"type":"x"}})", std::nullopt},
      {"company datacenter over isp", S::companyLookup, R"({"is_datacenter":true,"company":{"type":"isp"}})",
       IpType::hosting},
      {"company mobile over business", S::companyLookup, R"({"is_mobile":true,"company":{"type":"business"},"asn":{"org":"O"}})",
       IpType::mobile, false, QStringLiteral("O")},
      {"proxy detect warning is read", S::proxyDetect,
       R"({"status":"warning","203.0.113.9":{"network":{"type":"Wireless","asn":"AS3"},"detections":{"proxy":true}}})",
       IpType::mobile, false, std::nullopt, 3, true},
      {"proxy detect hosting", S::proxyDetect,
       R"({"status":"ok","203.0.113.9":{"network":{"type":"Business","organisation":"B"},"detections":{"hosting":true}}})",
       IpType::hosting, false, QStringLiteral("B")},
      {"proxy detect unknown type", S::proxyDetect, R"({"status":"ok","203.0.113.9":{"network":{"type":"Other"}}})",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<IpQualityAnswer> answer = readIpQuality(c.source, kIp, parsed(c.body));
    // A mismatch ends the whole test, not just this row, because the lines below dereference both
    // optionals.
    ASSERT_EQ(answer.has_value(), c.type.has_value());
    if (!answer) continue;
    EXPECT_EQ(answer->quality.type, *c.type);
    EXPECT_EQ(answer->inferred, c.inferred);
    EXPECT_EQ(answer->quality.source, c.source);
    EXPECT_EQ(answer->quality.ip, kIp);
    EXPECT_EQ(answer->quality.organization, c.organization);
    EXPECT_EQ(answer->quality.asn, c.asn);
    EXPECT_EQ(answer->quality.isProxy, c.proxy);
  }

  // An answer the reader rejects by throwing. This differs from a type that cannot be told, which
  // comes back as none.
  struct Refusal {
    S source;
    const char* body;
    Status status;
  };
  // An echo has to name the address that was asked about, so another address and a missing one are
  // both a mismatch. For the proxy detector "denied" means rate limited, while "error" is a plain
  // failure.
  const Refusal refusals[] = {
      {S::addressEcho, R"({"ip":"203.0.113.10","type":"isp"})", Status::ipMismatch},
      {S::addressEcho, R"({"type":"isp"})", Status::ipMismatch},
      {S::geoFlags, R"({"status":"fail"})", Status::failed},
      {S::proxyDetect, R"({"status":"denied"})", Status::rateLimited},
      {S::proxyDetect, R"({"status":"error"})", Status::failed},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.body);
    // Caught by hand because the status carried by the exception has to be compared, not only its
    // type.
    try {
      readIpQuality(r.source, kIp, parsed(r.body));
      // Reached only when nothing was thrown; without it an accepted answer would pass unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const IpQualitySourceError& e) {
      EXPECT_EQ(e.status, r.status);
    }
  }
  EXPECT_EQ(ipQualityUrl(S::geoFlags, QStringLiteral("http://h"), kIp),
            QStringLiteral("http://h/json/203.0.113.9?fields=status,isp,org,as,mobile,proxy,hosting"));
  EXPECT_EQ(ipQualityUrl(S::companyLookup, QStringLiteral("https://h"), QStringLiteral("a/b?c")),
            QStringLiteral("https://h/?q=a%2Fb%3Fc"))
      << "the address cannot change the request's path or query";
}

// A loopback server that answers as the six services would, one path each; every service
// fails (404) unless the test gives it an answer.
class IpQualityTest : public ::testing::Test {
 protected:
  // Only the wall clock takes the real time. The monotonic clock still starts at zero, so tests
  // can read elapsed fake time straight from it.
  void SetUp() override {
    clock.setWallMicros(RealClock().nowMicros());
  }
  // The six entries share one base URL, so the request path alone tells the sources apart. The
  // numbered names show up in the log, where the cool-down test looks for service0.
  QList<IpQualityService> services() const {
    QList<IpQualityService> out;
    for (int i = 0; i < 6; ++i)
      out.append({QString::fromLatin1(server.url("")), QStringLiteral("service%1").arg(i)});
    return out;
  }
  static QByteArray pathOf(S source) {
    switch (source) {
      case S::addressEcho:
        return "/json";
      case S::geoFlags:
        return "/json/203.0.113.9";
      case S::riskQuery:
        return "/203.0.113.9";
      case S::privacyLookup:
        return "/api/lookup/203.0.113.9";
      case S::proxyDetect:
        return "/v3/203.0.113.9";
      case S::companyLookup:
        return "/";
    }
    return {};
  }
  // The HTTP status and the body are judged separately: a 200 can still carry a refusal, such as
  // {"status":"denied"}.
  void answer(S source, int status, const QByteArray& body) {
    server.routes.insert(pathOf(source), {ov::test::httpResponse(status, "X", {}, body)});
  }
  // Leaves the request hanging, unlike a path with no route, which fails at once with 404.
  void stall(S source) { server.routes.insert(pathOf(source), {QByteArray(), false}); }
  // Returns whether `done` came true within the limit. With a predicate that is never true it
  // becomes a plain wait of `limitMs`, which the tests use to let background work run.
  bool pumpUntil(const std::function<bool()>& done, int limitMs = 20000) {
    return ov::testing::pumpWithClock(clock, done, limitMs);
  }
  // Runs one lookup to its end, moving the fake clock a second at a time (up to `maxSeconds`)
  // after waiting `stepMs` of real time for the loopback answers.
  std::pair<std::optional<IpQuality>, std::exception_ptr> lookup(int maxSeconds = 0, int stepMs = 20000) {
    SharedFuture<IpQuality> future = lookupIpQuality(request.generalClient(), kIp, cancel, services());
    // The bound is inclusive: lookup(10, 300) makes up to 11 passes, moving at most 11 fake
    // seconds. The default makes a single pass, and the clock stays still if the lookup finishes
    // within it.
    for (int i = 0; i <= maxSeconds && !future.isReady(); ++i) {
      // The real wait comes first so that answers already on their way are handled before fake
      // time passes; otherwise timers could fire ahead of them.
      pumpUntil([&] { return future.isReady(); }, stepMs);
      if (!future.isReady()) clock.advance(seconds(1));
    }
    EXPECT_TRUE(pumpUntil([&] { return future.isReady(); }));
    std::optional<IpQuality> value;
    std::exception_ptr error;
    // Turns the future's outcome into a value or an exception. The coroutine writes to this
    // function's locals by reference, so it relies on the future being ready and on the flush
    // below to finish before the return.
    auto wait = [&]() -> QCoro::Task<void> {
      try {
        value = co_await future;
      } catch (...) {
        error = std::current_exception();
      }
    };
    auto task = wait();
    clock.flush();
    return {value, error};
  }
  // Rethrowing is the way to get at the typed exception. A null pointer gives an empty list, and
  // an exception of another type escapes and fails the calling test.
  static QList<IpQualitySourceFailure> failuresOf(std::exception_ptr error) {
    try {
      if (error) std::rethrow_exception(error);
    } catch (const IpQualityLookupException& e) {
      return e.failures();
    }
    return {};
  }

  // Declared first so that it is built before, and destroyed after, the scope that installs it and
  // the members that run under it.
  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  ov::test::LoopbackServer server;
  Request request{QStringLiteral("1.0")};
  std::shared_ptr<IpQualityCancel> cancel = std::make_shared<IpQualityCancel>();
};

TEST_F(IpQualityTest, TheFirstDeclaredAnswerEndsTheLookup) {
  answer(S::addressEcho, 200, R"({"ip":"203.0.113.9","type":"hosting","aso":"Hoster","asn":64500})");
  // A lookup that waited for every source could not finish here, because this request stays open
  // and the fake clock hardly moves.
  stall(S::geoFlags);
  const auto [quality, error] = lookup();
  ASSERT_TRUE(quality);
  EXPECT_EQ(quality->source, S::addressEcho);
  EXPECT_EQ(quality->type, IpType::hosting);
  EXPECT_TRUE(cancel->isCancelled()) << "the requests still running are aborted";
  EXPECT_FALSE(server.requests.isEmpty());
}

TEST_F(IpQualityTest, AnAssumedTypeServesOnlyWhenNothingDeclaresOne) {
  // Neither this body nor the next has a flag that decides the type, so both read as residential
  // with the type marked as inferred.
  answer(S::geoFlags, 200, R"({"status":"success","org":"Home ISP","as":"AS64501 Home"})");
  answer(S::riskQuery, 200, R"({"risk":{},"isp":{"org":"Other"}})");
  {
    // Both assumed answers come from the first tier at once: the first to arrive serves, whole.
    const auto [quality, error] = lookup();
    ASSERT_TRUE(quality);
    EXPECT_EQ(quality->type, IpType::residential);
    // Which loopback answer arrives first is not fixed, so either source is accepted, but its
    // fields must belong together and not be mixed from both.
    if (quality->source == S::geoFlags) {
      EXPECT_EQ(quality->asn, 64501);
      EXPECT_EQ(quality->organization, QStringLiteral("Home ISP"));
    } else {
      EXPECT_EQ(quality->source, S::riskQuery) << "an assumed answer";
      EXPECT_EQ(quality->organization, QStringLiteral("Other"));
    }
  }
  // The two assumed answers stay registered, so this lookup meets them again and has to hold out
  // for the declared one.
  answer(S::privacyLookup, 200, R"({"company":{"type":"business","name":"Biz"}})");
  const auto [quality, error] = lookup();
  ASSERT_TRUE(quality);
  EXPECT_EQ(quality->source, S::privacyLookup) << "a declared answer of a later tier wins";
  EXPECT_EQ(quality->type, IpType::business);
}

// Every source failing, each its own way: tiers follow at once when nothing is pending, and the
// failures come in the sources' declared order.
TEST_F(IpQualityTest, ALookupFailsOnlyWhenEverySourceFailed) {
  // The address echo gets no route and fails with 404. The others cover a 429, a JSON array where
  // an object is needed, a 503, a refusal inside a 200, and a readable answer without a type.
  answer(S::geoFlags, 429, "{}");
  answer(S::riskQuery, 200, "[1,2]");
  answer(S::privacyLookup, 503, "{}");
  answer(S::proxyDetect, 200, R"({"status":"denied"})");
  answer(S::companyLookup, 200, R"({"company":{}})");
  const auto [quality, error] = lookup();
  EXPECT_FALSE(quality);
  EXPECT_EQ(failuresOf(error), (QList<IpQualitySourceFailure>{{S::addressEcho, Status::failed},
                                                               {S::geoFlags, Status::rateLimited},
                                                               {S::riskQuery, Status::failed},
                                                               {S::privacyLookup, Status::failed},
                                                               {S::proxyDetect, Status::rateLimited},
                                                               {S::companyLookup, Status::noType}}));
  // lookup() advances the clock only when a pass ends with the future still pending, so zero means
  // the first pass was enough.
  EXPECT_EQ(clock.monotonicMicros(), 0) << "no tier waited for its timer";
}

TEST_F(IpQualityTest, ASourceThatDoesNotAnswerTimesOut) {
  stall(S::geoFlags);
  // Each pass gives the five failing sources 300 ms of real time to answer before a fake second
  // goes by.
  const auto [quality, error] = lookup(10, 300);
  EXPECT_FALSE(quality);
  const QList<IpQualitySourceFailure> failures = failuresOf(error);
  ASSERT_EQ(failures.size(), 6);
  EXPECT_EQ(failures[1], (IpQualitySourceFailure{S::geoFlags, Status::timeout}));
  // The loop could have gone on to 11 seconds, so stopping at 8 shows that the request's own limit
  // ended the lookup.
  EXPECT_EQ(clock.monotonicMicros() / 1000000, 8) << "ended by the request limit";
}

// The provider over the database cache.
class IpQualityProviderTest : public IpQualityTest {
 protected:
  void SetUp() override {
    IpQualityTest::SetUp();
    // The environment holds plain pointers to the database and the request. The fixture owns both,
    // and a test that replaces the database has to set the pointer again.
    environment->database = database.get();
    environment->request = &request;
    container2 = std::make_unique<ProviderContainer>(
        QList<StateOverride>{profilesEnvironmentProvider.overrideWithValue(environment)});
    // Has to happen before the first watch, so that the lookup goes to the loopback server.
    container2->notifier(ipQualityServicesProvider).setValue(services());
  }
  void TearDown() override {
    // The container goes first because its providers reach the database through the environment.
    // Closing is asynchronous, and the short pump gives it time to run.
    container2.reset();
    auto closing = database->close();
    pumpUntil([] { return false; }, 50);
  }
  // Watches the address until the value settles; returns it.
  AsyncValue<IpQuality> watch() {
    // Stored in the fixture so that the provider keeps a listener after this function returns,
    // until unwatch().
    subscription = container2->listen(ipQualityProvider(kIp), [](const auto&, const auto&) {});
    pumpUntil([&] { return !container2->read(ipQualityProvider(kIp)).isLoading(); });
    return container2->read(ipQualityProvider(kIp));
  }
  void unwatch() {
    subscription.close();
    clock.flush();
  }
  // Writes a record dated `at` straight to the database, bypassing the provider, and waits for the
  // write, so a later watch finds it there.
  void store(const IpQuality& quality, DateTime at) {
    std::optional<bool> done;
    auto run = [&]() -> QCoro::Task<void> {
      auto writing =
          database->run([quality, at](SqliteConnection& c) { IpQualitiesDao::put(c, quality, at, hours(1000)); });
      co_await std::move(writing);
      done = true;
    };
    auto task = run();
    pumpUntil([&] { return done.has_value(); });
  }

  // Declared before the database, so the directory is removed only after the database object is
  // gone.
  QTemporaryDir dir;
  std::unique_ptr<Database> database =
      std::make_unique<Database>([p = dir.filePath(QStringLiteral("db.sqlite"))] { return p; });
  std::shared_ptr<ProfilesEnvironment> environment = std::make_shared<ProfilesEnvironment>();
  std::unique_ptr<ProviderContainer> container2;
  ProviderSubscription subscription;
  // Its source differs from that of the stored records, so the source of a result tells whether it
  // came from the services or from the cache. Its "isp" type reads as residential.
  const QByteArray echo = R"({"ip":"203.0.113.9","type":"isp","aso":"Home"})";
};

TEST_F(IpQualityProviderTest, AFreshRecordAnswersUntilItExpires) {
  const IpQuality cached{kIp, S::companyLookup, IpType::hosting, QStringLiteral("Cached"), 1, false, false, false, false};
  // 71 hours old, one hour short of expiry. The qint64 keeps the product, about 255.6 billion
  // microseconds, from overflowing an int.
  store(cached, DateTime::fromMicrosecondsSinceEpoch(clock.nowMicros() - qint64(71) * 3600 * 1000000));
  answer(S::addressEcho, 200, echo);
  const AsyncValue<IpQuality> first = watch();
  ASSERT_TRUE(first.hasValue());
  EXPECT_EQ(first.value(), cached);
  EXPECT_TRUE(server.requests.isEmpty());
  unwatch();
  clock.advance(minutes(59));
  EXPECT_TRUE(server.requests.isEmpty()) << "kept alive while fresh";
  // 71 hours and 59 minutes was still fresh; this minute makes it 72 hours, which already counts
  // as expired.
  clock.advance(minutes(1));
  subscription = container2->listen(ipQualityProvider(kIp), [](const auto&, const auto&) {});
  ASSERT_TRUE(pumpUntil([&] { return container2->read(ipQualityProvider(kIp)).hasValue(); }));
  EXPECT_EQ(container2->read(ipQualityProvider(kIp)).value().source, S::addressEcho) << "refreshed from the services";

  // A refresh skips a record only a minute old.
  clock.advance(minutes(1));
  // Cleared so that only a new request can satisfy the wait below.
  server.requests.clear();
  refreshIpQuality(*container2, kIp);
  // A value alone proves nothing, since the earlier one may still be showing while the refresh
  // runs.
  ASSERT_TRUE(pumpUntil([&] { return !server.requests.isEmpty() && container2->read(ipQualityProvider(kIp)).hasValue(); }));
}

TEST_F(IpQualityProviderTest, AnExpiredRecordIsLookedUpAgainAndReplaced) {
  const IpQuality old{kIp, S::companyLookup, IpType::hosting, std::nullopt, std::nullopt, false, false, false, false};
  // 73 hours old, one hour past the 72 at which a record expires.
  store(old, DateTime::fromMicrosecondsSinceEpoch(clock.nowMicros() - qint64(73) * 3600 * 1000000));
  answer(S::addressEcho, 200, echo);
  const AsyncValue<IpQuality> value = watch();
  ASSERT_TRUE(value.hasValue());
  EXPECT_EQ(value.value().source, S::addressEcho);
  // The outer optional tells that the read has finished, the inner one whether it found a record.
  std::optional<std::optional<IpQualityRecord>> stored;
  auto read = [&]() -> QCoro::Task<void> {
    // A far longer limit than the provider's, so age does not hide the record and its source alone
    // shows whether it was replaced.
    auto reading = database->run([](SqliteConnection& c) { return IpQualitiesDao::fresh(c, kIp, hours(1000)); });
    stored = co_await std::move(reading);
  };
  auto task = read();
  ASSERT_TRUE(pumpUntil([&] { return stored.has_value(); }));
  ASSERT_TRUE(*stored);
  EXPECT_EQ((*stored)->quality.source, S::addressEcho);
}

TEST_F(IpQualityProviderTest, AFailedLookupIsKeptForTheCoolDown) {
  LogCapture log;
  // No route is registered, so all six services answer 404 and the lookup fails.
  AsyncValue<IpQuality> value = watch();
  ASSERT_TRUE(value.hasError());
  EXPECT_TRUE(log.contains(QStringLiteral("ip quality lookup failed for 203.0.113.9: service0 failed, ")));
  unwatch();
  const qsizetype asked = server.requests.size();
  clock.advance(minutes(2));
  value = watch();
  EXPECT_TRUE(value.hasError()) << "shown at once";
  EXPECT_EQ(server.requests.size(), asked) << "no service asked";
  unwatch();
  // Six minutes after the failure now, past the cool-down; at two minutes it still held.
  clock.advance(minutes(4));
  pumpUntil([] { return false; }, 50);
  answer(S::addressEcho, 200, echo);
  value = watch();
  ASSERT_TRUE(value.hasValue()) << "a new lookup after the cool-down";
  EXPECT_GT(server.requests.size(), asked);
}

TEST_F(IpQualityProviderTest, LookupsWorkWithoutTheDatabase) {
  // Container and database are both rebuilt, in the order TearDown uses, because the environment
  // points at the database being replaced.
  container2.reset();
  auto closing = database->close();
  pumpUntil([] { return false; }, 50);
  // The parent directory does not exist, so the file cannot be opened and both the cache read and
  // the cache write fail.
  database = std::make_unique<Database>([] { return QStringLiteral("/nonexistent-dir/x/db.sqlite"); });
  environment->database = database.get();
  container2 = std::make_unique<ProviderContainer>(
      QList<StateOverride>{profilesEnvironmentProvider.overrideWithValue(environment)});
  container2->notifier(ipQualityServicesProvider).setValue(services());
  LogCapture log;
  answer(S::addressEcho, 200, echo);
  const AsyncValue<IpQuality> value = watch();
  ASSERT_TRUE(value.hasValue());
  EXPECT_EQ(value.value().type, IpType::residential);
  // The write follows the lookup and may fail after the value is out, so its log line is waited
  // for. The read comes before the lookup, so its line is there by then.
  ASSERT_TRUE(pumpUntil([&] { return log.contains(QStringLiteral("ip quality write failed: ")); }));
  EXPECT_TRUE(log.contains(QStringLiteral("ip quality read failed: ")));
}

}  // namespace
}  // namespace ov
