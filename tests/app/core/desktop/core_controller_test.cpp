// The controller's composite operations against the real HarbexCore, started directly; the calls
// go through a handler that notes what is sent, so the files they pass can be looked at after.

#include <QProcess>
#include <QSaveFile>

#include "app/common/file.h"
#include "app/common/future.h"
#include "app/common/path.h"
#include "app/common/yaml_reader.h"
#include "lifecycle_fixture.h"
#include "platform/age/age_file.h"

namespace ov::testing {
namespace {

// A call as the controller asked for it, with its arguments copied before the client consumes
// them.
struct SentCall {
  CoreMethod method;
  Json arguments;
};

// Sends through the service's RPC client, noting each call.
class NotingHandler final : public CoreHandlerInterface {
 public:
  // Only a reference is kept, so the client must outlive the handler.
  explicit NotingHandler(CoreRpcClient& client) : _client(client) {}
  QList<SentCall> sent;
  // Returns the path of the first noted call of that method, and an empty string when there is
  // none or it has no path. Tests that repeat an operation clear sent first, or they would read
  // the earlier round's file.
  QString pathOf(CoreMethod method) const {
    for (const SentCall& call : sent)
      if (call.method == method) return fromUtf8(call.arguments.value("path", std::string()));
    return {};
  }

 protected:
  QCoro::Task<std::any> _call(CoreMethod method, Json arguments, std::optional<CoreResultModel> model,
                              std::optional<std::chrono::milliseconds> timeout) override {
    // Noted before the call is made, so a call that fails is in the list as well. This has to
    // copy, because the arguments are moved away next.
    sent.append({method, arguments});
    auto invoking = _client.invoke(method, {std::move(arguments), std::move(model), timeout});
    std::any result = co_await invoking;
    co_return result;
  }

 private:
  CoreRpcClient& _client;
};

// One proxy, one group and two rules, the counts the profile base test expects. The group lists a
// before DIRECT, which differs from the order by name, so the sorting test can tell the two apart.
const char kProfile[] = R"(mixed-port: 0
mode: rule
proxies:
  - {name: a, type: socks5, server: 127.0.0.1, port: 1080}
proxy-groups:
  - {name: G, type: select, proxies: [a, DIRECT]}
rules:
  - DOMAIN-SUFFIX,example.com,a
  - MATCH,G
)";

// QSaveFile replaces the target only on commit, so a failed write leaves the earlier file in
// place. A failing ASSERT here returns from this helper only; the calling test is marked failed
// but goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  ASSERT_TRUE(file.commit());
}

// An unreadable or absent file reads the same as an empty one, so tests that care about absence
// ask QFileInfo instead.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts the noting handler between the controller and the service's client, so a test can check
// both the answer and the calls that led to it.
class Controller : public LifecycleFixture {
 protected:
  void SetUp() override {
    LifecycleFixture::SetUp();
    noting = std::make_unique<NotingHandler>(service->rpcClient());
    controller = std::make_unique<CoreController>(*noting, CoreController::Settings{assets.path()});
  }

  // The ASSERTs end only this helper, so a test whose core did not start still runs on and fails
  // further down.
  void startCore() {
    auto start = service->start();
    ASSERT_TRUE(settle(start));
    ASSERT_EQ(outcomeOf(start), CoreLifecycleOutcome::applied);
  }

  // Pumps until the task has ended, because the answers come from another process. As it waits
  // inside the call, temporaries in the argument expression live as long as the task needs them.
  // If the pump gives up, the failure is recorded and the unfinished outcome is returned.
  template <class T>
  Outcome<T> run(QCoro::Task<T> task) {
    Outcome<T> outcome;
    watch(std::move(task), &outcome);
    EXPECT_TRUE(pumpUntil([&] { return outcome.done; }));
    return outcome;
  }

  QTemporaryDir assets;
  std::unique_ptr<NotingHandler> noting;
  // Declared last and so destroyed first, before the handler and the assets folder it was set up
  // with.
  std::unique_ptr<CoreController> controller;
};

// A failure reported by the core becomes its code, a bar and its message. The set-up test relies
// on that bar to tell a core failure from one raised elsewhere.
QString errorText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const CoreMethodException& x) {
    return x.code() + u'|' + x.message();
  } catch (const std::exception& x) {
    return QString::fromUtf8(x.what());
  }
}

