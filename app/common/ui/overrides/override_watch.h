#pragma once

// How views watch an override section: one value selected from the section record or its model,
// rebuilding the view only when that value changes. A missing profile reads as its defaults.

#include <memory>
#include <type_traits>
#include <utility>

#include "app/common/ui/state_scope.h"
#include "app/common/overrides/override_target.h"
#include "app/providers/config.h"
#include "app/providers/profile_state.h"

namespace ov {

// `fn` of the model, watched.
template <class M, class F>
auto selectModel(StateWatches& watches, const tk::BuildContext& context, std::shared_ptr<const OverrideModel<M>> model,
                 F fn) -> std::decay_t<std::invoke_result_t<F&, const M&>> {
  if (const auto id = model->profileId()) {
    return watches.select(context, profileProvider(*id),
                          [model, fn](const std::optional<Profile>& p) { return fn(model->modelOfProfile(p)); });
  }
  return watches.select(context, patchClashConfigProvider,
                        [model, fn](const PatchClashConfig& p) { return fn(model->modelOfPatch(p)); });
}

// `fn` of the whole section record, watched.
template <OverrideKey K, class M, class F>
auto selectRecord(StateWatches& watches, const tk::BuildContext& context,
                  std::shared_ptr<const OverrideTarget<K, M>> target, F fn)
    -> std::decay_t<std::invoke_result_t<F&, const OverrideRecord<K, M>&>> {
  if (const auto id = target->profileId()) {
    return watches.select(context, profileProvider(*id),
                          [target, fn](const std::optional<Profile>& p) { return fn(target->recordOfProfile(p)); });
  }
  return watches.select(context, patchClashConfigProvider,
                        [target, fn](const PatchClashConfig& p) { return fn(target->recordOfPatch(p)); });
}

}  // namespace ov
