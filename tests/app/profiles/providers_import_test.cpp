// The stored rule providers action, the configuration import and usage queries, and the
// profile preview, with the real copies and database and a fake core.

#include "tests/app/profiles/profiles_fixture.h"

#include "app/common/snowflake.h"
#include "app/database/clash_providers_dao.h"
#include "app/database/custom_proxies_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/providers/actions/custom_profile_import.h"
#include "app/providers/actions/preview.h"

namespace ov::test {
namespace {

// Creates the parent directory first, because QFile opens files but makes no directories. A failed
// ASSERT_TRUE leaves just this helper, so the calling test goes on without the file. The bytes
// reach the disk when `f` is closed by its destructor, before the caller's next line.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Builds a group with a fresh id and no profile. A test that writes the group itself has to set
// `profileId`. Leaving out `use` gives nullopt, not an empty list.
ProxyGroup group(const char* name, QList<QString> members, std::optional<QList<QString>> use = std::nullopt) {
  ProxyGroup g;
  g.id = snowflake().id();
  g.name = QString::fromLatin1(name);
  g.proxies = std::move(members);
  g.use = std::move(use);
  return g;
}

// Adds two views of the rule providers and a way to stop a refresh halfway. Many tests compare the
// returned record, the database rows and the in-memory `providers` value, because a change can
// reach one of them and not the others. They call settle() before such comparisons.
class ProvidersTest : public ProfilesTest {
 protected:
  // Queries the table itself and not `providers`, so a test can tell whether a change was really
  // stored.
  QList<ClashProvider> rows() {
    return await(database->run([](SqliteConnection& c) { return ClashProvidersDao::query(c); }));
  }
  // A current custom profile whose rules use the rule set `label`.
  qint64 currentCustomUsing(const QString& label) {
    // Adds the profile through the action but writes its rule straight to the database. With the
    // label "ads" the rule reads "RULE-SET,ads,DIRECT", which ties the profile to the rule set by
    // label, not by id.
    const qint64 id = action().addCustomProfile(QStringLiteral("Custom"));
    settle();
    Rule rule = Rule::parse(QStringLiteral("RULE-SET,") + label + QStringLiteral(",DIRECT"), snowflake().id());
    await(database->run([id, rule](SqliteConnection& c) { RulesDao::putRule(c, rule, id); }));
    return id;
  }