TEST_F(Controller, InitCopiesOnlyMissingGeodataBeforeTheCoreIsTold) {
  const QString homeDir = appPath().homeDirPath();
  // Removed so that init has to create the folder itself and finds none of the four files in
  // place.
  QDir(homeDir).removeRecursively();
  startCore();
  const QStringList names{u"GEOIP.metadb"_qs, u"GEOIP.dat"_qs, u"GEOSITE.dat"_qs, u"ASN.mmdb"_qs};

  // An asset missing: nothing is sent to the core, and the failure is logged and raised.
  for (const QString& name : names)
    if (name != u"GEOSITE.dat"_qs) writeFile(assets.path() + u'/' + name, "asset " + name.toUtf8());
  {
    LogLines log;
    // GEOSITE.dat is the one asset left out. It is required, whereas a missing ASN.mmdb alone is
    // tolerated, as the next test shows.
    Outcome<void> failed = run(controller->init(42));
    ASSERT_TRUE(failed.error);
    EXPECT_TRUE(log.has(u"Failed to initialize geo data: "_qs));
    EXPECT_TRUE(noting->sent.isEmpty());
    EXPECT_TRUE(QFileInfo(homeDir).isDir()) << "the home folder is made with its parents";
    EXPECT_FALSE(QFileInfo::exists(homeDir + u"/GEOSITE.dat"_qs));
    // Copies go through a .part name, and none may be left for the file that failed.
    EXPECT_FALSE(QFileInfo::exists(homeDir + u"/GEOSITE.dat.part"_qs));
  }

  // With GEOSITE.dat of the user's own, the other three are copied and it is left alone.
  writeFile(assets.path() + u"/ASN.mmdb"_qs, "asset ASN.mmdb");
  // The assets folder still has no GEOSITE.dat. That init now succeeds shows that an asset is
  // needed only when the home folder lacks the file.
  writeFile(homeDir + u"/GEOSITE.dat"_qs, "the user's own");
  // The failed init may already have copied these two, so they are removed to make the second init
  // bring them.
  QFile::remove(homeDir + u"/GEOIP.metadb"_qs);
  QFile::remove(homeDir + u"/GEOIP.dat"_qs);
  Outcome<void> done = run(controller->init(42));
  ASSERT_FALSE(done.error) << errorText(done.error).toStdString();
  for (const QString& name : names)
    EXPECT_EQ(readFile(homeDir + u'/' + name), name == u"GEOSITE.dat"_qs ? "the user's own" : "asset " + name.toUtf8())
        << name.toStdString();
  // Exactly one call over both inits: the failed one sent nothing, and the second told the core
  // once, after its copies.
  ASSERT_EQ(noting->sent.size(), 1);
  EXPECT_EQ(noting->sent[0].method, CoreMethod::coreInit);
  EXPECT_EQ(noting->sent[0].arguments, (Json{{"home-dir", toUtf8(homeDir)}, {"version", 42}}));
  // Asks the core itself, so the init is known to have taken effect and not merely to have been
  // sent.
  EXPECT_EQ(run(service->isInit()).value, true);
}

TEST_F(Controller, InitWithoutBundledAsnDataCopiesTheRestAndSaysSo) {
  const QString homeDir = appPath().homeDirPath();
  QDir(homeDir).removeRecursively();
  startCore();
  for (const QString& name : {u"GEOIP.metadb"_qs, u"GEOIP.dat"_qs, u"GEOSITE.dat"_qs})
    writeFile(assets.path() + u'/' + name, "asset " + name.toUtf8());
  LogLines log;
  Outcome<void> done = run(controller->init(42));
  // Unlike the missing GEOSITE.dat above, missing ASN data is no failure: the other three are
  // copied, a line is logged and the core is still told.
  ASSERT_FALSE(done.error) << errorText(done.error).toStdString();
  EXPECT_TRUE(log.has(u"No ASN data is bundled"_qs));
  EXPECT_EQ(readFile(homeDir + u"/GEOSITE.dat"_qs), "asset GEOSITE.dat");
  EXPECT_FALSE(QFileInfo::exists(homeDir + u"/ASN.mmdb"_qs));
  ASSERT_EQ(noting->sent.size(), 1);
}

