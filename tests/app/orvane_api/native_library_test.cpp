// The real liborvane_api.so, opened the way the program opens it (beside this executable),
// with every per-user folder pointed into a temporary home.

#include "bridge_fixture.h"

#include "app/orvane_api/api/ipc.h"
#include "app/orvane_api/api/system.h"
#include "app/orvane_api/orvane_lib.h"
#include "app/models/network_props.h"
#include "platform/native/pipe_path.h"
#include "platform/os/registry_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace ov {
namespace {

using testing::run;

// One temporary home for the whole executable: the bridge is initialised once per process.
class NativeHome : public ::testing::Environment {
public:
    // GoogleTest runs this before any suite's set-up, so the folders and variables are in place
    // before the library is initialised.
    void SetUp() override {
        home = std::make_unique<QTemporaryDir>();
        const QString root = home->path();
        for (const char* sub : {"runtime", "config", "data", "appdata", "helper", "bin"}) QDir(root).mkpath(QLatin1String(sub));
        ::chmod(QFile::encodeName(root + "/runtime").constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + "/runtime"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
        qputenv("OV_DATA_HOME", QFile::encodeName(root + "/appdata"));
        qputenv("OV_HELPER_TEST_ROOT", QFile::encodeName(root + "/helper"));
        // Keeps the results independent of the desktop session the tests happen to run in.
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
    // Destroying the QTemporaryDir deletes the whole tree, so no path under it may be used after
    // this.
    void TearDown() override { home.reset(); }
    // Static, so that homePath() can reach it without the environment object. It is null outside
    // the span between SetUp and TearDown.
    static inline std::unique_ptr<QTemporaryDir> home;
};

// Registered during static initialisation, before the tests start. GoogleTest takes ownership of
// the object, so nothing here deletes it.
const auto* const kHome = ::testing::AddGlobalTestEnvironment(new NativeHome);

QString homePath(const QString& sub) { return NativeHome::home->path() + u'/' + sub; }

// Runs a body with PATH limited to an empty folder: no desktop tool is found.
template<typename F>
void withoutDesktopTools(F body) {
    // A failed ASSERT inside the body returns from the lambda only, so PATH is still restored and
    // the calling test goes on after this call.
    const QByteArray saved = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(homePath(QStringLiteral("bin"))));
    body();
    qputenv("PATH", saved);
}

class NativeLibraryTest : public ::testing::Test {
protected:
    // PipeTest inherits this, so it runs once for each suite. The check is needed because a second
    // init() throws BridgeStateError.
    static void SetUpTestSuite() {
        if (!OrvaneLib::instance().isInitialized()) run(OrvaneLib::instance().init());
    }
    OrvaneLibApiImpl& api() { return OrvaneLib::instance().api(); }
};

TEST_F(NativeLibraryTest, LoadsOnlyTheCopyBesideTheExecutable) {
    EXPECT_TRUE(isOrvaneLibInitialized());
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("liborvane_api.so"));
#ifdef NDEBUG
    // Neither the working folder nor an environment variable moves it in a release build.
    QTemporaryDir elsewhere;
    // A file with the right name but useless content: if the lookup followed the working folder or
    // the variable, the path below would point here.
    QFile decoy(elsewhere.filePath(QStringLiteral("liborvane_api.so")));
    ASSERT_TRUE(decoy.open(QIODevice::WriteOnly));
    decoy.write("not a library");
    decoy.close();
    const QString before = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    qputenv("OV_ORVANE_API_DIR", QFile::encodeName(elsewhere.path()));
    EXPECT_EQ(orvaneLibraryPath(), beside);
    qunsetenv("OV_ORVANE_API_DIR");
    QDir::setCurrent(before);
#else
    EXPECT_EQ(orvaneLibraryPath(), beside);
#endif
    // The library is already initialised by the suite's set-up, so a second attempt must be
    // refused rather than silently repeated.
    EXPECT_THROW(run(OrvaneLib::instance().init()), BridgeStateError);
}

TEST_F(NativeLibraryTest, AutostartEntryFollowsTheExecutable) {
    // The space in the path matters: the Exec value must be quoted, or the desktop would split it
    // into a program and an argument. The path without a space in the URL scheme test stays
    // unquoted.
    const QString exe = QStringLiteral("/opt/Ostrel Veltra/OstrelVeltra");
    const QString file = homePath(QStringLiteral("config/autostart/OstrelVeltra.desktop"));
    EXPECT_FALSE(run(isAutostartEnabled(exe)));
    EXPECT_TRUE(run(setAutostart(exe, true)));
    QFile entry(file);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.contains("Exec=\"/opt/Ostrel Veltra/OstrelVeltra\"\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Name=OstrelVeltra\n"));
    EXPECT_TRUE(run(isAutostartEnabled(exe)));
    // The entry exists at this point, but it names another program. Enabled means "starts this
    // executable", not just "the file is there".
    EXPECT_FALSE(run(isAutostartEnabled(QStringLiteral("/usr/bin/other"))));
    // Switching off deletes the entry instead of marking it disabled.
    EXPECT_TRUE(run(setAutostart(exe, false)));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_FALSE(run(isAutostartEnabled(exe)));
}

