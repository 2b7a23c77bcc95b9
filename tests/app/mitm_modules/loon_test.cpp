/*
 * Feeds Loon plugin fixtures through the whole module parser and compares the lines written for
 * each kind of setting with literal lists. readPlugin joins a fixture with a fixed table of stored
 * resources, and skippedLines reduces the refused lines to their text. The lists are compared in
 * order, so the sequence of written lines is fixed as well as their content. The argument and
 * inline-script cases call ModuleParser directly and need no fixture.
 */
#include <QFile>

#include <gtest/gtest.h>

#include "app/models/mitm_modules/module_parser.h"
#include "app/models/mitm_modules/reader.h"
#include "tests/app/models/qt_printers.h"

namespace ov {
namespace {

const OrderedMap<QString, QString> kLoonStored{{"https://x.test/a.js", "f1.js"}, {"https://x.test/m.json", "m1.json"}};

// A fixture that cannot be opened is recorded by EXPECT_TRUE, but the reading goes on with empty
// text, so the comparisons in the calling test fail too. ASSERT_TRUE is not possible here because
// the function returns a value. The argument values default to none, which leaves the plugin's own
// defaults in force.
MitmModuleContent readPlugin(const char* name, const OrderedMap<QString, QString>& values = {}) {
  QFile file(QStringLiteral(OV_TEST_SOURCE_DIR "/fixtures/loon/") + QString::fromLatin1(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return parseMitmModule(QString::fromUtf8(file.readAll()), values, kLoonStored, MitmRequirementEnvironment{{}, "en-US"});
}

QList<QString> skippedLines(const MitmModuleContent& c) {
  QList<QString> out;
  for (const MitmModuleSkip& s : c.skipped) out.append(s.line);
  return out;
}

TEST(LoonPlugin, RewriteLinesInEveryForm) {
  const MitmModuleContent c = readPlugin("rewrite.plugin");
  EXPECT_EQ(c.name, "Rewrite sample");
  // The p.test entry shows how a condition on the method is expressed: it becomes a pattern over
  // the request head. Each alternative is a lookahead after ^, so GET or POST is checked at the
  // start of the head without consuming it.
  EXPECT_EQ(c.urlRewrite, (QList<QString>{
                              R"~(^https://a\.test/ads reject-dict)~",
                              R"~(^https://a\.test/ads2 reject-dict)~",
                              R"~(^https://a\.test/old https://a.test/new 302)~",
                              R"~(^https://a\.test/old2 https://b.test/x 307)~",
                              R"~(^https://a\.test/old3 https://a.test/third 302)~",
                              R"~(^https://a\.test/u url reject)~",
                              R"~(^https://a\.test/one https://c.test/one)~",
                              R"~(^https:\/\/p\.test "^(?:(?=GET )|(?=POST ))" url-and-header reject-200)~",
                              R"~(^https:\/\/q\.test\/(\d+) https://q.test/v2/$1 header)~",
                          }));
  // Each header change is a line of its own, so two additions for the same address give two lines.
  // A list of pairs that ends in a name without a value is refused whole: the h3 line is among the
  // skips below and leaves no "A 1" behind here.
  EXPECT_EQ(c.headerRewrite, (QList<QString>{
                                 R"~(http-response ^https://a\.test/h header-add A 1)~",
                                 R"~(http-response ^https://a\.test/h header-add B 2)~",
                                 R"~(http-request ^https://a\.test/h2 header-add A 1)~",
                                 R"~(http-request ^https://a\.test/hd header-del Cookie)~",
                             }));
  EXPECT_EQ(c.bodyRewrite, (QList<QString>{
                               R"~(http-response ^https://a\.test/b foo bar)~",
                               R"~(http-request-jq ^https://a\.test/jq '.a = 1')~",
                               R"~(http-request-jq ^https://a\.test/j .a.b = 1)~",
                           }));
  // The second entry carries the stored name m1.json, not the address that the table maps to it.
  EXPECT_EQ(c.mapLocal, (QList<QString>{
                            R"~(^https://a\.test/m data-type="text" data="{}" status-code="201" header="Content-Type:application/json")~",
                            R"~(^https://a\.test/mf data-type="file" data="m1.json" header="Content-Type:application/json")~",
                            R"~(^https://a\.test/g data-type="tiny-gif")~",
                        }));
  // A request-body mock has no status of its own.
  EXPECT_EQ(c.requestBodyMock,
            QList<QString>{R"~(^https://a\.test/rq data-type="base64" data="aGk=" header="Content-Type:text/plain; charset=utf-8")~"});
  // The refused program forms (URL || method, unbalanced groups) are one skipped line each.
  EXPECT_EQ(skippedLines(c), (QList<QString>{
                                 R"~(^https://a\.test/dash a-b)~",
                                 R"~(^https://a\.test/h3 response-header-add A 1 B)~",
                                 R"~(^https://a\.test/j2 request-body-json-add a.b)~",
                                 R"~(^https://a\.test/x teleport y z)~",
                                 R"~(request if ${url} ~= /a/ || ${request.method} == "GET" then reject(200))~",
                                 R"~(request if (${url} ~= /a/ then reject(200))~",
                             }));
  // The address stays listed although its file is already stored, so the list names what the
  // module refers to and not merely what is still to be fetched.
  EXPECT_EQ(c.resourceUrls, (OrderedSet<QString>{"https://x.test/m.json"}));
}

TEST(LoonPlugin, TriggeredAndProgramScriptsWithArguments) {
  const MitmModuleContent c = readPlugin("script.plugin");
  EXPECT_EQ(c.script, (QList<QString>{
                          R"~(Daily = type=cron,cronexp="0 8 * * *",script-path=f1.js)~",
                          R"~(Nine = type=cron,cronexp="0 9 * * *",script-path=f1.js,timeout=10)~",
                          R"~(a.js = type=event,event-name=network-changed,script-path=f1.js,timeout=300,argument="arg a")~",
                          R"~(G = type=generic,script-path=f1.js,timeout=300,argument-json="{\"on\":true,\"count\":5}")~",
                          R"~(S = type=http-request,pattern=^https:\/\/s\.test,script-path=f1.js,requires-body=true,timeout=20,argument=x)~",
                          R"~(a.js = type=http-response,pattern=r,script-path=f1.js,timeout=20)~",
                      }));
  // Both letter cases of enable=false switch a line off, and a word without a value after "with"
  // refuses the line. These three skips and the six lines written above make up the nine
  // declarations counted below.
  EXPECT_EQ(skippedLines(c), (QList<QString>{
                                 R"~(cron "0 10 * * *" then script(https://x.test/a.js) with enable=FALSE)~",
                                 R"~(request if ${url} ~= /a/ then script("https://x.test/a.js") with enable=false)~",
                                 R"~(cron "0 11 * * *" then script(https://x.test/a.js) with bad)~",
                             }));
  // Every script line counts for consent, the program under [Rewrite] too; a line switched
  // off still counts.
  EXPECT_EQ(c.scriptDeclarations.size(), 9);

  // Chosen values keep a JSON type where they fit it: "false" for the switch becomes the boolean
  // false. The count is the number 5 by default, but "x1" is no number and is therefore written as
  // a JSON string.
  const MitmModuleContent chosen = readPlugin("script.plugin", {{"mode", "b"}, {"on", "false"}, {"count", "x1"}});
  EXPECT_EQ(chosen.script[2], R"~(a.js = type=event,event-name=network-changed,script-path=f1.js,timeout=300,argument="arg b")~");
  EXPECT_EQ(chosen.script[3], R"~(G = type=generic,script-path=f1.js,timeout=300,argument-json="{\"on\":false,\"count\":\"x1\"}")~");
}

TEST(LoonPlugin, RemoteRulesAndTheLoonStyleNetwork) {
  const MitmModuleContent c = readPlugin("remote_rule.plugin");
  // Provider names are derived from the list's address, so they are computed here instead of being
  // written out.
  const QString list = mitm_reading::ruleSetName("https://r.test/list.txt");
  const QString plain = mitm_reading::ruleSetName("https://r.test/plain.txt");
  EXPECT_EQ(c.rules, (QList<QString>{"RULE-SET," + list + ",REJECT", "RULE-SET," + plain + ",DIRECT",
                                      "DOMAIN-SUFFIX,ads.test,REJECT"}));
  // Stops the test if the provider is absent, since the next check reads a key of its definition.
  ASSERT_TRUE(c.ruleProviders.contains(list));
  EXPECT_EQ(c.ruleProviders.value(list)["url"], "https://r.test/list.txt");
  EXPECT_EQ(skippedLines(c), (QList<QString>{"https://r.test/off.txt, policy=REJECT, enabled=false",
                                             "HTTPS://r.test/caps.txt, policy=DIRECT"}));
  // A Loon-style module appends its plain DNS servers instead of replacing the user's.
  EXPECT_EQ(c.network.nameserver, (MitmListEdit{false, {}, {"10.0.0.53"}}));
}

TEST(LoonPlugin, ArgumentLines) {
  using T = MitmModuleArgumentType;
  // The expected values stand in the order name, default, type, label, numeric, and nullopt means
  // that the line declares no argument. A switch is "true" only for that word, so "maybe" falls
  // back to "false", and a select takes its first option. The first item after an input's type is
  // its default even when it looks like a tag, which is why "TAG=x" is kept as text. An empty tag
  // gives no label.
  const struct {
    const char* line;
    std::optional<MitmModuleArgument> expected;
  } cases[] = {
      {"name = switch,\"true\",tag=Label", MitmModuleArgument{"name", "true", T::toggle, "Label", false}},
      {"name = SWITCH,maybe", MitmModuleArgument{"name", "false", T::toggle, std::nullopt, false}},
      {"name = select,a,b", MitmModuleArgument{"name", "a", T::select, std::nullopt, false}},
      {"n = input,\"5\",type = Number,desc=x,tag=", MitmModuleArgument{"n", "5", T::input, std::nullopt, true}},
      {"n = text,TAG=x", MitmModuleArgument{"n", "TAG=x", T::input, std::nullopt, false}},
      {"n = input", MitmModuleArgument{"n", "", T::input, std::nullopt, false}},
      {"no equals", std::nullopt},
      {"=select,a", std::nullopt},
      {"name =", std::nullopt},
      {"name = , ,", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto a = mitm_reading::ModuleParser::loonArgument(QString::fromUtf8(c.line));
    // Both sides must agree on presence before anything is dereferenced; a mismatch ends the test
    // at this line.
    ASSERT_EQ(a.has_value(), c.expected.has_value()) << c.line;
    // Both are empty here, so there are no fields to compare.
    if (!a) continue;
    EXPECT_EQ(a->name, c.expected->name) << c.line;
    EXPECT_EQ(a->defaultValue, c.expected->defaultValue) << c.line;
    EXPECT_EQ(a->type, c.expected->type) << c.line;
    EXPECT_EQ(a->label, c.expected->label) << c.line;
    EXPECT_EQ(a->numeric, c.expected->numeric) << c.line;
  }
}

TEST(LoonPlugin, InlineScriptsAreNamedByTheirCode) {
  const MitmRequirementEnvironment environment{{}, "en-US"};
  const OrderedMap<QString, QString> none;
  mitm_reading::ModuleParser parser(environment, none, none);
  const QString a = parser.inlineScript("$done({})");
  // The name holds the first 16 hex digits of the code's SHA-256 digest, so it depends on the code
  // alone and not on its position in a module.
  EXPECT_EQ(a, "inline:" + mitm_reading::sha256Hex("$done({})", 16) + ".js");
  EXPECT_EQ(parser.inlineScript("$done({})"), a);
  EXPECT_NE(parser.inlineScript("$done()"), a);
  EXPECT_EQ(parser._c.inlineScripts.value(a), "$done({})");
  // Three calls leave two entries, because the repeated code maps to the name it already has.
  EXPECT_EQ(parser._c.inlineScripts.size(), 2);
}

}  // namespace
}  // namespace ov
