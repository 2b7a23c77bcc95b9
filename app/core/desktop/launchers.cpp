#include "app/core/desktop/launchers.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "app/common/print.h"
#include "app/core/desktop/lifecycle.h"

namespace ov {

namespace {

void log(const QString& text, LogLevel level = LogLevel::warning) { commonPrint().log(text, level); }

QString shortForm(const std::exception_ptr& error) { return compactError(error); }

void logExit(qint64 pid, int code) {
  log(QStringLiteral("Core ") + QString::number(pid) + QStringLiteral(" exited on its own with code ") + QString::number(code));
}

// Whether the process's main thread has begun to exit (PF_EXITING in the flags of
// /proc/PID/stat). A dying process closes its descriptors before its exit can be reaped, so
// its pipe's end can be seen first.
bool isExiting(qint64 pid) {
  constexpr qulonglong kExitingFlag = 0x4;
  QFile statFile(QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/stat"));
  if (!statFile.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = statFile.readAll();
  const qsizetype close = text.lastIndexOf(')');
  if (close < 0) return false;
  // After the name: state, ppid, pgrp, session, tty_nr, tpgid, flags.
  const QList<QByteArray> fields = text.mid(close + 2).split(' ');
  bool ok = false;
  const qulonglong flags = fields.size() > 6 ? fields[6].toULongLong(&ok) : 0;
  return ok && (flags & kExitingFlag);
}

// The child leads a process group of its own, so ending the group ends everything it started,
// and it dies with the program. A parent that died before the flag was set is caught by
// comparing the parent's pid.
void confineChild(pid_t parent) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
}

class DirectCoreLease final : public CoreProcessLease, public std::enable_shared_from_this<DirectCoreLease> {
 public:
  DirectCoreLease(QString sessionId, std::unique_ptr<QProcess> process, Clock& clock)
      : _sessionId(std::move(sessionId)), _process(std::move(process)), _pid(_process->processId()), _clock(clock) {}

  ~DirectCoreLease() override {
    // The program never leaves a core of its own behind.
    if (_process && _process->state() != QProcess::NotRunning) {
      if (!_stopping) tellEarlierExit();  // the finished signal below can no longer reach this lease
      ::kill(-pid_t(_pid), SIGKILL);
      if (_process->waitForFinished(1000) && _exitingOnItsOwn && !_exitTold) logExit(_pid, _process->exitCode());
    }
  }

  void watch() {
    QProcess* process = _process.get();
    std::weak_ptr<DirectCoreLease> weak = weak_from_this();
    auto drain = [process](QProcess::ProcessChannel channel) {
      process->setReadChannel(channel);
      const QByteArray bytes = process->readAll();
      const QString text = QString::fromUtf8(bytes).trimmed();
      if (!text.isEmpty()) log(text);
    };
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [drain] { drain(QProcess::StandardOutput); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [drain] { drain(QProcess::StandardError); });
    QObject::connect(process, &QProcess::finished, process, [weak](int code, QProcess::ExitStatus) {
      auto self = weak.lock();
      if (!self) return;
      if ((!self->_stopping || self->_exitingOnItsOwn) && !self->_exitTold) {
        self->_exitTold = true;
        logExit(self->_pid, code);
      }
      // Later, not inside the signal: what waits may drop this lease and its QProcess.
      self->_clock.post([exited = self->_exited]() mutable { exited.complete(); });
    });
  }

  const QString& sessionId() const override { return _sessionId; }
  qint64 pid() const override { return _pid; }
  CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }

  QCoro::Task<CoreProcessStopResult> stop() override {
    if (!_stopping) tellEarlierExit();
    _stopping = true;
    if (!_cachedStop) _cachedStop = share(_stop());
    SharedFuture<CoreProcessStopResult> stop = *_cachedStop;
    CoreProcessStopResult result = co_await stop;
    co_return result;
  }

 private:
  // A core that died on its own before its exit was reaped (the socket's end reached the
  // lifecycle first, which then stops or drops the lease) still has that exit told. Looked at
  // without reaping: the process object reaps it. One still on its way out is told when its
  // exit comes, though the stop's kill comes first.
  void tellEarlierExit() {
    if (_exitTold || !_process || _process->state() == QProcess::NotRunning) return;
    siginfo_t info{};
    if (::waitid(P_PID, id_t(_pid), &info, WEXITED | WNOHANG | WNOWAIT | __WALL) != 0 || info.si_pid != pid_t(_pid)) {
      _exitingOnItsOwn = isExiting(_pid);
      return;
    }
    _exitTold = true;
    logExit(_pid, info.si_status);
  }

  QCoro::Task<CoreProcessStopResult> _stop() {
    std::shared_ptr<DirectCoreLease> self = shared_from_this();
    if (_exited.isCompleted() || _process->state() == QProcess::NotRunning) co_return CoreProcessStopResult{true, true};
    // The whole group: the core and whatever it started.
    const bool delivered = ::kill(-pid_t(_pid), SIGKILL) == 0 || ::kill(pid_t(_pid), SIGKILL) == 0;
    Completer<bool> done;
    TimerHandle timer = _clock.startTimer(kDirectStopWait, [done]() mutable { done.complete(false); });
    [](SharedFuture<void> exited, Completer<bool> done) -> QCoro::Task<void> {
      co_await exited;
      done.complete(true);
    }(_exited.future(), done);
    SharedFuture<bool> finished = done.future();
    const bool exited = co_await finished;
    timer.cancel();
    if (!exited) _cachedStop.reset();  // the next stop kills and waits again
    co_return CoreProcessStopResult{delivered, exited};
  }

  QString _sessionId;
  std::unique_ptr<QProcess> _process;
  qint64 _pid;
  Clock& _clock;
  bool _stopping = false;
  bool _exitTold = false;
  bool _exitingOnItsOwn = false;  // dying before the first stop, not yet reapable
  Completer<void> _exited;
  std::optional<SharedFuture<CoreProcessStopResult>> _cachedStop;
};

class HelperCoreLease final : public CoreProcessLease {
 public:
  HelperCoreLease(HelperStartResponse started, HelperClient& client, ProcessProbe probe)
      : _sessionId(started.sessionId), _pid(started.pid), _client(client), _probe(std::move(probe)) {}

