// Applying profiles end to end: the setup action against the real HarbexCore.

#include "app/providers/actions/setup.h"

#include <gtest/gtest.h>

#include "app/common/file.h"
#include "app/common/path.h"
#include "app/orvane_api/api/system.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "tests/app/core/desktop/lifecycle_fixture.h"

namespace ov {
namespace {

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RecordingFeedback final : public RunFeedback {
 public:
  QString tipTitle() override { return QStringLiteral("Tip"); }
  void showErrorBanner(const QString& text) override { banners.append(text); }
  void showAlert(const QString& content, const QString&) override { banners.append(content); }
  void showFailures(const QList<UpdatingMessage>&) override {}
  QList<QString> banners;
};

const char* const kProfile = R"(proxies:
  - {name: hk, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}
proxy-groups:
  - {name: Auto, type: select, proxies: [hk]}
rules:
  - MATCH,Auto
)";

class SetupPipeline : public testing::LifecycleFixture {
 protected:
  // A short folder name: the pipe's socket path must stay within the system's limit.
  static void SetUpTestSuite() {
    QCoreApplication::setApplicationName(QStringLiteral("ovsetup"));
    LifecycleFixture::SetUpTestSuite();
  }

  void SetUp() override {
    LifecycleFixture::SetUp();
    auto starting = service->start();
    ASSERT_TRUE(settle(starting, 60000));
    ASSERT_EQ(outcomeOf(starting), CoreLifecycleOutcome::applied);
    controller = std::make_unique<CoreController>(*service);
    // "core.init" on the data folder; the geodata files are not needed here.
    QDir().mkpath(appPath().homeDirPath());
    InitParams init;
    init.homeDir = appPath().homeDirPath();
    init.version = 1;
    run(service->init(init));

    profile = Profile::normal(QStringLiteral("plain"));
    profile.id = 101;
    safeWriteAsString(appPath().getProfilePath(profile.id), QString::fromUtf8(kProfile));
    state.profileId = profile.id;
    state.profileType = ProfileType::file;

    ports = std::make_shared<SetupPorts>();
    ports->controller = controller.get();
    ports->profiles = [this] { return QList<Profile>{profile}; };
    ports->putProfile = [](const Profile&) {};
    ports->setupState = [this](std::optional<qint64> id) -> QCoro::Task<SetupState> {
      SetupState s = id ? state : SetupState{};
      co_return s;
    };
    ports->selectedMap = [] { return OrderedMap<QString, QString>{}; };
    ports->coreOptions = [] { return CoreOptions{}; };
    ports->authorizeCore = []() -> QCoro::Task<AuthorizeCode> { co_return AuthorizeCode::none; };
    ports->restartCore = []() -> QCoro::Task<bool> { co_return true; };
    ports->evaluateScript = [](QString script, QString config) { return evaluateScript(script, config); };
    ports->profilePath = [](qint64 id) { return appPath().getProfilePath(id); };
    ports->profilesPath = appPath().profilesPath();
    ports->configFilePath = appPath().configFilePath();
    ports->defaultUA = QStringLiteral("OV-test");
    ports->approvals = std::make_shared<ScriptApprovals>(home->path() + QStringLiteral("/approvals.json"));

    QList<StateOverride> overrides{setupPortsProvider.overrideWithValue(ports),
                                   coreHandlerProvider.overrideWithValue(std::shared_ptr<CoreHandlerInterface>(
                                       service.get(), [](CoreHandlerInterface*) {}))};
    globalState().setContainer(std::make_unique<ProviderContainer>(overrides));
    globalState().setFeedback(feedback);
    globalState().appliedConfigMd5.reset();
    globalState().appliedConfigCounts.reset();
    // Held as the app's screens hold them, so that they are not dropped between setups.
    keepProfileId = container().listen(currentProfileIdProvider, [](const auto&, const auto&) {});
    keepInit = container().listen(initProvider, [](const auto&, const auto&) {});
    container().notifier(initProvider).setValue(true);
    container().notifier(currentProfileIdProvider).setValue(profile.id);
  }

  void TearDown() override {
    keepProfileId.close();
    keepInit.close();
    globalState().setContainer(nullptr);
    LifecycleFixture::TearDown();
  }

  ProviderContainer& container() { return globalState().container(); }
  SetupAction& action() { return *container().read(setupActionProvider); }

