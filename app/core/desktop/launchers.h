#pragma once

// How the core's process is started and held: directly as a child of the program, or through
// the helper service, which checks the core's digest and starts it with its own rights. The
// lifecycle holds what a launcher gives back as a lease until the process is confirmed gone.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/clock.h"
#include "app/common/future.h"
#include "app/core/desktop/helper_client.h"

class QProcess;

namespace ov {

enum class CoreProcessOwner { direct, helper };
QString coreProcessOwnerName(CoreProcessOwner owner);

struct CoreProcessStopResult {
  bool stopped = false;  // the stop request itself took effect
  bool exited = false;   // the process is confirmed gone
  bool operator==(const CoreProcessStopResult&) const = default;
};

class CoreProcessLease {
 public:
  virtual ~CoreProcessLease() = default;
  virtual const QString& sessionId() const = 0;
  virtual qint64 pid() const = 0;
  virtual CoreProcessOwner owner() const = 0;
  // Idempotent while it succeeds: overlapping and later calls share the first completion; after
  // a stop that did not end the process, the next call tries again.
  virtual QCoro::Task<CoreProcessStopResult> stop() = 0;
};
using CoreLease = std::shared_ptr<CoreProcessLease>;

class CoreProcessLauncher {
 public:
  virtual ~CoreProcessLauncher() = default;
  virtual QCoro::Task<CoreLease> start(QString address, QString sessionId) = 0;
};

class DesktopCoreLauncherResolver {
 public:
  virtual ~DesktopCoreLauncherResolver() = default;
  virtual QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() = 0;
};

// A process that could not be started; `osError` is errno's value when known (0 otherwise).
class CoreProcessStartError : public std::runtime_error {
 public:
  CoreProcessStartError(const QString& message, int osError)
      : std::runtime_error(message.toStdString()), _osError(osError) {}
  int osError() const { return _osError; }

 private:
  int _osError;
};

// How long a direct stop waits for the killed process to exit.
inline constexpr std::chrono::milliseconds kDirectStopWait{10000};

// Starts the core as a child: exactly one argument (the address), the program's environment and
// working folder, no shell; its own process group, killed with the program (PR_SET_PDEATHSIG).
// Output lines are logged as warnings.
class DirectCoreLauncher final : public CoreProcessLauncher {
 public:
  explicit DirectCoreLauncher(QString corePath, Clock& clock = appClock());
  QCoro::Task<CoreLease> start(QString address, QString sessionId) override;
  const QString& corePath() const { return _corePath; }

 private:
  QString _corePath;
  Clock& _clock;
};

using ProcessProbe = std::function<QCoro::Task<bool>(qint64 pid)>;
// Whether a process id names a running process: 0 or less never does; a process that cannot be
// asked about (another account's) counts as alive. A zombie counts as ended.
QCoro::Task<bool> isProcessAlive(qint64 pid);

class HelperLauncher final : public CoreProcessLauncher {
 public:
  HelperLauncher(HelperClient& client, ProcessProbe probe = &isProcessAlive);
  QCoro::Task<CoreLease> start(QString address, QString sessionId) override;

 private:
  HelperClient& _client;
  ProcessProbe _probe;
};

// Through the helper; directly only when the helper could not launch a core it accepted
// ("processLaunchFailed"). A core the helper refused for its digest ("coreVerificationFailed")
// is never run directly instead: that file is not the one this program was built with.
class FallbackCoreLauncher final : public CoreProcessLauncher {
 public:
  FallbackCoreLauncher(std::shared_ptr<CoreProcessLauncher> helper, std::shared_ptr<CoreProcessLauncher> direct);
  QCoro::Task<CoreLease> start(QString address, QString sessionId) override;

 private:
  std::shared_ptr<CoreProcessLauncher> _helper, _direct;
};

using HelperReadinessCheck = std::function<QCoro::Task<HelperReadiness>()>;

// Asks the readiness check at every launch: ready gives the fallback launcher over the helper,
// anything else the direct launcher.
class HelperLauncherResolver final : public DesktopCoreLauncherResolver {
 public:
  HelperLauncherResolver(std::shared_ptr<CoreProcessLauncher> direct, std::shared_ptr<CoreProcessLauncher> helper,
                         HelperReadinessCheck readiness);
  QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override;

 private:
  std::shared_ptr<CoreProcessLauncher> _direct, _helper;
  HelperReadinessCheck _readiness;
};

// Launch policy: the operating-system error behind a failed launch, if any.
std::optional<int> launchOsError(const std::exception_ptr& error);
// On Linux a launch is blocked by policy when the kernel or a security module refuses to execute
// it: EACCES or EPERM.
bool isPolicyBlockedLaunch(const std::exception_ptr& error);

}  // namespace ov
