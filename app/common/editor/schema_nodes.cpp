/*
 * Makes the pieces from which the configuration schema is assembled. schemaLeaves() builds its
 * scalar nodes once and hands out the same ones each time, while the short constructors call a
 * YamlSchema factory at every use. Tables of fields are plain vectors of key and node, which
 * joined() can extend before node() turns them into a map node. tunFields() returns such a table
 * by value, so a caller can add keys without touching anyone else's.
 */
#include "app/common/editor/schema_nodes.h"

namespace ov::detail {

using namespace Qt::StringLiterals;

const SchemaLeaves& schemaLeaves() {
  // Built on the first call, and by one thread only, as C++ guarantees for a local static, so
  // start-up order between source files does not matter. Designated initialisers must follow the
  // order of the fields in SchemaLeaves, so a new leaf takes the same place in both. The nodes are
  // shared: a value added here shows up under every key that uses the leaf.
  static const SchemaLeaves leaves{
      .text = YamlSchema::scalarNode(),
      .flag = YamlSchema::scalarNode({u"true"_s, u"false"_s}),
      .resolver = YamlSchema::scalarNode({u"https://dns.google/dns-query"_s, u"https://cloudflare-dns.com/dns-query"_s,
                                          u"https://dns.quad9.net/dns-query"_s, u"https://doh.pub/dns-query"_s,
                                          u"tls://dns.google"_s, u"tls://1.1.1.1"_s, u"quic://dns.adguard-dns.com"_s,
                                          u"8.8.8.8"_s, u"1.1.1.1"_s, u"9.9.9.9"_s, u"223.5.5.5"_s, u"system"_s,
                                          u"dhcp://en0"_s}),
      .ntpServer = YamlSchema::scalarNode({u"time.cloudflare.com"_s, u"pool.ntp.org"_s}),
      .delayTestUrl = YamlSchema::scalarNode({u"https://www.gstatic.com/generate_204"_s}),
      .ipVersions = YamlSchema::scalarNode({u"dual"_s, u"ipv4"_s, u"ipv6"_s, u"ipv4-prefer"_s, u"ipv6-prefer"_s}),
      .clientAuthTypes = YamlSchema::scalarNode(
          {u"request"_s, u"require-any"_s, u"verify-if-given"_s, u"require-and-verify"_s}),
      .bbrProfiles = YamlSchema::scalarNode({u"conservative"_s, u"standard"_s, u"aggressive"_s}),
      .clientFingerprints = YamlSchema::scalarNode({u"chrome"_s, u"firefox"_s, u"safari"_s, u"ios"_s, u"android"_s,
                                                    u"edge"_s, u"360"_s, u"qq"_s, u"random"_s, u"chrome120"_s,
                                                    u"firefox120"_s, u"safari16"_s, u"none"_s}),
      .quicCongestionControllers =
          YamlSchema::scalarNode({u"bbr"_s, u"cubic"_s, u"new_reno"_s, u"bbr_meta_v1"_s, u"bbr_meta_v2"_s}),
      .tunCongestionControllers = YamlSchema::scalarNode({u"cubic"_s, u"reno"_s, u"bbr"_s, u"bbr3"_s}),
      .versions13 = YamlSchema::scalarNode({u"1"_s, u"2"_s, u"3"_s}),
      .versions12 = YamlSchema::scalarNode({u"1"_s, u"2"_s}),
      .placements = YamlSchema::scalarNode({u"path"_s, u"query"_s, u"header"_s, u"cookie"_s}),
      .httpMaskModes = YamlSchema::scalarNode({u"legacy"_s, u"stream"_s, u"poll"_s, u"auto"_s, u"ws"_s}),
      .tlsVersions = YamlSchema::scalarNode({u"tls12"_s, u"tls13"_s}),
      .openVpnCiphers = YamlSchema::scalarNode({u"AES-128-GCM"_s, u"AES-192-GCM"_s, u"AES-256-GCM"_s, u"AES-128-CBC"_s,
                                                u"AES-192-CBC"_s, u"AES-256-CBC"_s, u"CHACHA20-POLY1305"_s}),
  };
  return leaves;
}

YamlSchemaPtr oneOf(QList<QString> values) { return YamlSchema::scalarNode(std::move(values)); }

// The value list stays empty; the style alone tells this node from free text.
YamlSchemaPtr styled(YamlScalar style) { return YamlSchema::scalarNode({}, style); }

YamlSchemaPtr list(YamlSchemaPtr item) { return YamlSchema::listOf(std::move(item)); }

// Names no fields of its own: whatever key is written, `item` describes its value. The relaxed
// reader falls back on that item for keys a map does not name.
YamlSchemaPtr mapOf(YamlSchemaPtr item) { return YamlSchema::mapNode({}, {}, std::move(item)); }

// Splits the tables into common keys and keys added by type. With the field `name` and a variant
// "a" holding `x`, `own` gets `name` and `byType` maps "a" to `x` alone; the common keys are not
// repeated there. Without variants `byType` is empty.
YamlSchemaPtr node(const SchemaFields& fields, std::initializer_list<SchemaVariant> variants) {
  YamlFields own;
  for (const auto& [key, schema] : fields) own.insert(key, schema);
  OrderedMap<QString, YamlFields> byType;
  for (const auto& [type, extra] : variants) {
    YamlFields added;
    for (const auto& [key, schema] : extra) added.insert(key, schema);
    byType.insert(type, std::move(added));
  }
  return YamlSchema::mapNode(std::move(own), std::move(byType));
}

// Works on a copy, so the shared tail can be used again. A key present in both parts is not merged
// here: both pairs stay in the vector, and node() later inserts them in this order.
SchemaFields joined(std::initializer_list<SchemaField> head, const SchemaFields& tail) {
  SchemaFields out(head);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// The mirror case, a named table followed by a braced list. At least one argument must be a real
// SchemaFields, since with two braced lists neither overload is the better match.
SchemaFields joined(const SchemaFields& head, std::initializer_list<SchemaField> tail) {
  SchemaFields out(head);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

SchemaFields tunFields() {
  const auto& leaves = schemaLeaves();
  // References into the static leaves, so they outlive this call; the table below copies the
  // pointers.
  const auto& text = leaves.text;
  const auto& flag = leaves.flag;
  // Options without a fixed set of values, such as `mtu`, use `text`. A list describes its single
  // item, so the values of `dns-hijack` sit on the item node and not on the list. Items of the two
  // `-address-set` lists carry the ruleProvider style in place of plain text.
  return {
      {u"stack"_s, oneOf({u"mixed"_s, u"system"_s, u"gvisor"_s, u"mips"_s})},
      {u"device"_s, text}, {u"dns-hijack"_s, list(oneOf({u"any:53"_s, u"tcp://any:53"_s}))},
      {u"auto-route"_s, flag}, {u"auto-redirect"_s, flag}, {u"auto-detect-interface"_s, flag},
      {u"strict-route"_s, flag}, {u"mtu"_s, text}, {u"gso"_s, flag}, {u"gso-max-size"_s, text},
      {u"udp-timeout"_s, text}, {u"endpoint-independent-nat"_s, flag},
      {u"disable-icmp-forwarding"_s, flag}, {u"iproute2-table-index"_s, text},
      {u"iproute2-rule-index"_s, text}, {u"route-address"_s, list(text)},
      {u"route-exclude-address"_s, list(text)},
      {u"route-address-set"_s, list(styled(YamlScalar::ruleProvider))},
      {u"route-exclude-address-set"_s, list(styled(YamlScalar::ruleProvider))},
      {u"include-interface"_s, list(text)}, {u"exclude-interface"_s, list(text)},
      {u"include-uid"_s, list(text)}, {u"include-uid-range"_s, list(text)},
      {u"exclude-uid"_s, list(text)}, {u"exclude-uid-range"_s, list(text)},
      {u"include-android-user"_s, list(text)}, {u"include-package"_s, list(text)},
      {u"exclude-package"_s, list(text)}, {u"inet6-address"_s, list(text)},
      {u"inet4-route-address"_s, list(text)}, {u"inet6-route-address"_s, list(text)},
      {u"inet4-route-exclude-address"_s, list(text)}, {u"inet6-route-exclude-address"_s, list(text)},
      {u"loopback-address"_s, list(text)}, {u"auto-redirect-input-mark"_s, text},
      {u"auto-redirect-output-mark"_s, text}, {u"auto-redirect-iproute2-fallback-rule-index"_s, text},
      {u"exclude-src-port"_s, list(text)}, {u"exclude-src-port-range"_s, list(text)},
      {u"exclude-dst-port"_s, list(text)}, {u"exclude-dst-port-range"_s, list(text)},
      {u"include-mac-address"_s, list(text)}, {u"exclude-mac-address"_s, list(text)},
      {u"icmp-timeout"_s, text}, {u"congestion-controller"_s, leaves.tunCongestionControllers},
      {u"file-descriptor"_s, text}, {u"recvmsgx"_s, flag}, {u"sendmsgx"_s, flag}};
}

}  // namespace ov::detail