  template <class T>
  T run(QCoro::Task<T> task) {
    testing::Outcome<T> outcome;
    auto watching = testing::watch(std::move(task), &outcome);
    EXPECT_TRUE(pumpUntil([&] { return outcome.done; }, 60000));
    testing::rethrowIfFailed(outcome);
    if constexpr (!std::is_void_v<T>) return *outcome.value;
  }

  QList<QString> coreGroups() {
    const ProxiesData data = run(service->getProxies());
    QList<QString> groups;
    for (const auto& [name, description] : data.proxies)
      if (description.value("type", Json()) == "Selector" && name != u"GLOBAL") groups.append(name);
    return groups;
  }

  void useScript(const QString& text, std::optional<QString> url = std::nullopt) {
    Script script = Script::create(QStringLiteral("reshape"), url);
    script.id = 55;
    safeWriteAsString(script.path(), text);
    state.script = script;
  }

  ProviderSubscription keepProfileId;
  ProviderSubscription keepInit;
  std::unique_ptr<CoreController> controller;
  std::shared_ptr<SetupPorts> ports;
  std::shared_ptr<RecordingFeedback> feedback = std::make_shared<RecordingFeedback>();
  Profile profile;
  SetupState state;
};

TEST_F(SetupPipeline, APlainProfileIsParsedByTheCoreAndAppliedOnce) {
  EXPECT_TRUE(run(action().applyProfile()));
  EXPECT_TRUE(feedback->banners.isEmpty()) << feedback->banners.join(u'\n').toStdString();
  ASSERT_TRUE(globalState().appliedConfigMd5);
  EXPECT_EQ(globalState().appliedConfigMd5->size(), 32);
  // The core's counts of the profile file plus the overlay's (which adds no rules).
  ASSERT_TRUE(globalState().appliedConfigCounts);
  EXPECT_EQ(globalState().appliedConfigCounts->rules, 1);
  EXPECT_GE(globalState().appliedConfigCounts->groups, 1);
  EXPECT_EQ(coreGroups(), QList<QString>{QStringLiteral("Auto")});
  // The core read the profile file itself: nothing was written for it.
  EXPECT_FALSE(QFile::exists(appPath().configFilePath()));
  EXPECT_TRUE(run(action().inputsApplied()));

  // The profile file changes: the core's digest changes, so does the setup's.
  const QString first = *globalState().appliedConfigMd5;
  safeWriteAsString(appPath().getProfilePath(profile.id),
                    QString::fromUtf8(kProfile).replace(QStringLiteral("Auto"), QStringLiteral("Main")));
  EXPECT_TRUE(run(action().applyProfile()));
  EXPECT_NE(*globalState().appliedConfigMd5, first);
  EXPECT_EQ(coreGroups(), QList<QString>{QStringLiteral("Main")});
}

TEST_F(SetupPipeline, WithoutAProfileTheInboundConfigurationIsWrittenAndShortCircuited) {
  container().notifier(currentProfileIdProvider).setValue(std::nullopt);
  EXPECT_TRUE(run(action().applyProfile()));
  const QString written = QString::fromUtf8(readFile(appPath().configFilePath()));
  EXPECT_TRUE(written.startsWith(QStringLiteral("mixed-port: 7890\n"))) << written.toStdString();
  EXPECT_EQ(globalState().appliedConfigCounts, kEmptyConfigCounts);
  // Nothing changed: no write and no core call, until forced.
  QFile::remove(appPath().configFilePath());
  EXPECT_TRUE(run(action().applyProfile()));
  EXPECT_FALSE(QFile::exists(appPath().configFilePath()));
  EXPECT_TRUE(run(action().applyProfile(true)));
  EXPECT_TRUE(QFile::exists(appPath().configFilePath()));
}

TEST_F(SetupPipeline, ARejectedConfigurationKeepsTheOldOneRunning) {
  EXPECT_TRUE(run(action().applyProfile()));
  ASSERT_EQ(coreGroups(), QList<QString>{QStringLiteral("Auto")});
  // A field-by-field profile with a rule the core refuses (a DSCP mark stops at 63).
  state.profileType = ProfileType::custom;
  ProxyGroup group;
  group.name = QStringLiteral("Custom");
  group.type = GroupType::Selector;
  group.proxies = QList<QString>{QStringLiteral("DIRECT")};
  state.proxyGroups = {group};
  state.rules = {Rule::parse(u"DSCP,64,Custom", 1), Rule::parse(u"MATCH,Custom", 2)};
  EXPECT_FALSE(run(action().applyProfile()));
  ASSERT_EQ(feedback->banners.size(), 1);
  EXPECT_FALSE(feedback->banners[0].isEmpty());
  EXPECT_EQ(globalState().appliedConfigCounts, kEmptyConfigCounts);
  EXPECT_FALSE(globalState().appliedConfigMd5);
  EXPECT_EQ(coreGroups(), QList<QString>{QStringLiteral("Auto")});
  // The next apply is not short-circuited: a valid rule set goes through.
  state.rules = {Rule::parse(u"MATCH,Custom", 2)};
  EXPECT_TRUE(run(action().applyProfile()));
  EXPECT_EQ(coreGroups(), QList<QString>{QStringLiteral("Custom")});
}

TEST_F(SetupPipeline, AFailedBuildWritesAndSendsNothing) {
  container().notifier(currentProfileIdProvider).setValue(std::nullopt);
  EXPECT_TRUE(run(action().applyProfile()));
  const QByteArray running = readFile(appPath().configFilePath());
  container().notifier(currentProfileIdProvider).setValue(profile.id);
  useScript(QStringLiteral("function main(c) { throw new Error('broken subscription'); }"));
  EXPECT_FALSE(run(action().applyProfile(true)));
  ASSERT_EQ(feedback->banners.size(), 1);
  EXPECT_TRUE(feedback->banners[0].contains(QStringLiteral("broken subscription")))
      << feedback->banners[0].toStdString();
  EXPECT_EQ(readFile(appPath().configFilePath()), running);
  EXPECT_TRUE(coreGroups().isEmpty());  // still the configuration without a profile
  // A script that answers no configuration object is refused the same way.
  useScript(QStringLiteral("function main(c) { return [1, 2]; }"));
  EXPECT_FALSE(run(action().applyProfile(true)));
  EXPECT_EQ(feedback->banners.last(), QStringLiteral("script did not return a configuration object"));
}

TEST_F(SetupPipeline, ScriptsRunInTheSandboxAndAChangedRemoteScriptWaitsForTheUser) {
  const QString adds =
      QStringLiteral("function main(c) { c['proxy-groups'].push({name: 'Extra', type: 'select', proxies: ['hk']});"
                     " c.seen = typeof c['proxy-providers']; return c; }");
  useScript(adds, QStringLiteral("https://scripts.example/s.js"));
  EXPECT_TRUE(run(action().applyProfile()));
  EXPECT_EQ(coreGroups(), (QList<QString>{QStringLiteral("Auto"), QStringLiteral("Extra")}));
  EXPECT_TRUE(readFile(appPath().configFilePath()).contains("seen: \"object\""));

  // The remote script changed: not applied until the user accepts this content.
  const QString changed = QString(adds).replace(QStringLiteral("Extra"), QStringLiteral("Other"));
  safeWriteAsString(state.script->path(), changed);
  EXPECT_FALSE(run(action().applyProfile()));
  ASSERT_FALSE(feedback->banners.isEmpty());
  EXPECT_TRUE(feedback->banners.last().contains(QStringLiteral("changed since it was accepted")));
  EXPECT_EQ(coreGroups(), (QList<QString>{QStringLiteral("Auto"), QStringLiteral("Extra")}));
  ports->approvals->accept(state.script->id, toMd5(changed));
  EXPECT_TRUE(run(action().applyProfile()));
  EXPECT_EQ(coreGroups(), (QList<QString>{QStringLiteral("Auto"), QStringLiteral("Other")}));
}

TEST_F(SetupPipeline, TheEffectivePatchClosesWhatSafeModeAndAnEmptySecretClose) {
  PatchClashConfig patch;
  patch.tun.enable = true;
  patch.externalController = ExternalControllerStatus::open;
  patch.secret = QString();
  container().notifier(authorizedTunEnableProvider).setValue(TunAuthorizationState::authorized);
  PatchClashConfig effective = action()._effectivePatchConfig(patch);
  EXPECT_TRUE(effective.tun.enable);
  EXPECT_EQ(effective.externalController, ExternalControllerStatus::close);
  patch.secret = QStringLiteral("s");
  EXPECT_EQ(action()._effectivePatchConfig(patch).externalController, ExternalControllerStatus::open);
  container().notifier(authorizedTunEnableProvider).setValue(TunAuthorizationState::none);
  EXPECT_FALSE(action()._effectivePatchConfig(patch).tun.enable);
}

}  // namespace
}  // namespace ov
