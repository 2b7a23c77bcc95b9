#include "app/providers/actions/final_config.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/common/exception.h"
#include "app/common/file.h"
#include "app/common/yaml_reader.h"

namespace ov {
namespace {

// Settings with every value the fixtures print fixed here, not taken from the defaults.
PatchClashConfig fixtureSettings() {
  PatchClashConfig p;
  p.interfaceNameMode = InterfaceNameMode::follow;
  p.logLevel = LogLevel::warning;
  p.geoXUrl = {{GeoResource::MMDB, QStringLiteral("http://geo/m")},
               {GeoResource::ASN, QStringLiteral("http://geo/a")},
               {GeoResource::GEOIP, QStringLiteral("http://geo/i")},
               {GeoResource::GEOSITE, QStringLiteral("http://geo/s")}};
  p.tun.stack = TunStack::gvisor;
  return p;
}

MakeRealProfileState stateOf(Json raw, PatchClashConfig settings = fixtureSettings()) {
  MakeRealProfileState s;
  s.profilesPath = QStringLiteral("/data/profiles");
  s.profileId = 7;
  s.rawConfig = std::move(raw);
  s.realPatchConfig = std::move(settings);
  s.defaultUA = QStringLiteral("OV/1");
  return s;
}

Json plain(const FinalConfig& result) { return loadPlainYaml(result.yaml); }

QString md5Of(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Everything after "tun" up to "profile" is the same in every fixture that keeps the settings.
const char* const kSettingsTail = R"(geo-auto-update: true
geo-update-interval: 24
mitm:
  enable: false
  skip-server-cert-verify: false
  auto-quic-block: true
  h2: false
  hostname: []
  url-rewrite: []
  header-rewrite: []
  body-rewrite: []
  map-local: []
  request-body-mock: []
  client-source-address: []
  skip-server-cert-verify-hostname: []
  script: []
  decrypt-tls: false
  ca-fingerprint: ""
  limits:
    max-body-size: 4194304
    body-buffer: 33554432
    certificate-cache: 1024
    script-concurrency: 4
    script-memory: 268435456
    capture-entries: 2000
    capture-bytes: 67108864
)";

const char* const kHead = R"(external-controller: ""
secret: ""
external-controller-tls: ""
external-controller-unix: ""
external-controller-pipe: ""
external-ui: ""
external-ui-url: ""
log-level: "warning"
keep-alive-interval: 30
keep-alive-idle: 15
disable-keep-alive: false
routing-mark: 0
mixed-port: 7890
port: 0
socks-port: 0
redir-port: 0
tproxy-port: 0
allow-lan: false
authentication: []
skip-auth-prefixes: []
find-process-mode: "strict"
mode: "rule"
tun:
  dns-hijack:
    - "any:53"
  enable: false
  device: "OstrelVeltra"
  stack: "gvisor"
  auto-route: true
  auto-detect-interface: true
)";

const char* const kProfileToDns = R"(profile:
  store-selected: false
geox-url:
  mmdb: "http://geo/m"
  asn: "http://geo/a"
  geoip: "http://geo/i"
  geosite: "http://geo/s"
global-ua: "OV/1"
hosts: {}
dns:
  enable: true
  enhanced-mode: "fake-ip"
  nameserver:
    - "https://doh.pub/dns-query"
    - "tls://223.5.5.5:853"
)";

TEST(FinalConfigMerge, AnEmptyProfileGivesTheSettingsKeysInStepOrder) {
  const FinalConfig result = makeRealProfile(stateOf(Json::object()));
  const QString expected = QString::fromUtf8(kHead) + QString::fromUtf8(kSettingsTail) +
                           QString::fromUtf8(kProfileToDns) + QStringLiteral("rules: []\n");
  EXPECT_EQ(result.yaml, expected);
  EXPECT_EQ(result.md5, md5Of(expected));
  EXPECT_EQ(result.counts, (AppliedConfigCounts{0, 0, 0}));
}

