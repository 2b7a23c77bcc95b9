/*
 * Checks connection records: reading them from the core's JSON, writing them back, and the texts
 * derived from them, such as title, rule text and search fields. Two samples feed most tests, one
 * full and one with little more than empty values; tests alter a copy of the small one to try a
 * single fault or form. Errors must name the path of the bad key, also through nested objects and
 * lists. The list reader is tested on top of the single-record reader and passes its errors on
 * with the position added.
 */
#include "app/models/common/tracker_info.h"

#include <gtest/gtest.h>

#include "tests/app/models/qt_printers.h"

namespace ov {
namespace {

// Several values are chosen to be changed by reading: nine fraction digits in start, an offset in
// closedAt, and the fractions 1.7 and 8.9 where whole numbers are kept. The timing is partly
// filled so that missing steps can be checked too.
Json connectionJson() {
  return Json::parse(R"({
    "id": "c1", "upload": 10, "download": 20, "start": "2024-05-06T07:08:09.123456789Z",
    "metadata": {"uid": 501, "network": "tcp", "sourceIP": "192.0.2.1", "sourcePort": "50000",
                 "destinationIP": "198.51.100.9", "destinationPort": "443", "host": "example.com",
                 "dnsMode": "fake-ip", "process": "curl", "processPath": "/usr/bin/curl",
                 "remoteDestination": "198.51.100.9", "sourceGeoIP": ["LAN"], "destinationGeoIP": ["US", "CA"],
                 "destinationIPASN": "AS64500", "sourceIPASN": "", "specialRules": "sr", "specialProxy": "",
                 "mitm": true, "mitmRefused": false},
    "chains": ["node-a", "Proxy"], "rule": "GEOIP", "rulePayload": "US",
    "downloadSpeed": 5, "uploadSpeed": 6, "closedAt": "2024-05-06T07:09:00+02:00",
    "failure": {"kind": "refused", "message": "no"},
    "timing": {"accepted": "2024-05-06T07:08:09Z", "dnsStart": 1.7, "tls": 9},
    "ruleIndex": 3, "dnsQueries": [7, 8.9], "end": {"reason": "remote", "endedAt": "2024-05-06T07:09:00Z"}
  })");
}

// Optional keys are left out here, which makes this the base for testing defaults and for adding
// one fault at a time.
Json minimalJson() {
  return Json{{"id", "c2"},   {"start", "2024-05-06T07:08:09Z"}, {"metadata", Json::object()},
              {"chains", Json::array()}, {"rule", ""}, {"rulePayload", ""}};
}

TEST(TrackerInfo, ReadsEveryFieldAndRoundTrips) {
  const TrackerInfo info = TrackerInfo::fromJson(connectionJson());
  EXPECT_EQ(info.id, u"c1");
  // The remainder is the part below one second in microseconds: .123456789 becomes 123456, with
  // the last three digits cut and not rounded.
  EXPECT_EQ(info.start.microsecondsSinceEpoch() % 1000000, 123456);  // digits beyond µs dropped
  EXPECT_TRUE(info.start.isUtc());
  EXPECT_EQ(info.metadata.dnsMode, DnsMode::fakeIp);
  EXPECT_EQ(info.metadata.destinationGeoIP, (QList<QString>{u"US"_qs, u"CA"_qs}));
  // 07:09 at +02:00 is 05:09 in UTC.
  EXPECT_EQ(info.closedAt->toUtc().hour(), 5);  // +02:00
  EXPECT_EQ(info.failure->kind, ConnectionFailureKind::refused);
  // Fractions are cut, so 1.7 gives 1 and 8.9 below gives 8. A step missing from the timing stays
  // none instead of 0.
  EXPECT_EQ(info.timing->dnsStart, 1);
  EXPECT_EQ(info.timing->dnsEnd, std::nullopt);
  EXPECT_EQ(info.dnsQueries, (QList<qint64>{7, 8}));
  EXPECT_EQ(info.end->reason, ConnectionEndReason::remote);
  EXPECT_EQ(info.end->message, u"");
  const Json written = toJson(info);
  // Six decimals are written because the microseconds are not a whole number of milliseconds; a
  // time without a fraction gets three, as .000Z in WritesEveryKeyWithNullsForNone.
  EXPECT_EQ(written["start"], "2024-05-06T07:08:09.123456Z");
  EXPECT_EQ(written["metadata"]["dnsMode"], "fake-ip");
  // Compares with the record already read, not with the input text, whose extra digits are gone by
  // then.
  EXPECT_EQ(TrackerInfo::fromJson(written), info);
}

TEST(TrackerInfo, OptionalKeysMissingGiveZeroAndNone) {
  const TrackerInfo info = TrackerInfo::fromJson(minimalJson());
  EXPECT_EQ(info.upload, 0);
  EXPECT_EQ(info.download, 0);
  EXPECT_TRUE(info.dnsQueries.isEmpty());
  // An optional holding 0 would count as true here, so this tells a missing value from a zero.
  EXPECT_FALSE(info.failure || info.timing || info.end || info.closedAt || info.ruleIndex || info.uploadSpeed ||
               info.downloadSpeed);
  EXPECT_TRUE(info.isOpen());
  EXPECT_EQ(info.metadata, Metadata{});

  Json j = minimalJson();
  // A fraction is cut to 12, and an explicit null counts like a missing key.
  j["upload"] = 12.9;
  j["download"] = nullptr;
  j["failure"] = nullptr;
  EXPECT_EQ(TrackerInfo::fromJson(j).upload, 12);
  EXPECT_EQ(TrackerInfo::fromJson(j).download, 0);
  // Absurd numbers clamp instead of overflowing.
  j["upload"] = 1e300;
  j["ruleIndex"] = -1e300;
  EXPECT_EQ(TrackerInfo::fromJson(j).upload, std::numeric_limits<qint64>::max());
  EXPECT_EQ(TrackerInfo::fromJson(j).ruleIndex, std::numeric_limits<qint64>::min());
}

TEST(TrackerInfo, WritesEveryKeyWithNullsForNone) {
  const Json j = toJson(TrackerInfo::fromJson(minimalJson()));
  std::vector<std::string> keys;
  // Collecting the names by iteration checks their order as well as their presence.
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "upload", "download", "start", "metadata", "chains", "rule",
                                            "rulePayload", "downloadSpeed", "uploadSpeed", "closedAt", "failure",
                                            "timing", "ruleIndex", "dnsQueries", "end"}));
  EXPECT_TRUE(j["failure"].is_null());
  EXPECT_TRUE(j["closedAt"].is_null());
  EXPECT_TRUE(j["metadata"]["dnsMode"].is_null());
  EXPECT_EQ(j["start"], "2024-05-06T07:08:09.000Z");
}

