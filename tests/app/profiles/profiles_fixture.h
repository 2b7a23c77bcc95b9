#pragma once

// A profiles environment for one test: fresh app folders and database, the real copies and
// downloads (against a loopback server the test starts), and fakes for the core, the setup
// action and the prompts. The state container is installed in the global state, so the
// actions' busy flags and failure reports run as in the program.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/common/data_protection.h"
#include "app/common/future.h"
#include "app/common/network_error.h"
#include "app/common/print.h"
#include "app/common/request.h"
#include "app/core/desktop/core_service.h"
#include "app/database/copies/clash_providers_copy.h"
#include "app/database/copies/profiles_copy.h"
#include "app/database/copies/proxy_copies.h"
#include "app/database/database.h"
#include "app/providers/actions/import.h"
#include "app/providers/actions/profiles.h"
#include "app/providers/actions/providers.h"
#include "app/providers/config.h"
#include "app/providers/app_state.h"
#include "app/providers/global_state.h"
#include "app/providers/progress.h"
#include "tests/app/common/task_runner.h"
#include "tests/app/models/profile/app_folder.h"
#include "tests/app/models/test_support.h"
#include "tests/app/request/loopback_server.h"

namespace ov::test {

inline const QByteArray kAgeHeader = "-----BEGIN AGE ENCRYPTED FILE-----";

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArrayLiteral("<missing>");
}

// The core: a file is a configuration when it mentions "proxies"; an age-armoured file opens
// with the key "good-key".
class FakeCore final : public ProfileCore {
 public:
  QCoro::Task<std::optional<QString>> validateProfile(QString path, QString key) override {
    QByteArray bytes = readFile(path);
    if (bytes.startsWith(kAgeHeader)) {
      if (key.isEmpty()) throw AgeSecretKeyRequiredException();
      if (key != QStringLiteral("good-key")) throw MessageException(QStringLiteral("age: no identity matched"));
      bytes = bytes.mid(kAgeHeader.size()).trimmed();
      QFile f(path);
      f.open(QIODevice::WriteOnly);
      f.write(bytes);
    }
    co_return bytes.contains("proxies") ? std::nullopt : std::optional<QString>(QStringLiteral("not a configuration"));
  }
  QCoro::Task<std::optional<QString>> validateConfig(QString path) override {
    co_return readFile(path).contains("proxies") ? std::nullopt : std::optional<QString>(QStringLiteral("no proxies"));
  }
  QCoro::Task<std::optional<QString>> validateConfigWithData(QByteArray bytes) override {
    co_return bytes.contains("proxies") ? std::nullopt : std::optional<QString>(QStringLiteral("no proxies"));
  }
  QCoro::Task<QList<QList<CoreJsonMap>>> decodeShareLinks(QList<QString> lines) override {
    QList<QList<CoreJsonMap>> out;
    for (const QString& line : lines) out << decoded.value(line);
    co_return out;
  }
  QCoro::Task<void> clearEffect(qint64 profileId) override {
    cleared << profileId;
    co_return;
  }
  // Writes the compiled twin of a domain set beside the raw file; downloads are the
  // `remote` texts by URL. Waits for `gate` when one is set.
  QCoro::Task<std::pair<RuleProviderBehavior, RuleProviderFormat>> compileRuleSet(QString name,
                                                                               std::optional<QString> url) override {
    compiled << std::make_pair(name, url.value_or(QString()));
    if (failCompile) throw MessageException(*failCompile);
    if (gate) {
      SharedFuture<void> waiting = *gate;
      co_await waiting;
    }
    const QString path = appPath().getProviderCachePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (url && !url->isEmpty()) {
      QFile f(path);
      f.open(QIODevice::WriteOnly);
      f.write(remote.value(*url));
    }
    const QByteArray bytes = readFile(path);
    if (bytes.startsWith("domain")) {
      QFile f(path + QStringLiteral(".mrs"));
      f.open(QIODevice::WriteOnly);
      f.write("compiled");
      co_return std::make_pair(RuleProviderBehavior::domain, RuleProviderFormat::yaml);
    }
    co_return std::make_pair(RuleProviderBehavior::classical, RuleProviderFormat::yaml);
  }
  QCoro::Task<void> updateExternalProvider(QString name) override {
    reloaded << name;
    if (failReload) throw MessageException(QStringLiteral("reload refused"));
    co_return;
  }

  QHash<QString, QList<CoreJsonMap>> decoded;
  QHash<QString, QByteArray> remote;
  std::optional<SharedFuture<void>> gate;
  bool failReload = false;
  std::optional<QString> failCompile;  // the failure of every compile when set
  QList<qint64> cleared;
  QList<std::pair<QString, QString>> compiled;
  QList<QString> reloaded;
};