TEST(FinalConfigMerge, AProfileKeepsItsKeyPositionsAndGetsAddedRulesFirst) {
  Json raw = Json::parse(R"({
    "mode": "global",
    "proxies": [{"name": "hk", "type": "ss"}],
    "proxy-groups": [{"name": "auto", "type": "select", "proxies": ["hk"]}],
    "dns": {"enable": true, "nameserver": ["1.1.1.1"]},
    "rules": ["DOMAIN,a.com,hk", "MATCH,auto"]
  })");
  MakeRealProfileState s = stateOf(std::move(raw));
  s.appendSystemDns = true;
  s.realPatchConfig.hosts = {{QStringLiteral("h"), QStringLiteral("1.1.1.1, 2.2.2.2;3.3.3.3")},
                             {QStringLiteral("one"), QStringLiteral(" 4.4.4.4")}};
  Rule added = Rule::parse(u"DOMAIN-SUFFIX,x.org,DIRECT", 1);
  s.addedRules = {added};
  const FinalConfig result = makeRealProfile(s);
  const QString expected =
      QStringLiteral(R"(mode: "rule"
proxies:
  - name: "hk"
    type: "ss"
proxy-groups:
  - name: "auto"
    type: "select"
    proxies:
      - "hk"
dns:
  enable: true
  nameserver:
    - "1.1.1.1"
    - "system://"
rules:
  - "DOMAIN-SUFFIX,x.org,DIRECT"
  - "DOMAIN,a.com,hk"
  - "MATCH,auto"
)");
  // The profile's own keys keep their places, with the merged values; the merge's own keys
  // follow in step order, "hosts" last.
  const qsizetype tail = result.yaml.indexOf(QStringLiteral("external-controller:"));
  ASSERT_GT(tail, 0);
  EXPECT_EQ(result.yaml.left(tail), expected);
  EXPECT_TRUE(result.yaml.endsWith(QStringLiteral("global-ua: \"OV/1\"\nhosts:\n  h:\n    - \"1.1.1.1\"\n"
                                                  "    - \"2.2.2.2\"\n    - \"3.3.3.3\"\n  one: \" 4.4.4.4\"\n")));
  const QString yaml = result.yaml;
  EXPECT_EQ(result.counts, (AppliedConfigCounts{1, 1, 3}));
  EXPECT_EQ(result.md5, md5Of(yaml));
}

TEST(FinalConfigMerge, ATenThousandProxySubscriptionIsWrittenExactly) {
  constexpr int kProxies = 10000;
  Json proxies = Json::array();
  QString expectedProxies = QStringLiteral("proxies:\n");
  QString expectedMembers;
  Json members = Json::array();
  for (int i = 0; i < kProxies; ++i) {
    const std::string name = "node-" + std::to_string(i);
    proxies.push_back(Json{{"name", name}, {"type", "ss"}, {"server", "10.0.0.1"}, {"port", 8000 + i},
                           {"cipher", "aes-128-gcm"}, {"password", "p\"w"}, {"udp", i % 2 == 0}});
    expectedProxies += QStringLiteral("  - name: \"%1\"\n    type: \"ss\"\n    server: \"10.0.0.1\"\n    port: %2\n"
                                      "    cipher: \"aes-128-gcm\"\n    password: \"p\\\"w\"\n    udp: %3\n")
                           .arg(QString::fromStdString(name))
                           .arg(8000 + i)
                           .arg(i % 2 == 0 ? QStringLiteral("true") : QStringLiteral("false"));
    members.push_back(name);
    expectedMembers += QStringLiteral("      - \"%1\"\n").arg(QString::fromStdString(name));
  }
  Json raw = Json::object();
  raw["proxies"] = proxies;
  raw["proxy-groups"] = Json::array({Json{{"name", "all"}, {"type", "url-test"}, {"proxies", members}}});
  raw["rules"] = Json::array({"GEOIP,CN,DIRECT", "MATCH,all"});
  const FinalConfig result = makeRealProfile(stateOf(std::move(raw)));
  const QString expected = expectedProxies +
                           QStringLiteral("proxy-groups:\n  - name: \"all\"\n    type: \"url-test\"\n    proxies:\n") +
                           expectedMembers + QStringLiteral("rules:\n  - \"GEOIP,CN,DIRECT\"\n  - \"MATCH,all\"\n") +
                           QString::fromUtf8(kHead) + QString::fromUtf8(kSettingsTail) +
                           QString::fromUtf8(kProfileToDns);
  ASSERT_EQ(result.yaml.size(), expected.size());
  EXPECT_TRUE(result.yaml == expected);
  EXPECT_EQ(result.md5, md5Of(expected));
  EXPECT_EQ(result.counts, (AppliedConfigCounts{1, kProxies, 2}));
}

