#include "app/models/clash_config.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(ClashConfigRead, EmptyAndNullGiveEmptyLists) {
  const ClashConfig empty = ClashConfig::fromJson(Json::object());
  EXPECT_EQ(empty, ClashConfig{});
  EXPECT_EQ(ClashConfig::fromJson(Json::parse(R"({"proxy-groups":null,"rules":null,"proxies":null,)"
                                              R"("proxy-providers":null,"rule-providers":null,"sub-rules":null})")),
            ClashConfig{});
}

TEST(ClashConfigRead, ListsAndNames) {
  const Json json = Json::parse(R"({
    "mode": "rule",
    "proxy-groups": [{"name": "G", "type": "select", "proxies": ["a"]}],
    "rules": ["MATCH,DIRECT", "FOO,x,y"],
    "proxies": [{"name": "a", "type": "Shadowsocks", "now": null}, {"name": "g", "type": "Selector", "now": "a",
                 "provider-name": "p"}],
    "proxy-providers": {"b": {}, "a": {}},
    "rule-providers": {"r": 1},
    "sub-rules": {"s1": [], "s2": []}
  })");
  const ClashConfig c = ClashConfig::fromJson(json);
  ASSERT_EQ(c.proxyGroups.size(), 1);
  EXPECT_EQ(c.proxyGroups[0].name, "G");
  ASSERT_EQ(c.rules.size(), 2);
  EXPECT_EQ(c.rules[0].ruleAction, RuleAction::MATCH);
  EXPECT_EQ(c.rules[1].ruleAction, RuleAction::DOMAIN);
  EXPECT_EQ(c.rules[1].content, QString("x"));
  EXPECT_EQ(c.rules[1].ruleTarget, QString("y"));
  EXPECT_EQ(c.proxies[1], (Proxy{"g", "Selector", QString("a"), QString("p")}));
  EXPECT_EQ(c.proxies[1].searchFields(), (QList<QString>{"g", "Selector"}));
  EXPECT_EQ(c.proxyProviders, (QList<QString>{"b", "a"}));
  EXPECT_EQ(c.ruleProviders, QList<QString>{"r"});
  EXPECT_EQ(c.subRules, (QList<QString>{"s1", "s2"}));

  const ClashConfig again = ClashConfig::fromJson(json);
  EXPECT_NE(again, c);
  EXPECT_NE(again.rules[0].id, c.rules[0].id);
  EXPECT_NE(again.proxyGroups[0].id, c.proxyGroups[0].id);  // no "id": a new one on every read
  EXPECT_EQ(with(with(again, &ClashConfig::rules, c.rules), &ClashConfig::proxyGroups, c.proxyGroups), c);

  const Json written = c.toJson();
  EXPECT_EQ(written["proxy-providers"], Json::parse(R"(["b","a"])"));
  EXPECT_EQ(written["proxies"][0].dump(), R"({"name":"a","type":"Shadowsocks","now":null,"provider-name":null})");
  EXPECT_EQ(written["rules"][0]["ruleAction"], "MATCH");
}

TEST(ClashConfigRead, WrongShapesFailTheWholeRead) {
  const char* bad[] = {
      R"({"proxies":[{"name":"a"}]})",
      R"({"proxies":[{"name":1,"type":"ss"}]})",
      R"({"proxies":[{"name":"a","type":"ss","now":5}]})",
      R"({"proxies":{"a":{}}})",
      R"({"rules":["MATCH,DIRECT",5]})",
      R"({"rules":"MATCH,DIRECT"})",
      R"({"proxy-providers":["a"]})",
      R"({"sub-rules":"s"})",
      R"({"proxy-groups":["G"]})",
      R"({"proxy-groups":[{"name":"G","type":"nope"}]})",
      R"([1])",
  };
  for (const char* j : bad) EXPECT_THROW(ClashConfig::fromJson(Json::parse(j)), JsonReadError) << j;
  try {
    ClashConfig::fromJson(Json::parse(R"({"proxies":[{"name":"a","type":"ss"},{"name":"b"}]})"));
  } catch (const JsonReadError& e) {
    EXPECT_EQ(e.path(), "proxies[1].type");
  }
}

}  // namespace
}  // namespace ov
