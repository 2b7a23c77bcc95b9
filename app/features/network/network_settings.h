#pragma once

// The decisions of the network page: its number rows' check, the PAC script that is stored
// after an edit, the bypass list's subtitle and notes, the options the option rows offer, the
// options section's footer, and the start of the loopback-exemption program from the app's
// folder.

#include <QCoro/QCoroTask>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "app/enum/core_config.h"
#include "app/l10n/l10n.h"

namespace ov {

// The keep-alive rows take whole seconds from 0 to 32767, the most Linux sets for
// TCP_KEEPIDLE and TCP_KEEPINTVL: the core refuses a configuration with more.
inline constexpr qint64 kKeepAliveMax = 32767;
// Ten characters: a value past the limit can be typed, and is refused with the limit named.
inline constexpr int kKeepAliveMaxLength = 10;
inline constexpr int kBypassDomainMaxLength = 512;
inline constexpr int kInterfaceNameMaxLength = 64;

// The trimmed text as a whole number of seconds: "… must be a number", "… must be between 0 and
// 32767", or nothing when it is accepted.
std::optional<QString> keepAliveIssue(const QString& text, const QString& title, const AppLocalizations& messages);
// The accepted text's value (call after keepAliveIssue found nothing).
qint64 keepAliveValueOf(const QString& text);

// What an edit of the PAC script stores: the text as it stands when it holds anything but
// blanks, the default script otherwise.
QString pacScriptToStore(const QString& edited);

// The bypass row's subtitle: the module that took the list over, else "None" or the count.
QString bypassDomainSummary(const QList<QString>& domains, const std::optional<QString>& takenBy,
                            const AppLocalizations& messages);
// The note under one bypass entry: "<local>" works only on Windows.
std::optional<QString> bypassEntryNote(const QString& entry, const AppLocalizations& messages);

// The "Options" section's footer: TUN needs administrator mode, and the stack row's choice is
// one the core does not act on; first, when the core's running TUN device takes no offloads
// (`slowDevice`), that it passes one packet at a time.
QString networkOptionsFooter(const AppLocalizations& messages, bool slowDevice = false);

// The stacks in the order the stack row offers them, each shown by its name.
const QList<TunStack>& tunStackOptions();
QString tunStackText(TunStack stack);
const QList<InterfaceNameMode>& interfaceNameModeOptions();
QString interfaceNameModeText(InterfaceNameMode mode, const AppLocalizations& messages);

// The loopback exemption is a separate program beside the app's executable, started elevated
// with no arguments. Linux ships none; the row then says so instead of doing nothing.
inline constexpr QLatin1StringView kLoopbackProgram{"enable-loopback"};

enum class LoopbackStart { started, missing, notStarted };

QString loopbackProgramPath(const QString& appDir);
// Starts the program elevated through `runElevated` (true when it started); a path that is no
// executable file is never handed on.
using RunElevated = std::function<QCoro::Task<bool>(QString program, QStringList arguments)>;
QCoro::Task<LoopbackStart> startLoopbackExemption(QString appDir, RunElevated runElevated);
// What the user is told after a start: nothing once the program runs.
std::optional<QString> loopbackStartMessage(LoopbackStart start, const AppLocalizations& messages);

}  // namespace ov
