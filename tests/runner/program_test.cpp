// The built program: OstrelVeltra with libapp.so and liborvane_api.so beside it, started as a
// user starts it, on a private X server, each run in its own home, runtime and data folders.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "platform/native_gui/x_server.h"
#include "platform/os/instance_lock.h"
#include "runner/x_windows.h"

namespace {

using ovplat::testing::XServer;
using ovrunner::testing::XWindows;

const QString kProgramDir = QStringLiteral(OV_RUNNER_DIR);

bool eventually(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

class ProgramTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!XServer::current || XServer::current->display().empty())
      GTEST_SKIP() << "no X server for this test: " << (XServer::current ? XServer::current->why() : "");
    ASSERT_TRUE(QFile::exists(kProgramDir + "/OstrelVeltra"));
    runtime = home.path() + "/run";
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  void TearDown() override {
    for (auto& p : processes) {
      if (p->state() != QProcess::NotRunning) {
        p->kill();  // by its pid: QProcess ends only the child it started
        p->waitForFinished(30000);
      }
    }
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(XServer::current->display()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/share");
    env.insert("OV_APP_ROOT", home.path() + "/app");
    env.remove("WAYLAND_DISPLAY");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    // The system's D-Bus library leaves one buffer at exit; the exit code is the program's own.
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    // A fresh data folder would otherwise wait on the consent page before the core starts.
    env.insert("HARBEX_ACCEPT_DISCLAIMER", "1");
    // The start-up's update check asks loopback's discard port, never the release host.
    env.insert("OV_UPDATE_SERVICE_ORIGIN", "http://127.0.0.1:9");
    for (const QString& k : extraEnvironment.keys()) env.insert(k, extraEnvironment.value(k));
    return env;
  }
  QProcess* start(const QStringList& arguments, const QString& program = kProgramDir + "/OstrelVeltra") {
    processes.push_back(std::make_unique<QProcess>());
    QProcess* p = processes.back().get();
    p->setProcessEnvironment(environment());
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setWorkingDirectory(home.path());
    p->start(program, arguments);
    EXPECT_TRUE(p->waitForStarted(30000));
    return p;
  }
  // Runs to its end; its exit code, or -1 when it did not end normally.
  int run(const QStringList& arguments, const QString& program = kProgramDir + "/OstrelVeltra") {
    QProcess* p = start(arguments, program);
    if (!eventually([p] { return p->state() == QProcess::NotRunning; }, 120000)) return -1;
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
  }
  void writeSettings(const QByteArray& appSettingProps) { writeConfig("{\\\"appSettingProps\\\":" + appSettingProps + "}"); }
  // The settings document, its quotes escaped as the preferences file holds it.
  void writeConfig(const QByteArray& config) {
    ASSERT_TRUE(QDir().mkpath(home.path() + "/app/data"));
    QFile f(home.path() + "/app/data/shared_preferences.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The preferences file holds the settings document as text under "ovprefs.config".
    f.write("{\"ovprefs.config\":\"" + config + "\"}");
  }
  bool listening() const { return QFile::exists(runtime + "/ostrel-veltra/instance.sock"); }
  // The program's test control is offered on this socket to the starts that follow.
  QString controlSocket() {
    const QString socket = runtime + "/control.sock";
    extraEnvironment.insert("OV_TEST_CONTROL_SOCKET", socket);
    return socket;
  }

  QTemporaryDir home;
  QString runtime;
  QProcessEnvironment extraEnvironment;
  std::vector<std::unique_ptr<QProcess>> processes;
};

// No display, no session, no data folder: the options that answer at once need none of them.
TEST(ProgramOptions, AnswerWithNoDisplayAndWriteNothing) {
  struct Case {
    QStringList arguments;
    int exitCode;
    QByteArray out;  // the start of standard output
    QByteArray err;  // the start of standard error
  };
  const std::vector<Case> cases = {
      {{"--version"}, 0, "OstrelVeltra 0.1.0\n", ""},
      {{"--help"}, 0, "Usage: OstrelVeltra [OPTION]... [LINK]...\n", ""},
      {{"-h"}, 0, "Usage: OstrelVeltra [OPTION]... [LINK]...\n", ""},
      {{"--frobnicate"}, 2, "", "OstrelVeltra: unknown option --frobnicate\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env;
    env.insert("HOME", home.path());
    env.insert("PATH", "/usr/bin:/bin");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    p.setProcessEnvironment(env);
    p.start(kProgramDir + "/OstrelVeltra", c.arguments);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), c.exitCode);
    const QByteArray out = p.readAllStandardOutput();
    const QByteArray err = p.readAllStandardError();
    // An empty expectation means nothing at all was printed there.
    const auto begins = [](const QByteArray& got, const QByteArray& want) {
      return want.isEmpty() ? got.isEmpty() : got.startsWith(want);
    };
    EXPECT_TRUE(begins(out, c.out)) << out.toStdString();
    EXPECT_TRUE(begins(err, c.err)) << err.toStdString();
    EXPECT_TRUE(QDir(home.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) << "nothing written";
  }
}

TEST_F(ProgramTest, ASilentFirstStartShowsNothingUntilASecondStartAsks) {
  writeSettings("{\\\"silentLaunch\\\":true}");
  XWindows x(XServer::current->display());
  ASSERT_TRUE(x.ok());
  QProcess* first = start({});
  ASSERT_TRUE(eventually([&] { return listening() && x.mapped("Ostrel Veltra").has_value(); }));
  EXPECT_EQ(x.mapped("Ostrel Veltra"), false);

  EXPECT_EQ(run({"clash://install-config?url=https%3A%2F%2Fexample.test%2Fs"}), 0);
  EXPECT_TRUE(eventually([&] { return x.mapped("Ostrel Veltra") == true; }));
  EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ProgramTest, AnOrdinaryStartShowsItsWindowAndClosingItEndsWithZero) {
  // Closing ends the program only when it is not to hide in the tray.
  writeSettings("{\\\"minimizeOnExit\\\":false}");
  XWindows x(XServer::current->display());
  ASSERT_TRUE(x.ok());
  QProcess* first = start({"some-argument"});
  ASSERT_TRUE(eventually([&] { return x.mapped("Ostrel Veltra") == true; }));
  // The first page paints its surface over the whole window (the bare server shows black and white).
  EXPECT_TRUE(eventually([&] {
    const auto colour = x.pixel(x.find("Ostrel Veltra"), 4, 4);
    return colour && *colour != 0 && *colour != 0xffffff;
  }));
  // A start registers no scheme handler; a link opened with this copy (run from the build tree)
  // makes it the handler of that link's scheme alone.
  const QString handlers = home.path() + "/share/applications/ostrel-veltra-";
  for (const char* scheme : {"clash", "clashmeta", "harbex"})
    EXPECT_FALSE(QFile::exists(handlers + scheme + ".desktop")) << scheme;
  EXPECT_EQ(run({"clash://install-config?url=https%3A%2F%2Fexample.test%2Fs"}), 0);
  EXPECT_TRUE(eventually([&] { return QFile::exists(handlers + "clash.desktop"); }));
  for (const char* scheme : {"clashmeta", "harbex"})
    EXPECT_FALSE(QFile::exists(handlers + scheme + ".desktop")) << scheme;
  ASSERT_TRUE(x.requestClose("Ostrel Veltra"));
  ASSERT_TRUE(eventually([&] { return first->state() == QProcess::NotRunning; }, 120000));
  EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first->exitCode(), 0);
}

// One command of the program's test control (one JSON line each way); its result, or none.
// `fields` are further members of the command object ("\"ask\":false").
std::optional<QJsonObject> control(const QString& socketPath, const QByteArray& command, const QByteArray& fields = {}) {
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(5000)) return std::nullopt;
  socket.write("{\"id\":1,\"command\":\"" + command + "\"" + (fields.isEmpty() ? "" : "," + fields) + "}\n");
  socket.flush();
  QByteArray line;
  QElapsedTimer t;
  t.start();
  while (!line.contains('\n') && t.elapsed() < 20000) {
    if (socket.waitForReadyRead(200)) line += socket.readAll();
    QCoreApplication::processEvents();
  }
  const QJsonObject reply = QJsonDocument::fromJson(line).object();
  if (!reply.value("ok").toBool()) return std::nullopt;
  return reply.value("result").toObject();
}

