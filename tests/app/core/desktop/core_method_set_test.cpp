// The typed operations over a scripted call primitive: argument objects, call shapes, time-outs
// and result converters.

#include <gtest/gtest.h>

#include "app/common/print.h"
#include "app/core/core_handler_interface.h"
#include "tests/app/common/task_runner.h"

namespace ov {
namespace {

using namespace std::chrono_literals;
using testing::Outcome;

struct Sent {
  CoreMethod method;
  Json arguments;
  bool hasModel = false;
  std::optional<std::chrono::milliseconds> timeout;
};

class ScriptedHandler final : public CoreHandlerInterface {
 public:
  Json answer;  // the raw result of the next call
  std::exception_ptr failure;
  QList<Sent> sent;

 protected:
  QCoro::Task<std::any> _call(CoreMethod method, Json arguments, std::optional<CoreResultModel> model,
                              std::optional<std::chrono::milliseconds> timeout) override {
    sent.append({method, arguments, model.has_value(), timeout});
    if (failure) std::rethrow_exception(failure);
    if (model) co_return model->fromJson(answer);
    co_return answer;
  }
};

template <class T>
Outcome<T> run(QCoro::Task<T> task) {
  Outcome<T> outcome;
  testing::watch(std::move(task), &outcome);
  EXPECT_TRUE(testing::turnLoopUntilDone(outcome));
  return outcome;
}

QString codeOf(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const CoreMethodException& x) {
    return x.code() + u'|' + x.message();
  } catch (const JsonReadError&) {
    return QStringLiteral("read");
  } catch (...) {
    return QStringLiteral("other");
  }
}

TEST(CoreMethodSet, SendsEachMethodWithItsArgumentsAndTimeOut) {
  ScriptedHandler h;
  h.answer = Json::object();
  struct Case {
    const char* label;
    std::function<QCoro::Task<void>()> call;
    CoreMethod method;
    Json arguments;
    std::optional<std::chrono::milliseconds> timeout;
  };
  auto drop = [](auto task) -> QCoro::Task<void> {
    try {
      co_await task;
    } catch (...) {
    }
  };
  const Case cases[] = {
      {"delay", [&] { return drop(h.testDelay(TestDelayParams{u"a"_qs, u"http://t"_qs, 500})); },
       CoreMethod::proxyTestDelay, Json{{"proxy-name", "a"}, {"test-url", "http://t"}, {"timeout", 500}}, 30s},
      {"routes", [&] { return drop(h.checkRoutes(CheckRoutesParams{})); }, CoreMethod::routeCheck,
       Json{{"routes", Json::array()}}, 25s},
      {"outbound", [&] { return drop(h.outboundIp(OutboundIpParams{u"p"_qs, {}, 6000})); },
       CoreMethod::probeOutboundIp, Json{{"proxy-name", "p"}, {"urls", Json::array()}, {"timeout", 6000}}, 17s},
      {"services", [&] { return drop(h.serviceCheck(ServiceCheckParams{u"p"_qs, {u"x"_qs}, 10000})); },
       CoreMethod::probeServices, Json{{"proxy-name", "p"}, {"names", {"x"}}, {"timeout", 10000}}, 65s},
      {"compile", [&] { return drop(h.compileRuleSet(u"set"_qs)); }, CoreMethod::ruleSetCompile,
       Json{{"name", "set"}, {"url", ""}}, std::nullopt},
      {"mitm limit", [&] { return drop(h.queryMitmExchanges(std::nullopt, std::nullopt, 64)); },
       CoreMethod::mitmQuery, Json{{"limit", 64}}, std::nullopt},
      {"mitm page", [&] { return drop(h.queryMitmExchanges(10, 3, 64)); }, CoreMethod::mitmQuery,
       Json{{"before", 10}, {"since", 3}, {"limit", 64}}, std::nullopt},
      {"decrypt", [&] { return drop(h.decryptConfig(u"/p"_qs, u"AGE-KEY"_qs)); }, CoreMethod::configDecrypt,
       Json{{"path", "/p"}, {"age-secret-key", "AGE-KEY"}}, std::nullopt},
      {"side load", [&] { return drop(h.sideLoadExternalProvider(u"DATA"_qs, u"prov"_qs)); },
       CoreMethod::providerSideLoad, Json{{"name", "prov"}, {"data", "DATA"}}, std::nullopt},
      {"body", [&] { return drop(h.getMitmBody(7, true)); }, CoreMethod::mitmBody,
       Json{{"id", 7}, {"response", true}}, std::nullopt},
      {"traffic", [&] { return drop(h.getTotalTraffic(true)); }, CoreMethod::trafficTotal, Json{{"only-proxy", true}},
       std::nullopt},
      {"clear effect", [&] { return drop(h.clearEffect(4)); }, CoreMethod::profileClearEffect,
       Json{{"profile-id", 4}}, std::nullopt},
      {"gc", [&] { return drop(h.forceGc()); }, CoreMethod::coreGc, Json(), std::nullopt},
      {"lines", [&] { return drop(h.decodeShareLinks({u"a"_qs, u"b"_qs})); }, CoreMethod::shareLinkDecode,
       Json{{"lines", {"a", "b"}}}, std::nullopt},
  };
  for (const Case& c : cases) {
    h.sent.clear();
    run(c.call());
    ASSERT_EQ(h.sent.size(), 1) << c.label;
    EXPECT_EQ(h.sent[0].method, c.method) << c.label;
    // Key order matters on the wire.
    EXPECT_EQ(h.sent[0].arguments.dump(), c.arguments.dump()) << c.label;
    EXPECT_EQ(h.sent[0].timeout, c.timeout) << c.label;
    EXPECT_FALSE(h.sent[0].hasModel) << c.label;
  }
}

TEST(CoreMethodSet, NullAnswersFailQueriesAndGiveNothingToFinds) {
  ScriptedHandler h;
  h.answer = Json();
  auto init = run(h.isInit());
  EXPECT_EQ(codeOf(init.error), u"empty_result|Core answered core.initialized with nothing"_qs);
  auto definition = run(h.getProxyDefinition(u"x"_qs));
  ASSERT_FALSE(definition.error);
  EXPECT_FALSE(definition.value->has_value());
  auto valid = run(h.validateConfig(u"/c.yaml"_qs));
  ASSERT_FALSE(valid.error);
  EXPECT_FALSE(valid.value->has_value()) << "a null complaint means a valid file";
  h.answer = "bad indent";
  valid = run(h.validateConfig(u"/c.yaml"_qs));
  EXPECT_EQ(valid.value->value_or(QString()), u"bad indent"_qs);
  h.answer = 12;  // a number where a bool belongs
  init = run(h.isInit());
  EXPECT_EQ(codeOf(init.error), u"read"_qs);
}

TEST(CoreMethodSet, ConvertsIssuesRuleSetsCountsAndShareLinks) {
  const Json issues = Json::parse(R"([{"index": 2.0, "message": "first"}, {"index": "3", "message": "text index"},
                                      {"index": 2, "message": "second"}, 5])");
  const CoreIssueMap map = core_results::issues(issues);
  ASSERT_EQ(map.size(), 1);
  EXPECT_EQ(map.value(2), u"second"_qs);

