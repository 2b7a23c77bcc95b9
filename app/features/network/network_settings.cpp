#include "app/features/network/network_settings.h"

#include <QDir>
#include <QFileInfo>

#include "app/common/overrides/override_checks.h"
#include "app/models/network_props.h"

namespace ov {

std::optional<QString> keepAliveIssue(const QString& text, const QString& title, const AppLocalizations& messages) {
  return overrideNumberIssue(text, title, 0, kKeepAliveMax, messages);
}

qint64 keepAliveValueOf(const QString& text) { return text.trimmed().toLongLong(); }

QString pacScriptToStore(const QString& edited) {
  return edited.trimmed().isEmpty() ? defaultPacScript() : edited;
}

QString bypassDomainSummary(const QList<QString>& domains, const std::optional<QString>& takenBy,
                            const AppLocalizations& messages) {
  if (takenBy) return messages.mitmChangeReplacedBy(*takenBy);
  return domains.isEmpty() ? messages.none() : messages.itemsCount(domains.size());
}

std::optional<QString> bypassEntryNote(const QString& entry, const AppLocalizations& messages) {
  if (entry == QLatin1StringView("<local>")) return messages.bypassLocalWindowsOnly();
  return std::nullopt;
}

QString networkOptionsFooter(const AppLocalizations& m, bool slowDevice) {
  const QString usual = m.tunDesc() + u'\n' + m.stackMode() + QStringLiteral(": ") + m.tunStackCoreNote();
  return slowDevice ? m.tunNoOffloadNote() + u'\n' + usual : usual;
}

const QList<TunStack>& tunStackOptions() {
  static const QList<TunStack> stacks{TunStack::gvisor, TunStack::system, TunStack::mixed, TunStack::mips};
  return stacks;
}

QString tunStackText(TunStack stack) {
  switch (stack) {
    case TunStack::gvisor: return QStringLiteral("gvisor");
    case TunStack::system: return QStringLiteral("system");
    case TunStack::mixed: return QStringLiteral("mixed");
    case TunStack::mips: break;
  }
  return QStringLiteral("mips");
}

const QList<InterfaceNameMode>& interfaceNameModeOptions() {
  static const QList<InterfaceNameMode> modes{InterfaceNameMode::clear, InterfaceNameMode::follow, InterfaceNameMode::custom};
  return modes;
}

QString interfaceNameModeText(InterfaceNameMode mode, const AppLocalizations& messages) {
  switch (mode) {
    case InterfaceNameMode::clear: return messages.interfaceNameModeClear();
    case InterfaceNameMode::follow: return messages.interfaceNameModeFollow();
    case InterfaceNameMode::custom: break;
  }
  return messages.interfaceNameModeCustom();
}

QString loopbackProgramPath(const QString& appDir) {
  return QDir(appDir).absoluteFilePath(QString(kLoopbackProgram));
}

QCoro::Task<LoopbackStart> startLoopbackExemption(QString appDir, RunElevated runElevated) {
  const QString program = loopbackProgramPath(appDir);
  const QFileInfo file(program);
  if (!file.isFile() || !file.isExecutable()) co_return LoopbackStart::missing;
  auto starting = runElevated(program, {});
  const bool started = co_await std::move(starting);
  co_return started ? LoopbackStart::started : LoopbackStart::notStarted;
}

std::optional<QString> loopbackStartMessage(LoopbackStart start, const AppLocalizations& messages) {
  switch (start) {
    case LoopbackStart::started: return std::nullopt;
    case LoopbackStart::missing: return messages.loopbackMissing(QString(kLoopbackProgram));
    case LoopbackStart::notStarted: break;
  }
  return messages.loopbackNotStarted();
}

}  // namespace ov