TEST_F(Controller, InitWithoutBundledGeodataCopiesNothingAndTellsTheCore) {
  const QString homeDir = appPath().homeDirPath();
  QDir(homeDir).removeRecursively();
  startCore();
  // The assets folder itself does not exist. That counts as nothing bundled, which is accepted,
  // and is not treated like a folder with a required file missing.
  CoreController bare(*noting, CoreController::Settings{assets.path() + u"/absent"_qs});
  LogLines log;
  Outcome<void> done = run(bare.init(7));
  ASSERT_FALSE(done.error) << errorText(done.error).toStdString();
  EXPECT_TRUE(log.has(u"No geodata is bundled"_qs));
  EXPECT_FALSE(QFileInfo::exists(homeDir + u"/GEOIP.metadb"_qs));
  ASSERT_EQ(noting->sent.size(), 1);
  EXPECT_EQ(noting->sent[0].method, CoreMethod::coreInit);
}

TEST_F(Controller, ReadsStoredProfilesThroughTheCore) {
  startCore();
  const QString path = appPath().getProfilePath(7);
  // Appends a second list under the key "rule", so the file holds both "rules" with two entries
  // and "rule" with one.
  writeFile(path, QByteArray(kProfile) + "rule:\n  - MATCH,DIRECT\n");

  Outcome<CoreJsonMap> config = run(controller->readConfig(7));
  ASSERT_FALSE(config.error) << errorText(config.error).toStdString();
  EXPECT_EQ(noting->pathOf(CoreMethod::configRead), path);
  EXPECT_FALSE(config.value->contains(u"rule"_qs));
  // The value of "rule" replaces that of "rules" here: the two rules of kProfile are gone and only
  // MATCH,DIRECT is left.
  EXPECT_EQ(config.value->value(u"rules"_qs), Json::array({"MATCH,DIRECT"})) << "\"rule\" moves to \"rules\"";
  EXPECT_EQ(config.value->value(u"mode"_qs), Json("rule"));

  Outcome<std::pair<ProfileBase, QString>> base = run(controller->getProfileBase(7));
  ASSERT_FALSE(base.error) << errorText(base.error).toStdString();
  EXPECT_EQ(base.value->second, path);
  EXPECT_FALSE(base.value->first.config.contains(u"rule"_qs));
  EXPECT_TRUE(base.value->first.config.contains(u"proxy-groups"_qs));
  // The base is made from the same file but keeps the "rules" list: DOMAIN-SUFFIX and MATCH,G make
  // 2 rules, of which one is a MATCH. The "rule" list is dropped, not merged.
  EXPECT_EQ(base.value->first.matchRules, QList<QString>{u"MATCH,G"_qs});
  EXPECT_EQ(base.value->first.proxies, 1);
  EXPECT_EQ(base.value->first.rules, 2);
  EXPECT_EQ(base.value->first.digest.size(), 64);

  Outcome<CoreJsonMap> missing = run(controller->readConfig(8));
  EXPECT_TRUE(missing.error) << "a profile that is not stored fails the read";

  // The match target: the last MATCH rule's, none without one, a failure for no file.
  writeFile(appPath().getProfilePath(9), "mode: rule\nrules:\n  - DOMAIN,a.example,DIRECT\n");
  struct TargetCase {
    qint64 profileId;
    std::optional<QString> target;
    bool fails;
  };
  // Profile 7 gives G, from "rules", although its "rule" list ends in DIRECT. Profile 9 has rules
  // but no MATCH, which is a successful answer without a target, unlike profile 8, which was never
  // written and fails.
  const TargetCase targets[] = {{7, u"G"_qs, false}, {9, std::nullopt, false}, {8, std::nullopt, true}};
  for (const TargetCase& c : targets) {
    Outcome<std::optional<QString>> target = run(controller->getProfileMatchTarget(c.profileId));
    EXPECT_EQ(static_cast<bool>(target.error), c.fails) << c.profileId;
    // The value may be read only when the run did not fail.
    if (!c.fails) { EXPECT_EQ(*target.value, c.target) << c.profileId; }
  }
}

