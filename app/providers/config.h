#pragma once

// The stored settings while the app runs: each part of the settings document `Config` in its own
// notifier, so that what reads one part is not recomputed when another changes; the provider that
// joins them back into one `Config`; the seeding and restoring of all of them; and the debounced
// save of every change through a settings store.

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "app/common/function.h"
#include "app/models/config.h"
#include "app/providers/state/container.h"

namespace ov {

class CoreHandlerInterface;

class AppSetting final : public ValueNotifier<AppSettingProps> {};
class WindowSetting final : public ValueNotifier<WindowProps> {};  // no size, position or scale
class VpnSetting final : public ValueNotifier<VpnProps> {};
class NetworkSetting final : public ValueNotifier<NetworkProps> {};
class ThemeSetting final : public ValueNotifier<ThemeProps> {};
class CurrentProfileId final : public ValueNotifier<std::optional<qint64>> {};  // none: no profile
class DavSetting final : public ValueNotifier<std::optional<DAVProps>> {};
class HotKeyActions final : public ValueNotifier<QList<HotKeyAction>> {};
class ProxiesStyleSetting final : public ValueNotifier<ProxiesStyleProps> {};
// The core settings patch. Its write refuses a mixed port outside 1 to 65535: the port stays,
// every other field is taken, and the refusal is logged.
class PatchClashConfigSetting final : public AutoDisposeNotifierMixin<PatchClashConfig> {
 public:
  PatchClashConfig build(Ref&) override { return {}; }
  void setValue(PatchClashConfig value) override;
};
class ExcludeSSIDs final : public ValueNotifier<QList<QString>> {};

extern const NotifierProvider<AppSetting> appSettingProvider;
extern const NotifierProvider<WindowSetting> windowSettingProvider;  // keep-alive
extern const NotifierProvider<VpnSetting> vpnSettingProvider;
extern const NotifierProvider<NetworkSetting> networkSettingProvider;
extern const NotifierProvider<ThemeSetting> themeSettingProvider;
extern const NotifierProvider<CurrentProfileId> currentProfileIdProvider;
extern const NotifierProvider<DavSetting> davSettingProvider;
extern const NotifierProvider<HotKeyActions> hotKeyActionsProvider;
extern const NotifierProvider<ProxiesStyleSetting> proxiesStyleSettingProvider;
extern const NotifierProvider<PatchClashConfigSetting> patchClashConfigProvider;
extern const NotifierProvider<ExcludeSSIDs> excludeSSIDsProvider;

// The whole document, from the eleven notifiers; equal to the previous one exactly when no
// setting changed.
extern const Provider<Config> configProvider;

// The app's one core handler (keep-alive). The start-up overrides it with the core controller;
// a container without that override fails when it is read.
extern const Provider<std::shared_ptr<CoreHandlerInterface>> coreHandlerProvider;

// The eleven overrides that seed the notifiers from a stored document, in the document's order.
QList<StateOverride> buildConfigOverrides(const Config& config);

// Replaces every setting with the matching field of `config` (a restored backup). The patch
// first gets a secret that agrees with its external controller.
void writeConfig(ProviderContainer& container, const Config& config);

// Where the settings document is stored (the preferences file).
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  virtual QCoro::Task<void> saveConfig(const Config& config) = 0;
};

// Saves the settings 600 ms after the last change of `configProvider`: every change restarts
// the delay, and the save writes the document current when it fires. A failed save is logged.
class SettingsPersistence final {
 public:
  SettingsPersistence(ProviderContainer& container, std::shared_ptr<SettingsStore> store);
  ~SettingsPersistence();
  SettingsPersistence(const SettingsPersistence&) = delete;
  SettingsPersistence& operator=(const SettingsPersistence&) = delete;

 private:
  void scheduleSave();

  ProviderContainer& _container;
  std::shared_ptr<SettingsStore> _store;
  Debouncer _debouncer;
  ProviderSubscription _subscription;
};

}  // namespace ov
