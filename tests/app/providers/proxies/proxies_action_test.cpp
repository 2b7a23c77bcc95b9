// The proxies action against the real HarbexCore: the group list, debounced selections with
// their rollback, the current profile's tab and unfolded groups, and copying a core proxy into
// the local proxies.

#include "app/common/exception.h"
#include "app/models/common/group.h"
#include "app/providers/app_state.h"
#include "app/providers/progress.h"
#include "tests/app/providers/proxies/proxies_fixture.h"

namespace ov {
namespace {

using namespace std::chrono_literals;

// Loads two select groups with the same three members, so a test can tell a change in one group
// from a change in the other.
class ProxiesActionTest : public testing::ProxiesFixture {
 protected:
  void SetUp() override {
    // Has to come first: socksProxies writes the port that the base set-up chose, and loadProfile
    // needs the running core.
    ProxiesFixture::SetUp();
    loadProfile(socksProxies(3) + QStringLiteral(R"(proxy-groups:
  - {name: Main, type: select, proxies: [p1, p2, p3]}
  - {name: Other, type: select, proxies: [p1, p2, p3]}
rules:
  - MATCH,Main
)"));
    keep.push_back(container().listen(routeTrackerProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(groupsProvider, [](const auto&, const auto&) {}));
  }

  // What the core uses in the group now.
  QString coreNow(const QString& group) {
    // Refreshes the group list from the core first, so the answer is the core's own and not the
    // stored choice. An absent group and a group without a selection both give an empty string.
    run(proxies().updateGroups());
    const std::optional<Group> g = getGroup(container().read(groupsProvider), group);
    return g && g->now ? *g->now : QString();
  }
  // Reads the choice saved in the profile, which may run ahead of the core while a selection is
  // still waiting.
  QString storedPick(const QString& group) { return stored() ? stored()->selectedMap.value(group) : QString(); }
  qint64 picks() { return container().read(routeTrackerProvider).picks; }
};

TEST_F(ProxiesActionTest, GroupsComeFromTheCore) {
  run(proxies().updateGroups());
  QList<QString> names;
  for (const Group& g : container().read(groupsProvider)) names.append(g.name);
  // Looks for the two names instead of comparing the whole list, since the core adds groups of its
  // own.
  EXPECT_TRUE(names.contains(u"Main"_qs) && names.contains(u"Other"_qs)) << names.join(u',').toStdString();
  // No pick was stored, so the core starts on the first member.
  EXPECT_EQ(coreNow(u"Main"_qs), u"p1"_qs);
}

TEST_F(ProxiesActionTest, SelectionsAreStoredAtOnceAndOnlyTheLastOfABurstPerGroupReachesTheCore) {
  proxies().changeProxyDebounce(u"Main"_qs, u"p2"_qs);
  advance(300ms);
  proxies().changeProxyDebounce(u"Main"_qs, u"p3"_qs);
  proxies().changeProxyDebounce(u"Other"_qs, u"p2"_qs);
  EXPECT_EQ(storedPick(u"Main"_qs), u"p3"_qs) << "every view shows the choice before the core hears of it";
  EXPECT_EQ(coreNow(u"Main"_qs), u"p1"_qs);

  // Both groups' waits end within this step. Main sends only p3, its p2 having been replaced at
  // 300 ms, and Other sends p2, so two picks are counted and not three.
  advance(600ms);
  ASSERT_TRUE(pumpUntil([&] { return picks() == 2; }, 20000)) << picks();
  EXPECT_EQ(coreNow(u"Main"_qs), u"p3"_qs);
  EXPECT_EQ(coreNow(u"Other"_qs), u"p2"_qs);

  // The same choice again changes nothing in the core: no pick is counted.
  run(proxies().changeProxy(u"Main"_qs, u"p3"_qs));
  EXPECT_EQ(picks(), 2);
  EXPECT_TRUE(feedback->banners.isEmpty()) << feedback->banners.join(u'|').toStdString();
}

TEST_F(ProxiesActionTest, ARefusedSelectionGoesBackToTheChoiceBeforeTheBurst) {
  // Goes to the core without the debounce, which makes p2 the confirmed choice that the rollback
  // must find again.
  run(proxies().changeProxy(u"Main"_qs, u"p2"_qs));
  ASSERT_EQ(picks(), 1);

  // The core refuses a proxy that is not a member; the burst started from p2.
  proxies().changeProxyDebounce(u"Main"_qs, u"p3"_qs);
  proxies().changeProxyDebounce(u"Main"_qs, u"missing"_qs);
  // The name is stored without a check for membership; only the core's refusal undoes it.
  EXPECT_EQ(storedPick(u"Main"_qs), u"missing"_qs);
  advance(600ms);
  ASSERT_TRUE(pumpUntil([&] { return !feedback->banners.isEmpty(); }, 20000));
  EXPECT_EQ(feedback->banners, QList<QString>{u"Failed to switch proxy; the previous selection has been restored"_qs});
  // The rollback skips p3, which was stored during the burst but never sent, and returns to p2.
  EXPECT_EQ(storedPick(u"Main"_qs), u"p2"_qs);
  EXPECT_EQ(coreNow(u"Main"_qs), u"p2"_qs);
  EXPECT_EQ(picks(), 1);
}

TEST_F(ProxiesActionTest, TheCurrentGroupAndUnfoldedGroupsBelongToTheCurrentProfile) {
  proxies().updateCurrentGroupName(u"Other"_qs);
  proxies().updateCurrentUnfoldSet(OrderedSet<QString>{u"Main"_qs});
  ASSERT_TRUE(stored());
  EXPECT_EQ(stored()->currentGroupName, u"Other"_qs);
  EXPECT_EQ(stored()->unfoldSet, OrderedSet<QString>{u"Main"_qs});

  // The name already stored writes nothing; without a current profile nothing happens.
  const qint64 writesBefore = profiles->writes().pending();
  proxies().updateCurrentGroupName(u"Other"_qs);
  EXPECT_EQ(profiles->writes().pending(), writesBefore);
  // stored() looks the profile up by the fixture's own id, so it still finds it once no profile is
  // current.
  container().notifier(currentProfileIdProvider).setValue(std::nullopt);
  proxies().updateCurrentGroupName(u"Main"_qs);
  EXPECT_EQ(stored()->currentGroupName, u"Other"_qs);
}

TEST_F(ProxiesActionTest, ACoreProxyIsCopiedIntoTheLocalProxiesOnceAndAfterTheLast) {
  CustomProxy earlier = CustomProxy::fromDefinition(Json::parse(R"({"name": "mine", "type": "http", "server": "127.0.0.1", "port": 1})"));
  customProxies->put(earlier);
  // Lets the first proxy's write finish, so that the copy is added after a settled entry.
  ASSERT_TRUE(pumpUntil([&] { return !customProxies->writes().pending(); }, 10000));

  run(proxies().addToLocalProxies(u"p2"_qs));
  ASSERT_TRUE(pumpUntil([&] { return !customProxies->writes().pending(); }, 10000));
  ASSERT_EQ(customProxies->value().size(), 2);
  EXPECT_EQ(feedback->notices, QList<QString>{u"Added p2 to local proxies"_qs});
  const CustomProxy added = customProxies->value().last();
  EXPECT_EQ(added.name(), u"p2"_qs);
  EXPECT_EQ(added.type(), u"socks5"_qs);
  const CustomProxy first = customProxies->value().first();
  // Both orders are optional and are dereferenced below, so the test stops here if either is
  // missing.
  ASSERT_TRUE(added.order && first.order);
  EXPECT_EQ(first.name(), u"mine"_qs);
  EXPECT_GT(*added.order, *first.order);

  // The same definition again is recognised; the banner names it as stored.
  run(proxies().addToLocalProxies(u"p2"_qs));
  EXPECT_EQ(customProxies->value().size(), 2);
  // Index 1 is the second notice; value() gives an empty string if there is none, so the check
  // fails without reading past the end.
  EXPECT_EQ(feedback->notices.value(1), u"p2 is already in local proxies"_qs);

  // Without this flag the test would also pass if nothing were thrown.
  bool refused = false;
  try {
    run(proxies().addToLocalProxies(u"nowhere"_qs));
  } catch (const MessageException& e) {
    refused = true;
    EXPECT_EQ(e.message(), u"These proxies or policies do not exist: nowhere"_qs);
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(customProxies->value().size(), 2);
}

TEST_F(ProxiesActionTest, AProviderRefreshHoldsItsUpdatingKeyAndReleasesItOnFailure) {
  keep.push_back(container().listen(updatingKeysProvider, [](const auto&, const auto&) {}));
  ExternalProvider unknown;
  unknown.name = u"absent"_qs;
  bool failed = false;
  // Started but not yet awaited: the key, "provider_" followed by the name, must be present as
  // soon as the call returns.
  auto refreshing = proxies().updateProvider(unknown);
  EXPECT_TRUE(container().read(updatingKeysProvider).contains(u"provider_absent"_qs));
  try {
    // Waits for the refresh, whose error is thrown here; the key must be gone on this path as
    // well.
    run(std::move(refreshing));
  } catch (const std::exception&) {
    failed = true;
  }
  EXPECT_TRUE(failed) << "the core knows no such provider";
  EXPECT_FALSE(container().read(updatingKeysProvider).contains(u"provider_absent"_qs));
}

}  // namespace
}  // namespace ov
