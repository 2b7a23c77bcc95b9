/*
 * Reads YAML profiles into a Config and reports what it refuses as a ConfigError, with the place
 * in the text where a node is at hand. Text goes through loadMap, or layeredRoot when an overlay
 * lies on top, to readConfig. That reads the general settings, then proxies, groups, sub-rules and
 * rules, since groups and rules are checked against the names gathered before them.
 * readProfileLayers and profileBase also take JSON from the same parsed tree, so it agrees with
 * the Config. Lookups by name use the indexes that Config::index() builds, and scan the list when
 * there is none.
 */
#include "platform/core/lib/config/config.h"
#include "platform/core/lib/ascii_text.h"

#include "platform/core/lib/dns/dns_config.h"
#include "platform/core/lib/outbound/chain.h"
#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/config/yaml_load.h"

#include <openssl/sha.h>
#include <yaml-cpp/yaml.h>

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace ovplat::core {

namespace {

using yaml_read::at;
using yaml_read::scalar;

// Read as an int and checked before narrowing: 65536 cast straight to uint16_t would become 0.
// Zero itself passes. `what` names the setting in the error.
uint16_t port(const YAML::Node& node, const std::string& what) {
  const int value = scalar<int>(node, what);
  if (value < 0 || value > 65535) throw ConfigError(what + " is out of range" + at(node));
  return uint16_t(value);
}

// Name and type are required of every proxy, and the name is read first so that later errors can
// quote it. Other common keys leave the ProxyDef default when absent; whether a kind can do
// without a server or port is left to its checkEntry.
ProxyDef readProxy(const YAML::Node& node) {
  if (!node.IsMap()) throw ConfigError("a proxy must be a mapping" + at(node));
  const yaml_read::Fields field(node);
  ProxyDef p;
  if (!field["name"]) throw ConfigError("a proxy has no name" + at(node));
  p.name = scalar<std::string>(field["name"], "proxy name");
  if (!field["type"]) throw ConfigError("proxy \"" + p.name + "\" has no type" + at(node));
  p.type = scalar<std::string>(field["type"], "proxy type");
  if (field["server"]) p.server = scalar<std::string>(field["server"], "proxy server");
  if (field["port"]) p.port = port(field["port"], "proxy port");
  if (field["username"]) p.username = scalar<std::string>(field["username"], "proxy username");
  if (field["password"]) p.password = scalar<std::string>(field["password"], "proxy password");
  if (field["cipher"]) p.cipher = scalar<std::string>(field["cipher"], "proxy cipher");
  if (field["plugin"]) p.plugin = scalar<std::string>(field["plugin"], "proxy plugin");
  if (field["tls"]) p.tls = scalar<bool>(field["tls"], "proxy tls");
  // `sni` wins when both spellings are given; `servername` is then not even read.
  if (field["sni"]) p.sni = scalar<std::string>(field["sni"], "proxy sni");
  else if (field["servername"]) p.sni = scalar<std::string>(field["servername"], "proxy servername");
  if (field["udp"]) p.udp = scalar<bool>(field["udp"], "proxy udp");
  if (field["skip-cert-verify"]) p.skipCertVerify = scalar<bool>(field["skip-cert-verify"], "proxy skip-cert-verify");
  if (const YAML::Node alpn = field["alpn"]) {
    if (!alpn.IsSequence()) throw ConfigError("proxy \"" + p.name + "\": alpn must be a list" + at(alpn));
    for (const auto& item : alpn) p.alpn.push_back(scalar<std::string>(item, "proxy alpn"));
  }
  // The kind's own keys, then its checks of the whole entry; a kind the core does not know is
  // kept as written (listed, and refused by name where it would carry traffic).
  const UpstreamKind* kind = findKind(p.type);
  if (kind && kind->readKeys) kind->readKeys(field, p);
  if (field["dialer-proxy"]) p.dialerProxy = scalar<std::string>(field["dialer-proxy"], "proxy dialer-proxy");
  // Comes last so that the check sees the kind's own keys and the dialer-proxy together. It gets
  // the place as ready-made text for its errors.
  if (kind && kind->checkEntry) kind->checkEntry(p, at(node));
  return p;
}

// Checks one group by itself. Whether its members exist is settled in readConfig, once the names
// of all groups are known.
GroupDef readGroup(const YAML::Node& node, std::vector<std::string>& warnings) {
  if (!node.IsMap()) throw ConfigError("a proxy group must be a mapping" + at(node));
  GroupDef g;
  if (!node["name"]) throw ConfigError("a proxy group has no name" + at(node));
  g.name = scalar<std::string>(node["name"], "group name");
  if (!node["type"]) throw ConfigError("group \"" + g.name + "\" has no type" + at(node));
  g.type = scalar<std::string>(node["type"], "group type");
  if (const YAML::Node list = node["proxies"]) {
    if (!list.IsSequence()) throw ConfigError("group \"" + g.name + "\": proxies must be a list" + at(list));
    for (const auto& item : list) g.proxies.push_back(scalar<std::string>(item, "group member"));
  }
  static const std::set<std::string> kinds = {"select", "url-test", "fallback", "load-balance", "relay"};
  if (!kinds.count(g.type)) throw ConfigError("group \"" + g.name + "\" has unknown type \"" + g.type + "\"" + at(node));
  if (node["url"]) g.url = scalar<std::string>(node["url"], "group url");
  if (node["hidden"]) g.hidden = scalar<bool>(node["hidden"], "group hidden");
  if (node["icon"]) g.icon = scalar<std::string>(node["icon"], "group icon");
  // An absent key leaves `into` at its default. The value is read as 64 bits, so that one such as
  // 3000000000, too big for 32 bits, still reaches the two bounds and gets an error that names the
  // limit.
  auto number = [&](const char* key, int64_t& into, int64_t max, const char* unit) {
    if (!node[key]) return;
    into = scalar<int64_t>(node[key], std::string("group ") + key);
    if (into < 0) throw ConfigError("group \"" + g.name + "\": " + key + " must not be negative" + at(node[key]));
    if (into > max)
      throw ConfigError("group \"" + g.name + "\": " + key + " must be at most " + std::to_string(max) + " " + unit + at(node[key]));
  };
  number("interval", g.interval, kMaxIntervalSeconds, "seconds");
  number("tolerance", g.tolerance, kMaxTimeoutMs, "milliseconds");
  number("timeout", g.timeout, kMaxTimeoutMs, "milliseconds");
  if (node["strategy"]) {
    g.strategy = scalar<std::string>(node["strategy"], "group strategy");
    if (g.strategy != "consistent-hashing" && g.strategy != "round-robin" && g.strategy != "sticky-sessions")
      throw ConfigError("group \"" + g.name + "\" has unknown strategy \"" + g.strategy + "\"" + at(node["strategy"]));
  }
  // Has to run before the check for an empty group, because gathersMembers judges the group with
  // these options in place.
  readGroupOptions(node, g, warnings);
  // Members may come from providers, every proxy or a filter alone; they are added when the
  // providers load.
  if (g.proxies.empty() && !gathersMembers(g)) throw ConfigError("group \"" + g.name + "\" has no proxies" + at(node));
  return g;
}


}  // namespace

namespace {

// The index answers while it covers the list as it stands (same size, the entry found bears the
// name); a list changed since falls back to the search.
template <typename Def>
const Def* findByName(const std::vector<Def>& list, const std::unordered_map<std::string, uint32_t>& index,
                      const std::string& name) {
  // The sizes differ when the index was never built, when the list has grown or shrunk since, or
  // when two entries share a name and so one key. The scan below then answers, with the first
  // match.
  if (!list.empty() && index.size() == list.size()) {
    const auto it = index.find(name);
    if (it == index.end()) return nullptr;
    // A list put in another order keeps its size but leaves the index pointing at the wrong entry,
    // so the position and the name are both checked before the entry is returned.
    if (it->second < list.size() && list[it->second].name == name) return &list[it->second];
  }
  for (const auto& d : list)
    if (d.name == name) return &d;
  return nullptr;
}

// try_emplace does not overwrite, so among equal names the first keeps its place, as the scan in
// findByName would choose.
template <typename Def>
void indexByName(const std::vector<Def>& list, std::unordered_map<std::string, uint32_t>& index) {
  index.clear();
  index.reserve(list.size());
  for (uint32_t i = 0; i < list.size(); ++i) index.try_emplace(list[i].name, i);
}

}  // namespace

// Null when no proxy bears the name. Otherwise the pointer leads into the list itself, and a
// change to the list can invalidate it.
const ProxyDef* Config::proxy(const std::string& name) const { return findByName(proxies.get(), proxyIndex, name); }

const GroupDef* Config::group(const std::string& name) const { return findByName(groups, groupIndex, name); }

// Rebuilds both indexes from nothing, so it can be called again after the lists change.
void Config::index() {
  indexByName(proxies.get(), proxyIndex);
  indexByName(groups, groupIndex);
}

// Without allowLan the bind address is ignored and only loopback is used. With it, "*" and an
// empty address both mean every IPv4 interface.
std::string Config::listenAddress() const {
  if (!allowLan) return "127.0.0.1";
  return bindAddress == "*" || bindAddress.empty() ? "0.0.0.0" : bindAddress;
}

std::string Config::listenAddressFor(const std::string& written) const {
  if (written.empty()) return listenAddress();
  if (allowLan) return written;
  boost::system::error_code ec;
  const boost::asio::ip::address a = boost::asio::ip::make_address(written, ec);
  const bool loopback = !ec && (a.is_loopback() || (a.is_v6() && a.to_v6().is_v4_mapped() &&
                                                    boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, a.to_v6()).is_loopback()));
  return loopback ? written : "127.0.0.1";
}

