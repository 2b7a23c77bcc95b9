/*
 * Covers the two written forms of a proxy group: the stored JSON, which holds every field, and the
 * shorter definition, also written as YAML. fromJson is strict about value types, while
 * withDefinitionYaml turns some plain scalars into text first. What definition() shows for a type
 * also decides how an edit works: a shown field missing from the new text is cleared, and a field
 * not shown is carried over from the old group.
 */
#include "app/models/proxy_group.h"

#include <gtest/gtest.h>

#include "app/common/yaml_reader.h"

namespace ov {
namespace {

ProxyGroup groupOf(const char* json) { return ProxyGroup::fromJson(Json::parse(json)); }

TEST(ProxyGroupJson, Reading) {
  // include-all wins over the explicit false beside it and turns on both flags. A fractional id is
  // cut, not rounded, so 3.9 becomes 3.
  const ProxyGroup all = groupOf(R"({"id":3.9,"name":"G","type":"select","include-all":true,"include-all-proxies":false})");
  EXPECT_EQ(all.id, 3);
  EXPECT_EQ(all.includeAllProxies, true);
  EXPECT_EQ(all.includeAllProviders, true);
  const ProxyGroup a = groupOf(R"({"name":"G","type":"url-test","use-position":{"P":1.5},"profileId":2})");
  const ProxyGroup b = groupOf(R"({"name":"G","type":"url-test"})");
  // JSON without an id gets a fresh positive one on each read, so a and b differ although both
  // leave it out.
  EXPECT_GT(a.id, 0);
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.usePosition, (UsePositions{{"P", 1}}));
  EXPECT_EQ(a.profileId, 2);
  EXPECT_EQ(a.type, GroupType::URLTest);

