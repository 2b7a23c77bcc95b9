// YAML completion over the configuration schema: keys with their snippets, values, the names
// the document defines, the parts of rules, comments, and names kept through edits elsewhere.

#include "completion_request_fixture.h"
#include "qt_print.h"

#include "app/common/editor/clash_completion_source.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

using testing::findLabel;
using testing::labels;
using testing::requestAt;

// The bar in the text marks the cursor. The schema belongs to schemaOf, so the pointer gets a
// deleter that does nothing. Each call builds a new source, so no names carry over from one case
// to the next, and "wordy-word" is the one word on offer as a fallback.
std::optional<CompletionResult> complete(const QString& marked, EditorSchema schema = EditorSchema::config) {
  ClashCompletionSource source(YamlSchemaPtr(&schemaOf(schema), [](const YamlSchema*) {}));
  return source(requestAt(marked, 1, {QStringLiteral("wordy-word")}));
}

// Ends with an open rules section, so a test can append a single rule line. Relay is defined twice
// with different types, and Flow is written in the inline style; the tests on names depend on
// both.
const QString kDocument = QStringLiteral(
    "proxies:\n"
    "  - name: Relay\n"
    "    type: ss\n"
    "  - {name: Flow, type: trojan}\n"
    "  - name: Relay\n"
    "    type: vmess\n"
    "proxy-groups:\n"
    "  - name: Auto\n"
    "    type: url-test\n"
    "rule-providers:\n"
    "  ads:\n"
    "    type: http\n"
    "sub-rules:\n"
    "  inner:\n"
    "    - MATCH,DIRECT\n"
    "rules:\n");

