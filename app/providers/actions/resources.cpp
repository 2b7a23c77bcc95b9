#include "app/providers/actions/resources.h"

#include "app/common/print.h"
#include "app/database/clash_providers_dao.h"
#include "app/database/database.h"
#include "app/database/icons_dao.h"
#include "app/database/scripts_dao.h"
#include "app/l10n/locale.h"
#include "app/providers/actions/icon_sets.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/actions/providers.h"
#include "app/providers/actions/scripts.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"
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
  if (!failure) co_return;
  commonPrint().log(QStringLiteral("auto update ") + name + QStringLiteral(": ") + compactError(failure), LogLevel::warning);
  RunFeedback& feedback = globalState().feedback();
  feedback.showWarningBanner(currentAppLocalizations().failedItem(name, feedback.userFacingErrorMessage(failure)));
}

QCoro::Task<void> ResourcesAction::updateRuleProvider(ClashProvider provider) {
  const std::shared_ptr<ClashProvidersAction> providers = container().read(clashProvidersActionProvider);
  // Tasks are named before they are awaited (GCC 12 coroutine pitfalls).
  auto tracking = _track(provider.updatingKey(), [providers, provider]() -> QCoro::Task<void> {
    auto putting = providers->putProvider(provider, std::nullopt, provider, true);
    co_await std::move(putting);
  });
  co_await std::move(tracking);
}

QCoro::Task<void> ResourcesAction::updateIconSet(IconSet set) {
  const std::shared_ptr<IconSetsAction> iconSets = container().read(iconSetsActionProvider);
  auto tracking = _track(set.updatingKey(), [iconSets, set]() -> QCoro::Task<void> {
    auto syncing = iconSets->sync(set);
    co_await std::move(syncing);
  });
  co_await std::move(tracking);
}

QCoro::Task<void> ResourcesAction::updateScript(Script script) {
  const std::shared_ptr<ScriptsAction> scripts = container().read(scriptsActionProvider);
  auto updating = scripts->updateScript(script);  // marks its own key
  co_await std::move(updating);
}

QCoro::Task<void> ResourcesAction::autoUpdate() {
  const PatchClashConfig patch = container().read(patchClashConfigProvider);
  if (!patch.geoAutoUpdate || _busy) co_return;
  _busy = true;
  std::exception_ptr failure;
  try {
    auto passing = _pass(std::chrono::hours(patch.geoUpdateInterval));
    co_await std::move(passing);
  } catch (...) {
    failure = std::current_exception();
  }
  _busy = false;
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> ResourcesAction::_pass(std::chrono::hours interval) {
  Database* db = container().read(profilesEnvironmentProvider)->database;

  auto readingSets = db->run([](SqliteConnection& c) { return IconSetsDao::query(c); });
  const QList<IconSet> sets = co_await std::move(readingSets);
  for (const IconSet& set : sets) {
    if (set.url.isEmpty() || !isDue(set.lastUpdateTime, interval)) continue;
    auto trying = _tryUpdate(set.name, [this, set]() { return updateIconSet(set); });
    co_await std::move(trying);
  }

  auto readingScripts = db->run([](SqliteConnection& c) { return ScriptsDao::query(c); });
  const QList<Script> scripts = co_await std::move(readingScripts);
  for (const Script& script : scripts) {
    if (!script.url || !isDue(script.lastUpdateTime, interval)) continue;
    auto trying = _tryUpdate(script.label, [this, script]() { return updateScript(script); });
    co_await std::move(trying);
  }

  auto readingProviders = db->run([](SqliteConnection& c) { return ClashProvidersDao::query(c); });
  const QList<ClashProvider> providers = co_await std::move(readingProviders);
  for (const ClashProvider& provider : providers) {
    // Rule providers are compiled by the core: without it they wait for a later pass.
    if (container().read(coreStatusProvider) != CoreStatus::connected) break;
    if (provider.url.isEmpty()) continue;
    const std::optional<FileInfo> file = provider.fileInfo();
    if (file && !isDue(file->lastModified, interval)) continue;
    auto trying = _tryUpdate(provider.label, [this, provider]() { return updateRuleProvider(provider); });
    co_await std::move(trying);
  }
}

}  // namespace ov
