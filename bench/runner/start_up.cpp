// The program as a user starts it, with a 1,000-proxy profile current: the time from starting
// the process to the first frame of its page on screen, and its resident memory once idle.
// Each repetition makes a fresh home and first sets it up as a user has: one untimed start adds
// the profile from a loopback subscription and quits. The timed start is then a returning
// user's: its database, preferences and profile exist, and the profile is loaded from them.
//
// Then the memory a large profile leaves behind: a returning user's start with a small profile,
// a 20,000-proxy profile added, picked and shown on the Proxies page, then deleted; the
// program's and the core's memory idle in each of the three states.
//
// And the idle program: a new user's start with no profile, and a heavy user's returning start
// (20,000 proxies, 500 groups, 100,000 rules applied). With the window shown and then hidden to
// the tray: memory and idle CPU of both processes, and the core calls the program makes idle.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <chrono>
#include <functional>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include "e2e/program.h"
#include "platform/native_gui/x_server.h"
#include "runner/x_windows.h"
#include "support/core_profiles.h"
#include "support/loopback.h"

namespace {

using ovplat::testing::XServer;
using ovrunner::testing::XWindows;

XServer* server = nullptr;
// The session bus a desktop session gives its programs; empty when none could be started.
QString sessionBus;

// A private session bus for the program, as a user's desktop session provides one: without it
// the program's D-Bus library tries to start dbus-launch, which no desktop start pays for.
QString startSessionBus(QProcess& daemon) {
  daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                               QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
  if (!daemon.waitForStarted(10000)) return {};
  while (!daemon.canReadLine() && daemon.waitForReadyRead(10000)) {
  }
  return QString::fromUtf8(daemon.readLine()).trimmed();
}

// A status-area host on that bus, as a desktop's panel is, so that closing the window hides it
// to the tray (Debian's Python, which has its GLib binding). False when it did not come up.
bool startTrayHost(QProcess& host) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DBUS_SESSION_BUS_ADDRESS", sessionBus);
  host.setProcessEnvironment(env);
  host.start(QStringLiteral("/usr/bin/python3"), {QString::fromUtf8(OV_STATUS_WATCHER)});
  if (!host.waitForStarted(10000)) return false;
  while (!host.canReadLine() && host.waitForReadyRead(10000)) {
  }
  return host.readLine().startsWith("watcher ready");
}

// A profile of `count` Shadowsocks proxies in one group, as a subscription serves it; every
// server a loopback address.
QByteArray profileYaml(int count) {
  QByteArray y = "mode: rule\nproxies:\n";
  QByteArray names;
  for (int i = 0; i < count; ++i) {
    const QByteArray n = "node-" + QByteArray::number(i);
    y += "  - {name: " + n + ", type: ss, server: 127.0." + QByteArray::number(i / 250) + "." +
         QByteArray::number(i % 250 + 1) + ", port: " + QByteArray::number(8000 + i) +
         ", cipher: aes-128-gcm, password: secret" + QByteArray::number(i) + ", udp: true}\n";
    names += (i ? ", " : "") + n;
  }
  y += "proxy-groups:\n  - {name: Proxy, type: select, proxies: [" + names + "]}\nrules:\n  - MATCH,Proxy\n";
  return y;
}

// True once the window is mapped and its top-left corner shows the page's surface colour (the
// page paints it edge to edge); before that the window shows the server's black-and-white root
// pattern.
bool firstFrameShown(XWindows& x, xcb_window_t w) {
  if (x.mapped("Ostrel Veltra") != true) return false;
  const auto colour = x.pixel(w, 4, 4);
  return colour && *colour != 0 && *colour != 0xffffff;
}

// CPU time so far, user and system, in milliseconds: of all the process's threads from
// /proc/<pid>/stat, of its main thread alone from /proc/<pid>/task/<pid>/stat.
double cpuMs(const QString& statFile) {
  QFile stat(statFile);
  if (!stat.open(QIODevice::ReadOnly)) return -1;
  const QByteArray line = stat.readAll();
  // The fields after the parenthesised name; utime and stime are the 14th and 15th of all.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return -1;
  return double(fields[11].toLongLong() + fields[12].toLongLong()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// One field of a /proc file of lines "Name:   value kB"; -1 when absent.
qint64 procKiB(const QString& file, const QByteArray& field) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field + ':')) return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

