// A profile's sniffer and NTP pages: what they offer and refuse, the protocol page of a sniffed
// protocol, the YAML the core is given after an apply, and their pictures.

#include "app/common/yaml_reader.h"
#include "app/features/ntp/ui/ntp_override_spec.h"
#include "app/features/ntp/ui/ntp_view.h"
#include "app/features/sniffer/ui/sniffer_override_spec.h"
#include "app/features/sniffer/ui/sniffer_view.h"
#include "app/providers/actions/final_config.h"
#include "app/models/override_yaml.h"
#include "tests/app/features/profile_pages_ui/profile_pages_fixture.h"

namespace ov::test {
namespace {

using namespace Qt::StringLiterals;
using S = SnifferOverrideKey;
using N = NtpOverrideKey;

class SnifferNtpViewTest : public ProfilePagesTest {};

TEST_F(SnifferNtpViewTest, SnifferOffersItsPlainKeysUnderOptionsAndTheProtocolsApart) {
  const qint64 id = storeProfile();
  mount(tk::make<SnifferView>(id));
  EXPECT_TRUE(shows(u"Sniffer"_s)) << probe.describe();
  EXPECT_TRUE(barAction(u"Quick edit"_s));
  const auto spec = profileSnifferOverrideSpec(id);
  // The section titles are compared as English text, so the English strings are passed in
  // directly.
  const AppLocalizationsEn en;
  // With no key in use, each addable key lands in one of the two groups: 8 plain ones and 3
  // protocols.
  const auto groups = spec->sectionsOf(en, spec->addableKeys({}));
  ASSERT_EQ(groups.size(), 2);
  EXPECT_EQ(groups[0].title, u"Options"_s);
  EXPECT_EQ(groups[0].keys.size(), 8);
  EXPECT_EQ(groups[1].title, u"Protocols"_s);
  EXPECT_EQ(groups[1].keys, (QList<S>{S::sniffHttp, S::sniffTls, S::sniffQuic}));

  ASSERT_TRUE(tapSettled(u"Add setting"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"Force domains are sniffed too; other connections that already have a domain are left alone."_s));
  ASSERT_TRUE(tapSettled(u"TLS"_s)) << probe.describe();
  // Choosing a key leaves the sheet open for further choices, so it has to be closed before the
  // page below is checked.
  dismissDialog();
  advance();
  EXPECT_EQ(storedOverrides(id).snifferOverrideKeys, OrderedSet<S>{S::sniffTls});
  // Adding a protocol stores its key with a config equal to the default one. The entry therefore
  // exists with no ports, which is why its row reads "Default".
  EXPECT_EQ(storedOverrides(id).sniffer.sniffOf(S::sniffTls), SnifferConfig{});
  EXPECT_TRUE(showsText(u"Default"_s)) << "no ports yet\n" << probe.describe();
}

TEST_F(SnifferNtpViewTest, TheProtocolPageEditsPortsAndTheDestinationOfItsProtocolOnly) {
  const qint64 id = storeProfile();
  // TLS gets a key but no config, while QUIC gets one port. The "1 item" looked for below can thus
  // only come from the QUIC row, and QUIC's values later show whether an edit of TLS leaks into
  // its neighbour.
  storeOverrides(id, [](ProfileOverrides& o) {
    o.snifferOverrideKeys = {S::sniffTls, S::sniffQuic};
    o.sniffer = o.sniffer.withSniff(S::sniffQuic, SnifferConfig{{u"443"_s}, false});
  });
  mount(tk::make<SnifferView>(id));
  EXPECT_TRUE(showsText(u"1 item"_s)) << probe.describe();
  ASSERT_TRUE(tapSettled(u"TLS"_s)) << probe.describe();
  // Points at the widget now on screen. It is not used again after onChanged, because the rebuild
  // that follows may replace that widget.
  const ConfigListEditItem* ports = listRow(u"Ports"_s);
  ASSERT_TRUE(ports) << probe.describe();
  // Eleven characters are just enough for the longest range, 65535-65535: five digits, a dash and
  // five digits.
  EXPECT_EQ(ports->maxLength, 11);
  const QString refusal = u"Enter a port or a range such as 443 or 8000-9000"_s;
  // Zero is a valid port here and 65535 is the top, so 65536 is refused. A range needs exactly two
  // ends: "80-" has one and "1-2-3" has three.
  for (const QString& ok : {u"443"_s, u"0"_s, u"8000-9000"_s}) EXPECT_EQ(ports->itemValidator(ok), std::nullopt) << ok.toStdString();
  for (const QString& bad : {u"65536"_s, u"80-"_s, u"1-2-3"_s, u"tls"_s}) EXPECT_EQ(ports->itemValidator(bad), refusal) << bad.toStdString();

  // Calls the row's callback directly with the whole new list, so this step exercises storing and
  // not the list editor or its validator.
  ports->onChanged({u"443"_s, u"0"_s, u"8000-9000"_s});
  advance();
  EXPECT_EQ(storedOverrides(id).sniffer.sniffOf(S::sniffTls).ports, (QList<QString>{u"443"_s, u"0"_s, u"8000-9000"_s}));
  EXPECT_TRUE(showsText(u"3 items"_s)) << "the row's summary follows\n" << probe.describe();

  // The setting has three states: true, false and unset. "Enabled" stores true, and "Default"
  // further down goes back to unset and not to false.
  ASSERT_TRUE(tapSettled(u"Override destination"_s)) << probe.describe();
  ASSERT_TRUE(tapSettled(u"Enabled"_s)) << probe.describe();
  advance();
  EXPECT_EQ(storedOverrides(id).sniffer.sniffOf(S::sniffTls).overrideDest, true);
  EXPECT_EQ(storedOverrides(id).sniffer.sniffOf(S::sniffTls).ports.size(), 3) << "the ports are kept";
  EXPECT_EQ(storedOverrides(id).sniffer.sniffOf(S::sniffQuic), (SnifferConfig{{u"443"_s}, false})) << "QUIC untouched";
  ASSERT_TRUE(tapSettled(u"Override destination"_s));
  ASSERT_TRUE(tapSettled(u"Default"_s)) << probe.describe();
  advance();
  EXPECT_EQ(storedOverrides(id).sniffer.sniffOf(S::sniffTls).overrideDest, std::nullopt);
  // An unset destination must leave its key out of the generated entry. Writing false there would
  // be an override of its own.
  const Json tls = overrideJson(storedOverrides(id).sniffer, storedOverrides(id).snifferOverrideKeys)["sniff"]["TLS"];
  EXPECT_FALSE(tls.contains("override-destination")) << tls.dump();
}

TEST_F(SnifferNtpViewTest, RemovingAProtocolResetsItsEntry) {
  const qint64 id = storeProfile();
  // Both the port and the destination differ from the default config, so the comparison after the
  // removal can tell a reset entry from one that only lost its key.
  storeOverrides(id, [](ProfileOverrides& o) {
    o.snifferOverrideKeys = {S::sniffQuic};
    o.sniffer = o.sniffer.withSniff(S::sniffQuic, SnifferConfig{{u"443"_s}, true});
  });
  const auto spec = profileSnifferOverrideSpec(id);
  // Goes through the spec directly, with no page mounted; the reset is therefore the work of the
  // spec and not of a view.
  spec->removeKeys(container(), {S::sniffQuic});
  settle();
  EXPECT_TRUE(storedOverrides(id).snifferOverrideKeys.isEmpty());
  EXPECT_EQ(storedOverrides(id).sniffer.sniffOf(S::sniffQuic), SnifferConfig{});
  // With no override key left, the section produces no output at all, not even an empty "sniff"
  // map.
  EXPECT_TRUE(overrideJson(storedOverrides(id).sniffer, storedOverrides(id).snifferOverrideKeys).empty());
}

TEST_F(SnifferNtpViewTest, NtpRowsRefuseWhatTheyMust) {
  const qint64 id = storeProfile();
  // Only the keys are set and the values stay at their defaults, so the rows exist and the server
  // row shows the default address.
  storeOverrides(id, [](ProfileOverrides& o) {
    o.ntpOverrideKeys = {N::server, N::port, N::interval, N::dialerProxy, N::writeToSystem};
  });
  mount(tk::make<NtpView>(id));
  EXPECT_TRUE(shows(u"NTP"_s)) << probe.describe();
  EXPECT_TRUE(showsText(u"pool.ntp.org"_s)) << "the default server";
  // The one key the core refuses says so under the group.
  EXPECT_TRUE(showsText(u"Write to system: The core cannot set the system clock; it keeps the time for its own use."_s))
      << probe.describe();
  struct Case {
    QString row;
    QString typed;
    std::optional<QString> refusal;  // none: accepted
  };
  // The cases share one profile and run in order, so accepted values pile up and are read together
  // after the loop. Two of the refused inputs sit right at the port bounds, 0 and 65536. The
  // padded inputs must pass and be stored trimmed: "30 " becomes 30 and "  Out  " becomes "Out".
  const Case cases[] = {
      {u"Port"_s, u"0"_s, u"Port must be between 1 and 65535"_s},
      {u"Port"_s, u"65536"_s, u"Port must be between 1 and 65535"_s},
      {u"Port"_s, u"1234"_s, std::nullopt},
      {u"Sync interval (minutes)"_s, u"0"_s, u"Sync interval (minutes) must be between 1 and 2147483647"_s},
      {u"Sync interval (minutes)"_s, u"30 "_s, std::nullopt},
      {u"Server"_s, u"time server"_s, u"Enter a domain or an IP address"_s},
      {u"Server"_s, u" time.example.org "_s, std::nullopt},
      {u"Dialer proxy"_s, u"  Out  "_s, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.row + u" <- "_s + c.typed).toStdString());
    // Taken anew for each case, because an accepted case before it has already changed the stored
    // overrides.
    const ProfileOverrides before = storedOverrides(id);
    ASSERT_TRUE(tapSettled(c.row)) << probe.describe();
    // A non-null result means the input dialog is still on screen, which is how a refusal shows
    // itself; an accepted value closes it.
    const bool stillOpen = submitInput(c.typed) != nullptr;
    EXPECT_EQ(stillOpen, c.refusal.has_value());
    if (c.refusal) {
      EXPECT_TRUE(showsText(*c.refusal)) << probe.describe();
      // A refused input keeps its dialog open, and that dialog would be in the way of the next
      // case's tap on a row.
      dismissDialog();
      EXPECT_EQ(storedOverrides(id), before);
    }
  }
  const Ntp ntp = storedOverrides(id).ntp;
  EXPECT_EQ(ntp.port, 1234);
  EXPECT_EQ(ntp.interval, 30);
  EXPECT_EQ(ntp.server, u"time.example.org"_s);
  EXPECT_EQ(ntp.dialerProxy, u"Out"_s);

