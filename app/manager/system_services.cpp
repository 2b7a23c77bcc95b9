/*
 * Brings up a privileged helper, holds the single-instance lock, registers URL schemes and
 * extracts notes from a release body. registerHelperService asks for readiness, has Elevation run
 * the installer and then polls through waitForHelper. schemesToRegister picks and marks schemes,
 * and registerUrlSchemes carries the picked ones out. The coroutines take strings and callbacks by
 * value, so these survive suspension; the Elevation and Clock references must outlive the calls.
 */
#include "app/manager/system_services.h"

#include <QCoro/QCoroProcess>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

#include <unistd.h>

#include "app/common/print.h"

namespace ov {

QStringList installArguments(qint64 pid) {
  return {QStringLiteral("install"), QStringLiteral("--owner-pid"), QString::number(pid)};
}

// The caller decides about root, so the result depends on the arguments alone. For "/opt/h" with
// "install" a normal user gets "/usr/bin/pkexec" with "/opt/h", "install".
ElevatedCommand elevatedCommand(const QString& program, const QStringList& arguments, bool isRoot) {
  if (isRoot) return {program, arguments};
  return {QStringLiteral("/usr/bin/pkexec"), QStringList{program} + arguments};
}

// True for any exit code, a failing one included, so callers must check separately that the
// installation worked.
QCoro::Task<bool> PkexecElevation::runElevated(QString program, QStringList arguments) {
  auto running = runForExitCode(std::move(program), std::move(arguments));
  const std::optional<int> code = co_await std::move(running);
  co_return code.has_value();
}

QCoro::Task<std::optional<int>> PkexecElevation::runForExitCode(QString program, QStringList arguments) {
  const ElevatedCommand command = elevatedCommand(program, arguments, ::geteuid() == 0);
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  auto started = qCoro(process).start(command.program, command.arguments);
  if (!co_await started) {
    commonPrint().log(QStringLiteral("elevated start failed: ") + command.program + QStringLiteral(" ") +
                          command.arguments.join(QLatin1Char(' ')),
                      LogLevel::warning);
    co_return std::nullopt;
  }
  // The prompt waits for the user, however long that takes.
  auto finished = qCoro(process).waitForFinished(-1);
  co_await finished;
  // A crashed process has no usable exit code; -1 takes its place and still counts as having run.
  const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  commonPrint().log(QStringLiteral("elevated start: ") + command.program + QStringLiteral(" ") +
                        command.arguments.join(QLatin1Char(' ')) + QStringLiteral(" exitCode:") + QString::number(code),
                    LogLevel::warning);
  if (code == 126 || code == 127) co_return std::nullopt;
  co_return code;
}

// Each check may use up the time that is left. If the first check fails after 200 ms, 5800 ms
// remain; after a pause of 1000 ms the next check gets 4800 ms. Every answer but ready, a missing
// manifest included, leads to another try.
QCoro::Task<bool> waitForHelper(HelperReadinessWait readiness, Clock& clock) {
  const qint64 begin = clock.monotonicMicros();
  const auto remaining = [&] {
    return kHelperInstallWait - std::chrono::milliseconds((clock.monotonicMicros() - begin) / 1000);
  };
  for (;;) {
    auto left = remaining();
    if (left <= std::chrono::milliseconds(0)) co_return false;
    auto check = readiness(left);
    if (co_await check == HelperReadiness::ready) co_return true;
    // Measured again because the check itself took time.
    left = remaining();
    if (left <= std::chrono::milliseconds(0)) co_return false;
    // The pause is cut to the time left: with 600 ms remaining it lasts 600 ms, and the loop then
    // ends with false.
    co_await delay(std::min(left, std::chrono::milliseconds(1000)), clock);
  }
}

// Gives none when the helper was ready already, success when it became ready after the
// installation, and error otherwise.
QCoro::Task<AuthorizeCode> registerHelperService(HelperReadinessWait readiness, Elevation& elevation,
                                                 QString helperProgram, qint64 ownerPid, Clock& clock) {
  auto first = readiness(std::chrono::milliseconds(kHelperInstallWait));
  const HelperReadiness state = co_await first;
  if (state == HelperReadiness::ready) {
    commonPrint().log(QStringLiteral("helper service is ready"));
    co_return AuthorizeCode::none;
  }
  // Ends here before any prompt for rights is shown.
  if (state == HelperReadiness::manifestMissing) {
    commonPrint().log(
        QStringLiteral("Core manifest is missing or invalid; Helper service unavailable, falling back to direct Core"),
        LogLevel::warning);
    co_return AuthorizeCode::error;
  }
  commonPrint().log(QStringLiteral("helper service is unavailable, requesting elevated installation"), LogLevel::warning);
  auto run = elevation.runElevated(helperProgram, installArguments(ownerPid));
  if (!co_await run) {
    commonPrint().log(QStringLiteral("failed to launch elevated helper installation"), LogLevel::error);
    co_return AuthorizeCode::error;
  }
  // The wait starts its own 6000 ms only now, so the time the user spent at the prompt is not
  // taken from it.
  auto wait = waitForHelper(readiness, clock);
  if (co_await wait) {
    commonPrint().log(QStringLiteral("helper service installation completed"));
    co_return AuthorizeCode::success;
  }
  commonPrint().log(QStringLiteral("helper service did not become ready after installation"), LogLevel::error);
  co_return AuthorizeCode::error;
}

bool SingleInstanceLock::acquire(const QString& path) {
  // Once held, a further call succeeds without looking at its path.
  if (_lock) return true;
  auto lock = ovplat::InstanceLock::acquire(path.toStdString());
  if (!lock) {
    commonPrint().log(QStringLiteral("single instance lock acquire failed ") + QString::fromStdString(lock.error().text()),
                      LogLevel::warning);
    return false;
  }
  _lock.emplace(std::move(*lock));
  return true;
}

// The outer loop runs over kUrlSchemes, which fixes the order and gives each scheme at most once:
// links of "harbex" and "clash" yield "clash", "harbex". A scheme is marked when picked, before
// its registration is tried, so a failed one is not picked again with the same set.
QStringList schemesToRegister(const QStringList& arguments, bool packaged, QSet<QString>& registered) {
  QStringList schemes;
  if (packaged) return schemes;
  for (const QString& scheme : kUrlSchemes) {
    if (registered.contains(scheme)) continue;
    for (const QString& argument : arguments) {
      const QUrl link(argument, QUrl::StrictMode);
      if (link.isValid() && link.scheme().toLower() == scheme) {
        schemes.append(scheme);
        registered.insert(scheme);
        break;
      }
    }
  }
  return schemes;
}

QCoro::Task<void> registerUrlSchemes(QStringList schemes, SchemeRegistration registration) {
  for (const QString& scheme : schemes) {
    bool ok = false;
    try {
      ok = co_await registration(scheme);
    } catch (const std::exception& e) {
      commonPrint().log(QStringLiteral("protocol registration error: ") + QString::fromUtf8(e.what()), LogLevel::warning);
    }
    // Also reached after a caught exception, as ok is then still false.
    if (!ok) commonPrint().log(QStringLiteral("protocol registration failed: ") + scheme, LogLevel::warning);
  }
}

QString scopeReleaseNotes(const QString& body) {
  static const QString begin = QStringLiteral("<!-- harbex:changelog:begin -->");
  static const QString end = QStringLiteral("<!-- harbex:changelog:end -->");
  const qsizetype at = body.indexOf(begin);
  if (at < 0) return body;
  const qsizetype from = at + begin.size();
  // Searched from behind the begin marker, so an end marker in front of it is ignored.
  const qsizetype to = body.indexOf(end, from);
  // A length of -1 takes everything to the end of the body when the end marker is absent.
  return body.mid(from, to < 0 ? -1 : to - from);
}

QStringList parseReleaseBody(const std::optional<QString>& body) {
  if (!body) return {};
  // Blanks may precede the dash and at least one must follow it: "  - Fix" gives "Fix", while
  // "-Fix" and "* Fix" are skipped.
  static const QRegularExpression item(QStringLiteral("^[ \\t]*-[ \\t]+(.*)$"));
  QStringList notes;
  const QString scope = scopeReleaseNotes(*body);
  for (const QString& line : scope.split(QLatin1Char('\n'))) {
    QString l = line;
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    const auto match = item.match(l);
    if (!match.hasMatch()) continue;
    const QString text = match.captured(1).trimmed();
    if (!text.isEmpty()) notes.append(text);
  }
  return notes;
}

}  // namespace ov
