// The lifecycle through a real helper process: the test installs the built helper beside a copy
// of the built HarbexCore under a private test root (its registry and service files), on
// loopback, and uninstalls it afterwards, which ends the service by its pid.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>

#include "lifecycle_fixture.h"

namespace ov::testing {
namespace {

// Counts the direct launches it passes on.
class CountingLauncher final : public CoreProcessLauncher {
 public:
  explicit CountingLauncher(std::shared_ptr<CoreProcessLauncher> inner) : _inner(std::move(inner)) {}
  QCoro::Task<CoreLease> start(QString address, QString sessionId) override {
    ++starts;
    auto starting = _inner->start(address, sessionId);
    CoreLease lease = co_await starting;
    co_return lease;
  }
  int starts = 0;

 private:
  std::shared_ptr<CoreProcessLauncher> _inner;
};

// Whether no folder from `path` up can be written by anyone but root.
bool onlyRootCanWrite(QString path) {
  for (;;) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    if (st.st_uid != 0 || (st.st_mode & 022) != 0) return false;
    if (path == u"/"_qs) return true;
    path = QFileInfo(path).absolutePath();
  }
}

class HelperPath : public LifecycleFixture {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the helper runs only a core file that root alone can change; run as root";
    const QString base = QCoreApplication::applicationDirPath();
    if (!onlyRootCanWrite(base)) GTEST_SKIP() << "the test folder " << base.toStdString() << " is writable by others";
    static int counter = 0;
    install = base + QStringLiteral("/helper-install-") + QString::number(::getpid()) + u'-' + QString::number(++counter);
    QDir(install).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(install));
    ::chmod(QFile::encodeName(install).constData(), 0755);
    helperPath = install + QStringLiteral("/OstrelVeltraHelperService");
    corePath = install + QStringLiteral("/HarbexCore");
    ASSERT_TRUE(QFile::copy(QStringLiteral(OV_HELPER_EXE), helperPath));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OV_CORE_EXECUTABLE), corePath));
    ASSERT_TRUE(QFile::copy(QStringLiteral(OV_CORE_MANIFEST), install + QStringLiteral("/manifest.json")));
    for (const QString& f : {helperPath, corePath}) ::chmod(QFile::encodeName(f).constData(), 0755);
    ASSERT_TRUE(root.isValid());

    LifecycleFixture::SetUp();
    HelperClient::Settings settings;
    settings.port = [this] { return publishedPort(); };
    settings.serviceUid = 0;
    settings.manifestFolder = install;
    settings.expectedHelperPath = helperPath;
    client = std::make_unique<HelperClient>(settings);
    direct = std::make_shared<CountingLauncher>(resolver->launcher);
    auto viaHelper = std::make_shared<HelperLauncher>(*client);
    resolver->inner = std::make_shared<HelperLauncherResolver>(direct, viaHelper, [this] { return client->readiness(); });

    const QString installed = runHelper({QStringLiteral("install"), QStringLiteral("--owner-pid"), QString::number(::getpid())});
    ASSERT_EQ(installed, QString()) << installed.toStdString();
    ASSERT_TRUE(publishedPort()) << "the helper published no port";
  }

  void TearDown() override {
    if (!client) return;
    LifecycleFixture::TearDown();
    runHelper({QStringLiteral("uninstall")});
    QDir(install).removeRecursively();
  }

  // Runs the helper's command line under the test root; its standard error, empty on success.
  QString runHelper(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OV_HELPER_TEST_ROOT"), root.path());
    env.remove(QStringLiteral("NOTIFY_SOCKET"));
    process.setProcessEnvironment(env);
    process.start(helperPath, arguments);
    if (!process.waitForFinished(30000)) return QStringLiteral("the helper did not finish");
    return QString::fromUtf8(process.readAllStandardError()) +
           (process.exitCode() == 0 ? QString() : QStringLiteral(" (exit ") + QString::number(process.exitCode()) + u')');
  }

  std::optional<quint16> publishedPort() const {
    QFile value(root.path() + QStringLiteral("/registry/volatile/HKEY_LOCAL_MACHINE/SYSTEM/CurrentControlSet/"
                                             "Services/OstrelVeltraHelperService/Runtime/Port"));
    if (!value.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray text = value.readAll().trimmed();
    if (!text.startsWith("dword:")) return std::nullopt;
    bool ok = false;
    const uint port = text.mid(6).toUInt(&ok);
    return ok && port > 0 && port < 65536 ? std::optional<quint16>(quint16(port)) : std::nullopt;
  }

  HelperReadiness readiness() {
    Outcome<HelperReadiness> ready;
    watch(client->readiness(), &ready);
    turnLoopUntilDone(ready);
    return ready.value.value_or(HelperReadiness::notReady);
  }

  QTemporaryDir root;
  QString install, helperPath, corePath;
  std::unique_ptr<HelperClient> client;
  std::shared_ptr<CountingLauncher> direct;
};