// Whether the test control's "glass" answer comes to hold `field`, waiting long where OpenGL
// is offered (a context is made and a program compiled) and briefly where it cannot come.
bool glassComes(const QString& socket, const char* field, bool ask, bool openGl) {
  return eventually([&] {
    const auto glass = control(socket, "glass", ask ? QByteArray() : QByteArray("\"ask\":false"));
    return glass && glass->value(field).toBool();
  }, openGl ? 60000 : 3000);
}

TEST_F(ProgramTest, TheTitleBarButtonsActOnTheRealWindow) {
  writeSettings("{\\\"minimizeOnExit\\\":false}");
  const QString socket = controlSocket();
  XWindows x(XServer::current->display());
  ASSERT_TRUE(x.ok());
  QProcess* program = start({});
  ASSERT_TRUE(eventually([&] { return x.mapped("Ostrel Veltra") == true && control(socket, "window").has_value(); }));
  const auto flag = [&](const char* name) {
    const auto flags = control(socket, "window");
    return flags ? std::optional<bool>(flags->value(name).toBool()) : std::nullopt;
  };
  // The caption buttons stand at the strip's end, 46 wide: close, maximize, minimize, pin.
  const auto clickButton = [&](int fromEnd) {
    const xcb_window_t w = x.find("Ostrel Veltra");
    const auto size = x.size(w);
    ASSERT_TRUE(size.has_value());
    ASSERT_TRUE(x.click(w, int(size->first - 46 * (fromEnd + 0.5)), 16));
  };
  ASSERT_EQ(flag("alwaysOnTop"), false);
  // The first frames of the shell may still be coming: a click lands once the bar is there.
  ASSERT_TRUE(eventually([&] {
    if (flag("alwaysOnTop") == true) return true;
    clickButton(3);
    return eventually([&] { return flag("alwaysOnTop") == true; }, 3000);
  }));
  clickButton(3);
  EXPECT_TRUE(eventually([&] { return flag("alwaysOnTop") == false; }));

  ASSERT_EQ(flag("maximized"), false);
  clickButton(1);
  EXPECT_TRUE(eventually([&] { return flag("maximized") == true; }));
  clickButton(1);
  EXPECT_TRUE(eventually([&] { return flag("maximized") == false; }));

  // Close follows the settings: without hiding to the tray, the program ends.
  clickButton(0);
  ASSERT_TRUE(eventually([&] { return program->state() == QProcess::NotRunning; }, 120000));
  EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program->exitCode(), 0);
}

