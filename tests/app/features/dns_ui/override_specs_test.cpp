// The DNS and TUN specs as the pages use them: what the add sheet offers and how it groups it,
// which spec has a quick edit, and what the rows refuse and store, written through the settings
// patch of a state container.

#include <gtest/gtest.h>

#include "app/common/ui/rows/config_items.h"
#include "app/features/dns/ui/dns_override_spec.h"
#include "app/common/ui/overrides/override_fields.h"
#include "app/features/tun/ui/tun_override_spec.h"
#include "app/providers/config.h"
#include "app/providers/global_state.h"

namespace ov {
namespace {

using K = DnsOverrideKey;
using T = TunOverrideKey;

// Builds the row of `key` and returns it as a text row, or null when the key's row is of another
// kind. The label callback holds its own copy of the spec pointer, so a row made from a temporary
// spec, as in the table of refusals below, can still ask for its label later.
template <class Spec>
std::shared_ptr<const ConfigTextItem> textRow(const Spec& spec, typename Spec::element_type::Key key) {
  auto row = spec->fieldOf(key)->build(spec->target(), nullptr,
                                       [spec, key](const AppLocalizations& m) { return spec->label(key, m); });
  return std::dynamic_pointer_cast<const ConfigTextItem>(row);
}

// Each test runs on a fresh container in the global state and takes it out again afterwards, so
// entries written by one test never reach the next.
class OverrideSpecsTest : public ::testing::Test {
 protected:
  OverrideSpecsTest() { globalState().setContainer(std::make_unique<ProviderContainer>()); }
  ~OverrideSpecsTest() override { globalState().setContainer(nullptr); }
  ProviderContainer& container() { return globalState().container(); }
  // Returns the patch as it is at the call; a copy taken earlier does not follow later writes, so
  // the tests read it again after each one.
  PatchClashConfig patch() { return container().read(patchClashConfigProvider); }
  AppLocalizationsEn en;
};

TEST_F(OverrideSpecsTest, AppWideDnsOffersFifteenKeysInThreeGroupsAndNoQuickEdit) {
  const auto spec = appDnsOverrideSpec();
  const QList<OverrideGroup<K>> groups = spec->sectionsOf(en, spec->addableKeys({}));
  // Groups and keys are compared in order, so moving a key fails here just as adding one does: 8
  // in Options, 2 in Fake-IP and 5 in Nameserver make the fifteen.
  const QList<OverrideGroup<K>> expected{
      {QStringLiteral("Options"),
       {K::listen, K::useHosts, K::useSystemHosts, K::ipv6, K::respectRules, K::preferH3, K::cacheAlgorithm,
        K::enhancedMode}},
      {QStringLiteral("Fake-IP"), {K::fakeIpFilter, K::fakeIpFilterMode}},
      {QStringLiteral("Nameserver"),
       {K::defaultNameserver, K::nameserver, K::fallback, K::proxyServerNameserver, K::directNameserver}}};
  EXPECT_EQ(groups, expected);
  // A spec offers the quick edit by also being an OverrideQuickEdit, which is why a cast answers
  // the question. The second pair of parentheses keeps the comma of the template arguments from
  // splitting the macro's argument.
  EXPECT_FALSE((dynamic_cast<const OverrideQuickEdit<K, Dns>*>(spec.get())));
  EXPECT_EQ(spec->title(en), u"DNS");
  EXPECT_EQ(spec->target()->description(en), u"Added entries replace the DNS of URL and file profiles.");

  const auto profile = profileDnsOverrideSpec(5);
  // This counts values(), the profile spec's whole key set, so a key added to that set or taken
  // from it changes the number.
  EXPECT_EQ(profile->values().size(), 31);
  EXPECT_TRUE((dynamic_cast<const OverrideQuickEdit<K, Dns>*>(profile.get())));
  EXPECT_EQ(profile->sectionsOf(en, profile->values()).size(), 4);
}

TEST_F(OverrideSpecsTest, TunSheetNeverOffersGsoOrTheInterfaceUserIdAndPortLists) {
  const auto spec = appTunOverrideSpec();
  // Keys left out of the sheet still have fields: the list checks at the end look up includeUid
  // and excludeSrcPort on this same kind of spec.
  EXPECT_EQ(spec->addableKeys({}), (QList<T>{T::mtu, T::congestionController, T::strictRoute, T::routeAddress,
                                             T::routeExcludeAddress, T::dnsHijack, T::udpTimeout,
                                             T::disableIcmpForwarding}));
  // Every key is in the one group "Options".
  EXPECT_EQ(spec->sectionsOf(en, spec->values()).size(), 1);
  EXPECT_FALSE((dynamic_cast<const OverrideQuickEdit<T, ProfileTun>*>(spec.get())));
  EXPECT_EQ(profileTunOverrideSpec(5)->target()->description(en),
            u"For this profile only; wins over the TUN overrides in network settings.");
}

TEST_F(OverrideSpecsTest, TextAndNumberRowsRefuseWhatTheyMust) {
  const auto dns = appDnsOverrideSpec();
  const auto tun = appTunOverrideSpec();
  // One text given to one row; no message means that the row accepts it.
  struct Case {
    std::shared_ptr<const ConfigTextItem> row;
    const char* text;
    std::optional<QString> message;
  };
  // The limits are tried on both sides: for the MTU 1279 and 65536 are refused, for the UDP
  // timeout 0 and 86401 are, while 86400 passes. 2147483648 is one more than a signed 32-bit
  // number holds. Emptiness is judged row by row: Listen accepts an empty text, the MTU does not.
  // The cache size and the fake-IP range come from a profile's spec, as the app-wide page does not
  // offer them.
  const std::initializer_list<Case> cases{
      {textRow(dns, K::listen), "abc", QStringLiteral("Enter an address and port such as 0.0.0.0:1053")},
      {textRow(dns, K::listen), "", std::nullopt},
      {textRow(dns, K::listen), " 0.0.0.0:1053 ", std::nullopt},
      {textRow(profileDnsOverrideSpec(5), K::cacheMaxSize), "0", std::nullopt},
      {textRow(profileDnsOverrideSpec(5), K::cacheMaxSize), "2147483648",
       QStringLiteral("Cache size must be between 0 and 2147483647")},
      {textRow(profileDnsOverrideSpec(5), K::fakeIpRange), "198.18.0.1",
       QStringLiteral("Enter an IP range in CIDR form such as 192.168.0.0/16")},
      {textRow(tun, T::mtu), "1279", QStringLiteral("MTU must be between 1280 and 65535")},
      {textRow(tun, T::mtu), "65536", QStringLiteral("MTU must be between 1280 and 65535")},
      {textRow(tun, T::mtu), "15x0", QStringLiteral("MTU must be a number")},
      {textRow(tun, T::mtu), "", QStringLiteral("MTU cannot be empty")},
      {textRow(tun, T::mtu), " 1500 ", std::nullopt},
      {textRow(tun, T::udpTimeout), "0", QStringLiteral("UDP timeout must be between 1 and 86400")},
      {textRow(tun, T::udpTimeout), "86400", std::nullopt},
      {textRow(tun, T::udpTimeout), "86401", QStringLiteral("UDP timeout must be between 1 and 86400")},
      {textRow(tun, T::udpTimeout), "2147483647", QStringLiteral("UDP timeout must be between 1 and 86400")}};
  for (const Case& c : cases) {
    // A null row ends the test here, before the next line would dereference it.
    ASSERT_TRUE(c.row) << c.text;
    EXPECT_EQ(c.row->validate(QString::fromUtf8(c.text), en), c.message) << c.text;
  }
}

TEST_F(OverrideSpecsTest, AnMtuWithSpacesIsStoredAsItsNumber) {
  const auto tun = appTunOverrideSpec();
  tun->addKey(container(), T::mtu);
  const auto row = textRow(tun, T::mtu);
  // changeFor takes the typed text and the shown value and returns the text to write, or nothing
  // when the two agree once trimmed: " 1500 " against "9000" gives "1500", but "1500 " against
  // "1500" gives nothing.
  const std::optional<QString> change = row->changeFor(QStringLiteral(" 1500 "), QStringLiteral("9000"));
  ASSERT_EQ(change, QStringLiteral("1500"));
  // The writer turns the text into the number and stores it in the patch; the set of added keys
  // stays as addKey left it.
  row->writer(container(), *change);
  EXPECT_EQ(patch().tunOverride.mtu, 1500);
  EXPECT_EQ(patch().tunOverrideKeys, OrderedSet<T>{T::mtu});
  // The shown value again: nothing to write.
  EXPECT_EQ(row->changeFor(QStringLiteral("1500 "), QStringLiteral("1500")), std::nullopt);
}

TEST_F(OverrideSpecsTest, DnsHijackingStartsAtAny53AndGoesBackThereWhenRemoved) {
  const auto tun = appTunOverrideSpec();
  // A value is stored without its key first, so the check after addKey proves that adding resets
  // the field instead of bringing an old value back.
  container().notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
    p.tunOverride.dnsHijack = {QStringLiteral("udp://1.1.1.1:53")};
    return p;
  });
  tun->addKey(container(), T::dnsHijack);
  EXPECT_EQ(patch().tunOverride.dnsHijack, QList<QString>{QStringLiteral("any:53")});
  // The value is moved off the default again; otherwise the check after removeKeys would pass even
  // if removing reset nothing.
  container().notifier(patchClashConfigProvider).update([](PatchClashConfig p) {
    p.tunOverride.dnsHijack = {QStringLiteral("tcp://10.0.0.1:53")};
    return p;
  });
  tun->removeKeys(container(), {T::dnsHijack});
  EXPECT_EQ(patch().tunOverride.dnsHijack, QList<QString>{QStringLiteral("any:53")});
  EXPECT_TRUE(patch().tunOverrideKeys.isEmpty());
}