  // An emptied server is stored as empty.
  ASSERT_TRUE(tapSettled(u"Server"_s));
  EXPECT_EQ(submitInput(QString()), nullptr);
  // QString compares null and empty as equal, so this accepts either form; what it rules out is a
  // return to the default server.
  EXPECT_EQ(storedOverrides(id).ntp.server, QString());
}

TEST_F(SnifferNtpViewTest, TheAppliedConfigurationCarriesTheSnifferAndNtpEntries) {
  const qint64 id = storeProfile();
  mount(tk::make<SnifferView>(id));
  ASSERT_TRUE(tapSettled(u"Add setting"_s)) << probe.describe();
  // The three keys are tapped one after another in the same open sheet.
  for (const QString& key : {u"Status"_s, u"Skip domains"_s, u"TLS"_s}) ASSERT_TRUE(tapSettled(key)) << probe.describe();
  dismissDialog();
  advance();
  // The sheet has stored the keys, so only the values are filled in here. A value takes effect in
  // the output only together with its key.
  storeOverrides(id, [](ProfileOverrides& o) {
    o.sniffer.enable = true;
    o.sniffer.skipDomain = {u"+.apple.com"_s};
    o.sniffer = o.sniffer.withSniff(S::sniffTls, SnifferConfig{{u"443"_s, u"8443"_s}, true});
  });
  // The NTP keys are added through the spec instead of the page. Server gets no key on purpose, so
  // that the profile's own server can be seen to survive.
  const auto ntp = profileNtpOverrideSpec(id);
  ntp->addKey(container(), N::enable);
  ntp->addKey(container(), N::port);
  settle();
  storeOverrides(id, [](ProfileOverrides& o) {
    o.ntp.enable = true;
    o.ntp.port = 1123;
  });

  // Read only after the last store; a copy taken earlier would lack the overrides under test.
  const Profile profile = stored(id);
  MakeRealProfileState state;
  state.profilesPath = u"/data/profiles"_s;
  state.profileId = profile.id;
  // The raw profile disagrees with the overrides where they meet: both "enable" flags are false
  // here and must come out true. It also holds entries that no override names, namely
  // force-domain, the QUIC protocol and the NTP server, which must come through unchanged.
  state.rawConfig = Json::parse(R"({
    "proxies": [], "proxy-groups": [{"name": "Out", "type": "select", "proxies": ["DIRECT"]}],
    "sniffer": {"enable": false, "force-domain": ["+.own.test"], "sniff": {"QUIC": {"ports": [443]}}},
    "ntp": {"enable": false, "server": "time.own.test"},
    "rules": ["MATCH,Out"]})");
  // The app-wide settings are left at their defaults, so the overrides under test come from the
  // profile.
  state.overrides = effectiveOverrides(profile, PatchClashConfig{});
  state.defaultUA = u"OV/1"_s;
  // The generated YAML is parsed back, so the checks compare values and don't depend on layout,
  // quoting or key order.
  const Json written = loadPlainYaml(makeRealProfile(state).yaml);

