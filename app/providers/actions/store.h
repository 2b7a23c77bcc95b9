#pragma once

// What the app keeps on disk beside the database: the settings saved once changes settle, all
// app data cleared on request (the core first forgets each profile's effects, then the app
// ends), and the files of profiles, scripts and rule providers that no record owns removed.

#include <QCoro/QCoroTask>
#include <QList>

#include "app/providers/actions/action.h"
#include "app/providers/actions/profiles_environment.h"

namespace ov {

class StoreAction final : public Action {
 public:
  using Action::Action;

  // Saves the settings document once no change came for the debouncer's default 600 ms; the
  // document is read when the save runs.
  void savePreferencesDebounce();
  // Clears the app's data and ends the app without saving the settings.
  QCoro::Task<void> handleClear();
  // Deletes every orphaned file; completes when all deletions have ended.
  QCoro::Task<void> shakingStore();

  // The profile ids whose effects the clearing asks the core to forget: the listed profiles
  // and every folder of the providers root named by an integer of at least 1 (links are not
  // followed).
  QList<qint64> _profileIdsToClear() const;

 private:
  ProfilesEnvironment& env() const;
};

extern const ActionProvider<StoreAction> storeActionProvider;

}  // namespace ov
