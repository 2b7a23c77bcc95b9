#pragma once

// The user's profile scripts (stored, downloaded again, deleted; the current profile applied
// again when the script it runs changed) and the core's geodata downloads shown as updating.

#include <QCoro/QCoroTask>
#include <map>
#include <QString>

#include <optional>

#include "app/enum/core_config.h"
#include "app/models/script.h"
#include "app/providers/actions/action.h"
#include "app/providers/actions/profiles_environment.h"

namespace ov {

class ScriptsAction final : public Action {
 public:
  using Action::Action;

  // Inserts or replaces the row with the script's id; then applies the current profile again
  // (debounced) when it runs this script.
  QCoro::Task<void> putScript(Script script);
  // Downloads the script's address under its updating key and stores the text (atomically, so
  // a failed or cut-short download leaves the old text) and the record. Failures reach the
  // caller; the key is removed either way.
  QCoro::Task<Script> updateScript(Script script);
  // Deletes the row (the file waits for the orphan sweep) and clears the script of every
  // profile that ran it.
  QCoro::Task<void> deleteScript(qint64 id);
  void _applyIfInUse(qint64 id);

 private:
  ProfilesEnvironment& env() const;
  void showScript(const Script& script);
};

// The core's geodata downloads as updating keys of scope core: one token per resource.
class GeoResourceAction final : public Action {
 public:
  // Forgets every token whenever the core stops being connected.
  explicit GeoResourceAction(Ref& ref);

  // One "geoUpdate" event of the core. Throws std::invalid_argument for an unknown type.
  void handleCoreUpdate(const QString& type, bool updating, bool skipped = false,
                        const std::optional<QString>& error = std::nullopt);
  void _startUpdating(GeoResource resource);
  void _stopUpdating(GeoResource resource, std::optional<qint64> token = std::nullopt);
  bool isUpdating(GeoResource resource) const { return _tokens.count(resource) != 0; }

 private:
  std::map<GeoResource, qint64> _tokens;
};

extern const ActionProvider<ScriptsAction> scriptsActionProvider;
extern const ActionProvider<GeoResourceAction> geoResourceActionProvider;

}  // namespace ov
