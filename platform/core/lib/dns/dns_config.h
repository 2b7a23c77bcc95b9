#pragma once

// Reading the configuration's "dns" section: the servers, the policies, the fallback and its
// filter, the core's own DNS server and fake-ip.

#include <yaml-cpp/yaml.h>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/config/yaml_read.h"

namespace ovplat::core {

// The system's hosts file, read when "use-system-hosts" is on.
inline constexpr const char* kSystemHostsPath = "/etc/hosts";
// A hosts file's names (lower case) to the address of the first line naming each; nothing when
// the file cannot be read.
std::map<std::string, std::string> readSystemHosts(const std::string& path);

// The resolvers a "system://" nameserver asks: the ones the system's resolver file names, read
// at each query. OV_RESOLV_CONF, when set, names another file.
inline constexpr const char* kResolvConfPath = "/etc/resolv.conf";
std::string resolvConfPath();
// The addresses of a resolver file's "nameserver" lines, in order; nothing when it cannot be read.
std::vector<boost::asio::ip::address> readResolvConf(const std::string& path);

// The configuration's "hosts": a name's address, list of addresses, or a domain name that
// answers in its place. Throws ConfigError naming the entry whose value is none of these.
std::map<std::string, HostsEntry> readHosts(const YAML::Node& node);

// Throws ConfigError on a malformed section; a server of a kind not spoken is left out with
// the reason in `skipped`.
DnsConfig readDnsSection(const YAML::Node& node);

}  // namespace ovplat::core