namespace {

// An empty document parses as null and counts as an empty mapping, so an empty profile yields the
// defaults. A list or a bare scalar at the top is refused.
YAML::Node loadMap(const std::string& text) {
  YAML::Node root = loadYaml(text);
  if (root.IsNull()) root = YAML::Node(YAML::NodeType::Map);
  if (!root.IsMap()) throw ConfigError("the configuration must be a mapping" + at(root));
  return root;
}

Config readConfig(const YAML::Node& root);

}  // namespace

Config parseConfig(const std::string& yamlText) { return readConfig(loadMap(yamlText)); }

namespace {

// The merge goes one level deep: an overlay with a `dns` key replaces the profile's whole `dns`
// section, not single settings in it. Keys the overlay lacks stay as the profile has them.
YAML::Node layeredRoot(const std::string& baseText, const std::string& overlayText) {
  YAML::Node root = loadMap(baseText);
  if (overlayText.empty()) return root;
  const YAML::Node overlay = loadMap(overlayText);
  for (const auto& entry : overlay) {
    const std::string key = scalar<std::string>(entry.first, "an overlay key");
    // The overlay's rules (the user's added rules) go ahead of the profile's own; every other
    // key of the overlay replaces the profile's.
    if (key == "rules" && entry.second.IsSequence() && root[key] && root[key].IsSequence()) {
      // Overlay rules [A, B] on profile rules [C] give [A, B, C]. They are gathered in a new
      // sequence because push_back only adds at the end, and the overlay's must stand in front.
      // When either side is not a list, the plain replacement below applies.
      YAML::Node rules(YAML::NodeType::Sequence);
      for (const auto& rule : entry.second) rules.push_back(rule);
      for (const auto& rule : root[key]) rules.push_back(rule);
      root[key] = rules;
      continue;
    }
    root[key] = entry.second;
  }
  return root;
}

// The sections compiling reads again, converted alone: the rest of a large profile (its
// proxies above all) is never turned into JSON. Each is the one the configuration reads (a key
// given twice counts with its first value).
Json compileSections(const YAML::Node& root) {
  // Provider sections the profile lacks are left out of the result, while "proxy-groups" is there
  // even when its array is empty.
  Json top = Json::object();
  for (const char* key : {"proxy-providers", "rule-providers"})
    if (const YAML::Node section = root[key]) top[key] = yamlToJson(section);
  // Keeps only the groups with a `use` key, cut down to their name and `use`. Entries of another
  // shape are passed over without an error.
  Json groups = Json::array();
  if (const YAML::Node list = root["proxy-groups"]; list && list.IsSequence())
    for (const auto& def : list)
      if (def.IsMap() && def["name"] && def["use"])
        groups.push_back({{"name", yamlToJson(def["name"])}, {"use", yamlToJson(def["use"])}});
  top["proxy-groups"] = std::move(groups);
  return top;
}

}  // namespace