qint64 residentKiB(qint64 pid) { return procKiB(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS"); }

// What a process holds, in MiB: all its resident pages; its proportional share (pages shared
// with other processes, the libraries' code above all, split among them); its private pages
// (what only it holds, which it could give back); of those, the anonymous ones (heaps, stacks).
struct Memory {
  double rss = 0, pss = 0, priv = 0, anon = 0;
};

Memory memoryOf(qint64 pid) {
  const QString rollup = QStringLiteral("/proc/%1/smaps_rollup").arg(pid);
  const auto mib = [&](const char* field) { return double(procKiB(rollup, field)) / 1024.0; };
  return {mib("Rss"), mib("Pss"), mib("Private_Clean") + mib("Private_Dirty"), mib("Anonymous")};
}

// Serves one body over HTTP on loopback, one request at a time, until destroyed.
class SubscriptionServer {
 public:
  explicit SubscriptionServer(QByteArray body) : _body(std::move(body)), _fd(ovbench::listenLoopback()) {
    _thread = std::thread([this] {
      for (;;) {
        const int client = ::accept(_fd, nullptr, nullptr);
        if (client < 0) {
          if (_stop) return;
          continue;
        }
        char head[4096];
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t n = ::recv(client, head, sizeof head, 0);
          if (n <= 0) break;
          request.append(head, size_t(n));
        }
        const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: text/yaml\r\nContent-Length: " +
                                 QByteArray::number(_body.size()) + "\r\nConnection: close\r\n\r\n" + _body;
        for (qsizetype sent = 0; sent < reply.size();) {
          const ssize_t n = ::send(client, reply.constData() + sent, size_t(reply.size() - sent), MSG_NOSIGNAL);
          if (n <= 0) break;
          sent += n;
        }
        ::close(client);
      }
    });
  }
  ~SubscriptionServer() {
    _stop = true;
    ::shutdown(_fd, SHUT_RDWR);
    _thread.join();
    ::close(_fd);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(ovbench::portOf(_fd)) + "/sub.yaml"; }

 private:
  QByteArray _body;
  int _fd;
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

SubscriptionServer* subscription = nullptr;
// The small profile a user starts with and the large one added later.
SubscriptionServer* smallSubscription = nullptr;
SubscriptionServer* largeSubscription = nullptr;
constexpr int kSmallProxies = 20, kLargeProxies = 20000;

// The program's folder: this build's, or OV_BENCH_RUNNER_DIR's to measure two builds in turn.
std::string programFolder() {
  return qEnvironmentVariableIsEmpty("OV_BENCH_RUNNER_DIR") ? std::string(OV_RUNNER_DIR)
                                                             : qEnvironmentVariable("OV_BENCH_RUNNER_DIR").toStdString();
}

// A home as a user's is after adding the profile: one start that adds it through the program's
// own action and quits; then everything written is flushed, as a user's files have long been on
// the disk. The failure's text, or "" once set up.
// The core's mixed port on a free loopback port, never a fixed one another program may hold:
// the one setting of a home before its first start. False when it cannot be written.
bool writeFreeMixedPort(const QString& home) {
  const int probe = ovbench::listenLoopback();
  const uint16_t mixedPort = ovbench::portOf(probe);
  ::close(probe);
  QDir().mkpath(home + "/app/data");
  QFile prefs(home + "/app/data/shared_preferences.json");
  if (!prefs.open(QIODevice::WriteOnly)) return false;
  prefs.write("{\"ovprefs.config\":\"{\\\"patchClashConfig\\\":{\\\"mixed-port\\\":" + QByteArray::number(mixedPort) +
              "}}\"}");
  return true;
}

std::string setUpHome(const QString& home, const std::string& url) {
  if (!writeFreeMixedPort(home)) return "cannot write the preferences";
  try {
    ove2e::Program first(home.toStdString(), programFolder(),
                         {"DBUS_SESSION_BUS_ADDRESS=" + sessionBus.toStdString()});
    first.start();
    const ove2e::Json profiles = first.call({{"command", "addProfile"}, {"url", url}});
    if (profiles.size() != 1) return "the set-up start added no profile:\n" + first.log();
    first.call({{"command", "quit"}});
    if (first.waitForExit(120) != 0) return "the set-up start did not quit:\n" + first.log();
  } catch (const std::exception& e) {
    return std::string("the set-up start failed: ") + e.what();
  }
  const int fd = ::open(QFile::encodeName(home).constData(), O_RDONLY | O_DIRECTORY);
  ::syncfs(fd);
  ::close(fd);
  return {};
}

void BM_StartToFirstFrameWith1000Proxies(benchmark::State& state) {
  if (!server || server->display().empty()) {
    state.SkipWithError("no X server");
    return;
  }
  XWindows x(server->display());
  const QString program = QString::fromStdString(programFolder()) + QStringLiteral("/OstrelVeltra");
  double rssMiB = 0, cpuAtFrame = 0, mainCpuAtFrame = 0;
  for (auto _ : state) {
    QTemporaryDir home;
    if (const std::string failed = setUpHome(home.path(), subscription->url()); !failed.empty()) {
      state.SkipWithError(failed.c_str());
      return;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(server->display()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", home.path());
    env.insert("XDG_RUNTIME_DIR", home.path() + "/run");
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/share");
    env.insert("XDG_CACHE_HOME", home.path() + "/cache");
    env.insert("OV_APP_ROOT", home.path() + "/app");
    // A fresh data folder would otherwise wait on the consent page before the core starts.
    env.insert("HARBEX_ACCEPT_DISCLAIMER", "1");
    // The start-up's update check asks loopback's discard port, never the release host.
    env.insert("OV_UPDATE_SERVICE_ORIGIN", "http://127.0.0.1:9");
    if (sessionBus.isEmpty())
      env.remove("DBUS_SESSION_BUS_ADDRESS");
    else
      env.insert("DBUS_SESSION_BUS_ADDRESS", sessionBus);
    QProcess runner;
    runner.setProcessEnvironment(env);
    runner.setProcessChannelMode(QProcess::ForwardedChannels);

    const auto begin = std::chrono::steady_clock::now();
    runner.start(program, {});
    xcb_window_t w = XCB_WINDOW_NONE;
    bool shown = false;
    while (!shown && std::chrono::steady_clock::now() - begin < std::chrono::seconds(60)) {
      // Found again each time: the client leader, titled alike, exists before the window.
      w = x.find("Ostrel Veltra");
      shown = w != XCB_WINDOW_NONE && firstFrameShown(x, w);
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    const qint64 pid = runner.processId();
    cpuAtFrame = cpuMs(QStringLiteral("/proc/%1/stat").arg(pid));
    mainCpuAtFrame = cpuMs(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
    if (!shown) state.SkipWithError("no first frame within 60 s");
    // Idle: nothing runs after the first page; let the start-up's transient work settle.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    rssMiB = double(residentKiB(runner.processId())) / 1024.0;
    // OV_BENCH_SMAPS names a file for the idle program's mappings (/proc/<pid>/smaps), to see
    // where its resident memory lies; each repetition writes over the last's.
    if (const QString smaps = qEnvironmentVariable("OV_BENCH_SMAPS"); !smaps.isEmpty()) {
      QFile from(QStringLiteral("/proc/%1/smaps").arg(pid)), to(smaps);
      if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly | QIODevice::Truncate)) to.write(from.readAll());
    }
    runner.kill();  // the child this benchmark started, by its pid
    runner.waitForFinished(30000);
  }
  state.counters["idle_rss_MiB"] = rssMiB;
  // The program's own CPU time (all threads) from its start to its first frame.
  state.counters["cpu_to_frame_ms"] = cpuAtFrame;
  // Of that, the main thread's: what the first frame waited for on it.
  state.counters["main_cpu_to_frame_ms"] = mainCpuAtFrame;
  // The machine's load as the last run ended (one-minute average), to read the figures by.
  QFile loadavg(QStringLiteral("/proc/loadavg"));
  if (loadavg.open(QIODevice::ReadOnly)) state.counters["load1"] = loadavg.readAll().split(' ').value(0).toDouble();
}
BENCHMARK(BM_StartToFirstFrameWith1000Proxies)->UseManualTime()->Iterations(1)->Repetitions(7)->Unit(benchmark::kMillisecond);

// The number of proxies in the core's group "Proxy"; -1 when it has none.
int proxiesInGroup(ove2e::Program& program) {
  for (const ove2e::Json& g : program.call({{"command", "groups"}}))
    if (g.value("name", "") == "Proxy") return int(g["all"].size());
  return -1;
}

// Waits until the core's group holds `count` proxies, then lets the program settle (the page
// rebuilt, the heap trimmed) before its memory is read. False when the count never came.
bool settledWith(ove2e::Program& program, int count) {
  const auto begin = std::chrono::steady_clock::now();
  while (proxiesInGroup(program) != count) {
    if (std::chrono::steady_clock::now() - begin > std::chrono::seconds(120)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  std::this_thread::sleep_for(std::chrono::seconds(4));
  return true;
}

void BM_MemoryThroughA20000ProxyProfile(benchmark::State& state) {
  if (!server || server->display().empty()) {
    state.SkipWithError("no X server");
    return;
  }
  struct Reading {
    const char* name;
    Memory program;
    double coreRss = 0;
  };
  std::vector<Reading> readings = {{"small"}, {"large"}, {"deleted"}};
  for (auto _ : state) {
    QTemporaryDir home;
    if (const std::string failed = setUpHome(home.path(), smallSubscription->url()); !failed.empty()) {
      state.SkipWithError(failed.c_str());
      return;
    }
    ove2e::Program program(home.path().toStdString(), programFolder(),
                           {"DBUS_SESSION_BUS_ADDRESS=" + sessionBus.toStdString()});
    // Read once settled in each state; OV_BENCH_SMAPS names a prefix for each state's mappings.
    const auto read = [&](Reading& r) {
      const qint64 pid = program.pid();
      r.program = memoryOf(pid);
      r.coreRss = double(residentKiB(program.call({{"command", "status"}})["corePid"].get<qint64>())) / 1024.0;
      if (const QString smaps = qEnvironmentVariable("OV_BENCH_SMAPS"); !smaps.isEmpty()) {
        QFile from(QStringLiteral("/proc/%1/smaps").arg(pid)), to(smaps + '.' + QLatin1String(r.name));
        if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly | QIODevice::Truncate)) to.write(from.readAll());
      }
    };
    try {
      program.start();
      if (!settledWith(program, kSmallProxies)) throw std::runtime_error("the small profile was never applied");
      read(readings[0]);

      const ove2e::Json added = program.call({{"command", "addProfile"}, {"url", largeSubscription->url()}});
      qint64 large = -1;
      for (const ove2e::Json& p : added) large = std::max(large, p["id"].get<qint64>());
      program.call({{"command", "currentProfile"}, {"profile", large}});
      program.call({{"command", "page"}, {"page", "proxies"}});
      if (!settledWith(program, kLargeProxies)) throw std::runtime_error("the large profile was never applied");
      read(readings[1]);

      program.call({{"command", "deleteProfile"}, {"profile", large}});
      if (!settledWith(program, kSmallProxies)) throw std::runtime_error("the small profile did not come back");
      read(readings[2]);
      program.call({{"command", "quit"}});
      program.waitForExit(60);
    } catch (const std::exception& e) {
      state.SkipWithError((std::string(e.what()) + "\n" + program.log()).c_str());
      return;
    }
  }
  for (const Reading& r : readings) {
    const std::string n = r.name;
    state.counters[n + "_rss_MiB"] = r.program.rss;
    state.counters[n + "_pss_MiB"] = r.program.pss;
    state.counters[n + "_private_MiB"] = r.program.priv;
    state.counters[n + "_anon_MiB"] = r.program.anon;
    state.counters[n + "_core_rss_MiB"] = r.coreRss;
  }
  QFile loadavg(QStringLiteral("/proc/loadavg"));
  if (loadavg.open(QIODevice::ReadOnly)) state.counters["load1"] = loadavg.readAll().split(' ').value(0).toDouble();
}
BENCHMARK(BM_MemoryThroughA20000ProxyProfile)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// The pid of the process's child whose command is `name` (its core), or -1.
qint64 childNamed(qint64 pid, const QByteArray& name) {
  QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
  if (!children.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& child : children.readAll().split(' ')) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child)));
    if (!child.isEmpty() && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) return child.toLongLong();
  }
  return -1;
}

