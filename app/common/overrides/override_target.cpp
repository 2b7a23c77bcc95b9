/*
 * Joins the override target templates to the provider container. Reads return the current patch or
 * profile, from which the targets extract a section record. Writes run the caller's change on the
 * stored value, so the setter can keep what lies outside its section.
 */
#include "app/common/overrides/override_target.h"

#include "app/database/copies/profiles_copy.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/config.h"
#include "app/providers/profile_state.h"

namespace ov::detail {

// One instance built on first use; it lives until exit, so the returned reference stays valid.
const PatchClashConfig& defaultOverridePatch() {
  static const PatchClashConfig patch;
  return patch;
}

const ProfileOverrides& defaultProfileOverrides() {
  static const ProfileOverrides overrides;
  return overrides;
}

void updateOverridePatch(ProviderContainer& container,
                         const std::function<PatchClashConfig(const PatchClashConfig&)>& change) {
  container.notifier(patchClashConfigProvider).update([&](const PatchClashConfig& p) { return change(p); });
}

void updateProfileOverrides(ProviderContainer& container, qint64 profileId,
                            const std::function<ProfileOverrides(const ProfileOverrides&)>& change) {
  // The change sees only the overrides; the profile's other fields are carried over by the copy.
  container.read(profilesEnvironmentProvider)->profiles->updateProfile(profileId, [&](const Profile& p) {
    Profile next = p;
    next.overrides = change(p.overrides);
    return next;
  });
}

PatchClashConfig readOverridePatch(ProviderContainer& container) { return container.read(patchClashConfigProvider); }

std::optional<Profile> readOverrideProfile(ProviderContainer& container, qint64 profileId) {
  return container.read(profileProvider(profileId));
}

}  // namespace ov::detail
