#pragma once

// The actions of the configuration assembly against the real HarbexCore over the real pipe:
// a state container whose core handler and lifecycle are the fixture's core service, the setup
// ports over one plain profile, and a feedback that records what the user would see.

#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include "app/common/file.h"
#include "app/common/path.h"
#include "app/orvane_api/api/system.h"
#include "app/providers/actions/core.h"
#include "app/providers/actions/setup.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "tests/app/core/desktop/lifecycle_fixture.h"

namespace ov::testing {

inline QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RecordingFeedback final : public RunFeedback {
 public:
  QString tipTitle() override { return QStringLiteral("Tip"); }
  void showErrorBanner(const QString& text) override { banners.append(text); }
  void showBanner(const QString& text) override { notices.append(text); }
  void showAlert(const QString& content, const QString&) override { banners.append(content); }
  void showFailures(const QList<UpdatingMessage>&) override {}
  QList<QString> banners;
  QList<QString> notices;  // information banners
};

inline const char* const kProfile = R"(proxies:
  - {name: hk, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}
proxy-groups:
  - {name: Auto, type: select, proxies: [hk]}
rules:
  - MATCH,Auto
)";

class AssemblyFixture : public LifecycleFixture {
 protected:
  // A short folder name: the pipe's socket path must stay within the system's limit.
  static void SetUpTestSuite() {
    QCoreApplication::setApplicationName(QStringLiteral("ovsetup"));
    LifecycleFixture::SetUpTestSuite();
  }

  void SetUp() override {
    LifecycleFixture::SetUp();
    controller = std::make_unique<CoreController>(*service);
    QDir().mkpath(appPath().homeDirPath());

    profile = fileProfile(101, QStringLiteral("plain"));
    safeWriteAsString(appPath().getProfilePath(profile.id), QString::fromUtf8(kProfile));
    state.profileId = profile.id;
    state.profileType = ProfileType::file;

    ports = std::make_shared<SetupPorts>();
    ports->controller = controller.get();
    ports->profiles = [this] { return QList<Profile>{profile}; };
    ports->putProfile = [this](const Profile& p) { profile = p; };
    ports->setupState = [this](std::optional<qint64> id) -> QCoro::Task<SetupState> {
      SetupState s = id ? state : SetupState{};
      co_return s;
    };
    ports->selectedMap = [] { return OrderedMap<QString, QString>{}; };
    ports->coreOptions = [] { return CoreOptions{}; };
    ports->authorizeCore = [this]() -> QCoro::Task<AuthorizeCode> {
      ++authorizations;
      co_return authorizeAnswer;
    };
    ports->updateGroups = [this]() -> QCoro::Task<void> {
      ++groupRefreshes;
      co_return;
    };
    ports->evaluateScript = [](QString script, QString config) { return evaluateScript(script, config); };
    ports->profilePath = [](qint64 id) { return appPath().getProfilePath(id); };
    ports->profilesPath = appPath().profilesPath();
    ports->configFilePath = appPath().configFilePath();
    ports->defaultUA = QStringLiteral("OV-test");
    ports->approvals = std::make_shared<ScriptApprovals>(home->path() + QStringLiteral("/approvals.json"));

    QList<StateOverride> overrides{
        setupPortsProvider.overrideWithValue(ports),
        coreHandlerProvider.overrideWithValue(
            std::shared_ptr<CoreHandlerInterface>(service.get(), [](CoreHandlerInterface*) {})),
        coreLifecycleProvider.overrideWithValue(std::shared_ptr<DesktopCoreLifecycleController>(
            &service->lifecycle(), [](DesktopCoreLifecycleController*) {})),
        externalProvidersFetchProvider.overrideWithValue(
            ExternalProvidersFetch([this]() { return service->getExternalProviders(); }))};
    globalState().setContainer(std::make_unique<ProviderContainer>(overrides));
    globalState().setFeedback(feedback);
    globalState().appliedConfigMd5.reset();
    globalState().appliedConfigCounts.reset();
    // Held as the app's screens hold them, so that they are not dropped between setups.
    keep.push_back(container().listen(currentProfileIdProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(initProvider, [](const auto&, const auto&) {}));
    container().notifier(initProvider).setValue(true);
    container().notifier(currentProfileIdProvider).setValue(profile.id);
  }

  void TearDown() override {
    for (ProviderSubscription& s : keep) s.close();
    keep.clear();
    globalState().setContainer(nullptr);
    LifecycleFixture::TearDown();
  }

  // A file profile with its id given: a new id would read the real clock, and a later test of
  // the same program whose fake clock starts in 2024 could then make none.
  static Profile fileProfile(qint64 id, const QString& label) {
    Profile p;
    p.id = id;
    p.type = ProfileType::file;
    p.label = label;
    return p;
  }

  // Starts the core directly and initialises it, as the start-up would.
  void startAndInitCore() {
    auto starting = service->start();
    ASSERT_TRUE(settle(starting, 60000));
    ASSERT_EQ(outcomeOf(starting), CoreLifecycleOutcome::applied);
    InitParams init;
    init.homeDir = appPath().homeDirPath();
    init.version = 1;
    run(service->init(init));
  }

  // The geodata files the controller puts in place on "core.init"; their content is not read.
  static void placeGeodataFiles() {
    for (const char* name : {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat", "ASN.mmdb"})
      safeWriteAsString(appPath().homeDirPath() + u'/' + QString::fromLatin1(name), QString());
  }
  // A port nothing listens on right now, from just below the kernel's ephemeral range: the kernel
  // never hands it to another test's bind to port 0 or to an outgoing connection meanwhile.
  static quint16 freePort() {
    quint16 low = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) low = QString::fromLatin1(range.readAll()).section(u'\t', 0, 0).simplified().section(u' ', 0, 0).toUShort();
    if (low <= 2048) low = 32768;
    const quint16 bottom = low > 17025 ? low - 16000 : 1025;
    for (int tries = 0; tries < 1000; ++tries) {
      const auto port = static_cast<quint16>(QRandomGenerator::global()->bounded(bottom, low));
      QTcpServer tcp;
      QUdpSocket udp;
      if (tcp.listen(QHostAddress::LocalHost, port) && udp.bind(QHostAddress::LocalHost, port)) return port;
    }
    return 0;
  }
  // A real connect to the port on localhost.
  static bool listensOn(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool connected = socket.waitForConnected(3000);
    socket.abort();
    return connected;
  }

  ProviderContainer& container() { return globalState().container(); }
  SetupAction& action() { return *container().read(setupActionProvider); }

  template <class T>
  T run(QCoro::Task<T> task) {
    Outcome<T> outcome;
    auto watching = watch(std::move(task), &outcome);
    EXPECT_TRUE(pumpUntil([&] { return outcome.done; }, 60000));
    rethrowIfFailed(outcome);
    if constexpr (!std::is_void_v<T>) return *outcome.value;
  }

  QList<QString> coreGroups() {
    const ProxiesData data = run(service->getProxies());
    QList<QString> groups;
    for (const auto& [name, description] : data.proxies)
      if (description.value("type", Json()) == "Selector" && name != u"GLOBAL") groups.append(name);
    return groups;
  }

  std::vector<ProviderSubscription> keep;
  std::unique_ptr<CoreController> controller;
  std::shared_ptr<SetupPorts> ports;
  std::shared_ptr<RecordingFeedback> feedback = std::make_shared<RecordingFeedback>();
  Profile profile;
  SetupState state;
  AuthorizeCode authorizeAnswer = AuthorizeCode::none;
  int authorizations = 0;
  int groupRefreshes = 0;
};

}  // namespace ov::testing