Config parseConfigLayers(const std::string& baseText, const std::string& overlayText) {
  return readConfig(layeredRoot(baseText, overlayText));
}

ProfileRead readProfileLayers(const std::string& baseText, const std::string& overlayText) {
  const YAML::Node root = layeredRoot(baseText, overlayText);
  // The members of a braced list are evaluated left to right, so readConfig has already refused a
  // malformed profile before compileSections, which reports nothing, reads the same tree.
  return {readConfig(root), compileSections(root)};
}

namespace {

// Keys that are absent leave the GeoSettings defaults, so the result can be used even when the
// profile has no geo keys.
GeoSettings readGeoSettings(const YAML::Node& root) {
  GeoSettings g;
  if (root["geodata-mode"]) g.datMode = scalar<bool>(root["geodata-mode"], "geodata-mode");
  if (root["geodata-loader"]) {
    const std::string loader = scalar<std::string>(root["geodata-loader"], "geodata-loader");
    if (loader != "standard" && loader != "memconservative")
      throw ConfigError("geodata-loader \"" + loader + "\" is not standard or memconservative" + at(root["geodata-loader"]));
    g.loadAll = loader == "standard";
  }
  if (root["geo-auto-update"]) g.autoUpdate = scalar<bool>(root["geo-auto-update"], "geo-auto-update");
  if (root["geo-update-interval"]) {
    g.updateIntervalHours = scalar<int64_t>(root["geo-update-interval"], "geo-update-interval");
    // The limit in seconds is divided down to whole hours, so the accepted hours, turned back into
    // seconds, stay within kMaxIntervalSeconds.
    if (g.updateIntervalHours < 1 || g.updateIntervalHours > kMaxIntervalSeconds / 3600)
      throw ConfigError("geo-update-interval must be 1 to " + std::to_string(kMaxIntervalSeconds / 3600) + " hours" + at(root["geo-update-interval"]));
  }
  if (const YAML::Node urls = root["geox-url"]; urls && !urls.IsNull()) {
    if (!urls.IsMap()) throw ConfigError("geox-url must be a mapping" + at(urls));
    for (const auto& entry : urls) {
      // Case and the hyphenated spellings are folded before the check, so "Geo-IP" is stored as
      // "geoip". When two spellings of one key are given, the later entry overwrites the earlier.
      std::string key = lowerCopy(scalar<std::string>(entry.first, "geox-url key"));
      if (key == "geo-ip") key = "geoip";
      if (key == "geo-site") key = "geosite";
      if (key != "mmdb" && key != "asn" && key != "geoip" && key != "geosite")
        throw ConfigError("geox-url key \"" + key + "\" is not mmdb, asn, geoip or geosite" + at(entry.first));
      g.urls[key] = scalar<std::string>(entry.second, "geox-url " + key);
    }
  }
  return g;
}

// Absent keys keep the defaults of Config. The first error throws and no partial Config is
// returned; remarks that need not stop the load collect in c.warnings.
Config readConfig(const YAML::Node& root) {
  Config c;
  if (root["log-level"]) {
    const std::string level = scalar<std::string>(root["log-level"], "log-level");
    const auto parsed = logLevelFromName(level);
    if (!parsed) throw ConfigError("log-level \"" + level + "\" is not debug, info, warning, error or silent" + at(root["log-level"]));
    c.logLevel = *parsed;
  }
  if (root["find-process-mode"]) {
    c.findProcessMode = scalar<std::string>(root["find-process-mode"], "find-process-mode");
    if (c.findProcessMode != "always" && c.findProcessMode != "strict" && c.findProcessMode != "off")
      throw ConfigError("find-process-mode \"" + c.findProcessMode + "\" is not always, strict or off" + at(root["find-process-mode"]));
  }
  // A bare `dns:` without a value counts as absent and leaves c.dns at its default.
  if (root["dns"] && !root["dns"].IsNull()) c.dns = readDnsSection(root["dns"]);
  if (const YAML::Node hosts = root["hosts"]) c.hosts = readHosts(hosts);
  if (root["mixed-port"]) c.mixedPort = port(root["mixed-port"], "mixed-port");
  if (root["allow-lan"]) c.allowLan = scalar<bool>(root["allow-lan"], "allow-lan");
  if (root["bind-address"]) c.bindAddress = scalar<std::string>(root["bind-address"], "bind-address");
  if (root["mode"]) {
    c.mode = lowerCopy(scalar<std::string>(root["mode"], "mode"));
    if (c.mode != "rule" && c.mode != "global" && c.mode != "direct")
      throw ConfigError("mode \"" + c.mode + "\" is not rule, global or direct" + at(root["mode"]));
  }
  if (const YAML::Node auth = root["authentication"]) {
    if (!auth.IsSequence()) throw ConfigError("authentication must be a list" + at(auth));
    for (const auto& item : auth) {
      const std::string text = scalar<std::string>(item, "authentication entry");
      // Split at the first colon, so a password may contain more of them: "ann:a:b" is user "ann"
      // with password "a:b". An empty user is refused. A user listed twice keeps the later
      // password.
      const size_t colon = text.find(':');
      if (colon == std::string::npos || colon == 0) throw ConfigError("authentication entries are user:password" + at(item));
      c.authentication[text.substr(0, colon)] = text.substr(colon + 1);
    }
  }
  if (const YAML::Node mitm = root["mitm"]) c.mitm = readMitmConfig(mitm);
  if (const YAML::Node tun = root["tun"]) c.tun = readTunConfig(yamlToJson(tun));
  c.geo = readGeoSettings(root);
  c.inbounds = readInbounds(root);
  c.controller = readControllerConfig(root, c.warnings);
  c.sniffer = readSniffer(root);
  c.ntp = readNtp(root);
  // Takes c.tun as well, so it has to come after the assignment from readTunConfig above.
  readGeneralOptions(root, c.general, c.tun, c.warnings);
  // One set holds the built-in targets, the proxies and the groups, so a proxy and a group cannot
  // share a name, nor can either be called DIRECT. GLOBAL is here to reserve the name; group
  // members and rules that point to it are refused further down.
  std::set<std::string> names = {"DIRECT", "REJECT", "REJECT-DROP", "GLOBAL"};
  if (const YAML::Node list = root["proxies"]) {
    if (!list.IsSequence()) throw ConfigError("proxies must be a list" + at(list));
    for (const auto& item : list) {
      c.proxies.push_back(readProxy(item));
      if (const UpstreamKind* kind = findKind(c.proxies.back().type); kind && kind->warning)
        if (std::string why = kind->warning(c.proxies.back()); !why.empty()) c.warnings.push_back(std::move(why));
      if (!names.insert(c.proxies.back().name).second) throw ConfigError("duplicate proxy name \"" + c.proxies.back().name + "\"" + at(item));
    }
  }
  if (const YAML::Node list = root["proxy-groups"]) {
    if (!list.IsSequence()) throw ConfigError("proxy-groups must be a list" + at(list));
    for (const auto& item : list) {
      c.groups.push_back(readGroup(item, c.warnings));
      if (!names.insert(c.groups.back().name).second) throw ConfigError("duplicate proxy name \"" + c.groups.back().name + "\"" + at(item));
    }
  }
  // A second pass, run when every group's name is in the set, so a group may list one that is
  // defined further down.
  for (const auto& g : c.groups)
    for (const auto& member : g.proxies)
      if (!names.count(member) || member == "GLOBAL") throw ConfigError("group \"" + g.name + "\" names unknown proxy \"" + member + "\"");
  // This check and the next take the whole Config, so they wait until proxies and groups are
  // complete and member names are known to exist.
  checkGroupOptions(c);
  checkChains(c);
  // `listName` is empty for the main rules. The details name the rule by its place in its list:
  // the line may be one of a text the user never saw.
  auto readRules = [&](const YAML::Node& list, std::vector<Rule>& into, const std::string& listName) {
    if (!list.IsSequence()) throw ConfigError("rules must be a list" + at(list));
    size_t index = 0;
    for (const auto& item : list) {
      const std::string text = scalar<std::string>(item, "rule");
      // Built before parsing, so that a rule that does not parse and one with an unknown target
      // both carry the text and the place. The index counts from 0 and starts again for each list.
      Json details = {{"rule", text}, {"index", index++}};
      if (!listName.empty()) details["list"] = listName;
      try {
        into.push_back(parseRule(text));
      } catch (const std::invalid_argument& e) {
        details["problem"] = e.what();
        throw ConfigError("rule \"" + text + "\": " + e.what() + at(item), std::move(details));
      }
      // A SUB-RULE names its list, checked when the lists are linked.
      if (into.back().kind != RuleKind::subRule && (!names.count(into.back().target) || into.back().target == "GLOBAL")) {
        details["target"] = into.back().target;
        throw ConfigError("rule \"" + text + "\" names unknown proxy \"" + into.back().target + "\"" + at(item), std::move(details));
      }
    }
  };
  if (const YAML::Node lists = root["sub-rules"]; lists && !lists.IsNull()) {
    if (!lists.IsMap()) throw ConfigError("sub-rules must be a mapping" + at(lists));
    for (const auto& entry : lists) {
      const std::string name = scalar<std::string>(entry.first, "sub-rules name");
      readRules(entry.second, c.subRules[name], name);
    }
  }
  if (const YAML::Node list = root["rules"]) readRules(list, c.rules.edit(), std::string());
  // Linking waits until the main rules and every sub-rule list have been read, because a rule may
  // name any of the lists. Its std::invalid_argument is turned into ConfigError, the type callers
  // of the parse functions get for a bad profile.
  try {
    linkSubRules(c.rules.edit(), c.subRules);
  } catch (const std::invalid_argument& e) {
    throw ConfigError(e.what());
  }
  // Kept for the configuration's life: no room past the last entry.
  c.proxies.edit().shrink_to_fit();
  c.rules.edit().shrink_to_fit();
  return c;
}

}  // namespace

