// A stored profile's override page: entries added from the sheet, values written and refused in
// their rows, the YAML quick edit and a profile deleted while its page is open.

#include "app/tavik_ui/status/empty_illustration.h"
#include "tests/app/common/overrides_ui/overrides_view_fixture.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;

class ProfileOverrideViewTest : public OverridesViewTest {
 protected:
  qint64 storeProfileWithIpv6On() {
    const qint64 id = storeProfile();
    // Sets the key and the value together: the key makes the entry appear on the page, and true
    // differs from the default, so a reset can be seen.
    profiles->updateProfile(id, [](Profile p) {
      p.overrides.dnsOverrideKeys = {DnsKey::ipv6};
      p.overrides.dns.ipv6 = true;
      return p;
    });
    settle();
    return id;
  }
  void open(qint64 id, tk::Brightness brightness = tk::Brightness::light) {
    // Builds a new spec on each call, bound to the given profile. The page follows the stored
    // profile, so tests may change it before or after opening.
    mount(tk::make<OverrideView>(std::make_shared<ProfileDnsSpec>(id)), brightness);
  }
};

TEST_F(ProfileOverrideViewTest, EmptyPageOffersTheFirstEntryThenTheBarAddsMore) {
  const qint64 id = storeProfile();
  open(id);
  EXPECT_TRUE(shows(u"No settings yet"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"Applies to this profile only; anything not added uses its default."_s));
  // Looks only among the bar's actions. The "Add setting" tapped below is the button of the empty
  // page, which carries the same text.
  EXPECT_FALSE(barAction(u"Add setting"_s)) << "no bar action without entries";
  EXPECT_TRUE(barAction(u"Quick edit"_s));

  ASSERT_TRUE(tapSettled(u"Add setting"_s)) << probe.describe();
  // The sheet lists the offered keys in their groups; a key's help text is its second line.
  EXPECT_TRUE(showsText(u"Fallback filter"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"These domains are resolved by Fallback directly."_s));
  ASSERT_TRUE(tapSettled(u"Cache size"_s));
  // The pick is stored at once, while the sheet is still open; closing the sheet is not what saves
  // it.
  EXPECT_EQ(storedDns(id).keys.items(), QList<DnsKey>({DnsKey::cacheMaxSize}));
  EXPECT_EQ(storedDns(id).model.cacheMaxSize, 4096);
  EXPECT_TRUE(shows(u"IPv6"_s)) << "the sheet stays open for more";
  dismissDialog();
  clock.advance(std::chrono::seconds(1));
  tester.pumpAndSettle();

  EXPECT_FALSE(shows(u"No settings yet"_s));
  EXPECT_TRUE(shows(u"Cache size"_s));
  EXPECT_TRUE(enabled(barAction(u"Add setting"_s)));
}

TEST_F(ProfileOverrideViewTest, PickingTheLastOfferedKeyClosesTheSheetAndDisablesAdding) {
  const qint64 id = storeProfile();
  open(id);
  ASSERT_TRUE(tapSettled(u"Add setting"_s));
  // These are the six keys of the spec, and the sheet must stay open through the first five picks
  // for the later taps to find their labels.
  for (const QString label : {u"Listen"_s, u"IPv6"_s, u"Cache size"_s, u"Nameserver"_s, u"GeoIP"_s, u"Domain"_s})
    ASSERT_TRUE(tapSettled(label)) << label.toStdString() << "\n" << probe.describe();
  clock.advance(std::chrono::seconds(1));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.findState<SelectionSheetState<int>>()) << "the sheet closed itself";
  EXPECT_EQ(storedDns(id).keys.size(), 6);
  // The action has to be present before it is checked as disabled, because enabled also returns
  // false for a missing one. A full page keeps the action in the bar, unlike an empty page, which
  // has none there.
  ASSERT_TRUE(barAction(u"Add setting"_s));
  EXPECT_FALSE(enabled(barAction(u"Add setting"_s)));
}