  const QString& sessionId() const override { return _sessionId; }
  qint64 pid() const override { return _pid; }
  CoreProcessOwner owner() const override { return CoreProcessOwner::helper; }

  QCoro::Task<CoreProcessStopResult> stop() override {
    if (!_cachedStop) _cachedStop = share(_stop());
    SharedFuture<CoreProcessStopResult> stop = *_cachedStop;
    try {
      CoreProcessStopResult result = co_await stop;
      co_return result;
    } catch (...) {
      if (_cachedStop && *_cachedStop == stop) _cachedStop.reset();  // the next stop asks again
      throw;
    }
  }

 private:
  QCoro::Task<CoreProcessStopResult> _stop() {
    std::exception_ptr unreachable;
    try {
      auto stopping = _client.stop(_sessionId);
      HelperStopResponse response = co_await stopping;
      co_return CoreProcessStopResult{response.stopped, true};
    } catch (const HelperException& e) {
      if (e.code() != QLatin1String("transportError")) throw;
      unreachable = std::current_exception();
    }
    auto probing = _probe(_pid);
    const bool alive = co_await probing;
    if (alive) std::rethrow_exception(unreachable);
    log(QStringLiteral("Helper is unreachable and Core ") + QString::number(_pid) +
        QStringLiteral(" has already exited; its session is released"));
    co_return CoreProcessStopResult{false, true};
  }

  QString _sessionId;
  qint64 _pid;
  HelperClient& _client;
  ProcessProbe _probe;
  std::optional<SharedFuture<CoreProcessStopResult>> _cachedStop;
};

}  // namespace

QString coreProcessOwnerName(CoreProcessOwner owner) {
  return owner == CoreProcessOwner::direct ? QStringLiteral("direct") : QStringLiteral("helper");
}

DirectCoreLauncher::DirectCoreLauncher(QString corePath, Clock& clock) : _corePath(std::move(corePath)), _clock(clock) {}

QCoro::Task<CoreLease> DirectCoreLauncher::start(QString address, QString sessionId) {
  auto process = std::make_unique<QProcess>();
  process->setProgram(_corePath);
  process->setArguments({address});
  const pid_t parent = ::getpid();
  process->setChildProcessModifier([parent] { confineChild(parent); });
  process->start(QIODevice::ReadOnly);
  if (!process->waitForStarted(10000)) {
    const int osError = ::access(QFile::encodeName(_corePath).constData(), X_OK) == 0 ? 0 : errno;
    throw CoreProcessStartError(QStringLiteral("Unable to start Core ") + _corePath + QStringLiteral(": ") +
                                    process->errorString(),
                                osError);
  }
  auto lease = std::make_shared<DirectCoreLease>(std::move(sessionId), std::move(process), _clock);
  lease->watch();
  co_return lease;
}

QCoro::Task<bool> isProcessAlive(qint64 pid) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) co_return false;
  if (::kill(pid_t(pid), 0) != 0) co_return errno != ESRCH;  // EPERM: another account's, alive
  // A zombie has ended; it only waits for its parent.
  QFile statFile(QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/stat"));
  if (statFile.open(QIODevice::ReadOnly)) {
    const QByteArray text = statFile.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close >= 0 && close + 2 < text.size() && text[close + 2] == 'Z') co_return false;
  }
  co_return true;
}

