// The two largest branches of the configuration schema: an inbound listener (keys by its `type`)
// and an outbound proxy (likewise), with every option map below them.

#include "app/common/editor/schema_nodes.h"

namespace ov::detail {

using namespace Qt::StringLiterals;

namespace {

// Nodes are built from the innermost map outwards, since each must exist before the map that names
// it. A node used in several places is one object shared by pointer, so changing it changes each
// use; options that need an extra key in one place are held as plain field lists and joined there.
// Numbers, sizes and durations use the `text` leaf, switches the `flag` leaf.
ListenerProxySchema build() {
  const auto& leaves = schemaLeaves();
  const auto& text = leaves.text;
  const auto& flag = leaves.flag;
  // One credential pair in two roles: a single map for a proxy's `jls-opts`, and the item of a
  // `users` list for listeners such as `mixed`, `http` and `trojan`. A key added here appears in
  // both. Listeners such as `hysteria2` and `anytls` do not use it; their `users` is a
  // `mapOf(text)`.
  const auto users = node(
      {{u"username"_s, text}, {u"password"_s, text}});
  // Shared by the `trojan` proxy as `ss-opts` and the `trojan` listener as `ss-option`; the key
  // differs, the node does not. Its methods equal the first five of `ssCiphers` but are a list of
  // their own, so a cipher added there does not turn up here. The switch is spelled `enabled`,
  // where `echOpts` has `enable`.
  const auto ssOption = node(
      {{u"enabled"_s, flag},
       {u"method"_s, oneOf({u"aes-128-gcm"_s, u"aes-192-gcm"_s, u"aes-256-gcm"_s, u"chacha20-ietf-poly1305"_s,
                            u"xchacha20-ietf-poly1305"_s})},
       {u"password"_s, text}});
  // Used on the proxy side, for example by `vmess`, `tuic` and `plugin-opts`. Listeners carry a
  // plain text `ech-key` instead, so a key added here does not reach them.
  const auto echOpts = node(
      {{u"enable"_s, flag}, {u"config"_s, text}, {u"query-server-name"_s, text}});
  // A field list, not a node, because the keys are spliced flat into two maps: `plugin-opts` of an
  // `ss` proxy and `kcp-tun` of a `shadowsocks` listener. `mode` is left to each of them, as their
  // values differ. `nodelay` and `nc` are text while `acknodelay` and `nocomp` are switches, so
  // similar names do not mean the same leaf.
  const SchemaFields kcpFields{
      {u"key"_s, text},
      {u"crypt"_s, oneOf({u"aes"_s, u"aes-128"_s, u"aes-192"_s, u"aes-128-gcm"_s, u"salsa20"_s, u"blowfish"_s,
                          u"twofish"_s, u"cast5"_s, u"3des"_s, u"tea"_s, u"xtea"_s, u"xor"_s, u"none"_s,
                          u"null"_s})},
      {u"conn"_s, text}, {u"autoexpire"_s, text}, {u"scavengettl"_s, text}, {u"mtu"_s, text},
      {u"ratelimit"_s, text}, {u"sndwnd"_s, text}, {u"rcvwnd"_s, text}, {u"datashard"_s, text},
      {u"parityshard"_s, text}, {u"dscp"_s, text}, {u"nocomp"_s, flag}, {u"acknodelay"_s, flag},
      {u"nodelay"_s, text}, {u"interval"_s, text}, {u"resend"_s, text}, {u"nc"_s, text},
      {u"sockbuf"_s, text}, {u"smuxver"_s, leaves.versions12}, {u"smuxbuf"_s, text}, {u"framesize"_s, text},
      {u"streambuf"_s, text}, {u"keepalive"_s, text}};
  // A single map for whichever plugin an `ss` proxy names: variants follow `type`, not `plugin`,
  // so the options of all plugins sit side by side and `mode` merges their values, from `http` and
  // `tls` to `fast3` and `manual`. With `kcptun` chosen, keys such as `v2ray-http-upgrade` are
  // therefore still present. The two joined lists have no key in common; a new key should keep it
  // so, or the map would name it twice.
  const auto pluginOpts = node(joined(
      {{u"mode"_s, oneOf({u"http"_s, u"tls"_s, u"websocket"_s, u"normal"_s, u"fast"_s, u"fast2"_s, u"fast3"_s,
                          u"manual"_s})},
       {u"host"_s, text}, {u"path"_s, text}, {u"tls"_s, flag}, {u"headers"_s, mapOf(text)},
       {u"mux"_s, flag}, {u"v2ray-http-upgrade"_s, flag}, {u"v2ray-http-upgrade-fast-open"_s, flag},
       {u"alpn"_s, list(text)}, {u"ech-opts"_s, echOpts}, {u"skip-cert-verify"_s, flag},
       {u"name-cert-verify"_s, text}, {u"certificate"_s, text}, {u"private-key"_s, text},
       {u"username"_s, text}, {u"password"_s, text}, {u"version"_s, leaves.versions13}, {u"fingerprint"_s, text},
       {u"version-hint"_s, leaves.tlsVersions}, {u"restls-script"_s, text}},
      kcpFields));
  // Used under two names, `brutal-opts` in a proxy's `smux` and `brutal` in a listener's
  // `mux-option`, so both ends have the same keys.
  const auto brutal = node(
      {{u"enabled"_s, flag}, {u"up"_s, text}, {u"down"_s, text}});
  // Attached to `ss`, `vmess`, `vless` and `trojan` proxies. The listener's counterpart is
  // `mux-option`, which holds only padding and the brutal options; the protocol and the stream
  // counts occur on the proxy side alone.
  const auto smux = node(
      {{u"enabled"_s, flag}, {u"protocol"_s, oneOf({u"smux"_s, u"yamux"_s, u"h2mux"_s})},
       {u"max-connections"_s, text}, {u"min-streams"_s, text}, {u"max-streams"_s, text},
       {u"padding"_s, flag}, {u"statistic"_s, flag}, {u"only-tcp"_s, flag}, {u"brutal-opts"_s, brutal}});
  // The proxy side of shadow-tls: one password and a version. The listener's `shadowTls` further
  // down is a separate node with users and handshake targets as well, so a key added here stays
  // with proxies.
  const auto shadowTlsOpts = node(
      {{u"password"_s, text}, {u"version"_s, leaves.versions13}});
  // `version-hint` has no counterpart in the listener's `resTls`. The same three settings also
  // occur flat in `plugin-opts` and in a `snell` proxy's `obfs-opts`, so an option added here does
  // not reach those two maps.
  const auto restlsOpts = node(
      {{u"password"_s, text}, {u"version-hint"_s, leaves.tlsVersions}, {u"restls-script"_s, text}});
  // Holds the public key and one `short-id`; the listener's `realityConfig` has the private key
  // and a list of short ids, so one listener can name several. An `anytls` proxy takes the
  // neighbouring shadow-tls, restls and jls maps but not this one.
  const auto realityOpts = node(
      {{u"public-key"_s, text}, {u"short-id"_s, text}, {u"support-x25519mlkem768"_s, flag}});
  // Used for two keys: `defer-instance-derived-write-time` on both the proxy and the listener, and
  // `wait-time` of a traffic step. The key names fix the unit: 1000000 in `base-nanoseconds` is
  // one millisecond.
  const auto deferInstanceDerivedWriteTime = node(
      {{u"base-nanoseconds"_s, text}, {u"uniform-random-multiplier-nanoseconds"_s, text}});
  // A map holding one switch, so `transport-layer-padding` is written with a nested `enabled` and
  // not as a bare true or false.
  const auto transportLayerPadding = node(
      {{u"enabled"_s, flag}});
  // Shared by the proxy's `tlsmirror-opts` and the listener's `tlsmirror-config`; a key added here
  // shows on both sides.
  const auto connectionEnrolment = node(
      {{u"primary-ingress-outbound"_s, text}, {u"primary-egress-outbound"_s, text}});
  // One header as a list item with its name spelled out, beside either a single `value` or a list
  // of `values`. Elsewhere in this schema `headers` is a map keyed by the header's name, so this
  // node fits only the steps of the traffic generator.
  const auto headers = node(
      {{u"name"_s, text}, {u"value"_s, text}, {u"values"_s, list(text)}});
  // One possible successor of a step: `steps` holds a list of these, each with its own `weight`.
  const auto nextStep = node(
      {{u"weight"_s, text}, {u"goto-location"_s, text}});
  // One step; the generator below wraps it in a list, and `headers` and `next-step` are lists
  // inside it. A weight is thus reached through `tlsmirror-opts`, `embedded-traffic-generator`,
  // `steps`, `next-step` and finally `weight`.
  const auto steps = node(
      {{u"name"_s, text}, {u"host"_s, text}, {u"path"_s, text}, {u"method"_s, text},
       {u"headers"_s, list(headers)}, {u"next-step"_s, list(nextStep)}, {u"connection-ready"_s, flag},
       {u"connection-recall-exit"_s, flag}, {u"wait-time"_s, deferInstanceDerivedWriteTime},
       {u"h2-do-not-wait-for-download-finish"_s, flag}});
  // Only the proxy's `tlsmirror-opts` uses it; the listener's `tlsmirrorConfig` repeats the other
  // keys and leaves this one out.
  const auto embeddedTrafficGenerator = node(
      {{u"steps"_s, list(steps)}});
  // Reached only through a `vmess` proxy. This map and the listener's `tlsmirrorConfig` are two
  // separate key lists over the same child nodes, so a new top-level key has to go into both if
  // both ends take it.
  const auto tlsmirrorOpts = node(
      {{u"primary-key"_s, text}, {u"explicit-nonce-ciphersuites"_s, list(text)},
       {u"defer-instance-derived-write-time"_s, deferInstanceDerivedWriteTime},
       {u"transport-layer-padding"_s, transportLayerPadding},
       {u"connection-enrolment"_s, connectionEnrolment},
       {u"embedded-traffic-generator"_s, embeddedTrafficGenerator},
       {u"sequence-watermarking-enabled"_s, flag}});
  // For `vmess`, `vless` and `trojan` proxies. Here `headers` maps a name to one text, unlike
  // `http-opts` just below, where a name maps to a list. The listeners have no such map, only a
  // flat `ws-path`.
  const auto wsOpts = node(
      {{u"path"_s, text}, {u"headers"_s, mapOf(text)}, {u"max-early-data"_s, text},
       {u"early-data-header-name"_s, text}, {u"v2ray-http-upgrade"_s, flag},
       {u"v2ray-http-upgrade-fast-open"_s, flag}});
  // Both `path` and the header values are lists here, while `h2-opts` has a list of hosts and a
  // single path; the shapes are easy to confuse when copying keys between the two.
  const auto httpOpts = node(
      {{u"method"_s, oneOf({u"GET"_s, u"POST"_s})}, {u"path"_s, list(text)},
       {u"headers"_s, mapOf(list(text))}});
  // Like `http-opts`, attached to `vmess` and `vless` only; a `trojan` proxy lists just tcp, ws
  // and grpc for its `network`.
  const auto h2Opts = node(
      {{u"host"_s, list(text)}, {u"path"_s, text}});
  // Its `max-connections`, `min-streams` and `max-streams` share their names with keys of `smux`
  // but are a separate set for this transport; a `vmess` proxy can hold both maps at once.
  const auto grpcOpts = node(
      {{u"grpc-service-name"_s, text}, {u"grpc-user-agent"_s, text}, {u"ping-interval"_s, text},
       {u"max-connections"_s, text}, {u"min-streams"_s, text}, {u"max-streams"_s, text}});
  // Kept as fields so that they can be used twice: the proxy takes them as they are, the listener
  // with `enable` in front. `congestion` is a switch here, not a choice of names like the
  // `congestion-controller` keys.
  const SchemaFields mkcpFields{
      {u"mtu"_s, text}, {u"tti"_s, text}, {u"uplink-capacity"_s, text}, {u"downlink-capacity"_s, text},
      {u"congestion"_s, flag}, {u"write-buffer"_s, text}, {u"read-buffer"_s, text}, {u"seed"_s, text},
      {u"header"_s, oneOf({u"none"_s, u"srtp"_s, u"utp"_s, u"wechat-video"_s, u"dtls"_s, u"wireguard"_s})}};
  // A proxy's and a listener's alike but for the options of their `kcp`.
  const auto mekyaFields = [&](const YamlSchemaPtr& kcp) -> SchemaFields {
    // Returns a fresh list on each call. What varies is only the node behind `kcp`, which must be
    // built first. The lambda captures this function's locals by reference, so it must not outlive
    // the call to build().
    return {{u"url"_s, text}, {u"h2-pool-size"_s, text}, {u"max-write-delay"_s, text},
            {u"max-request-size"_s, text}, {u"polling-interval-initial"_s, text}, {u"max-write-size"_s, text},
            {u"max-write-duration-ms"_s, text}, {u"max-simultaneous-write-connection"_s, text},
            {u"packet-writing-buffer"_s, text}, {u"kcp"_s, kcp}};
  };
  // Serves twice on the proxy side: as `mkcp-opts` of a `vmess` proxy and as the `kcp` map within
  // `mekya-opts`.
  const auto mkcpOpts = node(mkcpFields);
  // Has no `enable` at either level: a `vmess` proxy selects the transport by setting `network` to
  // `mekya`, and this map sets its options.
  const auto mekyaOpts = node(mekyaFields(mkcpOpts));
  // A `vmess` listener has no `network` key to select the transport with, so this map carries its
  // own switch.
  const auto mkcpConfig = node(joined({{u"enable"_s, flag}}, mkcpFields));
  // `enable` occurs twice on the way down: once in `mekya-config` and again in its `kcp`, since
  // that is `mkcpConfig` and not the plain `mkcpOpts`.
  const auto mekyaConfig = node(joined({{u"enable"_s, flag}}, mekyaFields(mkcpConfig)));
  // Appears in `xhttp-opts` itself and in the `download-settings` nested there, so the two can be
  // given different values.
  const auto reuseSettings = node(
      {{u"max-concurrency"_s, text}, {u"max-connections"_s, text}, {u"c-max-reuse-times"_s, text},
       {u"h-max-request-times"_s, text}, {u"h-max-reusable-secs"_s, text},
       {u"h-keep-alive-period"_s, text}});
  // Repeats the server, TLS and camouflage keys of a proxy, so downloads can have an endpoint of
  // their own. The keys are written out rather than joined from the `vless` variant, so a TLS
  // option added there does not appear here. `download-settings` is not a key of this map, which
  // ends the nesting after one level.
  const auto downloadSettings = node(
      {{u"server"_s, text}, {u"port"_s, text}, {u"path"_s, text}, {u"host"_s, text},
       {u"headers"_s, mapOf(text)}, {u"reuse-settings"_s, reuseSettings}, {u"tls"_s, flag},
       {u"servername"_s, text}, {u"client-fingerprint"_s, leaves.clientFingerprints},
       {u"alpn"_s, list(oneOf({u"h2"_s, u"http/1.1"_s, u"h3"_s}))}, {u"skip-cert-verify"_s, flag},
       {u"name-cert-verify"_s, text}, {u"fingerprint"_s, text}, {u"certificate"_s, text},
       {u"private-key"_s, text}, {u"ech-opts"_s, echOpts}, {u"shadow-tls-opts"_s, shadowTlsOpts},
       {u"restls-opts"_s, restlsOpts}, {u"jls-opts"_s, users}, {u"reality-opts"_s, realityOpts}});
  // For `vless` proxies only, the one type whose `network` lists `xhttp`. The session and sequence
  // placements share one leaf, while padding and uplink data each have their own values: `body` is
  // listed for uplink data and not for padding, `query` the other way round.
  const auto xhttpOpts = node(
      {{u"path"_s, text}, {u"host"_s, text},
       {u"mode"_s, oneOf({u"auto"_s, u"packet-up"_s, u"stream-up"_s, u"stream-one"_s})},
       {u"headers"_s, mapOf(text)}, {u"no-grpc-header"_s, flag}, {u"x-padding-bytes"_s, text},
       {u"x-padding-obfs-mode"_s, flag}, {u"x-padding-key"_s, text}, {u"x-padding-header"_s, text},
       {u"x-padding-placement"_s, oneOf({u"queryInHeader"_s, u"header"_s, u"cookie"_s, u"query"_s})},
       {u"x-padding-method"_s, oneOf({u"repeat-x"_s, u"tokenish"_s})}, {u"uplink-http-method"_s, text},
       {u"session-placement"_s, leaves.placements}, {u"session-key"_s, text},
       {u"session-table"_s, oneOf({u"uuid"_s, u"number"_s, u"hex"_s, u"HEX"_s, u"alphabet"_s, u"Alphabet"_s,
                                   u"ALPHABET"_s, u"base36"_s, u"BASmekyaConfig"_s, u"Base62"_s})},
       {u"session-length"_s, text}, {u"seq-placement"_s, leaves.placements}, {u"seq-key"_s, text},
       {u"uplink-data-placement"_s, oneOf({u"body"_s, u"header"_s, u"cookie"_s})},
       {u"uplink-data-key"_s, text}, {u"uplink-chunk-size"_s, text}, {u"sc-max-each-post-bytes"_s, text},
       {u"sc-min-posts-interval-ms"_s, text}, {u"reuse-settings"_s, reuseSettings},
       {u"download-settings"_s, downloadSettings}});
  // Same keys as the listener's `realmOpts`, except that the listener also has `proxy`. They are
  // two nodes, so a new realm option has to be added to each.
  const auto realmOptsHysteria2Proxy = node(
      {{u"enable"_s, flag}, {u"server-url"_s, text}, {u"token"_s, text}, {u"realm-id"_s, text},
       {u"stun-servers"_s, list(text)}, {u"sni"_s, text}, {u"alpn"_s, list(text)},
       {u"fingerprint"_s, text}, {u"skip-cert-verify"_s, flag}, {u"name-cert-verify"_s, text},
       {u"certificate"_s, text}, {u"private-key"_s, text}});
  // Shared by `wireguard`, `masque`, `openvpn` and `zerotier`. Its controller comes from the TUN
  // set, not the QUIC one: a `masque` proxy has both, this leaf inside `ip-stack` and
  // `quicCongestionControllers` for the `congestion-controller` outside it.
  const auto ipStack = node(
      {{u"mode"_s, oneOf({u"auto"_s, u"gvisor"_s, u"mips"_s})},
       {u"congestion-controller"_s, leaves.tunCongestionControllers}});
  // One entry of a `wireguard` proxy's `peers`. The same six keys also sit directly in the proxy,
  // so a change to a peer's keys concerns both places. `easytier` has a `peers` key too, but as a
  // list of plain text.
  const auto peers = node(
      {{u"server"_s, text}, {u"port"_s, text}, {u"public-key"_s, text}, {u"pre-shared-key"_s, text},
       {u"reserved"_s, list(text)}, {u"allowed-ips"_s, list(text)}});
  // Keys that differ by a digit are easy to lose: the runs go s1 to s4, h1 to h4 and i1 to i5,
  // with s3 and s4 placed after `version`. All are text apart from the two closing switches.
  const auto amneziaWgOption = node(
      {{u"jc"_s, text}, {u"jmin"_s, text}, {u"jmax"_s, text}, {u"s1"_s, text}, {u"s2"_s, text},
       {u"h1"_s, text}, {u"h2"_s, text}, {u"h3"_s, text}, {u"h4"_s, text}, {u"version"_s, text},
       {u"s3"_s, text}, {u"s4"_s, text}, {u"i1"_s, text}, {u"i2"_s, text}, {u"i3"_s, text},
       {u"i4"_s, text}, {u"i5"_s, text}, {u"header-protection-key"_s, text},
       {u"content-padding-addition"_s, text}, {u"rekey-after-time"_s, text}, {u"rekey-timeout"_s, text},
       {u"reject-after-time"_s, text}, {u"keepalive-timeout"_s, text}, {u"max-handshake-attempts"_s, text},
       {u"random-trailers"_s, flag}, {u"disable-cookies"_s, flag}});
  // A flat map covering all five modes, which the schema does not split: `username` and `password`
  // stand beside `version-hint` whatever `mode` says. The listener keeps the choices apart, with
  // `http` and `tls` in `obfsOpts` and separate maps for shadow-tls, restls and jls.
  const auto obfsOptsSnellProxy = node(
      {{u"mode"_s, oneOf({u"http"_s, u"tls"_s, u"shadow-tls"_s, u"restls"_s, u"jls"_s})},
       {u"host"_s, text}, {u"alpn"_s, list(text)}, {u"skip-cert-verify"_s, flag},
       {u"name-cert-verify"_s, text}, {u"certificate"_s, text}, {u"private-key"_s, text},
       {u"username"_s, text}, {u"password"_s, text}, {u"version"_s, leaves.versions13}, {u"fingerprint"_s, text},
       {u"version-hint"_s, leaves.tlsVersions}, {u"restls-script"_s, text}});
  // The nested form of settings that a `sudoku` proxy also has flat, such as `http-mask-mode` and
  // `http-mask-host`. The switches are worded in opposite senses, `disable` here and `http-mask`
  // there.
  const auto httpmaskSudokuProxy = node(
      {{u"disable"_s, flag}, {u"mode"_s, leaves.httpMaskModes}, {u"tls"_s, flag}, {u"host"_s, text},
       {u"path-root"_s, text}, {u"multiplex"_s, oneOf({u"off"_s, u"auto"_s, u"on"_s})}});
  // One item of a `zerotier` proxy's `orbit` list; `seed` here is a different setting from the
  // `seed` among the mkcp fields.
  const auto orbit = node(
      {{u"world"_s, text}, {u"seed"_s, text}});
  // The options every dialled proxy takes, ahead of its type's own.
  const SchemaFields dialFields{
      {u"server"_s, text}, {u"port"_s, text}, {u"udp"_s, flag}, {u"tfo"_s, flag}, {u"mptcp"_s, flag},
      {u"ip-version"_s, leaves.ipVersions}, {u"interface-name"_s, text}, {u"routing-mark"_s, text},
      {u"dialer-proxy"_s, styled(YamlScalar::outbound)}};
  // A shadowsocks proxy's ciphers, and a shadowsocks listener's.
  const auto ssCiphers =
      oneOf({u"aes-128-gcm"_s, u"aes-192-gcm"_s, u"aes-256-gcm"_s, u"chacha20-ietf-poly1305"_s,
             u"xchacha20-ietf-poly1305"_s, u"2022-blake3-aes-128-gcm"_s, u"2022-blake3-aes-256-gcm"_s,
             u"2022-blake3-chacha20-poly1305"_s, u"aes-128-ctr"_s, u"aes-192-ctr"_s, u"aes-256-ctr"_s,
             u"aes-128-cfb"_s, u"aes-192-cfb"_s, u"aes-256-cfb"_s, u"rc4-md5"_s, u"chacha20-ietf"_s,
             u"xchacha20"_s, u"chacha20"_s, u"none"_s});
  // Only `name` and `type` are common; the rest comes from the variant named by `type`, and each
  // listed type has an entry below, empty for `dns` and `reject`. `dialFields` is joined where a
  // type takes the full set. Types that lack part of it write their keys out: `hysteria2` has no
  // `udp`, `tfo` or `mptcp`, `http` no `udp`, `easytier` no `server` or `port`. An option added to
  // `dialFields` therefore misses those types and has to be added to them one by one.
  const auto proxy = node(
      {{u"name"_s, text},
       {u"type"_s, oneOf({u"ss"_s, u"ssr"_s, u"vmess"_s, u"vless"_s, u"trojan"_s, u"anytls"_s, u"hysteria2"_s,
                          u"hysteria"_s, u"tuic"_s, u"wireguard"_s, u"socks5"_s, u"http"_s, u"snell"_s, u"ssh"_s,
                          u"mieru"_s, u"easytier"_s, u"shadowquic"_s, u"gost-relay"_s, u"sudoku"_s, u"masque"_s,
                          u"trusttunnel"_s, u"openvpn"_s, u"tailscale"_s, u"zerotier"_s, u"direct"_s, u"dns"_s,
                          u"reject"_s, u"rematch"_s})}},
      {{u"ss"_s,
        joined(dialFields,
               {{u"cipher"_s, ssCiphers},
                {u"password"_s, text}, {u"udp-over-tcp"_s, flag}, {u"udp-over-tcp-version"_s, leaves.versions12},
                {u"client-fingerprint"_s, leaves.clientFingerprints},
                {u"plugin"_s, oneOf({u"obfs"_s, u"v2ray-plugin"_s, u"gost-plugin"_s, u"shadow-tls"_s, u"restls"_s,
                                     u"jls"_s, u"kcptun"_s})},
                {u"plugin-opts"_s, pluginOpts}, {u"smux"_s, smux}})},
       {u"ssr"_s,
        joined(dialFields,
               {{u"cipher"_s, oneOf({u"aes-128-ctr"_s, u"aes-192-ctr"_s, u"aes-256-ctr"_s, u"aes-128-cfb"_s,
                                     u"aes-192-cfb"_s, u"aes-256-cfb"_s, u"rc4-md5"_s, u"chacha20-ietf"_s, u"xchacha20"_s,
                                     u"chacha20"_s, u"none"_s})},
                {u"password"_s, text},
                {u"obfs"_s, oneOf({u"plain"_s, u"http_simple"_s, u"http_post"_s, u"random_head"_s, u"tls1.2_ticket_auth"_s,
                                   u"tls1.2_ticket_fastauth"_s})},
                {u"obfs-param"_s, text},
                {u"protocol"_s, oneOf({u"origin"_s, u"auth_sha1_v4"_s, u"auth_aes128_md5"_s, u"auth_aes128_sha1"_s,
                                       u"auth_chain_a"_s, u"auth_chain_b"_s})},
                {u"protocol-param"_s, text}})},
       {u"vmess"_s,
        joined(dialFields,
               {{u"uuid"_s, text}, {u"alterId"_s, text},
                {u"cipher"_s, oneOf({u"auto"_s, u"none"_s, u"zero"_s, u"aes-128-gcm"_s, u"chacha20-poly1305"_s,
                                     u"aes-128-cfb"_s})},
                {u"packet-encoding"_s, oneOf({u"packetaddr"_s, u"xudp"_s})}, {u"global-padding"_s, flag},
                {u"authenticated-length"_s, flag}, {u"tls"_s, flag}, {u"servername"_s, text},
                {u"client-fingerprint"_s, leaves.clientFingerprints},
                {u"alpn"_s, list(oneOf({u"h2"_s, u"http/1.1"_s, u"h3"_s}))}, {u"skip-cert-verify"_s, flag},
                {u"name-cert-verify"_s, text}, {u"fingerprint"_s, text}, {u"certificate"_s, text},
                {u"private-key"_s, text}, {u"ech-opts"_s, echOpts}, {u"shadow-tls-opts"_s, shadowTlsOpts},
                {u"restls-opts"_s, restlsOpts}, {u"jls-opts"_s, users}, {u"reality-opts"_s, realityOpts},
                {u"tlsmirror-opts"_s, tlsmirrorOpts},
                {u"network"_s, oneOf({u"tcp"_s, u"ws"_s, u"http"_s, u"h2"_s, u"grpc"_s, u"mekya"_s, u"mkcp"_s})},
                {u"ws-opts"_s, wsOpts}, {u"http-opts"_s, httpOpts}, {u"h2-opts"_s, h2Opts},
                {u"grpc-opts"_s, grpcOpts}, {u"mkcp-opts"_s, mkcpOpts}, {u"mekya-opts"_s, mekyaOpts},
                {u"smux"_s, smux}})},
       {u"vless"_s,
        joined(dialFields,
               {{u"uuid"_s, text},
                {u"flow"_s, oneOf({u"xtls-rprx-vision"_s})}, {u"encryption"_s, text},
                {u"packet-encoding"_s, oneOf({u"packetaddr"_s, u"xudp"_s})}, {u"tls"_s, flag},
                {u"servername"_s, text}, {u"client-fingerprint"_s, leaves.clientFingerprints},
                {u"alpn"_s, list(oneOf({u"h2"_s, u"http/1.1"_s, u"h3"_s}))}, {u"skip-cert-verify"_s, flag},
                {u"name-cert-verify"_s, text}, {u"fingerprint"_s, text}, {u"certificate"_s, text},
                {u"private-key"_s, text}, {u"ech-opts"_s, echOpts}, {u"shadow-tls-opts"_s, shadowTlsOpts},
                {u"restls-opts"_s, restlsOpts}, {u"jls-opts"_s, users}, {u"reality-opts"_s, realityOpts},
                {u"network"_s, oneOf({u"tcp"_s, u"ws"_s, u"http"_s, u"h2"_s, u"grpc"_s, u"xhttp"_s})},
                {u"ws-opts"_s, wsOpts}, {u"http-opts"_s, httpOpts}, {u"h2-opts"_s, h2Opts},
                {u"grpc-opts"_s, grpcOpts}, {u"xhttp-opts"_s, xhttpOpts}, {u"smux"_s, smux}})},
       {u"trojan"_s,
        joined(dialFields,
               {{u"password"_s, text},
                {u"ss-opts"_s, ssOption}, {u"client-fingerprint"_s, leaves.clientFingerprints}, {u"sni"_s, text},
                {u"alpn"_s, list(oneOf({u"h2"_s, u"http/1.1"_s, u"h3"_s}))}, {u"skip-cert-verify"_s, flag},
                {u"name-cert-verify"_s, text}, {u"fingerprint"_s, text}, {u"certificate"_s, text},
                {u"private-key"_s, text}, {u"ech-opts"_s, echOpts}, {u"shadow-tls-opts"_s, shadowTlsOpts},
                {u"restls-opts"_s, restlsOpts}, {u"jls-opts"_s, users}, {u"reality-opts"_s, realityOpts},
                {u"network"_s, oneOf({u"tcp"_s, u"ws"_s, u"grpc"_s})}, {u"ws-opts"_s, wsOpts},
                {u"grpc-opts"_s, grpcOpts}, {u"smux"_s, smux}})},
       {u"anytls"_s,
        joined(dialFields,
               {{u"password"_s, text},
                {u"idle-session-check-interval"_s, text}, {u"idle-session-timeout"_s, text},
                {u"min-idle-session"_s, text}, {u"client-metadata"_s, text}, {u"disable-reuse"_s, flag},
                {u"client-fingerprint"_s, leaves.clientFingerprints}, {u"sni"_s, text},
                {u"alpn"_s, list(oneOf({u"h2"_s, u"http/1.1"_s, u"h3"_s}))}, {u"skip-cert-verify"_s, flag},
                {u"name-cert-verify"_s, text}, {u"fingerprint"_s, text}, {u"certificate"_s, text},
                {u"private-key"_s, text}, {u"ech-opts"_s, echOpts}, {u"shadow-tls-opts"_s, shadowTlsOpts},
                {u"restls-opts"_s, restlsOpts}, {u"jls-opts"_s, users}})},
       {u"hysteria2"_s,
        {{u"server"_s, text}, {u"port"_s, text}, {u"ip-version"_s, leaves.ipVersions},
         {u"interface-name"_s, text}, {u"routing-mark"_s, text},
         {u"dialer-proxy"_s, styled(YamlScalar::outbound)}, {u"ports"_s, text}, {u"password"_s, text},
         {u"up"_s, text}, {u"down"_s, text}, {u"obfs"_s, oneOf({u"salamander"_s, u"gecko"_s})},
         {u"obfs-password"_s, text}, {u"obfs-min-packet-size"_s, text}, {u"obfs-max-packet-size"_s, text},
         {u"hop-interval"_s, text}, {u"bbr-profile"_s, leaves.bbrProfiles}, {u"cwnd"_s, text},
         {u"udp-mtu"_s, text}, {u"handshake-timeout"_s, text}, {u"initial-stream-receive-window"_s, text},
         {u"max-stream-receive-window"_s, text}, {u"initial-connection-receive-window"_s, text},
         {u"max-connection-receive-window"_s, text}, {u"realm-opts"_s, realmOptsHysteria2Proxy},
         {u"sni"_s, text}, {u"alpn"_s, list(oneOf({u"h2"_s, u"http/1.1"_s, u"h3"_s}))},
         {u"skip-cert-verify"_s, flag}, {u"name-cert-verify"_s, text}, {u"fingerprint"_s, text},
         {u"certificate"_s, text}, {u"private-key"_s, text}, {u"ech-opts"_s, echOpts}}},
       {u"hysteria"_s,
        {{u"server"_s, text}, {u"port"_s, text}, {u"ip-version"_s, leaves.ipVersions},
         {u"interface-name"_s, text}, {u"routing-mark"_s, text},
         {u"dialer-proxy"_s, styled(YamlScalar::outbound)}, {u"ports"_s, text}, {u"auth-str"_s, text},
         {u"auth"_s, text}, {u"protocol"_s, oneOf({u"udp"_s, u"wechat-video"_s, u"faketcp"_s})},
         {u"obfs"_s, text}, {u"up"_s, text}, {u"down"_s, text}, {u"recv-window-conn"_s, text},
         {u"recv-window"_s, text}, {u"disable-mtu-discovery"_s, flag}, {u"fast-open"_s, flag},
         {u"hop-interval"_s, text}, {u"sni"_s, text},
         {u"alpn"_s, list(oneOf({u"h2"_s, u"http/1.1"_s, u"h3"_s}))}, {u"skip-cert-verify"_s, flag},
         {u"name-cert-verify"_s, text}, {u"fingerprint"_s, text}, {u"certificate"_s, text},
         {u"private-key"_s, text}, {u"ech-opts"_s, echOpts}}},
       {u"tuic"_s,
        {{u"server"_s, text}, {u"port"_s, text}, {u"ip-version"_s, leaves.ipVersions},
         {u"interface-name"_s, text}, {u"routing-mark"_s, text},
         {u"dialer-proxy"_s, styled(YamlScalar::outbound)}, {u"uuid"_s, text}, {u"password"_s, text},
         {u"token"_s, text}, {u"ip"_s, text}, {u"heartbeat-interval"_s, text}, {u"disable-sni"_s, flag},
         {u"reduce-rtt"_s, flag}, {u"request-timeout"_s, text},
         {u"udp-relay-mode"_s, oneOf({u"native"_s, u"quic"_s})},
         {u"congestion-controller"_s, leaves.quicCongestionControllers}, {u"bbr-profile"_s, leaves.bbrProfiles},
         {u"max-udp-relay-packet-size"_s, text}, {u"fast-open"_s, flag}, {u"max-open-streams"_s, text},
         {u"cwnd"_s, text}, {u"recv-window-conn"_s, text}, {u"recv-window"_s, text},
         {u"disable-mtu-discovery"_s, flag}, {u"max-datagram-frame-size"_s, text},
         {u"udp-over-stream"_s, flag}, {u"udp-over-stream-version"_s, leaves.versions12}, {u"sni"_s, text},
         {u"alpn"_s, list(oneOf({u"h2"_s, u"http/1.1"_s, u"h3"_s}))}, {u"skip-cert-verify"_s, flag},
         {u"name-cert-verify"_s, text}, {u"fingerprint"_s, text}, {u"certificate"_s, text},
         {u"private-key"_s, text}, {u"ech-opts"_s, echOpts}}},
       {u"wireguard"_s,
        {{u"server"_s, text}, {u"port"_s, text}, {u"udp"_s, flag}, {u"ip-version"_s, leaves.ipVersions},
         {u"interface-name"_s, text}, {u"routing-mark"_s, text},
         {u"dialer-proxy"_s, styled(YamlScalar::outbound)}, {u"ip"_s, text}, {u"ipv6"_s, text},
         {u"private-key"_s, text}, {u"public-key"_s, text}, {u"pre-shared-key"_s, text},
         {u"reserved"_s, list(text)}, {u"mtu"_s, text}, {u"workers"_s, text},
         {u"refresh-server-ip-interval"_s, text}, {u"ip-stack"_s, ipStack}, {u"allowed-ips"_s, list(text)},
         {u"persistent-keepalive"_s, text}, {u"remote-dns-resolve"_s, flag}, {u"dns"_s, list(text)},
         {u"peers"_s, list(peers)}, {u"amnezia-wg-option"_s, amneziaWgOption}}},
       {u"socks5"_s,
        joined(dialFields,
               {{u"username"_s, text}, {u"password"_s, text},
                {u"tls"_s, flag}, {u"fingerprint"_s, text}, {u"skip-cert-verify"_s, flag},
                {u"name-cert-verify"_s, text}, {u"certificate"_s, text}, {u"private-key"_s, text}})},
       {u"http"_s,
        {{u"server"_s, text}, {u"port"_s, text}, {u"tfo"_s, flag}, {u"mptcp"_s, flag},
         {u"ip-version"_s, leaves.ipVersions}, {u"interface-name"_s, text}, {u"routing-mark"_s, text},
         {u"dialer-proxy"_s, styled(YamlScalar::outbound)}, {u"username"_s, text}, {u"password"_s, text},
         {u"tls"_s, flag}, {u"sni"_s, text}, {u"fingerprint"_s, text}, {u"skip-cert-verify"_s, flag},
         {u"name-cert-verify"_s, text}, {u"certificate"_s, text}, {u"private-key"_s, text},
         {u"headers"_s, mapOf(text)}}},
       {u"snell"_s,
        joined(dialFields,
               {{u"psk"_s, text},
                {u"version"_s, oneOf({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s})},
                {u"mode"_s, oneOf({u"default"_s, u"unshaped"_s, u"unsafe-raw"_s})}, {u"reuse"_s, flag},
                {u"client-fingerprint"_s, leaves.clientFingerprints}, {u"obfs-opts"_s, obfsOptsSnellProxy}})},
       {u"ssh"_s,
        {{u"server"_s, text}, {u"port"_s, text}, {u"tfo"_s, flag}, {u"mptcp"_s, flag},
         {u"ip-version"_s, leaves.ipVersions}, {u"interface-name"_s, text}, {u"routing-mark"_s, text},
         {u"dialer-proxy"_s, styled(YamlScalar::outbound)}, {u"username"_s, text}, {u"password"_s, text},
         {u"private-key"_s, text}, {u"private-key-passphrase"_s, text}, {u"host-key"_s, list(text)},
         {u"host-key-algorithms"_s, list(text)}}},
       {u"mieru"_s,
        joined(dialFields,
               {{u"port-range"_s, text},
                {u"transport"_s, oneOf({u"TCP"_s, u"UDP"_s})}, {u"username"_s, text}, {u"password"_s, text},
                {u"multiplexing"_s, oneOf({u"MULTIPLEXING_DEFAULT"_s, u"MULTIPLEXING_OFF"_s, u"MULTIPLEXING_LOW"_s,
                                           u"MULTIPLEXING_MIDDLE"_s, u"MULTIPLEXING_HIGH"_s})},
                {u"handshake-mode"_s, oneOf({u"HANDSHAKE_DEFAULT"_s, u"HANDSHAKE_STANDARD"_s, u"HANDSHAKE_NO_WAIT"_s})},
                {u"traffic-pattern"_s, text}})},
       {u"easytier"_s,
        {{u"udp"_s, flag}, {u"ip-version"_s, leaves.ipVersions}, {u"interface-name"_s, text},
         {u"routing-mark"_s, text}, {u"dialer-proxy"_s, styled(YamlScalar::outbound)},
         {u"network-name"_s, text}, {u"network-secret"_s, text}, {u"hostname"_s, text}, {u"ipv4"_s, text},
         {u"dhcp"_s, flag}, {u"peers"_s, list(text)}, {u"listeners"_s, list(text)},
         {u"no-listener"_s, flag}, {u"mapped-listeners"_s, list(text)}, {u"exit-nodes"_s, list(text)},
         {u"proxy-networks"_s, list(text)}, {u"instance-name"_s, text}, {u"state-dir"_s, text},
         {u"accept-dns"_s, flag}, {u"enable-exit-node"_s, flag}, {u"enable-encryption"_s, flag},
         {u"encryption-algorithm"_s, text}, {u"private-mode"_s, flag}, {u"latency-first"_s, flag},
         {u"disable-p2p"_s, flag}, {u"enable-kcp-proxy"_s, flag}, {u"disable-kcp-input"_s, flag},
         {u"enable-quic-proxy"_s, flag}, {u"disable-quic-input"_s, flag}, {u"mtu"_s, text},
         {u"tld-dns-zone"_s, text}, {u"secure-mode"_s, flag}, {u"local-private-key"_s, text},
         {u"local-public-key"_s, text}}},
       {u"shadowquic"_s,
        {{u"server"_s, text}, {u"port"_s, text}, {u"ip-version"_s, leaves.ipVersions},
         {u"interface-name"_s, text}, {u"routing-mark"_s, text},
         {u"dialer-proxy"_s, styled(YamlScalar::outbound)}, {u"username"_s, text}, {u"password"_s, text},
         {u"sni"_s, text}, {u"alpn"_s, list(text)}, {u"quic-versions"_s, list(oneOf({u"v1"_s, u"v2"_s}))},
         {u"udp-over-stream"_s, flag}, {u"zero-rtt"_s, flag}, {u"disable-mtu-discovery"_s, flag},
         {u"congestion-controller"_s, leaves.quicCongestionControllers}, {u"bbr-profile"_s, leaves.bbrProfiles},
         {u"cwnd"_s, text}, {u"up"_s, text}, {u"down"_s, text}, {u"keep-alive-interval"_s, text},
         {u"recv-window-conn"_s, text}, {u"recv-window"_s, text}, {u"max-datagram-frame-size"_s, text},
         {u"max-open-streams"_s, text}}},
       {u"gost-relay"_s,
        joined(dialFields,
               {{u"username"_s, text}, {u"password"_s, text},
                {u"forward"_s, flag}, {u"mux"_s, flag}, {u"tls"_s, flag}, {u"sni"_s, text},
                {u"skip-cert-verify"_s, flag}, {u"name-cert-verify"_s, text}, {u"fingerprint"_s, text},
                {u"certificate"_s, text}, {u"private-key"_s, text},
                {u"client-fingerprint"_s, leaves.clientFingerprints}})},
       {u"sudoku"_s,
        {{u"server"_s, text}, {u"port"_s, text}, {u"tfo"_s, flag}, {u"mptcp"_s, flag},
         {u"ip-version"_s, leaves.ipVersions}, {u"interface-name"_s, text}, {u"routing-mark"_s, text},
         {u"dialer-proxy"_s, styled(YamlScalar::outbound)}, {u"key"_s, text},
         {u"aead-method"_s, oneOf({u"aes-128-gcm"_s, u"chacha20-poly1305"_s, u"none"_s})},
         {u"padding-min"_s, text}, {u"padding-max"_s, text},
         {u"table-type"_s, oneOf({u"prefer_ascii"_s, u"prefer_entropy"_s, u"up_ascii_down_entropy"_s,
                                  u"up_entropy_down_ascii"_s})},
         {u"custom-table"_s, text}, {u"custom-tables"_s, list(text)}, {u"enable-pure-downlink"_s, flag},
         {u"multiplex"_s, oneOf({u"off"_s, u"auto"_s, u"on"_s})}, {u"http-mask"_s, flag},
         {u"http-mask-mode"_s, leaves.httpMaskModes}, {u"http-mask-tls"_s, flag}, {u"http-mask-host"_s, text},
         {u"path-root"_s, text}, {u"httpmask"_s, httpmaskSudokuProxy}}},
       {u"masque"_s,
        {{u"server"_s, text}, {u"port"_s, text}, {u"udp"_s, flag}, {u"ip-version"_s, leaves.ipVersions},
         {u"interface-name"_s, text}, {u"routing-mark"_s, text},
         {u"dialer-proxy"_s, styled(YamlScalar::outbound)}, {u"private-key"_s, text},
         {u"public-key"_s, text}, {u"ip"_s, text}, {u"ipv6"_s, text}, {u"uri"_s, text}, {u"sni"_s, text},
         {u"skip-cert-verify"_s, flag}, {u"network"_s, oneOf({u"h2"_s, u"h3-l4proxy"_s})},
         {u"congestion-controller"_s, leaves.quicCongestionControllers}, {u"bbr-profile"_s, leaves.bbrProfiles},
         {u"cwnd"_s, text}, {u"mtu"_s, text}, {u"handshake-timeout"_s, text}, {u"ip-stack"_s, ipStack},
         {u"remote-dns-resolve"_s, flag}, {u"dns"_s, list(text)}}},
       {u"trusttunnel"_s,
        joined(dialFields,
               {{u"username"_s, text}, {u"password"_s, text},
                {u"sni"_s, text}, {u"alpn"_s, list(text)}, {u"skip-cert-verify"_s, flag},
                {u"name-cert-verify"_s, text}, {u"fingerprint"_s, text}, {u"certificate"_s, text},
                {u"private-key"_s, text}, {u"client-fingerprint"_s, leaves.clientFingerprints},
                {u"ech-opts"_s, echOpts}, {u"quic"_s, flag},
                {u"congestion-controller"_s, leaves.quicCongestionControllers}, {u"bbr-profile"_s, leaves.bbrProfiles},
                {u"cwnd"_s, text}, {u"health-check"_s, flag}, {u"max-connections"_s, text},
                {u"min-streams"_s, text}, {u"max-streams"_s, text}})},
       {u"openvpn"_s,
        joined(dialFields,
               {{u"proto"_s, oneOf({u"udp"_s, u"tcp"_s})},
                {u"dev"_s, oneOf({u"tun"_s})}, {u"ca"_s, text}, {u"cert"_s, text}, {u"key"_s, text},
                {u"tls-auth"_s, text}, {u"tls-crypt"_s, text}, {u"tls-crypt-v2"_s, text},
                {u"key-direction"_s, oneOf({u"0"_s, u"1"_s})}, {u"username"_s, text}, {u"password"_s, text},
                {u"cipher"_s, leaves.openVpnCiphers}, {u"data-ciphers"_s, list(leaves.openVpnCiphers)},
                {u"data-ciphers-fallback"_s, leaves.openVpnCiphers},
                {u"auth"_s, oneOf({u"MD5"_s, u"SHA1"_s, u"SHA256"_s, u"SHA384"_s, u"SHA512"_s})},
                {u"comp-lzo"_s, oneOf({u"yes"_s, u"adaptive"_s})}, {u"peer-info"_s, mapOf(text)},
                {u"ping"_s, text}, {u"ping-restart"_s, text}, {u"tran-window"_s, text},
                {u"handshake-timeout"_s, text}, {u"mtu"_s, text}, {u"ip-stack"_s, ipStack},
                {u"remote-dns-resolve"_s, flag}, {u"dns"_s, list(text)}})},
       {u"tailscale"_s,
        {{u"udp"_s, flag}, {u"ip-version"_s, leaves.ipVersions}, {u"interface-name"_s, text},
         {u"routing-mark"_s, text}, {u"dialer-proxy"_s, styled(YamlScalar::outbound)},
         {u"hostname"_s, text}, {u"auth-key"_s, text}, {u"control-url"_s, text}, {u"state-dir"_s, text},
         {u"ephemeral"_s, flag}, {u"accept-routes"_s, flag}, {u"exit-node"_s, text},
         {u"exit-node-allow-lan-access"_s, flag}}},
       {u"zerotier"_s,
        {{u"udp"_s, flag}, {u"ip-version"_s, leaves.ipVersions}, {u"interface-name"_s, text},
         {u"routing-mark"_s, text}, {u"dialer-proxy"_s, styled(YamlScalar::outbound)},
         {u"network"_s, text}, {u"state-dir"_s, text}, {u"identity-secret"_s, text}, {u"planet"_s, text},
         {u"orbit"_s, list(orbit)}, {u"mtu"_s, text}, {u"physical-mtu"_s, text}, {u"primary-port"_s, text},
         {u"secondary-port"_s, text}, {u"low-bandwidth"_s, flag}, {u"encrypted-hello"_s, flag},
         {u"tcp-fallback-mode"_s, oneOf({u"auto"_s, u"force"_s, u"disable"_s})},
         {u"tcp-fallback-relay"_s, text}, {u"remote-trace-target"_s, text},
         {u"remote-trace-level"_s, text}, {u"ip-stack"_s, ipStack}, {u"remote-dns-resolve"_s, flag},
         {u"dns"_s, list(text)}}},
       {u"direct"_s,
        {{u"tfo"_s, flag}, {u"mptcp"_s, flag}, {u"ip-version"_s, leaves.ipVersions}, {u"interface-name"_s, text},
         {u"routing-mark"_s, text}}},
       {u"dns"_s,
        {}},
       {u"reject"_s,
        {}},
       {u"rematch"_s,
        {{u"target-rematch-name"_s, text}, {u"target-sub-rule"_s, styled(YamlScalar::subRule)}}}});
  // Used for both directions: `realityConfig` puts it under `limit-fallback-upload` and
  // `limit-fallback-download`, whatever the variable's name suggests.
  const auto limitFallbackUpload = node(
      {{u"after-bytes"_s, text}, {u"bytes-per-sec"_s, text}, {u"burst-bytes-per-sec"_s, text}});
  // Counterpart of the proxy's `realityOpts`, for the `mixed`, `socks`, `http`, `vmess`, `vless`
  // and `trojan` listeners. `server-names` and `short-id` are lists, where a proxy gives one
  // `short-id`; `proxy` names an outbound and takes that style.
  const auto realityConfig = node(
      {{u"dest"_s, text}, {u"private-key"_s, text}, {u"short-id"_s, list(text)},
       {u"server-names"_s, list(text)}, {u"max-time-difference"_s, text},
       {u"proxy"_s, styled(YamlScalar::outbound)}, {u"limit-fallback-upload"_s, limitFallbackUpload},
       {u"limit-fallback-download"_s, limitFallbackUpload}});
  // Placed as `mux-option` in eight listener types, among them `shadowsocks`, `hysteria2` and
  // `sudoku`. It has no switch at this level; only the nested `brutal` has `enabled`.
  const auto muxOption = node(
      {{u"padding"_s, flag}, {u"brutal"_s, brutal}});
  // Its first key is `name`, not the `username` of the shared `users` node, so the two cannot
  // stand in for each other.
  const auto usersShadowTls = node(
      {{u"name"_s, text}, {u"password"_s, text}});
  // Serves both as the single `handshake` of `shadowTls` and as the value type of its map by
  // server name.
  const auto handshake = node(
      {{u"dest"_s, text}, {u"proxy"_s, styled(YamlScalar::outbound)}});
  // `password` and `users` stand side by side, as the schema does not vary with `version`.
  // `handshake-for-server-name` holds, per key, a map of the same form as the plain `handshake`.
  // Like `resTls` and `jlsConfig`, it is attached to the `shadowsocks`, `snell`, `vmess`, `vless`,
  // `trojan` and `anytls` listeners, so a key added here reaches all six.
  const auto shadowTls = node(
      {{u"enable"_s, flag}, {u"version"_s, leaves.versions13}, {u"password"_s, text},
       {u"users"_s, list(usersShadowTls)}, {u"handshake"_s, handshake},
       {u"handshake-for-server-name"_s, mapOf(handshake)}, {u"strict-mode"_s, flag},
       {u"wildcard-sni"_s, oneOf({u"authed"_s, u"all"_s, u"off"_s})}});
  // Listeners spell the key `res-tls`, proxies `restls-opts`, while the script key inside is
  // `restls-script` on both sides.
  const auto resTls = node(
      {{u"enable"_s, flag}, {u"dest"_s, text}, {u"password"_s, text}, {u"restls-script"_s, text},
       {u"min-record-len"_s, text}, {u"rate-limit"_s, text}, {u"proxy"_s, styled(YamlScalar::outbound)}});
  // `users` is a list of the pair that a proxy gives once in `jls-opts`, so a listener can hold
  // several. `dest`, `proxy` and `rate-limit` have no place in the proxy's map.
  const auto jlsConfig = node(
      {{u"enable"_s, flag}, {u"users"_s, list(users)}, {u"sni"_s, text}, {u"dest"_s, text},
       {u"alpn"_s, list(text)}, {u"proxy"_s, styled(YamlScalar::outbound)}, {u"rate-limit"_s, text}});
  // Has `enable` and no `host`, the reverse of the `snell` listener's `obfsOpts`; only the
  // `shadowsocks` listener uses it.
  const auto simpleObfs = node(
      {{u"enable"_s, flag}, {u"mode"_s, oneOf({u"http"_s, u"tls"_s})}});
  // Its `mode` lacks the `manual` that `plugin-opts` lists for the proxy, so each side keeps its
  // own values; the tuning keys are shared through `kcpFields`.
  const auto kcpTun = node(joined(
      {{u"enable"_s, flag}, {u"mode"_s, oneOf({u"normal"_s, u"fast"_s, u"fast2"_s, u"fast3"_s})}}, kcpFields));
  // Covers only two of the modes a `snell` proxy lists. For shadow-tls, restls and jls the
  // listener has `shadow-tls`, `res-tls` and `jls-config` beside this map.
  const auto obfsOpts = node(
      {{u"mode"_s, oneOf({u"http"_s, u"tls"_s})}, {u"host"_s, text}});
  // The id and `alterId` are given per user here; a `vmess` proxy has a single `uuid` and
  // `alterId` directly among its keys.
  const auto usersVmessListener = node(
      {{u"username"_s, text}, {u"uuid"_s, text}, {u"alterId"_s, text}});
  // Adds `dest` and `proxy` to the keys it has in common with the proxy's `tlsmirrorOpts`. The
  // child nodes are the same objects, so padding, enrolment and write-time options need changing
  // only once.
  const auto tlsmirrorConfig = node(
      {{u"primary-key"_s, text}, {u"dest"_s, text}, {u"proxy"_s, styled(YamlScalar::outbound)},
       {u"explicit-nonce-ciphersuites"_s, list(text)},
       {u"defer-instance-derived-write-time"_s, deferInstanceDerivedWriteTime},
       {u"transport-layer-padding"_s, transportLayerPadding},
       {u"connection-enrolment"_s, connectionEnrolment}, {u"sequence-watermarking-enabled"_s, flag}});
  // `flow` belongs to the user, not to the listener, so users of one listener may differ; a
  // `vless` proxy has it among its own keys.
  const auto usersVlessListener = node(
      {{u"username"_s, text}, {u"uuid"_s, text}, {u"flow"_s, oneOf({u"xtls-rprx-vision"_s})}});
  // The listener's side of xhttp. It adds `no-sse-header`, `sc-stream-up-server-secs` and
  // `sc-max-buffered-posts`, and has no `reuse-settings`, `download-settings` or
  // `sc-min-posts-interval-ms`. `x-padding-placement` is plain text here but a list of values in
  // `xhttpOpts`, so the two maps cannot simply be joined from one field list.
  const auto xhttpConfig = node(
      {{u"path"_s, text}, {u"host"_s, text},
       {u"mode"_s, oneOf({u"auto"_s, u"packet-up"_s, u"stream-up"_s, u"stream-one"_s})},
       {u"no-sse-header"_s, flag}, {u"x-padding-bytes"_s, text}, {u"x-padding-obfs-mode"_s, flag},
       {u"x-padding-key"_s, text}, {u"x-padding-header"_s, text}, {u"x-padding-placement"_s, text},
       {u"x-padding-method"_s, oneOf({u"repeat-x"_s, u"tokenish"_s})}, {u"uplink-http-method"_s, text},
       {u"session-placement"_s, leaves.placements}, {u"session-key"_s, text}, {u"seq-placement"_s, leaves.placements},
       {u"seq-key"_s, text}, {u"uplink-data-placement"_s, oneOf({u"body"_s, u"header"_s, u"cookie"_s})},
       {u"uplink-data-key"_s, text}, {u"uplink-chunk-size"_s, text}, {u"sc-stream-up-server-secs"_s, text},
       {u"sc-max-buffered-posts"_s, text}, {u"sc-max-each-post-bytes"_s, text}});
  // Differs from the proxy's node by one extra key, `proxy`, styled as an outbound. Used by the
  // `hysteria2` listener only; `hysteria2-realm` has keys of its own, such as `max-realms`, and
  // does not take this map.
  const auto realmOpts = node(
      {{u"enable"_s, flag}, {u"server-url"_s, text}, {u"token"_s, text}, {u"realm-id"_s, text},
       {u"stun-servers"_s, list(text)}, {u"sni"_s, text}, {u"alpn"_s, list(text)},
       {u"fingerprint"_s, text}, {u"proxy"_s, styled(YamlScalar::outbound)}, {u"skip-cert-verify"_s, flag},
       {u"name-cert-verify"_s, text}, {u"certificate"_s, text}, {u"private-key"_s, text}});
  // For the `shadowquic` listener alone. The target is spelled `addr` here, whereas `jlsConfig`
  // and `handshake` call it `dest`.
  const auto jlsUpstream = node(
      {{u"addr"_s, text}, {u"sni"_s, text}, {u"proxy"_s, styled(YamlScalar::outbound)},
       {u"rate-limit"_s, text}});
  // Lacks the `tls`, `host` and `multiplex` of `httpmaskSudokuProxy`. The listener's flat switch
  // is `disable-http-mask`, worded in the same sense as `disable` here, unlike the proxy's
  // `http-mask`.
  const auto httpmask = node(
      {{u"disable"_s, flag}, {u"mode"_s, leaves.httpMaskModes}, {u"path-root"_s, text}});
  // Built like `proxy`: shared keys, then one variant per listed `type`, with `redir` empty and
  // `tproxy` adding only `udp`. `rule` names a sub-rule and `proxy` an outbound, hence their
  // styles. The form of `users` depends on the type, a list of maps for `mixed`, `vmess` or
  // `trojan` and a `mapOf(text)` for `shadowsocks`, `hysteria2` or `tuic`, so check it before
  // copying a variant. The certificate keys are written out in each variant that has them, so a
  // new one has to be added to each.
  const auto listener = node(
      {{u"name"_s, text},
       {u"type"_s, oneOf({u"mixed"_s, u"socks"_s, u"http"_s, u"redir"_s, u"tproxy"_s, u"tun"_s, u"tunnel"_s,
                          u"shadowsocks"_s, u"vmess"_s, u"vless"_s, u"trojan"_s, u"tuic"_s, u"hysteria2"_s,
                          u"anytls"_s, u"mieru"_s, u"snell"_s, u"hysteria2-realm"_s, u"shadowquic"_s, u"sudoku"_s,
                          u"trusttunnel"_s})},
       {u"port"_s, text}, {u"listen"_s, text}, {u"routing-mark"_s, text},
       {u"rule"_s, styled(YamlScalar::subRule)}, {u"proxy"_s, styled(YamlScalar::outbound)}},
      {{u"mixed"_s,
        {{u"users"_s, list(users)}, {u"udp"_s, flag}, {u"certificate"_s, text}, {u"private-key"_s, text},
         {u"client-auth-type"_s, leaves.clientAuthTypes}, {u"client-auth-cert"_s, text}, {u"ech-key"_s, text},
         {u"reality-config"_s, realityConfig}}},
       {u"socks"_s,
        {{u"users"_s, list(users)}, {u"udp"_s, flag}, {u"certificate"_s, text}, {u"private-key"_s, text},
         {u"client-auth-type"_s, leaves.clientAuthTypes}, {u"client-auth-cert"_s, text}, {u"ech-key"_s, text},
         {u"reality-config"_s, realityConfig}}},
       {u"http"_s,
        {{u"users"_s, list(users)}, {u"certificate"_s, text}, {u"private-key"_s, text},
         {u"client-auth-type"_s, leaves.clientAuthTypes}, {u"client-auth-cert"_s, text}, {u"ech-key"_s, text},
         {u"reality-config"_s, realityConfig}}},
       {u"redir"_s,
        {}},
       {u"tproxy"_s,
        {{u"udp"_s, flag}}},
       {u"tun"_s, joined({{u"inet4-address"_s, list(text)}}, tunFields())},
       {u"tunnel"_s,
        {{u"network"_s, list(oneOf({u"tcp"_s, u"udp"_s}))}, {u"target"_s, text}}},
       {u"shadowsocks"_s,
        {{u"password"_s, text},
         {u"cipher"_s, ssCiphers},
         {u"users"_s, mapOf(text)}, {u"udp"_s, flag}, {u"mux-option"_s, muxOption},
         {u"shadow-tls"_s, shadowTls}, {u"res-tls"_s, resTls}, {u"jls-config"_s, jlsConfig},
         {u"simple-obfs"_s, simpleObfs}, {u"kcp-tun"_s, kcpTun}}},
       {u"snell"_s,
        {{u"psk"_s, text}, {u"version"_s, oneOf({u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s})},
         {u"mode"_s, oneOf({u"default"_s, u"unshaped"_s, u"unsafe-raw"_s})}, {u"udp"_s, flag},
         {u"obfs-opts"_s, obfsOpts}, {u"shadow-tls"_s, shadowTls}, {u"res-tls"_s, resTls},
         {u"jls-config"_s, jlsConfig}}},
       {u"vmess"_s,
        {{u"users"_s, list(usersVmessListener)}, {u"ws-path"_s, text}, {u"grpc-service-name"_s, text},
         {u"certificate"_s, text}, {u"private-key"_s, text}, {u"client-auth-type"_s, leaves.clientAuthTypes},
         {u"client-auth-cert"_s, text}, {u"ech-key"_s, text}, {u"shadow-tls"_s, shadowTls},
         {u"res-tls"_s, resTls}, {u"jls-config"_s, jlsConfig}, {u"reality-config"_s, realityConfig},
         {u"mux-option"_s, muxOption}, {u"tlsmirror-config"_s, tlsmirrorConfig},
         {u"mekya-config"_s, mekyaConfig}, {u"mkcp-config"_s, mkcpConfig}}},
       {u"vless"_s,
        {{u"users"_s, list(usersVlessListener)}, {u"decryption"_s, text}, {u"allow-insecure"_s, flag},
         {u"ws-path"_s, text}, {u"grpc-service-name"_s, text}, {u"certificate"_s, text},
         {u"private-key"_s, text}, {u"client-auth-type"_s, leaves.clientAuthTypes},
         {u"client-auth-cert"_s, text}, {u"ech-key"_s, text}, {u"shadow-tls"_s, shadowTls},
         {u"res-tls"_s, resTls}, {u"jls-config"_s, jlsConfig}, {u"reality-config"_s, realityConfig},
         {u"mux-option"_s, muxOption}, {u"xhttp-config"_s, xhttpConfig}}},
       {u"trojan"_s,
        {{u"users"_s, list(users)}, {u"allow-insecure"_s, flag}, {u"ws-path"_s, text},
         {u"grpc-service-name"_s, text}, {u"certificate"_s, text}, {u"private-key"_s, text},
         {u"client-auth-type"_s, leaves.clientAuthTypes}, {u"client-auth-cert"_s, text}, {u"ech-key"_s, text},
         {u"shadow-tls"_s, shadowTls}, {u"res-tls"_s, resTls}, {u"jls-config"_s, jlsConfig},
         {u"reality-config"_s, realityConfig}, {u"mux-option"_s, muxOption}, {u"ss-option"_s, ssOption}}},
       {u"hysteria2"_s,
        {{u"users"_s, mapOf(text)}, {u"obfs"_s, oneOf({u"salamander"_s, u"gecko"_s})},
         {u"obfs-password"_s, text}, {u"obfs-min-packet-size"_s, text}, {u"obfs-max-packet-size"_s, text},
         {u"certificate"_s, text}, {u"private-key"_s, text}, {u"client-auth-type"_s, leaves.clientAuthTypes},
         {u"client-auth-cert"_s, text}, {u"ech-key"_s, text}, {u"alpn"_s, list(text)}, {u"up"_s, text},
         {u"down"_s, text}, {u"ignore-client-bandwidth"_s, flag}, {u"masquerade"_s, text},
         {u"max-idle-time"_s, text}, {u"cwnd"_s, text}, {u"bbr-profile"_s, leaves.bbrProfiles},
         {u"udp-mtu"_s, text}, {u"mux-option"_s, muxOption}, {u"initial-stream-receive-window"_s, text},
         {u"max-stream-receive-window"_s, text}, {u"initial-connection-receive-window"_s, text},
         {u"max-connection-receive-window"_s, text}, {u"realm-opts"_s, realmOpts}}},
       {u"hysteria2-realm"_s,
        {{u"token"_s, text}, {u"max-realms"_s, text}, {u"max-realms-per-ip"_s, text},
         {u"trusted-proxy-header"_s, text}, {u"realm-name-pattern"_s, text}, {u"certificate"_s, text},
         {u"private-key"_s, text}, {u"client-auth-type"_s, leaves.clientAuthTypes},
         {u"client-auth-cert"_s, text}, {u"ech-key"_s, text}, {u"alpn"_s, list(text)}}},
       {u"tuic"_s,
        {{u"token"_s, list(text)}, {u"users"_s, mapOf(text)}, {u"certificate"_s, text},
         {u"private-key"_s, text}, {u"client-auth-type"_s, leaves.clientAuthTypes},
         {u"client-auth-cert"_s, text}, {u"ech-key"_s, text}, {u"alpn"_s, list(text)},
         {u"congestion-controller"_s, leaves.quicCongestionControllers}, {u"bbr-profile"_s, leaves.bbrProfiles},
         {u"cwnd"_s, text}, {u"max-idle-time"_s, text}, {u"authentication-timeout"_s, text},
         {u"max-udp-relay-packet-size"_s, text}, {u"mux-option"_s, muxOption}}},
       {u"shadowquic"_s,
        {{u"users"_s, list(users)}, {u"jls-upstream"_s, jlsUpstream}, {u"alpn"_s, list(text)},
         {u"quic-versions"_s, list(oneOf({u"v1"_s, u"v2"_s}))}, {u"zero-rtt"_s, flag},
         {u"congestion-controller"_s, leaves.quicCongestionControllers}, {u"bbr-profile"_s, leaves.bbrProfiles},
         {u"cwnd"_s, text}, {u"up"_s, text}, {u"down"_s, text}, {u"ignore-client-bandwidth"_s, flag},
         {u"max-idle-time"_s, text}, {u"max-datagram-frame-size"_s, text}, {u"recv-window-conn"_s, text},
         {u"recv-window"_s, text}, {u"disable-mtu-discovery"_s, flag}, {u"mux-option"_s, muxOption}}},
       {u"anytls"_s,
        {{u"users"_s, mapOf(text)}, {u"certificate"_s, text}, {u"private-key"_s, text},
         {u"client-auth-type"_s, leaves.clientAuthTypes}, {u"client-auth-cert"_s, text}, {u"ech-key"_s, text},
         {u"shadow-tls"_s, shadowTls}, {u"res-tls"_s, resTls}, {u"jls-config"_s, jlsConfig},
         {u"allow-insecure"_s, flag}, {u"padding-scheme"_s, text}}},
       {u"mieru"_s,
        {{u"transport"_s, oneOf({u"TCP"_s, u"UDP"_s})}, {u"users"_s, mapOf(text)},
         {u"traffic-pattern"_s, text}, {u"user-hint-is-mandatory"_s, flag}, {u"tcp-idle-timeout"_s, text}}},
       {u"sudoku"_s,
        {{u"key"_s, text},
         {u"aead-method"_s, oneOf({u"aes-128-gcm"_s, u"chacha20-poly1305"_s, u"none"_s})},
         {u"padding-min"_s, text}, {u"padding-max"_s, text}, {u"handshake-timeout"_s, text},
         {u"table-type"_s, oneOf({u"prefer_ascii"_s, u"prefer_entropy"_s, u"up_ascii_down_entropy"_s,
                                  u"up_entropy_down_ascii"_s})},
         {u"custom-table"_s, text}, {u"custom-tables"_s, list(text)}, {u"enable-pure-downlink"_s, flag},
         {u"disable-http-mask"_s, flag}, {u"http-mask-mode"_s, leaves.httpMaskModes}, {u"path-root"_s, text},
         {u"fallback"_s, text}, {u"httpmask"_s, httpmask}, {u"mux-option"_s, muxOption}}},
       {u"trusttunnel"_s,
        {{u"users"_s, list(users)}, {u"certificate"_s, text}, {u"private-key"_s, text},
         {u"client-auth-type"_s, leaves.clientAuthTypes}, {u"client-auth-cert"_s, text}, {u"ech-key"_s, text},
         {u"network"_s, list(oneOf({u"tcp"_s, u"udp"_s}))},
         {u"congestion-controller"_s, leaves.quicCongestionControllers}, {u"bbr-profile"_s, leaves.bbrProfiles},
         {u"cwnd"_s, text}}}});
  // Filled by position, listener first and proxy second. Both are schema pointers, so swapping
  // them would compile and exchange the two branches.
  return {listener, proxy};
}

}  // namespace

// The reference stays valid until exit, so callers may bind to its members, as the configuration
// schema does when it places `listener` under `listeners` and `proxy` under `proxies` and the
// provider payloads.
const ListenerProxySchema& listenerProxySchema() {
  // Built once, on the first call, under the language's guard for local statics; later calls
  // return the same nodes, so this large tree exists only once however often it is asked for.
  static const ListenerProxySchema schema = build();
  return schema;
}

}  // namespace ov::detail