TEST_F(NativeLibraryTest, UrlSchemesGetAHandlerEntryAndBecomeTheDefault) {
    // With no desktop tool on PATH, registration must still succeed by writing the files itself.
    withoutDesktopTools([&] {
        for (const char* scheme : {"clash", "clashmeta", "harbex"})
            EXPECT_TRUE(run(registerUrlScheme(QLatin1String(scheme), QStringLiteral("/opt/ov/OstrelVeltra")))) << scheme;
        // A URL scheme must begin with a letter and can't contain a slash. The refusal comes back
        // as false, not as an exception.
        EXPECT_FALSE(run(registerUrlScheme(QStringLiteral("1bad/scheme"), QStringLiteral("/opt/ov/OstrelVeltra"))));
    });
    QFile entry(homePath(QStringLiteral("data/applications/ostrel-veltra-harbex.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    EXPECT_TRUE(text.contains("MimeType=x-scheme-handler/harbex;\n"));
    // %u is the desktop entry field that the launcher replaces with the opened URL; without it the
    // program would start but never see the link.
    EXPECT_TRUE(text.contains("Exec=/opt/ov/OstrelVeltra %u\n"));
    QFile list(homePath(QStringLiteral("config/mimeapps.list")));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    // The whole file is compared, so this also shows that the refused scheme left no line and that
    // the defaults stand in the order of registration.
    EXPECT_EQ(list.readAll(), QByteArray("[Default Applications]\n"
                                         "x-scheme-handler/clash=ostrel-veltra-clash.desktop\n"
                                         "x-scheme-handler/clashmeta=ostrel-veltra-clashmeta.desktop\n"
                                         "x-scheme-handler/harbex=ostrel-veltra-harbex.desktop\n"));
}

TEST_F(NativeLibraryTest, SystemProxyStateIsReadableBackAndClearedByStop) {
    withoutDesktopTools([&] {
        const QString state = homePath(QStringLiteral("appdata/system_proxy.state"));
        // The three arguments are the port, the hosts that bypass the proxy and the PAC script.
        // Without desktop tools the settings end up in files, which the state records as
        // backend=file.
        EXPECT_TRUE(run(startSystemProxy(7890, {QStringLiteral("localhost"), QStringLiteral("*.lan")}, QStringLiteral("function FindProxyForURL(){}"))));
        QFile f(state);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        EXPECT_TRUE(text.contains("backend=file\nport=7890\n")) << text.toStdString();
        // Each bypass host gets a line of its own, in the order given.
        EXPECT_TRUE(text.contains("bypass=localhost\nbypass=*.lan\n"));
        EXPECT_TRUE(QFile::exists(homePath(QStringLiteral("appdata/system_proxy.pac"))));
        f.close();
        EXPECT_TRUE(run(stopSystemProxy()));
        EXPECT_FALSE(QFile::exists(state));
    });
}

// The served default script, run as a browser runs it: the script engine with the PAC helper it
// calls defined as PAC runtimes define it.
TEST_F(NativeLibraryTest, TheServedDefaultPacScriptSendsNamedHostsToTheMixedPort) {
    withoutDesktopTools([&] {
        ASSERT_TRUE(run(startSystemProxy(7893, {}, defaultPacScript())));
        QFile pac(homePath(QStringLiteral("appdata/system_proxy.pac")));
        ASSERT_TRUE(pac.open(QIODevice::ReadOnly));
        const QString served = QString::fromUtf8(pac.readAll());
        // The results below carry port 7893, so the port must have been written into the served
        // text, with no percent sign left behind.
        EXPECT_FALSE(served.contains(u'%')) << served.toStdString();
        QJSEngine engine;
        // PAC runtimes supply this function and plain JavaScript does not. It must be defined
        // before FindProxyForURL is called, or the call would end in a ReferenceError.
        engine.evaluate(QStringLiteral("function isPlainHostName(host) { return host.indexOf('.') < 0; }"));
        const QJSValue loaded = engine.evaluate(served);
        // QJSEngine returns a script error as a value instead of throwing, so it has to be checked
        // here.
        ASSERT_FALSE(loaded.isError()) << loaded.toString().toStdString();
        const struct {
            const char* url;
            const char* host;
            const char* expected;
        } cases[] = {
            {"https://example.com/a", "example.com", "PROXY 127.0.0.1:7893; SOCKS5 127.0.0.1:7893; DIRECT"},
            {"http://10.1.2.3/", "10.1.2.3", "PROXY 127.0.0.1:7893; SOCKS5 127.0.0.1:7893; DIRECT"},
            {"http://intranet/", "intranet", "DIRECT"},
        };
        // A host with a dot, a numeric address included, goes to the proxy with SOCKS and a direct
        // connection as fallbacks. "intranet" has no dot, so it counts as a plain name and goes
        // direct.
        for (const auto& c : cases) {
            const QJSValue result = engine.globalObject().property(QStringLiteral("FindProxyForURL"))
                                        .call({QString::fromLatin1(c.url), QString::fromLatin1(c.host)});
            EXPECT_EQ(result.toString().toStdString(), c.expected) << c.host;
        }
        // Clears the proxy state, so the next test starts without it.
        EXPECT_TRUE(run(stopSystemProxy()));
    });
}

TEST_F(NativeLibraryTest, RegistryValueAbsentStaysAbsent) {
    const QString key = QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\OstrelVeltraHelperService\\Runtime");
    EXPECT_EQ(readLocalMachineDword(key, QStringLiteral("Port")), std::nullopt);
    // A second view of the same store: the test writes through these two folders under the
    // helper's test root, and the library reads the values back from there.
    ovplat::FileRegistry registry(homePath(QStringLiteral("helper/registry/volatile")).toStdString(),
                                  homePath(QStringLiteral("helper/registry/persistent")).toStdString());
    ASSERT_TRUE(registry.createKey(key.toStdString(), true).ok());
    // A key that exists without the value must answer just like a missing key.
    EXPECT_EQ(readLocalMachineDword(key, QStringLiteral("Port")), std::nullopt);
    // Zero is a stored value. The reader must return 0 here and not treat it as absent.
    ASSERT_TRUE(registry.setDword(key.toStdString(), "Port", 0).ok());
    EXPECT_EQ(readLocalMachineDword(key, QStringLiteral("Port")), 0u);
    ASSERT_TRUE(registry.setDword(key.toStdString(), "Port", 47891).ok());
    EXPECT_EQ(readLocalMachineDword(key, QStringLiteral("Port")), 47891u);
}

TEST_F(NativeLibraryTest, TranscodesKnownCharsetsAndAnswersAbsentOtherwise) {
    struct Case {
        QByteArray bytes;
        const char* label;
        bool lossy;
        // nullopt means that no text is expected. This differs from an empty array, which is the
        // correct result for empty input.
        std::optional<QByteArray> utf8;
    };
    // The same two characters take 4 bytes in GBK and 6 in UTF-8, and e9 becomes c3 a9. A lone 81
    // is a GBK lead byte without its second byte, so the strict mode gives nothing. An unknown
    // charset gives nothing even in lossy mode.
    const Case cases[] = {
        {QByteArray::fromHex("c4e3bac3"), "GBK", false, QByteArray("\xe4\xbd\xa0\xe5\xa5\xbd")},
        {QByteArray::fromHex("e9"), "ISO-8859-1", false, QByteArray("\xc3\xa9")},
        {QByteArray(), "Shift_JIS", false, QByteArray()},
        {QByteArray("abc"), "no-such-charset", true, std::nullopt},
        {QByteArray::fromHex("81"), "GBK", false, std::nullopt},
        {QByteArray::fromHex("8161"), "GBK", true, std::nullopt},  // lossy: some replacement, checked below
    };
    for (const auto& c : cases) {
        const auto out = run(transcodeCharset(c.bytes, QLatin1String(c.label), c.lossy));
        // The unknown charset row is lossy and expects nullopt too, so the label is needed to pick
        // out the GBK row. There only some output is required, not particular bytes.
        if (c.lossy && c.utf8 == std::nullopt && QLatin1String(c.label) == QLatin1String("GBK")) {
            ASSERT_TRUE(out.has_value());
            EXPECT_FALSE(out->isEmpty());
            continue;
        }
        EXPECT_EQ(out, c.utf8) << c.label;
    }
}

TEST_F(NativeLibraryTest, DeviceQueries) {
    EXPECT_GT(run(osMajorVersion()), 0u);
    EXPECT_EQ(run(checkWifiSsidPermission()), WifiSsidPermission::granted);
    withoutDesktopTools([&] {
        // A missing tool means "no network name known" here, whereas the font query below reports
        // it as an error that names the tool.
        EXPECT_EQ(run(currentWifiSsid()), std::nullopt);
        try {
            run(systemFontFamilies());
            ADD_FAILURE();
        } catch (const NativeError& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("fc-list")));
        }
    });
    // Runs only where the tool is installed, with the normal PATH back in place.
    if (QFile::exists(QStringLiteral("/usr/bin/fc-list"))) {
        const QList<QString> families = run(systemFontFamilies());
        EXPECT_FALSE(families.isEmpty());
        // Several font files can share a family, so the first name is counted to see that it is
        // listed once.
        EXPECT_EQ(families.count(families.first()), 1);
    }
}

TEST_F(NativeLibraryTest, WindowAndTrayWithoutAGuiApplicationAnswerAsUnavailable) {
    // This program runs a QCoreApplication: there is no window and no status area.
    auto none = [](WireWriter&) {};
    try {
        // raiseTextError turns the library's error reply into a NativeError carrying its text,
        // which the catch below compares.
        run(api().calls().async(ORVANE_OP_WINDOW_SHOW, none, decodeNothing, raiseTextError));
        ADD_FAILURE();
    } catch (const NativeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("the program runs no GUI application: there is no window to act on"));
    }
    // Opening the menu answers false and hiding the tray succeeds quietly, but showing the tray
    // throws: only the last would leave the user without something they asked for.
    EXPECT_FALSE(api().calls().sync(ORVANE_OP_OPEN_TRAY_MENU, none, [](WireReader& r) { return r.readBool(); }, nullptr));
    EXPECT_NO_THROW(api().calls().sync(ORVANE_OP_HIDE_TRAY, none, decodeNothing, nullptr));
    try {
        api().showTray(TrayContent{});
        ADD_FAILURE();
    } catch (const NativeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("the status area is not available: the program runs no GUI application"));
    }
    // This call passes no error converter, and its failure arrives as NativeFailure rather than as
    // a NativeError with text.
    EXPECT_THROW(api().calls().sync(63, none, decodeNothing, nullptr), NativeFailure);
}