TEST(FinalConfigMerge, NamesInOtherScriptsComeBackWholeAndTheDigestIsOfTheirUtf8) {
  // Names in other scripts reach the text unescaped and whole, and the digest is of the
  // text's UTF-8 (not of another encoding of it).
  const std::vector<std::string> names = {"Zürich", "東京 01", "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 Tokyo", "Ελλάδα"};
  for (const std::string& name : names) {
    Json raw = Json::object();
    raw["proxies"] = Json::array({Json{{"name", name}, {"type", "ss"}}, Json{{"name", "plain"}, {"type", "ss"}}});
    raw["proxy-groups"] = Json::array({Json{{"name", "g"}, {"type", "select"}, {"proxies", {name, "plain"}}}});
    const FinalConfig result = makeRealProfile(stateOf(std::move(raw)));
    const QString expected = QStringLiteral("proxies:\n  - name: \"%1\"\n    type: \"ss\"\n  - name: \"plain\"\n"
                                            "    type: \"ss\"\nproxy-groups:\n  - name: \"g\"\n    type: \"select\"\n"
                                            "    proxies:\n      - \"%1\"\n      - \"plain\"\n")
                                 .arg(fromUtf8(name));
    EXPECT_TRUE(result.yaml.startsWith(expected)) << name << "\n" << result.yaml.left(expected.size() + 40).toStdString();
    EXPECT_EQ(result.md5, md5Of(result.yaml)) << name;
  }
}

TEST(FinalConfigMerge, ControllerOpensOnlyWithASecretOutsideSafeMode) {
  struct Case {
    ExternalControllerStatus status;
    QString secret;
    bool safeMode;
    const char* address;
  };
  const Case cases[] = {
      {ExternalControllerStatus::open, QStringLiteral("s3"), false, "127.0.0.1:9090"},
      {ExternalControllerStatus::open, QString(), false, ""},
      {ExternalControllerStatus::open, QStringLiteral("s3"), true, ""},
      {ExternalControllerStatus::close, QStringLiteral("s3"), false, ""},
  };
  for (const Case& c : cases) {
    MakeRealProfileState s = stateOf(Json::object());
    s.realPatchConfig.externalController = c.status;
    s.realPatchConfig.secret = c.secret;
    s.safeMode = c.safeMode;
    const Json out = plain(makeRealProfile(s));
    EXPECT_EQ(out["external-controller"], c.address) << c.secret.toStdString() << c.safeMode;
    EXPECT_EQ(out["secret"], toUtf8(c.secret));
  }
}

TEST(FinalConfigMerge, SafeModeStripsInboundServersAndLoopbackIsForcedOtherwise) {
  const Json raw = Json::parse(R"({
    "listeners": [{"name": "in", "type": "socks", "port": 1080, "listen": "0.0.0.0"}, "bad"],
    "tunnels": ["tcp/udp,0.0.0.0:6553,8.8.8.8:53,hk", {"network": ["tcp"], "address": "[::]:7777", "target": "x:1"}],
    "ss-config": "ss://aes-128-gcm:pw@:23456",
    "vmess-config": "",
    "tuic-server": {"enable": true, "listen": "0.0.0.0:10443"},
    "dns": {"enable": true, "listen": "0.0.0.0:53", "nameserver": ["1.1.1.1"]},
    "ntp": {"enable": true, "write-to-system": true}
  })");
  {
    MakeRealProfileState s = stateOf(raw);
    s.safeMode = true;
    const Json out = plain(makeRealProfile(s));
    EXPECT_EQ(out["listeners"], Json::array());
    EXPECT_EQ(out["tunnels"], Json::array());
    EXPECT_EQ(out["ss-config"], "");
    EXPECT_EQ(out["tuic-server"], Json::parse(R"({"enable": false})"));
    EXPECT_EQ(out["iptables"], Json::parse(R"({"enable": false})"));
    EXPECT_EQ(out["dns"]["listen"], "");
    EXPECT_EQ(out["ntp"]["write-to-system"], false);
  }
  {
    const Json out = plain(makeRealProfile(stateOf(raw)));
    EXPECT_EQ(out["listeners"], Json::parse(R"([{"name": "in", "type": "socks", "port": 1080, "listen": "127.0.0.1"}])"));
    EXPECT_EQ(out["tunnels"][0], "tcp/udp,127.0.0.1:6553,8.8.8.8:53,hk");
    EXPECT_EQ(out["tunnels"][1]["address"], "127.0.0.1:7777");
    EXPECT_EQ(out["ss-config"], "");
    EXPECT_EQ(out["tuic-server"]["listen"], "127.0.0.1:10443");
    EXPECT_EQ(out["dns"]["listen"], "127.0.0.1:53");
    EXPECT_EQ(out["ntp"]["write-to-system"], true);
  }
  {
    // The user opened the LAN: the profile's servers stay as written.
    PatchClashConfig settings = fixtureSettings();
    settings.allowLan = true;
    const Json out = plain(makeRealProfile(stateOf(raw, settings)));
    EXPECT_EQ(out["listeners"][0]["listen"], "0.0.0.0");
    EXPECT_EQ(out["tunnels"][0], "tcp/udp,0.0.0.0:6553,8.8.8.8:53,hk");
    EXPECT_EQ(out["ss-config"], "ss://aes-128-gcm:pw@:23456");
    EXPECT_EQ(out["dns"]["listen"], "0.0.0.0:53");
  }
}

