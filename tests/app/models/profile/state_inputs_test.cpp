#include "app/models/state_inputs.h"

#include <gtest/gtest.h>

namespace ov {
namespace {

TEST(SetupStateRecord, EqualityDecidesWhetherASetupIsApplied) {
  EXPECT_EQ(SetupState{}, SetupState{});
  EXPECT_EQ(qHash(SetupState{}), qHash(SetupState{}));

  SetupState applied;
  applied.profileId = 5;
  applied.profileLastUpdateDate = 1000;
  applied.profileProviders.insert(QStringLiteral("a"), 1);
  applied.profileProviders.insert(QStringLiteral("b"), 2);
  applied.proxyDialers.insert(7, QStringLiteral("G"));

  // Maps compare by entries, whatever their order.
  SetupState reordered = applied;
  reordered.profileProviders = OrderedMap<QString, qint64>{{QStringLiteral("b"), 2}, {QStringLiteral("a"), 1}};
  EXPECT_EQ(reordered, applied);
  EXPECT_EQ(qHash(reordered), qHash(applied));

  // A re-downloaded profile is a new setup, whatever else stayed.
  EXPECT_NE(with(applied, &SetupState::profileLastUpdateDate, std::optional<qint64>(1001)), applied);
  SetupState moreRules = applied;
  moreRules.addedRules.append(Rule::parse(u"DOMAIN,x.com,DIRECT", 1));
  EXPECT_NE(moreRules, applied);
  SetupState withModule = applied;
  withModule.mitmModules.append(MitmModuleSource{QStringLiteral("[Rule]"), {}, {}});
  EXPECT_NE(withModule, applied);
}

TEST(BuildInputRecords, TextFormsHideCredentials) {
  MakeRealProfileState state;
  state.profileId = 3;
  state.authentication = {QStringLiteral("user:hunter2")};
  const QString text = textOf(state);
  EXPECT_FALSE(text.contains(QStringLiteral("hunter2")));
  EXPECT_TRUE(text.contains(QStringLiteral("authentication: ***")));

  MigrationData data;
  data.configMap = Json::object();
  Profile p;
  p.id = 1;
  p.ageSecretKey = QStringLiteral("AGE-SECRET-KEY-1X");
  p.url = QStringLiteral("https://u:pw@host/s");
  data.profiles.append(p);
  const QString migration = data.toText();
  EXPECT_FALSE(migration.contains(QStringLiteral("AGE-SECRET-KEY-1X")));
  EXPECT_FALSE(migration.contains(QStringLiteral("pw@")));
  EXPECT_TRUE(data.rules.isEmpty() && data.mitmModules.isEmpty() && data.customProxies.isEmpty());
}

}  // namespace
}  // namespace ov
