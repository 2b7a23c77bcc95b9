/*
 * Clears the app's stored data on request and deletes files that have lost their owner, besides
 * putting off settings saves. Clearing keeps a fixed order: the waiting save is cancelled, the
 * core forgets each profile's effects, the data is wiped and the exit starts without saving. The
 * orphan sweep joins the ids stored in the database with those held in the app state, hands them
 * to the sweep task and deletes the paths it answers.
 */
#include "app/providers/actions/store.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "app/common/file.h"
#include "app/common/function.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/database/clash_providers_dao.h"
#include "app/database/clear_app_data.h"
#include "app/database/database.h"
#include "app/database/preferences.h"
#include "app/database/profiles_dao.h"
#include "app/database/scripts_dao.h"
#include "app/providers/actions/background_tasks.h"
#include "app/providers/actions/system.h"
#include "app/providers/config.h"
#include "app/providers/profile_state.h"

namespace ov {

const ActionProvider<StoreAction> storeActionProvider = actionProvider<StoreAction>("storeActionProvider");

ProfilesEnvironment& StoreAction::env() const { return *container().read(profilesEnvironmentProvider); }

// GCC 12 with sanitizers takes a moved empty optional here for an uninitialised one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void StoreAction::savePreferencesDebounce() {
  // handleClear cancels by this same key, so both places must name the same tag or a waiting save
  // would survive the clearing.
  debouncer().call(FunctionKey(FunctionTag::savePreferences), [this]() -> QCoro::Task<void> {
    return container().read(systemPortsProvider)->settingsStore->saveConfig(container().read(configProvider));
  });
}
#pragma GCC diagnostic pop

// Listed profiles come first in their order, then folders by name, each id once. With profiles 5
// and 3 and folders "3", "7", "0" and "abc" the answer is 5, 3, 7.
QList<qint64> StoreAction::_profileIdsToClear() const {
  QList<qint64> ids;
  QSet<qint64> seen;
  for (const Profile& profile : container().read(profilesProvider))
    if (!seen.contains(profile.id)) {
      seen.insert(profile.id);
      ids.append(profile.id);
    }
  const QDir root(appPath().getProvidersRootPath());
  if (!root.exists()) return ids;
  for (const QFileInfo& entry : root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                                                   QDir::Name)) {
    // isDir follows links, so the link test is needed to keep a link to a folder out.
    if (entry.isSymLink() || !entry.isDir()) continue;
    bool ok = false;
    const qint64 id = entry.fileName().toLongLong(&ok);
    // Different names can give one number: "7" and "007" both parse to 7, and the second is
    // skipped as seen.
    if (!ok || id < 1 || seen.contains(id)) continue;
    seen.insert(id);
    ids.append(id);
  }
  return ids;
}

namespace {

// Turns a failure into a log line, so that one profile the core cannot clear stops neither the
// other profiles nor the wipe after them.
QCoro::Task<void> clearEffectLogged(std::shared_ptr<ProfileCore> core, qint64 id) {
  std::exception_ptr failure;
  try {
    auto clearing = core->clearEffect(id);
    co_await std::move(clearing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure)
    commonPrint().log(QStringLiteral("clearEffect(%1) failed: ").arg(id) + compactError(failure), LogLevel::warning);
}

}  // namespace

QCoro::Task<void> StoreAction::handleClear() {
  // Nothing may be written once the data is gone.
  debouncer().cancel(FunctionKey(FunctionTag::savePreferences));
  const std::shared_ptr<ProfileCore> core = env().core;
  QList<SharedFuture<void>> clearing;
  // Every request is started before the first is awaited, so they overlap instead of running one
  // after another.
  for (const qint64 id : _profileIdsToClear()) clearing.append(share(clearEffectLogged(core, id)));
  for (const SharedFuture<void>& one : clearing) co_await one;
  // Tasks are named before they are awaited (GCC 12 coroutine pitfalls).
  auto wiping = clearAppData(*env().database, appPath(), []() { return preferences().clearPreferences(); });
  co_await std::move(wiping);
  const std::shared_ptr<SystemAction> system = container().read(systemActionProvider);
  auto exiting = system->handleExit(false);
  co_await std::move(exiting);
}

QCoro::Task<void> StoreAction::shakingStore() {
  Database* db = env().database;
  QSet<qint64> listedProfiles;
  for (const Profile& profile : container().read(profilesProvider)) listedProfiles.insert(profile.id);
  QSet<qint64> listedScripts;
  // While the script list has no value, the ids read from the database are the only script owners.
  if (const auto scripts = container().read(scriptsProvider))
    for (const Script& script : *scripts) listedScripts.insert(script.id);
  // The owners are read after the folders are listed (see shakingProfileTask).
  auto owners = [db, listedProfiles, listedScripts]() -> QCoro::Task<LiveOwners> {
    auto reading = db->run([](SqliteConnection& c) {
      LiveOwners stored;
      for (const qint64 id : ProfilesDao::ids(c)) stored.profileIds.insert(id);
      for (const qint64 id : ScriptsDao::ids(c)) stored.scriptIds.insert(id);
      for (const QString& name : ClashProvidersDao::fileNames(c)) stored.providerFileNames.insert(name);
      return stored;
    });
    LiveOwners live = co_await std::move(reading);
    // An owner known to either side counts as live: stored ids 1 and 2 with listed ids 2 and 3
    // give 1, 2 and 3.
    live.profileIds.unite(listedProfiles);
    live.scriptIds.unite(listedScripts);
    co_return live;
  };
  auto sweeping = shakingProfileTask(OrphanFolders::ofApp(), owners);
  const QList<QString> orphans = co_await std::move(sweeping);
  for (const QString& path : orphans) {
    // Caught per path, so a file that cannot be deleted does not keep the rest from being tried.
    try {
      safeDelete(path, true);  // a file already gone is no failure
    } catch (const std::exception& error) {
      commonPrint().log(QStringLiteral("shakingStore: ") + compactError(error), LogLevel::warning);
    }
  }
}

}  // namespace ov