TEST(FinalConfigMerge, InterfaceNamesHoldOnlyDeviceNameCharacters) {
  struct Case {
    InterfaceNameMode mode;
    const char* setting;
    const char* profile;
    std::optional<const char*> written;  // none: the merge refuses
  };
  const Case cases[] = {
      {InterfaceNameMode::custom, "eth0.1_a-b", "wlan0", "eth0.1_a-b"},
      {InterfaceNameMode::custom, "eth0; rm -rf /", "wlan0", std::nullopt},
      {InterfaceNameMode::custom, "", "wlan0", ""},
      {InterfaceNameMode::clear, "x y", "wlan0", ""},
      {InterfaceNameMode::follow, "", "wlan0", "wlan0"},
      {InterfaceNameMode::follow, "", "$(reboot)", ""},
  };
  for (const Case& c : cases) {
    PatchClashConfig settings = fixtureSettings();
    settings.interfaceNameMode = c.mode;
    settings.interfaceName = QString::fromUtf8(c.setting);
    Json raw = Json::object();
    raw["interface-name"] = c.profile;
    raw["iptables"] = Json{{"enable", true}, {"inbound-interface", c.profile}};
    if (!c.written) {
      EXPECT_THROW(makeRealProfile(stateOf(raw, settings)), MessageException) << c.setting;
      continue;
    }
    const Json out = plain(makeRealProfile(stateOf(raw, settings)));
    EXPECT_EQ(out["interface-name"], *c.written) << c.setting << " " << c.profile;
    EXPECT_EQ(out["iptables"]["enable"], isValidInterfaceName(QString::fromUtf8(c.profile))) << c.profile;
  }
}

TEST(FinalConfigMerge, AddedRuleExitsResolveToOutboundsThenTheMatchTarget) {
  struct Case {
    OrderedMap<QString, QString> exitTargets;
    QList<QString> rules;
    const char* line;
  };
  const Case cases[] = {
      {{{QStringLiteral("work"), QStringLiteral("hk")}}, {QStringLiteral("MATCH,auto")}, "DOMAIN,x.com,hk"},
      {{{QStringLiteral("work"), QStringLiteral("REJECT")}}, {QStringLiteral("MATCH,auto")}, "DOMAIN,x.com,REJECT"},
      {{{QStringLiteral("work"), QStringLiteral("gone")}}, {QStringLiteral("match , auto")}, "DOMAIN,x.com,auto"},
      {{}, {QStringLiteral("DOMAIN,a,hk")}, "DOMAIN,x.com,DIRECT"},
  };
  for (const Case& c : cases) {
    Json raw = Json::object();
    raw["proxies"] = Json::array({Json{{"name", "hk"}, {"type", "ss"}}});
    raw["rules"] = Json::array();
    for (const QString& r : c.rules) raw["rules"].push_back(toUtf8(r));
    MakeRealProfileState s = stateOf(raw);
    Rule rule = Rule::parse(u"DOMAIN,x.com,work", 1);
    rule.customExit = true;
    s.addedRules = {rule};
    s.exitTargets = c.exitTargets;
    const Json out = plain(makeRealProfile(s));
    EXPECT_EQ(out["rules"][0], c.line);
  }
  // An exit that is itself an outbound of the profile stays.
  MakeRealProfileState s = stateOf(Json::parse(R"({"proxies": [{"name": "work", "type": "ss"}]})"));
  Rule rule = Rule::parse(u"DOMAIN,x.com,work", 1);
  rule.customExit = true;
  s.addedRules = {rule};
  s.exitTargets = {{QStringLiteral("work"), QStringLiteral("gone")}};
  EXPECT_EQ(plain(makeRealProfile(s))["rules"][0], "DOMAIN,x.com,work");
}

