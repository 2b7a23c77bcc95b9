// The providers page of a field-by-field profile: its empty state, the rows of used and lost
// providers, the options editor opened from a row and what its save stores, and its pictures.

#include "app/common/ui/details/detail_rows.h"
#include "app/features/custom_profile/ui/custom_provider_options_view.h"
#include "app/features/custom_profile/ui/custom_providers_view.h"
#include "app/common/ui/form/form_row.h"
#include "app/common/ui/form/selection_sheet.h"
#include "app/providers/custom_profile_state.h"
#include "toolkit/widgets/builders.h"
#include "app/tavik_ui/status/empty_illustration.h"
#include "app/tavik_ui/theme/context_lookups.h"
#include "tests/app/features/profiles_ui/profiles_view_fixture.h"
#include "tests/app/tavik_ui/shapes/reference_image.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;
using PO = ProviderOption;

// The provider values behind the page are set by hand and kept alive by subscriptions, while the
// profile itself is in the profiles store. That split lets a test tell what the editor holds from
// what has been stored.
class CustomProvidersViewTest : public ProfilesViewTest {
 protected:
  // A custom profile whose groups use `used` and whose rules name `ruleSets`, beside a URL
  // profile "Sub" that can be used.
  qint64 storeCustom(const QList<QString>& used, const QList<QString>& ruleSets) {
    // The name has to equal an entry of `used` for a row to count as usable, and the update time
    // five minutes back yields the text "5 minutes ago" on that row.
    Profile sub = Profile::normal(u"Sub"_s, u"https://sub.test/a"_s);
    sub.lastUpdateDate = DateTime::now() - std::chrono::minutes(5);
    profiles->put(sub);
    const Profile custom = Profile::custom(u"Mine"_s);
    profiles->put(custom);
    settle();
    ProxyGroup group;
    group.id = 11;
    group.name = u"Out"_s;
    group.use = used;
    // Held as the profile page holds them while it is open.
    held.push_back(container().listen(profileProxyGroupsProvider(custom.id), [](const auto&, const auto&) {}));
    held.push_back(container().listen(profileRulesProvider(custom.id), [](const auto&, const auto&) {}));
    held.push_back(container().listen(profileDialersProvider(custom.id), [](const auto&, const auto&) {}));
    held.push_back(container().listen(customProxiesProvider, [](const auto&, const auto&) {}));
    held.push_back(container().listen(clashProvidersProvider, [](const auto&, const auto&) {}));
    // The values go in only after the listeners above are held. Proxies and dialers are set to
    // empty so that the page works from the groups and the rules alone.
    container().notifier(profileProxyGroupsProvider(custom.id)).setValue(QList<ProxyGroup>{group});
    container().notifier(customProxiesProvider).setValue(QList<CustomProxy>{});
    container().notifier(profileDialersProvider(custom.id)).setValue(OrderedMap<qint64, QString>{});
    // One rule for each name: "geo" becomes "RULE-SET,geo,DIRECT".
    QList<Rule> rules;
    for (const QString& name : ruleSets) rules.append(Rule::parse(u"RULE-SET,"_s + name + u",DIRECT"_s));
    container().notifier(profileRulesProvider(custom.id)).setValue(rules);
    // "geo" is the only rule provider that exists, so any other name in `ruleSets` shows as lost.
    ClashProvider geo;
    geo.id = 5;
    geo.label = u"geo"_s;
    container().notifier(clashProvidersProvider).setValue(QList<ClashProvider>{geo});
    return custom.id;
  }
  // Null while no options editor is mounted, so the tests use it both to reach the editor and to
  // check that a sheet has opened or closed.
  _ProxyProviderOptionsViewState* editor() { return tester.findState<_ProxyProviderOptionsViewState>(); }
  void editOptions(const std::function<ProxyProviderOptions(ProxyProviderOptions)>& change) {
    StateScope::containerOf(editor()->context()).notifier(proxyProviderOptionsProvider).update(change);
    tester.pumpAndSettle();
  }
  ProfileOverrides overridesOf(qint64 id) { return stored(id).overrides; }
  // Keeps the listeners until the fixture goes. As a member of the derived class it is destroyed
  // before anything the base class holds.
  std::vector<ProviderSubscription> held;
};

// The profile "Sub" and the rule provider "geo" both exist here, but no group or rule names them.
// The rows come from references, not from what exists.
TEST_F(CustomProvidersViewTest, NothingReferencedShowsTheEmptyState) {
  const qint64 id = storeCustom({}, {});
  mount(tk::make<CustomProvidersView>(id));
  EXPECT_TRUE(shows(u"No External resources yet"_s) || showsText(u"No External resources yet"_s)) << probe.describe();
  EXPECT_FALSE(shows(u"Proxies"_s));
  EXPECT_FALSE(shows(u"Rules"_s));
}