TEST(TrackerInfo, UnknownFailureKindsAndEndReasonsTakeTheirFallbacks) {
  Json j = minimalJson();
  // An unknown kind or reason falls back to a general value, so a new name from the core does not
  // lose the connection. A missing or non-text kind still throws, and so does an unknown dnsMode,
  // which has no fallback.
  j["failure"] = {{"kind", "exploded"}};
  j["end"] = {{"reason", "meteor"}, {"endedAt", "2024-05-06T07:08:10Z"}};
  const TrackerInfo info = TrackerInfo::fromJson(j);
  EXPECT_EQ(info.failure->kind, ConnectionFailureKind::other);
  EXPECT_EQ(info.end->reason, ConnectionEndReason::error);
}

TEST(TrackerInfo, DamagedConnectionsFailNamingTheKey) {
  struct Case {
    const char* what;
    // Changes the given record in place, so a case can erase a key as well as replace its value.
    std::function<void(Json&)> damage;
    const char* path;
  };
  // Paths join object keys with a dot and give list positions in brackets: in ["a", 3] the bad
  // element is chains[1]. The closedAt case has the right shape but month 13, so the parts of a
  // date are checked too.
  const Case cases[] = {
      {"id missing", [](Json& j) { j.erase("id"); }, "id"},
      {"id a number", [](Json& j) { j["id"] = 5; }, "id"},
      {"start null", [](Json& j) { j["start"] = nullptr; }, "start"},
      {"start not ISO", [](Json& j) { j["start"] = "yesterday"; }, "start"},
      {"start a number", [](Json& j) { j["start"] = 1714979289; }, "start"},
      {"metadata a list", [](Json& j) { j["metadata"] = Json::array(); }, "metadata"},
      {"chains element", [](Json& j) { j["chains"] = Json::array({"a", 3}); }, "chains[1]"},
      {"rule missing", [](Json& j) { j.erase("rule"); }, "rule"},
      {"rulePayload a bool", [](Json& j) { j["rulePayload"] = true; }, "rulePayload"},
      {"dnsMode unknown", [](Json& j) { j["metadata"]["dnsMode"] = "magic"; }, "metadata.dnsMode"},
      {"port a number", [](Json& j) { j["metadata"]["destinationPort"] = 443; }, "metadata.destinationPort"},
      {"uid a text", [](Json& j) { j["metadata"]["uid"] = "501"; }, "metadata.uid"},
      {"geo element", [](Json& j) { j["metadata"]["sourceGeoIP"] = Json::array({nullptr}); }, "metadata.sourceGeoIP[0]"},
      {"upload a text", [](Json& j) { j["upload"] = "10"; }, "upload"},
      {"dnsQueries element", [](Json& j) { j["dnsQueries"] = Json::array({"7"}); }, "dnsQueries[0]"},
      {"timing without accepted", [](Json& j) { j["timing"] = Json::object(); }, "timing.accepted"},
      {"failure without kind", [](Json& j) { j["failure"] = {{"message", "x"}}; }, "failure.kind"},
      {"failure kind a number", [](Json& j) { j["failure"] = {{"kind", 2}}; }, "failure.kind"},
      {"end without endedAt", [](Json& j) { j["end"] = {{"reason", "local"}}; }, "end.endedAt"},
      {"end without reason", [](Json& j) { j["end"] = {{"endedAt", "2024-05-06T07:08:10Z"}}; }, "end.reason"},
      {"closedAt not ISO", [](Json& j) { j["closedAt"] = "2024-13-01T00:00:00Z"; }, "closedAt"},
      {"failure a text", [](Json& j) { j["failure"] = "refused"; }, "failure"},
  };
  for (const auto& c : cases) {
    // Starts from a fresh sample for each case, so that faults do not add up.
    Json j = minimalJson();
    c.damage(j);
    try {
      TrackerInfo::fromJson(j);
      ADD_FAILURE() << c.what;
    } catch (const JsonReadError& e) {
      EXPECT_EQ(e.path(), QString::fromLatin1(c.path)) << c.what;
    }
  }
}

