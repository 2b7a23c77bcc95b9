// A profile's DNS page (all 31 keys, the YAML quick edit, the DNS issues) and its TUN page, over
// the real specs.

#include "app/features/dns/ui/dns_override_spec.h"
#include "app/features/dns/ui/dns_view.h"
#include "app/features/tun/ui/tun_view.h"
#include "tests/app/features/profile_pages_ui/profile_pages_fixture.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class DnsTunProfileViewTest : public ProfilePagesTest {};

TEST_F(DnsTunProfileViewTest, AQuickEditWithAnUnknownKeyAsksToDiscardAndStoresNothing) {
  initOverridesNative();
  const qint64 id = storeProfile();
  storeOverrides(id, [](ProfileOverrides& o) {
    o.dnsOverrideKeys = {DnsOverrideKey::cacheMaxSize};
    o.dns.cacheMaxSize = 100;
  });
  // Taken after the stored overrides have settled. The later comparison covers the whole overrides
  // object, so a refused edit that touched a non-DNS field would fail too.
  const ProfileOverrides before = storedOverrides(id);
  mount(DnsView::profile(id));
  ASSERT_TRUE(tapSettled(u"Quick edit"_s)) << probe.describe();
  // Waits for both the editor and its controller, since the next line dereferences the two of them
  // without a check.
  ASSERT_TRUE(pumpUntil([&] { return editor() && editor()->controller(); }));
  EXPECT_EQ(editor()->controller()->document().text(), u"cache-max-size: 100\n"_s);
  ASSERT_TRUE(leaveEditorWith(u"foo: 1\n"_s));
  EXPECT_TRUE(showsText(u"Unknown DNS key: foo"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"Discard the changes?"_s));
  ASSERT_TRUE(tapSettled(u"Confirm"_s)) << probe.describe();
  settle();
  EXPECT_EQ(storedOverrides(id), before);

  // A readable edit replaces the shown keys and adds the new ones.
  ASSERT_TRUE(tapSettled(u"Quick edit"_s)) << probe.describe();
  ASSERT_TRUE(pumpUntil([&] { return editor() && editor()->controller(); }));
  // The text is the complete new state, not a patch: cache-max-size is missing from it, so that
  // key leaves the list, and the new keys are stored in the order of the lines.
  ASSERT_TRUE(leaveEditorWith(u"listen-routing-mark: 255\nfake-ip-range6: fdfe:dcba:9876::1/64\n"_s));
  EXPECT_EQ(storedOverrides(id).dnsOverrideKeys.items(),
            (QList<DnsOverrideKey>{DnsOverrideKey::listenRoutingMark, DnsOverrideKey::fakeIpRange6}));
  EXPECT_EQ(storedOverrides(id).dns.listenRoutingMark, 255);
  EXPECT_EQ(storedOverrides(id).dns.cacheMaxSize, 4096) << "the key deleted from the text is back at its default";
}

TEST_F(DnsTunProfileViewTest, TheProfilesDnsSheetOffersAllKeysAndItsTunPageHasNoQuickEdit) {
  const qint64 id = storeProfile();
  const auto spec = profileDnsOverrideSpec(id);
  // The empty argument means no key is in use yet, so the count covers the full set on offer.
  EXPECT_EQ(spec->addableKeys({}).size(), 31);
  EXPECT_TRUE(spec->target()->issues()) << "the page shows the profile's DNS issues";
  mount(tk::make<TunView>(id));
  EXPECT_TRUE(shows(u"TUN"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"For this profile only; wins over the TUN overrides in network settings."_s));
  // The page is already proven to be on screen by the title above, so a missing action here can't
  // come from a page that failed to mount.
  EXPECT_FALSE(barAction(u"Quick edit"_s));
}

}  // namespace
}  // namespace ov::test
