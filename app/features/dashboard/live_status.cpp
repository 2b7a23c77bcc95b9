/*
 * Derives the ordered status list from the core, the update and the waiting modules, then answers
 * questions about a single status: its identity, its confirmation, its progress figures and its
 * pill. `watchLiveStatuses` gathers the inputs and hands them to `liveStatusesOf`, which is pure.
 * The order matters, since whatever asks for attention comes before a running core.
 */
#include "app/features/dashboard/live_status.h"

#include <algorithm>

#include "app/common/num.h"
#include "app/models/common/traffic.h"
#include "app/providers/app_state.h"
#include "app/providers/core_options.h"
#include "app/providers/mitm.h"

namespace ov {

namespace LiveStatusExt {

LiveStatusKey keyOf(const LiveStatus& status) {
  // The payload is left out on purpose of identity: a download at 10% and the same one at 11% have
  // equal keys, as do a connecting and a connected core without ids.
  return {int(status.index()), std::visit([](const auto& s) { return s.id; }, status)};
}

bool isHealthy(const LiveStatus& status) {
  const auto* core = std::get_if<CoreLiveStatus>(&status);
  return core && core->status == CoreStatus::connected;
}

bool isSample(const LiveStatus& status) {
  return std::visit([](const auto& s) { return s.id.has_value(); }, status);
}

int attentionCount(const QList<LiveStatus>& statuses) {
  // For a list from `liveStatusesOf` this is its whole size while the core is not connected, and
  // one less when it is.
  return int(std::count_if(statuses.begin(), statuses.end(), [](const LiveStatus& s) { return !isHealthy(s); }));
}

// Compares position by position, so the same statuses in another order count as different; a
// change in progress alone does not.
bool sameKeys(const QList<LiveStatus>& a, const QList<LiveStatus>& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (!(keyOf(a[i]) == keyOf(b[i]))) return false;
  return true;
}

}  // namespace LiveStatusExt

QList<LiveStatus> liveStatusesOf(CoreStatus held, const std::optional<UpdateDownload>& download,
                                 const QStringList& modulesWaiting) {
  QList<LiveStatus> list;
  // This test and the last one are opposites, so exactly one of them adds the core: at the front
  // when it needs attention, at the end when it runs.
  if (held != CoreStatus::connected) list.append(CoreLiveStatus{held, std::nullopt});
  if (download) list.append(UpdateStatus{*download, std::nullopt});
  if (!modulesWaiting.isEmpty()) list.append(MitmConsentStatus{modulesWaiting, std::nullopt});
  if (held == CoreStatus::connected) list.append(CoreLiveStatus{CoreStatus::connected, std::nullopt});
  return list;
}

QList<LiveStatus> watchLiveStatuses(Ref& ref) {
  const CoreStatus held = ref.watch(heldCoreStatusProvider);
  const std::optional<UpdateDownload> download = ref.watch(updateDownloadStateProvider);
  QStringList names;
  // Only the names go into the status, so two modules with the same name are both listed.
  for (const MitmModule& m : ref.watch(mitmModulesToAgreeProvider)) names.append(m.name);
  return liveStatusesOf(held, download, names);
}

const Provider<QList<LiveStatus>> liveStatusesProvider("liveStatusesProvider", [](Ref& ref) { return watchLiveStatuses(ref); });

QList<LiveStatus> liveStatusSamples() {
  const QString tag = QStringLiteral("v9.9.9");
  // Each sample has its own id because several share a kind; without ids the three core samples
  // would have the same key.
  return {
      CoreLiveStatus{CoreStatus::disconnected, QStringLiteral("stopped")},
      CoreLiveStatus{CoreStatus::connecting, QStringLiteral("starting")},
      UpdateStatus{UpdateReady{tag, QString()}, QStringLiteral("ready")},
      UpdateStatus{UpdateDownloading{tag, 18 * 1024 * 1024, 43 * 1024 * 1024}, QStringLiteral("downloading")},
      MitmConsentStatus{{QStringLiteral("Ads"), QStringLiteral("Scripts")}, QStringLiteral("consent")},
      CoreLiveStatus{CoreStatus::connected, QStringLiteral("running")},
  };
}

std::optional<LiveStatusConfirm> liveStatusConfirmOf(const LiveStatus& status) {
  // Only a connected core is healthy, so a stopped or connecting one gets no confirmation, and
  // neither does an update that is ready.
  if (LiveStatusExt::isHealthy(status)) return LiveStatusConfirm::forceRestart;
  if (const auto* update = std::get_if<UpdateStatus>(&status); update && std::holds_alternative<UpdateDownloading>(update->download))
    return LiveStatusConfirm::stopDownload;
  return std::nullopt;
}

std::optional<qint64> downloadPercent(const UpdateDownloading& download) {
  // A total below 1 means the size is unknown, and returning here also keeps zero out of the
  // division. With 18 of 43 MB the result is 1800 / 43 = 41.
  if (download.total < 1) return std::nullopt;
  return download.received * 100 / download.total;
}

double downloadFraction(const UpdateDownloading& download) {
  if (download.total < 1) return 0;
  // The clamp holds the fraction at 1 if more bytes arrive than the total announced.
  return std::clamp(double(download.received) / double(download.total), 0.0, 1.0);
}

QString downloadProgressText(const UpdateDownloading& download) {
  QString text = show(traffic(double(download.received)));
  if (download.total >= 1) text += QStringLiteral(" / ") + show(traffic(double(download.total)));
  return text;
}

QString downloadFigure(const UpdateDownloading& download) {
  // The test is on the optional, not the number, so a download at 0 percent shows "0%" instead of
  // falling through to the received amount.
  if (const auto percent = downloadPercent(download)) return QString::number(*percent) + QLatin1Char('%');
  return show(traffic(double(download.received)));
}

LiveStatusPillKind liveStatusPillKindOf(const LiveStatus& status) {
  using K = LiveStatusPillKind;
  if (const auto* core = std::get_if<CoreLiveStatus>(&status)) {
    switch (core->status) {
      case CoreStatus::connecting: return K::coreConnecting;
      case CoreStatus::connected: return K::coreConnected;
      case CoreStatus::disconnected: return K::coreDisconnected;
    }
  }
  // Reached only by statuses other than the core's three states; what is not an update either ends
  // as consent. Received bytes play no part, so progress leaves the kind unchanged.
  if (const auto* update = std::get_if<UpdateStatus>(&status))
    return std::holds_alternative<UpdateReady>(update->download) ? K::updateReady : K::updateDownloading;
  return K::mitmConsent;
}

std::optional<QString> liveStatusPillTrailing(const LiveStatus& first, int counter) {
  if (const auto* update = std::get_if<UpdateStatus>(&first)) {
    if (std::holds_alternative<UpdateReady>(update->download)) return QStringLiteral("100%");
    // `std::get` throws on another alternative, so the ready case has to be handled before it. The
    // counter is ignored for updates.
    return downloadFigure(std::get<UpdateDownloading>(update->download));
  }
  if (counter >= 2) return QString::number(counter);
  return std::nullopt;
}

}  // namespace ov