TEST_F(ProfileOverrideViewTest, RefusedValuesKeepTheDialogOpenAndStoreNothing) {
  const qint64 id = storeProfile();
  profiles->updateProfile(id, [](Profile p) {
    // Only the keys are set, so both rows start from their default values.
    p.overrides.dnsOverrideKeys = {DnsKey::listen, DnsKey::cacheMaxSize};
    return p;
  });
  settle();
  open(id);
  struct Case {
    QString row;
    QString typed;
    std::optional<QString> refusal;  // none: accepted
  };
  // The cases run in order on one profile, and accepted values stay for those that follow.
  // 2147483648 is one above the upper limit, and " 53 " is accepted with its spaces removed.
  const Case cases[] = {
      {u"Listen"_s, u"abc"_s, u"Enter an address and port such as 0.0.0.0:1053"_s},
      {u"Cache size"_s, u"12a"_s, u"Cache size must be a number"_s},
      {u"Cache size"_s, u"2147483648"_s, u"Cache size must be between 0 and 2147483647"_s},
      {u"Cache size"_s, u""_s, u"Cache size cannot be empty"_s},
      {u"Cache size"_s, u" 53 "_s, std::nullopt},
      {u"Listen"_s, u""_s, std::nullopt},  // this text field allows an empty text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.row + u" <- "_s + c.typed).toStdString());
    // Comparing records would miss a write that stored equal values again. The write counter has
    // to stay the same as well, which shows that a refused text caused no write at all.
    const qint64 writes = profiles->writes().generation();
    const DnsRecord before = storedDns(id);
    ASSERT_TRUE(tapSettled(c.row)) << probe.describe();
    const bool stillOpen = submitInput(c.typed) != nullptr;
    EXPECT_EQ(stillOpen, c.refusal.has_value());
    // Only a refusal leaves a dialog to dismiss; after an accepted text the front route is the
    // page itself.
    if (c.refusal) {
      EXPECT_TRUE(showsText(*c.refusal)) << probe.describe();
      dismissDialog();
      EXPECT_EQ(storedDns(id), before);
      EXPECT_EQ(profiles->writes().generation(), writes);
    }
  }
  EXPECT_EQ(storedDns(id).model.cacheMaxSize, 53);
  // Editing values changes neither the set of keys nor their order, even when listen ends up
  // empty.
  EXPECT_EQ(storedDns(id).keys.items(), QList<DnsKey>({DnsKey::listen, DnsKey::cacheMaxSize}));
}

TEST_F(ProfileOverrideViewTest, RemovingAnEntryResetsItsValue) {
  const qint64 id = storeProfile();
  profiles->updateProfile(id, [](Profile p) {
    // Two entries with written values, one plain and one nested, so the test can tell the reset of
    // one from a reset of the whole section.
    p.overrides.dnsOverrideKeys = {DnsKey::ipv6, DnsKey::fallbackFilterGeoip};
    p.overrides.dns.ipv6 = true;
    p.overrides.dns.fallbackFilter.geoip = false;
    return p;
  });
  settle();
  open(id);
  ASSERT_TRUE(shows(u"GeoIP"_s));
  // Reads the tree anew on each call, so the positions are those of the current layout.
  const auto removes = [&] {
    QList<tk::SemanticsNode> out;
    probe.tree().find([&](const tk::SemanticsNode& n) {
      if (tk::accessibleName(n) == u"Remove"_s && n.hasTap()) out.append(n);
      return false;
    });
    return out;
  };
  ASSERT_EQ(removes().size(), 2) << probe.describe();
  // Each row's button has the same name, "Remove", so the tap goes to a position instead of a
  // label.
  probe.tapAt(removes().first().rect.center());  // IPv6's, the first shown
  clock.advance(std::chrono::seconds(1));
  tester.pumpAndSettle();
  settle();
  EXPECT_EQ(storedDns(id).keys.items(), QList<DnsKey>({DnsKey::fallbackFilterGeoip}));
  EXPECT_FALSE(storedDns(id).model.ipv6);
  EXPECT_FALSE(storedDns(id).model.fallbackFilter.geoip) << "the entry left keeps its value";
}

TEST_F(ProfileOverrideViewTest, QuickEditAddsOnlyTheKeysTheTextNames) {
  // Has to come before the quick edit is opened, as the editor tests need the started library.
  initOverridesNative();
  const qint64 id = storeProfile();
  open(id);
  ASSERT_TRUE(tapSettled(u"Quick edit"_s)) << probe.describe();
  // The page and its controller may appear some time after the tap, so the test waits for both
  // before it touches the text.
  ASSERT_TRUE(pumpUntil([&] { return editor() && editor()->controller(); }));
  // The profile has no entries, so this text names one new key. Only that key may be stored; the
  // other values of the model, though present, must not become entries.
  ASSERT_TRUE(leaveEditorWith(u"fallback-filter:\n  geoip: false\n"_s));
  EXPECT_FALSE(editor()) << "the editor closed";
  EXPECT_EQ(storedDns(id).keys.items(), QList<DnsKey>({DnsKey::fallbackFilterGeoip}));
  EXPECT_FALSE(storedDns(id).model.fallbackFilter.geoip);
  clock.advance(std::chrono::seconds(1));
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"Fallback filter"_s)) << probe.describe();
  const auto geoip = probe.named(u"GeoIP"_s);
  ASSERT_TRUE(geoip) << probe.describe();
  EXPECT_FALSE(shows(u"IPv6"_s));
}

