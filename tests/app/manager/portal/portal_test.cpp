/*
 * Drives the desktop portal's file chooser and link launcher over a real D-Bus connection, with a
 * second process playing the portal. One private bus serves the whole fixture; a test connects to
 * it under a fresh name, starts the portal process with a scripted answer, runs the code under
 * test while the event loop turns, and reads back the calls that process printed as JSON. The
 * portal has to be ready before a request goes out, because a missing one is a case of its own.
 * The last test needs no bus and checks the request path and the scheme rules directly.
 */
#include "app/manager/desktop_portal.h"
#include "tests/app/common/task_runner.h"
#include "tests/app/manager/portal/fake_portal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ov::testing {
namespace {

// A private session bus: its own dbus-daemon with a configuration that activates no services,
// so no real portal of this machine can answer on it.
class PrivateBus {
 public:
  PrivateBus() {
    const QString config = _dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    // Failing here or at the daemon's start leaves address empty, which SetUp reports as a failed
    // assertion.
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                              "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                   .arg(_dir.path())
                   .toUtf8());
    // Closed before the daemon starts, so that the buffered text is on disk when the daemon reads
    // it.
    file.close();
    // With --nofork the daemon stays the direct child, so the pid QProcess holds is the one the
    // destructor has to end. The configuration names only a folder to listen in, so the actual
    // socket address is known only from what --print-address=1 writes to standard output.
    _daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address=1")});
    if (!_daemon.waitForStarted(10000)) return;
    // Data can arrive in parts, so this waits for a whole line. A timeout or the daemon's exit
    // makes waitForReadyRead return false and ends the loop.
    while (!_daemon.canReadLine() && _daemon.waitForReadyRead(10000)) {
    }
    address = QString::fromUtf8(_daemon.readLine()).trimmed();
  }
  ~PrivateBus() {
    if (_daemon.state() == QProcess::NotRunning) return;
    _daemon.terminate();  // SIGTERM to the daemon's own pid
    if (!_daemon.waitForFinished(10000)) _daemon.kill();
  }
  QString address;

 private:
  // Declared before the process, so destroyed after it: the configuration and the socket's folder
  // last as long as the daemon.
  QTemporaryDir _dir;
  QProcess _daemon;
};

// The fake portal (this test program started again) on the bus, ended by its pid.
class FakePortalProcess {
 public:
  FakePortalProcess(const QString& address, const QString& answer) {
    _process.setProgram(QCoreApplication::applicationFilePath());
    _process.setArguments({QString::fromLatin1(kFakePortalOption), address, answer});
    _process.start();
    if (!_process.waitForStarted(10000)) return;
    while (!_process.canReadLine() && _process.waitForReadyRead(10000)) {
    }
    // Takes the first line out of the output, so that what follows is only the call log that
    // calls() parses.
    ready = _process.readLine().trimmed() == "ready";
  }
  ~FakePortalProcess() {
    _process.terminate();
    if (!_process.waitForFinished(10000)) _process.kill();
  }
  // The calls the portal got so far, one JSON object each.
  QList<QJsonObject> calls() {
    // The buffer is kept and parsed again from its start, so each call returns the whole log so
    // far and not just the new entries.
    _buffer += _process.readAllStandardOutput();
    QList<QJsonObject> out;
    for (const QByteArray& line : _buffer.split('\n'))
      if (!line.trimmed().isEmpty()) out.append(QJsonDocument::fromJson(line).object());
    return out;
  }
  // Waits (turning the loop) for at least `n` calls.
  QList<QJsonObject> waitForCalls(int n) {
    // Gives up after ten seconds and returns what there is, so callers still have to check the
    // size.
    turnLoopUntil([&] { return calls().size() >= n; }, 10000);
    return calls();
  }
  bool ready = false;

 private:
  QProcess _process;
  QByteArray _buffer;
};

class PortalTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bus = new PrivateBus; }
  static void TearDownTestSuite() {
    delete bus;
    bus = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(bus->address.isEmpty()) << "dbus-daemon gave no address";
    // Qt keeps connections by name and hands back the existing one when a name is used again. A
    // new number for each test (client1, client2 and so on) gives each its own connection.
    name = QStringLiteral("client%1").arg(++clients);
    connection = QDBusConnection::connectToBus(bus->address, name);
    ASSERT_TRUE(connection.isConnected());
  }
  void TearDown() override { QDBusConnection::disconnectFromBus(name); }

  std::unique_ptr<FakePortalProcess> portal(const QString& answer) {
    // EXPECT is used because the ASSERT macros work only in functions that return void.
    auto p = std::make_unique<FakePortalProcess>(bus->address, answer);
    EXPECT_TRUE(p->ready);
    return p;
  }
  // Runs a coroutine to its end from plain test code, turning the event loop for up to 20 seconds.
  // A failure stays in the outcome instead of being thrown, so that a test can check for the error
  // it expects.
  template <class T>
  Outcome<T> run(QCoro::Task<T> task) {
    Outcome<T> outcome;
    auto watching = watch(std::move(task), &outcome);
    EXPECT_TRUE(turnLoopUntilDone(outcome, 20000));
    return outcome;
  }

  static inline PrivateBus* bus = nullptr;
  static inline int clients = 0;
  QString name;
  // QDBusConnection has no default constructor, so this holds an unconnected one until SetUp
  // assigns the real one.
  QDBusConnection connection{QString()};
};

