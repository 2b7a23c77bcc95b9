// The providers page of a field-by-field profile as plain logic: its rows and their validity,
// how edited options are stored in the overrides, and the settings of the options editor.

#include <gtest/gtest.h>

#include "app/features/custom_profile/custom_providers_logic.h"
#include "app/models/test_url.h"

namespace ov {
namespace {

using PO = ProviderOption;
using namespace Qt::StringLiterals;

// The type is set after construction because only the custom and normal factories are used here: a
// file profile starts as Profile::normal with an empty URL and gets its real type on the last
// step. For a custom profile the url argument is ignored.
Profile providersLogicProfile(qint64 id, ProfileType type, const QString& label, const QString& url = {}) {
  Profile p = type == ProfileType::custom ? Profile::custom(label) : Profile::normal(label, url);
  p.id = id;
  p.type = type;
  return p;
}

// Only the two sets of provider names are filled, proxy names first. A row whose name is not in
// its set is expected to come out invalid, so these sets decide the validity checks below.
CustomProfileData providersLogicData(OrderedSet<QString> proxyProviders, OrderedSet<QString> ruleProviders) {
  return CustomProfileData({}, std::move(proxyProviders), std::move(ruleProviders), {}, {}, {});
}

// The same names are turned into rows twice, first without the profile's data and then with it, so
// any difference in validity comes from the data alone.
TEST(CustomProvidersLogic, RowsMatchByEffectiveLabelAndAreInvalidOnlyOnceTheDataIsKnown) {
  ClashProvider geo;
  geo.id = 3;
  geo.label = u"geo"_s;
  const QList<Profile> profiles{
      providersLogicProfile(1, ProfileType::url, u"Sub"_s, u"https://a.test/x"_s),
      providersLogicProfile(2, ProfileType::custom, u"Mine"_s),
      // An empty label goes by the default label: the URL's host.
      providersLogicProfile(4, ProfileType::url, QString(), u"https://b.test/y"_s),
      // The later profile of the same label wins.
      providersLogicProfile(5, ProfileType::file, u"Sub"_s),
  };
  // One name for each way of matching: "Sub" is the label of two profiles, "Mine" belongs to a
  // custom profile, "b.test" is only a default label, and "gone" matches nothing.
  const QList<QString> proxyNames{u"Sub"_s, u"Mine"_s, u"b.test"_s, u"gone"_s};
  const QList<QString> ruleNames{u"geo"_s, u"lost"_s};

  // With std::nullopt for the data no row may be flagged, not even "gone" or "lost", which match
  // nothing. Otherwise rows would show as invalid until the data arrives.
  const CustomProviderRows loading = customProviderRows(proxyNames, ruleNames, std::nullopt, profiles, {geo});
  for (const auto& row : loading.proxy) EXPECT_FALSE(row.invalid) << row.name.toStdString();
  for (const auto& row : loading.rule) EXPECT_FALSE(row.invalid) << row.name.toStdString();

  const CustomProviderRows rows = customProviderRows(
      proxyNames, ruleNames, providersLogicData({u"Sub"_s, u"b.test"_s}, {u"geo"_s}), profiles, {geo});
  // The size is asserted, not just expected, because the lines below index into the list.
  ASSERT_EQ(rows.proxy.size(), 4);
  // Profiles 1 and 5 both go by "Sub"; 5 comes later in the list and so takes the row.
  EXPECT_EQ(rows.proxy[0].profile->id, 5);
  // "Mine" equals the label of profile 2, but that profile's type is custom, so the row has no
  // profile and is invalid.
  EXPECT_FALSE(rows.proxy[1].profile) << "a custom profile is never a provider";
  EXPECT_TRUE(rows.proxy[1].invalid);
  EXPECT_EQ(rows.proxy[2].profile->id, 4);
  EXPECT_FALSE(rows.proxy[2].invalid);
  EXPECT_TRUE(rows.proxy[3].invalid);
  ASSERT_EQ(rows.rule.size(), 2);
  EXPECT_EQ(rows.rule[0].provider, geo);
  EXPECT_FALSE(rows.rule[0].invalid);
  EXPECT_FALSE(rows.rule[1].provider);
  EXPECT_TRUE(rows.rule[1].invalid);

  // Rows come from the names passed in, not from what is available: without names the result is
  // empty although profiles and a rule provider exist.
  EXPECT_TRUE(customProviderRows({}, {}, providersLogicData({}, {}), profiles, {geo}).isEmpty());
}

// Both entries start with one option away from its default, in the order a, b. Each call returns a
// changed copy, so all three checks start from the same overrides.
TEST(CustomProvidersLogic, SavedOptionsGoLastAndDefaultOptionsLeave) {
  ProfileOverrides overrides;
  ProxyProviderOptions a, b;
  a.healthCheck.interval = 60;
  b.filter = u"HK"_s;
  overrides.proxyProviders.insert(u"a"_s, a);
  overrides.proxyProviders.insert(u"b"_s, b);
  // The NTP values have nothing to do with providers; they are set so that the checks below can
  // show them being carried over untouched.
  overrides.ntpOverrideKeys = {NtpOverrideKey::port};
  overrides.ntp.port = 1234;

  ProxyProviderOptions changed = a;
  changed.healthCheck.interval = 120;
  // Saving an entry that exists takes it out of its place and puts it last: the keys go from a, b
  // to b, a. Code that relies on the order of the entries must expect this.
  const ProfileOverrides moved = withProxyProviderOptions(overrides, u"a"_s, changed);
  EXPECT_EQ(moved.proxyProviders.keys(), (QList<QString>{u"b"_s, u"a"_s}));
  EXPECT_EQ(moved.proxyProviders.value(u"a"_s), changed);
  EXPECT_EQ(moved.ntp, overrides.ntp);
  EXPECT_EQ(moved.ntpOverrideKeys, overrides.ntpOverrideKeys);

  // Options equal to a default-constructed ProxyProviderOptions are stored as no entry at all, so
  // saving them for b removes b and leaves a.
  const ProfileOverrides removed = withProxyProviderOptions(overrides, u"b"_s, ProxyProviderOptions{});
  EXPECT_EQ(removed.proxyProviders.keys(), QList<QString>{u"a"_s});
  // A provider without an entry saved at its defaults adds none.
  EXPECT_EQ(withProxyProviderOptions(overrides, u"c"_s, ProxyProviderOptions{}), overrides);
}

TEST(CustomProvidersLogic, TheTenSettings) {
  const AppLocalizationsEn en;
  struct Row {
    PO option;
    const char* label;
    const char* section;
    ProviderOptionEditor editor;
    int maxLength;
  };
  // The rows stand in the order of kProviderOptions and are compared by index, so a new or moved
  // option needs the same change here. The length is 0 for toggles and the IP version, which are
  // not typed as text.
  const Row rows[] = {
      {PO::url, "Test URL", "Health check", ProviderOptionEditor::text, 2048},
      {PO::interval, "Test interval", "Health check", ProviderOptionEditor::number, 10},
      {PO::timeout, "Timeout", "Health check", ProviderOptionEditor::number, 10},
      {PO::lazy, "Test when used", "Health check", ProviderOptionEditor::toggle, 0},
      {PO::expectedStatus, "Expected status", "Health check", ProviderOptionEditor::text, 128},
      {PO::additionalPrefix, "Name prefix", "Name", ProviderOptionEditor::text, 255},
      {PO::additionalSuffix, "Name suffix", "Name", ProviderOptionEditor::text, 255},
      {PO::udp, "UDP", "Connection", ProviderOptionEditor::toggle, 0},
      {PO::skipCertVerify, "Skip certificate verification", "Connection", ProviderOptionEditor::toggle, 0},
      {PO::ipVersion, "IP version", "Connection", ProviderOptionEditor::ipVersion, 0},
  };
  // Stops the test when the sizes differ, since the loop uses one index for both arrays.
  ASSERT_EQ(std::size(rows), kProviderOptions.size());
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(r.label);
    EXPECT_EQ(kProviderOptions[i], r.option) << "the rows' order";
    EXPECT_EQ(providerOptionLabel(r.option, en), QString::fromUtf8(r.label));
    EXPECT_EQ(providerOptionSection(r.option, en), QString::fromUtf8(r.section));
    EXPECT_EQ(providerOptionEditor(r.option), r.editor);
    EXPECT_EQ(providerOptionMaxLength(r.option), r.maxLength);
  }
  // The two durations have different units: the interval is in seconds and the timeout in
  // milliseconds, so their start values of 300 and 5000 cannot be compared directly.
  EXPECT_EQ(providerOptionUnit(PO::interval), u"s"_s);
  EXPECT_EQ(providerOptionUnit(PO::timeout), u"ms"_s);
  EXPECT_EQ(providerOptionLabel(PO::udp, AppLocalizationsJa()), u"UDP"_s);
}

TEST(CustomProvidersLogic, AddingWritesItsStartValueAndRemovingClearsOnlyItsField) {
  ProxyProviderOptions full;
  // Each pass feeds its result into the next, so the loop ends with one object in which all
  // options are set to their start values.
  for (PO option : kProviderOptions) full = resetProviderOption(full, option);
  EXPECT_EQ(full.healthCheck.url, defaultTestUrl());
  EXPECT_EQ(full.healthCheck.interval, 300);
  EXPECT_EQ(full.healthCheck.timeout, 5000);
  EXPECT_EQ(full.healthCheck.lazy, true);
  // The start value of a text option is an empty string that is present. An empty optional would
  // not equal QString(), so this also tells the two apart.
  EXPECT_EQ(full.healthCheck.expectedStatus, QString());
  EXPECT_EQ(full.proxyOverride.additionalPrefix, QString());
  EXPECT_EQ(full.proxyOverride.additionalSuffix, QString());
  EXPECT_EQ(full.proxyOverride.udp, true);
  EXPECT_EQ(full.proxyOverride.skipCertVerify, true);
  EXPECT_EQ(full.proxyOverride.ipVersion, IpVersion::dual);
  // Empty texts count as present: every row shows.
  EXPECT_EQ(presentProviderOptions(full).size(), qsizetype(kProviderOptions.size()));
  EXPECT_TRUE(addableProviderOptionGroups(presentProviderOptions(full), AppLocalizationsEn()).isEmpty());

  // Each option is cleared from the full set in turn and then every option is looked up, so
  // clearing one that also touched a neighbour would fail under both numbers.
  for (PO option : kProviderOptions) {
    const ProxyProviderOptions cleared = clearProviderOption(full, option);
    for (PO other : kProviderOptions)
      EXPECT_EQ(hasProviderOption(cleared, other), other != option) << int(option) << " " << int(other);
  }
  EXPECT_TRUE(presentProviderOptions(ProxyProviderOptions{}).isEmpty());
}

TEST(CustomProvidersLogic, TypedValues) {
  ProxyProviderOptions o;
  o = withProviderOptionText(o, PO::interval, u"120"_s);
  EXPECT_EQ(o.healthCheck.interval, 120);
  EXPECT_EQ(providerOptionText(o, PO::interval), u"120"_s);
  // Emptied, the value goes absent; the row stays until the editor closes.
  o = withProviderOptionText(o, PO::interval, QString());
  // Empty text gives no value at all, not 0, so the option is no longer set.
  EXPECT_FALSE(o.healthCheck.interval);
  o = withProviderOptionText(o, PO::additionalPrefix, u"[HK] "_s);
  EXPECT_EQ(o.proxyOverride.additionalPrefix, u"[HK] "_s);
  // Typing differs from adding here: resetProviderOption stores an empty prefix as present, while
  // emptying the text makes the prefix absent.
  o = withProviderOptionText(o, PO::additionalPrefix, QString());
  EXPECT_FALSE(o.proxyOverride.additionalPrefix);
  EXPECT_TRUE(providerOptionSwitch(o, PO::udp)) << "an absent switch shows on";
  // Since an absent switch reads as on, turning it off must store an explicit false; dropping the
  // value would show it as on again.
  o = withProviderOptionSwitch(o, PO::udp, false);
  EXPECT_EQ(o.proxyOverride.udp, false);
  EXPECT_FALSE(providerOptionSwitch(o, PO::udp));
}

TEST(CustomProvidersLogic, TheAddSheetGroupsWhatIsLeftBySection) {
  const AppLocalizationsEn en;
  // With nothing present yet, all options are on offer, split 5, 2 and 3 over the sections in the
  // order of kProviderOptions.
  const QList<ProviderOptionGroup> all = addableProviderOptionGroups({}, en);
  ASSERT_EQ(all.size(), 3);
  EXPECT_EQ(all[0], (ProviderOptionGroup{u"Health check"_s, {PO::url, PO::interval, PO::timeout, PO::lazy, PO::expectedStatus}}));
  EXPECT_EQ(all[1], (ProviderOptionGroup{u"Name"_s, {PO::additionalPrefix, PO::additionalSuffix}}));
  EXPECT_EQ(all[2], (ProviderOptionGroup{u"Connection"_s, {PO::udp, PO::skipCertVerify, PO::ipVersion}}));
  // All five health check options are taken, so that section is left out and not returned empty.
  // UDP is taken too, which leaves two options under Connection.
  const QList<ProviderOptionGroup> some =
      addableProviderOptionGroups({PO::url, PO::interval, PO::timeout, PO::lazy, PO::expectedStatus, PO::udp}, en);
  EXPECT_EQ(some, (QList<ProviderOptionGroup>{{u"Name"_s, {PO::additionalPrefix, PO::additionalSuffix}},
                                              {u"Connection"_s, {PO::skipCertVerify, PO::ipVersion}}}));
}

}  // namespace
}  // namespace ov