TEST_F(Controller, ListsTheCoresGroupsSortedAsAsked) {
  startCore();
  const QString path = appPath().getProfilePath(31);
  writeFile(path, kProfile);
  const CoreOptions options{u"http://127.0.0.1:9/"_qs, false, 500, false};
  // The core knows the profile's groups only once it has been set up with it, so this must come
  // before the listing.
  ASSERT_FALSE(run(controller->setupConfig(SetupParams{SetupBase{path, QString()}, {}, options})).error);
  struct SortCase {
    ProxiesSortType sort;
    QList<QString> members;
  };
  // Unsorted keeps the profile's order, a then DIRECT. By name DIRECT comes first, as capitals
  // precede small letters; ignoring case would give the first order again.
  const SortCase sorts[] = {{ProxiesSortType::none, {u"a"_qs, u"DIRECT"_qs}}, {ProxiesSortType::name, {u"DIRECT"_qs, u"a"_qs}}};
  for (const SortCase& c : sorts) {
    Outcome<QList<Group>> groups = run(controller->getProxiesGroups(u"http://127.0.0.1:9/"_qs, {}, {}, c.sort));
    ASSERT_FALSE(groups.error) << errorText(groups.error).toStdString();
    const auto g = std::find_if(groups.value->begin(), groups.value->end(), [](const Group& x) { return x.name == u"G"_qs; });
    // Checked before the iterator is read: the core may list groups besides G, or lack it if the
    // set-up went wrong.
    ASSERT_NE(g, groups.value->end());
    QList<QString> names;
    for (const Proxy& p : g->all) names << p.name;
    EXPECT_EQ(names, c.members) << static_cast<int>(c.sort);
  }
}

TEST_F(Controller, ValidatesProfilesAndDataAndLeavesNoFileBehind) {
  startCore();
  // Data: a temporary file is validated and then deleted, whatever the answer.
  struct DataCase {
    QByteArray bytes;
    bool valid;
  };
  // The second is well-formed YAML with a mode the core does not accept, the third does not parse
  // at all. Both must end as an answer with a message, not as a raised error.
  const DataCase data[] = {{kProfile, true}, {"mode: sideways\n", false}, {"proxies: [\n", false}};
  for (const DataCase& c : data) {
    // pathOf returns the first match, so without clearing, the later rounds would check the first
    // round's temporary file again.
    noting->sent.clear();
    Outcome<std::optional<QString>> result = run(controller->validateConfigWithData(c.bytes));
    ASSERT_FALSE(result.error) << errorText(result.error).toStdString();
    // An empty optional means valid; otherwise it holds the message saying what is wrong.
    EXPECT_EQ(!result.value->has_value(), c.valid) << c.bytes.constData();
    if (!c.valid) { EXPECT_FALSE((*result.value)->isEmpty()); }
    const QString temp = noting->pathOf(CoreMethod::configValidate);
    ASSERT_FALSE(temp.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(temp)) << "the temporary file is deleted";
  }

  // A stored profile: valid as it is; an invalid one keeps its text when the core converts nothing.
  const QString good = appPath().getProfilePath(11);
  writeFile(good, kProfile);
  // The second argument is the age key, empty here because the profile is stored in plain text.
  Outcome<std::optional<QString>> valid = run(controller->validateProfile(good, QString()));
  ASSERT_FALSE(valid.error) << errorText(valid.error).toStdString();
  EXPECT_EQ(*valid.value, std::nullopt);
  const QString bad = appPath().getProfilePath(12);
  writeFile(bad, "mode: sideways\n");
  Outcome<std::optional<QString>> invalid = run(controller->validateProfile(bad, QString()));
  ASSERT_FALSE(invalid.error) << errorText(invalid.error).toStdString();
  ASSERT_TRUE(invalid.value->has_value());
  EXPECT_TRUE((*invalid.value)->contains(u"mode"_qs)) << (*invalid.value)->toStdString();
  EXPECT_EQ(readFile(bad), "mode: sideways\n");

  // An age-encrypted profile: without a key it is refused before any call; with one, whatever the
  // core answers, the stored file stays as it was and no decrypted copy is left.
  const QString sealed = appPath().getProfilePath(13);
  const QByteArray armour = "-----BEGIN AGE ENCRYPTED FILE-----\nYWdlLWVuY3J5cHRpb24ub3JnL3Yx\n-----END AGE ENCRYPTED FILE-----\n";
  writeFile(sealed, armour);
  noting->sent.clear();
  Outcome<std::optional<QString>> keyless = run(controller->validateProfile(sealed, QString()));
  EXPECT_THROW(std::rethrow_exception(keyless.error), AgeSecretKeyRequiredException);
  // The encryption is noticed before anything is sent, so the core never sees a profile that
  // cannot be opened.
  EXPECT_TRUE(noting->sent.isEmpty());
  Outcome<std::optional<QString>> keyed =
      run(controller->validateProfile(sealed, u"AGE-SECRET-KEY-1QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ"_qs));
  ASSERT_FALSE(noting->sent.isEmpty());
  // With a key, decrypting comes first and is given the stored path itself; validation may only
  // work on a copy.
  EXPECT_EQ(noting->sent[0].method, CoreMethod::configDecrypt);
  EXPECT_EQ(noting->pathOf(CoreMethod::configDecrypt), sealed);
  EXPECT_TRUE(keyed.error) << "a damaged file and a malformed key are refused";
  EXPECT_EQ(readFile(sealed), armour);
  // Holds whether or not validation was reached: if it was, its file must be a copy other than the
  // stored one, and already deleted.
  for (const SentCall& call : noting->sent)
    if (call.method == CoreMethod::configValidate) {
      EXPECT_FALSE(QFileInfo::exists(fromUtf8(call.arguments.value("path", std::string()))));
      EXPECT_NE(fromUtf8(call.arguments.value("path", std::string())), sealed);
    }
}

