/*
 * Checks how a whole Config is read from JSON, written back and recovered from damaged text. The
 * strict reader throws on a wrong value, while the ordinary one drops that value, logs it and
 * keeps the rest, so several tests run both on the same document. Older keys are folded into their
 * present places during reading and are absent from what toJson writes. The fixture supplies the
 * password sealing that the stored credentials depend on. The closing tests cut the stored text
 * short and expect the sections that ended before the cut to survive.
 */
#include "app/models/config.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <functional>

#include "settings_fixture.h"

namespace ov {
namespace {

using testing::keysOf;
using testing::parse;

class ConfigTest : public testing::ProtectedTest {};

// A null Json stands for having no document at all and takes the platform defaults, while an empty
// object takes the reader's defaults. Two fields are aligned before the comparison, the bypass
// list and the general override keys, so a new field whose two defaults differ makes the equality
// fail.
TEST_F(ConfigTest, NoDocumentDiffersFromAnEmptyOneOnlyInTheBypassList) {
  const Config fresh = Config::realFromJson(Json());
  const Config empty = Config::realFromJson(parse("{}"));
  EXPECT_EQ(fresh.networkProps.bypassDomain.size(), 27);
  EXPECT_EQ(fresh.networkProps.bypassDomain.last(), QStringLiteral("<local>"));
  EXPECT_EQ(empty.networkProps.bypassDomain, defaultBypassDomain());
  Config aligned = empty;
  aligned.networkProps.bypassDomain = platformDefaultBypassDomain();
  aligned.patchClashConfig.generalOverrideKeys = fresh.patchClashConfig.generalOverrideKeys;
  EXPECT_EQ(aligned, fresh);
  EXPECT_EQ(fresh.appSettingProps.dashboardWidgets, platformDefaultDashboardWidgets());
  EXPECT_EQ(fresh.davProps, std::nullopt);
  EXPECT_EQ(fresh.themeProps.primaryColor, kDefaultPrimaryColor);
}

TEST_F(ConfigTest, OlderRouteModeFoldsIntoBypassPrivateRoute) {
  struct Case {
    const char* json;
    bool bypassPrivate;
    QList<QString> routes;
  };
  const QList<QString> routes{QStringLiteral("0.0.0.0/1")};
  // An explicit bypassPrivateRoute wins over routeMode, so the fourth case keeps its route
  // although the older text says bypassPrivate. A routeMode that is not text counts as false. The
  // last case has a tun that is not an object, and the fold must get past it without losing the
  // flag.
  const Case cases[] = {
      {R"({"networkProps": {"routeMode": "bypassPrivate"}, "patchClashConfig": {"tun": {"route-address": ["0.0.0.0/1"]}}})",
       true,
       {}},
      {R"({"networkProps": {"routeMode": "config"}, "patchClashConfig": {"tun": {"route-address": ["0.0.0.0/1"]}}})",
       false, routes},
      {R"({"networkProps": {"routeMode": 1}})", false, {}},
      {R"({"networkProps": {"routeMode": "bypassPrivate", "bypassPrivateRoute": false},
           "patchClashConfig": {"tun": {"route-address": ["0.0.0.0/1"]}}})",
       false, routes},
      {R"({"networkProps": {"routeMode": "bypassPrivate"}, "patchClashConfig": {"tun": "damaged"}})",
       true,
       {}},
  };
  for (const auto& c : cases) {
    const Json document = parse(c.json);
    // The fold rewrites keys, so it has to work on its own copy; this deep copy would reveal a
    // change made to the caller's document.
    const Json before = document;
    const Config config = Config::fromJson(document);
    EXPECT_EQ(config.networkProps.bypassPrivateRoute, c.bypassPrivate) << c.json;
    EXPECT_EQ(config.patchClashConfig.tun.routeAddress, c.routes) << c.json;
    EXPECT_EQ(document, before) << "the caller's document is left alone";
  }
}

