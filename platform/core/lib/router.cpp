/*
 * Turns a connection into a Route: the mode or the first matching rule gives a name, and routeTo
 * follows it through the groups' current selections down to a proxy, DIRECT or a refusal. The
 * shared state is the configuration, the matcher built from its rules, and the map of selections.
 * apply replaces the first two together, because the matcher answers with indexes into that
 * configuration's rules. select and setSelections change the map, which selected reads for routeTo
 * and proxies. The class takes no lock itself, so apply and select must not overlap with other
 * calls.
 */
#include "platform/core/lib/router.h"

#include <algorithm>

namespace ovplat::core {

namespace {

// A built-in group: its members are computed from the configuration, and it takes selections as a
// "select" group does.
const char* const kGlobal = "GLOBAL";

std::string proxyTypeName(const std::string& type) {
  if (type == "socks5") return "Socks5";
  if (type == "http") return "Http";
  if (type == "ss") return "Shadowsocks";
  if (type == "trojan") return "Trojan";
  return type;
}

std::string groupTypeName(const std::string& type) {
  if (type == "select") return "Selector";
  if (type == "url-test") return "URLTest";
  if (type == "fallback") return "Fallback";
  if (type == "load-balance") return "LoadBalance";
  if (type == "relay") return "Relay";
  return type;
}

}  // namespace

// Starts with a default configuration so that `_config` can be dereferenced before the first
// apply.
Router::Router() : _config(std::make_shared<Config>()) {}

// `config` must not be null, since its rules are read at once. It is stored before the pruning
// loop because members() looks groups up in `_config`, and the selections have to be checked
// against the new groups.
void Router::apply(std::shared_ptr<const Config> config) {
  _config = std::move(config);
  _matcher = RuleMatcher(_config->rules);
  for (auto it = _selections.begin(); it != _selections.end();) {
    const auto* list = members(it->first);
    // Drops a selection whose group is gone or no longer lists the chosen member; selected() then
    // falls back to its default. erase returns the next iterator, so only the other branch
    // advances.
    if (!list || std::find(list->begin(), list->end(), it->second) == list->end()) it = _selections.erase(it);
    else ++it;
  }
}

std::vector<std::string> Router::globalMembers() const {
  std::vector<std::string> all = {"DIRECT", "REJECT"};
  for (const auto& p : _config->proxies) all.push_back(p.name);
  for (const auto& g : _config->groups) all.push_back(g.name);
  return all;
}

const std::vector<std::string>* Router::members(const std::string& group) const {
  // GLOBAL has no stored list to point to, so the computed one is kept per thread. The returned
  // pointer's contents are replaced by the next members("GLOBAL") call on the same thread, so use
  // it straight away.
  static thread_local std::vector<std::string> global;
  if (group == kGlobal) {
    global = globalMembers();
    return &global;
  }
  const GroupDef* g = _config->group(group);
  return g ? &g->proxies : nullptr;
}

std::string Router::selected(const std::string& group) const {
  if (auto it = _selections.find(group); it != _selections.end()) return it->second;
  if (group == kGlobal) return "DIRECT";
  const GroupDef* g = _config->group(group);
  // Without a stored selection the first configured member stands in, whatever the group's type.
  // An unknown or empty group gives "DIRECT".
  return g && !g->proxies.empty() ? g->proxies.front() : "DIRECT";
}

bool Router::select(const std::string& group, const std::string& proxy, std::string& message) {
  const GroupDef* g = _config->group(group);
  if (group != kGlobal && !g) {
    message = "no group named \"" + group + "\"";
    return false;
  }
  if (g && g->type != "select") {
    message = "group \"" + group + "\" chooses its proxy itself";
    return false;
  }
  const auto* list = members(group);
  if (std::find(list->begin(), list->end(), proxy) == list->end()) {
    message = "group \"" + group + "\" has no member \"" + proxy + "\"";
    return false;
  }
  // Compared before the store, and against the effective choice: picking the member that was
  // already the default returns false but still records it. An empty `message` tells that false
  // from a refusal.
  const bool changed = selected(group) != proxy;
  _selections[group] = proxy;
  message.clear();
  return changed;
}

void Router::setSelections(const std::map<std::string, std::string>& selections) {
  for (const auto& [group, proxy] : selections) {
    std::string ignored;
    // Refused entries are skipped and their reasons dropped, so one stale pair does not stop the
    // rest.
    select(group, proxy, ignored);
  }
}

Route Router::route(const MatchInput& input) const {
  Route r;
  std::string name;
  if (_config->mode == "direct") {
    name = "DIRECT";
  } else if (_config->mode == "global") {
    name = kGlobal;
  } else if (const auto index = _matcher.match(input)) {
    const Rule& rule = _config->rules[*index];
    name = rule.target;
    r.rule = rule.type;
    r.rulePayload = rule.payload;
    r.ruleIndex = *index;
  } else {
    name = "DIRECT";
  }
  // routeTo returns a fresh Route without rule details, so those gathered above are moved into it.
  // They stay empty in direct and global mode and when no rule matched.
  Route walked = routeTo(name);
  walked.rule = std::move(r.rule);
  walked.rulePayload = std::move(r.rulePayload);
  walked.ruleIndex = r.ruleIndex;
  return walked;
}

Route Router::routeTo(const std::string& start) const {
  std::string name = start;
  Route r;
  // Walk down through the groups; a group never holds itself, but a loop among groups ends
  // after as many steps as there are groups.
  std::vector<std::string> outward;
  // Allows groups + 2 passes. With 3 groups the longest chain without a loop is GLOBAL, the three
  // groups and then the final name, which breaks out on the fifth pass.
  for (size_t depth = 0; depth <= _config->groups.size() + 1; ++depth) {
    if (name != kGlobal && !_config->group(name)) break;
    outward.push_back(name);
    name = selected(name);
  }
  r.chains.push_back(name);
  // Groups were collected from the outside in, so they are appended in reverse: "Auto" choosing
  // "hk1" gives chains ["hk1", "Auto"].
  for (auto it = outward.rbegin(); it != outward.rend(); ++it) r.chains.push_back(*it);
  if (name == "REJECT" || name == "REJECT-DROP") r.reject = true;
  else if (name != "DIRECT") r.proxy = _config->proxy(name);
  // Also refuses a name that is neither a proxy nor a group, rather than letting it pass as a
  // direct connection.
  if (!r.reject && name != "DIRECT" && !r.proxy) r.reject = true;  // a loop among groups
  return r;
}

Json Router::proxies() const {
  Json map = Json::object();
  Json all = Json::array();
  auto plain = [&](const std::string& name, const std::string& type) {
    map[name] = {{"name", name}, {"type", type}, {"udp", false}, {"history", Json::array()}};
    all.push_back(name);
  };
  plain("DIRECT", "Direct");
  plain("REJECT", "Reject");
  plain("REJECT-DROP", "RejectDrop");
  for (const auto& p : _config->proxies) plain(p.name, proxyTypeName(p.type));
  auto group = [&](const std::string& name, const std::string& type, const std::vector<std::string>& list) {
    map[name] = {{"name", name}, {"type", type}, {"now", selected(name)}, {"all", list},
                 {"udp", false}, {"history", Json::array()}};
    all.push_back(name);
  };
  for (const auto& g : _config->groups) group(g.name, groupTypeName(g.type), g.proxies);
  group(kGlobal, "Selector", globalMembers());
  // "all" lists the names in the order they were added: built-ins, proxies, groups, then GLOBAL.
  return {{"proxies", std::move(map)}, {"all", std::move(all)}};
}

Json Router::definition(const std::string& name) const {
  // Proxies are looked up first, so a proxy hides a group of the same name.
  if (const ProxyDef* p = _config->proxy(name)) {
    Json j = {{"name", p->name}, {"type", p->type}, {"server", p->server}, {"port", p->port}};
    if (!p->username.empty()) j["username"] = p->username;
    if (!p->password.empty()) j["password"] = p->password;
    return j;
  }
  if (const GroupDef* g = _config->group(name)) return {{"name", g->name}, {"type", g->type}, {"proxies", g->proxies}};
  return nullptr;
}

Json Router::rules() const {
  Json list = Json::array();
  for (const auto& r : _config->rules) list.push_back({{"type", r.type}, {"payload", r.payload}, {"proxy", r.target}});
  return {{"rules", std::move(list)}};
}

}  // namespace ovplat::core