TEST_F(ProfileOverrideViewTest, QuickEditWithAnUnknownKeyAsksAndStoresNothing) {
  initOverridesNative();
  const qint64 id = storeProfileWithIpv6On();
  const DnsRecord before = storedDns(id);
  // Taken after the profile is stored and before the page opens, so any later difference comes
  // from the edit.
  const qint64 writes = profiles->writes().generation();
  open(id);
  ASSERT_TRUE(tapSettled(u"Quick edit"_s));
  ASSERT_TRUE(pumpUntil([&] { return editor() && editor()->controller(); }));
  EXPECT_EQ(editor()->controller()->document().text(), u"ipv6: true\n"_s) << "the opening text shows the entries";
  // Returns true although the text is refused, since the helper stops once saving is confirmed.
  // The refusal then shows as a second question, with the reason in it.
  ASSERT_TRUE(leaveEditorWith(u"foo: 1\n"_s));
  EXPECT_TRUE(showsText(u"Unknown DNS key: foo"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"Discard the changes?"_s));
  ASSERT_TRUE(tapSettled(u"Cancel"_s));
  // Cancelling must lose nothing: the editor is still open and holds the refused text, ready to be
  // corrected.
  ASSERT_TRUE(editor()) << "cancelling returns to the editor";
  EXPECT_EQ(editor()->controller()->document().text(), u"foo: 1\n"_s);

  // Asked again, confirming drops the edit.
  ASSERT_TRUE(leaveEditorWith(u"foo: 2\n"_s));
  ASSERT_TRUE(showsText(u"Unknown DNS key: foo"_s)) << probe.describe();
  ASSERT_TRUE(tapSettled(u"Confirm"_s)) << probe.describe();
  settle();
  EXPECT_EQ(storedDns(id), before);
  // Confirming the discard must not write even the old record again, so the counter is compared
  // along with the values.
  EXPECT_EQ(profiles->writes().generation(), writes);
}

TEST_F(ProfileOverrideViewTest, DeletedProfilesPageShowsDefaultsAndIgnoresEdits) {
  const qint64 id = storeProfileWithIpv6On();
  open(id);
  ASSERT_TRUE(shows(u"IPv6"_s));
  // The deletion runs while the page is mounted, so the page has to cope with its profile
  // disappearing.
  await(profiles->del(id));
  settle();
  tester.pumpAndSettle();
  EXPECT_TRUE(shows(u"No settings yet"_s)) << probe.describe();
  ASSERT_TRUE(tapSettled(u"Add setting"_s));
  // The sheet still offers the keys, but a pick has no profile to go to. It must neither fail nor
  // bring the profile back, so the list stays empty.
  ASSERT_TRUE(tapSettled(u"IPv6"_s));
  settle();
  EXPECT_TRUE(profiles->value().isEmpty()) << "nothing was stored for the deleted profile";
  dismissDialog();
  clock.advance(std::chrono::seconds(1));
  tester.pumpAndSettle();
  // Checked again after the pick, because the page must not show an entry that was never stored.
  EXPECT_TRUE(shows(u"No settings yet"_s));
}

TEST_F(ProfileOverrideViewTest, Pictures) {
  const qint64 id = storeProfile();
  // Both rounds use the same profile, and the first ends with five entries. The reset at the top
  // of the loop makes the second start from the empty page again.
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const bool dark = b == tk::Brightness::dark;
    profiles->updateProfile(id, [](Profile p) {
      p.overrides = ProfileOverrides();
      return p;
    });
    settle();
    open(id, b);
    clock.advance(std::chrono::seconds(2));
    // The empty-state picture draws its shape and accents at random: fixed here.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<tavik::EmptyIllustrationState*>(x.stateBase()); })) {
      auto* state = static_cast<tavik::EmptyIllustrationState*>(e->stateBase());
      state->shapeIndex = 1;
      state->accentLayout = 0;
      // The fields are changed from outside the widget, which does not trigger a rebuild by
      // itself. Without this mark, and the settling after it, the picture would keep its random
      // shape.
      e->markNeedsBuild();
    }
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), dark ? "override_empty_dark" : "override_empty_light");
    profiles->updateProfile(id, [](Profile p) {
      // Five of the six keys, leaving out the cache size, so the picture shows text, switch and
      // list rows in both groups.
      p.overrides.dnsOverrideKeys = {DnsKey::listen, DnsKey::ipv6, DnsKey::nameserver, DnsKey::fallbackFilterGeoip,
                                     DnsKey::fallbackFilterDomain};
      p.overrides.dns.listen = u"0.0.0.0:1053"_s;
      p.overrides.dns.ipv6 = true;
      return p;
    });
    settle();
    clock.advance(std::chrono::seconds(2));
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), dark ? "override_entries_dark" : "override_entries_light");
  }
}

}  // namespace
}  // namespace ov::test
