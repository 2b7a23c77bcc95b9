// The app-wide DNS page and the network list's TUN section in the app's root, over the settings
// patch of a fresh state container, on the view tester's frame clock.

#include <gtest/gtest.h>

#include "app/common/clock.h"
#include "app/common/ui/entry_dialog.h"
#include "app/common/ui/scaffold/scaffold.h"
#include "app/features/dns/ui/dns_view.h"
#include "app/common/ui/form/edit_view.h"
#include "app/features/network/ui/network_list_view.h"
#include "app/providers/config.h"
#include "app/providers/mitm.h"
#include "app/providers/profile_state.h"
#include "app/tavik_ui/forms/input_dialog.h"
#include "app/tavik_ui/status/empty_illustration.h"
#include "tests/app/common/form/form_view_fixture.h"

namespace ov::testing {
namespace {

using namespace Qt::StringLiterals;

using K = DnsOverrideKey;
using T = TunOverrideKey;

class DnsViewTest : public FormViewTest {
 protected:
  // A fresh container whose MITM takeover is `takeover`.
  void withTakeover(MitmTakeover takeover) {
    globalState().setContainer(std::make_unique<ProviderContainer>(QList<StateOverride>{
        mitmTakeoverProvider.overrideWith([takeover](Ref&) -> QCoro::Task<MitmTakeover> { co_return takeover; })}));
  }
  void store(const std::function<void(PatchClashConfig&)>& change) {
    globalState().container().notifier(patchClashConfigProvider).update([&](PatchClashConfig p) {
      change(p);
      return p;
    });
  }
  PatchClashConfig patch() { return globalState().container().read(patchClashConfigProvider); }
  void openDns(tk::Brightness b = tk::Brightness::light) { show(tk::make<DnsView>(), b); }
  void openNetwork(tk::Brightness b = tk::Brightness::light) {
    show(BaseScaffold(QStringLiteral("Network"), tk::make<NetworkListView>()), b);
  }
  void resize(QSizeF size) {
    tk::MediaQueryData media = tester.mediaData();
    media.size = size;
    tester.setMediaData(media);
  }
  // Types `text` into the dialog of the text row `row` and submits it.
  void enter(const QString& row, const QString& text) {
    tap(row);
    auto* dialog = tester.findState<tavik::InputDialogState>();
    ASSERT_TRUE(dialog) << describe();
    dialog->controller().setText(text);
    tester.pumpAndSettle();
    tap(u"Submit"_s);
  }
  // The sheet's own close button (the page's bar has one labelled "Close" too).
  void closeSheet() {
    tree = tk::buildSemanticsTree(tester.view().renderView());
    const tk::SemanticsNode* close = nullptr;
    tree.find([&](const tk::SemanticsNode& n) {
      if (n.hasTap() && n.label.isEmpty() && n.hint == u"Close") close = &n;
      return false;
    });
    ASSERT_TRUE(close) << describe();
    close->onTap();
    tester.pumpAndSettle();
  }