  const Json& sniffer = written["sniffer"];
  EXPECT_EQ(sniffer["enable"], true) << sniffer.dump();
  EXPECT_EQ(sniffer["skip-domain"], Json::array({"+.apple.com"}));
  EXPECT_EQ(sniffer["force-domain"], Json::array({"+.own.test"})) << "keys without an entry stay the profile's";
  // Overridden ports are written as strings, unlike the numeric 443 in the raw profile's QUIC
  // entry. TLS is merged into the "sniff" map beside QUIC and doesn't replace the map.
  EXPECT_EQ(sniffer["sniff"]["TLS"]["ports"], Json::array({"443", "8443"})) << sniffer.dump();
  EXPECT_EQ(sniffer["sniff"]["TLS"]["override-destination"], true);
  EXPECT_TRUE(sniffer["sniff"].contains("QUIC")) << "the profile's own protocol stays";
  const Json& out = written["ntp"];
  EXPECT_EQ(out["enable"], true) << out.dump();
  EXPECT_EQ(out["port"], 1123);
  EXPECT_EQ(out["server"], "time.own.test");
}

TEST_F(SnifferNtpViewTest, QuickEditsReadTheirSectionsYaml) {
  const qint64 id = storeProfile();
  storeOverrides(id, [](ProfileOverrides& o) {
    o.snifferOverrideKeys = {S::enable};
    o.sniffer.enable = true;
  });
  const auto sniffer = overrideViewSpec(profileSnifferOverrideSpec(id));
  ASSERT_TRUE(sniffer->hasQuickEdit());
  EXPECT_EQ(sniffer->schema(), EditorSchema::sniffer);
  // The opening text is handed back to applyQuickEdit along with the edited one, so it must be the
  // text read from the current overrides.
  const QString opening = sniffer->readQuickEditText(container());
  EXPECT_EQ(opening, u"enable: true\n"_s);
  // The protocol may be written in any case; the deleted "enable" goes back to its default.
  sniffer->applyQuickEdit(container(), opening, u"sniff:\n  tls:\n    ports: [443, 8443]\n"_s);
  settle();
  EXPECT_EQ(storedOverrides(id).snifferOverrideKeys, OrderedSet<S>{S::sniffTls});
  // True was stored at the start, so false shows that deleting the line reset the value as well as
  // removing the key.
  EXPECT_FALSE(storedOverrides(id).sniffer.enable);
  EXPECT_EQ(storedOverrides(id).sniffer.sniffOf(S::sniffTls).ports, (QList<QString>{u"443"_s, u"8443"_s}));

  const auto ntp = overrideViewSpec(profileNtpOverrideSpec(id));
  ASSERT_TRUE(ntp->hasQuickEdit());
  EXPECT_EQ(ntp->schema(), EditorSchema::ntp);
  ntp->applyQuickEdit(container(), ntp->readQuickEditText(container()), u"port: 1123\nserver: time.example.org\n"_s);
  settle();
  // Port comes before server because the edited text has them in that order.
  EXPECT_EQ(storedOverrides(id).ntpOverrideKeys.items(), (QList<N>{N::port, N::server}));
  EXPECT_EQ(storedOverrides(id).ntp.port, 1123);
  // The unknown key has to be reported before anything is written; the port checked next still
  // holds the value of the previous edit.
  EXPECT_THROW(ntp->applyQuickEdit(container(), u"{}\n"_s, u"foo: 1\n"_s), std::exception);
  EXPECT_EQ(storedOverrides(id).ntp.port, 1123) << "a refused edit stores nothing";
}

