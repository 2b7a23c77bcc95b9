/*
 * Splits the settings document into eleven notifiers, joins them again in `configProvider`, and
 * saves the result. A whole `Config` comes in by two ways: as overrides that seed a container, or
 * through `writeConfig` into a live one. A changed part recomputes the joined document, whose
 * listener in `SettingsPersistence` restarts the save delay. A new field of `Config` needs its
 * line in the joining provider, the overrides and `writeConfig` alike, or one of these paths drops
 * it.
 */
#include "app/providers/config.h"

#include "app/common/print.h"
#include "app/core/core_handler_interface.h"

namespace ov {

// With 7890 held, a write carrying 70000 stores 7890 and the write's other fields; 1 and 65535
// themselves pass.
void PatchClashConfigSetting::setValue(PatchClashConfig value) {
  if (value.mixedPort < 1 || value.mixedPort > 65535) {
    // Before the first state there is no port to keep, so the model's default stands in.
    const qint64 kept = hasState() ? state().mixedPort : PatchClashConfig{}.mixedPort;
    commonPrint().log(QStringLiteral("mixed-port ") + QString::number(value.mixedPort) +
                          QStringLiteral(" refused, kept ") + QString::number(kept),
                      LogLevel::warning);
    value.mixedPort = kept;
  }
  // The base's `setState`, since calling `setValue` here would recurse.
  setState(std::move(value));
}

const NotifierProvider<AppSetting> appSettingProvider("appSettingProvider");
const NotifierProvider<WindowSetting> windowSettingProvider("windowSettingProvider", Lifetime::keepAlive);
const NotifierProvider<VpnSetting> vpnSettingProvider("vpnSettingProvider");
const NotifierProvider<NetworkSetting> networkSettingProvider("networkSettingProvider");
const NotifierProvider<ThemeSetting> themeSettingProvider("themeSettingProvider");
const NotifierProvider<CurrentProfileId> currentProfileIdProvider("currentProfileIdProvider");
const NotifierProvider<DavSetting> davSettingProvider("davSettingProvider");
const NotifierProvider<HotKeyActions> hotKeyActionsProvider("hotKeyActionsProvider");
const NotifierProvider<ProxiesStyleSetting> proxiesStyleSettingProvider("proxiesStyleSettingProvider");
const NotifierProvider<PatchClashConfigSetting> patchClashConfigProvider("patchClashConfigProvider");
const NotifierProvider<ExcludeSSIDs> excludeSSIDsProvider("excludeSSIDsProvider");

// Each part is watched, not just read: a part merely read would change without recomputing the
// document, and so without a save.
const Provider<Config> configProvider("configProvider", [](Ref& ref) {
  Config config;
  config.currentProfileId = ref.watch(currentProfileIdProvider);
  config.hotKeyActions = ref.watch(hotKeyActionsProvider);
  config.appSettingProps = ref.watch(appSettingProvider);
  config.davProps = ref.watch(davSettingProvider);
  config.networkProps = ref.watch(networkSettingProvider);
  config.vpnProps = ref.watch(vpnSettingProvider);
  config.themeProps = ref.watch(themeSettingProvider);
  config.proxiesStyleProps = ref.watch(proxiesStyleSettingProvider);
  config.windowProps = ref.watch(windowSettingProvider);
  config.patchClashConfig = ref.watch(patchClashConfigProvider);
  config.excludeSSIDs = ref.watch(excludeSSIDsProvider);
  return config;
});

// The body only throws, so the return type is spelled out; it would otherwise be deduced as void.
const Provider<std::shared_ptr<CoreHandlerInterface>> coreHandlerProvider(
    "coreHandlerProvider",
    [](Ref&) -> std::shared_ptr<CoreHandlerInterface> { throwMustBeOverridden(QStringLiteral("coreHandlerProvider")); },
    Lifetime::keepAlive);

QList<StateOverride> buildConfigOverrides(const Config& config) {
  return {
      appSettingProvider.overrideWithValue(config.appSettingProps),
      windowSettingProvider.overrideWithValue(config.windowProps),
      vpnSettingProvider.overrideWithValue(config.vpnProps),
      networkSettingProvider.overrideWithValue(config.networkProps),
      themeSettingProvider.overrideWithValue(config.themeProps),
      currentProfileIdProvider.overrideWithValue(config.currentProfileId),
      davSettingProvider.overrideWithValue(config.davProps),
      hotKeyActionsProvider.overrideWithValue(config.hotKeyActions),
      proxiesStyleSettingProvider.overrideWithValue(config.proxiesStyleProps),
      patchClashConfigProvider.overrideWithValue(config.patchClashConfig),
      excludeSSIDsProvider.overrideWithValue(config.excludeSSIDs),
  };
}

// These are separate writes, so a reader between two of them can meet old and new parts mixed. The
// delayed save reads the document afterwards, with all of them in.
void writeConfig(ProviderContainer& container, const Config& config) {
  container.notifier(appSettingProvider).setValue(config.appSettingProps);
  container.notifier(windowSettingProvider).setValue(config.windowProps);
  container.notifier(vpnSettingProvider).setValue(config.vpnProps);
  container.notifier(networkSettingProvider).setValue(config.networkProps);
  container.notifier(themeSettingProvider).setValue(config.themeProps);
  container.notifier(currentProfileIdProvider).setValue(config.currentProfileId);
  container.notifier(davSettingProvider).setValue(config.davProps);
  container.notifier(hotKeyActionsProvider).setValue(config.hotKeyActions);
  container.notifier(proxiesStyleSettingProvider).setValue(config.proxiesStyleProps);
  // This passes through the port check above: a backup with port 0 leaves the current port in
  // place.
  container.notifier(patchClashConfigProvider).setValue(config.patchClashConfig.ensureControllerSecret());
  container.notifier(excludeSSIDsProvider).setValue(config.excludeSSIDs);
}

namespace {

// A coroutine taking its arguments by value: store and document live in its frame, so a save
// already begun survives the end of `SettingsPersistence`. The exception stops here, and nothing
// retries before the next change.
QCoro::Task<void> saveLogged(std::shared_ptr<SettingsStore> store, Config config) {
  try {
    co_await store->saveConfig(config);
  } catch (...) {
    commonPrint().log(QStringLiteral("Saving the settings failed: ") + compactError(std::current_exception()),
                      LogLevel::warning);
  }
}

}  // namespace

SettingsPersistence::SettingsPersistence(ProviderContainer& container, std::shared_ptr<SettingsStore> store)
    : _container(container), _store(std::move(store)) {
  _subscription = _container.listen(configProvider, [this](const std::optional<Config>& previous, const Config& next) {
    // A recompute that yields an equal document schedules nothing.
    if (!previous || *previous != next) scheduleSave();
  });
}

// Members go in reverse order of declaration: the subscription ends first, so no change can reach
// a debouncer already destroyed.
SettingsPersistence::~SettingsPersistence() = default;

// GCC 12 with sanitizers takes a moved empty optional (or variant) here for an uninitialised one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void SettingsPersistence::scheduleSave() {
  // The debouncer is ours: its pending call goes with us.
  const FunctionKey key(FunctionTag::savePreferences);
  // The lambda is no coroutine itself: it reads the document when the delay ends and hands over
  // copies, so its captured `this` is not needed once the save is suspended.
  _debouncer.call(key, [this]() -> QCoro::Task<void> { return saveLogged(_store, _container.read(configProvider)); });
}
#pragma GCC diagnostic pop

}  // namespace ov