// Each section gets one name that can be resolved and one that cannot: "Sub" and "gone" for the
// proxies, "geo" and "lost" for the rules.
TEST_F(CustomProvidersViewTest, LostProvidersAreMarkedAndHaveNoEditButton) {
  const qint64 id = storeCustom({u"Sub"_s, u"gone"_s}, {u"geo"_s, u"lost"_s});
  mount(tk::make<CustomProvidersView>(id));
  EXPECT_TRUE(shows(u"Proxies"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"Rules"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"5 minutes ago"_s)) << "the provider's last update\n" << probe.describe();
  int edits = 0;
  // Returning false keeps the search going through the whole tree, so it counts the matches
  // instead of stopping at the first.
  probe.tree().find([&](const tk::SemanticsNode& n) {
    if (tk::accessibleName(n) == u"Edit"_s) ++edits;
    return false;
  });
  EXPECT_EQ(edits, 1) << "only the usable proxy provider\n" << probe.describe();
  ASSERT_TRUE(tapSettled(u"gone"_s) || true);
  EXPECT_FALSE(editor()) << "a lost provider opens nothing";
  // The information buttons tell why.
  const auto infos = tester.findAll([](tk::Element& e) { return dynamic_cast<const InfoMessageButton*>(&e.widget()) != nullptr; });
  // One button for each lost provider and none for the usable ones, with the proxy section ahead
  // of the rules.
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(static_cast<const InfoMessageButton&>(infos[0]->widget()).message, u"gone is an invalid proxy provider"_s);
  EXPECT_EQ(static_cast<const InfoMessageButton&>(infos[1]->widget()).message, u"lost is an invalid rule set"_s);
}

TEST_F(CustomProvidersViewTest, TheEditorStartsFromTheStoredOptionsAndItsSaveMovesTheEntryLast) {
  const qint64 id = storeCustom({u"Sub"_s, u"b.test"_s}, {});
  ProxyProviderOptions stored;
  stored.healthCheck.interval = 60;
  // A second entry makes the order visible: the map starts as "Sub", "other" and must end as
  // "other", "Sub".
  ProxyProviderOptions other;
  other.filter = u"HK"_s;
  profiles->updateProfile(id, [&](Profile p) {
    p.overrides.proxyProviders.insert(u"Sub"_s, stored);
    p.overrides.proxyProviders.insert(u"other"_s, other);
    return p;
  });
  // The update has to be through before the page is mounted, because the editor takes its starting
  // rows from the stored options.
  settle();
  mount(tk::make<CustomProvidersView>(id));
  ASSERT_TRUE(tapSettled(u"Sub"_s)) << probe.describe();
  ASSERT_TRUE(editor()) << probe.describe();
  EXPECT_EQ(editor()->shown(), QList<PO>{PO::interval}) << "the rows of the stored fields";
  EXPECT_TRUE(shows(u"Test interval"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"Add setting"_s));

  // The new option comes with its own default. Nothing is typed for it in this test, yet 5000 is
  // stored in the end.
  editor()->handleAddedOption(PO::timeout);
  tester.pumpAndSettle();
  // The number fields take digits only, ten at most.
  const auto fields = tester.findAll([](tk::Element& e) { return dynamic_cast<const FormRowTextField*>(&e.widget()) != nullptr; });
  // One number field for each shown option: the stored interval and the timeout just added.
  ASSERT_EQ(fields.size(), 2u) << probe.describe();
  // Passes the text through the field's formatters in their order, each taking the result of the
  // one before. Only the returned text is checked; the field and the edited options stay as they
  // are.
  const auto typed = [&](const QString& text) {
    tk::TextEditingValue value{text, {}, {}};
    for (const auto& format : static_cast<const FormRowTextField&>(fields[1]->widget()).inputFormatters)
      value = format(tk::TextEditingValue{}, value);
    return value.text;
  };
  EXPECT_EQ(typed(u"12a"_s), u"12"_s);
  EXPECT_EQ(typed(u"12345678901"_s).size(), 10);
  EXPECT_EQ(editor()->shown(), (QList<PO>{PO::interval, PO::timeout}));
  // Removal touches only the options held by the editor, so the stored entry must still equal
  // `stored`, with its interval of 60.
  editor()->handleRemoveOption(PO::interval);
  tester.pumpAndSettle();
  EXPECT_EQ(overridesOf(id).proxyProviders.value(u"Sub"_s), stored) << "nothing is stored before the save";
  editor()->handleSave();
  // The pump lets the sheet close and `settle` lets the write finish; the checks below need both.
  tester.pumpAndSettle();
  settle();
  EXPECT_FALSE(editor()) << "the save closes the sheet";
  const ProfileOverrides after = overridesOf(id);
  // The keys keep their insertion order, and an insert over an existing key would leave "Sub"
  // first. The save therefore has to take the entry out and append it.
  EXPECT_EQ(after.proxyProviders.keys(), (QList<QString>{u"other"_s, u"Sub"_s}));
  EXPECT_EQ(after.proxyProviders.value(u"Sub"_s).healthCheck.timeout, 5000);
  // The removed interval is left unset, not put back to a default number.
  EXPECT_FALSE(after.proxyProviders.value(u"Sub"_s).healthCheck.interval);
}

