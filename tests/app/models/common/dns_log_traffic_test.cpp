/*
 * Checks how DNS queries, log lines and traffic counts are read from JSON, written back and turned
 * into text. Most tests build a Json value, read it into a record, compare its fields and then
 * compare the dumped text, so key order and number format are pinned along with the values. Log
 * lines take their time from the app clock, so their tests share a fixture that puts a fake clock
 * in place first. Broken input is expected to end in JsonReadError.
 */
#include <gtest/gtest.h>

#include "app/common/clock.h"
#include "app/models/common/dns_query.h"
#include "app/models/common/log.h"
#include "app/models/common/traffic.h"
#include "tests/app/models/qt_printers.h"

namespace ov {
namespace {

// The smallest query these tests read successfully. Tests change their own copy, and the time has
// no fraction so that the dump can show the three decimals added on writing.
Json dnsJson() { return Json{{"domain", "example.com"}, {"type", "A"}, {"time", "2024-05-06T07:08:09Z"}}; }

TEST(DnsQuery, ReadsDefaultsAndWritesElevenKeys) {
  const DnsQuery q = DnsQuery::fromJson(dnsJson());
  EXPECT_EQ(q.id, std::nullopt);
  EXPECT_EQ(q.initiator, std::nullopt);
  EXPECT_FALSE(q.cached);
  EXPECT_EQ(q.delay, 0);
  // Comparing the dumped text also fixes the key order. A missing upstream, rcode or error comes
  // back as an empty text, while a missing id or initiator is written as null.
  EXPECT_EQ(toJson(q).dump(),
            R"({"id":null,"domain":"example.com","type":"A","initiator":null,"upstream":"","cached":false,)"
            R"("answers":[],"rcode":"","error":"","delay":0,"time":"2024-05-06T07:08:09.000Z"})");
  Json full = dnsJson();
  // update() replaces existing keys and adds new ones. The id 4.8 must come out as 4: the fraction
  // is cut, where rounding would give 5.
  full.update(Json{{"id", 4.8}, {"initiator", "proxy"}, {"cached", true}, {"answers", {"1.1.1.1"}}, {"delay", 12}});
  const DnsQuery f = DnsQuery::fromJson(full);
  EXPECT_EQ(f.id, 4);
  EXPECT_EQ(f.initiator, DnsQueryInitiator::proxy);
  EXPECT_EQ(DnsQuery::fromJson(toJson(f)), f);
}

TEST(DnsQuery, UnknownInitiatorReadsAsNoneAndWritesNull) {
  Json j = dnsJson();
  // A text that names no known initiator is tolerated, but a value of the wrong type is not: the
  // number 3 makes the read throw in DamagedQueriesFail. The unknown name is lost on writing.
  j["initiator"] = "kernel";
  const DnsQuery q = DnsQuery::fromJson(j);
  EXPECT_EQ(q.initiator, std::nullopt);
  EXPECT_TRUE(toJson(q)["initiator"].is_null());
}

TEST(DnsQuery, DamagedQueriesFail) {
  // One key is spoiled per entry in an otherwise readable query, so a throw can be put down to
  // that value. The delay "5" is refused because digits inside a text are not a number here.
  const std::vector<std::pair<const char*, Json>> damage = {
      {"domain", nullptr}, {"type", 1}, {"time", "now"}, {"cached", "yes"},
      {"answers", Json::array({1})}, {"initiator", 3}, {"delay", "5"}, {"rcode", false},
  };
  for (const auto& [key, value] : damage) {
    Json j = dnsJson();
    j[key] = value;
    EXPECT_THROW(DnsQuery::fromJson(j), JsonReadError) << key;
  }
}

TEST(DnsQuery, FailureAndSummary) {
  struct Case {
    const char* rcode;
    const char* error;
    QList<QString> answers;
    bool failed;
    const char* summary;
  };
  // The error text takes precedence over the rcode in the summary, and a failing rcode hides the
  // answers, as NXDOMAIN with "x" shows. The rcode is compared with its case, so "noerror" counts
  // as a failure, while an empty rcode with an empty error does not.
  const Case cases[] = {
      {"SERVFAIL", "", {}, true, "SERVFAIL"},
      {"NXDOMAIN", "", {u"x"_qs}, true, "NXDOMAIN"},
      {"NOERROR", "", {u"1.1.1.1"_qs, u"1.0.0.1"_qs}, false, "1.1.1.1, 1.0.0.1"},
      {"SERVFAIL", "upstream timed out", {}, true, "upstream timed out"},
      {"", "", {}, false, ""},
      {"noerror", "", {}, true, "noerror"},
      {"", "refused", {}, true, "refused"},
  };
  for (const auto& c : cases) {
    DnsQuery q;
    q.rcode = QString::fromLatin1(c.rcode);
    q.error = QString::fromLatin1(c.error);
    q.answers = c.answers;
    EXPECT_EQ(q.isFailed(), c.failed) << c.rcode << "/" << c.error;
    EXPECT_EQ(q.summary(), QString::fromLatin1(c.summary)) << c.rcode << "/" << c.error;
  }
}

class LogTest : public ::testing::Test {
 protected:
  // 2024-05-06 07:08:09.5 UTC; the texts are local time.
  FakeClock clock{1714979289500000};
  // Must stay below clock: members are built in order of declaration and destroyed in reverse, so
  // the clock exists before it is installed and outlives the scope.
  ScopedAppClock scoped{clock};
  // Goes through the app's own formatter instead of a fixed text, so the expectation holds in
  // whatever time zone the test runs.
  QString nowText() const {
    return showFull(DateTime::fromMicrosecondsSinceEpoch(clock.nowMicros()));
  }
};

TEST_F(LogTest, ReadsLevelAndPayloadAndStampsTheReadingTime) {
  // The dateTime key in the input is there to be ignored: the log must carry the fake clock's
  // time, not 1999.
  const Log log = Log::fromJson(Json{{"LogLevel", "warning"}, {"Payload", "dial failed"}, {"dateTime", "1999-01-01"}});
  EXPECT_EQ(log.logLevel, LogLevel::warning);
  EXPECT_EQ(log.payload, u"dial failed");
  EXPECT_EQ(log.dateTime, nowText());
  EXPECT_EQ(log.dateTime.size(), 19);
  EXPECT_EQ(toJson(log).dump(), "{\"LogLevel\":\"warning\",\"Payload\":\"dial failed\",\"dateTime\":\"" +
                                    nowText().toStdString() + "\"}");
  // Missing keys fall back to info and an empty payload, but a level that is present and unknown,
  // or a payload that is not text, throws.
  EXPECT_EQ(Log::fromJson(Json::object()).logLevel, LogLevel::info);
  EXPECT_EQ(Log::fromJson(Json::object()).payload, u"");
  EXPECT_THROW(Log::fromJson(Json{{"LogLevel", "fatal"}}), JsonReadError);
  EXPECT_THROW(Log::fromJson(Json{{"Payload", 3}}), JsonReadError);
}

TEST_F(LogTest, AppLines) {
  const Log log = Log::app(u"[APP] started"_qs);
  EXPECT_EQ(log.logLevel, LogLevel::info);
  EXPECT_EQ(log.payload, u"[APP] started");
  EXPECT_EQ(log.dateTime, nowText());
}

TEST(Traffic, KeepsNumbersAsSent) {
  // Read from the core's text, written back: whole counts stay whole and exact over 64 bits,
  // fractions stay fractions.
  const struct {
    const char* in;
    const char* out;
    // Tells whether the value is held as an integer. 3.0 is not whole in this sense, which is why
    // it is written back as 3.0 and not 3.
    bool whole;
  } cases[] = {
      {R"({"up":3})", R"({"up":3,"down":0})", true},
      {R"({"up":1.5})", R"({"up":1.5,"down":0})", false},
      {R"({"up":3.0,"down":2.25})", R"({"up":3.0,"down":2.25})", false},
      {R"({"up":9007199254740993,"down":9223372036854775807})",
       R"({"up":9007199254740993,"down":9223372036854775807})", true},
      {R"({"up":18446744073709551615})", R"({"up":18446744073709551615,"down":0})", true},
      {R"({"up":-9223372036854775808})", R"({"up":-9223372036854775808,"down":0})", true},
      {R"({"up":null,"down":7})", R"({"up":0,"down":7})", true},
      // Beyond 64 bits the parser gives a double, which is kept as one.
      {R"({"up":36893488147419103232})", R"({"up":3.6893488147419103e+19,"down":0})", false},
  };
  for (const auto& c : cases) {
    // Parsing real text matters, because the parser chooses between signed, unsigned and double
    // storage. 18446744073709551615 fits only the unsigned form, and -9223372036854775808 only the
    // signed one.
    const Traffic t = fromJson<Traffic>(Json::parse(c.in));
    EXPECT_EQ(toJson(t).dump(), c.out) << c.in;
    EXPECT_EQ(t.up.isWhole(), c.whole) << c.in;
    EXPECT_EQ(fromJson<Traffic>(toJson(t)), t) << c.in;
  }

  const Traffic big = fromJson<Traffic>(Json::parse(R"({"up":9007199254740993})"));
  EXPECT_NE(big, (Traffic{9007199254740992LL, 0}));  // 2^53 + 1 is not rounded to 2^53
  EXPECT_EQ(big, (Traffic{9007199254740993LL, 0}));
  EXPECT_EQ(fromJson<Traffic>(Json{{"up", 1.5}}), (Traffic{1.5, 0}));
  EXPECT_EQ(textOf(big), u"Traffic(up: 9007199254740993, down: 0)");
  EXPECT_EQ(textOf(Traffic{1.5, 3.0}), u"Traffic(up: 1.5, down: 3.0)");
  // The parser stores 3 as unsigned while the literal is a signed int. The two compare equal, so
  // they must also hash alike.
  EXPECT_EQ(qHash(Traffic{3, 0}), qHash(fromJson<Traffic>(Json::parse(R"({"up":3})"))));
  EXPECT_EQ(Traffic{}.up.toDouble(), 0);
  EXPECT_EQ((Traffic{1536, 0}.up.toDouble()), 1536);

  // Null was read as 0 above, but a text, bool, list or object is refused.
  for (const char* bad : {R"({"down":"2"})", R"({"up":true})", R"({"up":[1]})", R"({"up":{}})"}) {
    EXPECT_THROW(fromJson<Traffic>(Json::parse(bad)), JsonReadError) << bad;
  }
  EXPECT_EQ(show(TrafficShow{u"1.5"_qs, u"MB"_qs}), u"1.5MB");
  // 1536 / 1024 = 1.5, so the unit steps up at 1024.
  EXPECT_EQ(show(traffic((Traffic{1536, 0}.up.toDouble()))), u"1.5KB");
}

}  // namespace
}  // namespace ov
