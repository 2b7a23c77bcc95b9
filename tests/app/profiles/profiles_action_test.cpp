// Adding, updating and deleting profiles against a loopback HTTP server, with the real copies
// and database and a fake core.

#include "app/common/compress.h"
#include "tests/app/profiles/profiles_fixture.h"

#include <zlib.h>

#include <QElapsedTimer>
#include <QTcpServer>

#include "app/database/profiles_dao.h"

namespace ov::test {
namespace {

using ov::testing::gzip;

Route ok(const QByteArray& body, const QList<QByteArray>& headers = {}) {
  return Route{httpResponse(200, "OK", headers, body)};
}

class ProfilesActionTest : public ProfilesTest {};

TEST_F(ProfilesActionTest, AddingFromUrlStoresProfileFileAndCounters) {
  server.routes["/sub"] = ok(gzip("proxies:\n  - name: a\n"),
                             {"Content-Disposition: attachment; filename*=UTF-8''my%20sub.yaml",
                              "Subscription-Userinfo: upload=1024; download=2048; total=1073741824; expire=1893456000"});
  await(action().addProfileFromLink(url("/sub")));
  settle();

  ASSERT_EQ(profiles->value().size(), 1);
  const Profile stored = profiles->value().first();
  EXPECT_EQ(stored.type, ProfileType::url);
  EXPECT_EQ(stored.label, QStringLiteral("my sub.yaml"));
  ASSERT_TRUE(stored.subscriptionInfo);
  EXPECT_EQ(*stored.subscriptionInfo, (SubscriptionInfo{1024, 2048, 1073741824, 1893456000}));
  EXPECT_TRUE(stored.lastUpdateDate);
  EXPECT_EQ(readFile(stored.filePath()), QByteArray("proxies:\n  - name: a\n"));  // gunzipped
  EXPECT_EQ(currentId(), std::optional<qint64>(stored.id));  // the first profile becomes current
  EXPECT_EQ(container().read(currentPageLabelProvider), PageLabel::profiles);
  EXPECT_EQ(prompts->popped, 1);

  // The row in the database is the shown one.
  const QList<Profile> rows = await(database->run([](SqliteConnection& c) { return ProfilesDao::query(c); }));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.first().subscriptionInfo, stored.subscriptionInfo);
  EXPECT_EQ(rows.first().label, stored.label);
  // Sent with the program's subscription agent.
  ASSERT_EQ(server.requests.size(), 1);
  EXPECT_TRUE(server.requests.first().toLower().contains("user-agent: ostrelveltra/v1.0.0 dovad-urudu platform/"));
  EXPECT_TRUE(feedback.get()->alerts.isEmpty());
}

TEST_F(ProfilesActionTest, LabelsComeFromTheUserTheServerOrTheHost) {
  struct Case {
    const char* name;
    QList<QByteArray> headers;
    QString label;
    QString expected;
  };
  const QList<Case> cases = {
      {"disposition", {"Content-Disposition: attachment; filename=sub.yaml"}, {}, QStringLiteral("sub.yaml")},
      // A server's name never reaches outside the folder or carries separators.
      {"traversal", {"Content-Disposition: attachment; filename*=UTF-8''..%2F..%2Fevil.yaml"}, {}, QStringLiteral("evil.yaml")},
      {"given label wins", {"Content-Disposition: attachment; filename=sub.yaml"}, QStringLiteral("Mine"), QStringLiteral("Mine")},
      {"host", {}, {}, QStringLiteral("127.0.0.1")},
      {"same label made unique", {}, {}, QStringLiteral("127.0.0.1(1)")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray path = "/" + QByteArray(c.name).replace(' ', '-');
    server.routes[path] = ok("proxies: []\n", c.headers);
    await(action().addProfileFromLink(url(path), c.label));
    settle();
    ASSERT_FALSE(profiles->value().isEmpty());
    bool found = false;
    for (const Profile& p : profiles->value()) found = found || p.label == c.expected;
    EXPECT_TRUE(found) << c.expected.toStdString();
  }
  EXPECT_EQ(profiles->value().size(), cases.size());
}

TEST_F(ProfilesActionTest, FailedAddsStoreNothingAndAreWorded) {
  WarningCapture warnings;
  struct Case {
    QByteArray path;
    Route route;
    QString expected;
  };
  const QList<Case> cases = {
      {"/forbidden", Route{httpResponse(403, "Forbidden", {}, "")},
       QStringLiteral("The server denied access (HTTP 403). The link may have expired, or the credentials are wrong")},
      {"/gone", Route{httpResponse(410, "Gone", {}, "")},
       QStringLiteral("Nothing was found at this address (HTTP 410). Check that the URL is correct")},
      {"/busy", Route{httpResponse(429, "Too Many Requests", {}, "")},
       QStringLiteral("Too many requests (HTTP 429). Wait a moment and try again")},
      {"/down", Route{httpResponse(503, "Service Unavailable", {}, "")},
       QStringLiteral("The server ran into a problem (HTTP 503). Try again later")},
      // What the user can act on, never the core's reading of it nor a path or a byte count.
      {"/html", ok("<html>login</html>"), QStringLiteral("The server sent a web page, not a profile")},
      {"/login", ok("\xEF\xBB\xBF\n  <!DOCTYPE html>\n<title>Sign in</title>"), QStringLiteral("The server sent a web page, not a profile")},
      {"/labelled", ok("<div>sign in</div>", {"Content-Type: text/html; charset=utf-8"}),
       QStringLiteral("The server sent a web page, not a profile")},
      {"/announced", Route{httpResponse(200, "OK", {}, "proxies: []\n", 50LL * 1024 * 1024)},
       QStringLiteral("The profile is larger than 32 MB")},
      {"/expands", ok(gzip(QByteArray(qsizetype(kMaxProfileBytes) + 1, 'p'))), QStringLiteral("The profile is larger than 32 MB")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    server.routes[c.path] = c.route;
    feedback->alerts.clear();
    // Credentials and a token in the address never reach a message or a log line.
    const QString address = QStringLiteral("http://user:s3cret@127.0.0.1:") + QString::number(server.port()) +
                            QString::fromLatin1(c.path) + QStringLiteral("?token=t0ken");
    await(action().addProfileFromLink(address));
    settle();
    EXPECT_TRUE(profiles->value().isEmpty());
    ASSERT_EQ(feedback->alerts.size(), 1);
    EXPECT_TRUE(feedback->alerts.first().startsWith(QStringLiteral("Add profile: ")));
    if (!c.expected.isEmpty()) {
      EXPECT_EQ(feedback->alerts.first(), QStringLiteral("Add profile: ") + c.expected);
    }
  }
  // Basic authorisation was sent, decoded, and no file was left behind.
  EXPECT_TRUE(server.requests.first().contains("authorization: Basic " + QByteArray("user:s3cret").toBase64()) ||
              server.requests.first().contains("Authorization: Basic " + QByteArray("user:s3cret").toBase64()));
  EXPECT_TRUE(QDir(QFileInfo(appPath().getProfilePath(QStringLiteral("x"))).absolutePath()).entryList(QDir::Files).isEmpty());
  for (const QString& line : warnings.lines() + feedback->alerts) {
    EXPECT_FALSE(line.contains(QStringLiteral("s3cret"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("t0ken"))) << line.toStdString();
  }
  EXPECT_FALSE(currentId());
}

TEST_F(ProfilesActionTest, AProfileMislabelledAsAWebPageIsStillTaken) {
  // Some servers label every answer as HTML: only what the body holds decides.
  server.routes["/sub"] = ok("proxies: []\n", {"Content-Type: text/html"});
  await(action().addProfileFromLink(url("/sub")));
  settle();
  EXPECT_TRUE(feedback->alerts.isEmpty()) << feedback->alerts.join(QStringLiteral("; ")).toStdString();
  EXPECT_EQ(profiles->value().size(), 1);
}

TEST_F(ProfilesActionTest, ABodyPastTheLimitIsRefusedOnceTheLimitIsPassed) {
  // No length announced, and the server never ends the body: read whole first, this would wait
  // for the 20-second limit and fail as a time-out.
  server.routes["/endless"] = Route{QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") +
                                        QByteArray(qsizetype(kMaxProfileBytes) + 1024 * 1024, 'x'),
                                    false};
  QElapsedTimer clock;
  clock.start();
  await(action().addProfileFromLink(url("/endless")));
  EXPECT_LT(clock.elapsed(), qint64(Request::kTimeout.count()));
  ASSERT_EQ(feedback->alerts.size(), 1);
  EXPECT_EQ(feedback->alerts.first(), QStringLiteral("Add profile: The profile is larger than 32 MB"));
  EXPECT_TRUE(profiles->value().isEmpty());
}

TEST_F(ProfilesActionTest, EncryptedSubscriptionAsksForTheKeyOnce) {
  server.routes["/age"] = ok(kAgeHeader + "\nproxies: []\n");
  // Cancelled: the missing-key failure is shown.
  await(action().addProfileFromLink(url("/age")));
  EXPECT_EQ(prompts->keyAsked, 1);
  EXPECT_TRUE(profiles->value().isEmpty());
  EXPECT_EQ(feedback->alerts.size(), 1);
  // A wrong key: the core's failure, asked once more only.
  prompts->key = QStringLiteral("wrong");
  await(action().addProfileFromLink(url("/age")));
  EXPECT_EQ(prompts->keyAsked, 2);
  EXPECT_EQ(feedback->alerts.last(), QStringLiteral("Add profile: age: no identity matched"));
  // The right key is kept with the profile.
  prompts->key = QStringLiteral("  good-key ");
  await(action().addProfileFromLink(url("/age")));
  settle();
  ASSERT_EQ(profiles->value().size(), 1);
  EXPECT_EQ(profiles->value().first().ageSecretKey, QStringLiteral("good-key"));
  EXPECT_EQ(readFile(profiles->value().first().filePath()), QByteArray("proxies: []"));
}

TEST_F(ProfilesActionTest, ShareLinksBecomeOneFileProfileWithFreeNames) {
  core->decoded[QStringLiteral("ss://a")] = {CoreJsonMap{{QStringLiteral("name"), Json("HK")}, {QStringLiteral("type"), Json("ss")}}};
  core->decoded[QStringLiteral("ss://b")] = {CoreJsonMap{{QStringLiteral("name"), Json("HK")}, {QStringLiteral("type"), Json("ss")}},
                                             CoreJsonMap{{QStringLiteral("name"), Json(" ")}, {QStringLiteral("server"), Json("1.2.3.4")}}};
  core->decoded[QStringLiteral("trojan://c")] = {CoreJsonMap{{QStringLiteral("name"), Json("DIRECT")}, {QStringLiteral("type"), Json("trojan")}}};
  server.routes["/one"] = ok("proxies: []\n");
  await(action().addProfilesFromLinks({QStringLiteral("ss://a"), url("/one"), QStringLiteral("ss://b"), QStringLiteral("trojan://c")}));
  settle();
  ASSERT_EQ(profiles->value().size(), 2);
  const Profile links = profiles->value().first().type == ProfileType::file ? profiles->value().first() : profiles->value().last();
  EXPECT_EQ(links.type, ProfileType::file);
  EXPECT_EQ(links.label, QStringLiteral("HK and others (4 proxies)"));
  const QByteArray yaml = readFile(links.filePath());
  for (const char* name : {"\"HK\"", "\"HK-01\"", "\"1.2.3.4\"", "\"DIRECT-01\""}) EXPECT_TRUE(yaml.contains(name)) << name << yaml.toStdString();
  EXPECT_TRUE(feedback->failureLists.isEmpty());

  // A link that decodes to nothing.
  await(action().addProfileFromLink(QStringLiteral("vless://nothing")));
  EXPECT_EQ(feedback->alerts.last(), QStringLiteral("Add profile: No proxy could be read from the links"));
  await(action().addProfilesFromLinks({QStringLiteral("ss://a"), QStringLiteral("vless://nothing")}));
  ASSERT_EQ(feedback->failureLists.size(), 1);
  EXPECT_EQ(feedback->failureLists.first().first().message, QStringLiteral("No proxy could be read from vless://nothing"));
}

TEST_F(ProfilesActionTest, UpdateKeepsEditsMadeDuringTheDownload) {
  server.routes["/sub"] = ok("proxies: []\n", {"Subscription-Userinfo: upload=5; download=6; total=100; expire=0"});
  Profile profile = Profile::normal(QString(), url("/sub"));
  action().putProfile(profile);
  ov::testing::Outcome<void> outcome;
  auto running = ov::testing::watch(action().updateProfile(profile, true), &outcome);
  EXPECT_TRUE(container().read(isUpdatingProvider(profile.updatingKey())));
  // The user renames it and turns auto-update off while the download runs.
  profiles->updateProfile(profile.id, [](const Profile& p) {
    Profile next = p;
    next.label = QStringLiteral("Renamed");
    next.autoUpdate = false;
    return next;
  });
  ASSERT_TRUE(ov::testing::turnLoopUntilDone(outcome));
  ov::testing::rethrowIfFailed(outcome);
  settle();
  const Profile stored = profiles->value().first();
  EXPECT_EQ(stored.label, QStringLiteral("Renamed"));
  EXPECT_FALSE(stored.autoUpdate);
  EXPECT_EQ(stored.subscriptionInfo, (SubscriptionInfo{5, 6, 100, 0}));
  EXPECT_TRUE(stored.lastUpdateDate);
  EXPECT_FALSE(container().read(isUpdatingProvider(profile.updatingKey())));
  EXPECT_EQ(setup->applies, QList<bool>{false});  // it is the current profile
}

TEST_F(ProfilesActionTest, DeletedDuringUpdateLeavesNoFile) {
  server.routes["/sub"] = ok("proxies: []\n");
  Profile profile = Profile::normal(QString(), url("/sub"));
  action().putProfile(profile);
  ov::testing::Outcome<void> outcome;
  auto running = ov::testing::watch(action().updateProfile(profile), &outcome);
  ov::testing::Outcome<void> deleting;
  auto removing = ov::testing::watch(action().deleteProfile(profile.id), &deleting);
  ASSERT_TRUE(ov::testing::turnLoopUntilDone(outcome));
  ASSERT_TRUE(ov::testing::turnLoopUntilDone(deleting));
  ov::testing::rethrowIfFailed(outcome);
  settle();
  EXPECT_TRUE(profiles->value().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(profile.filePath()));
  EXPECT_TRUE(core->cleared.contains(profile.id));
  EXPECT_FALSE(currentId());
  EXPECT_EQ(setup->runs, QList<bool>{false});  // the last profile went: the proxy stops
}

TEST_F(ProfilesActionTest, UpdateFailureLeavesFileAndRecord) {
  server.routes["/sub"] = ok("proxies: [old]\n");
  await(action().addProfileFromLink(url("/sub")));
  settle();
  const Profile before = profiles->value().first();
  server.routes["/sub"] = Route{httpResponse(500, "Internal Server Error", {}, "")};
  EXPECT_THROW(await(action().updateProfile(before, true)), HttpClientException);
  settle();
  EXPECT_EQ(profiles->value().first(), before);
  EXPECT_EQ(readFile(before.filePath()), QByteArray("proxies: [old]\n"));
  EXPECT_FALSE(container().read(isUpdatingProvider(before.updatingKey())));
}

TEST_F(ProfilesActionTest, AFailedUpdateFromANewAddressKeepsTheStoredAddressAndFile) {
  server.routes["/sub"] = ok("proxies: [old]\n");
  await(action().addProfileFromLink(url("/sub"), QStringLiteral("Sub")));
  settle();
  const Profile before = profiles->value().first();
  quint16 closedPort = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort = probe.serverPort();
  }  // closed: nothing listens there now
  server.routes["/page"] = ok("<!doctype html><p>Error</p>");
  struct Case {
    const char* name;
    QString address;
  };
  const QList<Case> cases = {
      {"not found", url("/missing")},
      {"a web page", url("/page")},
      {"a closed port", QStringLiteral("http://127.0.0.1:%1/sub").arg(closedPort)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // As the editor hands it over: a new address and name.
    Profile edited = before;
    edited.url = c.address;
    edited.label = QStringLiteral("Renamed");
    EXPECT_ANY_THROW(await(action().updateProfile(edited)));
    settle();
    EXPECT_EQ(profiles->value().first(), before) << "nothing the user had is replaced";
    const QList<Profile> rows = await(database->run([](SqliteConnection& conn) { return ProfilesDao::query(conn); }));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().url, before.url) << "nor in the database";
    EXPECT_EQ(readFile(before.filePath()), QByteArray("proxies: [old]\n"));
  }

  // Fetched and read: the new address, name and content are stored together.
  server.routes["/new"] = ok("proxies: [new]\n");
  Profile edited = before;
  edited.url = url("/new");
  edited.label = QStringLiteral("Renamed");
  await(action().updateProfile(edited));
  settle();
  const Profile after = profiles->value().first();
  EXPECT_EQ(after.url, url("/new"));
  EXPECT_EQ(after.label, QStringLiteral("Renamed"));
  EXPECT_GT(*after.lastUpdateDate, *before.lastUpdateDate);
  EXPECT_EQ(readFile(before.filePath()), QByteArray("proxies: [new]\n"));
}

TEST_F(ProfilesActionTest, NewContentForAProfileFileIsCheckedBeforeItReplacesTheFile) {
  Profile p = Profile::normal(QStringLiteral("Home"));
  await(action().saveProfileFile(p, "proxies: [first]\n"));
  struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<QString> failure;  // none: stored
  };
  const QList<Case> cases = {
      {"refused by the core", "rules: []\n", QStringLiteral("not a configuration")},
      {"over the limit", QByteArray(qsizetype(kMaxProfileBytes) + 1, 'p'), QStringLiteral("The profile is larger than 32 MB")},
      {"taken", "proxies: [second]\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray before = readFile(p.filePath());
    std::optional<Profile> saved;
    std::exception_ptr failure;
    try {
      saved = await(action().saveProfileFile(p, c.bytes));
    } catch (...) {
      failure = std::current_exception();
    }
    if (c.failure) {
      ASSERT_TRUE(failure);
      EXPECT_EQ(feedback->userFacingErrorMessage(failure), *c.failure);
      EXPECT_EQ(readFile(p.filePath()), before) << "the file stays as it was";
    } else {
      ASSERT_FALSE(failure);
      ASSERT_TRUE(saved && saved->lastUpdateDate);
      EXPECT_EQ(readFile(p.filePath()), c.bytes);
    }
  }
  EXPECT_TRUE(profiles->value().isEmpty()) << "the caller stores the profile";
}

TEST_F(ProfilesActionTest, AutoUpdateTakesOnlyDueSubscriptions) {
  server.routes["/due"] = ok("proxies: [due]\n");
  server.routes["/fresh"] = ok("proxies: [fresh]\n");
  server.routes["/broken"] = Route{httpResponse(503, "Service Unavailable", {}, "")};
  const DateTime now = DateTime::now();
  auto make = [&](const char* path, std::chrono::microseconds age, ProfileType type = ProfileType::url) {
    Profile p = Profile::normal(QString::fromLatin1(path), type == ProfileType::url ? url(path) : QString());
    p.lastUpdateDate = now - age;
    action().putProfile(p);
    return p;
  };
  const Profile broken = make("/broken", std::chrono::hours(48));
  const Profile due = make("/due", std::chrono::hours(24) + std::chrono::seconds(1));
  const Profile fresh = make("/fresh", std::chrono::hours(23));
  const Profile file = make("file", std::chrono::hours(100), ProfileType::file);
  await(action().autoUpdateProfiles());
  settle();
  EXPECT_EQ(readFile(due.filePath()), QByteArray("proxies: [due]\n"));   // after a failing one
  EXPECT_FALSE(QFileInfo::exists(fresh.filePath()));
  EXPECT_FALSE(QFileInfo::exists(file.filePath()));
  EXPECT_FALSE(QFileInfo::exists(broken.filePath()));
  EXPECT_GT(*getProfile(profiles->value(), due.id)->lastUpdateDate, now);
  // Only the failing subscription is named to the user, as a warning.
  ASSERT_EQ(feedback->warnings.size(), 1);
  EXPECT_TRUE(feedback->warnings.first().startsWith(broken.realLabel() + QStringLiteral(": "))) << feedback->warnings.first().toStdString();
  EXPECT_TRUE(feedback->banners.isEmpty());

  // Updating all stops at the first failure.
  EXPECT_THROW(await(action().updateProfiles()), HttpClientException);
  EXPECT_FALSE(QFileInfo::exists(fresh.filePath()));
}

TEST_F(ProfilesActionTest, DeletingTheCurrentProfileMovesToTheFirst) {
  const qint64 first = action().addCustomProfile(QStringLiteral("A"));
  const qint64 second = action().addCustomProfile(QStringLiteral("B"));
  EXPECT_EQ(currentId(), std::optional<qint64>(first));
  await(action().deleteProfile(first));
  EXPECT_EQ(currentId(), std::optional<qint64>(second));
  EXPECT_TRUE(setup->runs.isEmpty());
}

TEST_F(ProfilesActionTest, TheProxyAfterTheCurrentProfileGoes) {
  // Deleting another profile changes nothing; deleting the current one moves to the first left
  // and leaves the proxy as it is; deleting the last one clears the current profile and stops
  // the proxy; a profile added then becomes current, and the proxy stays off until switched on.
  const qint64 a = action().addCustomProfile(QStringLiteral("A"));
  const qint64 b = action().addCustomProfile(QStringLiteral("B"));
  const qint64 c = action().addCustomProfile(QStringLiteral("C"));
  struct Step {
    const char* name;
    qint64 deleted;
    std::optional<qint64> current;
    QList<bool> runs;
  };
  const QList<Step> steps = {
      {"another", b, a, {}},
      {"the current", a, c, {}},
      {"the last", c, std::nullopt, {false}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    await(action().deleteProfile(step.deleted));
    EXPECT_EQ(currentId(), step.current);
    EXPECT_EQ(setup->runs, step.runs);
  }
  const qint64 next = action().addCustomProfile(QStringLiteral("D"));
  EXPECT_EQ(currentId(), std::optional<qint64>(next));
  EXPECT_EQ(setup->runs, QList<bool>{false}) << "adding switches nothing on";
}

TEST_F(ProfilesActionTest, PicksAndTouchesAreStoredOnlyWhenTheyChange) {
  const qint64 id = action().addCustomProfile(QStringLiteral("A"));
  settle();
  action().updateCurrentSelectedMap(QStringLiteral("G"), QStringLiteral("p1"));
  EXPECT_EQ(profiles->value().first().selectedMap.value(QStringLiteral("G")), QStringLiteral("p1"));
  const qint64 writes = profiles->writes().generation();
  action().updateCurrentSelectedMap(QStringLiteral("G"), QStringLiteral("p1"));
  EXPECT_EQ(profiles->writes().generation(), writes);
  const DateTime before = *profiles->value().first().lastUpdateDate;
  action().touchProfile(id);
  EXPECT_GE(*profiles->value().first().lastUpdateDate, before);
  EXPECT_EQ(await(action().validateConfigWithData("rules: []")), std::optional<QString>(QStringLiteral("no proxies")));
}

}  // namespace
}  // namespace ov::test
