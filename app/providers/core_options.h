#pragma once

// How the settings reach the core: the per-call core options, the fields the live update
// carries (`updateParamsProvider`) and the rest, which need a new setup (`setupPatchProvider`);
// whether the proxy is started or suspended on an excluded Wi-Fi network; and a core status
// that holds "connecting" on screen for at least 1.5 seconds.

#include <chrono>
#include <memory>
#include <optional>

#include "app/common/clock.h"
#include "app/common/record.h"
#include "app/core/rpc_records.h"
#include "app/enum/core_event.h"
#include "app/models/patch_clash_config.h"
#include "app/providers/state/container.h"

namespace ov {

// What a change costs: one of these changed means a new setup of the current profile.
struct SetupPatch {
  bool appendSystemDns = false;
  bool bypassPrivateRoute = false;
  PatchClashConfig patchConfig;  // without the fields of the live update
  OV_RECORD(SetupPatch, field("appendSystemDns", &SetupPatch::appendSystemDns, kNoJson),
            field("bypassPrivateRoute", &SetupPatch::bypassPrivateRoute, kNoJson),
            field("patchConfig", &SetupPatch::patchConfig, kNoJson))
};

extern const Provider<CoreOptions> coreOptionsProvider;
extern const Provider<UpdateParams> updateParamsProvider;
extern const Provider<SetupPatch> setupPatchProvider;
extern const Provider<bool> isStartProvider;
// The current Wi-Fi name is one of the excluded ones (false without a name).
extern const Provider<bool> suspendProvider;

inline constexpr std::chrono::milliseconds kConnectingHold{1500};

class HeldCoreStatus final : public AutoDisposeNotifierMixin<CoreStatus> {
 public:
  CoreStatus build(Ref& ref) override;

 private:
  void follow(CoreStatus status);
  void holdEnded();

  std::shared_ptr<TimerHandle> _hold;  // shared with the dispose callback
};
extern const NotifierProvider<HeldCoreStatus> heldCoreStatusProvider;

}  // namespace ov