TEST_F(NativeLibraryTest, ScriptsRunInTheLibrary) {
    // main() receives the JSON text as an object, and what it returns is turned back into JSON.
    EXPECT_EQ(run(evaluateScript(QStringLiteral("function main(c) { c.mode = 'global'; return c; }"), QStringLiteral(R"({"mode":"rule"})"))),
              QStringLiteral(R"({"mode":"global"})"));
    try {
        // c.missing is undefined, so reading a field of it throws inside the script. The message
        // that reaches the caller starts with the JavaScript error's name.
        run(evaluateScript(QStringLiteral("function main(c) { return c.missing.field; }"), QStringLiteral("{}")));
        ADD_FAILURE();
    } catch (const NativeError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("TypeError"))) << e.message().toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// The pipe, with clients in child processes

// What a child client saw, written to the parent through a pipe.
enum class ClientSaw : char { connectFailed = 'C', closedByServer = 'E', stillOpen = 'T', reply = 'R' };

// A frame as it travels: a 4-byte little-endian length, then the bytes.
std::string framed(const std::string& frame) {
    // The length counts the payload only: "ping" becomes 4 followed by 4 bytes, 8 in total.
    const uint32_t n = uint32_t(frame.size());
    return std::string(reinterpret_cast<const char*>(&n), 4) + frame;
}