TEST_F(Controller, ListsAProfilesOutboundsAndBuildsItUnderAnOverlay) {
  startCore();
  // Tells the core its home folder through the handler directly, which skips the geodata copying
  // of the controller's own init.
  ASSERT_FALSE(run(noting->init(InitParams{appPath().homeDirPath(), 1})).error);
  const QString path = appPath().getProfilePath(21);
  writeFile(path, QByteArray(kProfile) +
                      "proxy-providers:\n  feed: {type: file, path: ./feed.yaml}\n"
                      "sub-rules:\n  inner:\n    - MATCH,DIRECT\n");

  // Outbounds: what the profile routes to, as the file holds it, and nothing else.
  Outcome<CoreJsonMap> outbounds = run(controller->getProfileOutbounds(21));
  ASSERT_FALSE(outbounds.error) << errorText(outbounds.error).toStdString();
  EXPECT_EQ(noting->pathOf(CoreMethod::profileOutbounds), path);
  // The order counts as well as the names. mode and mixed-port are in the file but must not
  // appear, as they route nothing.
  EXPECT_EQ(outbounds.value->keys(),
            (QList<QString>{u"proxies"_qs, u"proxy-groups"_qs, u"rules"_qs, u"proxy-providers"_qs, u"sub-rules"_qs}));
  EXPECT_EQ(outbounds.value->value(u"proxies"_qs)[0]["name"], "a");
  EXPECT_EQ(outbounds.value->value(u"rules"_qs), Json::array({"DOMAIN-SUFFIX,example.com,a", "MATCH,G"}));
  EXPECT_TRUE(outbounds.value->value(u"proxy-providers"_qs).contains("feed"));
  // Valid YAML, but a single string where a mapping is needed.
  writeFile(appPath().getProfilePath(22), "just a line\n");
  EXPECT_TRUE(run(controller->getProfileOutbounds(22)).error) << "a file that is no mapping";
  EXPECT_TRUE(run(controller->getProfileOutbounds(23)).error) << "no file";

  // Built: the overlay over the profile as a set-up lays it, read back with every value's type.
  // Read and deleted as the program's client does; that client takes files from its spill folder only.
  const QString spillFolder = coreSpillFolder();
  QList<QString> spills;
  // Notes the path, reads the text and removes the file, which is what leaves the spill folder
  // empty below. It captures spills by reference, which holds because run returns only after the
  // build has ended.
  auto readSpilled = [&spills](QString spill) -> QCoro::Task<QString> {
    spills.append(spill);
    QFile file(spill);
    const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    file.remove();
    co_return text;
  };
  // The quoted '123' and 'true' test that types survive the round trip: written back without
  // quotes they would be read as a number and a boolean.
  const QString overlay = u"mode: global\nsecret: '123'\nx-label: 'true'\nrules:\n  - DOMAIN,x.test,DIRECT\n"_qs;
  Outcome<QString> built = run(controller->buildProfile(SetupBase{path, overlay}, readSpilled));
  ASSERT_FALSE(built.error) << errorText(built.error).toStdString();
  const QByteArray text = built.value->toUtf8();
  // The view points into text, which must stay alive and unchanged while it is parsed.
  const Json document = loadPlainYamlUtf8(std::string_view(text.constData(), size_t(text.size())));
  EXPECT_EQ(document["mode"], "global");
  EXPECT_EQ(document["secret"], "123");
  EXPECT_EQ(document["x-label"], "true");
  EXPECT_EQ(document["mixed-port"], 0);
  // The overlay's rule is put ahead of the profile's two and does not replace them; rules match
  // from the top, so it takes precedence. A plain value such as mode is replaced.
  EXPECT_EQ(document["rules"], Json::array({"DOMAIN,x.test,DIRECT", "DOMAIN-SUFFIX,example.com,a", "MATCH,G"}));
  EXPECT_EQ(document["proxies"][0]["port"], 1080);
  EXPECT_EQ(document["proxy-groups"][0]["proxies"], Json::array({"a", "DIRECT"}));
  ASSERT_EQ(spills.size(), 1);
  EXPECT_EQ(QFileInfo(spills[0]).absolutePath(), spillFolder);
  // The one spilled file was deleted by the reader, and the build left no other behind.
  EXPECT_TRUE(QDir(spillFolder).isEmpty(QDir::Files));

  // An overlay the core refuses builds nothing and leaves no file.
  Outcome<QString> refused = run(controller->buildProfile(SetupBase{path, u"mode: sideways\n"_qs}, readSpilled));
  EXPECT_TRUE(refused.error);
  EXPECT_TRUE(QDir(spillFolder).isEmpty(QDir::Files));
}