  // A refresh of the stored `provider` whose download of `remote` waits for `gate`; under way.
  struct HeldRefresh {
    // The running task writes its result into `outcome` through a pointer. A HeldRefresh therefore
    // has to stay alive until the gate is completed and the refresh has ended.
    Completer<void> gate;
    ov::testing::Outcome<ClashProvider> outcome;
    std::optional<QCoro::Task<void>> running;
  };
  // Returns a pointer and not a value, because watch() was given the address of `outcome`, which
  // must not move. On return the refresh is waiting, so the test can change or delete the provider
  // before it completes the gate.
  std::unique_ptr<HeldRefresh> holdRefresh(const ClashProvider& provider, const QByteArray& remote) {
    core->remote[provider.url] = remote;
    providers->put(provider);
    settle();
    auto held = std::make_unique<HeldRefresh>();
    // The gate has to be in place before the refresh starts on the next line; otherwise the
    // download would find nothing to wait for and could finish before the test steps in.
    core->gate = held->gate.future();
    held->running.emplace(
        ov::testing::watch(providersAction().putProvider(provider, std::nullopt, std::nullopt, true), &held->outcome));
    QCoreApplication::processEvents();
    return held;
  }
};

TEST_F(ProvidersTest, LocalContentIsCompiledStoredAndTemporariesRemoved) {
  ClashProvider provider = ClashProvider::create(QStringLiteral("ads"));
  // No behavior is set on the new record, yet the returned one says `domain`. Callers must
  // therefore go on with the returned record and not with the one they passed in.
  const ClashProvider stored = await(providersAction().putProvider(provider, QByteArray("domain\n+.example.com\n")));
  settle();
  EXPECT_EQ(stored.behavior, RuleProviderBehavior::domain);
  EXPECT_TRUE(stored.corePath().endsWith(QStringLiteral(".mrs")));
  // Two files are kept for one provider: the compiled one, and the raw one with exactly the bytes
  // passed in. The raw file is what a later compile can start from without a download.
  EXPECT_EQ(readFile(stored.compiledPath()), QByteArray("compiled"));
  EXPECT_EQ(readFile(stored.path()), QByteArray("domain\n+.example.com\n"));
  EXPECT_FALSE(QFileInfo::exists(appPath().getProviderCachePath(stored.fileName() + QStringLiteral(".new"))));
  EXPECT_EQ(rows(), QList<ClashProvider>{stored});
  EXPECT_EQ(providers->value(), QList<ClashProvider>{stored});
  // Prepared: the compiled file exists, nothing is compiled again.
  core->compiled.clear();
  EXPECT_EQ(await(providersAction().prepare(stored)), stored);
  EXPECT_TRUE(core->compiled.isEmpty());

  // The same content again: the record does not change, the core reloads the provider that the
  // current custom profile uses; a refused reload applies the profile again, forced.
  currentCustomUsing(QStringLiteral("ads"));
  // The refusal has to be set before the put. It leads past the plain reload to the second step,
  // and `{true}` below stands for exactly one apply, with its flag set.
  core->failReload = true;
  await(providersAction().putProvider(stored, QByteArray("domain\n+.example.org\n"), stored));
  EXPECT_EQ(core->reloaded, QList<QString>{QStringLiteral("ads")});
  EXPECT_EQ(setup->applies, QList<bool>{true});
}

TEST_F(ProvidersTest, PrepareCompilesFromTheRawFileAndStoresThroughTheCopy) {
  // Stored as a domain set in text form: its compiled file is missing, its raw file is there.
  ClashProvider provider = ClashProvider::create(QStringLiteral("remote"), QStringLiteral("http://127.0.0.1:1/r.yaml"));
  provider.behavior = RuleProviderBehavior::domain;
  provider.format = RuleProviderFormat::text;
  providers->put(provider);
  settle();
  // The record is stored first and its raw file written afterwards, at the path the record gives.
  // No compiled file is ever written here, which is the state prepare() has to repair.
  writeFile(provider.path(), "domain\n+.a.com\n");
  const ClashProvider prepared = await(providersAction().prepare(provider));
  settle();
  ASSERT_EQ(core->compiled.size(), 1);
  EXPECT_EQ(core->compiled.first().second, QString());  // no download
  // The record went in as text and comes back as yaml, so the stored one is out of date by now.
  // The next two checks hold only if prepare() also wrote the detected format to the memory copy
  // and the database.
  EXPECT_EQ(prepared.format, RuleProviderFormat::yaml);  // what the core detected
  EXPECT_EQ(providers->value(), QList<ClashProvider>{prepared});
  EXPECT_EQ(rows(), QList<ClashProvider>{prepared});
}

TEST_F(ProvidersTest, APrepareThatFailsKeepsTheRuleSetAsStoredAndWarnsTheUser) {
  ClashProvider provider = ClashProvider::create(QStringLiteral("blocked"), QStringLiteral("http://127.0.0.1:1/b.yaml"));
  providers->put(provider);
  settle();
  core->failCompile = QStringLiteral("download refused");
  // prepare() does not pass the failure on: it returns the record it was given, and the user hears
  // of it through a warning. A caller that needs the compiled file can't take a normal return as
  // proof that it exists.
  EXPECT_EQ(await(providersAction().prepare(provider)), provider);
  settle();
  ASSERT_EQ(feedback->warnings.size(), 1);
  // The warning starts with the label and a colon, here "blocked: ", and carries the core's reason
  // after it, so the user can tell which rule set failed.
  EXPECT_TRUE(feedback->warnings.first().startsWith(QStringLiteral("blocked: "))) << feedback->warnings.first().toStdString();
  EXPECT_TRUE(feedback->warnings.first().contains(QStringLiteral("download refused")));
  EXPECT_TRUE(feedback->banners.isEmpty());
  EXPECT_EQ(rows(), QList<ClashProvider>{provider});
}

TEST_F(ProvidersTest, DeletionDuringTheDownloadWins) {
  ClashProvider provider = ClashProvider::create(QStringLiteral("slow"), QStringLiteral("http://example.test/slow"));
  auto refresh = holdRefresh(provider, "domain\n+.slow.com\n");
  // The order matters: the download is already waiting when the deletion comes, and it ends only
  // afterwards. The finished refresh must then notice that its provider is gone.
  providersAction().delProvider(provider);
  refresh->gate.complete();
  ASSERT_TRUE(ov::testing::turnLoopUntilDone(refresh->outcome));
  // The refresh has to end without an error although its record was deleted meanwhile.
  ov::testing::rethrowIfFailed(refresh->outcome);
  settle();
  EXPECT_TRUE(providers->value().isEmpty());
  EXPECT_TRUE(rows().isEmpty());
  // Files written by the late download would belong to no record, so both the raw and the compiled
  // one must be gone too.
  EXPECT_FALSE(QFileInfo::exists(provider.path()));
  EXPECT_FALSE(QFileInfo::exists(provider.compiledPath()));
}

TEST_F(ProvidersTest, RenameDuringARefreshSurvives) {
  ClashProvider provider = ClashProvider::create(QStringLiteral("old"), QStringLiteral("http://example.test/r"));
  auto refresh = holdRefresh(provider, "classical\n");
  ClashProvider renamed = provider;
  renamed.label = QStringLiteral("new");
  // The refresh still holds the record labelled "old". If it stored that whole record at its end,
  // the new label would be lost, so it must start from the record as it stands then.
  providers->put(renamed);
  refresh->gate.complete();
  ASSERT_TRUE(ov::testing::turnLoopUntilDone(refresh->outcome));
  settle();
  ASSERT_EQ(rows().size(), 1);
  EXPECT_EQ(rows().first().label, QStringLiteral("new"));
}

TEST_F(ProvidersTest, ChangedUrlDropsOldFilesAndAppliesWhenUsed) {
  ClashProvider provider = ClashProvider::create(QStringLiteral("set"), QStringLiteral("http://example.test/a"));
  core->remote[provider.url] = "classical\n";
  const ClashProvider first = await(providersAction().putProvider(provider));
  // The profile starts using the set after the first put, so that put can't add an apply of its
  // own to the one counted at the end.
  currentCustomUsing(QStringLiteral("set"));
  ClashProvider moved = first;
  moved.url = QStringLiteral("http://example.test/b");
  core->remote[moved.url] = "classical\n";
  // `first` is passed as the previous record. It differs from `moved` in the URL alone, and that
  // is enough for another file name, so the files under the old name have to be removed or they
  // would stay behind.
  const ClashProvider second = await(providersAction().putProvider(moved, std::nullopt, first));
  settle();
  EXPECT_NE(second.fileName(), first.fileName());
  EXPECT_FALSE(QFileInfo::exists(first.path()));
  EXPECT_TRUE(QFileInfo::exists(second.path()));
  EXPECT_EQ(setup->applies, QList<bool>{true});
}

TEST_F(ProvidersTest, NoReapplyWhenTheCurrentProfileIsNotCustom) {
  // The counterpart to the test above: there is no custom profile and no rule that uses the set,
  // so storing new content must not apply anything.
  action().putProfile(Profile::normal(QStringLiteral("file")));
  ClashProvider provider = ClashProvider::create(QStringLiteral("set"));
  await(providersAction().putProvider(provider, QByteArray("classical\n")));
  EXPECT_TRUE(setup->applies.isEmpty());
}

TEST_F(ProvidersTest, RemoteProviderOfMatchesOnlyRuleFilesByPath) {
  ClashProvider remote = ClashProvider::create(QStringLiteral("r"), QStringLiteral("http://example.test/r"));
  providers->put(remote);
  settle();
  struct Case {
    const char* type;
    const char* vehicle;
    std::optional<QString> path;
    bool found;
  };
  // The first row meets all three conditions: type Rule, vehicle File and the provider's own core
  // path. Each other row breaks one of them, and a path that is not set counts as no match.
  const QList<Case> cases = {{"Rule", "File", remote.corePath(), true},
                             {"Proxy", "File", remote.corePath(), false},
                             {"Rule", "HTTP", remote.corePath(), false},
                             {"Rule", "File", std::nullopt, false},
                             {"Rule", "File", QStringLiteral("/elsewhere"), false}};
  for (const Case& c : cases) {
    ExternalProvider external;
    // The name equals the provider's label in each row, so a match by name alone would wrongly
    // find the last four.
    external.name = QStringLiteral("r");
    external.type = QString::fromLatin1(c.type);
    external.vehicleType = QString::fromLatin1(c.vehicle);
    external.path = c.path;
    EXPECT_EQ(providersAction().remoteProviderOf(external).has_value(), c.found) << c.type << c.vehicle;
  }
}

TEST_F(ProvidersTest, UsageQueries) {
  const qint64 a = action().addCustomProfile(QStringLiteral("A"));
  const qint64 b = action().addCustomProfile(QStringLiteral("B"));
  Profile sub = Profile::normal(QStringLiteral("Sub"), QStringLiteral("http://example.test/s"));
  action().putProfile(sub);
  settle();
  ProxyGroup aMain = group("Main", {QStringLiteral("p1"), QStringLiteral("A-sub")}, QList<QString>{QStringLiteral("Sub")});
  ProxyGroup aSub = group("A-sub", {QStringLiteral("p2")});
  ProxyGroup bGroup = group("p1", {QStringLiteral("x")}, QList<QString>{QStringLiteral("Sub")});  // shadows proxy p1
  aMain.profileId = a;
  aSub.profileId = a;
  bGroup.profileId = b;
  await(database->run([a, b, aMain, aSub, bGroup](SqliteConnection& c) {
    ProxyGroupsDao::setProfileGroupsWithBatch(c, a, {aMain, aSub});
    ProxyGroupsDao::setProfileGroupsWithBatch(c, b, {bGroup});
  }));

  // Profile A counts because its group Main lists "p1" as a member. B has a group named "p1", but
  // that group lists just "x", so the name of a group does not count as use of the proxy.
  const QList<Profile> users = await(importAction().proxyUsers({QStringLiteral("p1")}));
  ASSERT_EQ(users.size(), 1);
  EXPECT_EQ(users.first().id, a);

  // A group is in use when another group of the profile lists it. Main lists A-sub, so A-sub is
  // reported by name; nothing lists Main, so the second answer is empty.
  EXPECT_EQ(await(importAction().groupsInUse(a, {aSub.id})), OrderedSet<QString>{QStringLiteral("A-sub")});
  EXPECT_TRUE(await(importAction().groupsInUse(a, {aMain.id})).isEmpty());

  const QList<Profile> subUsers = await(importAction().providerUsers(*getProfile(profiles->value(), sub.id)));
  // Main in A and the group in B both have "Sub" in `use`, which makes two users. No group names
  // profile A there, so the next query is empty.
  EXPECT_EQ(subUsers.size(), 2);
  EXPECT_TRUE(await(importAction().providerUsers(*getProfile(profiles->value(), a))).isEmpty());
}

TEST_F(ProvidersTest, ImportStoresThePlanThenLoadsItsProviders) {
  server.routes["/provider"] = Route{httpResponse(200, "OK", {}, "proxies: [remote]\n")};
  const qint64 id = action().addCustomProfile(QStringLiteral("Imported"));
  settle();
  CustomProfileImport plan;
  // In these entries the second value is the content, the third the label and the fourth the
  // address. An entry has either content or an address, and that decides below whether it becomes
  // a file or a url profile.
  plan.profiles = {{QString(), QStringLiteral("proxies:\n  - name: inline\n"), QStringLiteral("inline-pp"), QString()},
                   {QString(), QString(), QStringLiteral("remote-pp"), QString::fromLatin1(server.url("/provider"))}};
  plan.ruleProviders = {{QStringLiteral("payload:\n  - DOMAIN,a.com\n"), QStringLiteral("inline-rp"), QString()}};
  plan.proxies = {Json{{"name", "hop"}, {"type", "socks5"}, {"server", "127.0.0.1"}, {"port", 1080}}};
  plan.dialers.insert(QStringLiteral("hop"), QStringLiteral("DIRECT"));
  // No proxy in the plan has this name. The import must skip the entry and still store the one for
  // "hop".
  plan.dialers.insert(QStringLiteral("nobody"), QStringLiteral("DIRECT"));
  plan.groups = {group("G", {QStringLiteral("hop")}, QList<QString>{QStringLiteral("inline-pp")})};
  plan.rules = {Rule::parse(QStringLiteral("MATCH,G"))};

  // Reading hands the reader what exists, in a worker.
  const CustomProfileImport read = await(importAction().readCustomImport(
      id, "bytes", [plan](CustomImportInput input, QByteArray bytes) {
        // The reader returns a value, so EXPECT is needed here: the ASSERT macros return without
        // one and would not compile in this lambda.
        EXPECT_TRUE(input.profileLabels.contains(QStringLiteral("Imported")));
        EXPECT_EQ(bytes, QByteArray("bytes"));
        return plan;
      }));
  EXPECT_EQ(read.profiles.size(), 2);

  await(importAction().importCustomProfile(id, read));
  settle();
  ASSERT_EQ(profiles->value().size(), 3);
  for (const Profile& p : profiles->value()) {
    if (p.label == QStringLiteral("inline-pp")) {
      EXPECT_EQ(p.type, ProfileType::file);
      EXPECT_EQ(readFile(p.filePath()), QByteArray("proxies:\n  - name: inline\n"));
    } else if (p.label == QStringLiteral("remote-pp")) {
      EXPECT_EQ(p.type, ProfileType::url);
      EXPECT_EQ(readFile(p.filePath()), QByteArray("proxies: [remote]\n"));
    }
  }
  ASSERT_EQ(providers->value().size(), 1);
  EXPECT_EQ(readFile(providers->value().first().path()), QByteArray("payload:\n  - DOMAIN,a.com\n"));
  // Reads the four tables in one database call. The tuple positions used below are 0 for groups, 1
  // for rules, 2 for proxies and 3 for dialers.
  const auto stored = await(database->run([id](SqliteConnection& c) {
    return std::make_tuple(ProxyGroupsDao::query(c, id), RulesDao::queryProfileRules(c, id), CustomProxiesDao::query(c),
                           ProxyDialersDao::query(c, id));
  }));
  ASSERT_EQ(std::get<0>(stored).size(), 1);
  EXPECT_EQ(std::get<0>(stored).first().name, QStringLiteral("G"));
  ASSERT_EQ(std::get<1>(stored).size(), 1);
  ASSERT_EQ(std::get<2>(stored).size(), 1);
  ASSERT_EQ(std::get<3>(stored).size(), 1);  // the unknown proxy's dialer is dropped
  // The plan names the proxy as "hop", but the stored dialer points to its id. The proxy's id must
  // therefore be known before the dialer can be written.
  EXPECT_EQ(std::get<3>(stored).first().proxyId, std::get<2>(stored).first().id);
  EXPECT_TRUE(feedback->failureLists.isEmpty());
}

TEST_F(ProvidersTest, TheFileReaderRunsInAWorkerAndItsFailuresReachTheUserAsMessages) {
  const qint64 id = action().addCustomProfile(QStringLiteral("Imported"));
  settle();
  const CustomProfileImport plan = await(importAction().readCustomImport(
      id, "proxies:\n  - {name: p, type: socks5, server: s, port: 1}\nrules: [\"MATCH,p\"]\n", readCustomProfileImport));
  ASSERT_EQ(plan.proxies.size(), 1);
  ASSERT_EQ(plan.rules.size(), 1);
  EXPECT_EQ(plan.rules.first().ruleTarget, QStringLiteral("p"));

  // The first input fails as a whole, since its top level is a list. The second is a proper map
  // with one bad rule, and its message begins with that rule so the user can find it.
  const std::pair<QByteArray, QString> failures[] = {
      {"- not a map\n", QStringLiteral("This file is not a config that can be imported")},
      {"rules: [\"foo,bar,DIRECT\"]\n",
       QStringLiteral("foo,bar,DIRECT: The rule must start with a supported type, such as DOMAIN,example.com,DIRECT")},
  };
  for (const auto& [bytes, message] : failures) {
    try {
      await(importAction().readCustomImport(id, bytes, readCustomProfileImport));
      // Reached only when no exception came. Without this line an import that accepts bad input
      // would pass unnoticed.
      ADD_FAILURE() << bytes.toStdString();
    } catch (const MessageException& e) {
      EXPECT_EQ(e.message(), message);
    }
  }
}

TEST_F(ProvidersTest, FailedProviderLoadKeepsTheImportAndIsListed) {
  server.routes["/broken"] = Route{httpResponse(404, "Not Found", {}, "")};
  const qint64 id = action().addCustomProfile(QStringLiteral("Imported"));
  CustomProfileImport plan;
  // Both entries fail, each in its own way: the server answers 404 for the first, and the content
  // of the second is refused. The import itself still returns normally.
  plan.profiles = {{QString(), QString(), QStringLiteral("broken-pp"), QString::fromLatin1(server.url("/broken"))},
                   {QString(), QStringLiteral("rules: []\n"), QStringLiteral("invalid-inline"), QString()}};
  await(importAction().importCustomProfile(id, plan));
  settle();
  // The subscription stays (it can be updated later); the inline one, with neither a file nor
  // an address, is removed.
  ASSERT_EQ(profiles->value().size(), 2);
  for (const Profile& p : profiles->value()) EXPECT_NE(p.label, QStringLiteral("invalid-inline"));
  ASSERT_EQ(feedback->failureLists.size(), 1);
  // One list carries both failures in the order of the plan, so the first failure must not stop
  // the loading of the second entry.
  ASSERT_EQ(feedback->failureLists.first().size(), 2);
  EXPECT_EQ(feedback->failureLists.first().first().label, QStringLiteral("broken-pp"));
  EXPECT_EQ(feedback->failureLists.first().last().message, QStringLiteral("not a configuration"));
}

TEST_F(ProvidersTest, PreviewShowsTheProfilesOwnConfigurationOrAnEmptyPage) {
  const qint64 current = action().addCustomProfile(QStringLiteral("Current"));
  Profile other = Profile::normal(QStringLiteral("Other"));
  action().putProfile(other);
  const PreviewProfile preview(other);
  EXPECT_EQ(preview.title(), QStringLiteral("Other"));
  EXPECT_TRUE(PreviewProfile::readOnly);
  EXPECT_TRUE(await(preview.load(container())).contains(QString::number(other.id)));
  // The preview asks for the profile it was made for, although another one was added before it.
  // The list also shows that one load asks once.
  EXPECT_EQ(setup->asked, QList<qint64>{other.id});
  EXPECT_NE(other.id, current);

  setup->failure = QStringLiteral("script threw: boom");
  // A failure is not thrown to the page: load() gives an empty text, and the reason appears as a
  // banner.
  EXPECT_EQ(await(preview.load(container())), QString());
  EXPECT_EQ(feedback->banners, QList<QString>{QStringLiteral("script threw: boom")});
}

}  // namespace
}  // namespace ov::test