// Forks a client that connects (as `uid` when given), writes `bytes`, and then
// reports whether the server closed it, kept it open for `holdMs`, or replied with a frame.
// Only system calls after fork.
pid_t spawnClient(const std::string& path, std::optional<uid_t> uid, const std::string& bytes, int holdMs, int report) {
    const pid_t pid = ::fork();
    // The parent returns at once. Everything below runs in the child and leaves through _exit,
    // which skips destructors and exit handlers, so the child can't delete the temporary home it
    // shares with the parent.
    if (pid != 0) return pid;
    // A report is one letter, with the reply's bytes after it if there are any.
    auto say = [&](ClientSaw what, const char* extra = nullptr, size_t n = 0) {
        const char c = char(what);
        [[maybe_unused]] ssize_t w = ::write(report, &c, 1);
        if (extra) w = ::write(report, extra, n);
    };
    if (uid) {
        // The user id must be dropped last: once it is gone, the process may no longer change its
        // groups. A failure exits without a report, so the parent reads an empty string.
        if (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0) ::_exit(3);
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        say(ClientSaw::connectFailed);
        ::_exit(0);
    }
    // The server may already have closed a refused client: no SIGPIPE, the read below tells.
    if (!bytes.empty()) [[maybe_unused]] ssize_t w = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // Zero means nothing happened for holdMs, so the connection is still open. Data and a close by
    // the server both end the wait early, and the read below tells them apart.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, holdMs) == 0) {
        say(ClientSaw::stillOpen);
        ::_exit(0);
    }
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // End of stream and a read error both count as closed by the server. Otherwise the 4-byte
    // length prefix is skipped, so a reply of "pong" is reported as "Rpong".
    if (got <= 0) say(ClientSaw::closedByServer);
    else say(ClientSaw::reply, buffer + 4, size_t(got) - 4);
    ::_exit(0);
}