// Two identities made by age-keygen, kept as test fixtures.
constexpr char kAgeKey[] = "AGE-SECRET-KEY-1J95PG9QQ8DGKV4Q5HZU0LNEFWSEEEX2NHXZ9YQ8KEPXJ5T795HVS268K5R";
// Well-formed but not the identity that sealed() encrypts for, so decrypting with it has to fail.
constexpr char kOtherAgeKey[] = "AGE-SECRET-KEY-1R0J85GGZQP76DTQ9DAA3MVFFYXD9QC8CN7R9MVYFVS5S3VU2TAJSQRGUE3";

// Encrypts for the recipient that belongs to kAgeKey. Age uses fresh random keys, so sealing the
// same text twice gives different bytes; tests keep the sealed bytes to compare with and do not
// seal again.
QByteArray sealed(const QByteArray& plain) {
  const std::string file = ovage::encrypt(plain.toStdString(), ovage::Identity::parse(kAgeKey).recipientKey(), true);
  return QByteArray::fromStdString(file);
}

// The stored file opened by Debian's age tool with the fixture's key; empty when it refuses.
QByteArray openedByTheAgeTool(const QString& path, const QString& folder) {
  // The key goes into a file because the tool's -i option reads identities from one. The folder
  // should be a scratch folder, apart from the profiles.
  const QString keyFile = folder + u"/age-key.txt"_qs;
  writeFile(keyFile, QByteArray(kAgeKey) + '\n');
  QProcess tool;
  tool.start(u"age"_qs, {u"-d"_qs, u"-i"_qs, keyFile, path});
  // Also false when the tool could not be started. The kill and second wait end a tool that hangs,
  // so the QProcess is not destroyed while it runs. The empty result then fails the caller's check
  // of the text.
  if (!tool.waitForFinished(120000)) {
    tool.kill();
    tool.waitForFinished();
    return {};
  }
  return tool.exitCode() == 0 ? tool.readAllStandardOutput() : QByteArray();
}

TEST_F(Controller, AnEncryptedProfileConvertedOnValidationIsSealedAgainForItsIdentity) {
  startCore();
  const QByteArray links = "trojan://pw@127.0.0.1:443#one\nss://YWVzLTEyOC1nY206cHc@127.0.0.1:8388#two\n";
  // fails means that the controller raises an error, valid that it answers without a message, and
  // rewritten that the stored bytes change. When fails is set, valid is not looked at.
  struct Case {
    const char* name;
    QByteArray plain;
    const char* key;
    bool fails, valid, rewritten;
  };
  const Case cases[] = {
      {"share links: converted, sealed again", links, kAgeKey, false, true, true},
      {"valid as it is: left as stored", kProfile, kAgeKey, false, true, false},
      {"nothing to convert: the error, the file as stored", "mode: sideways\n", kAgeKey, false, false, false},
      {"another identity opens nothing: the file as stored", links, kOtherAgeKey, true, false, false},
  };
  QTemporaryDir scratch;
  qint64 id = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new id for each case, from 30 up, so no case finds the file of another.
    const QString stored = appPath().getProfilePath(id++);
    const QByteArray before = sealed(c.plain);
    writeFile(stored, before);
    noting->sent.clear();
    Outcome<std::optional<QString>> result = run(controller->validateProfile(stored, QString::fromLatin1(c.key)));
    // With fails set, the mismatch to report is a missing error, so the text is built only when
    // there is one to rethrow.
    EXPECT_EQ(bool(result.error), c.fails) << (result.error ? errorText(result.error).toStdString() : "");
    if (!c.fails) {
      EXPECT_EQ(!result.value->has_value(), c.valid);
    }
    const QByteArray after = readFile(stored);
    if (!c.rewritten) {
      EXPECT_EQ(after, before);
    } else {
      // Changed bytes alone would also fit a plain-text file, so the next check asks that the
      // result is still encrypted.
      EXPECT_NE(after, before);
      EXPECT_TRUE(isAgeEncrypted(stored));
      // Opened by a separate tool, so a mistake shared by the program's own sealing and opening
      // would still show.
      const QByteArray opened = openedByTheAgeTool(stored, scratch.path());
      EXPECT_TRUE(opened.startsWith("proxies:")) << opened.constData();
      EXPECT_TRUE(opened.contains("one") && opened.contains("two")) << opened.constData();
      // Both links became entries of a proxies list under their names, and no link text is left.
      EXPECT_FALSE(opened.contains("trojan://")) << opened.constData();
      // Validated again, the converted profile is valid as stored and stays as it is.
      Outcome<std::optional<QString>> again = run(controller->validateProfile(stored, QString::fromLatin1(kAgeKey)));
      ASSERT_FALSE(again.error) << errorText(again.error).toStdString();
      EXPECT_EQ(*again.value, std::nullopt);
      // Sealing again would change the bytes even for the same text, so equality shows that
      // nothing was written the second time.
      EXPECT_EQ(readFile(stored), after);
    }
    // Nothing decrypted is left behind, and the stored file was never written in the clear.
    for (const SentCall& call : noting->sent) {
      const QString path = fromUtf8(call.arguments.value("path", std::string()));
      if (path != stored) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
      } else {
        EXPECT_EQ(call.method, CoreMethod::configDecrypt);
      }
    }
  }
}