HelperLauncher::HelperLauncher(HelperClient& client, ProcessProbe probe) : _client(client), _probe(std::move(probe)) {}

QCoro::Task<CoreLease> HelperLauncher::start(QString address, QString sessionId) {
  std::exception_ptr failure;
  try {
    auto starting = _client.start(address, sessionId);
    HelperStartResponse started = co_await starting;
    co_return std::make_shared<HelperCoreLease>(started, _client, _probe);
  } catch (...) {
    failure = std::current_exception();
  }
  // No half-started core stays behind.
  try {
    auto stopping = _client.stop(sessionId);
    co_await stopping;
  } catch (...) {
    log(QStringLiteral("Failed to release the Helper session after a start failure: ") +
        shortForm(std::current_exception()));
  }
  std::rethrow_exception(failure);
}

FallbackCoreLauncher::FallbackCoreLauncher(std::shared_ptr<CoreProcessLauncher> helper,
                                           std::shared_ptr<CoreProcessLauncher> direct)
    : _helper(std::move(helper)), _direct(std::move(direct)) {}

QCoro::Task<CoreLease> FallbackCoreLauncher::start(QString address, QString sessionId) {
  std::exception_ptr failure;
  try {
    auto starting = _helper->start(address, sessionId);
    CoreLease lease = co_await starting;
    co_return lease;
  } catch (const HelperException& e) {
    if (e.code() != QLatin1String("processLaunchFailed")) throw;
    failure = std::current_exception();
    log(QStringLiteral("Helper could not start the Core (") + e.toString() +
        QStringLiteral("); falling back to direct Core"));
  }
  auto direct = _direct->start(address, sessionId);
  CoreLease lease = co_await direct;
  co_return lease;
}

HelperLauncherResolver::HelperLauncherResolver(std::shared_ptr<CoreProcessLauncher> direct,
                                               std::shared_ptr<CoreProcessLauncher> helper,
                                               HelperReadinessCheck readiness)
    : _direct(std::move(direct)), _helper(std::move(helper)), _readiness(std::move(readiness)) {}

QCoro::Task<std::shared_ptr<CoreProcessLauncher>> HelperLauncherResolver::resolve() {
  auto checking = _readiness();
  const HelperReadiness readiness = co_await checking;
  if (readiness == HelperReadiness::ready) co_return std::make_shared<FallbackCoreLauncher>(_helper, _direct);
  std::shared_ptr<CoreProcessLauncher> direct = _direct;  // GCC 12 moves a member named in co_return
  co_return direct;
}

std::optional<int> launchOsError(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const DesktopCoreFailure& failure) {
    return launchOsError(failure.cause);
  } catch (const CoreProcessStartError& e) {
    if (e.osError() != 0) return e.osError();
  } catch (const HelperException& e) {
    if (e.code() != QLatin1String("processLaunchFailed")) return std::nullopt;
    if (e.details().is_object()) {
      const auto it = e.details().find("osError");
      if (it != e.details().end() && it->is_number_integer()) return it->get<int>();
    }
    static const QRegularExpression pattern(QStringLiteral("os error (\\d+)"));
    const auto match = pattern.match(e.message());
    if (match.hasMatch()) return match.captured(1).toInt();
  } catch (...) {
  }
  return std::nullopt;
}

bool isPolicyBlockedLaunch(const std::exception_ptr& error) {
  const auto code = launchOsError(error);
  return code && (*code == EACCES || *code == EPERM);
}

}  // namespace ov
