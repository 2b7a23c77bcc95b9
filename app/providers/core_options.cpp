#include "app/providers/core_options.h"

#include "app/providers/app_state.h"
#include "app/providers/config.h"

namespace ov {

namespace {

struct OptionInputs {
  QString testUrl;
  bool checkCertificate = true;
  qint64 delayTestTimeout = 0;
  OV_RECORD(OptionInputs, field("testUrl", &OptionInputs::testUrl, kNoJson),
            field("checkCertificate", &OptionInputs::checkCertificate, kNoJson),
            field("delayTestTimeout", &OptionInputs::delayTestTimeout, kNoJson))
};

const Provider<QString> patchTestUrlProvider("patchTestUrlProvider",
                                             [](Ref& ref) { return ref.watch(patchClashConfigProvider).testUrl; });
const Provider<OptionInputs> optionSettingsProvider("optionSettingsProvider", [](Ref& ref) {
  const AppSettingProps& s = ref.watch(appSettingProvider);
  return OptionInputs{QString(), s.checkCertificate, s.delayTestTimeout};
});
const Provider<QList<QString>> credentialsProvider("credentialsProvider", [](Ref& ref) {
  return ref.watch(networkSettingProvider).authentication.credentials();
});

struct NetworkSetupFlags {
  bool appendSystemDns = false;
  bool bypassPrivateRoute = false;
  OV_RECORD(NetworkSetupFlags, field("appendSystemDns", &NetworkSetupFlags::appendSystemDns, kNoJson),
            field("bypassPrivateRoute", &NetworkSetupFlags::bypassPrivateRoute, kNoJson))
};
const Provider<NetworkSetupFlags> networkSetupFlagsProvider("networkSetupFlagsProvider", [](Ref& ref) {
  const NetworkProps& n = ref.watch(networkSettingProvider);
  return NetworkSetupFlags{n.appendSystemDns, n.bypassPrivateRoute};
});
const Provider<PatchClashConfig> setupOnlyPatchProvider(
    "setupOnlyPatchProvider", [](Ref& ref) { return ref.watch(patchClashConfigProvider).setupOnly(); });
const Provider<bool> hasRunTimeProvider("hasRunTimeProvider",
                                        [](Ref& ref) { return ref.watch(runTimeProvider).has_value(); });

}  // namespace

const Provider<CoreOptions> coreOptionsProvider("coreOptionsProvider", [](Ref& ref) {
  const OptionInputs settings = ref.watch(optionSettingsProvider);
  // The capture flag stays off: MITM modules never reach the core's configuration.
  return CoreOptions{ref.watch(patchTestUrlProvider), !settings.checkCertificate, settings.delayTestTimeout, false};
});

const Provider<UpdateParams> updateParamsProvider("updateParamsProvider", [](Ref& ref) {
  const QList<QString> credentials = ref.watch(credentialsProvider);
  const CoreOptions options = ref.watch(coreOptionsProvider);
  return ref.watch(patchClashConfigProvider).toUpdateParams(credentials, options);
});

const Provider<SetupPatch> setupPatchProvider("setupPatchProvider", [](Ref& ref) {
  const NetworkSetupFlags flags = ref.watch(networkSetupFlagsProvider);
  return SetupPatch{flags.appendSystemDns, flags.bypassPrivateRoute, ref.watch(setupOnlyPatchProvider)};
});

const Provider<bool> isStartProvider("isStartProvider", [](Ref& ref) { return ref.watch(hasRunTimeProvider); });

const Provider<bool> suspendProvider("suspendProvider", [](Ref& ref) {
  const std::optional<QString> ssid = ref.watch(currentSSIDProvider);
  const QList<QString> excluded = ref.watch(excludeSSIDsProvider);
  return ssid.has_value() && excluded.contains(*ssid);
});

CoreStatus HeldCoreStatus::build(Ref& ref) {
  _hold = std::make_shared<TimerHandle>();
  ref.onDispose([hold = _hold] { hold->cancel(); });
  ref.listen(coreStatusProvider, [this](const std::optional<CoreStatus>&, CoreStatus next) { follow(next); });
  return ref.read(coreStatusProvider);
}

void HeldCoreStatus::follow(CoreStatus status) {
  switch (status) {
    case CoreStatus::disconnected:
      _hold->cancel();
      setValue(CoreStatus::disconnected);
      break;
    case CoreStatus::connected:
      if (!_hold->isActive()) setValue(CoreStatus::connected);
      break;
    case CoreStatus::connecting:
      if (!_hold->isActive()) *_hold = appClock().startTimer(kConnectingHold, [this] { holdEnded(); });
      setValue(CoreStatus::connecting);
      break;
  }
}

void HeldCoreStatus::holdEnded() {
  *_hold = TimerHandle();
  if (mounted()) setValue(ref().read(coreStatusProvider));
}

const NotifierProvider<HeldCoreStatus> heldCoreStatusProvider("heldCoreStatusProvider");

}  // namespace ov