  FakeClock clock;
  ScopedAppClock scopedClock{clock};
};

TEST_F(DnsViewTest, EmptyPageOffersTheFirstEntryAndNoQuickEdit) {
  openDns();
  EXPECT_TRUE(showsText(u"No Override entries yet"_s)) << describe();
  EXPECT_TRUE(showsText(u"Added entries replace the DNS of URL and file profiles."_s));
  EXPECT_TRUE(findTappable(u"Add override entry"_s));
  EXPECT_FALSE(barAction(u"Add override entry"_s)) << "no bar action without entries";
  EXPECT_FALSE(barAction(u"Quick edit"_s));
}

TEST_F(DnsViewTest, TheAddSheetOffersTheFifteenKeysAndAPickedKeyIsStoredAtItsDefault) {
  store([](PatchClashConfig& p) { p.dns.nameserver = {u"udp://10.0.0.9:53"_s}; });  // stored before, no entry
  resize({500, 1800});  // the whole sheet on screen: its list builds what it shows
  openDns();
  tap(u"Add override entry"_s);
  for (const char* label : {"Listen", "Use hosts", "IPv6", "Prefer H3", "DNS mode", "Fake-IP filter mode",
                            "Default Nameserver", "Nameserver", "Fallback", "Proxy Server Nameserver",
                            "Direct Nameserver"})
    EXPECT_TRUE(shows(QString::fromUtf8(label))) << label << "\n" << describe();
  for (const char* absent : {"Status", "Cache size", "Fake-IP range", "Nameserver Policy", "GeoIP",
                             "Fallback Lazy Query"})
    EXPECT_FALSE(shows(QString::fromUtf8(absent))) << absent;
  EXPECT_TRUE(showsText(u"Respect rules needs a Proxy Server Nameserver."_s)) << "a key's help as its second line";

  tap(u"Nameserver"_s);
  EXPECT_EQ(patch().dnsOverrideKeys, OrderedSet<K>{K::nameserver});
  EXPECT_EQ(patch().dns.nameserver, Dns().nameserver) << "a new entry starts at its default";
  EXPECT_TRUE(shows(u"Listen"_s)) << "picking keeps the sheet open";
  closeSheet();
  EXPECT_FALSE(showsText(u"No Override entries yet"_s));
  EXPECT_TRUE(shows(u"2 items"_s)) << describe();
  EXPECT_TRUE(barAction(u"Add override entry"_s));
  EXPECT_FALSE(barAction(u"Quick edit"_s));
}

// As the settings road goes: the key picked in the add sheet, that sheet left with Escape; then
// servers added in the entry's list, in a bottom sheet and in a wide window's side sheet, left by
// its save (and in the bottom sheet by its back button with the question answered); each stored
// once the sheet is gone, and there when the list opens again.
TEST_F(DnsViewTest, NameserversAddedThroughTheListSheetAreStoredHoweverItCloses) {
  auto escape = [&] {
    tk::FocusManager::instance().handleKeyEvent(tk::KeyEvent{tk::KeyEvent::Type::down, Qt::Key_Escape, Qt::NoModifier, {}});
    tester.pumpAndSettle();
  };
  auto listPage = [&] { return tester.findState<EditViewState<QString>>(); };
  auto addServer = [&](const QString& server) {
    pressBarAction(u"Add"_s);
    tap(u"Add"_s);  // the add menu's, beside "Quick edit"
    auto* dialog = tester.findState<_EntryDialogState>();
    ASSERT_TRUE(dialog) << describe();
    dialog->controller().setText(server);
    tester.pumpAndSettle();
    tap(u"Confirm"_s);
    ASSERT_TRUE(showsText(server)) << describe();
  };
  // Tall: the add sheet's list builds what it shows, "Nameserver" included.
  for (const QSizeF size : {QSizeF(500, 1800), QSizeF(1000, 1800)}) {
    SCOPED_TRACE(size.width());
    globalState().setContainer(std::make_unique<ProviderContainer>());
    resize(size);
    openDns();
    tap(u"Add override entry"_s);
    tap(u"Nameserver"_s);
    escape();
    EXPECT_FALSE(shows(u"Listen"_s)) << "the add sheet left: " << describe();
    EXPECT_EQ(patch().dnsOverrideKeys, OrderedSet<K>{K::nameserver});
    ASSERT_TRUE(shows(u"2 items"_s)) << describe();

    tap(u"Nameserver"_s);
    ASSERT_TRUE(listPage()) << describe();
    addServer(u"udp://10.0.0.53:53"_s);
    pressBarAction(u"Save"_s);
    EXPECT_FALSE(listPage()) << "saved and closed";
    EXPECT_EQ(patch().dns.nameserver.size(), 3);
    EXPECT_TRUE(patch().dns.nameserver.contains(u"udp://10.0.0.53:53"_s));
    EXPECT_TRUE(shows(u"3 items"_s)) << describe();

    tap(u"Nameserver"_s);
    ASSERT_TRUE(listPage()) << describe();
    EXPECT_EQ(listPage()->entries().size(), 3) << "opened again: what was stored";
    // The back button of the list's page in a bottom sheet (the side sheet of a wide window
    // closes without one).
    if (!findTappable(u"Back"_s)) continue;
    addServer(u"udp://10.0.0.54:53"_s);
    tap(u"Back"_s);
    ASSERT_TRUE(showsText(u"Save the changes?"_s)) << describe();
    tap(u"Confirm"_s);
    EXPECT_FALSE(listPage()) << "saved and closed";
    EXPECT_TRUE(patch().dns.nameserver.contains(u"udp://10.0.0.54:53"_s));
    EXPECT_TRUE(shows(u"4 items"_s)) << describe();
  }
}

// The list's side sheet in a wide window, left with a server not saved, asks as the page's own
// back does (in a narrow window, the page's back button): by its bar's close button, or by Escape
// right after the entry dialog closed; Confirm stores the list, Cancel drops it. Left after the
// dialog was dismissed, with nothing to save, it closes without asking.
TEST_F(DnsViewTest, LeavingTheListSheetWithAServerNotSavedAsksFirst) {
  enum class Leave { barButton, escape };
  struct Case {
    const char* name;
    double width;
    Leave leave;
    std::optional<bool> confirm;  // the question's answer; none: nothing added, no question
  } cases[] = {
      {"narrow page, back, confirm", 500, Leave::barButton, true},
      {"side sheet, close, confirm", 1000, Leave::barButton, true},
      {"side sheet, close, cancel", 1000, Leave::barButton, false},
      {"side sheet, Escape, confirm", 1000, Leave::escape, true},
      {"side sheet, Escape, cancel", 1000, Leave::escape, false},
      {"side sheet, Escape, nothing added", 1000, Leave::escape, std::nullopt},
  };
  const QString server = u"udp://10.0.0.56:53"_s;
  auto listPage = [&] { return tester.findState<EditViewState<QString>>(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    globalState().setContainer(std::make_unique<ProviderContainer>());
    store([](PatchClashConfig& p) { p.dnsOverrideKeys = {K::nameserver}; });
    resize({c.width, 1800});
    openDns();
    tap(u"Nameserver"_s);
    ASSERT_TRUE(listPage()) << describe();
    pressBarAction(u"Add"_s);
    tap(u"Add"_s);  // the add menu's, beside "Quick edit"
    auto* dialog = tester.findState<_EntryDialogState>();
    ASSERT_TRUE(dialog) << describe();
    if (c.confirm) {
      dialog->controller().setText(server);
      tester.pumpAndSettle();
      tap(u"Confirm"_s);
      ASSERT_TRUE(showsText(server)) << describe();
    } else {
      tap(u"Close"_s);  // the dialog's barrier
      ASSERT_FALSE(tester.findState<_EntryDialogState>());
    }
    if (c.leave == Leave::escape) {
      const tk::KeyEvent escape{tk::KeyEvent::Type::down, Qt::Key_Escape, Qt::NoModifier, {}};
      tk::FocusManager::instance().handleKeyEvent(escape);
      tester.pumpAndSettle();
    } else {
      pressBarAction(c.width < 888 ? u"Back"_s : u"Close"_s);
    }
    if (c.confirm) {
      ASSERT_TRUE(showsText(u"Save the changes?"_s)) << describe();
      tap(*c.confirm ? u"Confirm"_s : u"Cancel"_s);
    }
    EXPECT_FALSE(showsText(u"Save the changes?"_s)) << describe();
    EXPECT_FALSE(listPage()) << "the sheet closed: " << describe();
    EXPECT_EQ(patch().dns.nameserver.contains(server), c.confirm == true);
  }
}

TEST_F(DnsViewTest, EntriesSitInTheirGroupsAndRemovingOneResetsIt) {
  store([](PatchClashConfig& p) {
    p.dnsOverrideKeys = {K::nameserver, K::ipv6, K::fakeIpFilterMode};
    p.dns.ipv6 = true;
  });
  openDns();
  for (const char* group : {"Options", "Fake-IP", "Nameserver"}) EXPECT_TRUE(shows(QString::fromUtf8(group))) << group;
  EXPECT_FALSE(shows(u"Fallback filter"_s));
  const tk::SemanticsNode* remove = nullptr;
  tree = tk::buildSemanticsTree(tester.view().renderView());
  // The first remove control leads the first entry, "IPv6".
  tree.find([&](const tk::SemanticsNode& n) {
    if (!remove && n.hasTap() && (n.label == u"Remove" || n.hint == u"Remove")) remove = &n;
    return false;
  });
  ASSERT_TRUE(remove) << describe();
  remove->onTap();
  tester.pumpAndSettle();
  EXPECT_EQ(patch().dnsOverrideKeys, (OrderedSet<K>{K::nameserver, K::fakeIpFilterMode}));
  EXPECT_FALSE(patch().dns.ipv6);
}

TEST_F(DnsViewTest, ListenRefusesAnAddressWithoutAPortAndKeepsTheDialog) {
  store([](PatchClashConfig& p) { p.dnsOverrideKeys = {K::listen}; });
  openDns();
  enter(u"Listen"_s, u"abc"_s);
  EXPECT_TRUE(showsText(u"Enter an address and port such as 0.0.0.0:1053"_s)) << describe();
  EXPECT_TRUE(tester.findState<tavik::InputDialogState>()) << "the dialog stays open";
  EXPECT_TRUE(patch().dns.listen.isEmpty());
  tester.findState<tavik::InputDialogState>()->controller().setText(u" 0.0.0.0:1053 "_s);
  tap(u"Submit"_s);
  EXPECT_FALSE(tester.findState<tavik::InputDialogState>());
  EXPECT_EQ(patch().dns.listen, u"0.0.0.0:1053"_s);
}

TEST_F(DnsViewTest, AModuleTakingTheNameserversIsNamedUnderItsGroup) {
  MitmTakeover takeover;
  takeover.keys.insert(MitmNetworkKey::nameserver, u"Ad block"_s);
  withTakeover(takeover);
  store([](PatchClashConfig& p) { p.dnsOverrideKeys = {K::nameserver, K::ipv6}; });
  openDns();
  QCoreApplication::processEvents();
  tester.pumpAndSettle();
  EXPECT_TRUE(showsText(u"Nameserver: Overridden by the module Ad block"_s)) << describe();
}

// Two keys the core reads and does not carry out say so under their group, with or without
// modules; a key it carries out gets no such line.
TEST_F(DnsViewTest, WhatTheCoreDoesNotCarryOutIsSaidUnderItsGroup) {
  store([](PatchClashConfig& p) { p.dnsOverrideKeys = {K::ipv6, K::respectRules, K::preferH3}; });
  openDns();
  EXPECT_TRUE(showsText(u"Respect rules: The core always asks the nameservers directly, so this changes nothing."_s)) << describe();
  EXPECT_TRUE(showsText(u"Prefer H3: The core asks DNS over HTTPS over HTTP/1.1 only, so this changes nothing."_s)) << describe();
  EXPECT_FALSE(showsText(u"IPv6: The core"_s));
}

TEST_F(DnsViewTest, TheTunSectionLeadsWithBypassAndAddsFromItsRow) {
  openNetwork();
  EXPECT_TRUE(shows(u"TUN"_s));
  EXPECT_TRUE(shows(u"Bypass private addresses"_s)) << describe();
  EXPECT_TRUE(showsText(u"Added entries override every profile; a custom profile’s own entries win."_s));
  tap(u"Add override entry"_s);
  EXPECT_TRUE(shows(u"MTU"_s));
  EXPECT_FALSE(shows(u"GSO"_s));
  EXPECT_FALSE(shows(u"Included interfaces"_s));
  EXPECT_FALSE(shows(u"Excluded user IDs"_s));
  EXPECT_FALSE(shows(u"Excluded destination ports"_s));
  tap(u"DNS hijacking"_s);
  closeSheet();
  EXPECT_EQ(patch().tunOverrideKeys, OrderedSet<T>{T::dnsHijack});
  EXPECT_EQ(patch().tunOverride.dnsHijack, QList<QString>{u"any:53"_s});
  EXPECT_TRUE(showsText(u"Without this entry, TUN hijacks every DNS query to port 53 (any:53)."_s)) << describe();
}

TEST_F(DnsViewTest, Pictures) {
  struct Shot {
    const char* name;
    tk::Brightness brightness;
    QSizeF size;
    bool entries;
  };
  for (const Shot& s : std::initializer_list<Shot>{
           {"dns_empty_light", tk::Brightness::light, {400, 760}, false},
           {"dns_empty_dark", tk::Brightness::dark, {400, 760}, false},
           {"dns_entries_light", tk::Brightness::light, {400, 760}, true},
           {"dns_entries_dark", tk::Brightness::dark, {400, 760}, true},
           {"dns_entries_wide_light", tk::Brightness::light, {1000, 700}, true},
           {"dns_entries_wide_dark", tk::Brightness::dark, {1000, 700}, true},
           {"dns_empty_wide_light", tk::Brightness::light, {1000, 700}, false},
           {"dns_empty_wide_dark", tk::Brightness::dark, {1000, 700}, false}}) {
    globalState().setContainer(std::make_unique<ProviderContainer>());
    if (s.entries)
      store([](PatchClashConfig& p) {
        p.dnsOverrideKeys = {K::listen, K::ipv6, K::enhancedMode, K::fakeIpFilter, K::nameserver, K::respectRules};
        p.dns.listen = u"127.0.0.1:1053"_s;
      });
    resize(s.size);
    openDns(s.brightness);
    // The empty-state picture draws its shape and accents at random: fixed here.
    for (tk::Element* e : tester.findAll([](tk::Element& x) { return dynamic_cast<tavik::EmptyIllustrationState*>(x.stateBase()); })) {
      auto* state = static_cast<tavik::EmptyIllustrationState*>(e->stateBase());
      state->shapeIndex = 1;
      state->accentLayout = 0;
      e->markNeedsBuild();
    }
    tester.pumpAndSettle();
    tavik::expectMatchesReference(tester.render(), s.name);
  }
}

}  // namespace
}  // namespace ov::testing

namespace ov::testing {
namespace {

TEST_F(DnsViewTest, MtuRefusesValuesBelow1280AndStoresATrimmedNumber) {
  store([](PatchClashConfig& p) { p.tunOverrideKeys = {TunOverrideKey::mtu}; });
  openNetwork();
  enter(u"MTU"_s, u"1279"_s);
  EXPECT_TRUE(showsText(u"MTU must be between 1280 and 65535"_s)) << describe();
  EXPECT_EQ(patch().tunOverride.mtu, 9000);
  tester.findState<tavik::InputDialogState>()->controller().setText(u" 1500 "_s);
  tap(u"Submit"_s);
  EXPECT_EQ(patch().tunOverride.mtu, 1500);
  EXPECT_TRUE(shows(u"1500"_s));
}

}  // namespace
}  // namespace ov::testing

namespace ov::testing {
namespace {

TEST_F(DnsViewTest, AProfilesPageShowsItsOwnEntriesAllKeysAndTheQuickEdit) {
  Profile profile = Profile::normal(u"Custom"_s);
  profile.id = 42;
  profile.overrides.dnsOverrideKeys = {DnsOverrideKey::fallbackFilterGeoip};
  profile.overrides.dns.fallbackFilter.geoip = false;
  globalState().container().notifier(profilesProvider).setValue(QList<Profile>{profile});
  store([](PatchClashConfig& p) { p.dnsOverrideKeys = {DnsOverrideKey::nameserver}; });  // app-wide, not shown here
  show(DnsView::profile(42));
  EXPECT_TRUE(shows(u"Fallback filter"_s)) << describe();
  EXPECT_TRUE(shows(u"GeoIP"_s));
  EXPECT_FALSE(shows(u"Nameserver"_s));
  EXPECT_TRUE(showsText(u"Applies to this profile only; anything not added uses its default."_s));
  EXPECT_TRUE(barAction(u"Quick edit"_s));
  EXPECT_TRUE(barAction(u"Add setting"_s));
}

}  // namespace
}  // namespace ov::testing
