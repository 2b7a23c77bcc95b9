/*
 * Checks how a custom profile is judged and how proxies are imported. The fixture puts a small
 * profile into the notifiers, and the issue providers work out their answers from those. Small
 * data is judged within the read; larger data goes to a background worker and proxy definitions go
 * to the core, here a fake, so those tests wait by running the event loop. The import tests call
 * plain functions and need no container.
 */
#include "app/providers/custom_profile_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include "app/core/core_handler_interface.h"
#include "app/providers/config.h"
#include "app/providers/custom_import.h"
#include "state_fixture.h"

namespace ov {
namespace {

constexpr qint64 kCustom = 9;

CustomProxy customProxy(qint64 id, const QString& name, const QString& server = QStringLiteral("h.example.test")) {
  CustomProxy p;
  p.id = id;
  p.definition = Json{{"name", name.toStdString()}, {"type", "ss"}, {"server", server.toStdString()},
                      {"port", 443}, {"cipher", "aes-128-gcm"}, {"password", "pw"}};
  return p;
}

ProxyGroup proxyGroup(qint64 id, const QString& name, QList<QString> proxies) {
  ProxyGroup g;
  g.profileId = kCustom;
  g.id = id;
  g.name = name;
  g.proxies = std::move(proxies);
  return g;
}

// Answers "proxy.validate" with a complaint about every definition whose server is "bad",
// recording each call's definitions.
class ValidatingCore final : public CoreHandlerInterface {
 public:
  // One inner list per request, so a test can count both the requests and the definitions sent in
  // one.
  QList<QList<Json>> calls;

 protected:
  QCoro::Task<std::any> _call(CoreMethod, Json arguments, std::optional<CoreResultModel>,
                              std::optional<std::chrono::milliseconds>) override {
    calls.emplaceBack();
    Json issues = Json::array();
    qint64 index = 0;
    for (const Json& p : arguments["proxies"]) {
      calls.last().append(p);
      // The index is the position within this request, not the proxy's id, so the asking code has
      // to map it back.
      if (p["server"] == "bad") issues.push_back(Json{{"index", index}, {"message", "bad server"}});
      ++index;
    }
    co_return std::any(issues);
  }
};

class CustomProfileStateTest : public ::testing::Test {
 protected:
  FakeClock clock;
  ScopedAppClock scopedClock{clock};
  std::shared_ptr<ValidatingCore> core = std::make_shared<ValidatingCore>();
  ProviderContainer container{{coreHandlerProvider.overrideWithValue(core)}};

