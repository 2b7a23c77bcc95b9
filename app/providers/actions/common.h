#pragma once

// The common action: the start/stop toggle of the dashboard, tray and hot key, the hot key
// that cycles the outbound mode, the once-a-second traffic sample, and two steps of the
// self-update flow (cancelling its download, turning automatic checks off for good).

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

#include "app/models/common/traffic.h"
#include "app/providers/actions/action.h"

namespace ov {

class CommonAction final : public Action {
 public:
  using Action::Action;

  // Starts the proxy when it is off and stops it when it runs; with the core disconnected, a
  // start restarts the core and switches on after it. Failures are shown, never thrown.
  void toggleRunning();
  // The toggle as a callback for the hot-key and tray tables.
  std::function<void()> toggleRunningCallback() {
    return [this] { toggleRunning(); };
  }
  // rule → global → direct → rule.
  void updateMode();
  // One sample of the current and the total traffic; a call while one runs returns at once.
  QCoro::Task<void> updateTraffic();
  // Awaits one read; a failure is logged and gives none.
  static QCoro::Task<std::optional<Traffic>> _readTraffic(QCoro::Task<Traffic> read);

  // The self-update download registers how to cancel it.
  void setUpdateDownloadCancel(std::function<void()> cancel) { _cancelUpdateDownload = std::move(cancel); }
  void cancelUpdateDownload();
  // The user closed a release offer of an automatic check with "no longer remind".
  void declineUpdateOffers();

  bool isSamplingTraffic() const { return _sampling; }

 private:
  bool _sampling = false;
  std::function<void()> _cancelUpdateDownload;
};

extern const ActionProvider<CommonAction> commonActionProvider;

}  // namespace ov
