/*
 * Checks how an edited block of share links turns back into a list of proxies. ShareLinkEdit::read
 * compares each line with the links shown before and pairs an exact match with its proxy; the
 * other lines wait as pending. apply then takes what those lines decoded to, keyed by line number,
 * plus the link forms of changed proxies, keyed by proxy id, and builds the new list. It relies on
 * the two name rules and the field merge tested first: linkProxyName, freeProxyName and
 * withUnlinkedFields.
 */
#include "app/models/share_link.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

// The test picks the id, so a result can be traced to the input proxy it came from.
CustomProxy proxy(qint64 id, const std::string& json) { return CustomProxy::fromDefinition(Json::parse(json), id); }

QList<qint64> idsOf(const QList<CustomProxy>& list) {
  QList<qint64> ids;
  for (const auto& p : list) ids.append(p.id);
  return ids;
}

QList<QString> namesOf(const QList<CustomProxy>& list) {
  QList<QString> names;
  for (const auto& p : list) names.append(p.name());
  return names;
}

TEST(LinkNames, LinkProxyName) {
  // The trimmed name wins unless it is blank or a dash followed by digits alone; then server, then
  // type stands in. So "-12" gives way to "s", while "-" and "-1a" stay names.
  const struct {
    const char* definition;
    const char* name;
  } cases[] = {
      {R"({"name":"  a b "})", "a b"},   {R"({"name":"-12","server":"s","type":"ss"})", "s"},
      {R"({"name":" ","type":"ss"})", "ss"}, {R"({"type":"vmess"})", "vmess"},
      {R"({"name":"-","server":"s"})", "-"}, {R"({"name":"-1a","server":"s"})", "-1a"},
      {R"({"name":7})", "7"},             {R"({})", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(linkProxyName(Json::parse(c.definition)), c.name) << c.definition;
}

TEST(LinkNames, FreeProxyName) {
  QSet<QString> taken{"DIRECT", "a"};
  EXPECT_EQ(freeProxyName("b", taken), "b");
  // Each call adds its result to taken, which is why the same request gives DIRECT-01 and then
  // DIRECT-02.
  EXPECT_EQ(freeProxyName("DIRECT", taken), "DIRECT-01");
  EXPECT_EQ(freeProxyName("DIRECT", taken), "DIRECT-02");
  EXPECT_TRUE(taken.contains("DIRECT-02"));
  // Fills x-01 to x-09, so the search has to go on to a number that needs no padding, x-10.
  for (int i = 1; i <= 9; ++i) taken.insert(QStringLiteral("x-%1").arg(i, 2, 10, QChar(u'0')));
  taken.insert("x");
  EXPECT_EQ(freeProxyName("x", taken), "x-10");
}

TEST(LinkMerge, WithUnlinkedFields) {
  // The link form lacks headers and udp, so these are the fields a link cannot carry. The merge
  // puts them back into the edited definition, also inside the nested ws-opts, while name and path
  // come from the edit.
  const Json stored = Json::parse(R"({"type":"vmess","name":"x","ws-opts":{"path":"/a","headers":{"Host":"h"}},"udp":true})");
  const Json linked = Json::parse(R"({"type":"vmess","name":"x","ws-opts":{"path":"/a"}})");
  const Json edited = Json::parse(R"({"type":"vmess","name":"y","ws-opts":{"path":"/b"}})");
  EXPECT_EQ(withUnlinkedFields(edited, linked, stored).dump(),
            R"({"type":"vmess","name":"y","ws-opts":{"path":"/b","headers":{"Host":"h"}},"udp":true})");
  const Json trojan = Json::parse(R"({"type":"trojan","name":"y"})");
  // A different type returns the decoded definition untouched, since fields of a vmess proxy need
  // not fit a trojan one. The same happens when no link form is known.
  EXPECT_EQ(withUnlinkedFields(trojan, linked, stored), trojan);
  EXPECT_EQ(withUnlinkedFields(edited, std::nullopt, stored), edited);
  // A carried field that the edit removed stays removed.
  const Json removed = Json::parse(R"({"type":"vmess","name":"y"})");
  // ws-opts was in the link form, so its absence is a deliberate removal and takes the nested
  // headers with it; udp was not, so it returns.
  EXPECT_EQ(withUnlinkedFields(removed, linked, stored).dump(), R"({"type":"vmess","name":"y","udp":true})");
}

TEST(ShareLinkRead, MatchesShownLinksExactly) {
  const QList<CustomProxy> proxies{proxy(1, R"({"name":"a"})"), proxy(2, R"({"name":"b"})"),
                                   proxy(3, R"({"name":"c"})"), proxy(4, R"({"name":"d"})")};
  // Links pair with proxies by index. The empty entry marks proxy 2 as having no link, and proxies
  // 3 and 4 share one.
  const QList<QString> links{"ss://a", "", "ss://c", "ss://c"};
  EXPECT_EQ(ShareLinkEdit::textOf(links), "ss://a\nss://c\nss://c");
  const ShareLinkEdit edit = ShareLinkEdit::read("  ss://c \r\n\nss://a\nss://a\nvmess://new\nss://c", links, proxies);
  ASSERT_EQ(edit.lines().size(), 5);
  // Of two proxies with the same link, the first matching line takes the earlier one, 3, and the
  // next takes 4.
  EXPECT_EQ(edit.lines()[0].kept->id, 3);
  EXPECT_EQ(edit.lines()[0].link, "ss://c");
  EXPECT_EQ(edit.lines()[1].line, 3);
  EXPECT_EQ(edit.lines()[1].kept->id, 1);
  EXPECT_FALSE(edit.lines()[2].kept);  // the link of one proxy, repeated
  EXPECT_FALSE(edit.lines()[3].kept);
  EXPECT_EQ(edit.lines()[4].kept->id, 4);
  EXPECT_EQ(edit.pending().size(), 2);
  EXPECT_TRUE(edit.droppedLinks().isEmpty());
  const ShareLinkEdit none = ShareLinkEdit::read("", links, proxies);
  // Proxy 2 is not listed as dropped, because it had no link to lose.
  EXPECT_EQ(none.droppedLinks(), (OrderedMap<qint64, QString>{{1, "ss://a"}, {3, "ss://c"}, {4, "ss://c"}}));
}

class ShareLinkApply : public ::testing::Test {
 protected:
  // a, b and c have links; n1 (between a and b) and n0 (first) do not.
  QList<CustomProxy> proxies{proxy(10, R"({"name":"n0","type":"ss"})"), proxy(1, R"({"name":"a","type":"ss"})"),
                             proxy(11, R"({"name":"n1","type":"ss"})"), proxy(2, R"({"name":"b","type":"ss"})"),
                             proxy(12, R"({"name":"n2","type":"ss"})"), proxy(3, R"({"name":"c","type":"vmess"})")};
  QList<QString> links{"", "L-a", "", "L-b", "", "L-c"};
};

TEST_F(ShareLinkApply, UnchangedTextKeepsEverything) {
  const ShareLinkEdit edit = ShareLinkEdit::read(ShareLinkEdit::textOf(links), links, proxies);
  // No line is pending, so apply needs no decoded input, and the linkless proxies return to their
  // old places.
  EXPECT_EQ(edit.apply({}, {}, {}), proxies);
}

TEST_F(ShareLinkApply, ChangedLinesReuseIdentityByName) {
  CustomProxy bWithOptions = proxies[3];
  bWithOptions.emptyOptions = {ProxyField::tfo, ProxyField::cipher};
  bWithOptions.definition["cipher"] = "aes-128-gcm";
  bWithOptions.definition["plugin"] = "obfs";  // what the link cannot carry
  proxies[3] = bWithOptions;
  // b's link changed; c's line is gone; two new lines, one decoding to two proxies.
  const ShareLinkEdit edit = ShareLinkEdit::read("L-a\nL-b2\nnew\n\nempty", links, proxies);
  const QHash<qint64, QList<Json>> decoded{
      {2, {Json::parse(R"({"name":"b","type":"ss","cipher":"chacha20-ietf-poly1305"})")}},
      {3, {Json::parse(R"({"name":"GLOBAL","type":"ss"})"), Json::parse(R"({"name":"Group","type":"ss"})"),
           Json::parse(R"({"name":"x","type":"ss"})"), Json::parse(R"({"name":"x","type":"ss"})"),
           Json::parse(R"({"name":"n0","type":"ss"})")}},
  };
  // Keyed by proxy id: the link form of b before the edit. It lacks plugin, which marks plugin as
  // a field to carry over.
  const QHash<qint64, Json> unlinked{{2, Json::parse(R"({"name":"b","type":"ss","cipher":"aes-128-gcm"})")}};
  const QList<CustomProxy> out = edit.apply(decoded, {"Group"}, unlinked);
  // n2 stood after b, whose line changed, so it follows the kept a, after n1.
  EXPECT_EQ(namesOf(out),
            (QList<QString>{"n0", "a", "n1", "n2", "b", "GLOBAL-01", "Group-01", "x", "x-01", "n0-01"}));
  // The decoded name equals that of b, whose own line is gone, so the result keeps id 2.
  EXPECT_EQ(out[4].id, 2);
  EXPECT_EQ(out[4].definition.dump(), R"({"name":"b","type":"ss","cipher":"chacha20-ietf-poly1305","plugin":"obfs"})");
  // The decoded definition sets cipher, so cipher leaves the empty options; tfo is not in it and
  // stays.
  EXPECT_EQ(out[4].emptyOptions, OrderedSet<ProxyField>{ProxyField::tfo});
  EXPECT_FALSE(out[4].order);
  for (qsizetype i = 5; i < out.size(); ++i) {
    EXPECT_FALSE(QList<qint64>({1, 2, 3, 10, 11, 12}).contains(out[i].id));
    EXPECT_TRUE(out[i].emptyOptions.isEmpty());
  }
  EXPECT_FALSE(idsOf(out).contains(3));  // c's line is gone
}

TEST_F(ShareLinkApply, LinklessProxiesFollowTheNearestKeptProxy) {
  // a changed, b kept: n1 and n0 attach to the front, n2 behind b.
  const ShareLinkEdit edit = ShareLinkEdit::read("L-b\nL-a2\nL-c", links, proxies);
  const QHash<qint64, QList<Json>> decoded{{2, {Json::parse(R"({"name":"a","type":"vmess"})")}}};
  const QHash<qint64, Json> unlinked{{1, Json::parse(R"({"name":"a","type":"ss"})")}};
  const QList<CustomProxy> out = edit.apply(decoded, {}, unlinked);
  // The old order was n0, a, n1, b, n2, c. Going back from n1 the only linked proxy is a, which is
  // not kept, so n1 goes to the front behind n0.
  EXPECT_EQ(namesOf(out), (QList<QString>{"n0", "n1", "b", "n2", "a", "c"}));
  EXPECT_EQ(out[4].id, 1);
  EXPECT_EQ(out[4].definition.dump(), R"({"name":"a","type":"vmess"})");  // type changed: taken as decoded
  // A line that decodes to nothing adds nothing; the proxy whose line went is dropped.
  const ShareLinkEdit dropped = ShareLinkEdit::read("L-a\nbroken\nL-c", links, proxies);
  // With b gone, n2 looks further back to a and lands after n1, giving 10, 1, 11, 12, 3.
  EXPECT_EQ(idsOf(dropped.apply({}, {}, {})), (QList<qint64>{10, 1, 11, 12, 3}));
}

}  // namespace
}  // namespace ov