TEST_F(PortalTest, OpenFileAsksThePortalAndGivesTheChosenFile) {
  auto fake = portal(QStringLiteral("uri:file:///home/u/Downloads/profile.yaml"));
  PortalFileChooser chooser(connection);
  FileChooserRequest request;
  request.title = QStringLiteral("Import");
  request.folder = QStringLiteral("/home/u/Downloads");
  const Outcome<std::optional<QUrl>> got = run(chooser.choose(request));
  ASSERT_FALSE(got.error);
  // The outer optional is the outcome's own and says that the task gave a value; the inner one is
  // the chooser's answer, where nullopt means that the user cancelled.
  EXPECT_EQ(got.value.value(), std::optional<QUrl>(QUrl(QStringLiteral("file:///home/u/Downloads/profile.yaml"))));

  const QList<QJsonObject> calls = fake->calls();
  ASSERT_EQ(calls.size(), 1);
  const QJsonObject& call = calls.front();
  EXPECT_EQ(call["method"].toString(), "OpenFile");
  EXPECT_EQ(call["title"].toString(), "Import");
  EXPECT_EQ(call["parent"].toString(), "");
  EXPECT_TRUE(call["modal"].toBool());
  // baseService is the unique name the bus gave this connection, so this shows that the call went
  // out on the connection handed to the chooser.
  EXPECT_EQ(call["sender"].toString(), connection.baseService());
  // A token a request path can carry: letters, digits and underscores.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_]+$")).match(call["token"].toString()).hasMatch());
  // The folder travels as bytes with a closing NUL: 17 characters and the NUL make 18. The length
  // is given because QByteArray would otherwise stop at the NUL and drop it.
  EXPECT_EQ(QByteArray::fromBase64(call["folder"].toString().toLatin1()), QByteArray("/home/u/Downloads\0", 18));
  // Options the request does not set are left out of the call instead of being sent empty.
  EXPECT_FALSE(call.contains("filters"));
  EXPECT_FALSE(call.contains("name"));
}

TEST_F(PortalTest, SaveFileSendsTheNameAndTheFilters) {
  auto fake = portal(QStringLiteral("uri:file:///tmp/out/backup.zip"));
  PortalFileChooser chooser(connection);
  FileChooserRequest request;
  request.kind = FileChooserRequest::Kind::saveFile;
  request.name = QStringLiteral("OstrelVeltra_backup.zip");
  request.filters = {imageFileFilter(), {QStringLiteral("Archives"), {QStringLiteral("*.zip")}}};
  const Outcome<std::optional<QUrl>> got = run(chooser.choose(request));
  ASSERT_FALSE(got.error);
  EXPECT_EQ(got.value.value()->toLocalFile(), "/tmp/out/backup.zip");
  // value(0) gives an empty object if no call came, so the checks below fail instead of reading
  // past the end.
  const QJsonObject call = fake->calls().value(0);
  EXPECT_EQ(call["method"].toString(), "SaveFile");
  EXPECT_EQ(call["name"].toString(), "OstrelVeltra_backup.zip");
  // The request marks no filter as the current one, so the first in the list is preselected.
  EXPECT_EQ(call["current"].toString(), "Images");
  const QJsonArray filters = call["filters"].toArray();
  ASSERT_EQ(filters.size(), 2);
  EXPECT_EQ(filters[1].toArray()[0].toString(), "Archives");
  // On the wire a filter is a name and a list of rules, each rule a type and a pattern; type 0 is
  // a glob pattern.
  EXPECT_EQ(filters[1].toArray()[1].toArray()[0].toArray(), (QJsonArray{0, "*.zip"}));
  EXPECT_EQ(filters[0].toArray()[1].toArray().size(), imageFileFilter().patterns.size());
  EXPECT_FALSE(call.contains("folder"));
}

