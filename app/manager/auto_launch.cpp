/*
 * Reads and changes the autostart entry through two functions bound to one executable path.
 * Changes pass through a queue, while isEnable reads at once and may therefore see the state
 * before a change still waiting.
 */
#include "app/manager/auto_launch.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <stdexcept>

#include "app/orvane_api/api/system.h"
#include "app/providers/config.h"

namespace ov {

QString resolvedExecutablePath() {
  const QString path = QCoreApplication::applicationFilePath();
  // The canonical path is empty when the file does not exist, for instance after it was replaced
  // or removed while running; the plain path then serves.
  const QString resolved = QFileInfo(path).canonicalFilePath();
  return resolved.isEmpty() ? path : resolved;
}

AutostartEntry AutostartEntry::native(QString executablePath) {
  return AutostartEntry{
      [executablePath] { return isAutostartEnabled(executablePath); },
      [executablePath](bool enabled) { return setAutostart(executablePath, enabled); },
  };
}

AutoLaunch& AutoLaunch::instance() {
  static AutoLaunch autoLaunch(AutostartEntry::native(resolvedExecutablePath()));
  return autoLaunch;
}

QCoro::Task<bool> AutoLaunch::isEnable() {
  auto reading = _entry.isEnabled();
  co_return co_await reading;
}

QCoro::Task<void> AutoLaunch::updateStatus(bool enabled) {
  const auto change = [this, enabled]() -> QCoro::Task<void> {
    // Read inside the queued step, after earlier changes: of two successive calls to enable, the
    // second finds the entry and writes nothing.
    auto reading = isEnable();
    const bool current = co_await reading;
    if (current == enabled) co_return;
    auto changing = _entry.set(enabled);
    // A change the system did not take is no success: the caller hears of it.
    if (!co_await changing)
      throw std::runtime_error(enabled ? "the autostart entry could not be written" : "the autostart entry could not be removed");
  };
  auto queued = _queue.run(change);
  co_await queued;
}

}  // namespace ov