std::string ConfigError::reason() const {
  // What yaml_read::at() and the YAML reader append: " (line N)", " (line N, column M)" or
  // " (the alias ..., line N)".
  static const std::regex located(R"(^([\s\S]*) \((?:[^()]*, )?line \d+(?:, column \d+)?\)$)");
  // A named copy, because `parts` holds iterators into the string that was matched.
  const std::string text = what();
  std::smatch parts;
  return std::regex_match(text, parts, located) ? parts[1].str() : text;
}

// Opened as binary so that the bytes arrive unchanged; profileBase takes its digest from this
// text.
std::string readTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ConfigError("cannot open \"" + path + "\"");
  // Read in pieces up to the bound: the file may be a device or a pipe that never ends.
  std::string text;
  char piece[64 * 1024];
  // The last piece is usually short: read() then fails, yet gcount() still tells how many bytes
  // came. A file of 100 KiB gives 65536 bytes, then 36864 with the stream failed, then 0, which
  // ends the loop.
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    text.append(piece, size_t(in.gcount()));
    // Checked after each piece, so the text passes the bound by at most one piece before the read
    // is given up.
    if (text.size() > kMaxYamlBytes)
      throw ConfigError("\"" + path + "\" is larger than " + std::to_string(kMaxYamlBytes) + " bytes, more than is read");
  }
  // Reaching the end also sets the fail bit, so only bad(), a real read error, tells a broken read
  // from a finished one.
  if (in.bad()) throw ConfigError("cannot read \"" + path + "\"");
  return text;
}

