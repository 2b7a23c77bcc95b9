#pragma once

// The common action: the start/stop toggle of the dashboard, tray and hot key, the hot key
// that cycles the outbound mode, the once-a-second traffic sample, and the self-update flow:
// announcing a newer release, downloading and verifying its package in the background while the
// dashboard shows progress, and installing it elevated when the user asks.

#include <QCoro/QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/json.h"
#include "app/models/common/traffic.h"
#include "app/providers/actions/action.h"

namespace ov {

class UpdateCancelToken;

// What the update flow asks of the screens. The program's set shows the kit's dialogs and
// banners; until one is installed, everything is logged and every question dismissed.
class UpdatePrompts {
 public:
  enum class Banner { info, success, warning, error };
  virtual ~UpdatePrompts() = default;
  // "New version found" with the release notes: true confirmed, false the cancel button
  // ("Don't remind me again" for an automatic check), none dismissed. The confirm button reads
  // "Update" with `hasAsset`, else "Download".
  virtual QCoro::Task<std::optional<bool>> announce(QString tag, std::optional<QString> body, bool hasAsset,
                                                    bool isUser) = 0;
  // "Update failed" with `text` and a "Download" button: true when that was pressed.
  virtual QCoro::Task<std::optional<bool>> showFailure(QString text) = 0;
  virtual void showBanner(QString text, Banner level, std::function<void()> onTap = {}) = 0;
  virtual void showAlert(QString text, QString title) = 0;
};

// The installed prompts (none: the logging ones); the desktop installs the dialogs' at start.
std::shared_ptr<UpdatePrompts> installedUpdatePrompts();
void installUpdatePrompts(std::shared_ptr<UpdatePrompts> prompts);
extern const Provider<std::shared_ptr<UpdatePrompts>> updatePromptsProvider;

// Thins a download's progress to about a hundred reports: one when a hundredth of the total
// (1 MiB while the total is unknown) has arrived since the last one, and always the last byte.
class UpdateProgressThinning final {
 public:
  // True when this report is to be published.
  bool accept(qint64 received, qint64 total);

 private:
  qint64 _published = 0;
};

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

  // ---- The self-update ----
  // Offers a newer release (`feed`), or tells a user who asked that there is none.
  QCoro::Task<void> checkUpdateResultHandle(std::optional<Json> feed, bool isUser = false);
  // With automatic checks on, checks and offers; true when a newer release was offered. A
  // failure is logged only.
  QCoro::Task<bool> autoCheckUpdate();
  // Removes the downloads of an earlier run; they are never installed later.
  void settleUpdateDownloads();
  // Developer tool: downloads and verifies the current release whatever its version.
  QCoro::Task<void> testUpdateDownload();
  // Installs the ready package elevated and ends the app; a refused prompt keeps it ready.
  QCoro::Task<void> installUpdate();
  void cancelUpdateDownload();
  void discardUpdate();
  // The user closed a release offer of an automatic check with "no longer remind".
  void declineUpdateOffers();

  // Does nothing while a download runs or an update is ready.
  QCoro::Task<void> _downloadUpdate(QString tag, QString fileName);
  QCoro::Task<void> _showUpdateFailure(QString text);

  bool isSamplingTraffic() const { return _sampling; }

 private:
  std::shared_ptr<UpdatePrompts> _prompts();

  bool _sampling = false;
  bool _installing = false;
  std::shared_ptr<UpdateCancelToken> _updateToken;
  // The digest the signed list gave the ready file; the install hashes it again.
  QString _readyDigest;
};

extern const ActionProvider<CommonAction> commonActionProvider;

}  // namespace ov