  // The custom profile: groups "Out" (listing a and b) and "Auto" (listing Out); proxy c is in
  // no group; a dials through b.
  void load() {
    Profile profile;
    profile.id = kCustom;
    profile.type = ProfileType::custom;
    container.notifier(profilesProvider).setValue({profile, testing::fixtureProfile()});
    container.notifier(customProxiesProvider)
        .setValue(QList<CustomProxy>{customProxy(1, "a"), customProxy(2, "b"), customProxy(3, "c")});
    container.notifier(profileProxyGroupsProvider(kCustom))
        .setValue(QList<ProxyGroup>{proxyGroup(11, "Out", {"a", "b"}), proxyGroup(12, "Auto", {"Out"})});
    // The key is the id of the dialling proxy, the value the name it dials through: 1 is a.
    container.notifier(profileDialersProvider(kCustom)).setValue(OrderedMap<qint64, QString>{{1, "b"}});
    // The target checks start to flag names after load, so these empty lists count as loaded data.
    container.notifier(profileRulesProvider(kCustom)).setValue(QList<Rule>{});
    container.notifier(clashProvidersProvider).setValue(QList<ClashProvider>{});
  }
  bool target(const char* name) {
    return container.read(customProfileTargetIsValidProvider(ProfileName{kCustom, QString::fromUtf8(name)}));
  }
  // Background workers answer through the event loop; waits up to a minute of wall time (a
  // loaded machine), never relying on how fast they are.
  void waitFor(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    // When the minute is over the loop just ends without failing, and the checks after the call
    // report what is wrong.
    while (!done() && waited.elapsed() < 60000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      clock.flush();
      QThread::msleep(1);
    }
  }
};

// The same name is read before and after load: DIRECT,no-resolve passes at first and is flagged
// later, because the option is no part of a target's name.
TEST_F(CustomProfileStateTest, RuleTargetsAreJudgedOnceTheProfileHasLoaded) {
  EXPECT_TRUE(target("DIRECT,no-resolve"));  // nothing is flagged before the data loads
  EXPECT_TRUE(container.read(customProfileIssuesProvider(kCustom)).isEmpty());
  load();
  EXPECT_FALSE(target("DIRECT,no-resolve"));
  EXPECT_TRUE(target("GLOBAL"));
  EXPECT_TRUE(target("a"));   // listed by a group
  EXPECT_FALSE(target("c"));  // a custom proxy no group lists
  EXPECT_TRUE(target("Auto"));
  EXPECT_FALSE(container.read(customProfileTargetIsValidProvider(ProfileName{kCustom, std::nullopt})));
  EXPECT_TRUE(container.read(customProfileProxyProviderIsValidProvider(ProfileName{kCustom, QStringLiteral("Main")})));
  EXPECT_FALSE(container.read(customProfileRuleProviderIsValidProvider(ProfileName{kCustom, QStringLiteral("x")})));
}

TEST_F(CustomProfileStateTest, LargeProfilesAreCheckedInTheBackgroundKeepingTheLastIssues) {
  load();
  auto sub = container.listen(customProfileIssuesProvider(kCustom), [](const auto&, const auto&) {});
  // Group work is groups plus members; rules count for a whole profile. 1999 is checked at once.
  auto groupsWithWork = [](qint64 work, const QString& missing) {
    // Two groups, one member in Big and work - 3 in Wide add up to work: for 1999 that is 2 + 1 +
    // 1996. Only the name in Big is unknown, so the issue tells which version was checked.
    QList<ProxyGroup> groups{proxyGroup(21, "Big", {missing})};
    QList<QString> members;
    for (qint64 i = 0; i < work - 3; ++i) members.append(QStringLiteral("a"));
    groups.append(proxyGroup(22, "Wide", members));
    return groups;
  };
  container.notifier(profileProxyGroupsProvider(kCustom)).setValue(groupsWithWork(1999, "nowhere-1"));
  // Read straight after the change with no waiting, which works just because this size is checked
  // at once.
  const auto inline1 = container.read(customProfileIssuesProvider(kCustom));
  ASSERT_TRUE(inline1.proxyGroups.contains(21));
  EXPECT_TRUE(inline1.proxyGroups.find(21)->first().toText().contains(QStringLiteral("nowhere-1")));

  container.notifier(profileProxyGroupsProvider(kCustom)).setValue(groupsWithWork(2000, "nowhere-2"));
  // Until the worker answers, the previous issues stay shown.
  EXPECT_EQ(container.read(customProfileIssuesProvider(kCustom)), inline1);
  // Replaces the groups while the check for nowhere-2 may still be running; its result must not be
  // the one that stays.
  container.notifier(profileProxyGroupsProvider(kCustom)).setValue(groupsWithWork(2001, "nowhere-3"));
  // Group 21 has an issue in all three versions and the earlier issues stay in the meantime, so
  // find has an entry to return while waiting.
  waitFor([&] {
    return container.read(customProfileIssuesProvider(kCustom)).proxyGroups.find(21)->first().toText().contains(
        QStringLiteral("nowhere-3"));
  });
  const auto latest = container.read(customProfileIssuesProvider(kCustom));
  EXPECT_TRUE(latest.proxyGroups.find(21)->first().toText().contains(QStringLiteral("nowhere-3")));
}

TEST_F(CustomProfileStateTest, AGroupCheckDeliversOnlyTheLatestResult) {
  QList<QList<CustomIssue>> delivered;
  ProxyGroupIssueCheck check([&](QList<CustomIssue> issues) { delivered.append(issues); });
  // 2000 members and their group are above the inline limit, so the checks on this data run in a
  // worker.
  QList<QString> members(2000, QStringLiteral("x"));
  const CustomProfileData data =
      CustomProfileData::collect({proxyGroup(1, "G", members)}, {}, {}, OrderedSet<QString>{}, OrderedSet<QString>{});
  const auto mentions = [](const QList<CustomIssue>& issues, const char* name) {
    return !issues.isEmpty() && issues.first().toText().contains(QString::fromUtf8(name));
  };
  // The group passed in is the edited one, judged against data that holds another version of it
  // under the same id.
  check.run(proxyGroup(1, "G", {"first"}), data);
  // A worker that has already finished when it is awaited delivers before the next run: that
  // result was the latest then. None may arrive after a newer run.
  const qsizetype beforeSecond = delivered.size();
  check.run(proxyGroup(1, "G", {"second"}), data);
  waitFor([&] { return delivered.size() > beforeSecond; });
  // Exactly one more: the second result arrives and a late first one is dropped.
  ASSERT_EQ(delivered.size(), beforeSecond + 1);
  EXPECT_TRUE(mentions(delivered.last(), "second"));
  for (qsizetype i = 0; i < beforeSecond; ++i) EXPECT_TRUE(mentions(delivered[i], "first"));

  // Small data is checked at once.
  const CustomProfileData small = CustomProfileData::collect({proxyGroup(1, "G", {"y"})}, {}, {}, {}, {});
  check.run(proxyGroup(1, "G", {"third"}), small);
  // No waiting before this: for small data run delivers before it returns.
  ASSERT_EQ(delivered.size(), beforeSecond + 2);
}

// Each proxy shows one problem: a reserved name, a name used twice that marks both 2 and 3, the
// name of a group, and a server the core refuses.
TEST_F(CustomProfileStateTest, CustomProxyIssuesIncludeTheCoresVerdictSentOncePerDefinition) {
  container.notifier(customGroupNamesProvider).setValue({QStringLiteral("Out")});
  container.notifier(customProxiesProvider)
      .setValue(QList<CustomProxy>{customProxy(1, "GLOBAL"), customProxy(2, "dup"), customProxy(3, "dup"),
                                   customProxy(4, "Out"), customProxy(5, "fine", "bad")});
  auto sub = container.listen(customProxyListIssuesProvider, [](const auto&, const auto&) {});
  // Proxy 5 is the one the core complains about, and that answer comes through the event loop, so
  // the wait is for it.
  waitFor([&] { return container.read(customProxyListIssuesProvider).contains(5); });
  const auto issues = container.read(customProxyListIssuesProvider);
  EXPECT_TRUE(issues.find(1)->first().toText().startsWith(QStringLiteral("CustomIssue.reservedName(name: GLOBAL")));
  EXPECT_TRUE(issues.find(2)->first().toText().startsWith(QStringLiteral("CustomIssue.duplicateName")));
  EXPECT_TRUE(issues.find(3)->first().toText().startsWith(QStringLiteral("CustomIssue.duplicateName")));
  EXPECT_TRUE(issues.find(4)->first().toText().startsWith(QStringLiteral("CustomIssue.duplicateName")));
  ASSERT_TRUE(issues.contains(5));
  EXPECT_TRUE(issues.find(5)->first().toText().contains(QStringLiteral("bad server")));
  // Requests before the change; the five known definitions must not be sent again.
  const qsizetype sent = core->calls.size();
  container.notifier(customProxiesProvider).update([](std::optional<QList<CustomProxy>> list) {
    list->append(customProxy(6, "other"));
    return list;
  });
  waitFor([&] { return core->calls.size() > sent; });
  ASSERT_EQ(core->calls.size(), sent + 1);
  EXPECT_EQ(core->calls.last().size(), 1);  // only the new definition
}

TEST_F(CustomProfileStateTest, EqualDefinitionsInAnotherKeyOrderShareOneVerdict) {
  // b holds a's definition with its keys, and a nested map's keys, in another order.
  CustomProxy a = CustomProxy::fromDefinition(
      Json::parse(R"({"name":"x","type":"ss","server":"bad","port":1,"plugin-opts":{"mode":"tls","host":"h"}})"), 1);
  CustomProxy b = CustomProxy::fromDefinition(
      Json::parse(R"({"plugin-opts":{"host":"h","mode":"tls"},"port":1,"server":"bad","type":"ss","name":"x"})"), 2);
  // Same keys and values except the port, a text here, so it counts as another definition.
  CustomProxy c = CustomProxy::fromDefinition(
      Json::parse(R"({"name":"x","type":"ss","server":"bad","port":"1","plugin-opts":{"mode":"tls","host":"h"}})"), 3);
  container.notifier(customProxiesProvider).setValue(QList<CustomProxy>{a, b, c});
  auto sub = container.listen(customProxyCoreErrorsProvider, [](const auto&, const auto&) {});
  waitFor([&] { return container.read(customProxyCoreErrorsProvider).hasValue(); });
  ASSERT_EQ(core->calls.size(), 1);
  EXPECT_EQ(core->calls.first().size(), 2);  // a (and b with it) and c, whose port is a text
  const auto errors = container.read(customProxyCoreErrorsProvider).valueOrPrevious();
  ASSERT_TRUE(errors.has_value());
  // b was not sent itself and gets the answer given for a.
  EXPECT_EQ(errors->value(2), QStringLiteral("bad server"));
  EXPECT_EQ(errors->value(3), QStringLiteral("bad server"));
}

TEST_F(CustomProfileStateTest, EditorRecordsFailOutsideTheirEditor) {
  try {
    container.read(ruleProvider);
    FAIL() << "read outside an editor";
  } catch (const std::exception& e) {
    EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("ruleProvider must be overridden before it is read"));
  }
  // An editor has a container of its own that overrides the record and takes the shared one as its
  // second argument; the shared one still has no record.
  ProviderContainer editor({ruleProvider.overrideWithValue(Rule::parse(u"DOMAIN,a.test,DIRECT"))}, &container);
  EXPECT_EQ(editor.read(ruleProvider).ruleTarget, QStringLiteral("DIRECT"));
}

TEST(CustomImport, NamesAreFreedAndStoredProxiesAreNotImportedTwice) {
  Json hk = Json{{"name", "HK"}, {"type", "ss"}, {"server", "hk.example.test"}, {"port", 443},
                 {"cipher", "aes-128-gcm"}, {"password", "pw"}};
  const ProxyImport first = importProxy(hk, {}, {});
  ASSERT_TRUE(first.definition);
  EXPECT_EQ(first.name, QStringLiteral("HK"));
  Json again = hk;
  again["port"] = "443";  // the same content, the port as text
  // The port as text counts as the same content here, so there is no new definition and the name
  // is that of the stored proxy.
  const ProxyImport second = importProxy(again, {*first.definition}, {});
  EXPECT_FALSE(second.definition);
  EXPECT_EQ(second.name, QStringLiteral("HK"));

  Json other = hk;
  other["server"] = "other.example.test";
  // Neither name is stored yet, but the first entry takes HK, so the second gets the number 01.
  const ProxyImportBatch batch = importProxyBatch({hk, other}, {}, {});
  EXPECT_EQ(batch.names, (QList<QString>{"HK", "HK-01"}));
  Json reserved = hk;
  reserved["name"] = "DIRECT";
  EXPECT_EQ(importProxy(reserved, {}, {}).name, QStringLiteral("DIRECT-01"));
  EXPECT_EQ(importProxy(hk, {}, {QStringLiteral("HK")}).name, QStringLiteral("HK-01"));  // a group's name

  // The name -1 is not used: the server takes its place, and since a stored proxy is called s.test
  // the result is s.test-01. The second entry has neither name nor server, so its type becomes the
  // name.
  const QList<CustomProxy> linked =
      importedCustomProxies({Json{{"name", "-1"}, {"type", "ss"}, {"server", "s.test"}}, Json{{"type", "vmess"}}},
                            {customProxy(1, "s.test")}, {});
  EXPECT_EQ(linked[0].name(), QStringLiteral("s.test-01"));
  EXPECT_EQ(linked[1].name(), QStringLiteral("vmess"));
  EXPECT_NE(linked[0].id, linked[1].id);
  // The number has at least two digits and is not cut: 1 gives 01, 100 stays 100.
  EXPECT_EQ(numberedName(QStringLiteral("G"), 100), QStringLiteral("G-100"));
  EXPECT_EQ(CustomImportException(CustomImportIssue::entry, "DNS", "bad").toText(),
            QStringLiteral("CustomImportException(entry, DNS, bad)"));
}

}  // namespace
}  // namespace ov
