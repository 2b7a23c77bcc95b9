#pragma once

// The autostart entry of this executable ("OstrelVeltra", an XDG autostart desktop entry),
// changed one operation at a time in call order.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

#include "app/common/function.h"
#include "app/orvane_api/tray/serial_queue.h"
#include "app/providers/state/container.h"

namespace ov {

// The running executable's path with links resolved: what the entry starts.
QString resolvedExecutablePath();

// Reading and writing the entry for one executable.
struct AutostartEntry {
  std::function<QCoro::Task<bool>()> isEnabled;
  // True when the entry was written (enabled) or removed.
  std::function<QCoro::Task<bool>(bool enabled)> set;

  // Through the native library, for `executablePath`.
  static AutostartEntry native(QString executablePath);
};

class AutoLaunch final {
 public:
  explicit AutoLaunch(AutostartEntry entry) : _entry(std::move(entry)) {}
  AutoLaunch(const AutoLaunch&) = delete;
  AutoLaunch& operator=(const AutoLaunch&) = delete;

  // The process-wide entry of the running executable, through the native library.
  static AutoLaunch& instance();

  // Whether the entry exists for this executable.
  QCoro::Task<bool> isEnable();
  // Queued behind every earlier change, whether it failed or not: writes or removes the entry
  // when it differs from `enabled`. Fails (this caller only) when the entry could not be read
  // or changed.
  QCoro::Task<void> updateStatus(bool enabled);

 private:
  AutostartEntry _entry;
  SerialQueue _queue;
};

}  // namespace ov