TEST_F(Controller, EmptyInputsNeedNoCoreAndShareLinksGoBothWays) {
  // No core running: empty inputs answer at once, without a call.
  Outcome<CoreIssueMap> proxies = run(controller->validateProxies({}));
  Outcome<CoreIssueMap> filters = run(controller->validateFilters({}));
  Outcome<QList<QString>> encoded = run(controller->encodeShareLinks({}));
  Outcome<QList<QList<CoreJsonMap>>> decoded = run(controller->decodeShareLinks({}));
  // Four empty inputs without a running core: had one of them been sent, it would show as an error
  // here or as a call in sent.
  for (const std::exception_ptr& e : {proxies.error, filters.error, encoded.error, decoded.error}) EXPECT_FALSE(e);
  EXPECT_TRUE(proxies.value->isEmpty() && filters.value->isEmpty() && encoded.value->isEmpty() && decoded.value->isEmpty());
  EXPECT_TRUE(noting->sent.isEmpty());

  startCore();
  const Json proxy = {{"name", "home"}, {"type", "socks5"}, {"server", "127.0.0.1"}, {"port", 1080}};
  Outcome<QList<QString>> links = run(controller->encodeShareLinks({proxy}));
  ASSERT_FALSE(links.error) << errorText(links.error).toStdString();
  ASSERT_EQ(links.value->size(), 1);
  EXPECT_TRUE(links.value->first().startsWith(u"socks"_qs)) << links.value->first().toStdString();
  Outcome<QList<QList<CoreJsonMap>>> back = run(controller->decodeShareLinks({links.value->first(), u"not a link"_qs}));
  ASSERT_FALSE(back.error) << errorText(back.error).toStdString();
  // The line that is no link keeps its place as an empty list and does not fail the batch, so
  // result i belongs to line i.
  ASSERT_EQ(back.value->size(), 2) << "one entry per line";
  ASSERT_EQ(back.value->at(0).size(), 1);
  EXPECT_EQ(back.value->at(0)[0].value(u"server"_qs), Json("127.0.0.1"));
  // The port comes back as a number although a link carries it as text.
  EXPECT_EQ(back.value->at(0)[0].value(u"port"_qs), Json(1080));
  EXPECT_TRUE(back.value->at(1).isEmpty());
}

