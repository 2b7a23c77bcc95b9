// Frames, failures and the records that travel in them.

#include <gtest/gtest.h>

#include "app/models/capture_records.h"
#include "app/core/core_method.h"
#include "app/models/external_provider.h"
#include "app/core/proxies_data.h"
#include "app/core/rpc_records.h"
#include "tests/app/models/test_support.h"

namespace ov {
namespace {

Json parse(const char* text) { return Json::parse(text); }

// Runs R::fromJson and hands back the path that its JsonReadError carries. A read that succeeds
// gives "<read>", which matches none of the expected paths, so a missing refusal shows up as a
// plain mismatch. Other exception types are not caught here and fail the calling test.
template <class R>
QString failurePath(const char* json) {
  try {
    R::fromJson(parse(json));
  } catch (const JsonReadError& e) {
    return e.path();
  }
  return QStringLiteral("<read>");
}

TEST(CoreMethod, WireNamesAreExactAndInOrder) {
  EXPECT_EQ(coreMethodFromWireName("core.init"), CoreMethod::coreInit);
  EXPECT_EQ(coreMethodFromWireName("message"), CoreMethod::message);
  EXPECT_EQ(coreMethodFromWireName("proxy.testDelay"), CoreMethod::proxyTestDelay);
  EXPECT_EQ(coreMethodFromWireName("tun.state"), CoreMethod::tunState);
  // The total and the entry at index 35 pin the order of the enumeration: a method added ahead of
  // that entry shifts it, and one added anywhere changes the count.
  EXPECT_EQ(EnumTraits<CoreMethod>::entries.size(), 60u);
  EXPECT_EQ(EnumTraits<CoreMethod>::entries[35].wire, "connection.list");
  // Near misses: a capital, a lower-case "d", nothing, and a trailing space. The lookup must
  // neither fold case nor trim.
  for (const char* bad : {"Core.init", "proxy.testdelay", "", "core.init "}) {
    try {
      coreMethodFromWireName(bad);
      ADD_FAILURE() << bad;
    } catch (const InvalidArgumentError& e) {
      EXPECT_EQ(e.message(), u"Unknown Core method"_qs);
      EXPECT_EQ(e.argumentName(), u"name"_qs);
      // The refused text is kept as given, including the empty one and the one that ends in a
      // space.
      EXPECT_EQ(e.invalidValue(), QString::fromUtf8(bad));
    }
  }
}

TEST(CoreFrames, CallAndReplyReadAndWriteAsTheWireHasThem) {
  const CoreMethodCall call = CoreMethodCall::fromJson(parse(R"({"method": "message", "arguments": [1]})"));
  EXPECT_EQ(call.id, std::nullopt);
  EXPECT_EQ(call.method, CoreMethod::message);
  // A call without an id leaves the key out instead of writing null, while the next check shows
  // that null arguments are written.
  EXPECT_EQ(toJson(call).dump(), R"({"method":"message","arguments":[1]})");
  EXPECT_EQ(toJson(CoreMethodCall{u"3"_qs, CoreMethod::proxyList, Json()}).dump(),
            R"({"id":"3","method":"proxy.list","arguments":null})");
  EXPECT_THROW(CoreMethodCall::fromJson(parse(R"({"method": 3})")), JsonReadError);
  EXPECT_THROW(CoreMethodCall::fromJson(parse(R"({"id": 3, "method": "message"})")), JsonReadError);
  // A method of the wrong JSON type is a JsonReadError, as above, but a string that names no
  // method fails in the name lookup and comes out as InvalidArgumentError. Callers that catch only
  // one of them miss the other.
  EXPECT_THROW(CoreMethodCall::fromJson(parse(R"({"method": "Message"})")), InvalidArgumentError);

  // An error that is not an object counts as none; written back, "result" is null when absent.
  const CoreMethodResponse textError = CoreMethodResponse::fromJson(parse(R"({"id": "1", "result": 5, "error": "x"})"));
  EXPECT_EQ(textError.error, std::nullopt);
  EXPECT_EQ(textError.result, Json(5));
  EXPECT_EQ(toJson(CoreMethodResponse::fromJson(parse(R"({"id": "2"})"))).dump(), R"({"id":"2","result":null})");
  const CoreMethodResponse failed =
      CoreMethodResponse::fromJson(parse(R"({"id": "4", "error": {"code": "config_rejected", "message": "bad"}})"));
  // Fatal on failure, since the lines below dereference the optional.
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->code, u"config_rejected"_qs);
  EXPECT_EQ(toJson(*failed.error).dump(), R"({"code":"config_rejected","message":"bad","details":null})");
  // Once "error" is an object it is read strictly: a code without a message fails the whole reply,
  // with the nested path. Compare the text error above, which is ignored.
  EXPECT_EQ(failurePath<CoreMethodResponse>(R"({"error": {"code": "x"}})"), u"error.message"_qs);
  EXPECT_EQ(failurePath<CoreMethodResponse>(R"({"file": 1})"), u"file"_qs);
}

TEST(CoreFailures, ClassifyForLogsAndRetries) {
  struct Case {
    std::exception_ptr error;
    LogLevel level;
    // Independent of the level: no_response is logged as a warning and still counts as unanswered,
    // while config_rejected is a warning for a call that the core did answer.
    bool unanswered;
  };
  // The classifiers take exception pointers, so the cases cover the time-out type, several codes
  // of CoreMethodException and an unrelated exception, which falls to warning and answered.
  const Case cases[] = {
      {std::make_exception_ptr(CoreTimeoutException(u"Core method proxy.list timed out"_qs)), LogLevel::debug, true},
      {std::make_exception_ptr(CoreMethodException(u"core_unavailable"_qs, u"m"_qs)), LogLevel::debug, true},
      {std::make_exception_ptr(CoreMethodException(u"transport_error"_qs, u"m"_qs)), LogLevel::debug, true},
      {std::make_exception_ptr(CoreMethodException(u"no_response"_qs, u"m"_qs)), LogLevel::warning, true},
      {std::make_exception_ptr(CoreMethodException(u"config_rejected"_qs, u"m"_qs)), LogLevel::warning, false},
      {std::make_exception_ptr(std::runtime_error("x")), LogLevel::warning, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(coreFailureLogLevel(c.error), c.level);
    EXPECT_EQ(isUnansweredCoreError(c.error), c.unanswered);
  }
  // Details that are a JSON string appear without their quotes.
  EXPECT_EQ(CoreMethodException(u"spill_error"_qs, u"gone"_qs, Json("d")).toString(),
            u"CoreMethodException(spill_error, gone, d)"_qs);
}

TEST(CoreRpcRecords, WrittenArgumentsKeepKeysAndOrder) {
  SetupParams setup;
  setup.selectedMap.insert(u"G"_qs, u"P"_qs);
  setup.options.testUrl = u"http://t"_qs;
  // With no base set, "base" is missing from the text altogether, whereas untouched options are
  // written with their defaults.
  EXPECT_EQ(toJson(setup).dump(),
            R"({"selected-map":{"G":"P"},"options":{"test-url":"http://t","skip-cert-verify":false,)"
            R"("delay-test-timeout":0,"mitm-capture":false}})");
  setup.base = SetupBase{u"/p/1.yaml"_qs, u"proxies: [{password: hunter2}]"_qs};
  // The base goes ahead of "selected-map" although it was assigned last, so the order comes from
  // the writer and not from the assignments.
  EXPECT_EQ(toJson(setup).begin().key(), "base");
  // The wire form carries the overlay in full; the masking checked further down applies to textOf
  // alone.
  EXPECT_EQ(toJson(*setup.base).dump(), R"({"path":"/p/1.yaml","overlay":"proxies: [{password: hunter2}]"})");

  UpdateParams update;
  update.secret = u"s3cret"_qs;
  update.authentication = {u"user:pass"_qs};
  const Json closed = toJson(update);
  // The key count holds even though just two fields were set: defaults are written too.
  EXPECT_EQ(closed.size(), 16u);
  // A closed controller is an empty string, not a missing key or null.
  EXPECT_EQ(closed["external-controller"], Json(""));
  // Index 8 is the ninth key, which pins the place of this one among the sixteen.
  EXPECT_EQ(std::next(closed.begin(), 8).key(), "external-controller");
  update.externalController = ExternalControllerStatus::open;
  EXPECT_EQ(toJson(update)["external-controller"], Json("127.0.0.1:9090"));

  // Secrets never reach the text form of a record.
  for (const QString& text : {textOf(setup), textOf(update)}) {
    // Both texts are searched for each secret, although "hunter2" sits only in the setup record
    // and the other two only in the update record.
    EXPECT_FALSE(text.contains(u"hunter2"_qs)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"s3cret"_qs)) << text.toStdString();
    EXPECT_FALSE(text.contains(u"user:pass"_qs)) << text.toStdString();
  }
  // The field name stays visible with its value masked, which shows that the loop above did not
  // pass merely because the field was dropped.
  EXPECT_TRUE(textOf(setup).contains(u"overlay: ***"_qs));

  // Two routes, the first with one hit and the second with none; the empty one must survive as []
  // so that positions in the list still match.
  CheckRoutesParams routes{{{RouteHit{u"h"_qs, u"p"_qs, u"e"_qs}}, {}}};
  EXPECT_EQ(toJson(routes).dump(), R"({"routes":[[{"host":"h","proxy":"p","exit":"e"}],[]]})");
  EXPECT_EQ(toJson(TestDelayParams{u"n"_qs, u"u"_qs, 5000}).dump(),
            R"({"proxy-name":"n","test-url":"u","timeout":5000})");
  EXPECT_EQ(toJson(InitParams{u"/h"_qs, 7}).dump(), R"({"home-dir":"/h","version":7})");
}

TEST(CoreRpcRecords, ReadersTakeDefaultsAndRefuseWrongTypes) {
  const ProfileBase base = ProfileBase::fromJson(parse(R"({"config": {}, "digest": "d"})"));
  EXPECT_TRUE(base.matchRules.isEmpty());
  // One sum covers the three counters, which are missing from the text and read as zero.
  EXPECT_EQ(base.proxies + base.proxyGroups + base.rules, 0);
  EXPECT_EQ(failurePath<ProfileBase>(R"({"config": {}})"), u"digest"_qs);
  // Indexes in a path count from zero: "a" is element 0 and the number that fails is element 1.
  EXPECT_EQ(failurePath<ProfileBase>(R"({"config": {}, "digest": "d", "match-rules": ["a", 1]})"), u"match-rules[1]"_qs);

  const ExternalProvider provider = ExternalProvider::fromJson(parse(
      R"({"name": "n", "type": "Rule", "count": 12.9, "vehicle-type": "HTTP", "update-at": "2024-05-01T10:00:00Z",
          "subscription-info": {"Upload": 5}})"));
  // Fractions are cut off, not rounded: 12.9 gives 12.
  EXPECT_EQ(provider.count, 12);
  EXPECT_EQ(provider.subscriptionInfo, (SubscriptionInfo{5, 0, 0, 0}));
  // The keys are matched with their capitals. "upload" and "total" are therefore unknown members,
  // and the result is zeros instead of 5 and 9 or an error.
  EXPECT_EQ(ExternalProvider::subscriptionInfoFormCore(parse(R"({"upload": 5, "total": 9})")),
            (SubscriptionInfo{0, 0, 0, 0}));

  // A null value stays distinct from a delay of 0.
  EXPECT_EQ(Delay::fromJson(parse(R"({"name": "a", "url": "u", "value": null})")).value, std::nullopt);
  EXPECT_EQ(Delay::fromJson(parse(R"({"name": "a", "url": "u", "value": 120.7})")).value, 120);
  EXPECT_EQ(failurePath<Delay>(R"({"name": "a"})"), u"url"_qs);
  // No member is required in this record or the next, so an empty object equals a
  // default-constructed record.
  EXPECT_EQ(fromJson<RouteHit>(parse("{}")), RouteHit{});
  EXPECT_EQ(fromJson<ServiceCheckItem>(parse("{}")), ServiceCheckItem{});
  EXPECT_EQ(fromJson<RouteCheck>(parse(R"({"held": [true, false]})")).held, (QList<bool>{true, false}));
  // The number 1 is not taken for true.
  EXPECT_THROW(fromJson<RouteCheck>(parse(R"({"held": [1]})")), JsonReadError);
  // The aggregate's order differs from the text's: rss comes first, then the heap figure, and the
  // members not sent are zero.
  EXPECT_EQ(fromJson<CoreMemoryStats>(parse(R"({"heap-inuse": 10, "rss": 3})")), (CoreMemoryStats{3, 10, 0, 0, 0}));
  const OutboundIpResult ip = fromJson<OutboundIpResult>(parse(R"({"error": null, "node-hits": [{"host": "x"}]})"));
  EXPECT_EQ(ip.error, std::nullopt);
  // value(0) yields a default record for an empty list, so a lost hit fails the comparison instead
  // of indexing out of range.
  EXPECT_EQ(ip.nodeHits.value(0).host, u"x"_qs);
}

TEST(CoreRpcRecords, EventTypeIsExact) {
  const CoreEvent routed = CoreEvent::fromJson(parse(R"({"type": "routeChanged"})"));
  EXPECT_EQ(routed.type, CoreEventType::routeChanged);
  EXPECT_TRUE(routed.data.is_null());
  EXPECT_EQ(toJson(CoreEvent{CoreEventType::requestTraffic, Json::array()}).dump(),
            R"({"type":"requestTraffic","data":[]})");
  // Wrong case, no type at all and a type that is a number. An unknown event name is a
  // JsonReadError here, unlike an unknown method name in CoreMethodCall.
  for (const char* bad : {R"({"type": "RouteChanged"})", R"({"data": 1})", R"({"type": 2})"})
    EXPECT_THROW(CoreEvent::fromJson(parse(bad)), JsonReadError) << bad;
}

// The core's objects compare as sets of members at every depth, and hash alike when equal;
// lists keep their order. Each pair is read from the core's JSON, so the orders are the wire's.
TEST(CoreRpcRecords, MapsCompareAsSetsDeeplyAndHashAlike) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  // The pair 1 and 1.0 matters for the hash: the two numbers compare equal though one is written
  // as an integer and the other as a fraction, so they must hash alike as well.
  const Case cases[] = {
      {R"({"dns": {"enable": true, "nameserver": ["1.1.1.1", "8.8.8.8"], "fallback-filter": {"geoip": true, "ipcidr": []}}, "port": 7890})",
       R"({"port": 7890, "dns": {"fallback-filter": {"ipcidr": [], "geoip": true}, "nameserver": ["1.1.1.1", "8.8.8.8"], "enable": true}})",
       true},
      {R"({"proxies": [{"name": "a", "type": "ss", "plugin-opts": {"mode": "tls", "host": "h"}}]})",
       R"({"proxies": [{"plugin-opts": {"host": "h", "mode": "tls"}, "type": "ss", "name": "a"}]})", true},
      {R"({"n": 1})", R"({"n": 1.0})", true},
      {R"({"dns": {"nameserver": ["1.1.1.1", "8.8.8.8"]}})", R"({"dns": {"nameserver": ["8.8.8.8", "1.1.1.1"]}})", false},
      {R"({"proxies": [{"name": "a"}, {"name": "b"}]})", R"({"proxies": [{"name": "b"}, {"name": "a"}]})", false},
      {R"({"dns": {"enable": true}})", R"({"dns": {"enable": true, "ipv6": false}})", false},
      {R"({"dns": {"a": {"b": 1}}})", R"({"dns": {"a": {"b": 2}}})", false},
      {R"({"dns": {"a": 1}})", R"({"dns": [["a", 1]]})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    // Places the text under the required "config" key and gives both sides the same digest, so
    // that only the config can make the records differ.
    const auto base = [](const char* config) {
      Json j = Json::object();
      j["config"] = parse(config);
      j["digest"] = "d";
      return ProfileBase::fromJson(j);
    };
    // Places the text one level deeper, as the description of proxy "g", next to an empty
    // neighbour and a list that is the same on both sides.
    const auto proxies = [](const char* description) {
      Json j = Json::object();
      j["proxies"] = Json::object();
      j["proxies"]["g"] = parse(description);
      j["proxies"]["h"] = Json::object();
      j["all"] = Json::array({"g", "h"});
      return ProxiesData::fromJson(j);
    };
    const auto event = [](const char* data) { return CoreEvent{CoreEventType::log, parse(data)}; };
    // The same pair goes through three record types, since each has its own equality and hash over
    // the JSON it holds.
    EXPECT_EQ(base(c.a) == base(c.b), c.equal);
    EXPECT_EQ(proxies(c.a) == proxies(c.b), c.equal);
    EXPECT_EQ(event(c.a) == event(c.b), c.equal);
    // Hashes are compared for equal pairs only; unequal values may share a hash.
    if (c.equal) {
      EXPECT_EQ(qHash(base(c.a)), qHash(base(c.b)));
      EXPECT_EQ(qHash(proxies(c.a)), qHash(proxies(c.b)));
      EXPECT_EQ(qHash(event(c.a)), qHash(event(c.b)));
    }
  }
  // The top level of a map field in another order, and the list field of the same record still in order.
  const ProxiesData ab = ProxiesData::fromJson(parse(R"({"proxies": {"a": {"x": 1, "y": 2}, "b": {}}, "all": ["a", "b"]})"));
  const ProxiesData ba = ProxiesData::fromJson(parse(R"({"proxies": {"b": {}, "a": {"y": 2, "x": 1}}, "all": ["a", "b"]})"));
  EXPECT_EQ(ab, ba);
  EXPECT_EQ(qHash(ab), qHash(ba));
  // Differs from ab in nothing but the reversed list, so the inequality comes from the list. The
  // change is made on a copy: ba is still in its first order when it is dumped below.
  EXPECT_NE(ab, ov::with(ba, &ProxiesData::all, QList<QString>{u"b"_qs, u"a"_qs}));
  // Written back, each keeps the order it was read in.
  EXPECT_EQ(toJson(ba).dump(), R"({"proxies":{"b":{},"a":{"y":2,"x":1}},"all":["a","b"]})");
}

TEST(CaptureRecords, PagesSummariesAndExchanges) {
  EXPECT_EQ(fromJson<MitmQueryPage>(parse("{}")), MitmQueryPage{});
  const MitmQueryPage page = fromJson<MitmQueryPage>(parse(
      R"({"capturing": true, "since": "2024-05-01T10:00:00Z", "next": 3.0, "unmatched": [4.5],
          "exchanges": [{"id": 7.0, "start": "2024-05-01T10:00:01Z", "connection-id": 42},
                        {"id": 8, "start": "2024-05-01T10:00:02Z", "connection-id": "c-9", "app": {"uid": 3}},
                        {"id": 9, "start": "2024-05-01T10:00:03Z"}]})"));
  EXPECT_TRUE(page.capturing);
  EXPECT_TRUE(page.since.has_value());
  // Whole numbers may arrive written as fractions: 3.0 reads as 3, and in the next check 4.5 is
  // cut to 4.
  EXPECT_EQ(page.next, 3);
  EXPECT_EQ(page.unmatched, (QList<qint64>{4}));
  // Stops the test before the indexing below if an exchange is missing.
  ASSERT_EQ(page.exchanges.size(), 3);
  EXPECT_EQ(page.exchanges[0].id, 7);
  // The id may be a number or a string on the wire and is held as text, so 42 becomes "42"; the
  // third exchange has none and stays unset.
  EXPECT_EQ(page.exchanges[0].connectionId, u"42"_qs);
  EXPECT_EQ(page.exchanges[1].connectionId, u"c-9"_qs);
  EXPECT_EQ(page.exchanges[1].app->uid, 3);
  EXPECT_EQ(page.exchanges[2].connectionId, std::nullopt);
  // The first read has already settled fractions and id types, so writing the page and reading it
  // again must give the same page.
  EXPECT_EQ(fromJson<MitmQueryPage>(toJson(page)), page);

  // One bad summary fails the page; the path names it.
  struct Case {
    const char* json;
    const char* path;
  };
  // A quoted number is not converted. A missing time and an unreadable one give the same path, and
  // an entry that is not an object is named by its index alone.
  for (const Case c : {Case{R"({"exchanges": [{"id": "7", "start": "2024-05-01T10:00:00Z"}]})", "exchanges[0].id"},
                       Case{R"({"exchanges": [{"id": 7}]})", "exchanges[0].start"},
                       Case{R"({"exchanges": [{"id": 7, "start": "yesterday"}]})", "exchanges[0].start"},
                       Case{R"({"exchanges": [1]})", "exchanges[0]"}}) {
    try {
      fromJson<MitmQueryPage>(parse(c.json));
      ADD_FAILURE() << c.json;
    } catch (const JsonReadError& e) {
      EXPECT_EQ(e.path(), QString::fromLatin1(c.path)) << c.json;
    }
  }

  const MitmExchange exchange = MitmExchange::fromJson(parse(
      R"({"id": 1, "start": "2024-05-01T10:00:00Z", "route": null,
          "response-header": {"Set-Cookie": ["a", "b"], "Content-Type": ["text/html"]},
          "actions": [{"kind": "rewrite"}]})"));
  EXPECT_TRUE(exchange.requestHeader.isEmpty());
  EXPECT_EQ(exchange.route, std::nullopt);
  // The headers keep the order they arrived in; sorted keys would put Content-Type first.
  EXPECT_EQ(exchange.responseHeader.keys(), (QList<QString>{u"Set-Cookie"_qs, u"Content-Type"_qs}));
  // Only "kind" was sent, so the other members equal their defaults.
  EXPECT_EQ(exchange.actions.value(0), (MitmAction{u"rewrite"_qs, {}, {}, {}}));
  EXPECT_EQ(failurePath<MitmExchange>(R"({"id": 1, "start": "2024-05-01T10:00:00Z", "actions": [{}]})"),
            u"actions[0].kind"_qs);
  // A header's value must be a list even when there is one value; a bare string fails under the
  // header's own name.
  EXPECT_EQ(failurePath<MitmExchange>(R"({"id": 1, "start": "2024-05-01T10:00:00Z", "request-header": {"A": "b"}})"),
            u"request-header.A"_qs);
  EXPECT_EQ(fromJson<MitmBody>(parse("{}")), MitmBody{});
}

}  // namespace
}  // namespace ov