TEST_F(OverrideSpecsTest, ListEntryChecks) {
  const auto tun = appTunOverrideSpec();
  const auto dns = profileDnsOverrideSpec(5);
  // Takes the model type from the spec, so one helper serves both the TUN and the DNS specs. The
  // result is null when the key's field is not a list, hence the assertions before each use.
  const auto listOf = [](const auto& spec, auto key) {
    using M = typename std::decay_t<decltype(*spec)>::Model;
    return std::dynamic_pointer_cast<const ListOverrideField<M>>(spec->fieldOf(key));
  };
  // The validator type belongs to the TUN model, so the DNS list is checked on its own after the
  // loop.
  struct Case {
    ListOverrideField<ProfileTun>::ItemValidator check;
    const char* entry;
    std::optional<QString> message;
  };
  const QString cidr = QStringLiteral("Enter an IP range in CIDR form such as 192.168.0.0/16");
  const auto route = listOf(tun, T::routeAddress);
  const auto hijack = listOf(tun, T::dnsHijack);
  const auto uid = listOf(tun, T::includeUid);
  const auto port = listOf(tun, T::excludeSrcPort);
  ASSERT_TRUE(route && hijack && uid && port);
  EXPECT_FALSE(hijack->itemValidator) << "DNS hijacking entries are only limited in length";
  // The lengths fit the largest value of each number list: 4294967295 has ten digits and 65535 has
  // five.
  EXPECT_EQ(hijack->maxLength, 255);
  EXPECT_EQ(uid->maxLength, 10);
  EXPECT_EQ(port->maxLength, 5);
  // 4294967296 and 65536 are one too high yet no longer than the length limit, so only the
  // validator can refuse them. Zero is a valid user ID but not a valid port.
  for (const Case& c : std::initializer_list<Case>{
           {route->itemValidator, "10.0.0.1", cidr},
           {route->itemValidator, "10.0.0.0/8", std::nullopt},
           {uid->itemValidator, "0", std::nullopt},
           {uid->itemValidator, "4294967296", QStringLiteral("Included user IDs must be between 0 and 4294967295")},
           {port->itemValidator, "0", QStringLiteral("Excluded source ports must be between 1 and 65535")},
           {port->itemValidator, "65536", QStringLiteral("Excluded source ports must be between 1 and 65535")}}) {
    EXPECT_EQ(c.check(QString::fromUtf8(c.entry), en), c.message) << c.entry;
  }
  const auto ipcidr = listOf(dns, K::fallbackFilterIpcidr);
  ASSERT_TRUE(ipcidr && ipcidr->itemValidator);
  EXPECT_EQ(ipcidr->itemValidator(QStringLiteral("not a range"), en), cidr);
  // The list editors carry the key's help text.
  EXPECT_EQ(listOf(dns, K::fallback)->description(en),
            u"Used instead of Nameserver when the fallback filter treats its answer as polluted.");
}

}  // namespace
}  // namespace ov