// Waits for a child's report (the loop keeps turning so events are delivered meanwhile).
std::string awaitReport(int fd, pid_t child) {
    std::string out;
    // Longer than the longest hold time a client is given (5 seconds), so a client that simply
    // waits it out is not taken for a hang.
    QDeadlineTimer deadline(10000);
    for (;;) {
        char buffer[256];
        // The read end is non-blocking, so an empty pipe returns at once and the loop below can
        // keep turning.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) out.append(buffer, size_t(n));
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) {
            // The child may have written between the read above and its exit, so the pipe is
            // emptied once more. The parent still holds the write end, so this stops on "nothing
            // to read" rather than on end of file.
            while (true) {
                const ssize_t m = ::read(fd, buffer, sizeof buffer);
                if (m <= 0) break;
                out.append(buffer, size_t(m));
            }
            return out;
        }
        // A child past the deadline is killed and then reaped, so it can't linger into later
        // tests.
        if (deadline.hasExpired()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return "timeout";
        }
        testing::turnLoop(10);
    }
}

class PipeTest : public NativeLibraryTest {
protected:
    void SetUp() override {
        int fds[2];
        // Close-on-exec does not affect a plain fork, so the forked clients keep the write end and
        // can report through it.
        ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
        reportRead = fds[0];
        reportWrite = fds[1];
        // The counter padded to 32 digits gives each test its own name, and so its own socket. The
        // first one ends in 31 zeros and a 1.
        name = QStringLiteral("\\\\.\\pipe\\HarbexCore_%1").arg(QString::number(++counter).rightJustified(32, u'0'));
        server = run(IpcServer::bind(name));
        stream = server->events();
        // Listening starts before any client is spawned, so the connected event can't be missed.
        subscription = stream.listen([this](const IpcEvent& e) { events.append(e); });
        // Maps the pipe name to its socket path, since the clients connect to the socket directly
        // and not through the library.
        path = ovplat::native::pipeSocketPath(name.toStdString(), ovplat::native::pipeFolderFromEnvironment()).value();
    }
    void TearDown() override {
        run(server->close());
        // The callback holds a pointer to this fixture, so the subscription must end before the
        // fixture is destroyed.
        subscription.cancel();
        ::close(reportRead);
        ::close(reportWrite);
    }
    // Blocks until the client has finished. Tests that must act while the client is connected call
    // spawnClient and awaitReport separately.
    std::string client(std::optional<uid_t> uid, const std::string& bytes, int holdMs) {
        return awaitReport(reportRead, spawnClient(path, uid, bytes, holdMs, reportWrite));
    }
    // Returns true once at least this many events are in, so a test that needs an exact number
    // must check the size itself. Gives up after 5 seconds.
    bool waitForEvents(int count) {
        QDeadlineTimer deadline(5000);
        while (events.size() < count && !deadline.hasExpired()) testing::turnLoop(10);
        return events.size() >= count;
    }

