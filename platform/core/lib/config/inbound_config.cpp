/*
 * Turns the port keys and the "listeners" list of a configuration into one list of listeners to
 * open. The two sources fail differently: a bad port key or a "listeners" value that is no list
 * throws ConfigError, while a bad entry only adds a line to the refused list. readEntry does this
 * by catching the ConfigError of its own checks and handing back the reason, so the other entries
 * still load.
 */
#include "platform/core/lib/config/inbound_config.h"

#include <boost/asio/ip/address.hpp>

#include <optional>
#include <set>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/config/yaml_read.h"

namespace ovplat::core {

using yaml_read::at;
using yaml_read::scalar;

namespace {

// Read as int and checked before it is narrowed: 65536 is refused here, where a plain cast to
// uint16_t would turn it into 0. Zero passes.
uint16_t portKey(const YAML::Node& node, const std::string& what) {
  const int value = scalar<int>(node, what);
  if (value < 0 || value > 65535) throw ConfigError(what + " is out of range" + at(node));
  return uint16_t(value);
}

// One "listeners" entry, or why it is left out.
std::optional<InboundDef> readEntry(const YAML::Node& node, std::string& why) {
  if (!node.IsMap()) {
    why = "a listeners entry must be a mapping" + at(node);
    return std::nullopt;
  }
  InboundDef d;
  try {
    if (!node["name"]) throw ConfigError("a listeners entry has no name" + at(node));
    d.name = scalar<std::string>(node["name"], "listeners name");
    const std::string who = "listeners entry \"" + d.name + "\"";
    if (!node["type"]) throw ConfigError(who + " has no type" + at(node));
    d.type = scalar<std::string>(node["type"], who + " type");
    static const std::set<std::string> kinds = {"http", "socks", "mixed", "redir", "tproxy"};
    if (!kinds.count(d.type)) throw ConfigError(who + ": the kind \"" + d.type + "\" is not served");
    if (!node["port"]) throw ConfigError(who + " has no port" + at(node));
    d.port = portKey(node["port"], who + " port");
    if (node["listen"]) {
      d.listen = scalar<std::string>(node["listen"], who + " listen");
      boost::system::error_code bad;
      // The result is dropped; only the error code matters. Literal IPv4 and IPv6 addresses pass,
      // a host name such as "localhost" does not.
      boost::asio::ip::make_address(d.listen, bad);
      if (bad) throw ConfigError(who + ": listen \"" + d.listen + "\" is not an address" + at(node["listen"]));
    }
    if (node["udp"]) d.udp = scalar<bool>(node["udp"], who + " udp");
    // A key that would change what the entry does is not silently dropped: the entry is.
    static const std::set<std::string> known = {"name", "type", "port", "listen", "udp"};
    for (const auto& entry : node) {
      // A key that is no scalar becomes the empty text, which is not among the known keys, so the
      // entry is refused.
      const std::string key = entry.first.IsScalar() ? entry.first.Scalar() : std::string();
      if (!known.count(key)) throw ConfigError(who + ": the key \"" + key + "\" is not honoured" + at(entry.first));
    }
  } catch (const ConfigError& e) {
    why = e.what();
    return std::nullopt;
  }
  return d;
}

}  // namespace

InboundsConfig readInbounds(const YAML::Node& root) {
  InboundsConfig c;
  struct Key {
    const char* key;
    uint16_t InboundsConfig::*field;
    const char* name;
    const char* type;
  };
  for (const Key& k : {Key{"port", &InboundsConfig::port, "DEFAULT-HTTP", "http"},
                       Key{"socks-port", &InboundsConfig::socksPort, "DEFAULT-SOCKS", "socks"},
                       Key{"redir-port", &InboundsConfig::redirPort, "DEFAULT-REDIR", "redir"},
                       Key{"tproxy-port", &InboundsConfig::tproxyPort, "DEFAULT-TPROXY", "tproxy"}}) {
    const YAML::Node node = root[k.key];
    if (!node || node.IsNull()) continue;
    c.*k.field = portKey(node, k.key);
    // Port 0 switches the listener off: the field keeps 0 and nothing is added to the list.
    if (c.*k.field != 0) c.listeners.push_back({k.name, k.type, "", c.*k.field, true});
  }
  if (const YAML::Node list = root["listeners"]; list && !list.IsNull()) {
    if (!list.IsSequence()) throw ConfigError("listeners must be a list" + at(list));
    std::set<std::string> names;
    for (const auto& item : list) {
      std::string why;
      auto def = readEntry(item, why);
      // Only an entry that was read claims its name, so a refused entry does not block a later one
      // of the same name.
      if (def && !names.insert(def->name).second) {
        why = "listeners entry \"" + def->name + "\" is named twice: the second is left out";
        def.reset();
      }
      if (def) c.listeners.push_back(std::move(*def));
      else c.refused.push_back(why);
    }
  }
  // The listener itself stays in the list and still serves TCP; only the line about datagrams is
  // added.
  for (const auto& d : c.listeners)
    if (d.type == "tproxy" && d.udp)
      c.refused.push_back((d.name == "DEFAULT-TPROXY" ? std::string("tproxy-port") : "listeners entry \"" + d.name + "\"") +
                          ": datagrams are not carried transparently; it takes TCP only");
  return c;
}

}  // namespace ovplat::core
