#include "app/providers/actions/resources.h"

#include "app/common/print.h"
#include "app/database/clash_providers_dao.h"
#include "app/database/database.h"
#include "app/database/icons_dao.h"
#include "app/database/scripts_dao.h"
#include "app/providers/actions/icon_sets.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/actions/providers.h"
#include "app/providers/actions/scripts.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/progress.h"

namespace ov {

const ActionProvider<ResourcesAction> resourcesActionProvider =
    actionProvider<ResourcesAction>("resourcesActionProvider");

bool ResourcesAction::isDue(const std::optional<DateTime>& lastUpdate, std::chrono::hours interval) {
  return !lastUpdate || (*lastUpdate + interval).isBefore(DateTime::now());
}

QCoro::Task<void> ResourcesAction::_track(QString key, std::function<QCoro::Task<void>()> operation) {
  const qint64 token = container().notifier(updatingKeysProvider).start(key, UpdatingScope::local);
  std::exception_ptr failure;
  try {
    co_await operation();
  } catch (...) {
    failure = std::current_exception();
  }
  container().notifier(updatingKeysProvider).stop(key, token);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> ResourcesAction::_tryUpdate(QString name, std::function<QCoro::Task<void>()> operation) {
  std::exception_ptr failure;
  try {
    co_await operation();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure)
    commonPrint().log(QStringLiteral("auto update ") + name + QStringLiteral(": ") + compactError(failure),
                      LogLevel::warning);
}

QCoro::Task<void> ResourcesAction::updateRuleProvider(ClashProvider provider) {
  const std::shared_ptr<ClashProvidersAction> providers = container().read(clashProvidersActionProvider);
  co_await _track(provider.updatingKey(), [providers, provider]() -> QCoro::Task<void> {
    co_await providers->putProvider(provider, std::nullopt, provider, true);
  });
}

QCoro::Task<void> ResourcesAction::updateIconSet(IconSet set) {
  const std::shared_ptr<IconSetsAction> iconSets = container().read(iconSetsActionProvider);
  co_await _track(set.updatingKey(), [iconSets, set]() -> QCoro::Task<void> { co_await iconSets->sync(set); });
}

QCoro::Task<void> ResourcesAction::updateScript(Script script) {
  const std::shared_ptr<ScriptsAction> scripts = container().read(scriptsActionProvider);
  co_await scripts->updateScript(std::move(script));  // marks its own key
}

QCoro::Task<void> ResourcesAction::autoUpdate() {
  const PatchClashConfig patch = container().read(patchClashConfigProvider);
  if (!patch.geoAutoUpdate || _busy) co_return;
  _busy = true;
  std::exception_ptr failure;
  try {
    co_await _pass(std::chrono::hours(patch.geoUpdateInterval));
  } catch (...) {
    failure = std::current_exception();
  }
  _busy = false;
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> ResourcesAction::_pass(std::chrono::hours interval) {
  Database* db = container().read(profilesEnvironmentProvider)->database;

  const QList<IconSet> sets = co_await db->run([](SqliteConnection& c) { return IconSetsDao::query(c); });
  for (const IconSet& set : sets) {
    if (set.url.isEmpty() || !isDue(set.lastUpdateTime, interval)) continue;
    co_await _tryUpdate(set.name, [this, set]() { return updateIconSet(set); });
  }

  const QList<Script> scripts = co_await db->run([](SqliteConnection& c) { return ScriptsDao::query(c); });
  for (const Script& script : scripts) {
    if (!script.url || !isDue(script.lastUpdateTime, interval)) continue;
    co_await _tryUpdate(script.label, [this, script]() { return updateScript(script); });
  }

  const QList<ClashProvider> providers =
      co_await db->run([](SqliteConnection& c) { return ClashProvidersDao::query(c); });
  for (const ClashProvider& provider : providers) {
    // Rule providers are compiled by the core: without it they wait for a later pass.
    if (container().read(coreStatusProvider) != CoreStatus::connected) break;
    if (provider.url.isEmpty()) continue;
    const std::optional<FileInfo> file = provider.fileInfo();
    if (file && !isDue(file->lastModified, interval)) continue;
    co_await _tryUpdate(provider.label, [this, provider]() { return updateRuleProvider(provider); });
  }
}

}  // namespace ov