  // Name and type are required, type and strategy must match a known word exactly, so Select fails
  // on its capital, and values of the wrong type are not converted.
  const char* bad[] = {
      R"({"type":"select"})",
      R"({"name":null,"type":"select"})",
      R"({"name":"G"})",
      R"({"name":"G","type":"Select"})",
      R"({"name":"G","type":"select","strategy":"random"})",
      R"({"name":1,"type":"select"})",
      R"({"name":"G","type":"select","proxies":["a",1]})",
      R"({"name":"G","type":"select","use-position":{"P":"1"}})",
      R"({"name":"G","type":"select","interval":"300"})",
      R"({"name":"G","type":"select","lazy":"true"})",
      R"(["G"])",
  };
  for (const char* j : bad) EXPECT_THROW(groupOf(j), JsonReadError) << j;
}

TEST(ProxyGroupJson, WritesEveryKeyInOrder) {
  const ProxyGroup g = groupOf(R"({"id":1,"name":"G","type":"load-balance","strategy":"round-robin"})");
  const Json j = toJson(g);
  QList<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.append(it.key());
  // Unset fields are written as null, so they still count here. include-all has no key of its own,
  // since reading folds it into the two include flags.
  EXPECT_EQ(keys.size(), 28);
  EXPECT_EQ(keys.first(), "profileId");
  EXPECT_EQ(keys[6], "use-position");
  EXPECT_EQ(keys.last(), "memberLayout");
  EXPECT_EQ(j["type"], "load-balance");
  EXPECT_EQ(j["strategy"], "round-robin");
  EXPECT_TRUE(j["url"].is_null());
  EXPECT_FALSE(j.contains("include-all"));
  EXPECT_EQ(ProxyGroup::fromJson(j), g);
}

TEST(ProxyGroupDefinition, ConditionalKeysInOrder) {
  struct Case {
    const char* group;
    const char* definition;
  };
  // Empty lists and strings are left out, but a false lazy or hidden is kept. Some keys depend on
  // the type: tolerance shows for url-test, default-selected for select, strategy and hash-key for
  // load-balance. Round-robin drops hash-key, while consistent-hashing or no strategy keeps it.
  // The second group is written backwards to show that input order does not matter.
  const Case cases[] = {
      {R"({"id":1,"profileId":4,"order":"a0","memberLayout":["x"],"name":"G","type":"select","proxies":[],"use":[],)"
       R"("url":"","empty-fallback":"","filter":"","icon":"","tolerance":50,"strategy":"sticky-sessions",)"
       R"("hash-key":"h","include-all-proxies":false})",
       R"({"name":"G","type":"select"})"},
      {R"({"id":1,"name":"U","type":"url-test","hidden":false,"lazy":false,"disable-udp":true,"tolerance":50,)"
       R"("icon":"i","include-all-providers":true,"expected-status":"204","exclude-type":"ss","exclude-filter":"x",)"
       R"("filter":"f","empty-fallback":"DIRECT","max-failed-times":3,"timeout":5,"interval":300,)"
       R"("url":"http://t","use-position":{"P":0},"use":["P"],"proxies":["a"],"default-selected":"a"})",
       R"({"name":"U","type":"url-test","proxies":["a"],"use":["P"],"use-position":{"P":0},"url":"http://t",)"
       R"("interval":300,"timeout":5,"max-failed-times":3,"empty-fallback":"DIRECT","lazy":false,"disable-udp":true,)"
       R"("filter":"f","exclude-filter":"x","exclude-type":"ss","expected-status":"204",)"
       R"("include-all-providers":true,"hidden":false,"icon":"i","tolerance":50})"},
      {R"({"id":1,"name":"S","type":"select","default-selected":"a","tolerance":5})",
       R"({"name":"S","type":"select","default-selected":"a"})"},
      {R"({"id":1,"name":"L","type":"load-balance","strategy":"round-robin","hash-key":"k"})",
       R"({"name":"L","type":"load-balance","strategy":"round-robin"})"},
      {R"({"id":1,"name":"L","type":"load-balance","hash-key":"k"})",
       R"({"name":"L","type":"load-balance","hash-key":"k"})"},
      {R"({"id":1,"name":"L","type":"load-balance","strategy":"consistent-hashing","hash-key":"k"})",
       R"({"name":"L","type":"load-balance","strategy":"consistent-hashing","hash-key":"k"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(groupOf(c.group).definition().dump(), c.definition) << c.group;
  EXPECT_EQ(groupOf(R"({"id":1,"name":"S","type":"select","proxies":["a"]})").definitionYaml(),
            QStringLiteral("name: \"S\"\ntype: \"select\"\nproxies:\n  - \"a\"\n"));
}

TEST(ProxyGroupPositions, EffectiveAndRead) {
  const ProxyGroup g = groupOf(
      R"({"id":1,"name":"G","type":"select","proxies":["a","b","c"],"use":["P","Q","R"],)"
      R"("use-position":{"P":1,"Q":3,"R":-2,"S":0}})");
  // There are three proxies, so Q at 3 is dropped as being at the end. R at -2 is raised to 0, and
  // S goes because use does not name it.
  EXPECT_EQ(g.effectiveUsePosition(), (UsePositions{{"P", 1}, {"R", 0}}));
  // Without proxies no position is left, and the result is unset, not an empty map.
  EXPECT_FALSE(with(g, &ProxyGroup::proxies, std::nullopt).effectiveUsePosition());
  const Json value = Json::parse(R"({"P":"2","Q":"x","5":1,"N":null,"F":1.5})");
  // This reader is lenient where fromJson is not: the text "2" counts as 2, and values it cannot
  // use are skipped without an error. It also skips 1.5, which fromJson cuts to 1.
  EXPECT_EQ(usePositionOf(value), (UsePositions{{"P", 2}, {"5", 1}}));
  // The second argument renames providers, and a key it does not mention keeps its name.
  EXPECT_EQ(usePositionOf(value, {{"P", "P2"}}), (UsePositions{{"P2", 2}, {"5", 1}}));
  EXPECT_FALSE(usePositionOf(Json::array({1})));
  EXPECT_EQ(usePositionOf(Json::object()), UsePositions{});
}

TEST(ProxyGroupYaml, EditsShownFieldsAndCarriesTheRest) {
  ProxyGroup select = groupOf(R"({"id":7,"name":"G","type":"select","tolerance":50,"proxies":["a"],"order":"a1"})");
  select.profileId = 3;
  select.memberLayout = QList<QString>{"a"};
  const ProxyGroup test = select.withDefinitionYaml("name: G\ntype: url-test\nproxies: [a]\n");
  EXPECT_EQ(test.type, GroupType::URLTest);
  // A select does not show tolerance, so leaving it out of the text does not clear it. The 50 is
  // carried along and shows once the type is url-test.
  EXPECT_EQ(test.tolerance, 50);
  EXPECT_EQ(test.id, 7);
  EXPECT_EQ(test.profileId, 3);
  EXPECT_EQ(test.order, QString("a1"));
  EXPECT_EQ(test.memberLayout, select.memberLayout);
  EXPECT_EQ(test.definition()["tolerance"], 50);

  const ProxyGroup urlTest = groupOf(
      R"({"id":1,"name":"U","type":"url-test","url":"http://t","proxies":["a","b"],"use":["P"],"use-position":{"P":1}})");
  const ProxyGroup dropped = urlTest.withDefinitionYaml("name: U\ntype: url-test\nproxies: [a, b]\nuse: [P]\n");
  // A url-test does show url and use-position, so leaving them out clears both.
  EXPECT_FALSE(dropped.url);
  EXPECT_FALSE(dropped.usePosition);

  const ProxyGroup converted = urlTest.withDefinitionYaml(
      "name: 123\ntype: select\nproxies: [1, b, null]\nuse: [P, Q]\nuse-position: {P: \"1\", Q: 9, R: 0}\n"
      "icon: 5\nfilter: true\ninclude-all: true\n");
  EXPECT_EQ(converted.name, "123");
  EXPECT_EQ(converted.proxies, (QList<QString>{"1", "b", "null"}));
  // The quoted "1" is read as a number. Q at 9 lies past the three proxies and R is not in use, so
  // only P is stored.
  EXPECT_EQ(converted.usePosition, (UsePositions{{"P", 1}}));
  EXPECT_EQ(converted.icon, QString("5"));
  EXPECT_EQ(converted.filter, QString("true"));
  EXPECT_EQ(converted.includeAllProxies, true);
  EXPECT_FALSE(converted.url);  // shown in the definition, left out of the text
}

TEST(ProxyGroupYaml, DefinitionTextReadsBackToTheGroup) {
  const char* groups[] = {
      R"({"id":1,"profileId":2,"order":"a0","name":"Ünïcode: \"q\" #1","type":"url-test","proxies":["a","b: c","- d"],)"
      R"("use":["P","Q"],"use-position":{"P":1,"Q":7},"url":"http://t/?a=1#x","interval":300,"timeout":5000,)"
      R"("max-failed-times":3,"empty-fallback":"DIRECT","lazy":false,"disable-udp":true,"filter":"(?i)hk|港",)"
      R"("exclude-filter":"x\ny","exclude-type":"ss|vmess","expected-status":"204/200-299",)"
      R"("include-all-proxies":true,"include-all-providers":false,"hidden":true,"icon":"<svg/>","tolerance":50,)"
      R"("memberLayout":["b"]})",
      R"({"id":3,"name":"true","type":"load-balance","strategy":"sticky-sessions","hash-key":"null","proxies":["1.5"]})",
      R"({"id":4,"name":"123","type":"select","default-selected":"~","proxies":["yes","[x]"]})",
  };
  for (const char* json : groups) {
    const ProxyGroup g = groupOf(json);
    const ProxyGroup back = g.withDefinitionYaml(g.definitionYaml());
    // Q at 7 lies past the three proxies of the first group and is lost in the text, so the
    // comparison uses effective positions. All else must come back equal, including names such as
    // true and 123, which have to stay text.
    EXPECT_EQ(back, with(g, &ProxyGroup::usePosition, g.effectiveUsePosition())) << g.definitionYaml().toStdString();
  }
}

TEST(ProxyGroupYaml, Failures) {
  const ProxyGroup g = groupOf(R"({"id":1,"name":"G","type":"select"})");
  // These give no usable name and type. A number is accepted as a name in the test above, but true
  // is not, and type must be text.
  const char* notGroups[] = {"- a\n- b\n", "name: G\n", "type: select\n", "name: [x]\ntype: select\n",
                             "name: G\ntype: 5\n", "", "just text", "name: true\ntype: select\n"};
  for (const char* text : notGroups) {
    try {
      g.withDefinitionYaml(QString::fromUtf8(text));
      ADD_FAILURE() << text;
    } catch (const ProxyGroupFormatException& e) {
      EXPECT_STREQ(e.what(), "Not a proxy group mapping");
    }
  }
  EXPECT_THROW(g.withDefinitionYaml("name: G\ntype: [\n"), YamlFormatException);
  EXPECT_THROW(g.withDefinitionYaml("name: G\ntype: nope\n"), JsonReadError);
  EXPECT_THROW(g.withDefinitionYaml("name: G\ntype: select\nmemberLayout: [[a]]\n"), JsonReadError);
  // A nested list in proxies becomes its own text, while the one in memberLayout above is refused.
  EXPECT_EQ(g.withDefinitionYaml("name: G\ntype: select\nproxies: [[a]]\n").proxies, QList<QString>{"[a]"});
  EXPECT_THROW(g.withDefinitionYaml("name: G\ntype: select\ninterval: soon\n"), JsonReadError);
  EXPECT_THROW(g.withDefinitionYaml("name: G\ntype: select\nproxies: a\n"), JsonReadError);
  // Aliases that expand beyond the reader's budget are refused, not built.
  QString bomb = QStringLiteral("a: &a [x, x, x, x, x, x, x, x, x, x]\n");
  // Each level holds ten aliases of the one before: a stands for 10 items, b for 100, and k, the
  // eleventh, for 10^11.
  for (char c = 'b'; c <= 'k'; ++c)
    bomb += QStringLiteral("%1: &%1 [*%2, *%2, *%2, *%2, *%2, *%2, *%2, *%2, *%2, *%2]\n").arg(QChar(c)).arg(QChar(c - 1));
  bomb += QStringLiteral("name: G\ntype: select\n");
  EXPECT_THROW(g.withDefinitionYaml(bomb), YamlFormatException);
}

}  // namespace
}  // namespace ov
