// The MITM module store against a real database, the app's download client and a loopback
// server: consent states, resources stored by content, attachments, the sweep, the re-check
// after a restore, the providers over the stored modules, and the modules that run reaching the
// final configuration through the setup state.

#include "app/common/file.h"
#include "app/common/yaml_reader.h"
#include "app/database/copies/positioned_copies.h"
#include "app/database/mitm_modules_dao.h"
#include "app/features/dashboard/live_status_actions.h"
#include "app/models/mitm_modules/reader.h"
#include "app/models/mitm_modules/writers.h"
#include "app/providers/actions/final_config.h"
#include "app/providers/actions/mitm_modules.h"
#include "app/providers/copy_values.h"
#include "app/providers/mitm.h"
#include "app/providers/stored_lists.h"
#include "tests/app/providers/resources/resources_fixture.h"

namespace ov::test {
namespace {

const QString kScript = u"#!name=Scripted\n[Script]\ns = type=http-response,pattern=^https://a\\.test,script-path=%1\n"_qs;
const QString kNetwork = u"#!name=Net\n[General]\ndns-server = %INSERT% 10.0.0.53\n[MITM]\nhostname = n.test\n"_qs;
// One script each, in the other formats: a YAML override and a Quantumult X task.
const QString kStashScript =
    u"name: Stashed\nscript-providers:\n  edit:\n    url: %1\nhttp:\n  mitm:\n    - a.test\n  script:\n"
    "    - {name: edit, type: response, match: ^https://a\\.test}\n"_qs;
const QString kQxTask = u"#!name=Tasks\n[task_local]\n0 8 * * * %1, tag=Daily, enabled=true\n"_qs;

class MitmStoreTest : public ::testing::Test {
 protected:
  MitmStoreTest() {
    database = std::make_unique<Database>([p = dbDir.filePath(QStringLiteral("db.sqlite"))] { return p; });
    request = std::make_unique<Request>(QStringLiteral("1.0.0"));
    auto env = std::make_shared<ProfilesEnvironment>();
    env->database = database.get();
    env->request = request.get();
    env->setup = setup;
    container = std::make_unique<ProviderContainer>(QList<StateOverride>{
        copyStorageProvider.overrideWithValue(CopyStorage{database.get(), nullptr}),
        profilesEnvironmentProvider.overrideWithValue(env), setupReadersProvider.overrideWithValue(SetupReaders{})});
  }
  ~MitmStoreTest() override {
    // Sweeps run one after another: this one ends after those the saves started.
    try {
      await(store().clean());
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    settle();
    container.reset();
  }

  MitmModulesAction& store() { return *container->read(mitmModulesActionProvider); }
  template <typename T>
  T await(QCoro::Task<T> task) {
    return ov::testing::await(std::move(task));
  }
  template <typename T>
  T await(SharedFuture<T> future) {
    auto task = [](SharedFuture<T> f) -> QCoro::Task<T> {
      T value = co_await f;
      co_return value;
    }(future);
    return ov::testing::await(std::move(task));
  }
  void settle() {
    QDeadlineTimer deadline(10000);
    const auto pending = [this] {
      MitmModules* copy = container->notifier(mitmModulesProvider).copy();
      return copy && copy->writes().pending() > 0;
    };
    while (pending() && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  QList<MitmModule> storedRows() {
    settle();
    return await(database->run([](SqliteConnection& c) { return MitmModulesDao::query(c); }));
  }
  MitmModule stored(qint64 id) {
    for (const MitmModule& m : storedRows())
      if (m.id == id) return m;
    ADD_FAILURE() << "no module " << id;
    return {};
  }
  void storeRow(const MitmModule& m) {
    await(database->run([m](SqliteConnection& c) { MitmModulesDao::put(c, m); }));
  }
  static QString modulePath(const MitmModule& m) { return appPath().mitmModulesDirPath() + u'/' + m.fileName(); }
  static QString resourcePath(const QString& name) { return appPath().mitmResourcesDirPath() + u'/' + name; }
  static void writeFile(const QString& path, const QByteArray& bytes) { safeWriteAsBytes(path, bytes); }
  // The address of `path` (the query is not part of the route).
  QString serve(const QByteArray& path, const QByteArray& body, int status = 200, const QByteArray& query = {}) {
    server.routes[path] = Route{httpResponse(status, status == 200 ? "OK" : "Failed", {}, body)};
    return QString::fromLatin1(server.url(path) + query);
  }

  ov::testing::ScopedAppFolder folder;
  QTemporaryDir dbDir;
  std::unique_ptr<Database> database;
  std::unique_ptr<Request> request;
  std::shared_ptr<FakeSetup> setup = std::make_shared<FakeSetup>();
  LoopbackServer server;
  std::unique_ptr<ProviderContainer> container;
};

struct Consent {
  bool enabled;
  std::optional<bool> accepted;
  qint64 scripts;
  bool asks;
};
Consent consentOf(const MitmModule& m) { return {m.enabled, m.accepted, m.scripts, m.asksConsent}; }
bool operator==(const Consent& a, const Consent& b) {
  return a.enabled == b.enabled && a.accepted == b.accepted && a.scripts == b.scripts && a.asks == b.asks;
}
void PrintTo(const Consent& c, std::ostream* os) {
  *os << "{enabled " << c.enabled << ", accepted " << (c.accepted ? (*c.accepted ? "yes" : "no") : "none")
      << ", scripts " << c.scripts << ", asks " << c.asks << "}";
}

TEST_F(MitmStoreTest, ANewModuleRunsOnlyWhenItNeedsNoConsent) {
  const QString script = serve("/s.js", "body()");
  struct Case {
    QString text;
    Consent expected;
    QString name;
  };
  const Case cases[] = {
      {u"#!name= Plain \n#!desc=Nothing usable\n"_qs, {true, std::nullopt, 0, false}, u"Plain"_qs},
      {u"[URL Rewrite]\n^https://ads\\.test reject\n"_qs, {true, std::nullopt, 0, false}, u"Module"_qs},
      {kScript.arg(script), {false, std::nullopt, 1, false}, u"Scripted"_qs},
      {kNetwork, {false, std::nullopt, 0, true}, u"Net"_qs},
      {u"[MITM]\nskip-server-cert-verify = true\nhostname = v.test\n"_qs, {false, std::nullopt, 0, true}, u"Module"_qs},
  };
  for (const Case& c : cases) {
    const MitmModule saved = await(store().create(c.text));
    EXPECT_EQ(consentOf(saved), c.expected) << c.text.toStdString();
    EXPECT_EQ(saved.name, c.name);
    EXPECT_EQ(consentOf(stored(saved.id)), c.expected);
    EXPECT_EQ(readFile(modulePath(saved)), c.text.toUtf8());
  }
  // Each new module goes to the top.
  const QList<MitmModule> rows = storedRows();
  QList<QString> names;
  for (const MitmModule& m : rows) names << m.name;
  EXPECT_EQ(names, (QList<QString>{u"Module"_qs, u"Net"_qs, u"Scripted"_qs, u"Module"_qs, u"Plain"_qs}));
  EXPECT_EQ(rows.last().description, u"Nothing usable"_qs);

  // Those waiting for an answer, in list order; the dashboard lists them.
  QList<QString> waiting;
  for (const MitmModule& m : container->read(mitmModulesToAgreeProvider)) waiting << m.name;
  EXPECT_EQ(waiting, (QList<QString>{u"Module"_qs, u"Net"_qs, u"Scripted"_qs}));
  EXPECT_TRUE(store().inUse().isEmpty());
}

// Answers every module it is asked about, and records which.
class AnsweringLiveStatus final : public LiveStatusActions {
 public:
  QCoro::Task<bool> restartCore() override { co_return true; }
  void installUpdate() override {}
  void discardUpdate() override {}
  void cancelUpdateDownload() override {}
  QCoro::Task<bool> answerMitmModule(const MitmModule& m) override {
    asked.append(m);
    co_return true;
  }
  QList<MitmModule> asked;
};

// The scripts of a YAML override and of a Quantumult X module reach the script count: such a
// module is stored off with its one script, and the dashboard's review asks about it.
TEST_F(MitmStoreTest, ScriptsOfEveryFormatAreCountedAndAskedFor) {
  const QString url = serve("/edit.js", "body()");
  QList<qint64> ids;
  for (const QString& text : {kStashScript.arg(url), kQxTask.arg(url)}) {
    const MitmModule saved = await(store().create(text));
    EXPECT_EQ(consentOf(stored(saved.id)), (Consent{false, std::nullopt, 1, false})) << text.toStdString();
    EXPECT_EQ(stored(saved.id).resources.keys(), QList<QString>{url});
    ids.prepend(saved.id);
  }
  EXPECT_EQ(stored(ids.back()).name, u"Stashed"_qs);

  auto answers = std::make_shared<AnsweringLiveStatus>();
  await(reviewMitmModules(*container, answers, [] { return true; }));
  ASSERT_EQ(answers->asked.size(), 2);
  for (qsizetype i = 0; i < 2; ++i) {
    EXPECT_EQ(answers->asked[i].id, ids[i]);
    // Scripts without network edits: the question is the one about running scripts.
    EXPECT_EQ(answers->asked[i].scripts, 1);
    EXPECT_FALSE(answers->asked[i].asksConsent);
  }
}

TEST_F(MitmStoreTest, AnAgreementHoldsForTheModulesLaterTexts) {
  const QString url = serve("/s.js", "body()");
  MitmModule m = await(store().create(kScript.arg(url)));
  const int appliesBefore = setup->applies.size();
  await(store().recordConsent(m.id, false, true));
  EXPECT_EQ(consentOf(stored(m.id)), (Consent{true, true, 1, false}));
  EXPECT_GT(setup->applies.size(), appliesBefore);  // a module that now runs is applied

  // Once on, its updates take effect without asking again: saved unchanged, or with one more
  // script, it keeps running.
  m = await(store().edit(stored(m.id), kScript.arg(url)));
  EXPECT_EQ(consentOf(stored(m.id)), (Consent{true, true, 1, false}));
  m = await(store().edit(stored(m.id), kScript.arg(url) + u"t = type=cron,cronexp=\"0 * * * *\",script-path=%1\n"_qs.arg(url)));
  EXPECT_EQ(consentOf(stored(m.id)), (Consent{true, true, 2, false}));
  EXPECT_EQ(container->read(runningMitmModulesProvider).size(), 1);

  await(store().recordConsent(m.id, false, false));
  EXPECT_EQ(consentOf(stored(m.id)), (Consent{false, false, 2, false}));
  EXPECT_TRUE(container->read(mitmModulesToAgreeProvider).isEmpty());  // refused: no longer offered
  // Without an answer it is turned on and stays marked as refused, so it still does not run.
  await(store().recordConsent(m.id, false));
  EXPECT_EQ(consentOf(stored(m.id)), (Consent{true, false, 2, false}));
  EXPECT_TRUE(container->read(runningMitmModulesProvider).isEmpty());

  // A text without scripts or consent-asking edits leaves the state as it was.
  m = await(store().edit(stored(m.id), u"[MITM]\nhostname = quiet.test\n"_qs));
  EXPECT_EQ(consentOf(stored(m.id)), (Consent{true, false, 0, false}));
  EXPECT_EQ(container->read(runningMitmModulesProvider).size(), 1);
}

TEST_F(MitmStoreTest, ResourcesAreStoredByContentAndFallBackToTheirLastCopy) {
  const QByteArray body = "console.log(1)";
  const QString a = serve("/a/s.JS", body);
  const QString b = serve("/b/s.js", body, 200, "?v=2");
  const QString name = mitmResourceName(a, body);
  MitmModule one = await(store().create(kScript.arg(a)));
  MitmModule two = await(store().create(kScript.arg(b)));
  EXPECT_EQ(stored(one.id).resources, (OrderedMap<QString, QString>{{a, name}}));
  EXPECT_EQ(stored(two.id).resources.value(b), name);  // one shared file
  EXPECT_EQ(readFile(resourcePath(name)), body);

  // A download that fails keeps the stored copy; without one the resource is missing.
  server.routes.remove("/a/s.JS");
  one = await(store().edit(stored(one.id), kScript.arg(a)));
  EXPECT_EQ(stored(one.id).resources.value(a), name);
  const QString gone = serve("/gone.js", "", 404);
  const MitmModule three = await(store().create(kScript.arg(gone)));
  EXPECT_TRUE(stored(three.id).resources.isEmpty());
  EXPECT_EQ(stored(three.id).scripts, 1);

  // Exactly the limit is stored; one byte more is refused and the earlier copy used.
  const QByteArray limit(MitmModulesAction::kMaxResourceBytes, 'x');
  const QString big = serve("/big.bin", limit);
  MitmModule large = await(store().create(kScript.arg(big)));
  const QString bigName = stored(large.id).resources.value(big);
  EXPECT_EQ(QFileInfo(resourcePath(bigName)).size(), limit.size());
  serve("/big.bin", limit + "y");
  large = await(store().edit(stored(large.id), kScript.arg(big)));
  EXPECT_EQ(stored(large.id).resources.value(big), bigName);

  // A stored name from outside the folder is never followed.
  MitmModule forged = stored(three.id);
  forged.resources = {{gone, u"../outside.js"_qs}};
  writeFile(appPath().mitmModulesDirPath() + u"/../outside.js"_qs, "x");
  storeRow(forged);
  EXPECT_TRUE(await(store().edit(forged, kScript.arg(gone))).resources.isEmpty());
  EXPECT_TRUE(store().inUse().isEmpty());
}

TEST_F(MitmStoreTest, TheSweepKeepsWhatModulesReferToOrWritersUse) {
  const QByteArray body = "shared()";
  const QString url = serve("/s.js", body);
  const MitmModule one = await(store().create(kScript.arg(url)));
  const MitmModule two = await(store().create(kScript.arg(url)));
  const QString shared = mitmResourceName(url, body);
  const QString modules = appPath().mitmModulesDirPath();
  writeFile(modules + u"/42.txt"_qs, "orphan");
  writeFile(modules + u"/42.txt.9876.tmp"_qs, "left by a crash");
  writeFile(modules + u'/' + one.fileName() + u".9876.tmp"_qs, "a stored module's");
  writeFile(resourcePath(u"unused.js"_qs), "x");
  QDir().mkpath(resourcePath(u"folder"_qs));
  await(store().clean());
  EXPECT_FALSE(QFileInfo::exists(modules + u"/42.txt"_qs));
  EXPECT_FALSE(QFileInfo::exists(modules + u"/42.txt.9876.tmp"_qs));
  EXPECT_TRUE(QFileInfo::exists(modules + u'/' + one.fileName() + u".9876.tmp"_qs));
  EXPECT_FALSE(QFileInfo::exists(resourcePath(u"unused.js"_qs)));
  EXPECT_TRUE(QFileInfo(resourcePath(u"folder"_qs)).isDir());  // folders are left alone
  EXPECT_TRUE(QFileInfo::exists(resourcePath(shared)));
  EXPECT_TRUE(QFileInfo::exists(modulePath(two)));

  // The shared file stays while either module refers to it.
  await(database->run([id = one.id](SqliteConnection& c) {
    c.run(QStringLiteral("DELETE FROM \"mitm_modules\" WHERE \"id\" = ?"), {sqlValue(id)});
  }));
  ASSERT_TRUE(ov::testing::turnLoopUntil([&] { return container->read(mitmModulesProvider)->size() == 1; }, 10000));
  await(store().clean());
  EXPECT_FALSE(QFileInfo::exists(modulePath(one)));
  EXPECT_TRUE(QFileInfo::exists(resourcePath(shared)));
}

TEST_F(MitmStoreTest, AttachmentsAreBoundedAndKeptAcrossSaves) {
  MitmModule m = await(store().create(u"[URL Rewrite]\n^https://a\\.test reject\n"_qs));
  EXPECT_EQ(failureText(store().attach(m, u"big.bin"_qs, QByteArray(MitmModulesAction::kMaxResourceBytes + 1, 'x'))),
            u"The file is larger than 16 MB"_qs);
  await(store().attach(m, u"data.json"_qs, "{\"ok\":true}"));
  const QString file = stored(m.id).resources.value(u"data.json"_qs);
  EXPECT_EQ(file, mitmResourceName(u"data.json"_qs, "{\"ok\":true}"));
  EXPECT_EQ(readFile(resourcePath(file)), QByteArray("{\"ok\":true}"));

  // The map-local line the exchange menu adds reads the attachment back.
  const QString text = *mitmAddLine(QString::fromUtf8(readFile(modulePath(m))), u"Map Local"_qs,
                                    mitmMapLocalLine(u"https://a.test/api"_qs, u"application/json"_qs,
                                                     u"data.json"_qs, 200));
  m = await(store().edit(stored(m.id), text));
  EXPECT_EQ(stored(m.id).resources.value(u"data.json"_qs), file);
  const auto content = await(container->future(mitmModuleContentProvider(m.id)));
  ASSERT_TRUE(content);
  ASSERT_EQ(content->mapLocal.size(), 1);
  EXPECT_TRUE(content->mapLocal[0].contains(file)) << content->mapLocal[0].toStdString();
  EXPECT_TRUE(store().inUse().isEmpty());
}

TEST_F(MitmStoreTest, ASaveWhoseModuleWasRemovedMeanwhileStoresNoRecord) {
  HoldingServer holding;
  const QString url = holding.url(u"/s.js"_qs);
  const MitmModule m = await(store().create(u"[URL Rewrite]\n^https://a\\.test reject\n"_qs));
  ov::testing::Outcome<MitmModule> outcome;
  auto editing = ov::testing::watch(store().edit(stored(m.id), kScript.arg(url)), &outcome);
  ASSERT_TRUE(holding.waitForRequest());
  await(database->run([id = m.id](SqliteConnection& c) {
    c.run(QStringLiteral("DELETE FROM \"mitm_modules\" WHERE \"id\" = ?"), {sqlValue(id)});
  }));
  ASSERT_TRUE(ov::testing::turnLoopUntil([&] { return container->read(mitmModulesProvider)->isEmpty(); }, 10000));
  holding.release("late()");
  ASSERT_TRUE(ov::testing::turnLoopUntil([&] { return outcome.done; }, 30000));
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.value->scripts, 0);  // the given record, unchanged
  EXPECT_TRUE(storedRows().isEmpty());
  // The sweep that follows the save removes what it wrote.
  ASSERT_TRUE(ov::testing::turnLoopUntil([&] { return !QFileInfo::exists(modulePath(m)); }, 10000));
  EXPECT_FALSE(QFileInfo::exists(resourcePath(mitmResourceName(url, "late()"))));
}

TEST_F(MitmStoreTest, ARestoredModuleIsCheckedAgainstItsFile) {
  const auto row = [](qint64 id, bool enabled, std::optional<bool> accepted, bool asks) {
    MitmModule m;
    m.id = id;
    m.name = u"m"_qs + QString::number(id);
    m.enabled = enabled;
    m.accepted = accepted;
    m.asksConsent = asks;
    m.order = id;
    m.lastUpdateTime = DateTime::now();
    return m;
  };
  // Restored enabled and asking nothing, but its file edits the DNS: it keeps its switch and
  // now asks, so it stays out of the core until answered.
  storeRow(row(1, true, std::nullopt, false));
  writeFile(modulePath(row(1, true, {}, false)), kNetwork.toUtf8());
  // Agreed to before: keeps running with the new flag.
  storeRow(row(2, true, true, false));
  writeFile(modulePath(row(2, true, {}, false)), kNetwork.toUtf8());
  // Its file is missing: counts as asking.
  storeRow(row(3, false, std::nullopt, false));
  // Asked before, now plain.
  storeRow(row(4, true, std::nullopt, true));
  writeFile(modulePath(row(4, true, {}, false)), "[MITM]\nhostname = p.test\n");
  // Stored by a reader that missed its script: counted again, kept out until answered.
  storeRow(row(5, true, std::nullopt, false));
  writeFile(modulePath(row(5, true, {}, false)), kScript.arg(u"https://s.test/a.js"_qs).toUtf8());
  // The same for a YAML override's script and a Quantumult X task.
  storeRow(row(6, true, std::nullopt, false));
  writeFile(modulePath(row(6, true, {}, false)), kStashScript.arg(u"https://s.test/a.js"_qs).toUtf8());
  storeRow(row(7, true, std::nullopt, false));
  writeFile(modulePath(row(7, true, {}, false)), kQxTask.arg(u"https://s.test/a.js"_qs).toUtf8());
  await(store().recheckConsent());
  EXPECT_EQ(consentOf(stored(1)), (Consent{true, std::nullopt, 0, true}));
  EXPECT_EQ(consentOf(stored(2)), (Consent{true, true, 0, true}));
  EXPECT_EQ(consentOf(stored(3)), (Consent{false, std::nullopt, 0, true}));
  EXPECT_EQ(consentOf(stored(4)), (Consent{true, std::nullopt, 0, false}));
  EXPECT_EQ(consentOf(stored(5)), (Consent{true, std::nullopt, 1, false}));
  EXPECT_EQ(consentOf(stored(6)), (Consent{true, std::nullopt, 1, false}));
  EXPECT_EQ(consentOf(stored(7)), (Consent{true, std::nullopt, 1, false}));
  // Of the switched-on modules only the agreed one and the plain one run.
  for (qint64 id : {1, 5, 6, 7}) EXPECT_FALSE(mitmModuleRuns(stored(id))) << id;
  EXPECT_TRUE(mitmModuleRuns(stored(2)));
  EXPECT_TRUE(mitmModuleRuns(stored(4)));
}

// No module reaches the core's configuration in this version: the modules that would run are
// known, but the enabled modules, their network edits, exits and takeover, and the setup
// state's module list stay empty, so the final configuration carries only the user's hosts.
TEST_F(MitmStoreTest, ModulesThatWouldRunReachNoConfiguration) {
  auto keep = container->listen(enabledMitmModulesProvider, [](const auto&, const auto&) {});
  const MitmModule net = await(store().create(
      u"#!name=Net\n[General]\ndns-server = %INSERT% 10.0.0.53\n[Host]\nh.test = 1.2.3.4\n"
      "[Rule]\nDOMAIN,x.test,Exit\n[MITM]\nhostname = n.test\n"_qs));
  const MitmModule plain = await(store().create(u"#!name=Plain\n[MITM]\nhostname = %INSERT% p.test\n"_qs));
  const MitmModule off = await(store().create(u"#!name=Off\n[MITM]\nhostname = off.test\n"_qs));
  MitmModule disabled = stored(off.id);
  disabled.enabled = false;
  store().putModule(disabled);
  // The network module waits for its answer and would not run yet.
  EXPECT_EQ(container->read(runningMitmModulesProvider).size(), 1);
  await(store().recordConsent(net.id, true, true));
  ASSERT_EQ(container->read(runningMitmModulesProvider).size(), 2);

  EXPECT_TRUE(await(container->future(enabledMitmModulesProvider)).isEmpty());
  EXPECT_EQ(await(container->future(mitmModuleNetworkProvider)), MitmNetwork::merge({}));
  EXPECT_TRUE(await(container->future(mitmModuleExitsProvider)).isEmpty());
  EXPECT_EQ(await(container->future(mitmTakeoverProvider)), MitmTakeover{});

  settle();
  const SetupState state = await(container->future(setupStateProvider(std::nullopt)));
  EXPECT_TRUE(state.mitmModules.isEmpty());
  MakeRealProfileState build;
  build.profilesPath = appPath().profilesPath();
  build.profileId = 7;
  build.rawConfig = Json::parse(R"({"rules": ["MATCH,DIRECT"]})");
  build.realPatchConfig.mitm.hostname = {u"u.test"_qs};
  build.exitTargets = {{u"Exit"_qs, u"DIRECT"_qs}};
  build.mitmModules = state.mitmModules;
  const Json out = loadPlainYaml(makeRealProfile(build).yaml);
  EXPECT_EQ(out["mitm"]["hostname"], Json::parse(R"(["u.test"])"));
  EXPECT_EQ(out["rules"], Json::parse(R"(["MATCH,DIRECT"])"));

  // The reader of the modules that would run still leaves out a file it cannot read, or one gone.
  EXPECT_EQ(await(readRunningMitmModuleSources(*database, appPath().mitmModulesDirPath())).size(), 2);
  writeFile(modulePath(plain), QByteArray(3 * kMitmModuleMaxChars + 1, '#'));
  EXPECT_EQ(await(readRunningMitmModuleSources(*database, appPath().mitmModulesDirPath())).size(), 1);
  QFile::remove(modulePath(plain));
  EXPECT_FALSE(await(container->future(mitmModuleContentProvider(plain.id))).has_value());
  EXPECT_EQ(await(readRunningMitmModuleSources(*database, appPath().mitmModulesDirPath())).size(), 1);
}

TEST(MitmChangeOverridesUser, OnlyReplacingChangesGoOverTheUsersValues) {
  ProfileOverrides overrides;
  overrides.dnsOverrideKeys = {DnsOverrideKey::nameserver, DnsOverrideKey::nameserverPolicy};
  overrides.dns.nameserverPolicy.insert(u"+.corp.test"_qs, u"10.0.0.1"_qs);
  overrides.tunOverrideKeys = {TunOverrideKey::routeExcludeAddress};
  const OrderedMap<QString, QString> hosts{{u"mine.test"_qs, u"1.1.1.1"_qs}};
  const MitmListEdit appends{false, {u"a"_qs}, {u"b"_qs}};
  const MitmListEdit replaces{true, {u"a"_qs}, {}};
  struct Case {
    MitmNetworkChange change;
    bool expected;
  };
  const Case cases[] = {
      {{MitmNetworkKey::nameserver, {}, {}, appends}, false},
      {{MitmNetworkKey::nameserver, {}, {}, replaces}, true},
      {{MitmNetworkKey::defaultNameserver, {}, {}, replaces}, false},  // not overridden by the profile
      {{MitmNetworkKey::nameserverPolicy, u"+.corp.test"_qs, {u"9.9.9.9"_qs}, {}}, true},
      {{MitmNetworkKey::nameserverPolicy, u"+.other.test"_qs, {u"9.9.9.9"_qs}, {}}, false},
      {{MitmNetworkKey::hosts, u"mine.test"_qs, {u"2.2.2.2"_qs}, {}}, true},
      {{MitmNetworkKey::hosts, u"new.test"_qs, {u"2.2.2.2"_qs}, {}}, false},
      {{MitmNetworkKey::routeAddress, {}, {u"10.0.0.0/8"_qs}, {}}, false},
      {{MitmNetworkKey::routeExcludeAddress, {}, {}, replaces}, true},
      {{MitmNetworkKey::routeExcludeAddress, {}, {}, appends}, false},
      {{MitmNetworkKey::bypassDomain, {}, {}, replaces}, true},
      {{MitmNetworkKey::bypassDomain, {}, {}, appends}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mitmChangeOverridesUser(c.change, hosts, overrides), c.expected) << static_cast<int>(c.change.key);
}

}  // namespace
}  // namespace ov::test
