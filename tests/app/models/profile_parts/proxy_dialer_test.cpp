/*
 * Pins down how a proxy's dialer, the proxy or group it connects through, is checked for ways that
 * lead back to the proxy. Proxies and groups form one graph by name: a proxy points to its dialer,
 * a group to its members. DialLoops reports the loops that exist, dialerLoopsOf and dialerLoop
 * test a candidate for one proxy, and appProxiesPayload leaves out a dialer that loops.
 */
#include "app/models/proxy_dialer.h"

#include <gtest/gtest.h>

#include "app/common/print.h"

namespace ov {
namespace {

ProxyGroup group(const QString& name, QList<QString> members, bool everyProxy = false) {
  ProxyGroup g;
  g.id = qHash(name);
  g.name = name;
  g.proxies = std::move(members);
  if (everyProxy) g.includeAllProxies = true;
  return g;
}

using Dialers = OrderedMap<QString, QString>;

TEST(DialerComponents, TarjanNumbersInCompletionOrder) {
  // 0 -> 1 -> 2 -> 0, 2 -> 3, 4 alone with a self edge.
  const QList<int> c = componentsOf({{1}, {2}, {0, 3}, {}, {4}});
  // Node 3 has no way out, so it closes before the ring that leads to it. The ring shares number
  // 1, and node 4, which no other node reaches, gets 2.
  EXPECT_EQ(c[0], c[1]);
  EXPECT_EQ(c[1], c[2]);
  EXPECT_EQ(c[3], 0);  // completes first
  EXPECT_EQ(c[0], 1);
  EXPECT_EQ(c[4], 2);
  EXPECT_TRUE(componentsOf({}).isEmpty());
}

TEST(DialerComponents, LongChainsNeedNoDeepStack) {
  const int n = 300000;
  QList<QList<int>> chain(n);
  for (int i = 0; i + 1 < n; ++i) chain[i] = {i + 1};
  // Closing the chain into a ring makes all 300000 nodes one component, so a search with one call
  // frame per node could overflow the stack.
  chain[n - 1] = {0};
  const QList<int> c = componentsOf(chain);
  EXPECT_EQ(c.first(), c.last());
}

TEST(DialLoopsOf, ProfileLoops) {
  struct Case {
    const char* what;
    QList<ProxyGroup> groups;
    Dialers dialers;
    QList<QString> looping;
    OrderedMap<QString, QList<CustomIssue>> issues;
  };
  const QList<ProxyGroup> g_ab{group("G", {"A", "B"})};
  // Only proxies that a group lists take part, so X and Y dialling each other report nothing. An
  // issue is filed under a group on the loop: A and B dial each other with no group between them,
  // so issues stays empty.
  const Case cases[] = {
      {"no dialers", g_ab, {}, {}, {}},
      {"unlisted proxies", g_ab, {{"X", "Y"}, {"Y", "X"}}, {}, {}},
      {"self dial", {group("A", {"x"}), group("G", {"A"})}, {{"A", "A"}}, {"A"},
       {{"A", {DialerLoopIssue{"A", "A"}}}}},
      {"two proxies", g_ab, {{"A", "B"}, {"B", "A"}}, {"A", "B"}, {}},
      {"through the listing group", {group("G", {"A"})}, {{"A", "G"}}, {"A"}, {{"G", {DialerLoopIssue{"A", "G"}}}}},
      {"every-proxy group", {group("All", {}, true), group("G", {"A"})}, {{"A", "All"}}, {"A"},
       {{"All", {DialerLoopIssue{"A", "All"}}}}},
      {"outside any loop", {group("G", {"A", "B"}), group("H", {"B"})}, {{"A", "H"}}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const DialLoops loops = DialLoops::of(c.groups, c.dialers);
    EXPECT_EQ(loops.loopingProxies.items(), c.looping);
    EXPECT_EQ(loops.issuesByGroup, c.issues);
  }
  // A filtered every-proxy group takes in only what its filter allows, so it leads nowhere here.
  ProxyGroup filtered = group("All", {}, true);
  filtered.filter = "HK";
  EXPECT_TRUE(DialLoops::of({filtered, group("G", {"A"})}, {{"A", "All"}}).loopingProxies.isEmpty());
}

TEST(DialerLoopTests, CandidatesForOneProxy) {
  const QList<ProxyGroup> groups{group("All", {}, true), group("Outer", {"All"}), group("G", {"P", "Q"}),
                                 group("Other", {"Q"})};
  const DialerLoopTest forP = dialerLoopsOf(groups, {}, "P");  // P has no dialer yet
  // The result names the nodes on the way from the candidate to P, and P itself only when it is
  // the candidate. Outer reaches P through All, so both are named.
  EXPECT_EQ(forP("P"), OrderedSet<QString>{"P"});
  EXPECT_EQ(forP("All").items(), (QList<QString>{"All"}));
  EXPECT_EQ(forP("Outer").items(), (QList<QString>{"Outer", "All"}));
  EXPECT_EQ(forP("G").items(), (QList<QString>{"G"}));
  EXPECT_TRUE(forP("Other").isEmpty());
  EXPECT_TRUE(forP("Q").isEmpty());
  EXPECT_TRUE(forP("DIRECT").isEmpty());
  const DialerLoopTest unlisted = dialerLoopsOf(groups, {}, "Nobody");
  EXPECT_TRUE(unlisted("Nobody").isEmpty());
  EXPECT_TRUE(unlisted("G").isEmpty());
  // Every node on some way back, not just one way: both H1 and H2 lead to P.
  const QList<ProxyGroup> diamond{group("Top", {"H1", "H2"}), group("H1", {"P"}), group("H2", {"P"})};
  EXPECT_EQ(dialerLoop("Top", diamond, {}, "P").items(), (QList<QString>{"Top", "H1", "H2"}));
}

TEST(DialerLoopTests, LoopingChainsEnd) {
  // A ring of dialers and groups that loops many times over still answers.
  QList<ProxyGroup> groups;
  Dialers dialers;
  const int n = 300;
  for (int i = 0; i < n; ++i) {
    groups.append(group(QStringLiteral("G%1").arg(i), {QStringLiteral("P%1").arg(i)}));
    dialers.insert(QStringLiteral("P%1").arg(i), QStringLiteral("G%1").arg((i + 1) % n));
  }
  const DialLoops loops = DialLoops::of(groups, dialers);
  EXPECT_EQ(loops.loopingProxies.size(), n);
  // Every dialer edge lies on the one ring through every group.
  EXPECT_EQ(loops.issuesByGroup.size(), n);
  EXPECT_EQ(loops.issuesByGroup.find("G7")->size(), n);
  // The way from G1 back to P0 passes all 300 groups and the 299 other proxies, which makes 599.
  EXPECT_EQ(dialerLoop("G1", groups, dialers, "P0").size(), 2 * n - 1);
}

TEST(ProxiesPayload, DialersApplyUnlessTheyLoop) {
  auto proxy = [](qint64 id, const char* name, const char* extra = "") {
    return CustomProxy::fromDefinition(
        Json::parse(std::string(R"({"name":")") + name + R"(","type":"ss")" + extra + "}"), id);
  };
  const QList<CustomProxy> proxies{proxy(1, "A", R"(,"dialer-proxy":"typed")"), proxy(2, "B"), proxy(3, "C"),
                                   proxy(4, "Unused", R"(,"dialer-proxy":"x")")};
  const QList<ProxyGroup> groups{group("G", {"A", "B"}), group("H", {"C"}), group("All", {}, true)};
  const OrderedMap<qint64, QString> dialers{{1, "G"}, {2, "H"}, {4, "G"}};
  QList<QString> warnings;
  commonPrint().attach([&](const CommonPrint::Entry& e) {
    if (e.level == LogLevel::warning) warnings.append(e.payload);
  });
  const QList<Json> payload = appProxiesPayload(proxies, dialers, groups);
  // The callback holds a reference to the local warnings, so it is detached before ASSERT_EQ,
  // which can leave the test early.
  commonPrint().detach();
  // No group lists Unused by name, and All does not bring it in, so three entries remain. B keeps
  // its dialer because H leads only to C, which dials nothing.
  ASSERT_EQ(payload.size(), 3);
  EXPECT_EQ(payload[0].dump(), R"({"name":"A","type":"ss"})");
  EXPECT_EQ(payload[1].dump(), R"({"name":"B","type":"ss","dialer-proxy":"H"})");
  EXPECT_EQ(payload[2].dump(), R"({"name":"C","type":"ss"})");
  EXPECT_EQ(warnings, QList<QString>{"[APP] Dropped the dialer of A: G leads back to it"});
  EXPECT_EQ(proxies[0].definition["dialer-proxy"], "typed");  // the stored definition is untouched
}

}  // namespace
}  // namespace ov
