#pragma once

// An upstream proxy as the configuration defines it: the keys every kind shares and those of the
// kinds the core speaks (outbound/kind.h says which kind reads and uses which).

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ovplat::core {

struct WireguardSettings;  // outbound/wireguard
struct Hysteria2Settings;  // outbound/hysteria2
struct TuicSettings;       // outbound/tuic

struct ProxyDef {
  std::string name;
  std::string type;  // its kind (outbound/kind.h); a kind the core does not carry is listed all the same
  std::string server;
  uint16_t port = 0;
  std::string username;
  std::string password;
  std::string cipher;  // ss
  std::string plugin;  // ss: its plugin (shadowsocks/plugins/plugins.h), none when empty
  struct PluginOptions {  // ss "plugin-opts", those the plugins spoken read
    std::string mode, host, path;
    bool tls = false, skipCertVerify = false;
    std::optional<bool> mux;  // v2ray-plugin: on when not written
    std::vector<std::pair<std::string, std::string>> headers;
    std::string unspoken;  // an option written that the core does not carry out, by its key
    std::map<std::string, std::string, std::less<>> values;  // every scalar one as written (kcptun's keys)
  } pluginOpts;
  bool tls = false;    // http
  std::string sni;     // trojan: "sni", http: "servername"; the server when empty
  bool skipCertVerify = false;
  std::vector<std::string> alpn;
  bool udp = false;  // "udp": datagrams may go through it (for the kinds that carry them)
  // vmess and vless
  std::string uuid;
  int alterId = 0;             // vmess: only 0 (the AEAD header) is spoken
  std::string flow;            // vless: none is spoken
  std::string network;         // "tcp" when empty, "ws", "h2", "grpc"; others are not spoken
  std::string packetEncoding;  // "packet-encoding": only the plain one (empty) is spoken
  bool globalPadding = true;   // vmess "global-padding"
  bool authenticatedLength = false;  // vmess "authenticated-length": not spoken
  std::string wsPath = "/";
  std::vector<std::pair<std::string, std::string>> wsHeaders;  // "Host" among them sets the Host header
  int64_t wsMaxEarlyData = 0;
  std::string wsEarlyDataHeader;
  std::vector<std::string> h2Hosts;
  std::string h2Path = "/";
  std::string grpcServiceName;  // grpc-opts
  std::string grpcUserAgent;
  bool reality = false;       // "reality-opts" given: not spoken
  bool wsHttpUpgrade = false;  // ws-opts "v2ray-http-upgrade": not spoken
  // ssh: a key's text or file and its passphrase; host keys as "<algo> <base64>" (any when
  // none); the host-key algorithms offered (all when none)
  std::string privateKey, privateKeyPassphrase;
  std::vector<std::string> hostKeys, hostKeyAlgorithms;
  std::string dialerProxy;  // "dialer-proxy": the proxy or group its own connection goes through
  std::shared_ptr<const WireguardSettings> wireguard;  // its keys, read once
  // QUIC kinds (quic/quic_proxy.h): the certificate's SHA-256 pin, roots as a PEM file or text
  std::string fingerprint, ca, caStr;
  std::shared_ptr<const Hysteria2Settings> hysteria2;
  std::shared_ptr<const TuicSettings> tuic;  // its keys, read once
};

}  // namespace ovplat::core