TEST_F(ProgramTest, GlassRunsItsProgramWhereTheDisplayOffersOpenGlAndFrostOtherwise) {
  const QString socket = controlSocket();
  XWindows x(XServer::current->display());
  ASSERT_TRUE(x.ok());
  // Xvfb offers GLX through Mesa's software rasteriser where it is installed.
  const bool openGl = x.hasExtension("GLX");
  start({});
  // With glass off (the default) nothing asks for a program: the window is drawn and idles
  // without an OpenGL context.
  ASSERT_TRUE(eventually([&] { return x.mapped("Ostrel Veltra") == true && control(socket, "glass", "\"ask\":false").has_value(); }));
  ASSERT_TRUE(eventually([&] {
    const auto colour = x.pixel(x.find("Ostrel Veltra"), 4, 4);
    return colour && *colour != 0 && *colour != 0xffffff;
  }));
  eventually([] { return false; }, 1000);
  EXPECT_EQ(control(socket, "glass", "\"ask\":false")->value("context").toBool(), false);
  const auto first = control(socket, "glass");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->value("context").toBool(), false);
  EXPECT_EQ(first->value("programs").toBool(), openGl);
  // That first ask made the context.
  EXPECT_EQ(control(socket, "glass", "\"ask\":false")->value("context").toBool(), openGl);
  // The first ask starts the load; the program arrives through the program's event loop and
  // compiles in its window's context. Without programs it never arrives: glass keeps its frost.
  EXPECT_EQ(glassComes(socket, "loaded", true, openGl), openGl);
}

TEST_F(ProgramTest, WithGlassOnTheWindowsGlassPanesAskForTheProgram) {
  // Glass at its higher quality in the theme settings: the bar's button is a glass pane.
  writeConfig("{\\\"themeProps\\\":{\\\"liquidGlass\\\":\\\"ultra\\\"}}");
  const QString socket = controlSocket();
  XWindows x(XServer::current->display());
  ASSERT_TRUE(x.ok());
  const bool openGl = x.hasExtension("GLX");
  start({});
  ASSERT_TRUE(eventually([&] { return x.mapped("Ostrel Veltra") == true; }));
  // The first pane painted asked for the program and so made the context; nothing here asks.
  EXPECT_EQ(glassComes(socket, "context", false, openGl), openGl);
  EXPECT_EQ(glassComes(socket, "loaded", true, openGl), openGl);
  EXPECT_EQ(control(socket, "glass")->value("programs").toBool(), openGl);
}

TEST_F(ProgramTest, ADataFolderAnotherInstanceHoldsEndsTheStartWithoutTouchingIt) {
  // Another instance (here: this test) holds the data folder's lock; the runtime folder is free.
  auto held = ovplat::InstanceLock::acquire((home.path() + "/app/data/Harbex.lock").toStdString());
  ASSERT_TRUE(held);
  // Without the lock the program would run until closed; it ends on its own, normally.
  EXPECT_EQ(run({}), 0);
}

TEST_F(ProgramTest, ClearStaleProxyClearsWhatAnEarlierRunLeftAndExits) {
  ASSERT_TRUE(QDir().mkpath(home.path() + "/app/data"));
  const QString state = home.path() + "/app/data/system_proxy.state";
  QFile f(state);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("backend=file\nport=7890\n");
  f.close();
  EXPECT_EQ(run({"a", "b", "--clear-stale-proxy"}), 0);
  EXPECT_FALSE(QFile::exists(state));
  // Nothing left to clear is a success too; no window and no instance on this path.
  EXPECT_EQ(run({"--clear-stale-proxy"}), 0);
  EXPECT_FALSE(listening());
}

TEST_F(ProgramTest, TheNativeLibraryIsNeverTakenFromTheWorkingFolder) {
  // The program alone in a folder; the library only in the working folder.
  const QString alone = home.path() + "/alone";
  ASSERT_TRUE(QDir().mkpath(alone));
  ASSERT_TRUE(QFile::copy(kProgramDir + "/OstrelVeltra", alone + "/OstrelVeltra"));
  QFile::setPermissions(alone + "/OstrelVeltra", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  ASSERT_TRUE(QFile::copy(kProgramDir + "/liborvane_api.so", home.path() + "/liborvane_api.so"));
  EXPECT_EQ(run({"--clear-stale-proxy"}, alone + "/OstrelVeltra"), 1);
}

}  // namespace
