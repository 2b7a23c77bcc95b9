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

class AppSetting final : public AutoDisposeNotifierMixin<AppSettingProps> {
 public:
  AppSettingProps build(Ref&) override { return {}; }
};
class WindowSetting final : public AutoDisposeNotifierMixin<WindowProps> {
 public:
  WindowProps build(Ref&) override { return {}; }  // no size, position or scale
};
class VpnSetting final : public AutoDisposeNotifierMixin<VpnProps> {
 public:
  VpnProps build(Ref&) override { return {}; }
};
class NetworkSetting final : public AutoDisposeNotifierMixin<NetworkProps> {
 public:
  NetworkProps build(Ref&) override { return {}; }
};
class ThemeSetting final : public AutoDisposeNotifierMixin<ThemeProps> {
 public:
  ThemeProps build(Ref&) override { return {}; }
};
class CurrentProfileId final : public AutoDisposeNotifierMixin<std::optional<qint64>> {
 public:
  std::optional<qint64> build(Ref&) override { return std::nullopt; }
};
class DavSetting final : public AutoDisposeNotifierMixin<std::optional<DAVProps>> {
 public:
  std::optional<DAVProps> build(Ref&) override { return std::nullopt; }
};
class HotKeyActions final : public AutoDisposeNotifierMixin<QList<HotKeyAction>> {
 public:
  QList<HotKeyAction> build(Ref&) override { return {}; }
};
class ProxiesStyleSetting final : public AutoDisposeNotifierMixin<ProxiesStyleProps> {
 public:
  ProxiesStyleProps build(Ref&) override { return {}; }
};
// The core settings patch. Its write refuses a mixed port outside 1 to 65535: the port stays,
// every other field is taken, and the refusal is logged.
class PatchClashConfigSetting final : public AutoDisposeNotifierMixin<PatchClashConfig> {
 public:
  PatchClashConfig build(Ref&) override { return {}; }
  void setValue(PatchClashConfig value) override;
};
class ExcludeSSIDs final : public AutoDisposeNotifierMixin<QList<QString>> {
 public:
  QList<QString> build(Ref&) override { return {}; }
};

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
