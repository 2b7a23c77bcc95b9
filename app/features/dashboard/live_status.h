#pragma once

// The live status: the short list of conditions of the running app that deserve the user's
// attention (the core stopped or starting, a self-update downloading or ready, MITM modules
// waiting for consent), ending with the running core when it runs. The list is derived from the
// app state and holds no state of its own.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

#include "app/enum/core_event.h"
#include "app/models/update_download.h"
#include "app/providers/state/container.h"

namespace ov {

// Only the preview's sample statuses carry an `id`.
struct CoreLiveStatus {
  CoreStatus status = CoreStatus::connected;
  std::optional<QString> id = std::nullopt;
  friend bool operator==(const CoreLiveStatus&, const CoreLiveStatus&) = default;
};

struct UpdateStatus {
  UpdateDownload download;
  std::optional<QString> id = std::nullopt;
  friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

// The names of the modules waiting for consent, in the order of the module list.
struct MitmConsentStatus {
  QStringList modules;
  std::optional<QString> id = std::nullopt;
  friend bool operator==(const MitmConsentStatus&, const MitmConsentStatus&) = default;
};

// Exactly these three kinds; the variant's index is the kind.
using LiveStatus = std::variant<CoreLiveStatus, UpdateStatus, MitmConsentStatus>;

// A status's identity across rebuilds: its id when it has one, otherwise its kind alone.
struct LiveStatusKey {
  int kind = 0;
  std::optional<QString> id = std::nullopt;
  friend bool operator==(const LiveStatusKey&, const LiveStatusKey&) = default;
};

namespace LiveStatusExt {
LiveStatusKey keyOf(const LiveStatus& status);
// The running core; every other status asks for attention.
bool isHealthy(const LiveStatus& status);
bool isSample(const LiveStatus& status);
// The statuses of the list that ask for attention.
int attentionCount(const QList<LiveStatus>& statuses);
bool sameKeys(const QList<LiveStatus>& a, const QList<LiveStatus>& b);
}  // namespace LiveStatusExt

// The list for these values: the stopped or starting core, the download, the modules waiting,
// then the running core; always exactly one core status.
QList<LiveStatus> liveStatusesOf(CoreStatus held, const std::optional<UpdateDownload>& download,
                                 const QStringList& modulesWaiting);

// The current list; subscribes the caller to the held core status, the update download state
// and the modules waiting for consent.
QList<LiveStatus> watchLiveStatuses(Ref& ref);
// The same list as a value views watch.
extern const Provider<QList<LiveStatus>> liveStatusesProvider;

// The preview's six sample statuses: stopped, starting, ready, downloading, consent, running.
QList<LiveStatus> liveStatusSamples();

// The statuses whose action first turns the card into a confirmation question.
enum class LiveStatusConfirm { forceRestart, stopDownload };
// forceRestart for the running core, stopDownload for a download in progress.
std::optional<LiveStatusConfirm> liveStatusConfirmOf(const LiveStatus& status);

// The whole percent of a download of known size (received × 100 / total, the remainder dropped);
// none while the total is below 1.
std::optional<qint64> downloadPercent(const UpdateDownloading& download);
// received / total clamped to 0…1; 0 while the size is unknown.
double downloadFraction(const UpdateDownloading& download);
// The received amount ("18MB"), then " / " and the total when it is known.
QString downloadProgressText(const UpdateDownloading& download);
// The dial's and the pill's figure: the percent with "%", else the received amount.
QString downloadFigure(const UpdateDownloading& download);

// The button's pill: what tells one pill from another for the swap animation (a download's
// progress keeps its pill), and the text after its icon.
enum class LiveStatusPillKind { coreConnecting, coreConnected, coreDisconnected, updateDownloading, updateReady, mitmConsent };
LiveStatusPillKind liveStatusPillKindOf(const LiveStatus& status);
// "100%" when ready; a download's figure; otherwise the counter from 2 on; else nothing.
std::optional<QString> liveStatusPillTrailing(const LiveStatus& first, int counter);

}  // namespace ov