    static inline int counter = 0;
    int reportRead = -1, reportWrite = -1;
    QString name;
    std::string path;
    std::shared_ptr<IpcServer> server;
    BridgeStream<IpcEvent> stream;
    BridgeStream<IpcEvent>::Subscription subscription;
    QList<IpcEvent> events;
};

TEST_F(PipeTest, SocketIsPrivateToItsUser) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The mask removes the file type bits that st_mode carries along with the permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string folder = ovplat::native::pipeFolderFromEnvironment();
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The folder lies below the temporary XDG_RUNTIME_DIR, which shows that the tests do not touch
    // the real user's sockets.
    EXPECT_EQ(folder, homePath(QStringLiteral("runtime/ostrel-veltra")).toStdString());
}

TEST_F(PipeTest, FramesTravelBothWaysWithThePeersPid) {
    // The client waits up to 5 seconds after writing, which leaves time to see its message and
    // answer it.
    const pid_t child = spawnClient(path, std::nullopt, framed("ping"), 5000, reportWrite);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events[0].kind, IpcEventKind::connected);
    // The expected pid comes from fork, so this checks the peer the server identified and not
    // something the client sent.
    EXPECT_EQ(events[0].peerPid, quint32(child));
    EXPECT_EQ(events[1].kind, IpcEventKind::message);
    EXPECT_EQ(events[1].bytes, QByteArray("ping"));
    server->send(QByteArray("pong"));
    EXPECT_EQ(awaitReport(reportRead, child), "Rpong");
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(events[2].kind, IpcEventKind::disconnected);
    // A client that simply leaves gives no message; the oversized frame test shows a disconnect
    // that carries one.
    EXPECT_EQ(events[2].message, std::nullopt);
    // Without a client a send fails with the library's text.
    EXPECT_THROW(server->send(QByteArray("late")), NativeError);
}

TEST_F(PipeTest, OneClientAtATime) {
    // Sends nothing and just occupies the server for up to 3 seconds.
    const pid_t first = spawnClient(path, std::nullopt, "", 3000, reportWrite);
    ASSERT_TRUE(waitForEvents(1));
    // The first client is still running and reports through the fixture's pipe, so the second gets
    // its own to keep the two reports apart.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    const pid_t second = spawnClient(path, std::nullopt, "", 3000, fds[1]);
    EXPECT_EQ(awaitReport(fds[0], second), "E");
    ::close(fds[0]);
    ::close(fds[1]);
    // The refused client must leave no trace in the stream: the only event is still the first
    // client's connection.
    EXPECT_EQ(events.size(), 1);
    ::kill(first, SIGKILL);
    int status;
    ::waitpid(first, &status, 0);
    // Killing the first client closes its socket, and the server must notice this without a
    // goodbye from the client.
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events[1].kind, IpcEventKind::disconnected);
}

