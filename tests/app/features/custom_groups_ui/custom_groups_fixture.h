#pragma once

// The profile screens' fixture with the storage set: the group, rule and icon lists follow the
// real tables and every edit is written there.

#include "app/providers/actions/profiles_environment.h"
#include "app/providers/copy_values.h"
#include "tests/app/features/profiles_ui/profiles_view_fixture.h"

namespace ov::test {

class StoredProfilesViewTest : public ProfilesViewTest {
 protected:
  StoredProfilesViewTest() {
    auto environment = container().read(profilesEnvironmentProvider);
    profilesBinding = ProviderSubscription();
    globalState().setContainer(std::make_unique<ProviderContainer>(QList<StateOverride>{
        profilesEnvironmentProvider.overrideWithValue(environment),
        copyStorageProvider.overrideWithValue(CopyStorage{database.get(), profiles.get()})}));
    profilesBinding = bindProfilesCopy(container(), *profiles);
  }
};

}  // namespace ov::test