TEST(TrackerInfo, DateTimeForms) {
  struct Case {
    const char* text;
    qint64 micros;  // since the epoch, UTC forms only
    bool utc;
  };
  // A fraction of .5 means 500000 µs, and ten digits are cut to six. 09:08:09 at +02:00 is the
  // same moment as 07:08:09Z. The last form has no zone, so its 0 is not compared.
  const Case cases[] = {
      {"2024-05-06T07:08:09Z", 1714979289000000, true},
      {"2024-05-06T07:08:09.5Z", 1714979289500000, true},
      {"2024-05-06T07:08:09.1234567891+00:00", 1714979289123456, true},
      {"2024-05-06T09:08:09.000001+02:00", 1714979289000001, true},
      {"2024-05-06T07:08:09", 0, false},
  };
  for (const auto& c : cases) {
    Json j = minimalJson();
    j["start"] = c.text;
    const TrackerInfo info = TrackerInfo::fromJson(j);
    EXPECT_EQ(info.start.isUtc(), c.utc) << c.text;
    // A time without a zone is local, and its distance from the epoch depends on the machine, so
    // the hour is checked instead.
    if (c.utc) EXPECT_EQ(info.start.microsecondsSinceEpoch(), c.micros) << c.text;
    else EXPECT_EQ(info.start.hour(), 7) << c.text;  // local wall-clock time
  }
}