TEST_F(SnifferNtpViewTest, Pictures) {
  const qint64 id = storeProfile();
  // The sets mix filled and untouched entries: HTTP has two ports and TLS has none, and the NTP
  // keys keep their default values. The pictures thus show both kinds of row summary.
  storeOverrides(id, [](ProfileOverrides& o) {
    o.snifferOverrideKeys = {S::enable, S::forceDomain, S::sniffHttp, S::sniffTls};
    o.sniffer.enable = true;
    o.sniffer.forceDomain = {u"+.example.com"_s};
    o.sniffer = o.sniffer.withSniff(S::sniffHttp, SnifferConfig{{u"80"_s, u"8080-8880"_s}, std::nullopt});
    o.sniffer = o.sniffer.withSniff(S::sniffTls, SnifferConfig{});
    o.ntpOverrideKeys = {N::enable, N::server, N::port, N::writeToSystem};
  });
  for (const tk::Brightness b : {tk::Brightness::light, tk::Brightness::dark}) {
    const bool dark = b == tk::Brightness::dark;
    mount(tk::make<SnifferView>(id), b);
    tavik::expectMatchesReference(tester.render(), dark ? "sniffer_entries_dark" : "sniffer_entries_light");
    // The protocol page is opened from the entries page just pictured, so the order matters. The
    // next mount then starts afresh from the NTP page.
    ASSERT_TRUE(tapSettled(u"HTTP"_s)) << probe.describe();
    tavik::expectMatchesReference(tester.render(), dark ? "sniffer_protocol_dark" : "sniffer_protocol_light");
    mount(tk::make<NtpView>(id), b);
    tavik::expectMatchesReference(tester.render(), dark ? "ntp_entries_dark" : "ntp_entries_light");
    // A newly stored profile has no NTP override, which is what brings up the empty state.
    mount(tk::make<NtpView>(storeProfile()), b);
    // Pins the illustration's shape and accent layout, so the picture doesn't depend on which ones
    // the state picked when it was created.
    fixIllustrations();
    tavik::expectMatchesReference(tester.render(), dark ? "ntp_empty_dark" : "ntp_empty_light");
  }
}

}  // namespace
}  // namespace ov::test
