// A profile the real HarbexCore refuses does not become current: the profile it still runs stays
// current with its digest and counts, and the user reads the rule as the profile holds it and the
// page to fix it on, never a line of the configuration written for the core.

#include "app/providers/actions/setup.h"

#include "tests/app/providers/assembly/assembly_fixture.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

// The text ends with a newline, so a test can append a rules: section and still get a valid file.
// It offers one proxy and the group Auto around it, which makes MATCH,Auto a rule with a known
// target.
const QString kGroupsAndProxy = u"proxies:\n  - {name: hk, type: ss, server: 127.0.0.1, port: 1, cipher: aes-128-gcm, password: x}\n"
                                "proxy-groups:\n  - {name: Auto, type: select, proxies: [hk]}\n"_s;

// Puts a second profile, other, beside the fixture's own. The ports read the members when they are
// called, so a test may change other or otherState after SetUp and the next apply sees the change.
class RefusedProfile : public testing::AssemblyFixture {
 protected:
  void SetUp() override {
    AssemblyFixture::SetUp();
    startAndInitCore();
    other = fileProfile(202, u"other"_s);
    otherState.profileId = other.id;
    ports->profiles = [this] { return QList<Profile>{profile, other}; };
    ports->setupState = [this](std::optional<qint64> id) -> QCoro::Task<SetupState> {
      // No id gives an empty state, other's id gives otherState, and another id gives the state of
      // the fixture's profile. The answer is a copy.
      SetupState s = !id ? SetupState{} : *id == other.id ? otherState : state;
      co_return s;
    };
  }

  // The other profile as a custom one whose rules are `rules`.
  void customOther(QList<Rule> rules) {
    other.type = ProfileType::custom;
    otherState.profileType = ProfileType::custom;
    // With this group MATCH,Custom has a known target, so NOPE is the single unknown name among
    // the rules.
    ProxyGroup group;
    group.name = u"Custom"_s;
    group.type = GroupType::Selector;
    group.proxies = QList<QString>{u"DIRECT"_s};
    otherState.proxyGroups = {group};
    otherState.rules = std::move(rules);
  }
  // The other profile as a file profile with this file and these added rules.
  void fileOther(const QString& text, QList<Rule> addedRules = {}) {
    other.type = ProfileType::file;
    otherState.profileType = ProfileType::file;
    safeWriteAsString(appPath().getProfilePath(other.id), text);
    otherState.addedRules = std::move(addedRules);
  }
  std::optional<qint64> current() { return container().read(currentProfileIdProvider); }

  Profile other;
  SetupState otherState;
};

Rule ownAddedRule(const QString& line, qint64 profileId) {
  Rule rule = Rule::parse(line, 9);
  rule.profileId = profileId;
  return rule;
}

// The same bad rule is put in three places, so the expected texts differ just in the page named in
// brackets. A round first applies the good profile, then breaks other, selects it and applies
// again.
TEST_F(RefusedProfile, TheRunningProfileStaysCurrentAndTheMessageNamesTheRuleWhereItWasWritten) {
  const QString unknown = u" names “NOPE”, which is not a proxy or proxy group of the profile."_s;
  const struct {
    const char* name;
    // Run inside the loop and not while the table is built, because the cases share one other
    // profile and the last would overwrite the rest.
    std::function<void()> make;
    QString expected;
  } cases[] = {
      {"a custom profile's rule: refused by the setup",
       [&] { customOther({Rule::parse(u"DOMAIN,missing.test,NOPE", 1), Rule::parse(u"MATCH,Custom", 2)}); },
       u"“other” was not applied, and “plain” stays in use. The rule “DOMAIN,missing.test,NOPE” (Edit › Rule)"_s + unknown},
      {"a rule of a file profile's own file: refused while the file is read",
       [&] { fileOther(kGroupsAndProxy + u"rules:\n  - MATCH,Auto\n  - DOMAIN,missing.test,NOPE\n"_s); },
       u"“other” was not applied, and “plain” stays in use. The rule “DOMAIN,missing.test,NOPE” (Edit › Profile)"_s + unknown},
      {"the profile's added rule ahead of a good file: refused by the setup",
       [&] { fileOther(kGroupsAndProxy + u"rules:\n  - MATCH,Auto\n"_s, {ownAddedRule(u"DOMAIN,missing.test,NOPE"_s, 202)}); },
       u"“other” was not applied, and “plain” stays in use. The rule “DOMAIN,missing.test,NOPE” (Extend › Added rules)"_s +
           unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    container().notifier(currentProfileIdProvider).setValue(profile.id);
    ASSERT_TRUE(run(action().applyProfile()));
    const std::optional<QString> running = globalState().appliedConfigMd5;
    // Two missing digests would compare equal further down, so there has to be one here.
    ASSERT_TRUE(running);
    c.make();
    feedback->banners.clear();

    container().notifier(currentProfileIdProvider).setValue(other.id);
    EXPECT_FALSE(run(action().applyProfile(true)));
    EXPECT_EQ(current(), profile.id) << "the refused profile does not become current";
    ASSERT_EQ(feedback->banners.size(), 1);
    EXPECT_EQ(feedback->banners[0], c.expected);
    EXPECT_EQ(coreGroups(), QList<QString>{u"Auto"_s}) << "the core runs the first profile still";
    // The file cases also call their group Auto, so there the digest tells the running profile
    // from the refused one.
    EXPECT_EQ(globalState().appliedConfigMd5, running);
    EXPECT_EQ(globalState().appliedConfigCounts, (AppliedConfigCounts{1, 1, 1}));
    // What runs is what the current profile's inputs make: nothing to apply again.
    EXPECT_TRUE(run(action().inputsApplied()));
  }
}

// The core is started but no profile has been applied, so the selection stays on the refused
// profile and the message names no profile that stays in use.
TEST_F(RefusedProfile, WithNothingAcceptedBeforeTheRefusedProfileStaysCurrentAndSaysSo) {
  customOther({Rule::parse(u"DOMAIN,missing.test,NOPE", 1)});
  container().notifier(currentProfileIdProvider).setValue(other.id);
  EXPECT_FALSE(run(action().applyProfile()));
  EXPECT_EQ(current(), other.id) << "no other profile runs to fall back to";
  ASSERT_EQ(feedback->banners.size(), 1);
  EXPECT_EQ(feedback->banners[0],
            u"“other” could not be applied. The rule “DOMAIN,missing.test,NOPE” (Edit › Rule) names “NOPE”, which is not a "
            "proxy or proxy group of the profile."_s);
  EXPECT_EQ(globalState().appliedConfigCounts, kEmptyConfigCounts);
  EXPECT_FALSE(globalState().appliedConfigMd5);
}

}  // namespace
}  // namespace ov
