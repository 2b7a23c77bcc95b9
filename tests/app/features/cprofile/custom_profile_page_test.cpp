/*
 * Tests the decisions behind the custom profile page with plain values and no widgets: whether a
 * profile counts as untouched or empty, whether leaving deletes it or asks for a name, and which
 * counts and notes the page shows. The state cases start from a fresh empty state and change one
 * thing at most, so a result can be traced to that change.
 */
#include "app/features/custom_profile/custom_profile_page.h"

#include <gtest/gtest.h>

#include "app/providers/custom_profile_state.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

Profile profileNamed(const QString& label) {
  Profile p = Profile::custom(label);
  p.id = 5;
  return p;
}

ProxyGroup groupOf(const QString& name, QList<QString> proxies) {
  ProxyGroup g;
  g.id = 1;
  g.name = name;
  g.proxies = std::move(proxies);
  return g;
}

// A loaded, empty profile with the initial label "Unnamed".
CustomProfileState emptyState() {
  return {profileNamed(u"Unnamed"_s), QList<ProxyGroup>{}, QList<Rule>{}, OrderedMap<qint64, QString>{}};
}

TEST(CustomProfilePage, UntouchedEmptyAndTheRenameOfferFollowTheLists) {
  ProfileOverrides dnsOff;
  // No value is set beside the key: the key alone makes an override, which is enough for the
  // profile to be neither untouched nor empty.
  dnsOff.dnsOverrideKeys.insert(DnsOverrideKey::enable);
  struct Case {
    const char* name;
    bool loaded;
    std::function<void(CustomProfileState&)> change;
    // Expected from customProfileUntouched, customProfileEmpty and customProfileAsksName, in this
    // order.
    bool untouched, empty, asksName;
  };
  // Untouched and empty are separate answers. Before loading, a profile counts as untouched even
  // with a rule in it, and a dialer alone makes it non-empty but not touched. A list that is still
  // absent is not taken for an empty one, so both answers are false while the rules load.
  const Case cases[] = {
      {"not loaded", false, [](CustomProfileState&) {}, true, true, false},
      {"not loaded, with a rule", false, [](CustomProfileState& s) { s.rules = QList<Rule>{Rule::parse(u"MATCH,DIRECT"_s)}; }, true,
       false, false},
      {"loaded and empty", true, [](CustomProfileState&) {}, true, true, false},
      {"renamed only", true, [](CustomProfileState& s) { s.profile->label = u"Mine"_s; }, false, true, false},
      {"one rule, initial name", true, [](CustomProfileState& s) { s.rules = QList<Rule>{Rule::parse(u"MATCH,DIRECT"_s)}; },
       false, false, true},
      {"one group", true, [](CustomProfileState& s) { s.groups = QList<ProxyGroup>{groupOf(u"G"_s, {})}; }, false, false, true},
      {"an override", true, [dnsOff](CustomProfileState& s) { s.profile->overrides = dnsOff; }, false, false, true},
      {"a dialer alone", true, [](CustomProfileState& s) { s.dialers = OrderedMap<qint64, QString>{{7, u"DIRECT"_s}}; }, true,
       false, false},
      {"rules still loading", true, [](CustomProfileState& s) { s.rules.reset(); }, false, false, true},
      {"profile gone", true, [](CustomProfileState& s) { s.profile.reset(); }, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CustomProfileState state = emptyState();
    c.change(state);
    // The result is passed on to customProfileAsksName below. In the table an untouched profile is
    // not asked about, and neither is one whose label is no longer the initial one.
    const bool untouched = customProfileUntouched(c.loaded, state, u"Unnamed"_s);
    EXPECT_EQ(untouched, c.untouched);
    EXPECT_EQ(customProfileEmpty(state), c.empty);
    EXPECT_EQ(customProfileAsksName(untouched, state, u"Unnamed"_s), c.asksName);
  }
  // Without an initial label there is nothing to compare with, so even a loaded, empty state does
  // not count as untouched.
  EXPECT_FALSE(customProfileUntouched(true, emptyState(), std::nullopt)) << "a profile that did not exist at opening";
}

TEST(CustomProfilePage, LeavingDeletesOnlyANewUntouchedProfileAndNoticesAnyChange) {
  const CustomProfileInputs atLoad{profileNamed(u"A"_s), CustomProfileData(), QList<Rule>{}};
  CustomProfileInputs ruleAdded = atLoad;
  ruleAdded.rules = QList<Rule>{Rule::parse(u"MATCH,DIRECT"_s)};
  CustomProfileInputs touched = atLoad;
  // Groups, rules and label stay equal; the date alone makes this a different record, which the
  // table expects to be noticed as a change.
  touched.profile->lastUpdateDate = DateTime::now();
  struct Case {
    const char* name;
    bool discarded, isNew, untouched;
    std::optional<CustomProfileInputs> atLoad;
    CustomProfileInputs now;
    CustomLeaveDecision decision;
  };
  // In each decision the first flag is the deletion and the second the noticed change. With no
  // inputs kept from loading there is nothing to compare, so the added rule gives {false, false};
  // a new untouched profile is deleted even then. One that is already discarded is not deleted a
  // second time.
  const Case cases[] = {
      {"new, untouched", false, true, true, atLoad, atLoad, {true, false}},
      {"new, already deleted", true, true, true, atLoad, atLoad, {false, false}},
      {"existing, untouched", false, false, true, atLoad, atLoad, {false, false}},
      {"existing, a rule added", false, false, false, atLoad, ruleAdded, {false, true}},
      {"another record of the profile", false, false, false, atLoad, touched, {false, true}},
      {"left before loading", false, false, true, std::nullopt, ruleAdded, {false, false}},
      {"new, left before loading", false, true, true, std::nullopt, ruleAdded, {true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(customLeaveDecision(c.discarded, c.isNew, c.untouched, c.atLoad, c.now), c.decision);
  }
}

TEST(CustomProfilePage, OverviewCountsAndStatuses) {
  // A dialer counts only for a proxy some group uses.
  const CustomProfileData data({groupOf(u"G"_s, {u"used"_s})}, {u"pp"_s}, {u"rp"_s}, {u"G"_s}, {u"used"_s, u"spare"_s},
                               {{u"used"_s, u"DIRECT"_s}, {u"spare"_s, u"DIRECT"_s}});
  EXPECT_EQ(customDialerCount(data), 1);
  EXPECT_EQ(customDialerCount(std::nullopt), 0);
  // Of the first set gone is unknown, of the second lost and missing, so 1 + 2 = 3. Without loaded
  // data the result is 0, as nothing can be called missing yet.
  const ReferencedProviders referenced{{u"pp"_s, u"gone"_s}, {u"rp"_s, u"lost"_s, u"missing"_s}};
  EXPECT_EQ(customMissingProviders(referenced, data), 3);
  EXPECT_EQ(customMissingProviders(referenced, std::nullopt), 0);

  EXPECT_EQ(customSectionStatus(std::nullopt), (CustomSectionStatus{true, false, false, 0}));
  Profile p = profileNamed(u"P"_s);
  p.overrides.dnsOverrideKeys.insert(DnsOverrideKey::enable);
  // DNS counts as on when no profile says otherwise, which is the leading true above, so it takes
  // an overridden false to turn it off.
  p.overrides.dns.enable = false;
  p.overrides.ntpOverrideKeys.insert(NtpOverrideKey::enable);
  p.overrides.ntp.enable = true;
  p.overrides.snifferOverrideKeys.insert(SnifferOverrideKey::sniffTls);
  p.overrides.sniffer.enable = true;  // not overridden: off
  p.overrides.tunOverrideKeys.insert(TunOverrideKey::mtu);
  p.overrides.tunOverrideKeys.insert(TunOverrideKey::gso);
  const CustomSectionStatus status = customSectionStatus(p);
  // DNS is overridden to off, NTP overridden to on, the sniffer's value has no enable key to make
  // it count, and two TUN keys are set.
  EXPECT_EQ(status, (CustomSectionStatus{false, true, false, 2}));
  EXPECT_EQ(customSectionsInEffect(0, CustomSectionStatus{}), 0);
  EXPECT_EQ(customSectionsInEffect(1, status), 3);

  CustomProfileIssues issues;
  issues.proxyGroups.insert(1, {EmptyNameIssue{}});
  issues.proxyGroups.insert(2, {EmptyNameIssue{}, EmptyNameIssue{}});
  issues.dns = {EmptyNameIssue{}};
  const CustomIssueCounts counts = customIssueCounts(issues);
  // Group 1 has one issue and group 2 has two, which makes 2 groups; the one DNS issue brings the
  // total to 3.
  EXPECT_EQ(counts.proxyGroups, 2) << "groups with issues, not issues";
  EXPECT_EQ(counts.total(), 3);

  struct CountCase {
    std::optional<int> count;
    int issues;
    QString text;
  };
  // The number of issues stands before the count and is left out when zero. An unknown count
  // leaves its place blank: no text at all without issues, and a bare "1 / " with one.
  const CountCase texts[] = {{15, 2, u"2 / 15"_s}, {15, 0, u"15"_s}, {std::nullopt, 0, QString()}, {std::nullopt, 1, u"1 / "_s}};
  for (const CountCase& c : texts) EXPECT_EQ(customCountText(c.count, c.issues), c.text);
}

TEST(CustomProfilePage, ImportNotesCountTheDroppedSubRules) {
  const AppLocalizations en = AppLocalizationsEn();
  EXPECT_EQ(customImportNotes(0, en), QString());
  EXPECT_EQ(customImportNotes(1, en), u"1 SUB-RULE rule was dropped, since custom profiles do not support sub-rules"_s);
  EXPECT_EQ(customImportNotes(2, en), u"2 SUB-RULE rules were dropped, since custom profiles do not support sub-rules"_s);
  // Large numbers are shortened, 12000 to 12K; the letter's case is left open here.
  EXPECT_TRUE(customImportNotes(12000, en).startsWith(u"12K "_s) || customImportNotes(12000, en).startsWith(u"12k "_s))
      << customImportNotes(12000, en).toStdString();
}

}  // namespace
}  // namespace ov