Config loadConfigFile(const std::string& path) { return parseConfig(readTextFile(path)); }

}  // namespace ovplat::core

namespace ovplat::core {

namespace {

// Gives 64 lower-case digits, the high half of each byte first: 0xa5 becomes "a5".
std::string sha256Hex(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

}  // namespace

Json yamlFileToJson(const std::string& path) { return yamlTextToJson(readTextFile(path)); }

// Goes through loadYaml and not loadMap, so the top level may be a list or a scalar as well as a
// mapping.
Json yamlTextToJson(const std::string& text) { return yamlToJson(loadYaml(text)); }

// The file is read once, and the digest, the checked Config and the JSON all come from that one
// text, so they cannot disagree if the file changes meanwhile. A profile that readConfig refuses
// throws here too.
Json profileBase(const std::string& path) {
  const std::string text = readTextFile(path);
  const YAML::Node root = loadMap(text);
  const Config config = readConfig(root);
  Json map = yamlToJson(root);
  // The rules leave the JSON; what remains of them in the result is their count and the MATCH
  // lines gathered below.
  map.erase("rules");
  // Written back as rule text from the main list only: a match rule with target DIRECT becomes
  // "MATCH,DIRECT". Those inside sub-rules are not looked at.
  Json matchRules = Json::array();
  for (const auto& r : config.rules)
    if (r.kind == RuleKind::match) matchRules.push_back("MATCH," + r.target);
  return {{"config", std::move(map)},           {"digest", sha256Hex(text)},
          {"match-rules", std::move(matchRules)}, {"proxies", config.proxies.size()},
          {"proxy-groups", config.groups.size()}, {"rules", config.rules.size()}};
}

}  // namespace ovplat::core
