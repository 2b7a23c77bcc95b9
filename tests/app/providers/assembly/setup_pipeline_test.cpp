// Applying profiles end to end: the setup action against the real HarbexCore.

#include "app/providers/actions/setup.h"

#include "tests/app/providers/assembly/assembly_fixture.h"

namespace ov {
namespace {

using testing::kProfile;
using testing::readFile;

class SetupPipeline : public testing::AssemblyFixture {
 protected:
  void SetUp() override {
    AssemblyFixture::SetUp();
    startAndInitCore();
    ports->restartCore = []() -> QCoro::Task<bool> { co_return true; };
  }

  void useScript(const QString& text, std::optional<QString> url = std::nullopt) {
    Script script = Script::create(QStringLiteral("reshape"), url);
    script.id = 55;
    safeWriteAsString(script.path(), text);
    state.script = script;
  }
};

TEST_F(SetupPipeline, APlainProfileIsParsedByTheCoreAndAppliedOnce) {
  EXPECT_TRUE(run(action().applyProfile()));
  EXPECT_TRUE(feedback->banners.isEmpty()) << feedback->banners.join(u'\n').toStdString();
  ASSERT_TRUE(globalState().appliedConfigMd5);
  EXPECT_EQ(globalState().appliedConfigMd5->size(), 32);
  // The profile's own counts: its rules from the core's copy of the file, its proxies and
  // groups once (the built configuration holds them already).
  ASSERT_TRUE(globalState().appliedConfigCounts);
  EXPECT_EQ(globalState().appliedConfigCounts->rules, 1);
  EXPECT_EQ(globalState().appliedConfigCounts->groups, 1);
  EXPECT_EQ(globalState().appliedConfigCounts->proxies, 1);
  EXPECT_EQ(coreGroups(), QList<QString>{QStringLiteral("Auto")});
  // The core read the profile file itself: nothing was written for it.
  EXPECT_FALSE(QFile::exists(appPath().configFilePath()));
  EXPECT_TRUE(run(action().inputsApplied()));

  // The profile file changes: the core's digest changes, so does the setup's.
  const QString first = *globalState().appliedConfigMd5;
  safeWriteAsString(appPath().getProfilePath(profile.id),
                    QString::fromUtf8(kProfile).replace(QStringLiteral("Auto"), QStringLiteral("Main")));
  EXPECT_TRUE(run(action().applyProfile()));
  EXPECT_NE(*globalState().appliedConfigMd5, first);
  EXPECT_EQ(coreGroups(), QList<QString>{QStringLiteral("Main")});
}

// The dashboard's profile card reads these counts: each of the profile's proxies and groups once
// (the overlay the core gets repeats them), and its rules with the added ones ahead of them.
TEST_F(SetupPipeline, TheAppliedCountsAreTheProfilesOwn) {
  const char* const profileText = R"(proxies:
  - {name: a, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}
  - {name: b, type: ss, server: 127.0.0.1, port: 2, cipher: aes-128-gcm, password: x}
  - {name: c, type: ss, server: 127.0.0.1, port: 3, cipher: aes-128-gcm, password: x}
  - {name: d, type: ss, server: 127.0.0.1, port: 4, cipher: aes-128-gcm, password: x}
  - {name: e, type: ss, server: 127.0.0.1, port: 5, cipher: aes-128-gcm, password: x}
proxy-groups:
  - {name: One, type: select, proxies: [a, b]}
  - {name: Two, type: select, proxies: [c, d, e]}
rules:
  - DOMAIN,a.example,One
  - DOMAIN-SUFFIX,b.example,Two
  - IP-CIDR,10.0.0.0/8,DIRECT
  - MATCH,One
)";
  struct Case {
    const char* name;
    QList<Rule> added;
    AppliedConfigCounts counts;
  };
  const Case cases[] = {
      {"the profile alone", {}, {2, 5, 4}},
      {"with two added rules", {Rule::parse(u"DOMAIN,c.example,Two", 1), Rule::parse(u"DOMAIN,d.example,DIRECT", 2)}, {2, 5, 6}},
  };
  safeWriteAsString(appPath().getProfilePath(profile.id), QString::fromUtf8(profileText));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.addedRules = c.added;
    EXPECT_TRUE(run(action().applyProfile(true)));
    EXPECT_TRUE(feedback->banners.isEmpty()) << feedback->banners.join(u'\n').toStdString();
    EXPECT_EQ(globalState().appliedConfigCounts, c.counts);
    EXPECT_EQ(coreGroups(), (QList<QString>{QStringLiteral("One"), QStringLiteral("Two")}));
  }
}

TEST_F(SetupPipeline, WithoutAProfileTheInboundConfigurationIsWrittenAndShortCircuited) {
  container().notifier(currentProfileIdProvider).setValue(std::nullopt);
  EXPECT_TRUE(run(action().applyProfile()));
  const QString written = QString::fromUtf8(readFile(appPath().configFilePath()));
  EXPECT_TRUE(written.startsWith(QStringLiteral("mixed-port: 7890\n"))) << written.toStdString();
  EXPECT_EQ(globalState().appliedConfigCounts, kEmptyConfigCounts);
  // Nothing changed: no write and no core call, until forced.
  QFile::remove(appPath().configFilePath());
  EXPECT_TRUE(run(action().applyProfile()));
  EXPECT_FALSE(QFile::exists(appPath().configFilePath()));
  EXPECT_TRUE(run(action().applyProfile(true)));
  EXPECT_TRUE(QFile::exists(appPath().configFilePath()));
}

