#pragma once

// Keeps downloaded resources fresh on the core's geodata schedule: with "geo-auto-update" on,
// every icon set, script and remote rule provider whose last refresh is older than
// "geo-update-interval" hours is downloaded again, one at a time. Single updates of a rule
// provider or an icon set run under their updating key.

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include "app/common/datetime.h"
#include "app/models/clash_provider.h"
#include "app/models/common/icon_set.h"
#include "app/models/script.h"
#include "app/providers/actions/action.h"

namespace ov {

class ResourcesAction final : public Action {
 public:
  using Action::Action;

  // One pass; returns at once when auto-update is off or a pass runs. A resource's failure is
  // logged and the pass goes on; a failed table read ends it and reaches the caller.
  QCoro::Task<void> autoUpdate();
  QCoro::Task<void> updateRuleProvider(ClashProvider provider);
  QCoro::Task<void> updateIconSet(IconSet set);
  QCoro::Task<void> updateScript(Script script);

  // Runs `operation` while `key` is marked as updating; the mark goes also when it fails.
  QCoro::Task<void> _track(QString key, std::function<QCoro::Task<void>()> operation);
  // Runs `operation`; a failure is logged as "auto update <name>: <error>", never raised.
  static QCoro::Task<void> _tryUpdate(QString name, std::function<QCoro::Task<void>()> operation);
  // No last refresh, or the last refresh plus the interval lies before now.
  static bool isDue(const std::optional<DateTime>& lastUpdate, std::chrono::hours interval);

  bool isBusy() const { return _busy; }

 private:
  QCoro::Task<void> _pass(std::chrono::hours interval);
  bool _busy = false;
};

extern const ActionProvider<ResourcesAction> resourcesActionProvider;

}  // namespace ov