  const auto compiled = core_results::compiledRuleSet(Json{{"behavior", "ipcidr"}, {"format", "mrs"}});
  EXPECT_EQ(compiled.first, RuleProviderBehavior::ipcidr);
  EXPECT_EQ(compiled.second, RuleProviderFormat::mrs);
  for (const char* bad : {R"({"behavior": "domain"})", R"({"behavior": "Domain", "format": "yaml"})",
                          R"({"behavior": "domain", "format": 1})"}) {
    EXPECT_THROW(core_results::compiledRuleSet(Json::parse(bad)), JsonReadError) << bad;
  }
  EXPECT_EQ(core_results::count(Json(7.9)), 7);
  EXPECT_EQ(core_results::count(Json(-2.5)), -2);
  EXPECT_THROW(core_results::count(Json("7")), JsonReadError);

  const auto lines = core_results::shareLinkLists(Json::parse(R"([[{"name": "a"}], [], [{"name": "b"}, {"name": "c"}]])"));
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[1].isEmpty());
  EXPECT_EQ(lines[2][1].value(u"name"_qs), Json("c"));
  EXPECT_THROW(core_results::shareLinkLists(Json::parse(R"([{"name": "a"}])")), JsonReadError);
  EXPECT_THROW(core_results::shareLinkLists(Json::parse(R"([[1]])")), JsonReadError);
}

TEST(CoreMethodSet, RecordAnswersAreReadStrictly) {
  ScriptedHandler h;
  h.answer = Json{{"name", "a"}, {"url", "http://t"}, {"value", 42}};
  auto delay = run(h.testDelay(TestDelayParams{}));
  ASSERT_FALSE(delay.error);
  EXPECT_EQ(delay.value->value, 42);
  h.answer = Json::array();
  delay = run(h.testDelay(TestDelayParams{}));
  EXPECT_EQ(codeOf(delay.error), u"read"_qs) << "an array where an object belongs";
  h.answer = Json{{"rss", 1}, {"heap-inuse", 2}, {"heap-idle", 3}, {"stack-inuse", 4}, {"runtime-other", 5}};
  auto memory = run(h.getMemoryStats());
  ASSERT_FALSE(memory.error);
  EXPECT_EQ(memory.value->rss, 1);
  EXPECT_EQ(memory.value->runtimeOther, 5);
  // A figure left out would read as 0: the answer is refused instead.
  h.answer = Json{{"rss", 1}};
  memory = run(h.getMemoryStats());
  EXPECT_EQ(codeOf(memory.error), u"read"_qs);
}

TEST(CoreMethodSet, RulesAndConnectionsAreDecodedByTheClientsModel) {
  ScriptedHandler h;
  h.answer = Json{{"rules", Json::array()}};
  auto rules = run(h.getRules());
  ASSERT_FALSE(rules.error);
  ASSERT_EQ(h.sent.size(), 1);
  EXPECT_TRUE(h.sent[0].hasModel);
  h.answer = Json{{"connections", Json::array()}};
  auto count = run(h.getConnectionsWith([](const QList<TrackerInfo>& list) { return list.size() + 100; }));
  ASSERT_FALSE(count.error);
  EXPECT_EQ(*count.value, 100);
  EXPECT_TRUE(h.sent[1].hasModel);
}

TEST(CoreMethodSet, UnobservedCommandsLogTheirFailureAndComplete) {
  QList<std::pair<QString, LogLevel>> lines;
  commonPrint().attach([&](const CommonPrint::Entry& e) { lines.append({e.payload, e.level}); });
  ScriptedHandler h;
  h.failure = std::make_exception_ptr(
      CoreMethodException(u"transport_disconnected"_qs, u"Core transport disconnected"_qs));
  auto reset = run(h.resetTraffic());
  commonPrint().detach();
  EXPECT_FALSE(reset.error);
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().first.contains(u"traffic.reset failed: CoreMethodException(transport_disconnected"_qs)) << lines.last().first.toStdString();
  EXPECT_EQ(lines.last().second, LogLevel::debug);
  // A command passes the same failure on.
  auto stop = run(h.stopListener());
  EXPECT_EQ(codeOf(stop.error), u"transport_disconnected|Core transport disconnected"_qs);
}

}  // namespace
}  // namespace ov