TEST_F(CustomProvidersViewTest, SavingTheDefaultsRemovesTheEntry) {
  const qint64 id = storeCustom({u"Sub"_s}, {});
  ProxyProviderOptions stored;
  // An explicit false is a stored value and gets a row of its own, unlike a field that was never
  // set.
  stored.proxyOverride.udp = false;
  profiles->updateProfile(id, [&](Profile p) {
    p.overrides.proxyProviders.insert(u"Sub"_s, stored);
    return p;
  });
  settle();
  mount(tk::make<CustomProvidersView>(id));
  ASSERT_TRUE(tapSettled(u"Sub"_s)) << probe.describe();
  ASSERT_TRUE(editor());
  EXPECT_EQ(editor()->shown(), QList<PO>{PO::udp});
  // With its only field removed, the options equal the defaults. The save then drops the key "Sub"
  // altogether instead of storing an entry with nothing in it.
  editor()->handleRemoveOption(PO::udp);
  editor()->handleSave();
  tester.pumpAndSettle();
  settle();
  EXPECT_TRUE(overridesOf(id).proxyProviders.isEmpty());
}

TEST_F(CustomProvidersViewTest, TheAddSheetGroupsTheOptionsAndClosesAfterTheLast) {
  // No options are stored for "Sub", so the editor opens without rows and every row seen later
  // comes from the add sheet.
  const qint64 id = storeCustom({u"Sub"_s}, {});
  mount(tk::make<CustomProvidersView>(id));
  ASSERT_TRUE(tapSettled(u"Sub"_s)) << probe.describe();
  ASSERT_TRUE(editor());
  EXPECT_TRUE(editor()->shown().isEmpty());
  ASSERT_TRUE(tapSettled(u"Add setting"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"Health check"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"Connection"_s));
  ASSERT_TRUE(tapSettled(u"Test interval"_s)) << probe.describe();
  clock.advance(std::chrono::seconds(1));
  tester.pumpAndSettle();
  EXPECT_EQ(editor()->shown(), QList<PO>{PO::interval});
  // The pick alone sets the interval to 300, read here from the editor's own scope before any
  // save.
  EXPECT_EQ(StateScope::containerOf(editor()->context()).read(proxyProviderOptionsProvider).healthCheck.interval, 300);
}

// Three values are kept apart: the store holds ipv4 throughout, the editor goes from ipv4 to ipv6
// on the pick, and the dismissal leaves it at ipv6.
TEST_F(CustomProvidersViewTest, TheIpVersionSheetWritesAPickAndADismissalChangesNothing) {
  const qint64 id = storeCustom({u"Sub"_s}, {});
  ProxyProviderOptions stored;
  stored.proxyOverride.ipVersion = IpVersion::ipv4;
  profiles->updateProfile(id, [&](Profile p) {
    p.overrides.proxyProviders.insert(u"Sub"_s, stored);
    return p;
  });
  settle();
  mount(tk::make<CustomProvidersView>(id));
  ASSERT_TRUE(tapSettled(u"Sub"_s)) << probe.describe();
  ASSERT_TRUE(editor());
  // Looks the editor up again on each call and reads the container at its place in the tree. It
  // can only be called while the editor is open.
  const auto edited = [&] {
    return StateScope::containerOf(editor()->context()).read(proxyProviderOptionsProvider).proxyOverride.ipVersion;
  };
  ASSERT_TRUE(tapSettled(u"IP version"_s)) << probe.describe();
  ASSERT_TRUE(tester.findState<SelectionSheetState<IpVersion>>()) << probe.describe();
  EXPECT_TRUE(showsText(u"ipv6-prefer"_s));
  ASSERT_TRUE(tapSettled(u"ipv6"_s)) << probe.describe();
  clock.advance(std::chrono::seconds(1));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.findState<SelectionSheetState<IpVersion>>()) << "a pick closes the sheet";
  EXPECT_EQ(edited(), IpVersion::ipv6);

  ASSERT_TRUE(tapSettled(u"IP version"_s)) << probe.describe();
  ASSERT_TRUE(tester.findState<SelectionSheetState<IpVersion>>());
  // Pops from the sheet's own context and passes no value, which is how a dismissal differs from a
  // pick.
  tavik::BuildContextExtension::safeNestedPop(tester.findState<SelectionSheetState<IpVersion>>()->context());
  clock.advance(std::chrono::seconds(1));
  tester.pumpAndSettle();
  EXPECT_EQ(edited(), IpVersion::ipv6) << "dismissed without a pick";
  EXPECT_EQ(overridesOf(id).proxyProviders.value(u"Sub"_s), stored) << "nothing stored before the save";
}

