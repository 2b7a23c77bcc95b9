// YAML overrides: recognition, each top-level key and each "http" entry, argument references.

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include "app/models/mitm_modules/json_edit.h"
#include "app/models/mitm_modules/reader.h"
#include "app/models/mitm_modules/stash.h"

namespace ov {
namespace {

// Builds the key for a script written inside the override: "inline:", the first 16 hex digits of
// the SHA-256 of its UTF-8 text, then ".js". The reader has to derive the same key from the
// payload, so a single changed byte in the code gives another key and the stored file is no longer
// found.
QString stashInlineName(const QString& code) {
  return "inline:" + QString::fromLatin1(QCryptographicHash::hash(code.toUtf8(), QCryptographicHash::Sha256).toHex().left(16)) +
         ".js";
}

// Maps what a script is known by, its URL or its inline key, to the name of its stored file. That
// file name is what turns up in expected lines as script-path=f1.js or script-path=i1.js.
const OrderedMap<QString, QString> kStashStored{{"https://x.test/a.js", "f1.js"}, {stashInlineName("console.log(1)"), "i1.js"}};

// With no values given, argument references fall back to their defaults. With the default
// resources both sample scripts count as stored; passing an empty map instead shows a first read,
// before anything is stored. The environment is fixed so that results do not depend on the
// machine.
MitmModuleContent readStash(const char* text, const OrderedMap<QString, QString>& values = {},
                            const OrderedMap<QString, QString>& resources = kStashStored) {
  return parseMitmModule(QString::fromUtf8(text), values, resources, MitmRequirementEnvironment{{}, "en-US"});
}

// Builds the expected provider name from "mitm-" and the first 12 hex digits of a SHA-1. The key
// hashed is "stash:", the provider's own name and its declaration as compact JSON, so field order
// and spacing in that JSON matter.
QString stashProviderName(const QString& key) {
  return "mitm-" + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

TEST(StashOverride, OnlyAMapWithARecognitionKeyAndNoSectionHeaderIsAnOverride) {
  const struct {
    const char* text;
    bool override;
  } cases[] = {
      {"http:\n  mitm:\n    - a.test", true},
      {"tiles:\n  - a", true},
      {"hosts:\r\n  a.test: 1.2.3.4", true},
      {"[Rule]\nDOMAIN,a\nhttp:\n  mitm: [a]", false},
      {"http: {}\r[Rule]", false},
      {"name: x\nproxies: []", false},
      {"- http\n- rules", false},
      {"http: [unclosed", false},
      {"", false},
      // A map may start indented, in flow style, quoted or after a document marker.
      {"# c\n\n  http:\n    mitm: [a]", true},
      {"{http: {mitm: [a]}}", true},
      {"---\nhttp:", true},
      {"\"http\": {}", true},
      {"hostname = a.test\nhttp: {}", false},
  };
  // Both entry points run on the same text because they must agree: the yes/no check may not
  // accept something the parser then returns nothing for. In the table, a lone carriage return
  // also ends a line, so "[Rule]" after it still counts as a section header.
  for (const auto& c : cases) {
    EXPECT_EQ(isMitmStashOverride(QString::fromUtf8(c.text)), c.override) << c.text;
    EXPECT_EQ(mitmStashOverride(QString::fromUtf8(c.text)).has_value(), c.override) << c.text;
  }
  // A leading byte order mark must not hide the first key.
  EXPECT_TRUE(isMitmStashOverride(QChar(0xFEFF) + QStringLiteral("http:\n  mitm: [a]")));
  // What is not an override reads as a sectioned module: the text before any section is not
  // a Quantumult X line, so nothing is read and nothing counts.
  EXPECT_TRUE(readStash("name: x\nproxies: []").isEmpty());
  EXPECT_TRUE(readStash("http: [unclosed").isEmpty());
  // The section header decides, so the text is read as a sectioned module. Its rule names no
  // target and gets DIRECT, and the YAML-looking lines below it add no rule.
  EXPECT_EQ(readStash("[Rule]\nDOMAIN,a\nhttp:\n  mitm: [a]").rules, QList<QString>{"DOMAIN,a,DIRECT"});
  // An override of only tiles is one skip, so not empty.
  const MitmModuleContent tiles = readStash("tiles:\n  - a");
  EXPECT_EQ(tiles.skipped.size(), 1);
  EXPECT_FALSE(tiles.isEmpty());
}

// Picks the one output list that a table row compares, so that rows for different kinds of entry
// can share one loop.
enum class StashField { rules, urlRewrite, headerRewrite, bodyRewrite, mapLocal, script, hostnameAppend };

QList<QString> stashFieldOf(const MitmModuleContent& c, StashField f) {
  switch (f) {
    case StashField::rules: return c.rules;
    case StashField::urlRewrite: return c.urlRewrite;
    case StashField::headerRewrite: return c.headerRewrite;
    case StashField::bodyRewrite: return c.bodyRewrite;
    case StashField::mapLocal: return c.mapLocal;
    case StashField::script: return c.script;
    case StashField::hostnameAppend: return c.hostnameAppend;
  }
  // Reached only by a value outside the enumerators. Leaving out a default case lets compilers
  // warn when a new enumerator has no case.
  return {};
}

// Each row feeds one override through the whole reader. For example, "^x y transparent" becomes
// "^x y header", and the mock text of a, newline, b cannot stand in a one-line entry, so it is
// written as base64 "YQpi". Where a mock has both base64 and text, base64 wins.
TEST(StashOverride, EachHttpEntryAndRuleWritesTheCoresLinesOrSkips) {
  // The expected jq filter comes from the shared helper, so this test pins how a json-del entry is
  // mapped and not the wording of the filter.
  const QString jsonDel = jsonEditJq("del", {"a"}, true).value();
  // Same fields and order as the "lists" provider in the rules row, but without its path, which is
  // not part of the name.
  const QString lists = stashProviderName(
      R"~(stash:lists:{"type":"http","behavior":"domain","url":"https://x.test/list.txt","interval":3600})~");
  // The skip count covers the whole override, not just the chosen field. In the url-rewrite row it
  // is 3: "^x y z 302" has a part too many, "^x" has no action and the last entry has an unclosed
  // quote.
  const struct {
    const char* text;
    StashField field;
    QList<QString> expected;
    qsizetype skips;
  } cases[] = {
      {"http:\n  mitm:\n    - \"*.a.test:*\"\n    - a.test:443\n    - \"  \"\n  force-http-engine:\n    - c.test",
       StashField::hostnameAppend, {"*.a.test", "a.test:443", "c.test"}, 0},
      {"http:\n  url-rewrite:\n    - ^x - reject\n    - ^x y 302\n    - ^x y transparent\n    - ^x y z 302\n    - ^x\n"
       "    - '\"^a b\" - REJECT-200'\n    - '^x \"open'\n  rewrite:\n    - ^r - reject-img",
       StashField::urlRewrite, {"^x reject", "^x y 302", "^x y header", R"~("^a b" reject-200)~", "^r reject-img"}, 3},
      {"http:\n  header-rewrite:\n    - ^x request-add X-Flag on\n    - ^x response-del Set-Cookie\n"
       "    - ^x request-remove A\n    - ^x response-replace-regex A b c",
       StashField::headerRewrite,
       {"http-request ^x header-add X-Flag on", "http-response ^x header-del Set-Cookie",
        "http-response ^x header-replace-regex A b c"},
       1},
      {"http:\n  body-rewrite:\n    - ^x response-jq .a\n    - ^x response-json-del a\n    - ^x response-gzip y\n"
       "    - ^x request-replace-regex a b\n    - ^x response-json-add a",
       StashField::bodyRewrite, {"http-response-jq ^x .a", "http-response-jq ^x " + jsonDel, "http-request ^x a b"}, 2},
      {"http:\n  mock:\n    - match: ^x\n      text: ok\n    - match: ^y\n      text: \"a\\nb\"\n      status-code: 404\n"
       "      headers:\n        Content-Type: text/plain\n        X-A: 1\n    - match: ^z\n      base64: b2s=\n      text: no\n"
       "    - text: no match\n    - match: ~\n    - plain",
       StashField::mapLocal,
       {R"~(^x data-type="text" data="ok")~", R"~(^y data-type="base64" data="YQpi" status-code="404" header="Content-Type:text/plain|X-A:1")~",
        R"~(^z data-type="base64" data="b2s=")~"},
       3},
      {"script-providers:\n  edit:\n    url: https://x.test/a.js\n  inl:\n    payload: console.log(1)\n"
       "http:\n  script:\n    - match: ^x\n      name: edit\n      type: response\n      require-body: true\n"
       "      timeout: 10\n      argument: $${args.mode}\n    - name: edit\n      type: Request\n"
       "    - name: inl\n      type: response\n      match: ^i\n    - name: edit\n      type: dns\n    - just text",
       StashField::script,
       {R"~(edit = type=http-response,pattern=^x,script-path=f1.js,requires-body=true,timeout=10,argument="${args.mode}")~",
        "edit = type=http-request,script-path=f1.js", "inl = type=http-response,pattern=^i,script-path=i1.js"},
       2},
      {"script-providers:\n  inl:\n    payload: console.log(1)\ncron:\n  script:\n    - name: inl\n"
       "      cron: \"0 8 * * *\"\n      match: ignored\n  other: 1",
       StashField::script, {R"~(inl = type=cron,cronexp="0 8 * * *",script-path=i1.js)~"}, 1},
      {"rules:\n  - DOMAIN-SUFFIX,ads.test,REJECT\n  - RULE-SET,lists,DIRECT\n  - RULE-SET,unknown,DIRECT\n"
       "  - RULE-SET,local,DIRECT\n  - ~\nrule-providers:\n  lists:\n    type: http\n    behavior: domain\n"
       "    url: https://x.test/list.txt\n    path: ./lists.txt\n    interval: 3600\n  local:\n    type: file\n    path: ./x.txt",
       StashField::rules, {"DOMAIN-SUFFIX,ads.test,REJECT", "RULE-SET," + lists + ",DIRECT"}, 4},
      // Keys of other apps, proxies, unknown keys and wrong shapes count once each.
      {"http:\n  ca: abc\n  ca-passphrase: x\n  mitm: a.test\n  other: [1]\nproxies: []\ntiles: [a]\nicon: x\n"
       "unknown: 1\nrules: a\ndns: []\nhosts: [a]",
       StashField::hostnameAppend, {}, 10},
  };
  for (const auto& c : cases) {
    const MitmModuleContent content = readStash(c.text);
    // Compares the full list, so order counts and an extra line fails as well as a missing one.
    EXPECT_EQ(stashFieldOf(content, c.field), c.expected) << c.text;
    EXPECT_EQ(content.skipped.size(), c.skips) << c.text;
  }
}

TEST(StashOverride, RuleProvidersAreNamedByTheirDeclaration) {
  // The arguments stand after the provider that refers to them, so the reader cannot depend on the
  // order of top-level keys when it resolves references.
  const char* one = "rules: []\nrule-providers:\n  p:\n    type: http\n    url: https://x.test/${args.list}.txt\n"
                    "arguments:\n  list:\n    default: one";
  // Uses the same provider name "p" with another URL, so only the declaration can tell the two
  // apart.
  const char* other = "rules: []\nrule-providers:\n  p:\n    type: http\n    url: https://x.test/two.txt";
  const MitmModuleContent first = readStash(one), again = readStash(one), second = readStash(other);
  // Stops the test here if there is no provider, since front() below needs a non-empty list.
  ASSERT_EQ(first.ruleProviders.size(), 1);
  // The name must be stable across reads, and two modules that both call a provider "p" must not
  // collide.
  EXPECT_EQ(first.ruleProviders.keys(), again.ruleProviders.keys());
  EXPECT_NE(first.ruleProviders.keys(), second.ruleProviders.keys());
  // The copy leaves nothing out but its path, with references resolved.
  EXPECT_EQ(first.ruleProviders.values().front(), (Json{{"type", "http"}, {"url", "https://x.test/one.txt"}}));
}

TEST(StashOverride, DnsAndHostsBecomeEditsOfTheUsersLists) {
  const MitmModuleContent c = readStash(
      "dns:\n  nameserver:\n    - 10.0.0.53\n    - system\n  default-nameserver: #!append\n    - 1.1.1.1\n"
      "  fake-ip-filter: #!replace\n    - \"*.lan\"\n  nameserver-policy:\n    \"*.test\": system\n"
      "    \"bad.test\": [nonsense]\n    \"none.test\": []\n  other: 1\n"
      "hosts:\n  h.test: 1.2.3.4\n  two.test:\n    - 1.2.3.4\n    - 5.6.7.8\n  \"bad name\": 1.2.3.4");
  MitmNetwork expected;
  expected.nameserver = MitmListEdit{false, {"10.0.0.53", "system://"}, {}};
  expected.defaultNameserver = MitmListEdit{false, {}, {"1.1.1.1"}};
  expected.fakeIpFilter = MitmListEdit{true, {"*.lan"}, {}};
  expected.nameserverPolicy = {{"*.test", {"system://"}}};
  expected.hosts = {{"h.test", {"1.2.3.4"}}, {"two.test", {"1.2.3.4", "5.6.7.8"}}};
  // Compares the network edits as a whole, so a field not set above must have stayed at its
  // default.
  EXPECT_EQ(c.network, expected);
  // The four are the policy with an unusable server, the policy with an empty list, the unknown
  // dns key and the host name with a space.
  EXPECT_EQ(c.skipped.size(), 4);
  // There are no scripts here, so changes to DNS and hosts are enough to ask for consent.
  EXPECT_TRUE(c.asksConsent());

  // One refused server refuses the whole entry; a marker on a key that is not indented does not count.
  const MitmModuleContent refused = readStash("dns:\n  nameserver: [10.0.0.53, nonsense]");
  EXPECT_TRUE(refused.network.isEmpty());
  EXPECT_EQ(refused.skipped.size(), 1);
  const MitmModuleContent unmarked = readStash("dns:\n  fake-ip-filter: [\"*.lan\"]\nfake-ip-filter: #!replace");
  EXPECT_EQ(unmarked.network.fakeIpFilter, (MitmListEdit{false, {"*.lan"}, {}}));
}

TEST(StashOverride, ArgumentReferencesTakeTheUsersValueOrTheDefault) {
  // Covers the ways a default arises: a switch without one is false, a select takes its first
  // option (the "value" when the option is a map), and the others use their stated default. "bad"
  // is no map, so it declares no argument.
  const char* text =
      "name: 12\n#!name=Other\n#!desc=From the comment\n"
      "arguments:\n  mode:\n    type: switch\n    title: Mode\n  n:\n    type: select\n    options: [1, 2, 3]\n"
      "  word:\n    default: a\"b\n  pick:\n    type: select\n    options:\n      - value: x\n        title: X\n      - y\n"
      "  count:\n    value-type: integer\n    default: 5\n  bad: plain\n"
      "http:\n  header-rewrite:\n    - ^x request-add X-Mode ${args.mode|json}\n    - ^x request-add X-N ${args.n|json}\n"
      "    - ^x request-add X-W ${args.word|json}\n    - ^x request-add X-P ${args.pick}\n"
      "    - ^x request-add X-C ${args.count|json}\n    - ^x request-add X-L $${args.mode}\n"
      "    - ^x request-add X-O ${args.other} ${args.bad}\n"
      "rules:\n  - DOMAIN,${args.pick}.test,DIRECT";
  const MitmModuleContent defaults = readStash(text);
  // The YAML key wins over the "#!name" comment, and a number is taken as text. The description
  // comes from the comment because no key gives one.
  EXPECT_EQ(defaults.name, "12");
  EXPECT_EQ(defaults.description, "From the comment");
  // With "|json" the value is written as JSON: a"b gets quotes and an escape, while 5 and false
  // stay bare. A doubled dollar sign yields a literal "${args.mode}", and references to undeclared
  // arguments stay as written.
  EXPECT_EQ(defaults.headerRewrite,
            (QList<QString>{"http-request ^x header-add X-Mode false", "http-request ^x header-add X-N 1",
                            R"~(http-request ^x header-add X-W "a\"b")~", "http-request ^x header-add X-P x",
                            "http-request ^x header-add X-C 5", "http-request ^x header-add X-L ${args.mode}",
                            "http-request ^x header-add X-O ${args.other} ${args.bad}"}));
  EXPECT_EQ(defaults.rules, QList<QString>{"DOMAIN,x.test,DIRECT"});

  // A chosen value is used as given, even "two", which is not among the options of n. It is no
  // number, so "|json" quotes it, while "true" for the switch stays bare.
  const MitmModuleContent chosen = readStash(text, {{"mode", "true"}, {"n", "two"}, {"word", "w"}, {"pick", "y"}});
  // Only the first four lines depend on the values passed in, so the rest are not compared again.
  EXPECT_EQ(chosen.headerRewrite.mid(0, 4),
            (QList<QString>{"http-request ^x header-add X-Mode true", R"~(http-request ^x header-add X-N "two")~",
                            R"~(http-request ^x header-add X-W "w")~", "http-request ^x header-add X-P y"}));
  EXPECT_EQ(chosen.rules, QList<QString>{"DOMAIN,y.test,DIRECT"});
}

TEST(StashOverride, ScriptsCountForConsentBeforeTheirFilesAreStored) {
  // Both maps are empty, as on a first read when no script file exists yet.
  const MitmModuleContent first = readStash(
      "script-providers:\n  edit:\n    url: https://x.test/b.js\n  inl:\n    payload: console.log(2)\n"
      "http:\n  script:\n    - {name: edit, type: response, match: ^x}\n    - {name: inl, type: request}\n"
      "    - {name: edit, type: dns}\ncron:\n  script:\n    - {name: edit, cron: \"0 * * * *\"}",
      {}, {});
  // A script line needs the name of a stored file, so none can be written yet.
  EXPECT_TRUE(first.script.isEmpty());
  // Counts the response, request and cron entries. The one of type dns is not a declaration, so
  // consent can be judged before anything is fetched.
  EXPECT_EQ(first.scriptDeclarations.size(), 3);
  // Two of the declarations use "edit", yet its URL is listed once.
  EXPECT_EQ(first.resourceUrls.items(), QList<QString>{"https://x.test/b.js"});
  // The inline payload is handed out under the key that a later read looks up among the stored
  // resources.
  EXPECT_EQ(first.inlineScripts.keys(), QList<QString>{stashInlineName("console.log(2)")});
  EXPECT_EQ(first.inlineScripts.values(), QList<QString>{"console.log(2)"});
}

TEST(StashOverride, AWholeOverrideReadsEndToEnd) {
  QFile file(QStringLiteral(OV_TEST_SOURCE_DIR "/fixtures/stash/override.yaml"));
  // Without the file the text would be empty and the checks below would fail for the wrong reason.
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  const MitmModuleContent c = parseMitmModule(text, {}, kStashStored, MitmRequirementEnvironment{{}, "en-US"});
  EXPECT_EQ(c.name, "Stash sample");
  EXPECT_EQ(c.description, "Our own override");
  EXPECT_EQ(c.hostnameAppend, QList<QString>{"*.a.test"});
  EXPECT_EQ(c.urlRewrite, QList<QString>{"^https://a\\.test/ad reject"});
  EXPECT_EQ(c.headerRewrite, QList<QString>{"http-request ^https://a\\.test header-add X-Mode false"});
  EXPECT_EQ(c.bodyRewrite, QList<QString>{"http-response-jq ^https://a\\.test/j .a"});
  EXPECT_EQ(c.mapLocal, QList<QString>{R"~(^https://a\.test/m data-type="text" data="ok")~"});
  // The argument keeps its literal "${args.mode}", while the header line above has the reference
  // resolved to false.
  EXPECT_EQ(c.script,
            QList<QString>{R"~(edit = type=http-response,pattern=^https://a\.test/s,script-path=f1.js,argument="${args.mode}")~"});
  // This declaration has no interval, so its name differs from that of the "lists" provider in the
  // table test.
  const QString lists =
      stashProviderName(R"~(stash:lists:{"type":"http","behavior":"domain","url":"https://x.test/list.txt"})~");
  EXPECT_EQ(c.rules, (QList<QString>{"DOMAIN-SUFFIX,ads.test,REJECT", "RULE-SET," + lists + ",Proxy"}));
  EXPECT_EQ(c.ruleProviders.keys(), QList<QString>{lists});
  // Lists the targets the module needs from the user's setup: Proxy is there, the built-in REJECT
  // is not.
  EXPECT_EQ(c.exits.items(), QList<QString>{"Proxy"});
  MitmNetwork network;
  network.nameserver = MitmListEdit{false, {"10.0.0.53"}, {}};
  network.hosts = {{"h.test", {"1.2.3.4"}}};
  EXPECT_EQ(c.network, network);
  EXPECT_EQ(c.scriptDeclarations.size(), 1);
  // No entry of the sample may be dropped, so a new kind of entry in the fixture has to be one the
  // reader supports.
  EXPECT_TRUE(c.skipped.isEmpty());

  // Reads the same text again with only the value of mode changed, to show that the choice reaches
  // the output.
  const MitmModuleContent on = parseMitmModule(text, {{"mode", "true"}}, kStashStored, MitmRequirementEnvironment{{}, "en-US"});
  EXPECT_EQ(on.headerRewrite, QList<QString>{"http-request ^https://a\\.test header-add X-Mode true"});
}

}  // namespace
}  // namespace ov
