/*
 * Works out the policy routing that leads traffic into a TUN device, and installs and removes it
 * through netlink. planRoutes turns the configuration into a plan without touching the system.
 * AutoRoute writes that plan to a state file as JSON, adds its routes and then its rules, and
 * undoes them in reverse. After a crash, removeLeftovers reads the same JSON back and deletes what
 * it names, so toJson and planFromJson must agree on every field.
 */
#include "platform/core/lib/tun/auto_route.h"

#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/os/atomic_file.h"

namespace ovplat::core::tun {

namespace {

// The number Linux gives its main routing table, where the bypass rules send their lookups.
constexpr uint32_t kMainTable = 254;

struct Cidr {
  int family = 4;
  std::string address;
  unsigned prefix = 0;
};

Cidr cidrOf(const std::string& text) {
  boost::system::error_code ec;
  const auto v4 = boost::asio::ip::make_network_v4(text, ec);
  if (!ec) return {4, v4.network().to_string(), v4.prefix_length()};
  const auto v6 = boost::asio::ip::make_network_v6(text, ec);
  if (!ec) return {6, v6.network().to_string(), v6.prefix_length()};
  return {0, {}, 0};
}

}  // namespace

// The rules use two priorities, and Linux tries the lower number first. With rulePriority 9000,
// all that bypasses the device is looked up in the main table at 9000, and what is left goes to
// the device's table at 9001. Exclusions therefore win over inclusions, whatever order they are
// listed in.
RoutePlan planRoutes(const TunConfig& c, int deviceIndex) {
  RoutePlan plan;
  const uint32_t t = c.table, p = c.rulePriority;
  // IPv6 goes into the device when it has an IPv6 address; without one, strict routing refuses
  // IPv6 rather than let it go around the device.
  const bool six = !c.inet6Address.empty(), sixRules = six || c.strictRoute;
  const auto carried = [&](int family) { return family == 4 || (family == 6 && six); };
  // The device's table: what route-address names (everything when empty) minus the exclusions.
  for (const auto& text : c.routeAddress) {
    const Cidr r = cidrOf(text);
    if (carried(r.family)) plan.routes.push_back({r.family, t, r.address, r.prefix, RouteSpec::unicast, deviceIndex});
  }
  // Tests the configured list, not what could be read from it: a list with only unreadable entries
  // does not turn into "everything".
  if (c.routeAddress.empty()) {
    plan.routes.push_back({4, t, "0.0.0.0", 0, RouteSpec::unicast, deviceIndex});
    if (six) plan.routes.push_back({6, t, "::", 0, RouteSpec::unicast, deviceIndex});
  }
  for (const auto& text : c.routeExcludeAddress) {
    const Cidr r = cidrOf(text);
    // A throw route ends the lookup in this table and lets later rules decide. The longest prefix
    // wins, so an excluded /8 beats the /0 that leads to the device.
    if (carried(r.family)) plan.routes.push_back({r.family, t, r.address, r.prefix, RouteSpec::throwAway, 0});
  }
  if (!six && c.strictRoute) plan.routes.push_back({6, t, "::", 0, RouteSpec::unreachable, 0});

  // Takes the rule by value, so the IPv6 twin is a changed copy. A rule applies to one family
  // only, hence the second entry.
  auto bypass = [&](RuleSpec r) {
    r.priority = p;
    r.table = kMainTable;
    plan.rules.push_back(r);
    if (sixRules) {
      r.family = 6;
      plan.rules.push_back(r);
    }
  };
  RuleSpec own;
  // Matches the sockets that markSocket has marked. Without this rule the core's own upstream
  // traffic would be routed back into the device.
  own.fwmark = c.routingMark;
  bypass(own);
  RuleSpec fromDevice;
  fromDevice.inputInterface = c.device;  // what the core writes back into the device goes on from there
  bypass(fromDevice);
  for (const auto& name : c.excludeInterface) {
    RuleSpec r;
    r.inputInterface = name;
    bypass(r);
  }
  for (const uint32_t uid : c.excludeUid) {
    RuleSpec r;
    // Rules take a range of user ids; equal ends select a single user.
    r.uids = {uid, uid};
    bypass(r);
  }
  for (const uint16_t port : c.excludeSrcPort) {
    RuleSpec r;
    r.sourcePort = port;
    bypass(r);
  }
  for (const uint16_t port : c.excludeDstPort) {
    RuleSpec r;
    r.destinationPort = port;
    bypass(r);
  }
  // Without strict routing the main table's own routes (the local networks) keep their way;
  // only what would take its default route goes on to the device.
  if (!c.strictRoute) {
    RuleSpec r;
    // Rejects a result whose prefix length is 0 or less, which is the default route. A local /24
    // in the main table is still used, while a destination that matches only /0 falls through to
    // the rules at p + 1.
    r.suppressPrefixLength = 0;
    bypass(r);
  }
  auto into = [&](RuleSpec r) {
    r.priority = p + 1;
    r.table = t;
    plan.rules.push_back(r);
    if (sixRules) {
      r.family = 6;
      plan.rules.push_back(r);
    }
  };
  for (const auto& name : c.includeInterface) {
    RuleSpec r;
    r.inputInterface = name;
    into(r);
  }
  for (const uint32_t uid : c.includeUid) {
    RuleSpec r;
    r.uids = {uid, uid};
    into(r);
  }
  // With no include filter, one rule without conditions takes everything not bypassed. With
  // filters, only traffic that matches one of them reaches the device's table.
  if (c.includeInterface.empty() && c.includeUid.empty()) into(RuleSpec{});
  return plan;
}

Json toJson(const RoutePlan& plan) {
  Json routes = Json::array(), rules = Json::array();
  for (const auto& r : plan.routes)
    routes.push_back({{"family", r.family}, {"table", r.table}, {"destination", r.destination}, {"prefix", r.prefix},
                      {"kind", int(r.kind)}, {"oif", r.outputIndex}});
  for (const auto& r : plan.rules) {
    Json j = {{"family", r.family}, {"priority", r.priority}, {"table", r.table}, {"invert", r.invert}};
    // Optional conditions are written only when set, and planFromJson reads a missing key as
    // unset. A rule rebuilt with a condition too many or too few would not describe the one
    // installed.
    if (r.fwmark) j["fwmark"] = *r.fwmark;
    if (!r.inputInterface.empty()) j["iif"] = r.inputInterface;
    if (r.uids) j["uids"] = {r.uids->first, r.uids->second};
    if (r.sourcePort) j["sport"] = *r.sourcePort;
    if (r.destinationPort) j["dport"] = *r.destinationPort;
    if (r.suppressPrefixLength) j["suppress"] = *r.suppressPrefixLength;
    rules.push_back(std::move(j));
  }
  return {{"routes", routes}, {"rules", rules}};
}

RoutePlan planFromJson(const Json& json) {
  RoutePlan plan;
  // Also covers a file that failed to parse, which arrives as a discarded value and gives an empty
  // plan.
  if (!json.is_object()) return plan;
  for (const auto& j : json.value("routes", Json::array())) {
    try {
      RouteSpec r;
      r.family = j.at("family").get<int>();
      r.table = j.at("table").get<uint32_t>();
      r.destination = j.at("destination").get<std::string>();
      r.prefix = j.at("prefix").get<unsigned>();
      const int kind = j.at("kind").get<int>();
      // The range is checked before the cast, so no number outside the known kinds becomes an enum
      // value.
      if (kind < 0 || kind > 2) continue;
      r.kind = RouteSpec::Kind(kind);
      r.outputIndex = j.at("oif").get<int>();
      plan.routes.push_back(r);
    } catch (const Json::exception&) {
    }
  }
  for (const auto& j : json.value("rules", Json::array())) {
    // Each entry has its own try, so a missing key or a wrong type costs that entry and not the
    // rest of the plan.
    try {
      RuleSpec r;
      r.family = j.at("family").get<int>();
      r.priority = j.at("priority").get<uint32_t>();
      r.table = j.at("table").get<uint32_t>();
      r.invert = j.value("invert", false);
      if (j.contains("fwmark")) r.fwmark = j["fwmark"].get<uint32_t>();
      r.inputInterface = j.value("iif", "");
      if (j.contains("uids")) r.uids = std::pair{j["uids"].at(0).get<uint32_t>(), j["uids"].at(1).get<uint32_t>()};
      if (j.contains("sport")) r.sourcePort = j["sport"].get<uint16_t>();
      if (j.contains("dport")) r.destinationPort = j["dport"].get<uint16_t>();
      if (j.contains("suppress")) r.suppressPrefixLength = j["suppress"].get<uint32_t>();
      plan.rules.push_back(r);
    } catch (const Json::exception&) {
    }
  }
  return plan;
}

namespace {

void writeState(const std::string& path, const RoutePlan& plan) {
  if (path.empty()) return;
  const ovplat::Status written = writeFileAtomically(path, toJson(plan).dump());
  // A failed write is thrown as NetlinkError, with EIO when there is no system code. It happens
  // before anything is added, so install() has nothing to undo.
  if (!written) throw NetlinkError("cannot write " + path + ": " + written.error().text(), written.error().osCode().value_or(EIO));
}

// Goes backwards, rules before routes, so lookups stop reaching the table before it is emptied. A
// failed deletion is passed over so that the others are still tried.
int removePlan(Netlink& nl, const RoutePlan& plan) {
  int removed = 0;
  for (auto it = plan.rules.rbegin(); it != plan.rules.rend(); ++it) {
    try {
      removed += nl.deleteRule(*it);
    } catch (const NetlinkError&) {
    }
  }
  for (auto it = plan.routes.rbegin(); it != plan.routes.rend(); ++it) {
    try {
      removed += nl.deleteRoute(*it);
    } catch (const NetlinkError&) {
      // A device route goes with its device.
    }
  }
  return removed;
}

}  // namespace

void AutoRoute::install(const RoutePlan& plan) {
  // Clears an earlier plan first, while the netlink socket that installed it is still open.
  remove();
  _netlink = std::make_unique<Netlink>();
  Netlink& nl = *_netlink;
  // Recorded before anything is added: a crash part-way leaves nothing unrecorded.
  writeState(_stateFile, plan);
  // Holds only what was really added, so undoing a failed install does not delete a route or rule
  // that someone else already had.
  RoutePlan done;
  try {
    for (const auto& r : plan.routes) {
      nl.addRoute(r);
      done.routes.push_back(r);
    }
    // Rules come last: once they exist traffic enters the table, and its routes have to be there
    // by then.
    for (const auto& r : plan.rules) {
      nl.addRule(r);
      done.rules.push_back(r);
    }
  } catch (const NetlinkError&) {
    removePlan(nl, done);
    if (!_stateFile.empty()) ::unlink(_stateFile.c_str());
    throw;
  }
  // Set only after complete success, so installed() stays false after a failed install.
  _plan = std::move(done);
}

void AutoRoute::remove() {
  // Makes repeated calls harmless, including the one from the destructor.
  if (!installed() || !_netlink) return;
  removePlan(*_netlink, _plan);
  _plan = {};
  // The record goes only after the removal, so a crash in between still leaves it for
  // removeLeftovers.
  if (!_stateFile.empty()) ::unlink(_stateFile.c_str());
}

int removeLeftovers(const std::string& stateFile) {
  struct stat st{};
  // Only a plain file of the folder's own: a link could name any file.
  if (::lstat(stateFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  std::ifstream in(stateFile);
  if (!in) return 0;
  const Json json = Json::parse(in, nullptr, false);
  // If netlink cannot be opened this throws before the file is deleted, and a later run can try
  // again.
  Netlink nl;
  const int removed = removePlan(nl, planFromJson(json));
  ::unlink(stateFile.c_str());
  return removed;
}

int removeLeftoversIn(const std::string& stateDir, uid_t owner) {
  int removed = 0;
  if (!trustedStateDir(stateDir, owner, false)) return 0;
  std::error_code ec;
  // A folder that cannot be opened sets the error code and gives an empty iteration, not an
  // exception.
  for (const auto& entry : std::filesystem::directory_iterator(stateDir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("tun-routes-", 0) == 0 && name.size() > 5 && name.substr(name.size() - 5) == ".json")
      removed += removeLeftovers(entry.path().string());
  }
  return removed;
}

std::string stateDirFor(uid_t uid) {
  if (uid == 0) return "/run/HarbexCore";
  const std::string runtime = "/run/user/" + std::to_string(uid);
  struct stat st{};
  // The runtime folder must also belong to this user; one that exists but is someone else's leads
  // to the /tmp path.
  if (::stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid) return runtime + "/HarbexCore";
  return "/tmp/HarbexCore-" + std::to_string(uid);
}

bool trustedStateDir(const std::string& dir, uid_t owner, bool make) {
  // The result is not needed: the folder may exist already, and the checks below decide either
  // way.
  if (make) ::mkdir(dir.c_str(), 0700);
  struct stat st{};
  // lstat does not follow links, so a symbolic link to a folder is refused.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // 022 covers the write bits of group and others: mode 0755 passes, 0775 does not.
  return (st.st_uid == owner || st.st_uid == 0) && (st.st_mode & 022) == 0;
}

}  // namespace ovplat::core::tun
