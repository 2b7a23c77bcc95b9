#include <QFile>

#include "app/providers/actions/resources.h"
#include "tests/app/providers/resources/resources_fixture.h"

namespace ov::test {
namespace {

using ov::testing::LogCapture;

class ResourcesActionTest : public ResourcesTest {
 protected:
  ResourcesActionTest() {
    statusWatch = container().listen(coreStatusProvider, [](const auto&, const auto&) {});
    container().notifier(coreStatusProvider).setValue(CoreStatus::connected);
    setPatch(true, 24);
  }
  ResourcesAction& resources() { return *container().read(resourcesActionProvider); }
  void setPatch(bool autoUpdate, qint64 hours) {
    container().notifier(patchClashConfigProvider).update([=](PatchClashConfig p) {
      p.geoAutoUpdate = autoUpdate;
      p.geoUpdateInterval = hours;
      return p;
    });
  }
  IconSet iconSet(qint64 id, const QByteArray& path, std::optional<std::chrono::hours> age) {
    IconSet set;
    set.id = id;
    set.name = QStringLiteral("set %1").arg(id);
    set.url = path.isEmpty() ? QString() : url(path);
    set.icons = {IconSetIcon{u"a"_qs, u"https://i.test/a.png"_qs}};
    if (age) set.lastUpdateTime = DateTime::now() - *age;
    set.order = id;
    return set;
  }
  Script script(qint64 id, const QByteArray& path, std::chrono::hours age) {
    Script s = Script::create(QStringLiteral("script %1").arg(id),
                              path.isEmpty() ? std::nullopt : std::optional<QString>(url(path)));
    s.id = id;
    s.order = id;
    s.lastUpdateTime = DateTime::now() - age;
    return s;
  }
  ProviderSubscription statusWatch;
};

TEST_F(ResourcesActionTest, APassUpdatesWhatIsDueInOrderAndNothingWhenTurnedOff) {
  serve("/fresh.json", iconDocument("", {"https://i.test/n.png"}));
  serve("/due.json", iconDocument("", {"https://i.test/n.png"}));
  serve("/never.json", iconDocument("", {"https://i.test/n.png"}));
  serve("/due.js", "function main(c) { return c; }");
  storeSet(iconSet(1, "/fresh.json", std::chrono::hours(23)));
  storeSet(iconSet(2, "/due.json", std::chrono::hours(25)));
  storeSet(iconSet(3, "", std::nullopt));  // imported from a file: never refreshed
  storeScript(script(5, "/due.js", std::chrono::hours(25)));
  storeScript(script(6, "", std::chrono::hours(1000)));  // no address
  ClashProvider local = ClashProvider::create(u"local"_qs);
  ClashProvider missing = ClashProvider::create(u"remote"_qs, url("/rules.yaml"));
  core->remote[url("/rules.yaml")] = "domain:\n  - a.test\n";
  providers->put(local);
  providers->put(missing);
  settle();

  setPatch(false, 24);
  await(resources().autoUpdate());
  EXPECT_TRUE(server.requests.isEmpty());
  EXPECT_TRUE(core->compiled.isEmpty());

  const QList<IconSet> before = storedSets();
  setPatch(true, 24);
  await(resources().autoUpdate());
  ASSERT_EQ(server.requests.size(), 2);
  EXPECT_TRUE(server.requests[0].contains("/due.json"));
  EXPECT_TRUE(server.requests[1].contains("/due.js"));
  // The rule provider without a local file is due at once; the local one is skipped.
  ASSERT_EQ(core->compiled.size(), 1);
  EXPECT_EQ(core->compiled[0].second, url("/rules.yaml"));
  EXPECT_FALSE(resources().isBusy());
  EXPECT_TRUE(container().read(updatingKeysProvider).isEmpty());

  const QList<IconSet> sets = storedSets();
  EXPECT_EQ(sets[0].lastUpdateTime, before[0].lastUpdateTime);
  EXPECT_GT(*sets[1].lastUpdateTime, DateTime::now() - std::chrono::hours(1));
  EXPECT_EQ(readFile(storedScripts()[0].path()), "function main(c) { return c; }");
}

TEST_F(ResourcesActionTest, AFailingResourceIsLoggedAndThePassGoesOn) {
  serve("/broken.json", "", 500);
  serve("/due.js", "function main(c) { return c; }");
  storeSet(iconSet(1, "/broken.json", std::nullopt));
  storeScript(script(5, "/due.js", std::chrono::hours(25)));
  LogCapture log;
  await(resources().autoUpdate());
  EXPECT_TRUE(log.contains(u"auto update set 1: "_qs));
  // The user is told which resource did not update, as a warning, and only that one.
  ASSERT_EQ(feedback->warnings.size(), 1);
  EXPECT_TRUE(feedback->warnings.first().startsWith(u"set 1: "_qs)) << feedback->warnings.first().toStdString();
  EXPECT_TRUE(feedback->banners.isEmpty());
  EXPECT_EQ(readFile(storedScripts()[0].path()), "function main(c) { return c; }");
  EXPECT_FALSE(updating(u"icon_set_1"_qs));
}

TEST_F(ResourcesActionTest, RuleProvidersWaitWhileTheCoreIsAway) {
  HoldingServer holding;
  IconSet set = iconSet(1, "", std::nullopt);
  set.url = holding.url(u"/set.json"_qs);
  storeSet(set);
  ClashProvider remote = ClashProvider::create(u"remote"_qs, url("/rules.yaml"));
  providers->put(remote);
  settle();

  ov::testing::Outcome<void> pass;
  auto running = ov::testing::watch(resources().autoUpdate(), &pass);
  ASSERT_TRUE(holding.waitForRequest());
  EXPECT_TRUE(updating(u"icon_set_1"_qs));
  // A second pass while one runs returns at once.
  await(resources().autoUpdate());
  container().notifier(coreStatusProvider).setValue(CoreStatus::disconnected);
  holding.release(iconDocument("", {"https://i.test/n.png"}));
  ASSERT_TRUE(ov::testing::turnLoopUntilDone(pass));
  ov::testing::rethrowIfFailed(pass);
  EXPECT_TRUE(core->compiled.isEmpty());
  EXPECT_EQ(storedSets()[0].icons.value(0).url, u"https://i.test/n.png"_qs);
  EXPECT_FALSE(resources().isBusy());
}

TEST_F(ResourcesActionTest, TrackingRemovesTheKeyAlsoWhenTheOperationFails) {
  bool seen = false;
  EXPECT_THROW(await(resources()._track(u"icon_set_9"_qs,
                                        [&]() -> QCoro::Task<void> {
                                          seen = updating(u"icon_set_9"_qs);
                                          throw MessageException(u"boom"_qs);
                                          co_return;
                                        })),
               MessageException);
  EXPECT_TRUE(seen);
  EXPECT_FALSE(updating(u"icon_set_9"_qs));
}

}  // namespace
}  // namespace ov::test