class FakeSetup final : public ProfileSetup {
 public:
  void applyProfileDebounce(bool force) override { applies << force; }
  QCoro::Task<void> setRunning(bool running) override {
    runs << running;
    co_return;
  }
  QCoro::Task<QString> getProfileWithId(qint64 profileId) override {
    asked << profileId;
    if (failure) throw MessageException(*failure);
    co_return QStringLiteral("mixed-port: 7890\n# profile ") + QString::number(profileId) + QStringLiteral("\n");
  }
  QList<bool> applies;
  QList<bool> runs;
  QList<qint64> asked;
  std::optional<QString> failure;
};

class FakePrompts final : public ProfilePrompts {
 public:
  QCoro::Task<std::optional<QString>> askAgeSecretKey() override {
    ++keyAsked;
    // A copy: QCoro's promise takes a named lvalue by forwarding reference and moves from it,
    // which would leave the member blank for the next ask.
    std::optional<QString> answer = key;
    co_return answer;
  }
  void popToFirstRoute() override { ++popped; }
  std::optional<QString> key;
  int keyAsked = 0;
  int popped = 0;
};

// Records what the user is shown; the texts are the English ones.
class RecordingFeedback final : public RunFeedback {
 public:
  QString userFacingErrorMessage(std::exception_ptr error) override {
    if (const auto network = networkErrorMessage(error)) return *network;
    return RunFeedback::userFacingErrorMessage(error);
  }
  QString tipTitle() override { return QStringLiteral("Tip"); }
  void showErrorBanner(const QString& text) override { banners << text; }
  void showWarningBanner(const QString& text) override { warnings << text; }
  void showAlert(const QString& content, const QString& title) override { alerts << (title + QStringLiteral(": ") + content); }
  void showFailures(const QList<UpdatingMessage>& failures) override { failureLists << failures; }
  QList<QString> banners;
  QList<QString> warnings;
  QList<QString> alerts;
  QList<QList<UpdatingMessage>> failureLists;
};

class ProfilesTest : public ::testing::Test {
 protected:
  ProfilesTest() {
    database = std::make_unique<Database>([p = _dbDir.filePath(QStringLiteral("database.sqlite"))] { return p; });
    profiles = std::make_unique<Profiles>(*database);
    providers = std::make_unique<ClashProviders>(*database, *profiles);
    customProxies = std::make_unique<CustomProxies>(*database, *profiles);
    request = std::make_unique<Request>(QStringLiteral("1.0.0"));
    auto environment = std::make_shared<ProfilesEnvironment>();
    environment->database = database.get();
    environment->profiles = profiles.get();
    environment->clashProviders = providers.get();
    environment->customProxies = customProxies.get();
    environment->request = request.get();
    environment->core = core;
    environment->setup = setup;
    environment->prompts = prompts;
    await(providers->refresh());
    await(customProxies->refresh());
    globalState().setFeedback(feedback);
    globalState().setContainer(std::make_unique<ProviderContainer>(
        QList<StateOverride>{profilesEnvironmentProvider.overrideWithValue(environment)}));
    // The settings document keeps the current profile id alive in the program.
    currentIdWatch = container().listen(currentProfileIdProvider, [](const auto&, const auto&) {});
  }
  ~ProfilesTest() override {
    settle();
    currentIdWatch = ProviderSubscription();
    globalState().setContainer(nullptr);
  }

  ProviderContainer& container() { return globalState().container(); }
  ProfilesAction& action() { return *container().read(profilesActionProvider); }
  ClashProvidersAction& providersAction() { return *container().read(clashProvidersActionProvider); }
  ProfileImportAction& importAction() { return *container().read(profileImportActionProvider); }
  std::optional<qint64> currentId() { return container().read(currentProfileIdProvider); }

  template <typename T>
  T await(QCoro::Task<T> task) {
    return ov::testing::await(std::move(task));
  }
  // Turns the loop until every copy's writes have ended.
  void settle() {
    QDeadlineTimer deadline(10000);
    while ((profiles->writes().pending() || providers->writes().pending() || customProxies->writes().pending()) &&
           !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  QString url(const QByteArray& path) const { return QString::fromLatin1(server.url(path)); }

  ov::testing::ScopedAppFolder folder;
  ScopedDataProtection protection{std::make_shared<FakeDataProtection>()};
  QTemporaryDir _dbDir;
  std::unique_ptr<Database> database;
  std::unique_ptr<Profiles> profiles;
  std::unique_ptr<ClashProviders> providers;
  std::unique_ptr<CustomProxies> customProxies;
  std::unique_ptr<Request> request;
  std::shared_ptr<FakeCore> core = std::make_shared<FakeCore>();
  std::shared_ptr<FakeSetup> setup = std::make_shared<FakeSetup>();
  std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
  std::shared_ptr<RecordingFeedback> feedback = std::make_shared<RecordingFeedback>();
  LoopbackServer server;
  ProviderSubscription currentIdWatch;
};

}  // namespace ov::test
