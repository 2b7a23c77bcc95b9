// The configuration schema: the root of a whole configuration with its sections, the editor
// roots of one proxy group and of a provider file, and which root each editor shows.

#include "app/common/editor/schema_nodes.h"
#include "app/common/editor/yaml_schema.h"

namespace ov {

using namespace Qt::StringLiterals;

namespace {

using detail::joined;
using detail::list;
using detail::mapOf;
using detail::node;
using detail::oneOf;
using detail::styled;

// One pointer per editor root. `dns`, `ntp`, `sniffer` and `rules` point at the very nodes inside
// `config`, so a key added to such a section shows in the whole configuration and in its own
// editor alike; `proxyGroup` and `provider` are separate roots, and `shareLinks` is just the plain
// text leaf.
struct Roots {
  YamlSchemaPtr config;
  YamlSchemaPtr dns;
  YamlSchemaPtr ntp;
  YamlSchemaPtr sniffer;
  YamlSchemaPtr proxyGroup;
  YamlSchemaPtr rules;
  YamlSchemaPtr shareLinks;
  YamlSchemaPtr provider;
};

// Builds bottom-up: a section's node must exist before the map that names it, so the root comes
// after its sections. Nodes are shared by pointer, and numbers such as ports and intervals use the
// plain `text` leaf.
Roots build() {
  const auto& leaves = detail::schemaLeaves();
  const auto& text = leaves.text;
  const auto& flag = leaves.flag;
  const auto& listener = detail::listenerProxySchema().listener;
  const auto& proxy = detail::listenerProxySchema().proxy;
  const auto externalControllerCors = node(
      {{u"allow-origins"_s, list(text)}, {u"allow-private-network"_s, flag}});
  const auto profile = node(
      {{u"store-selected"_s, flag}, {u"store-fake-ip"_s, flag}});
  const auto geoxUrl = node(
      {{u"geoip"_s, text}, {u"geosite"_s, text}, {u"mmdb"_s, text}, {u"asn"_s, text}});
  const auto tls = node(
      {{u"certificate"_s, text}, {u"private-key"_s, text}, {u"client-auth-type"_s, leaves.clientAuthTypes},
       {u"client-auth-cert"_s, text}, {u"ech-key"_s, text}, {u"custom-certifactes"_s, list(text)}});
  const auto experimental = node(
      {{u"quic-go-disable-gso"_s, flag}, {u"quic-go-disable-ecn"_s, flag},
       {u"dialer-ip4p-convert"_s, flag}});
  // Here `geoip` is a switch with its value in `geoip-code`, while `geosite` takes a list; the
  // same two names under `geox-url` are plain text.
  const auto fallbackFilter = node(
      {{u"geoip"_s, flag}, {u"geoip-code"_s, oneOf({u"CN"_s})}, {u"geosite"_s, list(text)},
       {u"ipcidr"_s, list(text)}, {u"domain"_s, list(text)}});
  // The resolver settings share one leaf, so a change to `leaves.resolver` reaches them all. Both
  // policy maps hold a list of resolvers per key, unlike `nameserver`, which is a list itself.
  const auto dns = node(
      {{u"enable"_s, flag}, {u"listen"_s, oneOf({u"0.0.0.0:1053"_s})}, {u"listen-routing-mark"_s, text},
       {u"ipv6"_s, flag}, {u"ipv6-timeout"_s, text}, {u"prefer-h3"_s, flag},
       {u"cache-algorithm"_s, oneOf({u"lru"_s, u"arc"_s})}, {u"cache-max-size"_s, text},
       {u"use-hosts"_s, flag}, {u"use-system-hosts"_s, flag}, {u"respect-rules"_s, flag},
       {u"enhanced-mode"_s, oneOf({u"fake-ip"_s, u"redir-host"_s, u"normal"_s})},
       {u"fake-ip-range"_s, oneOf({u"198.18.0.1/16"_s})}, {u"fake-ip-range6"_s, text},
       {u"fake-ip-filter"_s, list(text)},
       {u"fake-ip-filter-mode"_s, oneOf({u"blacklist"_s, u"whitelist"_s, u"rule"_s})},
       {u"fake-ip-ttl"_s, text}, {u"default-nameserver"_s, list(leaves.resolver)},
       {u"nameserver"_s, list(leaves.resolver)}, {u"fallback"_s, list(leaves.resolver)},
       {u"fallback-lazy-query"_s, flag}, {u"proxy-server-nameserver"_s, list(leaves.resolver)},
       {u"direct-nameserver"_s, list(leaves.resolver)}, {u"direct-nameserver-follow-policy"_s, flag},
       {u"nameserver-policy"_s, mapOf(list(leaves.resolver))},
       {u"proxy-server-nameserver-policy"_s, mapOf(list(leaves.resolver))},
       {u"fallback-filter"_s, fallbackFilter}});
  // Adds only `enable` to the shared TUN keys; the `tun` listener joins `inet4-address` to the
  // same `tunFields()`, so a key added there reaches both places.
  const auto tun = node(joined({{u"enable"_s, flag}}, detail::tunFields()));
  // One node serves `HTTP`, `TLS` and `QUIC` below, so a key meant for a single protocol needs a
  // node of its own.
  const auto http = node(
      {{u"ports"_s, list(text)}, {u"override-destination"_s, flag}});
  const auto sniff = node(
      {{u"HTTP"_s, http}, {u"TLS"_s, http}, {u"QUIC"_s, http}});
  const auto sniffer = node(
      {{u"enable"_s, flag}, {u"force-dns-mapping"_s, flag}, {u"parse-pure-ip"_s, flag},
       {u"override-destination"_s, flag}, {u"sniff"_s, sniff}, {u"force-domain"_s, list(text)},
       {u"skip-domain"_s, list(text)}, {u"skip-src-address"_s, list(text)},
       {u"skip-dst-address"_s, list(text)}});
  const auto ntp = node(
      {{u"enable"_s, flag}, {u"write-to-system"_s, flag}, {u"server"_s, leaves.ntpServer}, {u"port"_s, text},
       {u"interval"_s, text}, {u"dialer-proxy"_s, styled(YamlScalar::outbound)}});
  // Describes one item; the root wraps it in a list. `network` is itself a list, so an item can
  // name both tcp and udp.
  const auto tunnels = node(
      {{u"network"_s, list(oneOf({u"tcp"_s, u"udp"_s}))}, {u"address"_s, text}, {u"target"_s, text},
       {u"proxy"_s, styled(YamlScalar::outbound)}});
  const auto tuicServer = node(
      {{u"enable"_s, flag}, {u"listen"_s, text}, {u"token"_s, list(text)}, {u"users"_s, mapOf(text)},
       {u"certificate"_s, text}, {u"private-key"_s, text}, {u"alpn"_s, list(text)},
       {u"congestion-controller"_s, leaves.quicCongestionControllers}, {u"cwnd"_s, text},
       {u"max-idle-time"_s, text}, {u"authentication-timeout"_s, text},
       {u"max-udp-relay-packet-size"_s, text}});
  const auto iptables = node(
      {{u"enable"_s, flag}, {u"inbound-interface"_s, text}, {u"bypass"_s, list(text)},
       {u"dns-redirect"_s, flag}});
  // One group item: common keys first, then the extra keys by `type`. A `url-test` group gains
  // `tolerance`, a `load-balance` group `strategy` and `hash-key`, and `fallback` has no entry, as
  // it adds nothing. Members take the policy style, while `use` takes provider names. The group
  // editor's root reuses these variants.
  const auto proxyGroups = node(
      {{u"name"_s, text},
       {u"type"_s, oneOf({u"select"_s, u"url-test"_s, u"fallback"_s, u"load-balance"_s})},
       {u"proxies"_s, list(styled(YamlScalar::policy))},
       {u"use"_s, list(styled(YamlScalar::proxyProvider))}, {u"use-position"_s, mapOf(text)},
       {u"url"_s, leaves.delayTestUrl}, {u"interval"_s, text}, {u"lazy"_s, flag}, {u"timeout"_s, text},
       {u"max-failed-times"_s, text}, {u"empty-fallback"_s, styled(YamlScalar::policy)},
       {u"expected-status"_s, text}, {u"filter"_s, text}, {u"exclude-filter"_s, text},
       {u"exclude-type"_s, text}, {u"disable-udp"_s, flag}, {u"hidden"_s, flag}, {u"icon"_s, text},
       {u"include-all"_s, flag}, {u"include-all-proxies"_s, flag}, {u"include-all-providers"_s, flag}},
      {{u"select"_s,
        {{u"default-selected"_s, styled(YamlScalar::policy)}}},
       {u"url-test"_s,
        {{u"tolerance"_s, text}}},
       {u"load-balance"_s,
        {{u"strategy"_s, oneOf({u"consistent-hashing"_s, u"round-robin"_s, u"sticky-sessions"_s})},
         {u"hash-key"_s, oneOf({u"in-user"_s})}}}});
  const auto healthCheck = node(
      {{u"enable"_s, flag}, {u"url"_s, leaves.delayTestUrl}, {u"interval"_s, text}, {u"timeout"_s, text},
       {u"lazy"_s, flag}, {u"expected-status"_s, text}});
  const auto proxyName = node(
      {{u"pattern"_s, text}, {u"target"_s, text}});
  // Proxy options are written out again here, so one added to the proxy schema does not appear
  // under `override` until it is added to this list too. `additional-prefix`, `additional-suffix`,
  // `proxy-name` and `override-expr` have no counterpart in a proxy.
  const auto overrideOptions = node(
      {{u"tfo"_s, flag}, {u"mptcp"_s, flag}, {u"udp"_s, flag}, {u"udp-over-tcp"_s, flag}, {u"up"_s, text},
       {u"down"_s, text}, {u"skip-cert-verify"_s, flag}, {u"name-cert-verify"_s, text},
       {u"dialer-proxy"_s, styled(YamlScalar::outbound)}, {u"interface-name"_s, text},
       {u"routing-mark"_s, text}, {u"ip-version"_s, leaves.ipVersions}, {u"additional-prefix"_s, text},
       {u"additional-suffix"_s, text}, {u"proxy-name"_s, list(proxyName)},
       {u"override-expr"_s, list(text)}});
  // `payload` holds full proxy definitions through the same node as the root's `proxies`, so edits
  // to the proxy schema reach inline providers too.
  const auto proxyProviders = node(
      {{u"type"_s, oneOf({u"http"_s, u"file"_s, u"inline"_s})}, {u"url"_s, text}, {u"path"_s, text},
       {u"interval"_s, text}, {u"proxy"_s, styled(YamlScalar::outbound)},
       {u"dialer-proxy"_s, styled(YamlScalar::outbound)}, {u"size-limit"_s, text},
       {u"header"_s, mapOf(list(text))}, {u"age-secret-key"_s, text}, {u"health-check"_s, healthCheck},
       {u"override"_s, overrideOptions}, {u"filter"_s, text}, {u"exclude-filter"_s, text},
       {u"exclude-type"_s, text}, {u"payload"_s, list(proxy)}});
  // Unlike a proxy provider, its `payload` items are rule-payload scalars, the style the provider
  // editor's root uses for its own `payload` as well.
  const auto ruleProviders = node(
      {{u"type"_s, oneOf({u"http"_s, u"file"_s, u"inline"_s})},
       {u"behavior"_s, oneOf({u"domain"_s, u"ipcidr"_s, u"classical"_s})},
       {u"format"_s, oneOf({u"yaml"_s, u"text"_s, u"mrs"_s})}, {u"url"_s, text}, {u"path"_s, text},
       {u"interval"_s, text}, {u"proxy"_s, styled(YamlScalar::outbound)}, {u"size-limit"_s, text},
       {u"header"_s, mapOf(list(text))}, {u"path-in-bundle"_s, text},
       {u"payload"_s, list(styled(YamlScalar::rulePayload))}});
  // Sections keyed by a user-chosen name, such as `proxy-providers` and `sub-rules`, are wrapped
  // in `mapOf`; sequences, such as `listeners` and `proxy-groups`, in `list`. Using a bare node
  // for either would put the item's keys one level too high.
  const auto root = node(
      {{u"mixed-port"_s, text}, {u"port"_s, text}, {u"socks-port"_s, text}, {u"redir-port"_s, text},
       {u"tproxy-port"_s, text}, {u"ss-config"_s, text}, {u"vmess-config"_s, text},
       {u"inbound-tfo"_s, flag}, {u"inbound-mptcp"_s, flag}, {u"allow-lan"_s, flag},
       {u"bind-address"_s, oneOf({u"*"_s})}, {u"lan-allowed-ips"_s, list(text)},
       {u"lan-disallowed-ips"_s, list(text)}, {u"authentication"_s, list(text)},
       {u"skip-auth-prefixes"_s, list(text)}, {u"mode"_s, oneOf({u"rule"_s, u"global"_s, u"direct"_s})},
       {u"log-level"_s, oneOf({u"info"_s, u"warning"_s, u"error"_s, u"debug"_s, u"silent"_s})},
       {u"ipv6"_s, flag}, {u"unified-delay"_s, flag}, {u"tcp-concurrent"_s, flag},
       {u"find-process-mode"_s, oneOf({u"strict"_s, u"always"_s, u"off"_s})}, {u"global-ua"_s, text},
       {u"keep-alive-interval"_s, text}, {u"keep-alive-idle"_s, text}, {u"disable-keep-alive"_s, flag},
       {u"interface-name"_s, text}, {u"routing-mark"_s, text}, {u"etag-support"_s, flag},
       {u"external-controller"_s, oneOf({u"127.0.0.1:9090"_s})},
       {u"external-controller-routing-mark"_s, text},
       {u"external-controller-cors"_s, externalControllerCors}, {u"secret"_s, text},
       {u"external-ui"_s, text}, {u"external-ui-name"_s, text}, {u"external-ui-url"_s, text},
       {u"external-doh-server"_s, text}, {u"profile"_s, profile}, {u"geodata-mode"_s, flag},
       {u"geodata-loader"_s, oneOf({u"memconservative"_s, u"standard"_s})},
       {u"geosite-matcher"_s, oneOf({u"succinct"_s, u"mph"_s})}, {u"geo-auto-update"_s, flag},
       {u"geo-update-interval"_s, text}, {u"geox-url"_s, geoxUrl}, {u"hosts"_s, mapOf(text)},
       {u"tls"_s, tls}, {u"experimental"_s, experimental}, {u"dns"_s, dns}, {u"tun"_s, tun},
       {u"sniffer"_s, sniffer}, {u"ntp"_s, ntp}, {u"listeners"_s, list(listener)},
       {u"tunnels"_s, list(tunnels)}, {u"tuic-server"_s, tuicServer}, {u"iptables"_s, iptables},
       {u"proxies"_s, list(proxy)}, {u"proxy-groups"_s, list(proxyGroups)},
       {u"proxy-providers"_s, mapOf(proxyProviders)}, {u"rule-providers"_s, mapOf(ruleProviders)},
       {u"rules"_s, list(styled(YamlScalar::rule))},
       {u"sub-rules"_s, mapOf(list(styled(YamlScalar::rule)))}});
  // One group as its editor shows it: the keys of a `proxy-groups` item without the include-all
  // keys, with the same variants.
  YamlFields groupKeys = proxyGroups->fields;
  // `groupKeys` is a copy, so removing keys here leaves the `proxy-groups` items of the whole
  // configuration complete.
  for (const auto& key : {u"include-all"_s, u"include-all-proxies"_s, u"include-all-providers"_s}) groupKeys.remove(key);
  const auto groupEditorRoot = YamlSchema::mapNode(std::move(groupKeys), proxyGroups->variants);
  // Covers both kinds of provider file in one root: `proxies` lists proxy definitions, `payload`
  // lists rule payloads.
  const auto providerEditorRoot = node(
      {{u"proxies"_s, list(proxy)}, {u"payload"_s, list(styled(YamlScalar::rulePayload))}});
  // The order must follow the members of Roots: all have the same pointer type, so a swap compiles
  // and shows the wrong schema. `rules` is fetched back by name, so this string has to match the
  // root's key.
  return {root, dns, ntp, sniffer, groupEditorRoot, root->fields.value(u"rules"_s), text, providerEditorRoot};
}

// Built on the first call and kept until exit; C++ runs this initialisation once even when several
// threads call. The references handed out by configSchema and schemaOf depend on it.
const Roots& roots() {
  static const Roots built = build();
  return built;
}

}  // namespace

const YamlSchemaPtr& configSchema() { return roots().config; }

const YamlSchema& schemaOf(EditorSchema editor) {
  const Roots& r = roots();
  switch (editor) {
    case EditorSchema::config:
      return *r.config;
    case EditorSchema::dns:
      return *r.dns;
    case EditorSchema::ntp:
      return *r.ntp;
    case EditorSchema::sniffer:
      return *r.sniffer;
    case EditorSchema::proxyGroup:
      return *r.proxyGroup;
    case EditorSchema::rules:
      return *r.rules;
    case EditorSchema::shareLinks:
      return *r.shareLinks;
    case EditorSchema::provider:
      return *r.provider;
  }
  // Reached only by a value outside the cases above; the whole configuration is then the fallback.
  return *r.config;
}

// For `proxyGroup` the key names the list, although that editor's root describes a single item.
// The whole configuration, rules, share links and provider files fall to the default and have no
// key.
std::optional<QString> sectionKeyOf(EditorSchema editor) {
  switch (editor) {
    case EditorSchema::dns:
      return u"dns"_s;
    case EditorSchema::ntp:
      return u"ntp"_s;
    case EditorSchema::sniffer:
      return u"sniffer"_s;
    case EditorSchema::proxyGroup:
      return u"proxy-groups"_s;
    default:
      return std::nullopt;
  }
}

}  // namespace ov
