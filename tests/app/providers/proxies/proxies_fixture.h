#pragma once

// The proxies action against the real HarbexCore: the assembly fixture's core, a fresh
// database with the real profile and custom-proxy copies, a current profile, a SOCKS5 server
// (microsocks) the test's proxies lead through and an HTTP origin the delay tests reach; timers
// on the fake clock.

#include <QProcess>
#include <QTemporaryDir>

#include <csignal>

#include "app/database/copies/clash_providers_copy.h"
#include "app/database/copies/profiles_copy.h"
#include "app/database/copies/proxy_copies.h"
#include "app/database/database.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/actions/proxies.h"
#include "app/providers/delay.h"
#include "app/providers/profile_state.h"
#include "app/providers/route_tracker.h"
#include "tests/app/providers/assembly/assembly_fixture.h"
#include "tests/app/request/loopback_server.h"

namespace ov::testing {

class ProxiesFixture : public AssemblyFixture {
 protected:
  void SetUp() override {
    AssemblyFixture::SetUp();
    // Ids made on the fake clock must not go back behind those made on the real one.
    clock.setWallMicros(RealClock().nowMicros());
    clockScope = std::make_unique<ScopedAppClock>(clock);
    database = std::make_unique<Database>([p = dbDir.filePath(QStringLiteral("database.sqlite"))] { return p; });
    profiles = std::make_unique<Profiles>(*database);
    clashProviders = std::make_unique<ClashProviders>(*database, *profiles);
    customProxies = std::make_unique<CustomProxies>(*database, *profiles);
    environment = std::make_shared<ProfilesEnvironment>();
    environment->database = database.get();
    environment->profiles = profiles.get();
    environment->clashProviders = clashProviders.get();
    environment->customProxies = customProxies.get();
    run(profiles->refresh());
    run(customProxies->refresh());

    // The assembly's container again, with the profiles environment.
    for (ProviderSubscription& s : keep) s.close();
    keep.clear();
    QList<StateOverride> overrides{
        setupPortsProvider.overrideWithValue(ports), profilesEnvironmentProvider.overrideWithValue(environment),
        coreHandlerProvider.overrideWithValue(
            std::shared_ptr<CoreHandlerInterface>(service.get(), [](CoreHandlerInterface*) {})),
        externalProvidersFetchProvider.overrideWithValue(
            ExternalProvidersFetch([this]() { return service->getExternalProviders(); }))};
    globalState().setContainer(std::make_unique<ProviderContainer>(overrides));
    keep.push_back(container().listen(currentProfileIdProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(delayDataSourceProvider, [this](const auto&, const auto&) { ++delayUpdates; }));
    keep.push_back(container().listen(pendingDelayTestsProvider, [](const auto&, const auto&) {}));
    keep.push_back(container().listen(sortNumProvider, [](const auto&, const auto&) {}));

    socksPort = freePort();
    socks.start(QStringLiteral("microsocks"), {QStringLiteral("-i"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                                QString::number(socksPort)});
    ASSERT_TRUE(socks.waitForStarted(10000));
    ASSERT_TRUE(pumpUntil([&] { return listensOn(socksPort); }, 10000));
    origin.routes.insert("/ok", {ov::test::httpResponse(204, "No Content", {}, "")});
    origin.routes.insert("/stall", {QByteArray(), false});  // answers nothing

    placeGeodataFiles();
    startAndInitCore();
  }

  void TearDown() override {
    // A run still waiting on the core ends with it.
    pumpUntil([&] { return !profiles->writes().pending() && !customProxies->writes().pending(); }, 10000);
    AssemblyFixture::TearDown();
    clockScope.reset();
    if (socks.state() != QProcess::NotRunning) {
      ::kill(pid_t(socks.processId()), SIGTERM);
      socks.waitForFinished(5000);
    }
  }

  // Writes the profile, makes it current and has the core load it.
  void loadProfile(const QString& yaml, const OrderedMap<QString, QString>& selected = {}) {
    current = Profile::normal(QStringLiteral("proxies"));
    current.id = 301;
    current.selectedMap = selected;
    const QString path = appPath().getProfilePath(current.id);
    safeWriteAsString(path, yaml);
    profiles->put(current);
    container().notifier(currentProfileIdProvider).setValue(current.id);
    const CoreOptions options{originUrl("/ok"), false, 5000, false};
    run(controller->setupConfig(SetupParams{SetupBase{path, QString()}, selected, options}));
  }

  // `count` SOCKS5 proxies "p1"… through the test's server.
  QString socksProxies(int count) const {
    QString out = QStringLiteral("proxies:\n");
    for (int i = 1; i <= count; ++i)
      out += QStringLiteral("  - {name: p%1, type: socks5, server: 127.0.0.1, port: %2}\n").arg(i).arg(socksPort);
    return out;
  }

  QString originUrl(const QByteArray& path) const { return QString::fromLatin1(origin.url(path)); }
  ProxiesAction& proxies() { return *container().read(proxiesActionProvider); }
  std::optional<Profile> stored() { return getProfile(profiles->value(), current.id); }

  // Moves the fake clock and lets what it started finish against the core.
  void advance(std::chrono::milliseconds by) {
    clock.advance(by);
    pumpUntil([] { return false; }, 200);
  }

  std::unique_ptr<ScopedAppClock> clockScope;
  QTemporaryDir dbDir;
  std::unique_ptr<Database> database;
  std::unique_ptr<Profiles> profiles;
  std::unique_ptr<ClashProviders> clashProviders;
  std::unique_ptr<CustomProxies> customProxies;
  std::shared_ptr<ProfilesEnvironment> environment;
  Profile current;
  QProcess socks;
  quint16 socksPort = 0;
  ov::test::LoopbackServer origin;
  int delayUpdates = 0;
};

}  // namespace ov::testing