TEST_F(ConfigTest, OlderTestUrlMovesIntoThePatch) {
  struct Case {
    const char* json;
    QString testUrl;
  };
  // The older address is used just where the patch has no test-url of its own, and a null patch
  // counts as having none. An empty text or a number is passed over without an error, even by the
  // strict reader, and the default address applies.
  const Case cases[] = {
      {R"({"appSettingProps": {"testUrl": "https://old/204"}})", QStringLiteral("https://old/204")},
      {R"({"appSettingProps": {"testUrl": "https://old/204"}, "patchClashConfig": null})",
       QStringLiteral("https://old/204")},
      {R"({"appSettingProps": {"testUrl": "https://old/204"}, "patchClashConfig": {"test-url": "https://new"}})",
       QStringLiteral("https://new")},
      {R"({"appSettingProps": {"testUrl": ""}})", defaultTestUrl()},
      {R"({"appSettingProps": {"testUrl": 4}})", defaultTestUrl()},
  };
  for (const auto& c : cases) {
    const Config config = Config::strictFromJson(parse(c.json));
    EXPECT_EQ(config.patchClashConfig.testUrl, c.testUrl) << c.json;
  }
  const Config moved = Config::strictFromJson(parse(cases[0].json));
  EXPECT_TRUE(moved.patchClashConfig.generalOverrideKeys.contains(GeneralOverrideKey::testUrl))
      << "the patch's own older-key steps run on the moved value";
}

// With overrideDns true the stored key list is narrowed rather than replaced: of the five keys
// here, enable and fake-ip-range drop out and the other three keep their order.
TEST_F(ConfigTest, OlderOverrideDnsSwitchNarrowsTheDnsKeys) {
  const char* keys = R"(["enable", "listen", "nameserver", "fake-ip-range", "direct-nameserver"])";
  const std::string patch =
      std::string(R"("patchClashConfig": {"dns-override-keys": )") + keys + "}";
  struct Case {
    std::string json;
    QList<DnsOverrideKey> expected;
  };
  // Presence of the switch matters as well as its value. False, null and the text "true" each
  // clear the list, and leaving the switch out keeps all five keys. Null is therefore not the same
  // as absent here, unlike the null patch in the test URL cases.
  const Case cases[] = {
      {"{" + patch + R"(, "overrideDns": true})",
       {DnsOverrideKey::listen, DnsOverrideKey::nameserver, DnsOverrideKey::directNameserver}},
      {"{" + patch + R"(, "overrideDns": false})", {}},
      {"{" + patch + R"(, "overrideDns": null})", {}},
      {"{" + patch + R"(, "overrideDns": "true"})", {}},
      {"{" + patch + "}",
       {DnsOverrideKey::enable, DnsOverrideKey::listen, DnsOverrideKey::nameserver,
        DnsOverrideKey::fakeIpRange, DnsOverrideKey::directNameserver}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Config::strictFromJson(Json::parse(c.json)).patchClashConfig.dnsOverrideKeys.items(),
              c.expected)
        << c.json;
}

// The member is called windowProps but its document key is windowGeometry. A windowProps key in
// the document is ignored, so its width of 1 must not replace 900.
TEST_F(ConfigTest, WindowGeometryIsReadUnderItsDocumentKey) {
  const Config config = Config::fromJson(parse(R"({"windowGeometry": {"width": 900, "height": 600},
                                                   "windowProps": {"width": 1}})"));
  EXPECT_EQ(config.windowProps.width, 900.0);
  EXPECT_EQ(config.windowProps.height, 600.0);
}

TEST_F(ConfigTest, SalvageDropsOnlyDamagedValuesAndNamesThem) {
  struct Case {
    const char* json;
    const char* path;  // named in the warning
    std::function<void(const Config&)> check;
  };
  const Case cases[] = {
      {R"({"networkProps": {"systemProxy": "yes", "pacMode": true}, "currentProfileId": 42})",
       "networkProps.systemProxy",
       [](const Config& c) {
         // True is the default coming back after "yes" was dropped, not "yes" being taken as a
         // truth value. The pacMode and profile checks show that neighbours at both levels are
         // kept.
         EXPECT_TRUE(c.networkProps.systemProxy);
         EXPECT_TRUE(c.networkProps.pacMode);
         EXPECT_EQ(c.currentProfileId, 42);
       }},
      {R"({"vpnProps": {"accessControlProps": {"mode": "all", "enable": true, "acceptList": ["a"]}}})",
       "vpnProps.accessControlProps.mode",
       [](const Config& c) {
         // An unlisted name falls back to rejectSelected, while the switch and list beside it stay
         // as stored.
         EXPECT_EQ(c.vpnProps.accessControlProps.mode, AccessControlMode::rejectSelected);
         EXPECT_TRUE(c.vpnProps.accessControlProps.enable);
         EXPECT_EQ(c.vpnProps.accessControlProps.acceptList, QList<QString>{"a"});
       }},
      {R"({"appSettingProps": "dark", "excludeSSIDs": ["home"]})", "appSettingProps",
       [](const Config& c) {
         // A section that is not an object has nothing to salvage inside it, so the whole section
         // returns to its defaults.
         EXPECT_EQ(c.appSettingProps, AppSettingProps{});
         EXPECT_EQ(c.excludeSSIDs, QList<QString>{"home"});
       }},
      {R"({"hotKeyActions": [{"action": "mode"}, {"action": "pause"}, {"action": "exit", "key": 81}]})",
       "hotKeyActions[1]",
       [](const Config& c) {
         // A damaged list element is removed, not replaced by a default, so exit moves from
         // position 2 to 1. The warning still uses the position in the document, where "pause" is
         // element 1.
         ASSERT_EQ(c.hotKeyActions.size(), 2);
         EXPECT_EQ(c.hotKeyActions[1].action, HotAction::exit);
       }},
      {R"({"excludeSSIDs": ["home", 5, "office"], "currentProfileId": "7"})", "excludeSSIDs[1]",
       [](const Config& c) {
         // Two values are lost in this document, the 5 and the "7", which is not converted to a
         // number. The path column names just the first of them.
         EXPECT_EQ(c.excludeSSIDs, (QList<QString>{"home", "office"}));
         EXPECT_EQ(c.currentProfileId, std::nullopt);
       }},
      {R"({"patchClashConfig": {"mode": "auto", "mixed-port": 7000, "external-controller": "0.0.0.0:1"}})",
       "patchClashConfig.mode",
       [](const Config& c) {
         EXPECT_EQ(c.patchClashConfig.mode, Mode::rule);
         EXPECT_EQ(c.patchClashConfig.mixedPort, 7000);
         EXPECT_EQ(c.patchClashConfig.externalController, ExternalControllerStatus::close);
       }},
      {R"({"davProps": {"uri": "u"}, "proxiesStyleProps": {"sortType": "speed", "layout": "tight"}})",
       "davProps.",  // the required user is missing: the whole object goes
       [](const Config& c) {
         // davProps is optional, so losing it leaves nullopt instead of an object with empty
         // texts.
         EXPECT_EQ(c.davProps, std::nullopt);
         EXPECT_EQ(c.proxiesStyleProps.layout, ProxiesLayout::tight);
         EXPECT_EQ(c.proxiesStyleProps.sortType, ProxiesSortType::none);
       }},
  };
  for (const auto& c : cases) {
    const Json document = parse(c.json);
    // The strict reader must reject the same document first. Otherwise a case could pass simply
    // because its value was acceptable all along.
    EXPECT_THROW(Config::strictFromJson(document), JsonReadError) << c.json;
    // Capturing starts after the strict attempt and before the tolerant read, so the count below
    // covers the tolerant read alone.
    testing::LogCapture log;
    const Config config = Config::fromJson(document);
    c.check(config);
    const auto lines = log.discarded(QStringLiteral("config"));
    // One read gives one line however many values it discards; the documents with two damaged
    // values rely on this.
    ASSERT_EQ(lines.size(), 1u) << c.json;
    // The expression strips a trailing dot, turning "davProps." into "davProps", and leaves the
    // other paths as they are.
    EXPECT_TRUE(lines[0].contains(QString::fromUtf8(c.path).remove(QRegularExpression("\\.$"))))
        << lines[0].toStdString();
  }
}

// Damage is placed at each section and each of its direct values in turn, and the other sections
// must be written back unchanged.
TEST_F(ConfigTest, AnyWrongTypeAnywhereNearTheTopLosesOnlyThatValue) {
  Config stored = Config::defaultDocument();
  // The defaults have no profile and no DAV settings, so these are filled in to give the sweep
  // real values to lose. DAVProps needs both uri and user, or it would not read back at all.
  stored.currentProfileId = 5;
  stored.davProps = DAVProps{};
  stored.davProps->uri = QStringLiteral("https://dav");
  stored.davProps->user = QStringLiteral("me");
  stored.hotKeyActions = {hotKeyActionOf({}, HotAction::mode)};
  stored.excludeSSIDs = {QStringLiteral("home")};
  const Json document = stored.toJson();
  // Some of these fit some slots, such as true in a boolean. That is why the damaged section
  // itself is not compared afterwards, just the others.
  const Json wrongValues[] = {Json(7), Json("x"), Json::array({1}), Json::object({{"k", 1}}),
                              Json(true)};

  // Each second-level value of every section, and every section itself, in turn.
  std::vector<std::pair<std::string, std::string>> paths;
  for (auto top = document.begin(); top != document.end(); ++top) {
    // An empty key marks the section itself as the target. Sections that are not objects add this
    // entry alone.
    paths.emplace_back(top.key(), "");
    if (top->is_object())
      for (auto inner = top->begin(); inner != top->end(); ++inner)
        paths.emplace_back(top.key(), inner.key());
  }
  testing::LogCapture quiet;
  for (const auto& [section, key] : paths) {
    for (const Json& wrong : wrongValues) {
      // Starting from the intact document each time keeps one damage from hiding or adding to
      // another.
      Json damaged = document;
      (key.empty() ? damaged[section] : damaged[section][key]) = wrong;
      Config config;
      ASSERT_NO_THROW(config = Config::fromJson(damaged))
          << section << "." << key << " = " << wrong.dump();
      const Json written = config.toJson();
      for (auto top = document.begin(); top != document.end(); ++top)
        if (top.key() != section) {
          EXPECT_EQ(written[top.key()], *top)
              << top.key() << " after damage at " << section << "." << key;
        }
    }
  }
}

// A fractional profile id is cut to its whole part, 9.7 giving 9. Text that is valid JSON but not
// an object yields the full defaults with one warning.
TEST_F(ConfigTest, UnknownKeysAndNonObjectsNeverFail) {
  const Config config =
      Config::realFromJson(parse(R"({"future": {"x": 1}, "currentProfileId": 9.7})"));
  EXPECT_EQ(config.currentProfileId, 9);
  for (const char* odd : {"[]", "\"config\"", "12", "true"}) {
    testing::LogCapture log;
    EXPECT_EQ(Config::realFromJson(parse(odd)), Config::defaultDocument()) << odd;
    EXPECT_EQ(log.discarded(QStringLiteral("config")).size(), 1u) << odd;
  }
}

TEST_F(ConfigTest, WritesExactlyTheElevenKeysAndNoOlderOnes) {
  // The input mixes older keys at the top level and inside sections, and its profile id is too
  // large for 32 bits, so the round trip below would also expose a narrowed id.
  const Config config = Config::fromJson(parse(R"({"overrideDns": true, "routeMode": "x",
      "appSettingProps": {"testUrl": "https://old", "isAnimateToPage": true},
      "networkProps": {"routeMode": "bypassPrivate"}, "currentProfileId": 123456789012})"));
  const Json json = config.toJson();
  // Comparing vectors checks the order of the keys too, not just which ones are present.
  EXPECT_EQ(keysOf(json), (std::vector<std::string>{
                              "currentProfileId", "hotKeyActions", "appSettingProps", "davProps",
                              "networkProps", "vpnProps", "themeProps", "proxiesStyleProps",
                              "windowGeometry", "patchClashConfig", "excludeSSIDs"}));
  // Missing DAV settings are written as an explicit null, so the key is there in either case.
  EXPECT_TRUE(json["davProps"].is_null());
  EXPECT_FALSE(json["appSettingProps"].contains("testUrl"));
  EXPECT_FALSE(json["networkProps"].contains("routeMode"));
  EXPECT_EQ(json["patchClashConfig"]["test-url"], "https://old");
  // The strict reader must accept what toJson produced, and a second write must give the same
  // document. Otherwise each load and save could alter the settings a little more.
  EXPECT_EQ(Config::strictFromJson(json), config);
  EXPECT_EQ(Config::strictFromJson(json).toJson(), json);
}

TEST_F(ConfigTest, PasswordsStaySealedAndOnesSealedElsewhereSurviveASave) {
  Json document = parse(R"({"networkProps": {"authentication": {"enable": true, "username": "u"}},
                           "davProps": {"uri": "https://dav", "user": "me"}})");
  // Both passwords are sealed under a different protector, so this one cannot open them and has to
  // carry the sealed text along unread.
  document["networkProps"]["authentication"]["protectedPassword"] =
      sealedFor(foreign, QStringLiteral("a"));
  document["davProps"]["protectedPassword"] = sealedFor(foreign, QStringLiteral("b"));
  const Config restored = Config::realFromJson(document);
  EXPECT_TRUE(restored.networkProps.authentication.passwordNeedsReentry());
  EXPECT_TRUE(restored.davProps->passwordNeedsReentry());
  const Json saved = restored.toJson();
  EXPECT_EQ(saved["networkProps"]["authentication"]["protectedPassword"],
            document["networkProps"]["authentication"]["protectedPassword"]);
  EXPECT_EQ(saved["davProps"]["protectedPassword"], document["davProps"]["protectedPassword"]);
  // A sealed text that cannot be opened does not count as an older form, so it does not ask for
  // another save.
  EXPECT_FALSE(Config::storesOlderPasswords(saved));

  Config mine = restored;
  // withPassword returns a changed copy, so the result has to be assigned back for the new
  // password to take effect.
  mine.networkProps.authentication =
      mine.networkProps.authentication.withPassword(QStringLiteral("pw1"));
  mine.davProps = mine.davProps->withPassword(QStringLiteral("pw2"));
  const QString text = textOf(mine);
  EXPECT_FALSE(text.contains(QStringLiteral("pw1")));
  EXPECT_FALSE(text.contains(QStringLiteral("pw2")));
  const Config reread = Config::realFromJson(mine.toJson());
  EXPECT_EQ(reread.networkProps.authentication.password, QStringLiteral("pw1"));
  EXPECT_EQ(reread.davProps->password, QStringLiteral("pw2"));
}

TEST_F(ConfigTest, OlderPasswordFormsAskForAnImmediateSave) {
  struct Case {
    const char* json;
    bool older;
  };
  // A non-empty older password counts in either section, whether plain or in the v1 form. A
  // protectedPassword text beside it takes precedence and makes the answer false. A section of the
  // wrong type gives false instead of an error.
  const Case cases[] = {
      {R"({})", false},
      {R"({"davProps": {"uri": "u", "user": "me", "password": "plain"}})", true},
      {R"({"davProps": {"uri": "u", "user": "me", "password": "v1.AAAAAAAAAAAAAAAAAAAAAA==.AAAA"}})",
       true},
      {R"({"davProps": {"uri": "u", "user": "me", "protectedPassword": ""}})", false},
      {R"({"networkProps": {"authentication": {"password": "pw"}}})", true},
      {R"({"networkProps": {"authentication": {"password": "pw", "protectedPassword": "x"}}})",
       false},
      {R"({"networkProps": []})", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Config::storesOlderPasswords(parse(c.json)), c.older) << c.json;
}

TEST_F(ConfigTest, TruncatedTextKeepsEveryCompleteValue) {
  Config stored = Config::defaultDocument();
  stored.currentProfileId = 1234567890123;
  stored.appSettingProps.locale = QStringLiteral("fr");
  stored.excludeSSIDs = {QStringLiteral("home")};
  stored.themeProps.pureBlack = true;
  const std::string text = stored.toJson().dump();

  // Cut after the theme settings: everything before them survives, the rest takes defaults.
  const auto cut = text.find("\"proxiesStyleProps\"");
  // The dumped text is compact, so 25 characters from here cover the 19 of the quoted name, the
  // colon, the brace and the first four characters inside the section.
  ASSERT_NE(cut, std::string::npos);
  testing::LogCapture log;
  const Config recovered = Config::fromStoredText(QString::fromStdString(text.substr(0, cut + 25)));
  EXPECT_EQ(recovered.currentProfileId, stored.currentProfileId);
  EXPECT_EQ(recovered.appSettingProps.locale, QStringLiteral("fr"));
  EXPECT_TRUE(recovered.themeProps.pureBlack);
  // excludeSSIDs is written last and lies beyond the cut, so its stored entry cannot come back.
  EXPECT_TRUE(recovered.excludeSSIDs.isEmpty());
  EXPECT_FALSE(log.lines.empty());

  // A number at the cut may itself be cut: it is not taken.
  const auto id = text.find("1234567890123");
  // The text now ends in "12345", which is a valid number by itself. Taking it would silently
  // select a different profile, so the id must stay unset.
  const Config cutId = Config::fromStoredText(QString::fromStdString(text.substr(0, id + 5)));
  EXPECT_EQ(cutId.currentProfileId, std::nullopt);

  EXPECT_EQ(Config::fromStoredText(QString()), Config::defaultDocument());
  EXPECT_EQ(Config::fromStoredText(QStringLiteral("not json")), Config::defaultDocument());
  EXPECT_EQ(Config::fromStoredText(QString::fromStdString(text)), stored);
}

TEST_F(ConfigTest, EveryCutOfADocumentLoadsWithoutFailing) {
  const std::string text =
      R"({"currentProfileId":77,"hotKeyActions":[{"action":"mode","key":65,"modifiers":["alt"]}],)"
      R"("appSettingProps":{"locale":"ja","dashboardWidgets":["currentOutbound"],"delayTestTimeout":3000},)"
      R"("davProps":{"uri":"https://dav","user":"me","protectedPassword":"","fileName":"b.zip"},)"
      R"("networkProps":{"systemProxy":false,"bypassDomain":["a","b"]},"vpnProps":{"enable":false},)"
      R"("themeProps":{"themeMode":"dark","textScale":{"enable":true,"scale":1.2}},)"
      R"("windowGeometry":{"width":900,"height":600},"patchClashConfig":{"mixed-port":7000,"mode":"global",)"
      R"("general-override-keys":[]},"excludeSSIDs":["home"]})";
  // Reading the full text first confirms that the sample is sound before its prefixes are tried.
  const Config whole = Config::fromStoredText(QString::fromStdString(text));
  EXPECT_EQ(whole.patchClashConfig.mode, Mode::global);
  // The bound is inclusive, so both the empty text and the complete one are tried. The sample is
  // plain ASCII, so no cut splits a character.
  for (size_t n = 0; n <= text.size(); ++n) {
    Config config;
    ASSERT_NO_THROW(config = Config::fromStoredText(QString::fromStdString(text.substr(0, n))))
        << n;
    // The comma sits at index 22, so the check begins at n = 23, when the comma is part of the
    // prefix and proves that 77 is complete. At n = 22 the text ends in 77 and nothing is claimed
    // about the id.
    if (n > text.find(",\"hotKeyActions\"")) {
      EXPECT_EQ(config.currentProfileId, 77) << n;
    }
    if (n > text.find(",\"davProps\"")) {
      EXPECT_EQ(config.appSettingProps.locale, QStringLiteral("ja")) << n;
    }
  }
}

}  // namespace
}  // namespace ov
