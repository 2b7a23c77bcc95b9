#pragma once

// The "On demand" page: the location permission that reading the Wi-Fi name needs (where the
// system has one), and the SSIDs on which the proxy stands aside. The selection lives in the
// shared selected items under a key of this page's own.

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/common/ui/state_scope.h"
#include "app/enum/platform.h"
#include "app/tavik_ui/guard/view_guard.h"
#include "toolkit/widgets/component.h"

namespace ov {

class OnDemandView final : public tk::StatefulWidget {
 public:
  explicit OnDemandView(tk::KeyRef key = nullptr) : tk::StatefulWidget(std::move(key)) {}
  // The system whose prerequisites the page shows.
  SupportPlatform platform = hostPlatform();
  std::unique_ptr<tk::StateBase> createState() const override;
};

class OnDemandViewState final : public tk::State<OnDemandView> {
 public:
  void initState() override;
  tk::WidgetRef build(tk::BuildContext& context) override;

  const QString& pageKey() const { return _pageKey; }
  QList<QString> ssids();
  QSet<QString> selection();
  // The entry dialog for a new SSID (none) or for `ssid`.
  void handleAddOrUpdate(const std::optional<QString>& ssid);
  void handleToggle(const QString& ssid);
  void handleSelectAll();
  // At once, without asking.
  void handleDelete();
  void handleReorder(int from, int to);
  void handleRequestLocationPermission();

 private:
  QCoro::Task<void> requestLocationPermission();
  void promptLocationSettings();
  void setSelection(QSet<QString> next);
  QString _pageKey;
  StateWatches _watches{this};
  tavik::ViewGuard _guard{this};
};

}  // namespace ov
