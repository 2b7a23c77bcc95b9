#pragma once

// The small services through which the app meets the system outside its window: the elevated
// installation of the helper service, and the release-note reader.

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

#include "app/common/clock.h"
#include "app/core/desktop/helper_client.h"
#include "app/enum/authorization.h"
#include "platform/os/instance_lock.h"

namespace ov {

// The helper installer's arguments: "install --owner-pid <pid>".
QStringList installArguments(qint64 pid);

// Starts a program with administrator rights. True when it was started (the user may refuse).
class Elevation {
public:
  virtual ~Elevation() = default;
  virtual QCoro::Task<bool> runElevated(QString program, QStringList arguments) = 0;
};

// The command line of an elevated start: the program itself when already root, else through
// /usr/bin/pkexec, by its path (which asks the user through the desktop's authentication agent).
struct ElevatedCommand {
  QString program;
  QStringList arguments;
  bool operator==(const ElevatedCommand&) const = default;
};
ElevatedCommand elevatedCommand(const QString& program, const QStringList& arguments, bool isRoot);

// pkexec, or a direct start as root. pkexec's 126 (the user dismissed the prompt) and 127 (not
// authorised) count as not started; any other end means the installer ran.
class PkexecElevation final : public Elevation {
public:
  QCoro::Task<bool> runElevated(QString program, QStringList arguments) override;
  // The program's exit code; none when it did not run (126, 127 or a failed start).
  QCoro::Task<std::optional<int>> runForExitCode(QString program, QStringList arguments);
};

// The helper's readiness with a time-out and without logging its failure.
using HelperReadinessWait = std::function<QCoro::Task<HelperReadiness>(std::chrono::milliseconds timeout)>;

inline constexpr std::chrono::milliseconds kHelperInstallWait{6000};

// Makes sure the helper service is installed and answers: asks its readiness, installs it
// elevated when it is not ready (never when its manifest is missing), then waits for it at most
// kHelperInstallWait on `clock`.
QCoro::Task<AuthorizeCode> registerHelperService(HelperReadinessWait readiness, Elevation& elevation,
                                                 QString helperProgram, qint64 ownerPid, Clock& clock);
// The wait alone: true as soon as a readiness check answers ready within kHelperInstallWait.
QCoro::Task<bool> waitForHelper(HelperReadinessWait readiness, Clock& clock);

// The claim that keeps a second instance off the data folder: taken once, early in the start-up,
// and held until the process ends (the system drops it however the process ends).
class SingleInstanceLock final {
public:
  // True once this process holds the lock at `path`; any failure (another instance holds it,
  // the folder is not writable) is logged and reads as another instance.
  bool acquire(const QString& path);

private:
  std::optional<ovplat::InstanceLock> _lock;
};

// The URL schemes the program opens, in this order. The package declares them in its desktop
// file and leaves the defaults to the desktop; a copy run from a build tree registers a scheme
// for itself only when the user opens a link of it with the program.
inline const QStringList kUrlSchemes{QStringLiteral("clash"), QStringLiteral("clashmeta"), QStringLiteral("harbex")};

// The schemes to register for links the program was handed: those of kUrlSchemes that a link
// among `arguments` has, not yet in `registered` (which takes them), in kUrlSchemes' order; none
// for a packaged copy.
QStringList schemesToRegister(const QStringList& arguments, bool packaged, QSet<QString>& registered);

// Registers one scheme for the running executable; false when it failed.
using SchemeRegistration = std::function<QCoro::Task<bool>(QString scheme)>;
// Registers the schemes, one after the other; a failure is logged and the next one is tried.
QCoro::Task<void> registerUrlSchemes(QStringList schemes, SchemeRegistration registration);

// The part of a release body that holds its notes: behind "<!-- harbex:changelog:begin -->" up
// to "<!-- harbex:changelog:end -->" when the begin marker is there, else all of it.
QString scopeReleaseNotes(const QString& body);
// The notes: the rest of each "- " line of the scope, trimmed, empty ones dropped, in order.
QStringList parseReleaseBody(const std::optional<QString>& body);

}  // namespace ov
