#include "app/models/patch_clash_config.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "settings_fixture.h"

namespace ov {
namespace {

using testing::keysOf;
using testing::parse;
using G = GeneralOverrideKey;

const OrderedSet<G> kLegacyGeneralKeys{G::unifiedDelay, G::tcpConcurrent, G::ipv6,
                                       G::geodataLoader};

TEST(PatchClashConfig, EmptyObjectIsTheDefaultPatchWithTheLegacyGeneralKeys) {
  const auto patch = PatchClashConfig::fromJson(parse("{}"));
  EXPECT_EQ(patch,
            with(PatchClashConfig{}, &PatchClashConfig::generalOverrideKeys, kLegacyGeneralKeys));
  EXPECT_TRUE(PatchClashConfig{}.generalOverrideKeys.isEmpty());
  EXPECT_TRUE(patch.dnsOverrideKeys.isEmpty());
  EXPECT_TRUE(patch.tunOverrideKeys.isEmpty());
}

TEST(PatchClashConfig, GeneralKeySetsOfOlderPatches) {
  const std::string other = R"("https://probe.example/204")";
  struct Case {
    std::string json;
    QList<G> keys;
  };
  const Case cases[] = {
      {R"({"general-override-keys": []})", {}},
      {R"({"general-override-keys": ["ipv6", "nope", 3, "ipv6", "test-url"]})",
       {G::ipv6, G::testUrl}},
      {R"({"test-url": )" + other + "}", kLegacyGeneralKeys.items() + QList<G>{G::testUrl}},
      {R"({"test-url": ")" + toUtf8(defaultTestUrl()) + R"("})", kLegacyGeneralKeys.items()},
      {R"({"test-url": null})", kLegacyGeneralKeys.items()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PatchClashConfig::fromJson(Json::parse(c.json)).generalOverrideKeys.items(), c.keys)
        << c.json;
}

TEST(PatchClashConfig, MixedPortThatIsNotUsableReadsAs7890AndIsReported) {
  struct Case {
    const char* json;
    qint64 port;
    bool reported;
  };
  const Case cases[] = {
      {R"({"mixed-port": "7890"})", 7890, true},
      {R"({"mixed-port": 0})", 7890, true},
      {R"({"mixed-port": 65536})", 7890, true},
      {R"({"mixed-port": -1})", 7890, true},
      {R"({"mixed-port": 8080.5})", 7890, true},
      {R"({"mixed-port": [8080]})", 7890, true},
      {R"({"mixed-port": 8080})", 8080, false},
      {R"({"mixed-port": 8080.0})", 8080, false},
      {R"({"mixed-port": 65535})", 65535, false},
      {R"({"mixed-port": null})", 7890, false},
      {R"({})", 7890, false},
  };
  for (const auto& c : cases) {
    const Json raw = parse(c.json);
    EXPECT_EQ(PatchClashConfig::fromJson(raw).mixedPort, c.port) << c.json;
    const auto reported = unusableMixedPort(raw);
    EXPECT_EQ(reported.has_value(), c.reported) << c.json;
    if (reported) {
      EXPECT_EQ(*reported, raw["mixed-port"]) << c.json;
    }
  }
  EXPECT_EQ(unusableMixedPort(parse("[1]")), std::nullopt);
}

TEST(PatchClashConfig, OlderTunSectionBecomesTheTunOverride) {
  const auto patch = PatchClashConfig::fromJson(
      parse(R"({"tun": {"enable": true, "mtu": 1500, "strict-route": true}})"));
  EXPECT_TRUE(patch.tun.enable);
  EXPECT_EQ(patch.tun.mtu, 1500);
  EXPECT_EQ(patch.tunOverride.mtu, 1500);
  EXPECT_TRUE(patch.tunOverride.strictRoute);
  EXPECT_EQ(patch.tunOverride.dnsHijack, QList<QString>{"any:53"});
  EXPECT_EQ(patch.tunOverrideKeys.items(),
            (QList<TunOverrideKey>{TunOverrideKey::mtu, TunOverrideKey::strictRoute}));

  const auto clamped = PatchClashConfig::fromJson(parse(
      R"({"tun": {"mtu": 100, "congestion-controller": "bbr", "strict-route": "yes",
                  "route-address": ["10.0.0.0/8"], "route-exclude-address": ["10.1.0.0/16"]}})"));
  EXPECT_EQ(clamped.tun.mtu, 1280);
  EXPECT_FALSE(clamped.tunOverride.strictRoute);
  EXPECT_EQ(
      clamped.tunOverrideKeys.items(),
      (QList<TunOverrideKey>{TunOverrideKey::mtu, TunOverrideKey::congestionController,
                             TunOverrideKey::routeAddress, TunOverrideKey::routeExcludeAddress}));

  const auto stored = PatchClashConfig::fromJson(parse(
      R"({"tun": {"mtu": 1500}, "tun-override": {"mtu": 1400}, "tun-override-keys": ["udp-timeout"]})"));
  EXPECT_EQ(stored.tunOverride.mtu, 1400);
  EXPECT_EQ(stored.tunOverrideKeys.items(), QList<TunOverrideKey>{TunOverrideKey::udpTimeout});
}

TEST(PatchClashConfig, OlderDnsSectionKeepsOverridingItsTwentyKeys) {
  EXPECT_EQ(PatchClashConfig::fromJson(parse(R"({"dns": {}})")).dnsOverrideKeys.size(), 20);
  EXPECT_TRUE(PatchClashConfig::fromJson(parse(R"({})")).dnsOverrideKeys.isEmpty());
  EXPECT_TRUE(PatchClashConfig::fromJson(parse(R"({"dns": {}, "dns-override-keys": null})"))
                  .dnsOverrideKeys.isEmpty());
}

TEST(PatchClashConfig, GeodataLocationsReplaceTheDefaultsWhole) {
  const auto patch =
      PatchClashConfig::fromJson(parse(R"({"geox-url": {"geo-ip": "x", "geosite": "y"}})"));
  EXPECT_EQ(patch.geoXUrl, (OrderedMap<GeoResource, QString>{{GeoResource::GEOIP, "x"},
                                                             {GeoResource::GEOSITE, "y"}}));
  EXPECT_EQ(toJson(patch)["geox-url"].dump(), R"({"geoip":"x","geosite":"y"})");
  EXPECT_EQ(keysOf(toJson(PatchClashConfig{})["geox-url"]),
            (std::vector<std::string>{"mmdb", "asn", "geoip", "geosite"}));
  try {
    PatchClashConfig::fromJson(parse(R"({"geox-url": {"GeoIP": "x"}})"));
    FAIL();
  } catch (const JsonReadError& e) {
    EXPECT_TRUE(e.problem().contains(QStringLiteral("Invalid geo resource"))) << e.what();
  }
}

TEST(PatchClashConfig, DamagedValuesFailTheReadButNotInsideItsSections) {
  for (const char* bad :
       {R"({"mode": "auto"})", R"({"log-level": "trace"})", R"({"geodata-loader": "fast"})",
        R"({"external-controller": "0.0.0.0:9090"})", R"({"allow-lan": 1})",
        R"({"socks-port": "1080"})", R"({"tun": []})", R"({"dns": "on"})", R"({"tun-override": 5})",
        R"({"geox-url": []})", R"({"geox-url": {"mmdb": 1}})", R"({"hosts": {"a": 1}})",
        R"({"dns-override-keys": "enable"})", R"({"mitm": {"enable": "yes"}})",
        R"({"find-process-mode": 1})", R"({"global-ua": false})"})
    EXPECT_THROW(PatchClashConfig::fromJson(parse(bad)), JsonReadError) << bad;

  struct Case {
    const char* json;
    ExternalControllerStatus controller;
    FindProcessMode findProcess;
    InterfaceNameMode interfaceName;
  };
  const Case cases[] = {
      {R"({"external-controller": ""})", ExternalControllerStatus::close, FindProcessMode::strict,
       InterfaceNameMode::clear},
      {R"({"external-controller": "127.0.0.1:9090", "find-process-mode": "off", "interface-name-mode": "auto"})",
       ExternalControllerStatus::open, FindProcessMode::strict, InterfaceNameMode::clear},
      {R"({"find-process-mode": "always", "interface-name-mode": "follow"})",
       ExternalControllerStatus::close, FindProcessMode::always, InterfaceNameMode::follow},
  };
  for (const auto& c : cases) {
    const auto patch = PatchClashConfig::fromJson(parse(c.json));
    EXPECT_EQ(patch.externalController, c.controller) << c.json;
    EXPECT_EQ(patch.findProcessMode, c.findProcess) << c.json;
    EXPECT_EQ(patch.interfaceNameMode, c.interfaceName) << c.json;
  }

  testing::LogCapture log;
  const auto patch = PatchClashConfig::fromJson(parse(
      R"({"tun": {"enable": true, "stack": "warp"}, "dns": {"enable": "x", "ipv6": true}, "allow-lan": true})"));
  EXPECT_TRUE(patch.tun.enable);
  EXPECT_EQ(patch.tun.stack, Tun{}.stack);
  EXPECT_TRUE(patch.dns.ipv6);
  EXPECT_TRUE(patch.allowLan);
  EXPECT_FALSE(log.discarded(QStringLiteral("tun config")).empty());
  EXPECT_FALSE(log.discarded(QStringLiteral("dns config")).empty());
}

TEST(PatchClashConfig, WritesAll34KeysAndReadsBackEqual) {
  PatchClashConfig patch;
  patch.mixedPort = 7891;
  patch.mode = Mode::global;
  patch.logLevel = LogLevel::debug;
  patch.externalController = ExternalControllerStatus::open;
  patch.secret = QStringLiteral("s3cr3t");
  patch.globalUa = QStringLiteral("agent/1");
  patch.hosts.insert(QStringLiteral("router.lan"), QStringLiteral("192.168.1.1"));
  patch.dnsOverrideKeys = {DnsOverrideKey::nameserver, DnsOverrideKey::enable};
  patch.tunOverrideKeys = {TunOverrideKey::gso};
  patch.generalOverrideKeys = {G::testUrl};
  patch.tun.enable = true;
  patch.mitm.capture = true;
  const Json json = toJson(patch);
  const auto keys = keysOf(json);
  ASSERT_EQ(keys.size(), 34u);
  EXPECT_EQ(keys.front(), "mixed-port");
  EXPECT_EQ(keys[18], "tun");
  EXPECT_EQ(keys[20], "dns-override-keys");
  EXPECT_EQ(keys.back(), "mitm");
  EXPECT_EQ(json["external-controller"], "127.0.0.1:9090");
  EXPECT_EQ(json["dns-override-keys"].dump(), R"(["nameserver","enable"])");
  EXPECT_TRUE(toJson(PatchClashConfig{})["global-ua"].is_null());
  EXPECT_EQ(PatchClashConfig::fromJson(json), patch);
}

TEST(PatchClashConfig, ControllerSecretFollowsTheControllerState) {
  const PatchClashConfig closed;
  const auto openEmpty =
      with(closed, &PatchClashConfig::externalController, ExternalControllerStatus::open);
  const auto a = openEmpty.ensureControllerSecret();
  const auto b = openEmpty.ensureControllerSecret();
  EXPECT_EQ(a.secret.size(), 16);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9]{16}$")).match(a.secret).hasMatch());
  EXPECT_NE(a.secret, b.secret);
  EXPECT_EQ(a.ensureControllerSecret(), a);
  EXPECT_EQ(closed.ensureControllerSecret(), closed);
  EXPECT_EQ(with(closed, &PatchClashConfig::secret, QStringLiteral("old")).ensureControllerSecret(),
            closed);
}

TEST(PatchClashConfig, UpdateParamsCarryPickedGeneralValuesOnly) {
  PatchClashConfig patch;
  patch.ipv6 = true;
  patch.tcpConcurrent = false;
  patch.unifiedDelay = false;
  const CoreOptions options{QStringLiteral("https://t"), true, 5000, false};
  const auto none = patch.toUpdateParams({}, options);
  EXPECT_EQ(none.ipv6, std::nullopt);
  EXPECT_EQ(none.tcpConcurrent, std::nullopt);
  EXPECT_EQ(none.unifiedDelay, std::nullopt);

  patch.generalOverrideKeys = {G::ipv6, G::tcpConcurrent, G::unifiedDelay};
  patch.externalController = ExternalControllerStatus::open;
  patch.secret = QStringLiteral("s3cr3t");
  const auto picked = patch.toUpdateParams({QStringLiteral("user:pw")}, options);
  EXPECT_EQ(picked.ipv6, true);
  EXPECT_EQ(picked.tcpConcurrent, false);
  EXPECT_EQ(picked.unifiedDelay, false);
  EXPECT_EQ(picked.options, options);

  const Json json = picked.toJson();
  EXPECT_EQ(keysOf(json), (std::vector<std::string>{
                              "tun", "mixed-port", "allow-lan", "find-process-mode", "mode",
                              "log-level", "ipv6", "tcp-concurrent", "external-controller",
                              "secret", "unified-delay", "authentication", "geo-auto-update",
                              "geo-update-interval", "geox-url", "options"}));
  EXPECT_EQ(json["tun"], patch.tun.coreJson());
  EXPECT_EQ(json["external-controller"], "127.0.0.1:9090");
  EXPECT_EQ(none.toJson()["external-controller"], "");
  EXPECT_TRUE(none.toJson()["ipv6"].is_null());
  EXPECT_EQ(keysOf(json["geox-url"]),
            (std::vector<std::string>{"mmdb", "asn", "geoip", "geosite"}));
  EXPECT_EQ(
      json["options"].dump(),
      R"({"test-url":"https://t","skip-cert-verify":true,"delay-test-timeout":5000,"mitm-capture":false})");
}

TEST(PatchClashConfig, TextFormsHideTheSecretAndTheCredentials) {
  PatchClashConfig patch;
  patch.secret = QStringLiteral("s3cr3t");
  const QString patchText = textOf(patch);
  EXPECT_TRUE(patchText.startsWith(QStringLiteral("PatchClashConfig(mixedPort: 7890, ")));
  EXPECT_TRUE(patchText.contains(QStringLiteral("secret: ***")));
  const QString paramsText = textOf(patch.toUpdateParams({QStringLiteral("user:hunter2")}, {}));
  for (const QString& text : {patchText, paramsText}) {
    EXPECT_FALSE(text.contains(QStringLiteral("s3cr3t"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("hunter2"))) << text.toStdString();
  }
}

TEST(PatchClashConfig, GeneralOverrideJsonLeavesTheTestUrlToTheCoreOptions) {
  PatchClashConfig patch;
  patch.generalOverrideKeys = {G::testUrl};
  EXPECT_EQ(patch.generalOverrideJson(), Json::object());
  patch.generalOverrideKeys = {G::geodataLoader, G::testUrl, G::ipv6, G::unifiedDelay,
                               G::tcpConcurrent};
  EXPECT_EQ(
      patch.generalOverrideJson().dump(),
      R"({"unified-delay":true,"tcp-concurrent":true,"ipv6":false,"geodata-loader":"memconservative"})");
}

TEST(PatchClashConfig, SetupOnlyIgnoresWhatTheLiveUpdateCarries) {
  const PatchClashConfig base;
  std::vector<PatchClashConfig> live;
  auto add = [&](auto member, auto value) { live.push_back(with(base, member, value)); };
  add(&PatchClashConfig::mode, Mode::direct);
  add(&PatchClashConfig::logLevel, LogLevel::silent);
  add(&PatchClashConfig::allowLan, true);
  add(&PatchClashConfig::ipv6, true);
  add(&PatchClashConfig::findProcessMode, FindProcessMode::always);
  add(&PatchClashConfig::unifiedDelay, false);
  add(&PatchClashConfig::tcpConcurrent, false);
  add(&PatchClashConfig::tun, with(Tun{}, &Tun::enable, true));
  add(&PatchClashConfig::mixedPort, qint64(1234));
  add(&PatchClashConfig::externalController, ExternalControllerStatus::open);
  add(&PatchClashConfig::secret, QStringLiteral("x"));
  add(&PatchClashConfig::testUrl, QStringLiteral("https://t"));
  add(&PatchClashConfig::geoXUrl, OrderedMap<GeoResource, QString>{});
  add(&PatchClashConfig::geoAutoUpdate, false);
  add(&PatchClashConfig::geoUpdateInterval, qint64(1));
  add(&PatchClashConfig::mitm, with(Mitm{}, &Mitm::capture, true));
  for (const auto& changed : live)
    EXPECT_EQ(changed.setupOnly(), base.setupOnly()) << textOf(changed).toStdString();

  for (const auto& changed :
       {with(base, &PatchClashConfig::socksPort, qint64(1080)),
        with(base, &PatchClashConfig::globalUa, std::optional<QString>("ua")),
        with(base, &PatchClashConfig::mitm, with(Mitm{}, &Mitm::enable, true))})
    EXPECT_NE(changed.setupOnly(), base.setupOnly());
}

}  // namespace
}  // namespace ov
