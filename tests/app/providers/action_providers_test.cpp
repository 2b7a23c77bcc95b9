#include <gtest/gtest.h>

#include "app/providers/actions/common.h"
#include "app/providers/actions/core.h"
#include "app/providers/actions/icon_sets.h"
#include "app/providers/actions/import.h"
#include "app/providers/actions/profiles.h"
#include "app/providers/actions/providers.h"
#include "app/providers/actions/resources.h"
#include "app/providers/actions/scripts.h"
#include "app/providers/actions/setup.h"
#include "app/providers/actions/store.h"
#include "app/providers/actions/system.h"
#include "app/providers/actions/theme.h"
#include "app/providers/actions/updating.h"

namespace ov {
namespace {

// Screens call an action through its provider at any time, unobserved: each is made once and
// kept for the container's life, so no two callers ever hold different actions.
TEST(ActionProviders, EachIsMadeOnceAndKeptWhileNothingListens) {
  ProviderContainer container;
  const auto readTwice = [&](const auto& provider) {
    const auto first = container.read(provider);
    const auto second = container.read(provider);
    EXPECT_TRUE(first != nullptr) << provider.name().toStdString();
    EXPECT_EQ(first, second) << provider.name().toStdString();
  };
  readTwice(commonActionProvider);
  readTwice(setupActionProvider);
  readTwice(coreActionProvider);
  readTwice(systemActionProvider);
  readTwice(storeActionProvider);
  readTwice(themeActionProvider);
  readTwice(scriptsActionProvider);
  readTwice(iconSetsActionProvider);
  readTwice(geoResourceActionProvider);
  readTwice(resourcesActionProvider);
  readTwice(profilesActionProvider);
  readTwice(clashProvidersActionProvider);
  readTwice(profileImportActionProvider);
  readTwice(updatingActionProvider);
}

}  // namespace
}  // namespace ov