TEST_F(SetupPipeline, ARejectedConfigurationKeepsTheOldOneRunning) {
  EXPECT_TRUE(run(action().applyProfile()));
  ASSERT_EQ(coreGroups(), QList<QString>{QStringLiteral("Auto")});
  const std::optional<QString> running = globalState().appliedConfigMd5;
  const std::optional<AppliedConfigCounts> runningCounts = globalState().appliedConfigCounts;
  // A field-by-field profile with a rule the core refuses (a DSCP mark stops at 63).
  state.profileType = ProfileType::custom;
  ProxyGroup group;
  group.name = QStringLiteral("Custom");
  group.type = GroupType::Selector;
  group.proxies = QList<QString>{QStringLiteral("DIRECT")};
  state.proxyGroups = {group};
  state.rules = {Rule::parse(u"DSCP,64,Custom", 1), Rule::parse(u"MATCH,Custom", 2)};
  EXPECT_FALSE(run(action().applyProfile()));
  ASSERT_EQ(feedback->banners.size(), 1);
  // The same profile: its earlier form runs on, and the rule is named as the profile holds it.
  EXPECT_TRUE(feedback->banners[0].startsWith(QStringLiteral("The changes to “plain” were not applied: it keeps running as it "
                                                             "was. The rule “DSCP,64,Custom” (Edit › Rule) cannot be read: ")))
      << feedback->banners[0].toStdString();
  EXPECT_FALSE(feedback->banners[0].contains(QStringLiteral("line"))) << feedback->banners[0].toStdString();
  // What the core still runs: its digest and counts.
  EXPECT_EQ(globalState().appliedConfigCounts, runningCounts);
  EXPECT_EQ(globalState().appliedConfigMd5, running);
  EXPECT_EQ(coreGroups(), QList<QString>{QStringLiteral("Auto")});
  // The next apply is not short-circuited: a valid rule set goes through.
  state.rules = {Rule::parse(u"MATCH,Custom", 2)};
  EXPECT_TRUE(run(action().applyProfile()));
  EXPECT_EQ(coreGroups(), QList<QString>{QStringLiteral("Custom")});
}

TEST_F(SetupPipeline, AFailedBuildWritesAndSendsNothing) {
  container().notifier(currentProfileIdProvider).setValue(std::nullopt);
  EXPECT_TRUE(run(action().applyProfile()));
  const QByteArray running = readFile(appPath().configFilePath());
  container().notifier(currentProfileIdProvider).setValue(profile.id);
  useScript(QStringLiteral("function main(c) { throw new Error('broken subscription'); }"));
  EXPECT_FALSE(run(action().applyProfile(true)));
  ASSERT_EQ(feedback->banners.size(), 1);
  EXPECT_TRUE(feedback->banners[0].contains(QStringLiteral("broken subscription")))
      << feedback->banners[0].toStdString();
  EXPECT_EQ(readFile(appPath().configFilePath()), running);
  EXPECT_TRUE(coreGroups().isEmpty());  // still the configuration without a profile
  // A script that answers no configuration object is refused the same way.
  useScript(QStringLiteral("function main(c) { return [1, 2]; }"));
  EXPECT_FALSE(run(action().applyProfile(true)));
  EXPECT_EQ(feedback->banners.last(), QStringLiteral("“plain” could not be applied. script did not return a configuration object"));
}

TEST_F(SetupPipeline, ScriptsRunInTheSandboxAndAChangedRemoteScriptWaitsForTheUser) {
  const QString adds =
      QStringLiteral("function main(c) { c['proxy-groups'].push({name: 'Extra', type: 'select', proxies: ['hk']});"
                     " c.seen = typeof c['proxy-providers']; return c; }");
  useScript(adds, QStringLiteral("https://scripts.example/s.js"));
  EXPECT_TRUE(run(action().applyProfile()));
  EXPECT_EQ(coreGroups(), (QList<QString>{QStringLiteral("Auto"), QStringLiteral("Extra")}));
  EXPECT_TRUE(readFile(appPath().configFilePath()).contains("seen: \"object\""));

  // The remote script changed: not applied until the user accepts this content.
  const QString changed = QString(adds).replace(QStringLiteral("Extra"), QStringLiteral("Other"));
  safeWriteAsString(state.script->path(), changed);
  EXPECT_FALSE(run(action().applyProfile()));
  ASSERT_FALSE(feedback->banners.isEmpty());
  EXPECT_TRUE(feedback->banners.last().contains(QStringLiteral("changed since it was accepted")));
  EXPECT_EQ(coreGroups(), (QList<QString>{QStringLiteral("Auto"), QStringLiteral("Extra")}));
  ports->approvals->accept(state.script->id, toMd5(changed));
  EXPECT_TRUE(run(action().applyProfile()));
  EXPECT_EQ(coreGroups(), (QList<QString>{QStringLiteral("Auto"), QStringLiteral("Other")}));
}

TEST_F(SetupPipeline, TheEffectivePatchClosesWhatSafeModeAndAnEmptySecretClose) {
  PatchClashConfig patch;
  patch.tun.enable = true;
  patch.externalController = ExternalControllerStatus::open;
  patch.secret = QString();
  container().notifier(authorizedTunEnableProvider).setValue(TunAuthorizationState::authorized);
  PatchClashConfig effective = action()._effectivePatchConfig(patch);
  EXPECT_TRUE(effective.tun.enable);
  EXPECT_EQ(effective.externalController, ExternalControllerStatus::close);
  patch.secret = QStringLiteral("s");
  EXPECT_EQ(action()._effectivePatchConfig(patch).externalController, ExternalControllerStatus::open);
  container().notifier(authorizedTunEnableProvider).setValue(TunAuthorizationState::none);
  EXPECT_FALSE(action()._effectivePatchConfig(patch).tun.enable);
}

}  // namespace
}  // namespace ov
