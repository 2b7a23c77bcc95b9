#include <QFile>

#include "app/common/http_body.h"
#include "app/providers/actions/scripts.h"
#include "tests/app/providers/resources/resources_fixture.h"

namespace ov::test {
namespace {

using ov::testing::LogCapture;

class ScriptsActionTest : public ResourcesTest {
 protected:
  ScriptsAction& scripts() { return *container().read(scriptsActionProvider); }
  // Two profiles with the scripts 1 and 2, the first one current.
  void twoProfiles(std::optional<qint64> firstScript, std::optional<qint64> secondScript) {
    Profile a = Profile::normal(QStringLiteral("a"));
    a.id = 101;
    a.scriptId = firstScript;
    Profile b = Profile::normal(QStringLiteral("b"));
    b.id = 102;
    b.scriptId = secondScript;
    profiles->put(a);
    profiles->put(b);
    settle();
    container().notifier(currentProfileIdProvider).setValue(101);
  }
  Script script(qint64 id, std::optional<QString> url = std::nullopt) {
    Script s = Script::create(QStringLiteral("script %1").arg(id), url);
    s.id = id;
    return s;
  }
};

TEST_F(ScriptsActionTest, SavingReappliesOnlyWhenTheCurrentProfileRunsTheScript) {
  struct Case {
    const char* name;
    std::optional<qint64> currentUses, otherUses;
    int expectedApplies;  // each one unforced
  };
  const QList<Case> cases = {
      {"no profile runs it", std::nullopt, std::nullopt, 0},
      {"only a profile that is not current runs it", std::nullopt, 7, 0},
      {"the current profile runs it", 7, std::nullopt, 1},
  };
  for (const Case& c : cases) {
    setup->applies.clear();
    twoProfiles(c.currentUses, c.otherUses);
    await(scripts().putScript(script(7)));
    // (QList<bool> equality of empty lists trips UBSan inside Qt: compare counts.)
    EXPECT_EQ(setup->applies.size(), c.expectedApplies) << c.name;
    EXPECT_EQ(setup->applies.count(false), c.expectedApplies) << c.name;
  }
  ASSERT_EQ(storedScripts().size(), 1);
  EXPECT_EQ(storedScripts()[0].label, QStringLiteral("script 7"));
}

TEST_F(ScriptsActionTest, DeletingClearsTheScriptOfEveryProfileAndReappliesOnlyTheCurrentOne) {
  for (const bool currentUses : {true, false}) {
    setup->applies.clear();
    twoProfiles(currentUses ? std::optional<qint64>(7) : 3, 7);
    await(scripts().putScript(script(7)));
    setup->applies.clear();
    Profile third = Profile::normal(QStringLiteral("c"));
    third.id = 103;
    third.scriptId = 3;
    profiles->put(third);
    settle();

    await(scripts().deleteScript(7));
    settle();
    EXPECT_TRUE(storedScripts().isEmpty());
    const QList<Profile> stored = await(database->run([](SqliteConnection& c) { return ProfilesDao::query(c); }));
    for (const Profile& p : stored)
      EXPECT_EQ(p.scriptId, p.id == 103 || (p.id == 101 && !currentUses) ? std::optional<qint64>(3) : std::nullopt)
          << p.id;
    EXPECT_EQ(setup->applies.size(), currentUses ? 1 : 0) << currentUses;
    EXPECT_EQ(setup->applies.count(false), setup->applies.size()) << "unforced";
  }
}

TEST_F(ScriptsActionTest, AnUpdateReplacesTheTextAtomicallyAndAFailedOneLeavesItAlone) {
  serve("/main.js", "function main(config) { return config; }");
  serve("/gone.js", "nope", 404);
  // Announces more than the download cap: refused before the body arrives.
  server.routes["/huge.js"] = Route{httpResponse(200, "OK", {}, "x", kMaxDecompressedBodyBytes + 1), false};

  Script s = script(9, url("/main.js"));
  s.lastUpdateTime = DateTime::now() - std::chrono::hours(48);
  s.save(QStringLiteral("old text"));
  const Script updated = await(scripts().updateScript(s));
  EXPECT_EQ(readFile(s.path()), "function main(config) { return config; }");
  EXPECT_GT(updated.lastUpdateTime, s.lastUpdateTime);
  ASSERT_EQ(storedScripts().size(), 1);
  const DateTime storedTime = storedScripts()[0].lastUpdateTime;  // whole seconds in the table
  EXPECT_LT(std::chrono::abs(storedTime - updated.lastUpdateTime), std::chrono::seconds(1));
  EXPECT_FALSE(updating(s.updatingKey()));
  EXPECT_EQ(QDir(QFileInfo(s.path()).absolutePath()).entryList(QDir::Files), QStringList{QFileInfo(s.path()).fileName()})
      << "no temporary file is left";

  for (const char* path : {"/gone.js", "/huge.js"}) {
    Script failing = updated;
    failing.url = url(path);
    EXPECT_ANY_THROW(await(scripts().updateScript(failing))) << path;
    EXPECT_EQ(readFile(s.path()), "function main(config) { return config; }") << path;
    EXPECT_EQ(storedScripts()[0].lastUpdateTime, storedTime) << path;
    EXPECT_FALSE(updating(s.updatingKey())) << path;
  }
}

// ---------------------------------------------------------------------------------------------

class GeoResourceTest : public ResourcesTest {
 protected:
  GeoResourceTest() {
    // The status is dropped when nobody watches it; the program's core manager keeps it.
    statusWatch = container().listen(coreStatusProvider, [](const auto&, const auto&) {});
    container().notifier(coreStatusProvider).setValue(CoreStatus::connected);
  }
  GeoResourceAction& geo() { return *container().read(geoResourceActionProvider); }
  ProviderSubscription statusWatch;
};

TEST_F(GeoResourceTest, CoreEventsMarkEachResourceOnceWhileItDownloads) {
  struct Event {
    const char* type;
    bool updating;
  };
  struct Case {
    const char* name;
    QList<Event> events;
    QList<QString> expectedKeys;
  };
  const QList<Case> cases = {
      {"two starts and one end leave it idle", {{"GEOSITE", true}, {"geosite", true}, {"geo-site", false}}, {}},
      {"an end without a start changes nothing", {{"asn", false}}, {}},
      {"GeoIP and geo-ip are one resource", {{"GeoIP", true}, {"geo-ip", true}}, {u"geo_resource_GEOIP"_qs}},
      {"resources are apart", {{"mmdb", true}, {"asn", true}, {"mmdb", false}}, {u"geo_resource_ASN"_qs}},
  };
  for (const Case& c : cases) {
    for (const Event& e : c.events) geo().handleCoreUpdate(QString::fromLatin1(e.type), e.updating);
    const OrderedSet<QString> keys = container().read(updatingKeysProvider);
    EXPECT_EQ(QList<QString>(keys.begin(), keys.end()), c.expectedKeys) << c.name;
    for (const GeoResource r : {GeoResource::MMDB, GeoResource::ASN, GeoResource::GEOIP, GeoResource::GEOSITE})
      geo().handleCoreUpdate(enumName(r), false);
  }
  EXPECT_THROW(geo().handleCoreUpdate(QStringLiteral("geo-tile"), true), std::invalid_argument);
  EXPECT_TRUE(container().read(updatingKeysProvider).isEmpty());
}

TEST_F(GeoResourceTest, ACoreThatDisconnectsLeavesNothingMarked) {
  geo().handleCoreUpdate(QStringLiteral("geosite"), true);
  container().notifier(coreStatusProvider).setValue(CoreStatus::disconnected);
  EXPECT_FALSE(geo().isUpdating(GeoResource::GEOSITE));
  EXPECT_FALSE(updating(QStringLiteral("geo_resource_GEOSITE")));
  // After reconnecting, a new download is marked again.
  container().notifier(coreStatusProvider).setValue(CoreStatus::connected);
  geo().handleCoreUpdate(QStringLiteral("geosite"), true);
  EXPECT_TRUE(updating(QStringLiteral("geo_resource_GEOSITE")));
}

}  // namespace
}  // namespace ov::test