constexpr int kHeavyGroups = 500;
SubscriptionServer* heavySubscription = nullptr;

// The number of the core's groups; 0 when it has none.
int groupCount(ove2e::Program& program) { return int(program.call({{"command", "groups"}}).size()); }

// The core calls the program has sent so far.
qint64 coreCallsOf(ove2e::Program& program) {
  return program.call({{"command", "status"}}).value("coreCalls", qint64(-1));
}

// What an idle program costs: both processes' memory once settled with the window shown, then
// their CPU (as a percentage of one core) and the program's core calls over an idle span shown,
// and again once the window is hidden to the tray (a status-area host runs on the session bus).
struct IdleFigures {
  Memory memory;
  double coreRss = 0;
  double shownCpu = 0, coreShownCpu = 0, hiddenCpu = 0, coreHiddenCpu = 0;
  qint64 shownCalls = 0, hiddenCalls = 0;
  Memory hiddenMemory;
  // Both processes again at the end of the shown span: the probes and one-off jobs of the first
  // seconds are over by then.
  Memory shownEndMemory;
  double coreShownEndRss = 0;
};
constexpr int kIdleSeconds = 20;

IdleFigures measureIdle(ove2e::Program& program) {
  IdleFigures f;
  const qint64 core = childNamed(program.pid(), "HarbexCore");
  if (core <= 0) throw std::runtime_error("no core process beside the program");
  f.memory = memoryOf(program.pid());
  f.coreRss = double(residentKiB(core)) / 1024.0;
  if (const QString smaps = qEnvironmentVariable("OV_BENCH_SMAPS"); !smaps.isEmpty()) {
    QFile from(QStringLiteral("/proc/%1/smaps").arg(program.pid())), to(smaps);
    if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly | QIODevice::Truncate)) to.write(from.readAll());
  }
  const auto stat = [](qint64 pid) { return cpuMs(QStringLiteral("/proc/%1/stat").arg(pid)); };
  // One idle span: the CPU of both over it, the calls sent during it.
  const auto span = [&](double& programCpu, double& coreCpu, qint64& calls) {
    const qint64 calls0 = coreCallsOf(program);
    const double p0 = stat(program.pid()), c0 = stat(core);
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    programCpu = (stat(program.pid()) - p0) / (kIdleSeconds * 10.0);
    coreCpu = (stat(core) - c0) / (kIdleSeconds * 10.0);
    calls = coreCallsOf(program) - calls0;
  };
  span(f.shownCpu, f.coreShownCpu, f.shownCalls);
  f.shownEndMemory = memoryOf(program.pid());
  f.coreShownEndRss = double(residentKiB(core)) / 1024.0;

  XWindows x(server->display());
  if (!x.requestClose("Ostrel Veltra")) throw std::runtime_error("no window to close");
  const auto begin = std::chrono::steady_clock::now();
  while (x.mapped("Ostrel Veltra") != false) {
    if (!ove2e::processAlive(program.pid())) throw std::runtime_error("closing the window ended the program");
    if (std::chrono::steady_clock::now() - begin > std::chrono::seconds(20))
      throw std::runtime_error("the window was not hidden to the tray");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // The hide's own work (the pages' last frame, the pollers stopping) over.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  span(f.hiddenCpu, f.coreHiddenCpu, f.hiddenCalls);
  f.hiddenMemory = memoryOf(program.pid());
  return f;
}