TEST(ClashCompletionSource, KeysRankWithSnippetsUnlessTextFollows) {
  const auto result = complete(QStringLiteral("mi|"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->prefix, "mi");
  ASSERT_FALSE(result->suggestions.isEmpty());
  EXPECT_EQ(result->suggestions.front().label, "mixed-port");
  EXPECT_EQ(result->suggestions.front().snippet, "mixed-port: ");

  const auto followed = complete(QStringLiteral("mi|xed"));
  ASSERT_TRUE(followed);
  EXPECT_EQ(followed->suggestions.front().label, "mixed-port");
  // With "xed" already behind the cursor, the label is still offered but without a snippet, which
  // would add a second ending to the word.
  EXPECT_FALSE(followed->suggestions.front().snippet.has_value());

  // A map opens an indented line, a list an item; a key already present is not offered again.
  const auto dns = complete(QStringLiteral("dn|"));
  ASSERT_TRUE(findLabel(dns, "dns"));
  EXPECT_EQ(findLabel(dns, "dns")->snippet, "dns:\n\t");
  EXPECT_EQ(findLabel(complete(QStringLiteral("rul|")), "rules")->snippet, "rules:\n\t- ");
  // A key counts as present whether it stands before or after the cursor.
  EXPECT_FALSE(findLabel(complete(QStringLiteral("mixed-port: 1\nmi|")), "mixed-port"));
  EXPECT_FALSE(findLabel(complete(QStringLiteral("mi|\nmixed-port: 1")), "mixed-port"));
}

TEST(ClashCompletionSource, CommentsGiveNothing) {
  for (const char* marked : {"#|", "# mi|", "mode: rule # mi|", "  #mi|"})
    EXPECT_FALSE(complete(QString::fromUtf8(marked)).has_value()) << marked;
}

TEST(ClashCompletionSource, ValuesOfScalarsAndLists) {
  EXPECT_EQ(labels(complete(QStringLiteral("dns:\n  enhanced-mode: f|"))).value(0), "fake-ip");
  // The bracket is still open, as it is while typing, and the place must be recognised all the
  // same.
  const auto servers = labels(complete(QStringLiteral("dns:\n  nameserver: [tls|")));
  ASSERT_FALSE(servers.isEmpty());
  for (const QString& s : servers) EXPECT_TRUE(s.startsWith("tls://")) << s.toStdString();
  // The opening quote is not part of the typed prefix, so "gl" alone is matched.
  EXPECT_TRUE(labels(complete(QStringLiteral("mode: 'gl|"))).contains("global"));
  EXPECT_FALSE(complete(QStringLiteral("mode: |")).has_value());  // nothing typed
}

TEST(ClashCompletionSource, VariantKeysFollowTheItemsType) {
  // The two documents differ only in the item's type, and that alone decides whether "cipher" is
  // offered.
  const auto ss = labels(complete(QStringLiteral("proxies:\n  - name: a\n    type: ss\n    ci|")));
  EXPECT_TRUE(ss.contains("cipher"));
  const auto trojan = labels(complete(QStringLiteral("proxies:\n  - name: a\n    type: trojan\n    ci|")));
  EXPECT_FALSE(trojan.contains("cipher"));
}

TEST(ClashCompletionSource, RulePartsAndTargets) {
  struct Case {
    const char* line;
    QList<QString> present;
    QList<QString> absent;
  };
  // Auto, Relay, ads and inner come from the document above; the other expected names do not.
  // Matching ignores case, as "c" finds CN. Inside the brackets of AND a new condition starts,
  // where NETWORK fits but MATCH must not appear, though the same letter would offer it at the
  // start of a rule.
  const Case cases[] = {
      {"  - MA|", {"MATCH"}, {}},
      {"  - MATCH,D|", {"DIRECT"}, {}},
      {"  - MATCH,A|", {"Auto"}, {}},
      {"  - MATCH,R|", {"Relay", "REJECT"}, {}},
      {"  - DOMAIN-SUFFIX,x,G|", {"GLOBAL"}, {}},
      {"  - IP-CIDR,1.2.3.0/24,DIRECT,n|", {"no-resolve"}, {}},
      {"  - RULE-SET,a|", {"ads"}, {}},
      {"  - GEOIP,c|", {"CN", "cloudflare"}, {}},
      {"  - AND,((DOMAIN,a),(NE|", {"NETWORK"}, {"MATCH"}},
      {"  - AND,((DOMAIN,a),(M|", {}, {"MATCH"}},
      {"  - SUB-RULE,(NETWORK,tcp),in|", {"inner"}, {}},
  };
  for (const Case& c : cases) {
    const auto got = labels(complete(kDocument + QString::fromUtf8(c.line)));
    for (const QString& p : c.present) EXPECT_TRUE(got.contains(p)) << c.line << " lacks " << p.toStdString();
    for (const QString& a : c.absent) EXPECT_FALSE(got.contains(a)) << c.line << " has " << a.toStdString();
  }
  const auto match = complete(kDocument + QStringLiteral("  - MA|"));
  ASSERT_TRUE(findLabel(match, "MATCH"));
  // MATCH takes no payload, so its snippet stops at the comma before the target. AND opens both
  // brackets, with $0 as the cursor's place between them.
  EXPECT_EQ(findLabel(match, "MATCH")->snippet, "MATCH,");
  EXPECT_EQ(findLabel(complete(kDocument + QStringLiteral("  - AN|")), "AND")->snippet, "AND,(($0))");
  EXPECT_FALSE(complete(kDocument + QStringLiteral("  - MATCH,|")).has_value());  // an empty part

  // Rule types with their example payloads: shorter ones first, and of equal length the name
  // type before the path type, as the types are listed.
  const auto process = complete(kDocument + QStringLiteral("  - PROCESS|"));
  ASSERT_TRUE(process);
  QList<QString> processTypes;
  // Other suggestions may match the typed letters too, so just the PROCESS- types are compared.
  for (const auto& s : process->suggestions)
    if (s.label.startsWith(QStringLiteral("PROCESS-"))) processTypes << s.label;
  // The lengths are 12, 12, 18, 18, 21 and 21, so listing order decides within each pair.
  EXPECT_EQ(processTypes, (QList<QString>{"PROCESS-NAME", "PROCESS-PATH", "PROCESS-NAME-REGEX", "PROCESS-PATH-REGEX",
                                          "PROCESS-NAME-WILDCARD", "PROCESS-PATH-WILDCARD"}));
  EXPECT_EQ(findLabel(*process, "PROCESS-PATH")->detail, "/usr/bin/curl");
}

TEST(ClashCompletionSource, NamesKeepTheirFirstDefinition) {
  ClashCompletionSource source(configSchema());
  const auto request = requestAt(kDocument + QStringLiteral("|"));
  const auto names = ClashCompletionSource::readNames(request);
  // The names come in document order, not sorted, and the second Relay adds no entry.
  EXPECT_EQ(names.proxies.keys(), (QList<QString>{"Relay", "Flow"}));
  // The type is that of the first definition, ss; the later vmess does not replace it.
  EXPECT_EQ(names.proxies.value("Relay"), "ss");
  EXPECT_EQ(names.proxies.value("Flow"), "trojan");
  EXPECT_EQ(names.groups.keys(), (QList<QString>{"Auto"}));
  EXPECT_EQ(names.ruleProviders, (QList<QString>{"ads"}));
  EXPECT_EQ(names.subRules, (QList<QString>{"inner"}));
  const auto relay = findLabel(source(requestAt(kDocument + QStringLiteral("  - MATCH,Rel|"))), "Relay");
  ASSERT_TRUE(relay);
  EXPECT_EQ(relay->detail, "ss");
}

TEST(ClashCompletionSource, NamesFollowEditsOutsideTheirSections) {
  // One source serves all three requests, because the names it keeps between calls are what is
  // tested. The order of the requests matters for the same reason.
  ClashCompletionSource source(configSchema());
  const QString doc = QStringLiteral("proxies:\n  - name: One\nrules:\n  - MATCH,O|\n  - MATCH,DIRECT\nmode: rule");
  EXPECT_TRUE(labels(source(requestAt(doc, 1))).contains("One"));
  // Version 2 renames the proxy behind the source's back, but says the edit was in the rules:
  // the cached names are kept. Version 3 says it was in the proxies: they are read again.
  QString renamed = doc;
  // The typed letter changes from O to T along with the name, so that "Two" would be offered if
  // its name were known.
  renamed.replace("One", "Two").replace("MATCH,O|", "MATCH,|");
  renamed.replace("MATCH,|", "MATCH,T|");
  auto inRules = requestAt(renamed, 2);
  inRules.editSince = [](qint64) { return LinesEdit{3, 0, 0}; };
  EXPECT_FALSE(labels(source(inRules)).contains("Two"));
  auto inProxies = requestAt(renamed, 3);
  inProxies.editSince = [](qint64) { return LinesEdit{1, 0, 0}; };
  EXPECT_TRUE(labels(source(inProxies)).contains("Two"));
}

TEST(ClashCompletionSource, UnknownPlacesFallBackToWords) {
  // The schema has no list at the top level, so there is nothing to offer from it and the words
  // passed with the request are used.
  EXPECT_EQ(labels(complete(QStringLiteral("- [wor|"))), (QList<QString>{"wordy-word"}));
}

}  // namespace
}  // namespace ov
