/*
 * Pins the schema that drives the YAML editors: its keys and their order, the hints, the source of
 * each scalar's suggestions and the keys that a `type` value adds. The tests start at the shared
 * configuration schema and walk down through map fields, list items and variants, mostly with a
 * helper that throws on a missing key. Many checks compare node addresses rather than contents,
 * because editors and sections are meant to share nodes. Adding, removing or moving a key in the
 * schema therefore usually means changing a table or a count here too.
 */
#include "app/common/editor/yaml_schema.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "qt_print.h"

namespace ov {
namespace {

using namespace Qt::StringLiterals;

// Throws instead of returning null, so a renamed key fails the test with its name rather than
// through a null dereference. It looks only at the common fields; keys that belong to a variant
// have to be looked up in `variants`. The reference points into the schema and is valid as long as
// the schema lives.
const YamlSchema& fieldOf(const YamlSchema& map, const QString& key) {
  const YamlSchemaPtr* found = map.fields.find(key);
  if (!found) throw std::runtime_error("no key " + key.toStdString());
  return **found;
}

// The table is the full list of root keys in schema order, so a new key needs a row at the
// matching place. An empty hint stands for a scalar that has neither listed values nor a sample to
// show.
TEST(ConfigSchema, EveryRootKeyInOrderWithItsHint) {
  const struct {
    const char* key;
    const char* hint;
  } cases[] = {
      {"mixed-port", ""}, {"port", ""}, {"socks-port", ""}, {"redir-port", ""}, {"tproxy-port", ""},
      {"ss-config", ""}, {"vmess-config", ""}, {"inbound-tfo", "true | false"},
      {"inbound-mptcp", "true | false"}, {"allow-lan", "true | false"}, {"bind-address", "*"},
      {"lan-allowed-ips", "[…]"}, {"lan-disallowed-ips", "[…]"}, {"authentication", "[…]"},
      {"skip-auth-prefixes", "[…]"}, {"mode", "rule | global | direct"},
      {"log-level", "info | warning | error | …"}, {"ipv6", "true | false"},
      {"unified-delay", "true | false"}, {"tcp-concurrent", "true | false"},
      {"find-process-mode", "strict | always | off"}, {"global-ua", ""}, {"keep-alive-interval", ""},
      {"keep-alive-idle", ""}, {"disable-keep-alive", "true | false"}, {"interface-name", ""},
      {"routing-mark", ""}, {"etag-support", "true | false"}, {"external-controller", "127.0.0.1:9090"},
      {"external-controller-routing-mark", ""}, {"external-controller-cors", "{…}"}, {"secret", ""},
      {"external-ui", ""}, {"external-ui-name", ""}, {"external-ui-url", ""}, {"external-doh-server", ""},
      {"profile", "{…}"}, {"geodata-mode", "true | false"}, {"geodata-loader", "memconservative | standard"},
      {"geosite-matcher", "succinct | mph"}, {"geo-auto-update", "true | false"},
      {"geo-update-interval", ""}, {"geox-url", "{…}"}, {"hosts", "{…}"}, {"tls", "{…}"},
      {"experimental", "{…}"}, {"dns", "{…}"}, {"tun", "{…}"}, {"sniffer", "{…}"}, {"ntp", "{…}"},
      {"listeners", "[…]"}, {"tunnels", "[…]"}, {"tuic-server", "{…}"}, {"iptables", "{…}"},
      {"proxies", "[…]"}, {"proxy-groups", "[…]"}, {"proxy-providers", "{…}"}, {"rule-providers", "{…}"},
      {"rules", "[…]"}, {"sub-rules", "{…}"}
  };
  const YamlSchema& root = *configSchema();
  // Has to stop the test on a mismatch: the loop below indexes `cases` by position and would run
  // past its end if the schema had more keys.
  ASSERT_EQ(root.fields.size(), static_cast<qsizetype>(std::size(cases)));
  qsizetype i = 0;
  // Walks fields and rows in step, which checks the order as well as the presence of each key.
  for (const auto& [key, schema] : root.fields) {
    SCOPED_TRACE(key.toStdString());
    EXPECT_EQ(key, QString::fromUtf8(cases[i].key));
    EXPECT_EQ(schema->hint(), QString::fromUtf8(cases[i].hint));
    ++i;
  }
}

// A list carries its style on the item node, so those rows go through `item`, while single values
// are tested on the key's own node. `sub-rules` needs two steps: it is a map of free keys whose
// item is a list, and the item of that list is the rule.
TEST(ConfigSchema, ScalarStylesSayWhereSuggestionsComeFrom) {
  const YamlSchema& root = *configSchema();
  const YamlSchema& group = *fieldOf(root, u"proxy-groups"_s).item;
  const struct {
    const YamlSchema* node;
    YamlScalar style;
  } cases[] = {
      {fieldOf(root, u"rules"_s).item.get(), YamlScalar::rule},
      {fieldOf(root, u"sub-rules"_s).item->item.get(), YamlScalar::rule},
      {fieldOf(group, u"proxies"_s).item.get(), YamlScalar::policy},
      {&fieldOf(group, u"empty-fallback"_s), YamlScalar::policy},
      {fieldOf(group, u"use"_s).item.get(), YamlScalar::proxyProvider},
      {&fieldOf(fieldOf(root, u"ntp"_s), u"dialer-proxy"_s), YamlScalar::outbound},
      {fieldOf(fieldOf(root, u"tun"_s), u"route-address-set"_s).item.get(), YamlScalar::ruleProvider},
      {fieldOf(*fieldOf(root, u"rule-providers"_s).item, u"payload"_s).item.get(), YamlScalar::rulePayload},
      {&fieldOf(*fieldOf(root, u"listeners"_s).item, u"rule"_s), YamlScalar::subRule},
      {&fieldOf(root, u"secret"_s), YamlScalar::plain},
  };
  for (const auto& c : cases) {
    // The kind is checked too, since the style says something only about a scalar node.
    EXPECT_EQ(c.node->kind, YamlKind::scalar);
    EXPECT_EQ(c.node->scalar, c.style);
  }
  // The shared proxy node serves the root, a provider's payload and the provider editor.
  EXPECT_EQ(fieldOf(root, u"proxies"_s).item, fieldOf(*fieldOf(root, u"proxy-providers"_s).item, u"payload"_s).item);
  // Equal pointers mean one node, so an edit to the proxy schema reaches all of these places at
  // once.
  EXPECT_EQ(fieldOf(root, u"proxies"_s).item, fieldOf(schemaOf(EditorSchema::provider), u"proxies"_s).item);
  // The keys below `sniff` are looked up in upper case, just as the schema spells them.
  EXPECT_EQ(fieldOf(fieldOf(fieldOf(root, u"sniffer"_s), u"sniff"_s), u"TLS"_s).fields.keys(),
            (QList<QString>{u"ports"_s, u"override-destination"_s}));
}

// One key for each form of hint. `log-level` has more than three values, so the fourth and later
// ones shrink to "…", while `mode` has exactly three and gets no ellipsis. `external-controller`
// shows a sample value instead of a list of choices.
TEST(YamlSchemaHint, NamesMapsListsAndUpToThreeValues) {
  const YamlSchema& root = *configSchema();
  EXPECT_EQ(fieldOf(root, u"log-level"_s).hint(), u"info | warning | error | …"_s);
  EXPECT_EQ(fieldOf(root, u"mode"_s).hint(), u"rule | global | direct"_s);
  EXPECT_EQ(fieldOf(root, u"dns"_s).hint(), u"{…}"_s);
  EXPECT_EQ(fieldOf(root, u"rules"_s).hint(), u"[…]"_s);
  EXPECT_EQ(fieldOf(root, u"secret"_s).hint(), QString());
  EXPECT_EQ(fieldOf(root, u"external-controller"_s).hint(), u"127.0.0.1:9090"_s);
}

// A known type adds only its own keys. Without a type, or with one that has no variant, the keys
// of all variants are merged in, so a half-written entry is still offered everything it might
// need.
TEST(YamlSchemaFieldsFor, AddsTheVariantsKeysAfterTheCommonOnes) {
  const YamlSchema& group = *fieldOf(*configSchema(), u"proxy-groups"_s).item;
  const QList<QString> common = group.fields.keys();
  EXPECT_EQ(group.fieldsFor(u"url-test"_s).keys(), common + QList<QString>{u"tolerance"_s});
  // The variants' keys follow in the order of the variants, after all the common ones.
  const QList<QString> all = common + QList<QString>{u"default-selected"_s, u"tolerance"_s, u"strategy"_s, u"hash-key"_s};
  EXPECT_EQ(group.fieldsFor(std::nullopt).keys(), all);
  EXPECT_EQ(group.fieldsFor(u"no-such-type"_s).keys(), all);
  EXPECT_EQ(group.fieldsFor(u"fallback"_s).keys(), all);  // a type without a variant of its own

  // A key that several variants define keeps its first place and the last variant's node.
  auto first = YamlSchema::scalarNode({u"1"_s});
  // Both variants define `x`. Merging a puts x and y behind `type`; merging b then replaces the
  // node of x but leaves its place, so the keys stay type, x, y and x leads to `last`.
  auto last = YamlSchema::scalarNode({u"2"_s});
  const auto map = YamlSchema::mapNode({{u"type"_s, YamlSchema::scalarNode()}},
                                       {{u"a"_s, {{u"x"_s, first}, {u"y"_s, first}}}, {u"b"_s, {{u"x"_s, last}}}});
  const auto merged = map->fieldsFor(std::nullopt);
  EXPECT_EQ(merged.keys(), (QList<QString>{u"type"_s, u"x"_s, u"y"_s}));
  EXPECT_EQ(merged.value(u"x"_s), last);
  // A node that is not a map has no fields, whatever type is asked for.
  EXPECT_EQ(YamlSchema::scalarNode()->fieldsFor(u"a"_s).size(), 0);
}

// The lookup finds what the merged fields hold, without merging: every key of every map of the
// configuration's schema, for no type, each of the map's variant types and an unknown one.
TEST(YamlSchemaField, FindsWhatTheMergedFieldsHold) {
  std::vector<const YamlSchema*> maps;
  // Nodes are shared between several parents, so each is visited once; this also ends the walk if
  // a node leads back to itself.
  std::set<const YamlSchema*> seen;
  // A std::function, because the lambda has to call itself by name.
  std::function<void(const YamlSchema*)> visit = [&](const YamlSchema* node) {
    // Nodes without an item pass null here, which spares the callers a check.
    if (!node || !seen.insert(node).second) return;
    if (node->kind == YamlKind::map) maps.push_back(node);
    // Asking for no type leads the walk into the variants' keys as well as the common ones. The
    // merged fields are a temporary, but the schema also holds the children, so the raw pointers
    // kept in `maps` stay valid.
    for (const auto& [key, child] : node->fieldsFor(std::nullopt)) visit(child.get());
    visit(node->item.get());
  };
  visit(configSchema().get());
  const auto shared = YamlSchema::scalarNode({u"1"_s});
  // A small map in which variants override a common key. For type a, `x` must be a's own node. For
  // no type it must be the node from b, because the last variant wins; a lookup that stopped at
  // the first variant would return a's node and fail.
  const auto own = YamlSchema::mapNode({{u"type"_s, YamlSchema::scalarNode()}, {u"x"_s, shared}},
                                       {{u"a"_s, {{u"x"_s, YamlSchema::scalarNode()}, {u"y"_s, shared}}}, {u"b"_s, {{u"x"_s, shared}}}});
  maps.push_back(own.get());
  // Guards against a walk that finds next to nothing, with which the loops below would pass
  // without testing much.
  ASSERT_GT(maps.size(), 10u);
  for (const YamlSchema* map : maps) {
    // No type and an unknown type both take the path that merges all variants; the map's real
    // types are added after them.
    std::vector<std::optional<QString>> types{std::nullopt, u"no-such-type"_s};
    for (const QString& t : map->variants.keys()) types.emplace_back(t);
    for (const auto& type : types) {
      // Must be a named value: `expected` below points into it.
      const YamlFields merged = map->fieldsFor(type);
      QList<QString> keys = merged.keys();
      // Adds a key that neither side may find, so the null answer is compared as well.
      keys << u"not-a-key"_s;
      for (const QString& key : keys) {
        const YamlSchemaPtr* expected = merged.find(key);
        const YamlSchemaPtr* found = map->field(key, type);
        // Compares presence first and stops on a difference, so that the dereference below has two
        // valid pointers.
        ASSERT_EQ(bool(found), bool(expected)) << key.toStdString() << " " << type.value_or(u"-"_s).toStdString();
        if (found) {
          // Compares the pointers held, so the lookup must return the very same node and not just
          // one with equal contents.
          EXPECT_EQ(*found, *expected) << key.toStdString();
        }
      }
    }
  }
}

// The section editors must use the node inside the configuration's schema itself, hence the
// comparison of addresses. The section key is the header that belongs to the editor's content; the
// whole configuration has none, and neither does the rules editor, although `rules` is a root key.
TEST(EditorSchemas, RootsAndSectionKeys) {
  const YamlSchema& root = *configSchema();
  const struct {
    EditorSchema editor;
    const YamlSchema* schema;
    std::optional<QString> key;
  } cases[] = {
      {EditorSchema::config, &root, std::nullopt},
      {EditorSchema::dns, &fieldOf(root, u"dns"_s), u"dns"_s},
      {EditorSchema::ntp, &fieldOf(root, u"ntp"_s), u"ntp"_s},
      {EditorSchema::sniffer, &fieldOf(root, u"sniffer"_s), u"sniffer"_s},
      {EditorSchema::rules, &fieldOf(root, u"rules"_s), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(&schemaOf(c.editor), c.schema);
    EXPECT_EQ(sectionKeyOf(c.editor), c.key);
  }
  // The key names a list, yet the editor's schema is the map of a single group, as the field list
  // below shows.
  EXPECT_EQ(sectionKeyOf(EditorSchema::proxyGroup), u"proxy-groups"_s);
  EXPECT_EQ(schemaOf(EditorSchema::shareLinks).kind, YamlKind::scalar);
  // Share links are free text, so the scalar has no values to suggest.
  EXPECT_TRUE(schemaOf(EditorSchema::shareLinks).values.isEmpty());
  EXPECT_EQ(schemaOf(EditorSchema::provider).fields.keys(), (QList<QString>{u"proxies"_s, u"payload"_s}));

  const YamlSchema& groupEditor = schemaOf(EditorSchema::proxyGroup);
  EXPECT_EQ(groupEditor.fields.keys(),
            (QList<QString>{u"name"_s, u"type"_s, u"proxies"_s, u"use"_s, u"use-position"_s, u"url"_s, u"interval"_s,
                            u"lazy"_s, u"timeout"_s, u"max-failed-times"_s, u"empty-fallback"_s, u"expected-status"_s,
                            u"filter"_s, u"exclude-filter"_s, u"exclude-type"_s, u"disable-udp"_s, u"hidden"_s,
                            u"icon"_s}));
  // The common keys are pinned by name above, while the keys for each group type must equal those
  // of the list's items.
  EXPECT_EQ(groupEditor.variants, fieldOf(root, u"proxy-groups"_s).item->variants);
}

// Each `type` value of a listener or proxy: how many keys it adds, the first and the last, and
// a dial or shared key it must not have.
struct VariantCase {
  // Rows follow the order of the values of `type`.
  const char* type;
  // With 0 here the three keys below are not read, so their rows leave them empty.
  qsizetype added;
  const char* first;
  const char* last;
  // One sample of a key that would slip in if this type were given another type's shared keys.
  const char* absent;
};

// Checks the common keys exactly, then each variant by count and end keys, which catches most
// changes without listing hundreds of names. An ASSERT in here ends only this helper; the calling
// test goes on.
void expectVariants(const YamlSchema& node, const QList<QString>& common, std::initializer_list<VariantCase> cases) {
  EXPECT_EQ(node.fields.keys(), common);
  ASSERT_EQ(node.variants.size(), static_cast<qsizetype>(cases.size()));
  const YamlSchema& type = fieldOf(node, u"type"_s);
  qsizetype i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const QString name = QString::fromUtf8(c.type);
    EXPECT_EQ(type.values[i++], name);  // the type's values, in order, each with its variant
    const YamlFields* added = node.variants.find(name);
    ASSERT_TRUE(added);
    ASSERT_EQ(added->size(), c.added);
    // An empty key list has no front or back to read.
    if (c.added == 0) continue;
    EXPECT_EQ(added->keys().front(), QString::fromUtf8(c.first));
    EXPECT_EQ(added->keys().back(), QString::fromUtf8(c.last));
    EXPECT_FALSE(added->contains(QString::fromUtf8(c.absent)));
  }
}

// Counts include shared groups of keys, so a key added to a shared group changes several rows.
TEST(ListenerSchema, EveryListenerType) {
  const YamlSchema& listener = *fieldOf(*configSchema(), u"listeners"_s).item;
  expectVariants(listener,
                 {u"name"_s, u"type"_s, u"port"_s, u"listen"_s, u"routing-mark"_s, u"rule"_s, u"proxy"_s},
                 {
                     {"mixed", 8, "users", "reality-config", "psk"},
                     {"socks", 8, "users", "reality-config", "psk"},
                     {"http", 7, "users", "reality-config", "udp"},
                     {"redir", 0, "", "", ""},
                     {"tproxy", 1, "udp", "udp", "users"},
                     {"tun", 49, "inet4-address", "sendmsgx", "enable"},
                     {"tunnel", 2, "network", "target", "udp"},
                     {"shadowsocks", 10, "password", "kcp-tun", "certificate"},
                     {"vmess", 16, "users", "mkcp-config", "decryption"},
                     {"vless", 16, "users", "xhttp-config", "tlsmirror-config"},
                     {"trojan", 15, "users", "ss-option", "decryption"},
                     {"tuic", 15, "token", "mux-option", "obfs"},
                     {"hysteria2", 25, "users", "realm-opts", "token"},
                     {"anytls", 11, "users", "padding-scheme", "alpn"},
                     {"mieru", 5, "transport", "tcp-idle-timeout", "password"},
                     {"snell", 8, "psk", "jls-config", "password"},
                     {"hysteria2-realm", 11, "token", "alpn", "users"},
                     {"shadowquic", 17, "users", "mux-option", "certificate"},
                     {"sudoku", 15, "key", "mux-option", "users"},
                     {"trusttunnel", 10, "users", "cwnd", "alpn"},
                 });
  // The tun listener repeats the `tun` section without its switch: the 49 keys in the table are
  // `inet4-address` and the 48 that follow `enable`. A key added to the section is expected here
  // too.
  const YamlFields& tun = *listener.variants.find(u"tun"_s);
  QList<QString> tunKeys = fieldOf(*configSchema(), u"tun"_s).fields.keys();
  // Relies on `enable` being the section's first key.
  tunKeys.removeFirst();  // `enable`
  EXPECT_EQ(tun.keys(), (QList<QString>{u"inet4-address"_s} + tunKeys));
  // Users of different listeners are different nodes.
  const auto usersOf = [&](const char* type) {
    return (*listener.variants.find(QString::fromUtf8(type))->find(u"users"_s))->item->fields.keys();
  };
  EXPECT_EQ(usersOf("mixed"), (QList<QString>{u"username"_s, u"password"_s}));
  EXPECT_EQ(usersOf("vmess"), (QList<QString>{u"username"_s, u"uuid"_s, u"alterId"_s}));
  EXPECT_EQ(usersOf("vless"), (QList<QString>{u"username"_s, u"uuid"_s, u"flow"_s}));
}

// Only `name` and `type` are common to all proxies. `server` comes with the variant, since types
// such as `direct`, `easytier` and `tailscale` have none.
TEST(ProxySchema, EveryProxyType) {
  const YamlSchema& proxy = *fieldOf(*configSchema(), u"proxies"_s).item;
  expectVariants(proxy, {u"name"_s, u"type"_s},
                 {
                     {"ss", 17, "server", "smux", "uuid"},
                     {"ssr", 15, "server", "protocol-param", "plugin"},
                     {"vmess", 38, "server", "smux", "flow"},
                     {"vless", 34, "server", "smux", "alterId"},
                     {"trojan", 28, "server", "smux", "uuid"},
                     {"anytls", 27, "server", "jls-opts", "network"},
                     {"hysteria2", 32, "server", "ech-opts", "udp"},
                     {"hysteria", 26, "server", "ech-opts", "tfo"},
                     {"tuic", 35, "server", "ech-opts", "mptcp"},
                     {"wireguard", 23, "server", "amnezia-wg-option", "tfo"},
                     {"socks5", 17, "server", "private-key", "sni"},
                     {"http", 18, "server", "headers", "udp"},
                     {"snell", 15, "server", "obfs-opts", "password"},
                     {"ssh", 14, "server", "host-key-algorithms", "udp"},
                     {"mieru", 16, "server", "traffic-pattern", "sni"},
                     {"easytier", 34, "udp", "local-public-key", "server"},
                     {"shadowquic", 24, "server", "max-open-streams", "udp"},
                     {"gost-relay", 21, "server", "client-fingerprint", "alpn"},
                     {"sudoku", 23, "server", "httpmask", "udp"},
                     {"masque", 23, "server", "dns", "tfo"},
                     {"trusttunnel", 28, "server", "max-streams", "network"},
                     {"openvpn", 34, "server", "dns", "sni"},
                     {"tailscale", 13, "udp", "exit-node-allow-lan-access", "port"},
                     {"zerotier", 23, "udp", "dns", "server"},
                     {"direct", 5, "tfo", "routing-mark", "dialer-proxy"},
                     {"dns", 0, "", "", ""},
                     {"reject", 0, "", "", ""},
                     {"rematch", 2, "target-rematch-name", "target-sub-rule", "server"},
                 });
  // The variant opens with the server's address and the dial keys, in that order.
  const YamlFields& ss = *proxy.variants.find(u"ss"_s);
  EXPECT_EQ(ss.keys().mid(0, 9),
            (QList<QString>{u"server"_s, u"port"_s, u"udp"_s, u"tfo"_s, u"mptcp"_s, u"ip-version"_s, u"interface-name"_s,
                            u"routing-mark"_s, u"dialer-proxy"_s}));
  EXPECT_EQ((*ss.find(u"cipher"_s))->values.size(), 19);
  // A dial key keeps its suggestion style inside a variant.
  EXPECT_EQ((*ss.find(u"dialer-proxy"_s))->scalar, YamlScalar::outbound);
  // Checks the values of a key nested one map deeper than the variant.
  const YamlFields& snell = *proxy.variants.find(u"snell"_s);
  EXPECT_EQ((*(*snell.find(u"obfs-opts"_s))->fields.find(u"mode"_s))->values,
            (QList<QString>{u"http"_s, u"tls"_s, u"shadow-tls"_s, u"restls"_s, u"jls"_s}));
}

}  // namespace
}  // namespace ov