TEST_F(PipeTest, AnotherAccountIsRefusedEvenPastTheFileModes) {
    // Only root can switch a child to another user id.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a client under another uid";
    // Open the folder and the socket to everyone: the peer check alone must refuse.
    const std::string folder = ovplat::native::pipeFolderFromEnvironment();
    ::chmod(NativeHome::home->path().toLocal8Bit().constData(), 0755);
    ::chmod(homePath(QStringLiteral("runtime")).toLocal8Bit().constData(), 0755);
    ::chmod(folder.c_str(), 0755);
    ::chmod(path.c_str(), 0666);
    // "E" means that the connection was made and then closed by the server, so the refusal came
    // from the peer check and not from the file modes.
    EXPECT_EQ(client(65534, framed("hello"), 3000), "E");
    // Gives a wrongly sent event time to arrive before the list is checked for being empty.
    testing::turnLoop(100);
    EXPECT_TRUE(events.isEmpty());
    ::chmod(folder.c_str(), 0700);
    ::chmod(path.c_str(), 0600);
    // With the modes in place the other account cannot even connect.
    EXPECT_EQ(client(65534, framed("hello"), 3000), "C");
    // The server still takes its own account's client afterwards.
    EXPECT_EQ(client(std::nullopt, "", 300), "T");
    // The first event belongs to the accepted client, so neither refused attempt was announced.
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(events[0].kind, IpcEventKind::connected);
}

// A frame the socket cannot take at once goes out whole from the pipe's thread, and a small one
// sent after it waits behind it rather than being written first.
TEST_F(PipeTest, FramesArriveWholeAndInOrderPastAFullSocket) {
    // 4 MiB, meant to be more than the socket takes in one go, so part of the frame has to wait
    // for the reader.
    constexpr size_t kBig = 4 << 20;
    std::vector<char> buffer(kBig + 64);  // before the fork: the child allocates nothing
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(1);
        // Each frame reported as its length, its first byte and its last.
        for (int frame = 0; frame < 3; ++frame) {
            uint32_t length = 0;
            // MSG_WAITALL blocks until the full count has arrived, however the data is split. A
            // wrong length or a short read exits early, so the report comes out too short and the
            // comparison fails.
            if (::recv(fd, &length, 4, MSG_WAITALL) != 4 || length > buffer.size()) ::_exit(2);
            if (::recv(fd, buffer.data(), length, MSG_WAITALL) != ssize_t(length)) ::_exit(3);
            // The length is split into bytes, lowest first, so three frames give a report of 18
            // bytes.
            const char seen[6] = {char(length), char(length >> 8), char(length >> 16), char(length >> 24), buffer[0],
                                  buffer[length - 1]};
            [[maybe_unused]] ssize_t w = ::write(reportWrite, seen, sizeof seen);
        }
        ::_exit(0);
    }
    // Sending without a connected client throws, so the connection has to be seen first.
    ASSERT_TRUE(waitForEvents(1));
    server->send(QByteArray("a"));
    QByteArray big(qsizetype(kBig), 'b');
    // A last byte that differs from the rest reveals a frame that was cut short or shifted.
    big.back() = 'B';
    // The next frame is sent at once, while this one may still be partly unsent. Written ahead of
    // time, it would land in the middle of the big frame's bytes.
    server->send(big);
    server->send(QByteArray("c"));
    const auto seen = [](uint32_t length, char first, char last) {
        return std::string(reinterpret_cast<const char*>(&length), 4) + first + last;
    };
    EXPECT_EQ(awaitReport(reportRead, child), seen(1, 'a', 'a') + seen(uint32_t(kBig), 'b', 'B') + seen(1, 'c', 'c'));
}

TEST_F(PipeTest, AnOversizedFrameDropsTheClientWithAnError) {
    // A whole frame, then the length prefix of a 2 GiB one.
    const pid_t child = spawnClient(path, std::nullopt, framed("x") + std::string("\xff\xff\xff\x7f", 4), 3000, reportWrite);
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(events[1].bytes, QByteArray("x"));
    EXPECT_EQ(events[2].kind, IpcEventKind::disconnected);
    ASSERT_TRUE(events[2].message.has_value());
    EXPECT_TRUE(events[2].message->contains(QStringLiteral("exceeds")));
    // The report itself is not checked; the call waits for the child, so that it is reaped before
    // the fixture closes the pipe.
    awaitReport(reportRead, child);
}

}  // namespace
}  // namespace ov
