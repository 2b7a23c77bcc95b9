#include "app/providers/actions/proxies.h"

#include "app/common/exception.h"
#include "app/common/indexing.h"
#include "app/common/print.h"
#include "app/core/core_method.h"
#include "app/core/desktop/core_service.h"
#include "app/database/copies/profiles_copy.h"
#include "app/database/copies/proxy_copies.h"
#include "app/database/custom_proxies_dao.h"
#include "app/database/database.h"
#include "app/database/proxy_groups_dao.h"
#include "app/l10n/locale.h"
#include "app/providers/actions/profiles.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/actions/providers.h"
#include "app/providers/app_state.h"
#include "app/providers/config.h"
#include "app/providers/custom_import.h"
#include "app/providers/delay.h"
#include "app/providers/global_state.h"
#include "app/providers/progress.h"
#include "app/providers/route_tracker.h"

namespace ov {

const ActionProvider<ProxiesAction> proxiesActionProvider = actionProvider<ProxiesAction>("proxiesActionProvider");

namespace {

void logCoreFailure(const QString& what, const std::exception_ptr& error) {
  commonPrint().log(what + compactError(error), coreFailureLogLevel(error));
}

}  // namespace

ProxiesAction::ProxiesAction(Ref& ref) : Action(ref) {
  ref.onDispose([this] { _delayFlushTimer.cancel(); });
  // Tests in flight cannot finish once the core is gone or replaced.
  ref.listen(coreStatusProvider, [this](const std::optional<CoreStatus>&, CoreStatus next) {
    if (next != CoreStatus::connected) cancelDelayTests();
  });
}

ProxiesAction::~ProxiesAction() {
  *_alive = false;
  for (const JobPtr& job : _delayTestJobs) job->cancelled = true;
  _delayFlushTimer.cancel();
}

std::optional<Profile> ProxiesAction::_currentProfile() const {
  const auto environment = container().read(profilesEnvironmentProvider);
  return getProfile(environment->profiles->value(), container().read(currentProfileIdProvider));
}

void ProxiesAction::_putProfile(const Profile& profile) {
  container().read(profilesEnvironmentProvider)->profiles->put(profile);
}

QString ProxiesAction::_currentSelectedName(const QString& groupName) const {
  const std::optional<Profile> profile = _currentProfile();
  return profile ? profile->selectedMap.value(groupName) : QString();
}

void ProxiesAction::_showBanner(const QString& text, bool error) {
  if (error)
    globalState().feedback().showErrorBanner(text);
  else
    globalState().feedback().showBanner(text);
}

// ---------------------------------------------------------------------------------------------
// Groups

QCoro::Task<void> ProxiesAction::updateGroups() {
  auto alive = _alive;
  auto fetch = [this]() -> QCoro::Task<QList<Group>> {
    const ProxiesSortType sortType = container().read(proxiesStyleSettingProvider).sortType;
    const DelayMap delays = container().read(delayDataSourceProvider);
    const QString testUrl = container().read(patchClashConfigProvider).testUrl;
    const std::optional<Profile> profile = _currentProfile();
    const OrderedMap<QString, QString> selected = profile ? profile->selectedMap : OrderedMap<QString, QString>();
    const auto core = container().read(coreHandlerProvider);
    CoreController controller(*core);
    QList<Group> groups;
    std::exception_ptr failure;
    try {
      groups = co_await controller.getProxiesGroups(testUrl, delays, selected, sortType);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) logCoreFailure(QStringLiteral("updateGroups error: "), failure);
    co_return groups;
  };
  std::exception_ptr failure;
  QList<Group> groups;
  try {
    groups = co_await retry(fetch, [](const QList<Group>& result) { return result.isEmpty(); });
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  if (failure) {
    logCoreFailure(QStringLiteral("updateGroups failed: "), failure);
    co_return;
  }
  container().notifier(groupsProvider).setValue(std::move(groups));
}

void ProxiesAction::updateGroupsDebounce() {
  _debouncer.call(FunctionTag::updateGroups, [this] { return updateGroups(); });
}

void ProxiesAction::updateCurrentGroupName(const QString& name) {
  std::optional<Profile> profile = _currentProfile();
  if (!profile || profile->currentGroupName == name) return;
  profile->currentGroupName = name;
  _putProfile(*profile);
}

void ProxiesAction::updateCurrentUnfoldSet(const OrderedSet<QString>& set) {
  std::optional<Profile> profile = _currentProfile();
  if (!profile) return;
  profile->unfoldSet = set;
  _putProfile(*profile);
}

// ---------------------------------------------------------------------------------------------
// Selections

void ProxiesAction::changeProxyDebounce(const QString& groupName, const QString& proxyName) {
  // The selection before the first change of a burst is the one a failure goes back to.
  if (!_previousSelections.contains(groupName)) _previousSelections.insert(groupName, _currentSelectedName(groupName));
  container().read(profilesActionProvider)->updateCurrentSelectedMap(groupName, proxyName);
  _debouncer.call(FunctionKey(FunctionTag::changeProxy, groupName),
                  [this, groupName, proxyName] { return _sendDebouncedChange(groupName, proxyName); });
}

QCoro::Task<void> ProxiesAction::_sendDebouncedChange(QString groupName, QString proxyName) {
  auto alive = _alive;
  auto changing = changeProxy(std::move(groupName), std::move(proxyName));
  co_await std::move(changing);
  if (*alive) updateGroupsDebounce();
}

QCoro::Task<void> ProxiesAction::changeProxy(QString groupName, QString proxyName) {
  auto alive = _alive;
  QString previous;
  if (const QString* before = _previousSelections.find(groupName)) {
    previous = *before;
    _previousSelections.remove(groupName);
  } else {
    previous = _currentSelectedName(groupName);
  }
  container().read(profilesActionProvider)->updateCurrentSelectedMap(groupName, proxyName);
  const QString label = QStringLiteral("changeProxy(") + groupName + QStringLiteral(" -> ") + proxyName;

  const auto core = container().read(coreHandlerProvider);
  const ChangeProxyParams params{groupName, proxyName};
  ChangeProxyResult result;
  std::exception_ptr failure;
  try {
    auto changing = core->changeProxy(params);
    result = co_await std::move(changing);
    if (!result.message.isEmpty()) throw MessageException(result.message);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  if (failure) {
    logCoreFailure(label + QStringLiteral(") failed: "), failure);
    container().read(profilesActionProvider)->updateCurrentSelectedMap(groupName, previous);
    _showBanner(currentAppLocalizations().changeProxyFailedTip(), true);
    co_return;
  }
  if (!result.changed) co_return;

  const bool closeAll = container().read(appSettingProvider).closeConnections;
  try {
    if (closeAll)
      co_await core->closeConnections();
    else
      co_await core->resetConnections();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  if (failure) logCoreFailure(label + QStringLiteral(") connection reset failed: "), failure);
  container().notifier(routeTrackerProvider).markPicked();
}

// ---------------------------------------------------------------------------------------------
// Local proxies

QCoro::Task<void> ProxiesAction::addToLocalProxies(QString name) {
  auto alive = _alive;
  const AppLocalizations messages = currentAppLocalizations();
  const auto core = container().read(coreHandlerProvider);
  auto finding = core->getProxyDefinition(name);
  const std::optional<CoreJsonMap> found = co_await std::move(finding);
  if (!found) throw MessageException(messages.customIssueMissingProxies(name));
  const Json definition = toJson(*found);

  const auto environment = container().read(profilesEnvironmentProvider);
  struct Stored {
    QList<CustomProxy> proxies;
    QList<QString> groupNames;
  };
  auto reading = environment->database->run([](SqliteConnection& c) {
    return Stored{CustomProxiesDao::query(c), ProxyGroupsDao::names(c)};
  });
  const Stored stored = co_await std::move(reading);
  if (!*alive) co_return;

  QList<Json> existing;
  std::optional<QString> lastOrder;
  for (const CustomProxy& proxy : stored.proxies) {
    existing.append(proxy.definition);
    if (proxy.order) lastOrder = proxy.order;
  }
  const QSet<QString> groupNames(stored.groupNames.begin(), stored.groupNames.end());
  const ProxyImport imported = importProxy(definition, existing, groupNames);
  if (!imported.definition) {
    _showBanner(messages.alreadyInLocalProxies(imported.name), false);
    co_return;
  }
  CustomProxy proxy = CustomProxy::fromDefinition(*imported.definition);
  proxy.order = Indexing::instance().generateKeyBetween(lastOrder, std::nullopt);
  environment->customProxies->put(proxy);
  _showBanner(messages.addedToLocalProxies(imported.name), false);
}

// ---------------------------------------------------------------------------------------------
// External providers

QCoro::Task<void> ProxiesAction::_refreshProvider(QString name) {
  auto alive = _alive;
  const auto core = container().read(coreHandlerProvider);
  auto reading = core->getExternalProvider(name);
  const std::optional<ExternalProvider> fresh = co_await std::move(reading);
  if (*alive) container().notifier(providersProvider).setProvider(fresh);
}

QCoro::Task<void> ProxiesAction::updateProvider(ExternalProvider provider) {
  auto alive = _alive;
  const QString key = provider.updatingKey();
  const qint64 token = container().notifier(updatingKeysProvider).start(key, UpdatingScope::core);
  const std::shared_ptr<ClashProvidersAction> clashProviders = container().read(clashProvidersActionProvider);
  const std::optional<ClashProvider> stored = clashProviders->remoteProviderOf(provider);
  const auto core = container().read(coreHandlerProvider);
  std::exception_ptr failure;
  // A changed rule set is stored and applied by the sync itself; the core then has it.
  bool unchanged = true;
  try {
    if (stored) unchanged = co_await clashProviders->syncRemote(*stored);
    if (unchanged && *alive) {
      co_await core->updateExternalProvider(provider.name);
      if (*alive) co_await _refreshProvider(provider.name);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (*alive) container().notifier(updatingKeysProvider).stop(key, token);
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> ProxiesAction::sideLoadExternalProvider(ExternalProvider provider, QString data) {
  auto alive = _alive;
  const QString key = provider.updatingKey();
  const qint64 token = container().notifier(updatingKeysProvider).start(key, UpdatingScope::core);
  const auto core = container().read(coreHandlerProvider);
  std::exception_ptr failure;
  try {
    co_await core->sideLoadExternalProvider(data, provider.name);
    if (*alive) co_await _refreshProvider(provider.name);
  } catch (...) {
    failure = std::current_exception();
  }
  if (*alive) container().notifier(updatingKeysProvider).stop(key, token);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ov