TEST(FinalConfigMerge, FieldByFieldRulesIgnoreAddedRules) {
  MakeRealProfileState s = stateOf(Json::parse(R"({"rules": ["MATCH,old"]})"));
  s.rules = {Rule::parse(u"DOMAIN,a.com,DIRECT", 1), Rule::parse(u"MATCH,REJECT", 2)};
  s.addedRules = {Rule::parse(u"DOMAIN,b.com,DIRECT", 3)};
  EXPECT_EQ(plain(makeRealProfile(s))["rules"], Json::parse(R"(["DOMAIN,a.com,DIRECT", "MATCH,REJECT"])"));
}

TEST(FinalConfigMerge, ProvidersAreConfinedAndInjectedOnesComeFirst) {
  QTemporaryDir home;
  const QString profiles = home.path() + QStringLiteral("/profiles");
  const QString rulesDir = profiles + QStringLiteral("/providers/7/rules");
  QDir().mkpath(rulesDir);
  const QString url = QStringLiteral("https://r.example/list.yaml");
  safeWriteAsString(rulesDir + u'/' + toMd5(url), QStringLiteral("legacy"));

  MakeRealProfileState s = stateOf(Json::parse(R"({
    "proxy-providers": {"local": {"type": "file", "path": "/etc/passwd"}, "in": {"type": "inline", "payload": []}},
    "rule-providers": {"r": {"type": "http", "url": "https://r.example/list.yaml", "path": "../../x"},
                       "shared": {"type": "http", "url": "https://own"}}
  })"));
  s.profilesPath = profiles;
  s.injectedRuleProviders = {{QStringLiteral("stored"), Json{{"type", "file"}, {"path", "/cache/stored"}}},
                             {QStringLiteral("shared"), Json{{"type", "file"}, {"path", "/cache/shared"}}}};
  const Json out = plain(makeRealProfile(s));
  const QString confinedRule = rulesDir + u'/' + toMd5(QStringLiteral("r@") + url);
  EXPECT_EQ(out["proxy-providers"]["local"]["path"],
            toUtf8(profiles + QStringLiteral("/providers/7/proxies/") + toMd5(QStringLiteral("proxy-providers/local"))));
  EXPECT_FALSE(out["proxy-providers"]["in"].contains("path"));
  EXPECT_EQ(out["rule-providers"]["r"]["path"], toUtf8(confinedRule));
  // The legacy file moved to its new name.
  EXPECT_TRUE(QFile::exists(confinedRule));
  EXPECT_FALSE(QFile::exists(rulesDir + u'/' + toMd5(url)));
  // Injected first; the profile's "shared" wins in the injected one's place.
  QList<std::string> order;
  for (auto it = out["rule-providers"].begin(); it != out["rule-providers"].end(); ++it) order.append(it.key());
  EXPECT_EQ(order, (QList<std::string>{"stored", "shared", "r"}));
  EXPECT_EQ(out["rule-providers"]["stored"]["path"], "/cache/stored");
  EXPECT_EQ(out["rule-providers"]["shared"]["url"], "https://own");
}

TEST(FinalConfigMerge, ModuleFileProvidersStayInsideTheDataFolder) {
  const auto withModuleProvider = [](const char* path) {
    return [path](const QList<QString>& hostnames, const QList<MitmModuleSource>&) {
      MitmModulesMerged merged;
      merged.rules.hostname = hostnames;
      merged.ruleProviders.insert(QStringLiteral("m"), Json{{"type", "file"}, {"path", path}});
      return merged;
    };
  };
  struct Case {
    const char* path;
    std::optional<const char*> confined;
  };
  const Case cases[] = {
      {"mitm/m.list", "/data/mitm/m.list"}, {"/etc/hosts", std::nullopt}, {"mitm/../../etc/hosts", std::nullopt},
      {"..\\secret", std::nullopt},         {"C:/x", std::nullopt},         {"", std::nullopt},
  };
  for (const Case& c : cases) {
    setMitmModulesMerger(withModuleProvider(c.path));
    MakeRealProfileState s = stateOf(Json::object());
    s.mitmModules = {MitmModuleSource{}};
    if (!c.confined) {
      EXPECT_THROW(makeRealProfile(s), MessageException) << c.path;
      continue;
    }
    EXPECT_EQ(plain(makeRealProfile(s))["rule-providers"]["m"]["path"], *c.confined);
  }
  setMitmModulesMerger(nullptr);
}