// How the portal ends a request, and what the chooser makes of it; a chooser the portal cannot
// serve hands over to the built-in one.
TEST_F(PortalTest, CancelsFailuresAndMissingPortals) {
  // Counts how often it is asked and gives one fixed file, so a result of /built-in can only have
  // come from the fallback.
  struct ScriptedChooser final : FileChooser {
    QCoro::Task<std::optional<QUrl>> choose(FileChooserRequest) override {
      ++asked;
      co_return QUrl::fromLocalFile(QStringLiteral("/built-in"));
    }
    int asked = 0;
  };
  // A cancel is a valid answer: it gives nullopt and must not open a second dialog. The other
  // endings surface as FileChooserUnavailable when the portal chooser runs alone, and as one call
  // to the built-in chooser when it runs behind the fallback.
  struct Case {
    const char* name;
    std::optional<QString> answer;  // none: no portal on the bus
    bool unavailable;
  } cases[] = {{"cancelled", QStringLiteral("cancel"), false},
               {"ended otherwise", QStringLiteral("fail"), true},
               {"no chooser in the portal", QStringLiteral("no-chooser"), true},
               {"no portal", std::nullopt, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives to the end of the loop's body, so it serves both requests of a case and is gone before
    // the next one. The last case depends on that, as it needs a bus without a portal.
    std::unique_ptr<FakePortalProcess> fake;
    if (c.answer) fake = portal(*c.answer);
    const Outcome<std::optional<QUrl>> alone = run(PortalFileChooser(connection).choose({}));
    if (c.unavailable) {
      EXPECT_THROW(rethrowIfFailed(alone), FileChooserUnavailable);
    } else {
      ASSERT_FALSE(alone.error);
      EXPECT_EQ(alone.value.value(), std::nullopt);
    }
    auto builtIn = std::make_shared<ScriptedChooser>();
    FallbackFileChooser chooser(std::make_shared<PortalFileChooser>(connection), builtIn);
    const Outcome<std::optional<QUrl>> both = run(chooser.choose({}));
    ASSERT_FALSE(both.error);
    EXPECT_EQ(builtIn->asked, c.unavailable ? 1 : 0);
    EXPECT_EQ(both.value.value(), c.unavailable ? std::optional<QUrl>(QUrl::fromLocalFile(QStringLiteral("/built-in"))) : std::nullopt);
  }
}

// A Response on the request's path from any bus name but the portal's is not its answer.
TEST_F(PortalTest, OnlyThePortalsOwnResponseCounts) {
  auto fake = portal(QStringLiteral("spoof:file:///home/u/real.yaml"));
  const Outcome<std::optional<QUrl>> got = run(PortalFileChooser(connection).choose({}));
  ASSERT_FALSE(got.error);
  EXPECT_EQ(got.value.value(), std::optional<QUrl>(QUrl(QStringLiteral("file:///home/u/real.yaml"))));
}

// Accepts each link without opening it, so a test can tell whether the fallback was reached and
// with what.
struct RecordingLauncher final : UrlLauncher {
  bool launch(const QUrl& url) override {
    launched.append(url);
    return true;
  }
  QList<QUrl> launched;
};

TEST_F(PortalTest, LinksGoThroughOpenUriElseThroughTheFallback) {
  const QUrl web(QStringLiteral("https://example.org/docs?a=1&b=%20"));
  {
    // The enclosing block ends this process before the second half, which needs the portal gone.
    auto fake = portal(QStringLiteral("cancel"));
    auto fallback = std::make_shared<RecordingLauncher>();
    PortalUrlLauncher launcher(connection, fallback);
    // True comes back before the portal's log shows the call, so the call has to be waited for
    // next.
    EXPECT_TRUE(launcher.launch(web));
    const QList<QJsonObject> calls = fake->waitForCalls(1);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0]["method"].toString(), "OpenURI");
    // Compared fully encoded, as the %20 in the query must arrive as %20 and not as a space.
    EXPECT_EQ(calls[0]["uri"].toString(), web.toString(QUrl::FullyEncoded));
    EXPECT_FALSE(calls[0]["token"].toString().isEmpty());
    // Refused schemes reach neither.
    EXPECT_FALSE(launcher.launch(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(launcher.launch(QUrl(QStringLiteral("harbex://install-config?url=x"))));
    // Gives queued work a turn before counting, since a link can also reach its target later from
    // the loop.
    QCoreApplication::processEvents();
    EXPECT_EQ(fake->calls().size(), 1);
    EXPECT_TRUE(fallback->launched.isEmpty());
  }
  // No portal: the fallback gets the link once the bus has said so.
  auto fallback = std::make_shared<RecordingLauncher>();
  PortalUrlLauncher launcher(connection, fallback);
  const QUrl mail(QStringLiteral("mailto:team@example.org"));
  EXPECT_TRUE(launcher.launch(mail));
  turnLoopUntil([&] { return !fallback->launched.isEmpty(); }, 10000);
  EXPECT_EQ(fallback->launched, QList<QUrl>{mail});
}

TEST(PortalOptions, RequestPathsAndLaunchableSchemes) {
  // The sender's part of the path is its unique name without the leading colon and with dots as
  // underscores: :1.42 becomes 1_42.
  EXPECT_EQ(portalRequestPath(QStringLiteral(":1.42"), QStringLiteral("ov1_7")), "/org/freedesktop/portal/desktop/request/1_42/ov1_7");
  // The scheme is matched whatever its case, and a bare https: or mailto: with nothing behind it
  // is refused even though the scheme itself is allowed.
  const std::pair<const char*, bool> urls[] = {
      {"https://example.org", true}, {"http://example.org/x", true}, {"mailto:a@b.c", true}, {"HTTPS://EXAMPLE.ORG", true},
      {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"https:", false},  {"mailto:", false},
      {"harbex://install-config?url=https://a", false}, {"relative/path", false}};
  for (const auto& [text, allowed] : urls) EXPECT_EQ(isLaunchableUrl(QUrl(QString::fromLatin1(text))), allowed) << text;
}

}  // namespace
}  // namespace ov::testing