void reportIdle(benchmark::State& state, const IdleFigures& f) {
  state.counters["rss_MiB"] = f.memory.rss;
  state.counters["pss_MiB"] = f.memory.pss;
  state.counters["private_MiB"] = f.memory.priv;
  state.counters["anon_MiB"] = f.memory.anon;
  state.counters["core_rss_MiB"] = f.coreRss;
  state.counters["idle_cpu_pct"] = f.shownCpu;
  state.counters["core_idle_cpu_pct"] = f.coreShownCpu;
  state.counters["idle_core_calls"] = double(f.shownCalls);
  state.counters["hidden_cpu_pct"] = f.hiddenCpu;
  state.counters["core_hidden_cpu_pct"] = f.coreHiddenCpu;
  state.counters["hidden_core_calls"] = double(f.hiddenCalls);
  state.counters["hidden_rss_MiB"] = f.hiddenMemory.rss;
  state.counters["shown_end_rss_MiB"] = f.shownEndMemory.rss;
  state.counters["core_shown_end_rss_MiB"] = f.coreShownEndRss;
  QFile loadavg(QStringLiteral("/proc/loadavg"));
  if (loadavg.open(QIODevice::ReadOnly)) state.counters["load1"] = loadavg.readAll().split(' ').value(0).toDouble();
}