TEST_F(HelperPath, StartsRestartsRecoversAndClosesThroughTheHelper) {
  LogLines log;
  ASSERT_EQ(readiness(), HelperReadiness::ready);
  auto start = service->start();
  ASSERT_TRUE(settle(start, 30000));
  ASSERT_EQ(outcomeOf(start), CoreLifecycleOutcome::applied);
  CoreLease lease = service->lifecycle().liveLease();
  ASSERT_TRUE(lease);
  EXPECT_EQ(lease->owner(), CoreProcessOwner::helper);
  EXPECT_EQ(direct->starts, 0);
  EXPECT_TRUE(coreAnswers());
  const qint64 firstPid = lease->pid();

  auto restart = service->restart();
  ASSERT_TRUE(settle(restart, 30000));
  EXPECT_EQ(outcomeOf(restart), CoreLifecycleOutcome::applied);
  const qint64 secondPid = livePid();
  EXPECT_NE(secondPid, firstPid);
  EXPECT_TRUE(processGone(firstPid));
  EXPECT_TRUE(coreAnswers());

  // Killed from outside: one loss, the session released through the helper, no relaunch.
  ASSERT_EQ(::kill(pid_t(secondPid), SIGKILL), 0);
  ASSERT_TRUE(pumpUntil([&] { return !failures.isEmpty() && !crashes.crashes.isEmpty(); }, 30000));
  EXPECT_EQ(failures[0].code, u"unexpected_disconnect"_qs);
  EXPECT_EQ(failures[0].owner, CoreProcessOwner::helper);
  pumpUntil([] { return false; }, 300);
  EXPECT_FALSE(service->lifecycle().liveLease());

  auto again = service->start();
  ASSERT_TRUE(settle(again, 30000));
  EXPECT_EQ(outcomeOf(again), CoreLifecycleOutcome::applied);
  EXPECT_TRUE(coreAnswers());
  const qint64 thirdPid = livePid();

  auto closing = service->close();
  ASSERT_TRUE(settle(closing, 30000));
  EXPECT_EQ(outcomeOf(closing), CoreLifecycleOutcome::applied);
  EXPECT_TRUE(processGone(thirdPid));
  EXPECT_EQ(direct->starts, 0);
  EXPECT_EQ(failures.size(), 1);
}

TEST_F(HelperPath, ACoreWithAnotherDigestIsRefusedAndNeverRunDirectly) {
  LogLines log;
  // Another program under the core's name: the ping does not hash, the start does.
  ASSERT_TRUE(QFile::remove(corePath));
  ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), corePath));
  ::chmod(QFile::encodeName(corePath).constData(), 0755);
  ASSERT_EQ(readiness(), HelperReadiness::ready);
  auto start = service->start();
  ASSERT_TRUE(settle(start, 30000));
  const std::exception_ptr error = errorOf(start);
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const DesktopCoreFailure& f) {
    EXPECT_EQ(f.code, u"start_failed"_qs);
    try {
      std::rethrow_exception(f.cause);
    } catch (const HelperException& h) {
      EXPECT_EQ(h.code(), u"coreVerificationFailed"_qs);
    } catch (...) {
      ADD_FAILURE() << "the cause is not the helper's refusal";
    }
  }
  EXPECT_EQ(direct->starts, 0) << "a refused core file is never run directly";
  EXPECT_FALSE(log.has(u"falling back to direct Core"_qs));
}