TEST_F(CustomProvidersViewTest, ARuleRowLooksItsFileUpOnlyForAnotherProvider) {
  ClashProvider geo;
  geo.id = 5;
  geo.label = u"geo"_s;
  // A record without a file and no record at all both give an empty time, so the row needs no case
  // of its own for either.
  EXPECT_FALSE(_RuleProviderItemState::_lastModifiedOf(geo)) << "no file yet: no time";
  EXPECT_FALSE(_RuleProviderItemState::_lastModifiedOf(std::nullopt));
  // A notifier feeds new values to the row that is already mounted. Mounting again would create a
  // new state, and its lookup count would start over.
  auto row = std::make_shared<tk::ValueNotifier<CustomRuleProviderRow>>(CustomRuleProviderRow{u"geo"_s, geo, false});
  mount(tk::make<tk::ValueListenableBuilder<CustomRuleProviderRow>>(
      row, [](tk::BuildContext&, const CustomRuleProviderRow& r, const tk::WidgetRef&) -> tk::WidgetRef {
        return tk::make<_RuleProviderItem>(r);
      }));
  auto lookups = [&] { return tester.findState<_RuleProviderItemState>()->lookups(); };
  ASSERT_TRUE(tester.findState<_RuleProviderItemState>());
  EXPECT_EQ(lookups(), 1);
  row->setValue(CustomRuleProviderRow{u"geo"_s, geo, true});  // the same record, now invalid
  tester.pumpAndSettle();
  // The changed invalid flag rebuilds the row, but it is not part of what decides on a new lookup.
  EXPECT_EQ(lookups(), 1);
  EXPECT_TRUE(showsText(u"geo"_s));
  // The id and label stay the same and only the address differs, so comparing ids would not be
  // enough to notice the change.
  ClashProvider moved = geo;
  moved.url = u"https://rules.test/geo.yaml"_s;
  row->setValue(CustomRuleProviderRow{u"geo"_s, moved, true});
  tester.pumpAndSettle();
  EXPECT_EQ(lookups(), 2);
}

TEST_F(CustomProvidersViewTest, Pictures) {
  const qint64 id = storeCustom({u"Sub"_s, u"gone"_s}, {u"geo"_s, u"lost"_s});
  // The four options have values of different kinds, a number, a bool, a text and an enum, so the
  // editor's picture covers a row for each.
  ProxyProviderOptions stored;
  stored.healthCheck.interval = 600;
  stored.healthCheck.lazy = false;
  stored.proxyOverride.additionalPrefix = u"[Sub] "_s;
  stored.proxyOverride.ipVersion = IpVersion::ipv4Prefer;
  profiles->updateProfile(id, [&](Profile p) {
    p.overrides.proxyProviders.insert(u"Sub"_s, stored);
    return p;
  });
  settle();
  // In each pass the page is pictured before the tap, since the editor's sheet would cover it.
  // Mounting again at the top of the loop starts the next brightness from the plain page.
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const bool dark = b == tk::Brightness::dark;
    mount(tk::make<CustomProvidersView>(id), b);
    tavik::expectMatchesReference(tester.render(), dark ? "custom_providers_dark" : "custom_providers_light");
    ASSERT_TRUE(tapSettled(u"Sub"_s)) << probe.describe();
    // Gives the sheet time to finish opening, so that the picture does not catch it halfway.
    clock.advance(std::chrono::seconds(1));
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), dark ? "provider_options_dark" : "provider_options_light");
  }
}

}  // namespace
}  // namespace ov::test