TEST_F(Controller, SetupRunsBesideAnotherTaskAndFailsWhenEitherFails) {
  startCore();
  const QString path = appPath().getProfilePath(21);
  writeFile(path, kProfile);
  const CoreOptions options{u"http://127.0.0.1:9/"_qs, false, 500, false};
  // The co_return makes this a coroutine, so its throw is kept in the task and comes out where the
  // task is awaited. Having no captures, it does not depend on the lambda object staying alive.
  auto task = [](bool fail) -> QCoro::Task<void> {
    if (fail) throw std::runtime_error("the other task failed");
    co_return;
  };

  Outcome<void> bothFine = run(controller->setupConfig(SetupParams{SetupBase{path, QString()}, {{u"G"_qs, u"DIRECT"_qs}}, options},
                                                       share(task(false))));
  ASSERT_FALSE(bothFine.error) << errorText(bothFine.error).toStdString();
  Outcome<ProxiesData> listed = run(service->getProxies());
  ASSERT_FALSE(listed.error) << errorText(listed.error).toStdString();
  ASSERT_NE(listed.value->proxies.find(u"G"_qs), nullptr);
  // The group lists a first, so DIRECT as the current member comes from the selection passed to
  // the set-up.
  EXPECT_EQ(listed.value->proxies.value(u"G"_qs).value("now", std::string()), "DIRECT") << "the selection was applied";

  // The set-up is the same valid one, so the error can only come from the other task and must
  // arrive with its text unchanged.
  Outcome<void> otherFailed =
      run(controller->setupConfig(SetupParams{SetupBase{path, QString()}, {}, options}, share(task(true))));
  EXPECT_EQ(errorText(otherFailed.error), u"the other task failed"_qs);
  // Now the other task succeeds and the set-up names a profile that this test never writes.
  Outcome<void> setupFailed = run(controller->setupConfig(
      SetupParams{SetupBase{appPath().getProfilePath(22), QString()}, {}, options}, share(task(false))));
  EXPECT_TRUE(setupFailed.error);
  EXPECT_TRUE(errorText(setupFailed.error).contains(u'|')) << "the core's failure: " << errorText(setupFailed.error).toStdString();
}

TEST(CoreServiceParts, LostSessionsBootDecisionsAndServiceChecks) {
  // With no error to quote the sentence ends in a full stop; with one, a colon and its text
  // follow.
  EXPECT_EQ(coreSessionLostMessage(nullptr), u"The core stopped unexpectedly."_qs);
  EXPECT_EQ(coreSessionLostMessage(std::make_exception_ptr(std::runtime_error("exit code 2"))),
            u"The core stopped unexpectedly: exit code 2"_qs);

  const BootDecision first = await(bootGuard().evaluate(Json::object()));
  // The decision does not depend on the profile passed in: with 3 given it equals the one without,
  // and its text shows a null profile.
  EXPECT_EQ(first, await(bootGuard().evaluate(Json{{"profile", 3}})));
  EXPECT_EQ(first.toString(), u"BootDecision(none, failures: 0, profile: null, confirmed: false, exit: -)"_qs);

  ServiceCheckItem item;
  item.chains = {u"a"_qs, u"b"_qs};
  item.delay = 0;
  item.checkedAt = 1700000000000;
  item.ip = u"1.2.3.4"_qs;
  item.hits = {RouteHit{u"h"_qs, u"a"_qs, u"x"_qs}};
  const ServiceCheck check = ServiceCheck::fromItem(ServiceProbeStatus::restricted, item);
  EXPECT_EQ(check.delay, std::nullopt) << "0 or less is no delay";
  EXPECT_EQ(check.region, std::nullopt);
  // Stored as milliseconds since the epoch and turned into a date and time without loss.
  EXPECT_EQ(check.checkedAt->toMSecsSinceEpoch(), 1700000000000);
  // The node is the first entry of the chains, a out of a and b.
  EXPECT_EQ(check.node(), u"a"_qs);
  EXPECT_EQ(check.toString(), u"ServiceCheck(restricted, delay: null, node: a, region: null, ip: 1.2.3.4)"_qs);
  // An item without a check time gives no time at all, not the start of the epoch.
  EXPECT_EQ(ServiceCheck::fromItem(ServiceProbeStatus::restricted, ServiceCheckItem{}).checkedAt, std::nullopt);
  ServiceCheck same = ServiceCheck::fromItem(ServiceProbeStatus::restricted, item);
  EXPECT_EQ(check, same);
  // Equal checks must hash alike, or a hashed container could hold the same check twice.
  EXPECT_EQ(qHash(check), qHash(same));
  same.hits.append(RouteHit{});
  // The hits take part in the comparison: one more, even a blank one, makes the checks differ.
  EXPECT_NE(check, same);
  // Swaps the chains in the item only, so the check built next has b first while the one made
  // earlier still has a.
  std::swap(item.chains[0], item.chains[1]);
  EXPECT_NE(check, ServiceCheck::fromItem(ServiceProbeStatus::restricted, item)) << "chains keep their order";
}

}  // namespace
}  // namespace ov::testing