TEST_F(HelperPath, ReadinessNeedsTheManifestThePortAndThisHelper) {
  LogLines log;
  ASSERT_EQ(readiness(), HelperReadiness::ready);

  HelperClient::Settings settings = client->settings();
  settings.manifestFolder = root.path();  // no manifest there
  EXPECT_EQ([&] {
    HelperClient other(settings);
    Outcome<HelperReadiness> r;
    watch(other.readiness(), &r);
    turnLoopUntilDone(r);
    return *r.value;
  }(), HelperReadiness::manifestMissing);
  EXPECT_TRUE(log.has(u"Core manifest is missing or invalid"_qs));

  settings = client->settings();
  settings.expectedHelperPath = root.path() + QStringLiteral("/OstrelVeltraHelperService");
  HelperClient elsewhere(settings);
  Outcome<HelperReadiness> r;
  watch(elsewhere.readiness(), &r);
  turnLoopUntilDone(r);
  EXPECT_EQ(*r.value, HelperReadiness::notReady);
  EXPECT_TRUE(log.has(u"helper executable path mismatch"_qs));

  settings = client->settings();
  settings.port = [] { return std::nullopt; };
  HelperClient unpublished(settings);
  Outcome<HelperReadiness> none;
  watch(unpublished.readiness(), &none);
  turnLoopUntilDone(none);
  EXPECT_EQ(*none.value, HelperReadiness::notReady) << "no published port: not installed";

  settings = client->settings();
  settings.serviceUid = 12345;  // the listener is not that account's
  HelperClient stranger(settings);
  Outcome<HelperReadiness> foreign;
  watch(stranger.readiness(), &foreign);
  turnLoopUntilDone(foreign);
  EXPECT_EQ(*foreign.value, HelperReadiness::notReady);
  EXPECT_TRUE(log.has(u"is not the helper service's"_qs));

  Outcome<HelperStartResponse> bad;
  watch(client->start(u"x"_qs, u"ABC"_qs), &bad);
  turnLoopUntilDone(bad);
  try {
    std::rethrow_exception(bad.error);
  } catch (const HelperException& e) {
    EXPECT_EQ(e.code(), u"invalidSessionId"_qs);
  }
  Outcome<HelperStopResponse> stopped;
  watch(client->stop(QString(32, u'a')), &stopped);
  turnLoopUntilDone(stopped);
  ASSERT_FALSE(stopped.error) << failureCode(stopped.error).toStdString();
  EXPECT_FALSE(stopped.value->stopped) << "a session the helper does not run is not running";
}

TEST(LaunchPolicy, ReadsTheOsErrorOfAHelperLaunchFailure) {
  const auto viaMessage = std::make_exception_ptr(
      HelperException(u"processLaunchFailed"_qs, u"Permission denied (os error 13)"_qs));
  EXPECT_EQ(launchOsError(viaMessage), 13);
  EXPECT_TRUE(isPolicyBlockedLaunch(viaMessage));
  DesktopCoreFailure wrapped(u"start_failed"_qs, DesktopCorePhase::starting, 1);
  wrapped.cause = std::make_exception_ptr(HelperException(u"processLaunchFailed"_qs, u"x"_qs, Json{{"osError", 2}}));
  EXPECT_EQ(launchOsError(std::make_exception_ptr(wrapped)), 2);
  EXPECT_FALSE(launchOsError(std::make_exception_ptr(HelperException(u"transportError"_qs, u"os error 5"_qs))));
}

}  // namespace
}  // namespace ov::testing