// One idle benchmark: `prepare` lays out a fresh home (the failure's text, or "" once done);
// `applied` waits until the start has done what the figures are read after.
void benchIdle(benchmark::State& state, const std::function<std::string(const QString&)>& prepare,
               const std::function<void(ove2e::Program&)>& applied) {
  if (!server || server->display().empty()) {
    state.SkipWithError("no X server");
    return;
  }
  IdleFigures figures;
  for (auto _ : state) {
    QTemporaryDir home;
    if (const std::string failed = prepare(home.path()); !failed.empty()) {
      state.SkipWithError(failed.c_str());
      return;
    }
    ove2e::Program program(home.path().toStdString(), programFolder(),
                           {"DBUS_SESSION_BUS_ADDRESS=" + sessionBus.toStdString()});
    try {
      program.start();
      applied(program);
      // The start's own work (first polls, the heap trim) over.
      std::this_thread::sleep_for(std::chrono::seconds(4));
      figures = measureIdle(program);
      program.call({{"command", "quit"}});
      program.waitForExit(60);
    } catch (const std::exception& e) {
      state.SkipWithError((std::string(e.what()) + "\n" + program.log()).c_str());
      return;
    }
  }
  reportIdle(state, figures);
}

// A new user's start: no profile, the window shown on the dashboard, the core running.
void BM_IdleWithNoProfile(benchmark::State& state) {
  benchIdle(
      state, [](const QString& home) { return writeFreeMixedPort(home) ? std::string() : "cannot write the preferences"; },
      [](ove2e::Program&) {});
}
BENCHMARK(BM_IdleWithNoProfile)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// A heavy user's returning start: the heavy profile current and applied, the window shown on the
// dashboard.
void BM_IdleWithHeavyProfile(benchmark::State& state) {
  benchIdle(
      state, [](const QString& home) { return setUpHome(home, heavySubscription->url()); },
      [](ove2e::Program& program) {
        const auto begin = std::chrono::steady_clock::now();
        while (groupCount(program) < kHeavyGroups) {
          if (std::chrono::steady_clock::now() - begin > std::chrono::seconds(180))
            throw std::runtime_error("the heavy profile was never applied");
          std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
      });
}
BENCHMARK(BM_IdleWithHeavyProfile)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  XServer x;
  server = &x;
  XServer::current = &x;
  QCoreApplication app(argc, argv);
  QProcess bus, tray;
  sessionBus = startSessionBus(bus);
  if (sessionBus.isEmpty()) fprintf(stderr, "no session bus (dbus-daemon): the program starts without one\n");
  else if (!startTrayHost(tray)) fprintf(stderr, "no status-area host: closing the window ends the program\n");
  SubscriptionServer served(profileYaml(1000)), small(profileYaml(kSmallProxies)), large(profileYaml(kLargeProxies)),
      heavy(QByteArray::fromStdString(ovprofiles::heavyProfileText()));
  heavySubscription = &heavy;
  subscription = &served;
  smallSubscription = &small;
  largeSubscription = &large;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (tray.state() != QProcess::NotRunning) {
    tray.kill();  // the host this benchmark started, by its pid
    tray.waitForFinished(10000);
  }
  if (bus.state() != QProcess::NotRunning) {
    bus.kill();  // the daemon this benchmark started, by its pid
    bus.waitForFinished(10000);
  }
  return 0;
}
