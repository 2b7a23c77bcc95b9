#pragma once

// The part of a Clash-format configuration the core acts on: the mixed port and who may reach
// it, the mode, the local credentials, the upstream proxies, the groups and the rules.

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/asio/ip/address.hpp>

#include "platform/core/lib/ascii_text.h"
#include "platform/core/lib/config/config_error.h"
#include "platform/core/lib/controller/controller_config.h"
#include "platform/core/lib/config/inbound_config.h"
#include "platform/core/lib/config/general_options.h"
#include "platform/core/lib/config/group_options.h"

#include "platform/core/lib/log.h"
#include "platform/core/lib/control/methods.h"
#include "platform/core/lib/mitm/mitm_config.h"
#include "platform/core/lib/outbound/proxy_def.h"
#include "platform/core/lib/ntp.h"
#include "platform/core/lib/route/rules.h"
#include "platform/core/lib/route/sniffer.h"
#include "platform/core/lib/shared_vector.h"
#include "platform/core/lib/tun/tun_config.h"

namespace ovplat::core {

// The largest interval (seconds) and time-out or tolerance (milliseconds) a configuration may
// set; larger ones are refused when read, so that timers and the arithmetic on them stay in range.
inline constexpr int64_t kMaxIntervalSeconds = 366LL * 24 * 60 * 60;
inline constexpr int64_t kMaxTimeoutMs = 60LL * 60 * 1000;

struct GroupDef {
  std::string name;
  std::string type;  // "select", "url-test", "fallback", "load-balance", "relay"
  std::vector<std::string> proxies;
  std::string url;          // health-check test URL; the core's test URL when empty
  int64_t interval = 0;     // seconds between health checks; 0: only when loaded
  int64_t tolerance = 0;    // url-test: milliseconds a faster member must win by to be taken
  int64_t timeout = 0;      // milliseconds per member test; the core's when 0
  std::string strategy;     // load-balance: "consistent-hashing" (the default), "round-robin", "sticky-sessions"
  bool hidden = false;      // left out of the client's rule-mode lists
  std::string icon;         // the client's picture of the group: a data URL or an image address
  GroupOptions options;     // further members and behaviour (group_options.h)
};

// A DNS server the core asks: plain DNS over "udp" or "tcp", DNS over HTTPS ("https") or over
// TLS ("tls"), host and port.
struct NameServer {
  std::string scheme;
  std::string host;
  uint16_t port = 53;
  std::string path;             // https: the query path
  bool skipCertVerify = false;  // https, tls: "#skip-cert-verify=true"
  std::string text;             // as configured, for the query records
};

// Names that a "nameserver-policy" entry sends to its own servers.
struct DnsPolicy {
  std::vector<std::string> patterns;  // "example.com", "+.example.com", "*.example.com", "geosite:cn"
  std::vector<NameServer> servers;
};

// When the nameservers' answer is taken as polluted and the fallback servers answer instead.
struct FallbackFilter {
  bool geoip = true;              // an address outside the country `geoipCode` (needs geodata)
  std::string geoipCode = "CN";
  std::vector<std::string> geosite;  // names in these categories go to the fallback servers at once
  std::vector<std::pair<boost::asio::ip::address, unsigned>> ipcidr;  // an address in these ranges
  std::vector<std::string> ipcidrCountries;  // "geoip:CODE" in ipcidr: an address in that country
  std::vector<std::string> domain;   // patterns that go to the fallback servers at once
};

// The configuration's "dns" section, as far as the core acts on it.
struct DnsConfig {
  bool enable = false;  // off: the system resolver
  bool ipv6 = false;    // ask for AAAA records too
  bool useHosts = true;
  std::string listen;                    // the core's own DNS server, "host:port"; none when empty
  std::string enhancedMode = "redir-host";  // "normal", "redir-host", "fake-ip" or "hosts"
  std::string fakeIpRange = "198.18.0.1/16";
  std::vector<std::string> fakeIpFilter;  // patterns, or rules in "rule" mode
  std::string fakeIpFilterMode = "blacklist";  // "blacklist", "whitelist" or "rule"
  uint32_t fakeIpTtl = 1;
  std::vector<NameServer> nameservers;  // none: the system resolver even when enabled
  std::vector<NameServer> fallback;
  std::vector<NameServer> defaultNameservers;  // plain addresses: they find the named encrypted servers
  std::vector<NameServer> proxyServerNameservers;  // for the names of upstream proxy servers
  std::vector<NameServer> directNameservers;  // for connections that leave DIRECT
  bool directFollowPolicy = false;            // a policy's servers still answer DIRECT names
  std::vector<DnsPolicy> policy;        // in configuration order; the first that matches wins
  std::vector<DnsPolicy> proxyServerPolicy;  // upstream server names they match, ahead of proxyServerNameservers
  FallbackFilter fallbackFilter;
  uint32_t listenRoutingMark = 0;       // "listen-routing-mark": the mark of the DNS server's answers
  bool useSystemHosts = true;           // the names of /etc/hosts answer after "hosts"
  std::map<std::string, std::string> systemHosts;  // read with the section: lower-case name to address
  int64_t ipv6TimeoutMs = 100;          // how long AAAA is waited for once A has answered
  std::string cacheAlgorithm = "lru";   // "lru" or "arc"
  size_t cacheMaxSize = 4096;           // answers kept
  std::string fakeIpRange6;             // fake-ip: the IPv6 range; none when empty
  bool fallbackLazyQuery = true;        // false: the fallback servers are asked beside the nameservers
  std::vector<std::string> skipped;     // why each server or key left out was not taken
  // The geodata the configuration names, loaded when it is compiled ("geosite:" patterns, the
  // fallback filter's country and categories); none before that.
  std::shared_ptr<const GeoData> geo;
};

// A "hosts" value: its addresses (one, or each of a list), or a name that answers in its place,
// looked up in turn (the hosts again, then the resolver's servers).
struct HostsEntry {
  std::vector<std::string> addresses;
  std::string alias;  // lower case, without a final dot; empty when addresses are given
  bool operator==(const HostsEntry&) const = default;
};

struct Config {
  uint16_t mixedPort = 0;  // 0: no mixed listener
  bool allowLan = false;
  std::string bindAddress = "*";  // only used when allowLan
  std::string mode = "rule";      // "rule", "global" or "direct"
  LogLevel logLevel = LogLevel::info;
  std::string findProcessMode = "strict";  // "always", "strict" (when a rule asks) or "off"
  DnsConfig dns;
  std::map<std::string, HostsEntry> hosts;  // by lower-case name
  std::map<std::string, std::string> authentication;  // user to password
  // Shared with the configuration's copies (the one compiled from it) until one changes them.
  SharedVector<ProxyDef> proxies;
  std::vector<GroupDef> groups;
  SharedVector<Rule> rules;
  std::map<std::string, std::vector<Rule>> subRules;  // "sub-rules": the lists SUB-RULE rules name
  MitmConfig mitm;
  TunConfig tun;
  InboundsConfig inbounds;      // the listeners beside the mixed port
  ControllerConfig controller;  // "external-controller", "secret", "external-controller-cors"
  SnifferSettings sniffer;
  NtpSettings ntp;
  // Keys read and not carried out (or not as written), each naming the key and why; logged as
  // warnings when the configuration loads.
  std::vector<std::string> warnings;
  GeneralOptions general;  // "ipv6", "unified-delay", "tcp-concurrent", keep-alive, interface, mark, "global-ua"
  GeoSettings geo;  // "geodata-mode", "geodata-loader", "geo-auto-update", "geo-update-interval", "geox-url"
  // Positions in `proxies` and `groups` by name, as of the last `index()`.
  std::unordered_map<std::string, uint32_t> proxyIndex, groupIndex;