TEST(FinalConfigMerge, ModuleSourcesAreReadAndReachTheCoresSections) {
  PatchClashConfig settings = fixtureSettings();
  settings.mitm.hostname = {QStringLiteral("u.test")};
  MakeRealProfileState s = stateOf(Json::parse(R"({"rules": ["MATCH,DIRECT"], "hosts": {"old.test": "9.9.9.9"}})"), settings);
  s.exitTargets = {{QStringLiteral("Exit"), QStringLiteral("REJECT")}};
  s.mitmModules = {
      MitmModuleSource{QStringLiteral("#!arguments=host:m.test\n[MITM]\nhostname = {{{host}}}\nh2 = true\n"
                                      "[Rule]\nDOMAIN,ad.test,REJECT\nDOMAIN,x.test,Exit\n"
                                      "[General]\ndns-server = %INSERT% 10.0.0.53\n[Host]\nh.test = 1.2.3.4\n"
                                      "[Script]\ns = type=generic,script-path=https://x.test/s.js"),
                       {{QStringLiteral("host"), QStringLiteral("arg.test")}},
                       {{QStringLiteral("https://x.test/s.js"), QStringLiteral("0123.js")}}},
      MitmModuleSource{QStringLiteral("[MITM]\nhostname = %INSERT% first.test"), {}, {}}};
  const Json out = plain(makeRealProfile(s));
  EXPECT_EQ(out["mitm"]["hostname"], Json::parse(R"(["u.test", "first.test", "arg.test"])"));
  EXPECT_EQ(out["mitm"]["script"], Json::parse(R"(["s = type=generic,script-path=0123.js"])"));
  EXPECT_EQ(out["mitm"]["h2"], true);
  EXPECT_EQ(out["rules"], Json::parse(R"(["DOMAIN,ad.test,REJECT", "DOMAIN,x.test,REJECT", "MATCH,DIRECT"])"));
  EXPECT_EQ(out["dns"]["nameserver"][0], "10.0.0.53");
  EXPECT_EQ(out["hosts"]["h.test"], "1.2.3.4");
  EXPECT_EQ(out["hosts"]["old.test"], "9.9.9.9");
}

TEST(FinalConfigMerge, TunSnifferAndWrongKinds) {
  MakeRealProfileState s = stateOf(Json::parse(R"({
    "tun": {"route-exclude-address": ["1.2.3.0/24"], "mtu": 1400},
    "sniffer": {"enable": true, "sniff": {"TLS": {"ports": [443, "8443-8444"]}}}
  })"));
  s.bypassPrivateRoute = true;
  const Json out = plain(makeRealProfile(s));
  EXPECT_EQ(out["tun"]["mtu"], 1400);
  EXPECT_EQ(out["tun"]["route-exclude-address"].size(), 12u);
  EXPECT_EQ(out["tun"]["route-exclude-address"][0], "1.2.3.0/24");
  EXPECT_EQ(out["tun"]["route-exclude-address"][11], "ff00::/8");
  EXPECT_EQ(out["sniffer"]["sniff"]["TLS"]["ports"], Json::parse(R"(["443", "8443-8444"])"));

  for (const char* raw : {R"({"profile": []})", R"({"hosts": "x"})", R"({"rules": "MATCH,DIRECT"})",
                          R"({"rules": [1]})"})
    EXPECT_THROW(makeRealProfile(stateOf(Json::parse(raw))), MessageException) << raw;
  // Sections the merge rebuilds are taken as absent.
  EXPECT_EQ(plain(makeRealProfile(stateOf(Json::parse(R"({"tun": 5, "dns": []})"))))["dns"]["enable"], true);
}

TEST(FinalConfigHelpers, CountsNamesAndMatchTargets) {
  const Json config = Json::parse(R"({
    "proxies": [{"name": "a"}, {"name": 3}, "x"], "proxy-groups": [{"name": "g"}], "rules": 5
  })");
  EXPECT_EQ(outboundNamesOf(config).items(), (QList<QString>{QStringLiteral("a"), QStringLiteral("g")}));
  EXPECT_EQ(configCountsOf(config), (AppliedConfigCounts{1, 3, 0}));
  EXPECT_EQ(lastMatchTarget(QList<QString>{QStringLiteral("MATCH,a"), QStringLiteral("  Match ,b "),
                                           QStringLiteral("MATCH")}),
            QStringLiteral("b"));
  EXPECT_EQ(lastMatchTarget(QList<QString>{QStringLiteral("DOMAIN,MATCH,x"), QStringLiteral("MATCHX,y")}),
            std::nullopt);
}

}  // namespace
}  // namespace ov
