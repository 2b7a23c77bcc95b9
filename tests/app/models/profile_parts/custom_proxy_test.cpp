/*
 * Tests CustomProxy, a record around a JSON definition: how it finds and writes values, what a
 * change of field or type drops, how it compares, and how it prints. Most tests parse a short JSON
 * text, apply one change that returns a new record, and compare the dumped definition. Because the
 * dump follows the order of the keys, the expected texts also fix where a key stays or is added.
 * The last tests feed it wrong types, bad bytes and very large input.
 */
#include "app/models/custom_proxy.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QSet>

#include "app/models/custom_proxy_fields.h"

namespace ov {
namespace {

using F = ProxyField;

// The id is fixed at 1, so two records made here differ in their definition alone. A text that is
// not JSON throws.
CustomProxy proxyOf(const char* json) { return CustomProxy::fromDefinition(Json::parse(json), 1); }

std::string dumpOf(const CustomProxy& p) { return p.definition.dump(); }

TEST(CustomProxyFields, TableAgreesWithTheOfferRules) {
  // The offer rules stated field by field; the type table states them type by type.
  const QMap<F, QSet<QString>> only = {
      {F::privateKey, {"ssh"}}, {F::privateKeyPassphrase, {"ssh"}}, {F::preSharedKey, {"wireguard"}},
      {F::allowedIps, {"wireguard"}}, {F::obfs, {"hysteria2"}}, {F::up, {"hysteria2"}}, {F::down, {"hysteria2"}},
      {F::protocol, {"hysteria"}}, {F::obfsSecret, {"hysteria"}}, {F::network, {"vmess", "vless", "trojan"}},
      {F::flow, {"vless"}}, {F::headers, {"http"}}, {F::tls, {"socks5", "http", "vmess", "vless", "gost-relay"}},
      {F::sni, {"http", "trojan", "hysteria", "hysteria2", "tuic", "shadowquic", "gost-relay", "anytls", "masque",
                "trusttunnel"}},
      {F::servername, {"vmess", "vless"}},
      {F::alpn, {"vmess", "vless", "trojan", "hysteria", "hysteria2", "tuic", "shadowquic", "anytls", "trusttunnel"}},
      {F::skipCertVerify, {"socks5", "http", "vmess", "vless", "trojan", "hysteria", "hysteria2", "tuic",
                           "gost-relay", "anytls", "masque", "trusttunnel"}},
      {F::clientFingerprint, {"ss", "vmess", "vless", "snell", "trojan", "gost-relay", "anytls", "trusttunnel"}},
      {F::realityPublicKey, {"vmess", "vless", "trojan"}}, {F::realityShortId, {"vmess", "vless", "trojan"}},
      {F::plugin, {"ss"}}, {F::udpOverTcp, {"ss"}}, {F::protocolParam, {"ssr"}}, {F::obfsParam, {"ssr"}},
      {F::obfsMode, {"snell"}}, {F::obfsHost, {"snell"}}, {F::version, {"snell"}},
      {F::ports, {"hysteria", "hysteria2"}}, {F::hopInterval, {"hysteria", "hysteria2"}},
      {F::congestionController, {"tuic", "shadowquic", "masque", "trusttunnel"}}, {F::udpRelayMode, {"tuic"}},
      {F::reduceRtt, {"tuic"}}, {F::ip, {"wireguard", "masque"}}, {F::ipv6, {"wireguard", "masque"}},
      {F::dns, {"wireguard", "masque"}}, {F::remoteDnsResolve, {"wireguard", "masque"}}, {F::mtu, {"wireguard", "masque"}},
  };
  // Types without the tfo and mptcp options. The shorter list below holds those that also lack the
  // interface, routing mark and IP version options.
  const QSet<QString> noSocket = {"dns", "reject", "rematch", "hysteria", "hysteria2", "tuic", "wireguard",
                                  "shadowquic", "masque", "tailscale", "zerotier", "easytier"};
  const QSet<QString> noInterface = {"dns", "reject", "rematch"};
  QList<QString> types = proxyTypeWords();
  // An unknown word and an empty type are in neither exclusion list, so they are offered the
  // general options and none of the ones tied to a type.
  types << "unknown-type" << "";
  ASSERT_EQ(proxyTypeWords().size(), 28);
  for (const QString& type : types) {
    const CustomProxy p = CustomProxy::fromDefinition(Json{{"type", type.toStdString()}}, 1);
    // Filled by walking the enum entries, so options() must return its result in that same order.
    QList<F> expected;
    for (const auto& e : EnumTraits<ProxyField>::entries) {
      const F f = e.value;
      bool offered;
      if (only.contains(f))
        offered = only[f].contains(type);
      else if (f == F::tfo || f == F::mptcp)
        offered = !noSocket.contains(type);
      else if (f == F::interfaceName || f == F::routingMark || f == F::ipVersion)
        offered = !noInterface.contains(type);
      else
        offered = false;  // account fields and options that depend on other values
      // A field that the type already has among its own fields must not be offered a second time
      // as an option.
      if (offered && !p.fields().contains(f)) expected.append(f);
    }
    EXPECT_EQ(p.options(), expected) << type.toStdString();
  }
}

TEST(CustomProxyRead, KeyLookupAndTopLevelGetters) {
  const CustomProxy spelled = proxyOf(R"({"Name":"x","type":"ss","TLS":true,"port":"443"})");
  EXPECT_EQ(spelled.name(), "");  // getters read the exact key
  // Field lookup falls back to a key in other letters, unlike name() above. The port is also read
  // from a text that holds a whole number.
  EXPECT_EQ(spelled.valueOf(F::tls), Json(true));
  EXPECT_EQ(spelled.port(), 443);
  // The write lands on the existing "Name" and keeps its spelling and place, so no second key for
  // the same value appears.
  EXPECT_EQ(dumpOf(spelled.withValue("name", "y")), R"({"Name":"y","type":"ss","TLS":true,"port":"443"})");
  // With both spellings present, the exact key wins for reading and for writing, and the other is
  // left alone.
  const CustomProxy both = proxyOf(R"({"TLS":false,"tls":true})");
  EXPECT_EQ(both.valueOf(F::tls), Json(true));
  EXPECT_EQ(dumpOf(both.withField(F::tls, false)), R"({"TLS":false,"tls":false})");
  // Text without a number, a fraction, null and a missing key each give no port rather than 0.
  for (const char* port : {R"({"port":"abc"})", R"({"port":443.5})", R"({"port":null})", R"({})"})
    EXPECT_FALSE(proxyOf(port).port()) << port;
  EXPECT_EQ(proxyOf(R"({"port":8080})").port(), 8080);
  EXPECT_EQ(proxyOf(R"({"name":5,"type":"ss","server":"h"})").searchFields(), (QList<QString>{"5", "ss", "h"}));
  // Type and server are both missing here, but just one of them leaves an empty item, so the list
  // has no fixed length.
  EXPECT_EQ(proxyOf(R"({"name":"a"})").searchFields(), (QList<QString>{"a", ""}));
}

TEST(CustomProxyWrite, EmptyValuesRemoveKeysLevelByLevel) {
  const CustomProxy ws = proxyOf(R"({"a":1,"ws-opts":{"path":"/p"},"b":2})");
  // The path was the sole key of "ws-opts", so the map goes with it. An empty map left behind
  // would still show up in the definition.
  EXPECT_EQ(dumpOf(ws.withField(F::wsPath, "")), R"({"a":1,"b":2})");
  EXPECT_EQ(dumpOf(ws.withValue("missing", "")), dumpOf(ws));
  EXPECT_EQ(dumpOf(ws.withValueAt({"ws-opts", "headers", "Host"}, "h")),
            R"({"a":1,"ws-opts":{"path":"/p","headers":{"Host":"h"}},"b":2})");
  // An empty list is a value and is stored, while null, an empty text and an empty map remove the
  // key.
  EXPECT_EQ(dumpOf(ws.withValue("a", Json::array())), R"({"a":[],"ws-opts":{"path":"/p"},"b":2})");
  const CustomProxy scalar = proxyOf(R"({"a":1,"x":"text"})");
  // Writing below a text replaces it with a map. Clearing below it, as on the next line, removes
  // the text as well.
  EXPECT_EQ(dumpOf(scalar.withValueAt({"x", "y"}, 5)), R"({"a":1,"x":{"y":5}})");
  EXPECT_EQ(dumpOf(scalar.withValueAt({"x", "y"}, Json())), R"({"a":1})");
  EXPECT_EQ(dumpOf(scalar.withValue("a", Json::object())), R"({"x":"text"})");
  // An empty path names no key, so it is refused with an exception instead of replacing the whole
  // definition.
  EXPECT_THROW(scalar.withValueAt({}, 1), std::invalid_argument);
  // Writers keep the rest of the record.
  CustomProxy full = ws;
  full.order = "a1";
  // Set on the record and not in the definition, so a writer that rebuilt the record from JSON
  // alone would lose it.
  full.emptyOptions.insert(F::tfo);
  const CustomProxy written = full.withValue("a", 2);
  EXPECT_EQ(written.id, full.id);
  EXPECT_EQ(written.order, full.order);
  EXPECT_EQ(written.emptyOptions, full.emptyOptions);
}

TEST(CustomProxyWrite, WithFieldDropsOptionsNoLongerOffered) {
  const CustomProxy vmess = proxyOf(
      R"({"type":"vmess","network":"ws","ws-opts":{"path":"/p","headers":{"Host":"h"},"v2ray-http-upgrade":true,)"
      R"("v2ray-http-upgrade-fast-open":true},"tls":true})");
  // Fast open is offered just while the HTTP upgrade is on, and that depends on the "ws" network.
  // The changes below cut this chain at each of the two places.
  EXPECT_TRUE(vmess.options().contains(F::wsHttpUpgradeFastOpen));
  // Without "ws" none of the websocket options is offered, so path, Host and both upgrade keys go
  // and the emptied map with them. "tls" does not depend on the network and stays.
  EXPECT_EQ(dumpOf(vmess.withField(F::network, "tcp")), R"({"type":"vmess","network":"tcp","tls":true})");
  // Switching the upgrade off and removing it have the same effect: fast open goes, while the
  // path, which needs just the network, stays.
  for (const Json& v : {Json(false), Json()}) {
    const CustomProxy p = vmess.withField(F::wsHttpUpgrade, v);
    EXPECT_TRUE(p.valueOf(F::wsHttpUpgradeFastOpen).is_null());
    EXPECT_EQ(p.valueOf(F::wsPath), Json("/p"));
  }
  const CustomProxy ss = proxyOf(
      R"({"type":"ss","plugin":"v2ray-plugin","plugin-opts":{"mode":"websocket","host":"h","path":"/",)"
      R"("tls":true,"mux":true,"skip-cert-verify":false}})");
  // Both plugins use mode and host, so these stay; path, tls, mux and skip-cert-verify are not
  // offered for "obfs" and go.
  EXPECT_EQ(dumpOf(ss.withField(F::plugin, "obfs")),
            R"({"type":"ss","plugin":"obfs","plugin-opts":{"mode":"websocket","host":"h"}})");
  EXPECT_EQ(dumpOf(ss.withField(F::plugin, Json())), R"({"type":"ss"})");
  // Trojan has no "h2" network, so h2 options are not offered even while the value says so.
  EXPECT_FALSE(proxyOf(R"({"type":"trojan","network":"h2"})").options().contains(F::h2Path));
  const CustomProxy hy2 = proxyOf(R"({"type":"hysteria2","obfs":"salamander","obfs-password":"s"})");
  EXPECT_TRUE(hy2.options().contains(F::obfsPassword));
  EXPECT_EQ(dumpOf(hy2.withField(F::obfs, Json())), R"({"type":"hysteria2"})");
}

TEST(CustomProxyType, WithTypeCarriesWhatStillFits) {
  struct Case {
    const char* from;
    const char* type;
    const char* expected;
  };
  // A value is kept when the new type has the field and accepts the value; defaults are added at
  // the end for what is then missing. From vless to vmess, "xhttp" and its options and the flow
  // go, and cipher and alterId arrive. From ss to ssr, aes-128-gcm is dropped but aes-128-ctr
  // stays. The key "obfs" is a secret in hysteria and a kind in hysteria2, so "secret" does not
  // cross over, while "gecko" does, being a kind there.
  const Case cases[] = {
      {R"({"name":"a","type":"vless","server":"s","port":1,"uuid":"u","network":"xhttp",)"
       R"("xhttp-opts":{"path":"/x"},"tls":true,"servername":"sn","flow":"xtls-rprx-vision","udp":true})",
       "vmess",
       R"({"name":"a","type":"vmess","server":"s","port":1,"uuid":"u","tls":true,"servername":"sn","udp":true,)"
       R"("cipher":"auto","alterId":0})"},
      {R"({"type":"hysteria2","obfs":"salamander","password":"p"})", "hysteria", R"({"type":"hysteria"})"},
      {R"({"type":"hysteria","obfs":"secret","auth-str":"a"})", "hysteria2", R"({"type":"hysteria2"})"},
      {R"({"type":"hysteria","obfs":"gecko"})", "hysteria2", R"({"type":"hysteria2","obfs":"gecko"})"},
      {R"({"type":"ss","cipher":"aes-128-gcm","password":"p"})", "ssr", R"({"type":"ssr","password":"p"})"},
      {R"({"type":"ss","cipher":"aes-128-ctr"})", "ssr", R"({"type":"ssr","cipher":"aes-128-ctr"})"},
      {R"({"type":"socks5","username":"u"})", "mieru", R"({"type":"mieru","username":"u","transport":"TCP"})"},
      {R"({"type":"vmess","cipher":"zero","alterId":4})", "vmess", R"({"type":"vmess","cipher":"zero","alterId":4})"},
      {R"({"type":"ss","mtu":1400,"tfo":true})", "direct", R"({"type":"direct","tfo":true})"},
  };
  for (const auto& c : cases) EXPECT_EQ(dumpOf(proxyOf(c.from).withType(c.type)), c.expected) << c.from;
  const CustomProxy odd = proxyOf(R"({"type":"ss","mtu":1400})");  // mtu is no ss option
  // Choosing the type it already has changes nothing, even for a key the type does not offer. The
  // same mtu is dropped when ss becomes direct.
  EXPECT_EQ(odd.withType("ss"), odd);
}

TEST(CustomProxyFieldsModel, ChoicesAndAccounts) {
  EXPECT_EQ(proxyOf(R"({"type":"vmess"})").choicesOf(F::cipher).first(), "auto");
  EXPECT_TRUE(proxyOf(R"({"type":"vless"})").choicesOf(F::cipher).isEmpty());
  EXPECT_EQ(proxyOf(R"({})").choicesOf(F::ipVersion),
            (QList<QString>{"dual", "ipv4", "ipv6", "ipv4-prefer", "ipv6-prefer"}));
  EXPECT_EQ(proxyOf(R"({"type":"mieru"})").accountKeys(), (QList<F>{F::username, F::password}));
  EXPECT_EQ(proxyOf(R"({"type":"hysteria"})").accountKeys(), (QList<F>{F::authStr}));
  EXPECT_EQ(proxyOf(R"({"type":"openvpn"})").requiredKeys(), (OrderedSet<QString>{"server", "port", "ca"}));
  EXPECT_TRUE(proxyOf(R"({"type":"nope"})").requiredKeys().isEmpty());
  // Host has a field of its own next to these two header maps. The maps leave it out when read and
  // must not delete it when written, as the next test shows.
  EXPECT_EQ(CustomProxy::ownedKeysOf(F::wsHeaders), OrderedSet<QString>{"Host"});
  EXPECT_EQ(CustomProxy::ownedKeysOf(F::httpHeaders), OrderedSet<QString>{"Host"});
  EXPECT_TRUE(CustomProxy::ownedKeysOf(F::headers).isEmpty());
  EXPECT_TRUE(CustomProxy::ownedKeysOf(F::wsPath).isEmpty());
}

TEST(CustomProxyEntries, StringMapsKeepStoredForms) {
  const CustomProxy p = proxyOf(
      R"({"type":"vmess","network":"http","http-opts":{"headers":{"host":["h"],"Accept":["a","b"],"N":null}},)"
      R"("ws-opts":{"headers":{"Host":"w","X":5}}})");
  // The owned "host" is skipped in spite of its lower case, the list is shown as one text, and the
  // null entry is left out.
  EXPECT_EQ(p.stringMapOf(F::httpHeaders), (OrderedMap<QString, QString>{{"Accept", "a, b"}}));
  EXPECT_EQ(p.stringMapOf(F::wsHeaders), (OrderedMap<QString, QString>{{"X", "5"}}));
  EXPECT_TRUE(p.stringMapOf(F::headers).isEmpty());
  // "a, b" equals the text shown for Accept, so its stored list is kept as it was. New gets the
  // list form used in this map, and the null entry N disappears.
  const CustomProxy edited = p.withEntries(F::httpHeaders, {{"Accept", "a, b"}, {"New", "v"}});
  EXPECT_EQ(edited.valueAt({"http-opts", "headers"}).dump(), R"({"host":["h"],"Accept":["a","b"],"New":["v"]})");
  // Clearing the entries removes what the map shows; the hidden host survives.
  const CustomProxy cleared = p.withEntries(F::httpHeaders, {});
  EXPECT_EQ(cleared.valueAt({"http-opts", "headers"}).dump(), R"({"host":["h"]})");
  EXPECT_EQ(p.withEntries(F::headers, {{"K", "v"}}).valueOf(F::headers).dump(), R"({"K":"v"})");
  // A single text counts as a list of one, and numbers inside a list become text. An empty text, a
  // bare number, a map and a missing key give no strings.
  EXPECT_EQ(proxyOf(R"({"h2-opts":{"host":"a"}})").stringsOf({"h2-opts", "host"}), (QList<QString>{"a"}));
  EXPECT_EQ(proxyOf(R"({"h2-opts":{"host":["a",1]}})").stringsOf({"h2-opts", "host"}), (QList<QString>{"a", "1"}));
  for (const char* json : {R"({"h2-opts":{"host":""}})", R"({"h2-opts":{"host":3}})", R"({"h2-opts":{"host":{}}})", "{}"})
    EXPECT_TRUE(proxyOf(json).stringsOf({"h2-opts", "host"}).isEmpty()) << json;
}

TEST(CustomProxyRecord, EqualityIgnoresKeyOrderAndJsonForm) {
  // The two definitions differ in key order, at both levels, and in 443 against 443.0.
  CustomProxy a = proxyOf(R"({"name":"a","ws-opts":{"path":"/","x":[1,2]},"port":443})");
  CustomProxy b = proxyOf(R"({"port":443.0,"ws-opts":{"x":[1,2],"path":"/"},"name":"a"})");
  EXPECT_EQ(a, b);
  // Equal records must have equal hashes, or a hashed container would hold both. The hash must
  // therefore ignore the same differences as the comparison.
  EXPECT_EQ(qHash(a, 0), qHash(b, 0));
  // Order still counts inside a list: [1,2] is not [2,1].
  EXPECT_NE(a, proxyOf(R"({"name":"a","ws-opts":{"path":"/","x":[2,1]},"port":443})"));
  a.emptyOptions.insert(F::tfo);
  EXPECT_NE(a, b);
  EXPECT_EQ(toJson(a).dump(),
            R"({"id":1,"definition":{"name":"a","ws-opts":{"path":"/","x":[1,2]},"port":443},"order":null,)"
            R"("emptyOptions":["tfo"]})");
  // Without an id one is made, and a definition that is not a map is replaced by one, so later
  // code can rely on having a map.
  const CustomProxy made = CustomProxy::fromDefinition(Json::array());
  EXPECT_GT(made.id, 0);
  EXPECT_TRUE(made.definition.is_object());
}

TEST(CustomProxyRecord, TextFormMasksCredentials) {
  const CustomProxy p = proxyOf(
      R"({"name":"n","type":"wireguard","server":"s","private-key":"PRIV","pre-shared-key":"PSK",)"
      R"("Password":"PW","uuid":"UUID","plugin-opts":{"password":"PP"},"mkcp-opts":{"seed":"SEED"},)"
      R"("public-key":"pub","obfs":"OB"})");
  const QString text = textOf(p);
  // The values are upper case on purpose: contains() minds letter case, so "OB" or "UUID" cannot
  // match the key names "obfs" and "uuid", which stay visible.
  for (const char* secret : {"PRIV", "PSK", "PW", "UUID", "PP", "SEED", "OB"})
    EXPECT_FALSE(text.contains(QString::fromUtf8(secret))) << secret << " in " << text.toStdString();
  EXPECT_EQ(text.toStdString(),
            R"({"id":1,"definition":{"name":"n","type":"wireguard","server":"s","private-key":"***",)"
            R"("pre-shared-key":"***","Password":"***","uuid":"***","plugin-opts":{"password":"***"},)"
            R"("mkcp-opts":{"seed":"***"},"public-key":"pub","obfs":"***"},"order":null,"emptyOptions":[]})");
  // Masking is for printing. toJson carries the real values and must not be used where the text
  // form is meant.
  EXPECT_EQ(toJson(p)["definition"]["private-key"], "PRIV");  // the stored form keeps them
  // Where "obfs" names the obfuscation kind, it is shown.
  EXPECT_TRUE(textOf(proxyOf(R"({"type":"hysteria2","obfs":"salamander"})")).contains("salamander"));
  // In hysteria the same key holds a secret, so whether it is masked depends on the type.
  EXPECT_FALSE(textOf(proxyOf(R"({"type":"hysteria","obfs":"hunter2"})")).contains("hunter2"));
}

TEST(CustomProxyRecord, WrongTypesAreReadAsAbsentOrText) {
  const char* odd[] = {
      R"({"type":["vmess"],"network":5,"ws-opts":"x","plugin":{"a":1},"name":null,"port":true})",
      R"({"type":"vmess","network":"ws","ws-opts":[1,2],"http-opts":{"headers":7}})",
      R"({"type":"ss","plugin":null,"plugin-opts":{"mode":{"deep":[]}},"server":{"a":"b"}})",
      R"({"type":"hysteria2","obfs":false,"password":"\u0000"})",
  };
  // The results are thrown away: the point is that each call returns. An exception from a wrongly
  // typed value would fail the test.
  for (const char* json : odd) {
    const CustomProxy p = proxyOf(json);
    (void)p.options();
    (void)p.searchFields();
    (void)p.stringMapOf(F::wsHeaders);
    (void)p.stringsOf({"ws-opts", "path"});
    (void)p.withEntries(F::httpHeaders, {{"K", "v"}});
    (void)p.withField(F::wsPath, "/p");
    for (const QString& type : proxyTypeWords()) (void)p.withType(type);
    EXPECT_FALSE(textOf(p).isEmpty()) << json;
  }
  // Values of the wrong type are turned into text here, not treated as missing: a list prints in
  // brackets and a map in braces. A port of true, below, does count as missing.
  EXPECT_EQ(proxyOf(odd[0]).type(), "[vmess]");
  EXPECT_EQ(proxyOf(odd[2]).server(), QString("{a: b}"));
  EXPECT_FALSE(proxyOf(odd[0]).port());
  // A text that is not valid UTF-8 still prints.
  CustomProxy bad = proxyOf("{}");
  // These bytes cannot occur in UTF-8, and a plain JSON dump throws on such text by default, so
  // textOf has to handle them.
  bad.definition["name"] = std::string("\xff\xfe");
  EXPECT_FALSE(textOf(bad).isEmpty());
}

TEST(CustomProxyRecord, DeepOrHugeDefinitionsAreSafe) {
  Json deep = Json::object();
  Json* cur = &deep;
  // Each step adds one map inside the last and moves the pointer into it, which nests 3000 levels.
  // Copying, comparing, hashing and printing must cope with that depth.
  for (int i = 0; i < 3000; ++i) cur = &((*cur)["k"] = Json::object());
  const CustomProxy a = CustomProxy::fromDefinition(deep, 1);
  const CustomProxy b = CustomProxy::fromDefinition(deep, 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a, 0), qHash(b, 0));
  EXPECT_FALSE(textOf(a).isEmpty());
  Json wide = Json::object();
  for (int i = 0; i < 20000; ++i) wide["key" + std::to_string(i)] = i;
  // Added after the 20000 other keys, so finding the type means looking through a very large map.
  wide["type"] = "vmess";
  const CustomProxy w = CustomProxy::fromDefinition(wide, 2);
  EXPECT_EQ(w, CustomProxy::fromDefinition(wide, 2));
  EXPECT_FALSE(w.options().isEmpty());
  // The definition has no cipher and vless has no default for it, so the field reads as null.
  EXPECT_EQ(w.withType("vless").valueOf(F::cipher), Json());
}

}  // namespace
}  // namespace ov