TEST(TrackerInfosOf, ReadsObjectsAndSkipsTheRest) {
  // A bare list is not accepted in place of an object with "connections". These wrong shapes give
  // an empty list and do not throw.
  EXPECT_TRUE(trackerInfosOf(Json::array({minimalJson()})).isEmpty());
  EXPECT_TRUE(trackerInfosOf(Json::object()).isEmpty());
  EXPECT_TRUE(trackerInfosOf(Json{{"connections", Json::object()}}).isEmpty());
  EXPECT_TRUE(trackerInfosOf(Json{{"connections", nullptr}}).isEmpty());
  EXPECT_TRUE(trackerInfosOf(Json("x")).isEmpty());
  // The text and the number are passed over, and the two objects keep their order.
  const auto list = trackerInfosOf(Json{{"connections", Json::array({minimalJson(), "text", 4, connectionJson()})}});
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].id, u"c2");
  EXPECT_EQ(list[1].id, u"c1");
  Json damaged = minimalJson();
  // Skipping applies to entries that are not objects. An object with a missing key makes the whole
  // call throw, even though the entry before it was good.
  damaged.erase("chains");
  try {
    trackerInfosOf(Json{{"connections", Json::array({minimalJson(), damaged})}});
    ADD_FAILURE();
  } catch (const JsonReadError& e) {
    EXPECT_EQ(e.path(), u"connections[1].chains");
  }
}

TEST(TrackerInfo, RuleTextAndGlobalRouting) {
  struct Case {
    const char* rule;
    const char* payload;
    const char* specialProxy;
    QList<QString> chains;
    const char* shown;
  };
  // "Global mode" needs an empty rule, an empty special proxy and GLOBAL as the last link of the
  // chain; GLOBAL in first place gives "No rule". A payload is added in brackets, as in GEOIP(CN).
  const Case cases[] = {
      {"MATCH", "", "", {u"DIRECT"_qs}, "MATCH"},
      {"GEOIP", "CN", "", {u"DIRECT"_qs}, "GEOIP(CN)"},
      {"", "", "", {u"GLOBAL"_qs}, "Global mode"},
      {"", "", "", {u"node"_qs, u"GLOBAL"_qs}, "Global mode"},
      {"", "", "", {u"GLOBAL"_qs, u"node"_qs}, "No rule"},
      {"", "", "", {}, "No rule"},
      {"", "", "dns-out", {u"GLOBAL"_qs}, "No rule"},
  };
  for (const auto& c : cases) {
    TrackerInfo info;
    info.rule = QString::fromLatin1(c.rule);
    info.rulePayload = QString::fromLatin1(c.payload);
    info.metadata.specialProxy = QString::fromLatin1(c.specialProxy);
    info.chains = c.chains;
    EXPECT_EQ(trackerRuleText(ModelMessages{}, info), QString::fromLatin1(c.shown)) << c.rule << c.chains.join(u',').toStdString();
  }
  // The wording comes from the messages passed in, so a translated text must show up unchanged.
  ModelMessages french;
  french.connectionRuleGlobal = u"Mode global"_qs;
  TrackerInfo global;
  global.chains = {u"GLOBAL"_qs};
  EXPECT_EQ(trackerRuleText(french, global), u"Mode global");
}

TEST(TrackerInfo, TitleAndSearchFields) {
  TrackerInfo info = TrackerInfo::fromJson(connectionJson());
  EXPECT_EQ(info.title(), u"example.com");
  // The order is part of the expectation. An empty value can keep its place in the list, and both
  // rule and payload are separate entries, followed by the chain. The source's "LAN" is not among
  // the fields.
  EXPECT_EQ(info.searchFields(),
            (QList<QString>{u"tcp"_qs, u"example.com"_qs, u"198.51.100.9"_qs, u"443"_qs, u"192.0.2.1"_qs,
                            u"50000"_qs, u"curl"_qs, u"/usr/bin/curl"_qs, u"198.51.100.9"_qs, u"AS64500"_qs,
                            u"US"_qs, u"CA"_qs, u""_qs, u"sr"_qs, u"GEOIP"_qs, u"US"_qs, u"node-a"_qs,
                            u"Proxy"_qs}));
  info.rule.clear();
  info.rulePayload.clear();
  info.metadata.host.clear();
  info.metadata.destinationIP.clear();
  // With host and destination address cleared the title is empty, although the remote destination
  // is still set.
  EXPECT_EQ(info.title(), u"");
  const auto fields = info.searchFields();
  // The chain has two entries, so the third from the end is the one just before it. An empty
  // payload therefore adds no entry of its own.
  EXPECT_EQ(fields[fields.size() - 3], u"No rule");  // stands in for the empty rule, before the chain
}

}  // namespace
}  // namespace ov