  // By name: a hash lookup once `index()` has run over the lists as they stand, else a search.
  const ProxyDef* proxy(const std::string& name) const;
  const GroupDef* group(const std::string& name) const;
  // Indexes `proxies` and `groups` by name (names are unique); run again after changing them
  // (a list whose length changed since is searched).
  void index();
  // The address the mixed listener binds: loopback unless LAN access is allowed.
  std::string listenAddress() const;
  // Where a listener whose written "listen" is `written` binds: that address while LAN access is
  // allowed or when it is a loopback one, else 127.0.0.1; none written: listenAddress().
  std::string listenAddressFor(const std::string& written) const;
};

Config parseConfig(const std::string& yamlText);
// "udp://1.1.1.1:53", "tcp://[::1]:5353", "9.9.9.9", "https://dns.example/dns-query",
// "tls://dns.example:853"; throws ConfigError for other kinds.
NameServer parseNameServer(const std::string& text);
// A domain pattern of the dns section: "+.x" is x and every name below it, "*.x" one label
// below x, ".x" every name below x, "*" and "?" wildcards, anything else the name itself.
bool dnsPatternMatches(std::string_view pattern, std::string_view host);
// The same, and "geosite:NAME" for the names of that category of `geo` (none: no name).
bool dnsPatternMatches(std::string_view pattern, std::string_view host, const GeoData* geo);
// A profile with an overlay laid over it: each top-level key of the overlay replaces the
// profile's.
Config parseConfigLayers(const std::string& baseText, const std::string& overlayText);
// A profile with its overlay, read once for compiling: the configuration, and as JSON only the
// top-level sections compiling reads again ("proxy-providers", "rule-providers", and the
// groups' "name" and "use" under "proxy-groups").
struct ProfileRead {
  Config config;
  Json topLevel;
};
ProfileRead readProfileLayers(const std::string& baseText, const std::string& overlayText);
Config loadConfigFile(const std::string& path);
// The whole file; throws ConfigError when it cannot be read or holds more than kMaxYamlBytes.
std::string readTextFile(const std::string& path);

}  // namespace ovplat::core

namespace ovplat::core {

// A YAML file as JSON, read and converted as loadYaml and yamlToJson (yaml_load.h) do.
// Throws ConfigError.
Json yamlFileToJson(const std::string& path);
Json yamlTextToJson(const std::string& text);
// The core's view of a profile file: {"config" (without "rules"), "digest" (SHA-256 of the
// file, lower-case hexadecimal), "match-rules", "proxies", "proxy-groups", "rules"}.
Json profileBase(const std::string& path);

}  // namespace ovplat::core
