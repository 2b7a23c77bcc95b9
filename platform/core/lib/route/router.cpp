/*
 * Turns what is known of a connection into a Route, and keeps the delay-test results that steer
 * the automatic groups. route() settles on a name from the mode or the rules, and routeTo() walks
 * that name through the groups' current choices and expands relay and dialer chains into hops.
 * Test outcomes enter through recordDelay(), which updates _history and lets the groups listed in
 * _holders choose again. apply() rebuilds what is derived from the configuration, and a Route
 * points into that configuration, so it must outlive the Route's use. There are no locks, and even
 * const calls change _roundRobin and _used, so calls on one Router must not overlap.
 */
#include "platform/core/lib/route/router.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/core/lib/json_build.h"
#include "platform/core/lib/control/tracker.h"
#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/udp_outbound.h"

namespace ovplat::core {

namespace {

const char* const kGlobal = "GLOBAL";

std::string groupTypeName(const std::string& type) {
  if (type == "select") return "Selector";
  if (type == "url-test") return "URLTest";
  if (type == "fallback") return "Fallback";
  if (type == "load-balance") return "LoadBalance";
  if (type == "relay") return "Relay";
  return type;
}

// The order matters to clients that show the list, and REJECT-DROP is not put in it, although
// listNames() and proxies() do include it.
std::vector<std::string> globalMembersOf(const Config& config) {
  std::vector<std::string> all = {"DIRECT", "REJECT"};
  all.reserve(config.proxies.size() + config.groups.size() + 2);
  for (const auto& p : config.proxies) all.push_back(p.name);
  for (const auto& g : config.groups) all.push_back(g.name);
  return all;
}

}  // namespace

// Starting from an empty configuration keeps _config non-null, and listing the names at once lets
// a snapshot be taken before the first apply().
Router::Router() : _config(std::make_shared<Config>()) { listNames(); }

// operator[] creates the missing entries, and an unordered_map keeps its elements in place when it
// rehashes, so the stored pointers stay valid as names are added. The order must match the order
// in which ProxiesSnapshot::write() consumes the histories.
void Router::listNames() {
  _listed.clear();
  _listed.reserve(_config->proxies.size() + _config->groups.size() + 4);
  for (const char* name : {"DIRECT", "REJECT", "REJECT-DROP"}) _listed.push_back(&_history[name]);
  for (const auto& p : _config->proxies) _listed.push_back(&_history[p.name]);
  for (const auto& g : _config->groups) _listed.push_back(&_history[g.name]);
  _listed.push_back(&_history[kGlobal]);
}

void Router::apply(std::shared_ptr<const Config> config) {
  // Built in a statement of its own: inside the call below, the move of `config` could come before
  // the read of its rules.
  RuleMatcher matcher(config->rules);
  apply(std::move(config), std::move(matcher));
}

void Router::apply(std::shared_ptr<const Config> config, RuleMatcher matcher) {
  // The caller tells of the new configuration itself: a re-choice here is part of it.
  auto told = std::exchange(_onChoiceChanged, nullptr);
  // Replaced before anything else, because members(), listNames() and chooseAutomatic() below all
  // read _config.
  _config = std::move(config);
  _matcher = std::move(matcher);
  // A lazy group counts as unused again under the new configuration, so its first use is reported
  // once more.
  _used.clear();
  for (auto it = _selections.begin(); it != _selections.end();) {
    const auto* list = members(it->first);
    // A null list means that the group is gone; in both cases the selection is dropped, and
    // selected() falls back to the group's own default.
    if (!list || std::find(list->begin(), list->end(), it->second) == list->end()) it = _selections.erase(it);
    else ++it;
  }
  _holders.clear();
  for (uint32_t i = 0; i < _config->groups.size(); ++i) {
    const GroupDef& g = _config->groups[i];
    if (g.type != "url-test" && g.type != "fallback") continue;
    for (const auto& m : g.proxies) {
      auto& list = _holders[m];
      // Groups are visited by rising index, so a look at the last entry is enough to skip a member
      // that one group lists twice: if group 3 names "a" two times, _holders["a"] gets a single 3.
      if (list.empty() || list.back() != i) list.push_back(i);
    }
  }
  listNames();
  chooseAutomatic();
  _onChoiceChanged = std::move(told);
}

// The record and the counters are updated first, then the sink hears of the test, and only then do
// the groups choose, so both callbacks run with the new result in place.
void Router::recordDelay(const std::string& name, std::optional<int64_t> delay, const std::string& url, bool timedOut,
                         const std::string& error) {
  Health& h = _history[name];
  // A snapshot being written holds the list: it gets a copy of its own.
  if (!h.history) h.history = std::make_shared<std::vector<DelayRecord>>();
  else if (h.history.use_count() > 1) h.history = std::make_shared<std::vector<DelayRecord>>(*h.history);
  DelayRecord record{{}, delay};
  const std::string time = nowIso8601();
  // Copies at most the 24 characters that the array holds and adds no terminator; timeText() goes
  // by the array's size.
  time.copy(record.time.data(), record.time.size());
  auto& list = *h.history;
  if (list.size() >= 10) list.erase(list.begin());
  list.push_back(record);
  // One answer clears the count, while a failure leaves lastGood as it was, so a member that comes
  // back can be compared by delay again.
  h.failedInRow = delay ? 0 : h.failedInRow + 1;
  if (delay) h.lastGood = delay;
  if (_onDelay) _onDelay(name, url, delay, timedOut, error);
  bool changed = false;
  if (const auto it = _holders.find(name); it != _holders.end())
    for (const uint32_t i : it->second) changed |= chooseFor(_config->groups[i]);
  if (changed && _onChoiceChanged) _onChoiceChanged();
}

std::optional<std::optional<int64_t>> Router::lastDelay(const std::string& name) const {
  const auto it = _history.find(name);
  if (it == _history.end() || !it->second.history || it->second.history->empty()) return std::nullopt;
  // The inner optional is wrapped as a value, so a failed last test gives a filled outer optional
  // with nothing inside and stays distinct from an untested name.
  return it->second.history->back().delay;
}

std::optional<int64_t> Router::lastGood(const std::string& name) const {
  const auto it = _history.find(name);
  return it == _history.end() ? std::nullopt : it->second.lastGood;
}

// With maxFailed 3, a name is still alive after two failures in a row and down from the third on.
bool Router::alive(const std::string& name, int64_t maxFailed) const {
  const auto it = _history.find(name);
  return it == _history.end() || it->second.failedInRow < maxFailed;
}

// Stores the choice in _automatic, where selected() reads it. The group must have at least one
// member, since front() is used as the fallback. A group's first stored choice also counts as a
// change.
bool Router::chooseFor(const GroupDef& g) {
  const int64_t maxFailed = g.options.maxFailedTimes;
  std::string pick;
  if (g.type == "fallback") {
    // The first member that is not down; the first of all when every one is.
    pick = g.proxies.front();
    for (const auto& m : g.proxies)
      if (alive(m, maxFailed)) {
        pick = m;
        break;
      }
  } else {
    std::optional<std::string> best;
    int64_t bestDelay = 0;
    for (const auto& m : g.proxies) {
      const auto good = lastGood(m);
      // The strict comparison lets the member listed earlier win a tie.
      if (good && alive(m, maxFailed) && (!best || *good < bestDelay)) {
        best = m;
        bestDelay = *good;
      }
    }
    const auto previous = _automatic.find(g.name);
    pick = previous != _automatic.end() ? previous->second : g.proxies.front();
    // The remembered choice may come from an earlier configuration in which the group had other
    // members.
    if (std::find(g.proxies.begin(), g.proxies.end(), pick) == g.proxies.end()) pick = g.proxies.front();
    if (best) {
      // The current member stays while it is within the tolerance of the fastest.
      const auto current = lastGood(pick);
      // With a tolerance of 50 and a fastest member at 100, a current member at 140 stays and one
      // at 160 is replaced. One that is down, or has not answered yet, gives way at once. Without
      // any `best` this is not reached, and the current choice stands even if it is down.
      const bool keep = current && alive(pick, maxFailed) && *current <= bestDelay + g.tolerance;
      if (!keep) pick = *best;
    }
  }
  // try_emplace copies `pick` here, so it can still be compared and moved below when the group
  // already had an entry.
  auto [it, added] = _automatic.try_emplace(g.name, pick);
  if (added) return true;
  if (it->second == pick) return false;
  it->second = std::move(pick);
  return true;
}

// Rebuilds _automatic from nothing, so choices of groups that are gone or have changed to another
// type disappear. Old choices are carried over one by one, and comparing the whole maps at the end
// yields one callback however many groups changed.
void Router::chooseAutomatic() {
  std::unordered_map<std::string, std::string> before = std::move(_automatic);
  _automatic.clear();
  for (const auto& g : _config->groups) {
    if (g.type != "fallback" && g.type != "url-test") continue;
    // The previous choice is where url-test's tolerance starts from.
    if (const auto it = before.find(g.name); it != before.end()) _automatic.emplace(g.name, it->second);
    chooseFor(g);
  }
  if (before != _automatic && _onChoiceChanged) _onChoiceChanged();
}

// Picks a member of a load-balance group for one connection. Dead members are left out first; with
// none alive it returns the first member, so the connection is still tried.
std::string Router::spread(const GroupDef& g, const MatchInput& input) const {
  std::vector<const std::string*> live;
  for (const auto& m : g.proxies)
    if (alive(m, g.options.maxFailedTimes)) live.push_back(&m);
  if (live.empty()) return g.proxies.front();
  if (g.strategy == "round-robin") {
    size_t& next = _roundRobin[g.name];
    // The counter belongs to the group's name and runs over the live members only: with three
    // alive, a count of 4 takes index 1, the second. When a member dies or returns, the same count
    // can fall on another member.
    return *live[next++ % live.size()];
  }
  // Rendezvous hashing on the key: a member that dies moves only its own share.
  const std::string destination = !input.host.empty() ? std::string(input.host) : input.ip ? input.ip->to_string() : std::string();
  const std::string source = input.srcIp ? input.srcIp->to_string() : std::string();
  const std::string& hashKey = g.options.hashKey;
  // The zero byte keeps the two parts apart, so that "ab" with "c" and "a" with "bc" give
  // different keys. If the facts a key needs are missing, it is empty or partial, and such
  // connections share one score order.
  const std::string key = hashKey == "source" ? source : hashKey == "source-destination" ? source + '\0' + destination : destination;
  const std::string* pick = nullptr;
  size_t best = 0;
  for (const auto* m : live) {
    // Each member is scored for this key and the highest score wins. With A at 10, B at 70 and C
    // at 40 the key goes to B; if B goes down it moves to C, while keys won by A or C stay put.
    // std::hash is only promised to be stable within one run of the program.
    const size_t score = std::hash<std::string>{}(key + '\0' + *m);
    if (!pick || score > best) {
      best = score;
      pick = m;
    }
  }
  return *pick;
}

std::vector<std::string> Router::globalMembers() const { return globalMembersOf(*_config); }

const std::vector<std::string>* Router::members(const std::string& group) const {
  // GLOBAL's list is computed and has no home in the configuration, so it is kept per thread: the
  // returned pointer holds until the next call for GLOBAL on the same thread. For other groups it
  // points into _config.
  static thread_local std::vector<std::string> global;
  if (group == kGlobal) {
    global = globalMembers();
    return &global;
  }
  const GroupDef* g = _config->group(group);
  return g ? &g->proxies : nullptr;
}

// The first source that has an answer decides: a stored selection, then an automatic choice, then
// the group's own default. A name that is no group gives "DIRECT", so callers that must tell the
// two apart look the group up themselves.
std::string Router::selected(const std::string& group) const {
  if (auto it = _selections.find(group); it != _selections.end()) return it->second;
  if (auto it = _automatic.find(group); it != _automatic.end()) return it->second;
  if (group == kGlobal) return "DIRECT";
  const GroupDef* g = _config->group(group);
  if (g && g->type == "load-balance")
    for (const auto& m : g->proxies)
      if (alive(m, g->options.maxFailedTimes)) return m;
  // Checked to be a member when the members were gathered.
  if (g && !g->options.defaultSelected.empty()) return g->options.defaultSelected;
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
  // `list` cannot be null here: the group is either GLOBAL or was found above.
  if (std::find(list->begin(), list->end(), proxy) == list->end()) {
    message = "group \"" + group + "\" has no member \"" + proxy + "\"";
    return false;
  }
  // Compared before storing, against the effective choice: naming the member that is already the
  // default returns false, yet it is stored and so outlasts a later change of that default.
  const bool changed = selected(group) != proxy;
  _selections[group] = proxy;
  message.clear();
  return changed;
}

// Checks against the configuration in force, so it belongs after apply(). Entries that select()
// refuses are passed over, and groups not mentioned keep their choice.
void Router::setSelections(const std::map<std::string, std::string>& selections) {
  for (const auto& [group, proxy] : selections) {
    std::string ignored;
    select(group, proxy, ignored);
  }
}

// Settles on a starting name, then leaves the groups to routeTo(). In the direct and global modes
// no rule is consulted, so the rule fields stay empty and `wantsIp` is untouched.
Route Router::route(const MatchInput& input, bool* wantsIp) const {
  Route r;
  std::string name;
  if (_config->mode == "direct") {
    name = "DIRECT";
  } else if (_config->mode == "global") {
    name = kGlobal;
  } else {
    // A rule that sends the connection to a rematch proxy sends it through the rules again,
    // now carrying that proxy's name; a name met twice is a loop, which is refused.
    MatchInput in = input;
    std::vector<std::string> rematched;
    // The outcome when no rule matches; it is set again after each rematch, so a second pass that
    // matches nothing also goes to DIRECT, while `r` keeps the rule that led to the rematch.
    name = "DIRECT";
    while (const auto index = _matcher.match(in, wantsIp)) {
      const Rule& matched = _config->rules[*index];
      const Rule& rule = ruleTaken(matched, in);
      name = rule.target;
      // Reported as written: an entry of a rule set as its RULE-SET rule, at its index in the
      // rule list.
      r.rule = matched.fromRuleSet.empty() ? rule.type : "RULE-SET";
      r.rulePayload = matched.fromRuleSet.empty() ? rule.payload : matched.fromRuleSet;
      r.ruleIndex = matched.writtenIndex.value_or(*index);
      const ProxyDef* p = _config->proxy(name);
      if (!p || p->type != "rematch") break;
      // If the rules lead to R1, then R2, then R1 again, the connection is refused with R1 as its
      // chain. Each pass either ends the loop or adds a new name, so the passes are bounded by the
      // number of rematch proxies.
      if (std::find(rematched.begin(), rematched.end(), name) != rematched.end()) {
        Route loop;
        loop.reject = true;
        loop.chains = {name};
        loop.rule = std::move(r.rule);
        loop.rulePayload = std::move(r.rulePayload);
        loop.ruleIndex = r.ruleIndex;
        return loop;
      }
      rematched.push_back(name);
      in.rematchName = rematched.back();
      name = "DIRECT";
    }
  }
  // The walk gets the caller's input, without the rematch name. routeTo() returns a fresh Route,
  // so the rule fields are moved in afterwards.
  Route walked = routeTo(name, &input);
  walked.rule = std::move(r.rule);
  walked.rulePayload = std::move(r.rulePayload);
  walked.ruleIndex = r.ruleIndex;
  return walked;
}

std::vector<ProxyDef> hopsOf(const Route& route) {
  std::vector<ProxyDef> hops;
  if (route.reject || !route.proxy) return hops;
  for (const ProxyDef* hop : route.via) hops.push_back(*hop);
  hops.push_back(*route.proxy);
  return hops;
}

// Works in three stages: follow the choices down to something that is not an ordinary group,
// expand it into hops if it is a relay or has a dialer proxy, then fill in the chain and the
// target. Whatever cannot be resolved ends as a refusal, not as DIRECT.
Route Router::routeTo(const std::string& start, const MatchInput* input) const {
  std::string name = start;
  Route r;
  // Walk down through the groups to a proxy or a relay group; a group never holds itself, but
  // a loop among groups ends after as many steps as there are groups.
  std::vector<std::string> outward;
  for (size_t depth = 0; depth <= _config->groups.size() + 1; ++depth) {
    const GroupDef* g = _config->group(name);
    if (name != kGlobal && !g) break;
    if (g && g->type == "relay") break;
    outward.push_back(name);
    // Without an input there is nothing to spread by, so a load-balance group answers with its
    // first live member and its round-robin counter does not move.
    name = g && g->type == "load-balance" && input ? spread(*g, *input) : selected(name);
  }
  // Noted from the outermost group inwards, so udpDisabledBy names the outermost one that disables
  // UDP. GLOBAL has no definition and is passed over; the line after the loop covers a relay,
  // which the walk stops at without recording.
  for (const auto& walked : outward)
    if (const GroupDef* g = _config->group(walked)) noteUse(*g, r);
  if (const GroupDef* g = _config->group(name)) noteUse(*g, r);
  std::vector<const ProxyDef*> hops;
  const GroupDef* relay = _config->group(name);
  // A proxy without a dialer, and the built-in names, skip the expansion: `hops` stays empty and
  // the end of the method deals with them.
  const bool expanded = relay || (_config->proxy(name) && !_config->proxy(name)->dialerProxy.empty())
                            ? expandHops(name, hops, 0)
                            : true;
  // If group G chose relay R with members A and B, `hops` is A, B and the chain reads B, A, R, G.
  // Below, B becomes the proxy and A the only entry of `via`.
  if (relay || hops.size() > 1) {
    for (auto it = hops.rbegin(); it != hops.rend(); ++it) r.chains.push_back((*it)->name);
    if (relay) outward.push_back(name);
  } else {
    r.chains.push_back(name);
  }
  for (auto it = outward.rbegin(); it != outward.rend(); ++it) r.chains.push_back(*it);
  // A relay whose members all lead to DIRECT has no hop at all, and is refused too.
  if (!expanded || (relay && hops.empty())) {
    r.reject = true;
    return r;
  }
  if (!hops.empty()) {
    r.proxy = hops.back();
    hops.pop_back();
    r.via = std::move(hops);
    return r;
  }
  if (name == "REJECT" || name == "REJECT-DROP") r.reject = true;
  else if (name != "DIRECT") r.proxy = _config->proxy(name);
  if (!r.reject && name != "DIRECT" && !r.proxy) r.reject = true;  // a loop among groups
  return r;
}

void Router::noteUse(const GroupDef& g, Route& r) const {
  if (g.options.disableUdp && r.udpDisabledBy.empty()) r.udpDisabledBy = g.name;
  // The insert comes before the callback test, so a group is marked as used even when no callback
  // is set, and one set later does not hear of it.
  if (g.options.lazy && _used.insert(g.name).second && _onFirstUse) _onFirstUse(g.name);
}

// Recursive, with hops appended in dialing order. On false, `hops` may hold part of a chain, so
// callers must discard the result. Groups met inside are resolved through selected(), so
// load-balance groups are not spread here, and their use is not noted.
bool Router::expandHops(const std::string& start, std::vector<const ProxyDef*>& hops, int depth) const {
  // Ends relays that contain themselves and dialer proxies that point at each other.
  if (depth > 16) return false;
  std::string name = start;
  for (size_t step = 0; step <= _config->groups.size() + 1; ++step) {
    const GroupDef* g = _config->group(name);
    if (!g || g->type == "relay") break;
    name = selected(name);
  }
  if (const GroupDef* g = _config->group(name)) {
    // Still on an ordinary group after that many steps: the choices form a loop.
    if (g->type != "relay") return false;
    for (const auto& member : g->proxies)
      if (!expandHops(member, hops, depth + 1)) return false;
    return true;
  }
  if (name == "DIRECT") return true;  // no hop
  const ProxyDef* p = _config->proxy(name);
  if (!p) return false;
  // The dialer's hops go in before the proxy, since the proxy is reached through them: P dialed
  // through D gives D, P.
  if (!p->dialerProxy.empty() && !expandHops(p->dialerProxy, hops, depth + 1)) return false;
  hops.push_back(p);
  return true;
}

Json Router::proxies() const {
  Json map = Json::object();
  Json all = Json::array();
  // Built member by member: a large profile's histories hold up to ten entries for each of
  // its proxies, and the initializer-list form copies every one of them again.
  auto history = [&](const std::string& name) {
    Json list = Json::array();
    const History records = historyOf(name);
    if (!records) return list;
    auto& entries = list.get_ref<Json::array_t&>();
    entries.reserve(records->size());
    for (const auto& r : *records) {
      Json entry = Json::object();
      auto& members = entry.get_ref<Json::object_t&>();
      // The object's storage is used directly as the vector it derives from, so members are
      // appended without a key search; the keys must therefore be distinct.
      std::vector<Json::object_t::value_type>& pairs = members;
      pairs.reserve(2);
      pairs.emplace_back("time", std::string(r.timeText()));
      pairs.emplace_back("delay", r.delay.value_or(0));  // 0: failed
      entries.push_back(std::move(entry));
    }
    return list;
  };
  // Names are unique among proxies, groups and the built-in ones: appended without a search.
  auto plain = [&](const std::string& name, const std::string& type, bool udp) {
    appendMember(map, name, {{"name", name}, {"type", type}, {"udp", udp}, {"history", history(name)}});
    all.push_back(name);
  };
  plain("DIRECT", "Direct", true);
  plain("REJECT", "Reject", false);
  plain("REJECT-DROP", "RejectDrop", false);
  for (const auto& p : _config->proxies) plain(p.name, shownKindName(p.type), carriesUdp(p));
  auto group = [&](const std::string& name, const std::string& type, const std::vector<std::string>& list, bool hidden,
                   const std::string& url, const std::string& icon) {
    Json entry{{"name", name}, {"type", type},          {"now", selected(name)}, {"all", list},
               {"udp", false}, {"history", history(name)}, {"hidden", hidden}};
    if (!url.empty()) entry["testUrl"] = url;
    if (!icon.empty()) entry["icon"] = icon;
    appendMember(map, name, std::move(entry));
    all.push_back(name);
  };
  for (const auto& g : _config->groups) group(g.name, groupTypeName(g.type), g.proxies, g.hidden, g.url, g.icon);
  // The whole list: shown in global mode only.
  group(kGlobal, "Selector", globalMembers(), true, {}, {});
  return {{"proxies", std::move(map)}, {"all", std::move(all)}};
}

// The returned pointer shares the list, and while it is held recordDelay() replaces the list
// instead of changing it.
Router::History Router::historyOf(const std::string& name) const {
  const auto it = _history.find(name);
  return it == _history.end() ? nullptr : it->second.history;
}

// Cheap on the caller's thread: the configuration and the histories are shared by pointer, and
// only the groups' choices are copied as strings. `now` and `histories` carry no names, so their
// order alone ties them to the configuration.
Router::ProxiesSnapshot Router::proxiesSnapshot() const {
  ProxiesSnapshot s;
  s.config = _config;
  s.now.reserve(_config->groups.size() + 1);
  for (const auto& g : _config->groups) s.now.push_back(selected(g.name));
  s.now.push_back(selected(kGlobal));
  s.histories.reserve(_listed.size());
  for (const Health* h : _listed) s.histories.push_back(h->history);
  return s;
}

// Reads the snapshot alone and nothing of the Router, which is why it can run while the Router
// goes on changing. The layout must be kept in step with proxies(), which builds the same record
// as a tree.
void Router::ProxiesSnapshot::write(std::string& out) const {
  JsonText json(out);
  auto next = histories.begin();
  auto history = [&] {
    json.raw("[");
    // Each call takes the next history, a null one included, so every entry must call this exactly
    // once and in the order of _listed; one call too many or too few would shift the histories of
    // all later names.
    if (const History& records = *next++) {
      bool first = true;
      for (const auto& r : *records) {
        json.raw(first ? "{" : ",{").key("time").string(r.timeText()).raw(",").key("delay").number(r.delay.value_or(0)).raw("}");
        first = false;
      }
    }
    json.raw("]");
  };
  bool firstEntry = true;
  // Leaves the entry's object open: `plain` and `group` add their own members and close it.
  auto begin = [&](const std::string& name, const std::string& type) {
    json.raw(firstEntry ? "" : ",").key(name).raw("{").key("name").string(name).raw(",").key("type").string(type);
    firstEntry = false;
  };
  auto plain = [&](const std::string& name, const std::string& type, bool udp) {
    begin(name, type);
    json.raw(",").key("udp").boolean(udp).raw(",").key("history");
    history();
    json.raw("}");
  };
  auto group = [&](const std::string& name, const std::string& type, const std::string& now, const std::vector<std::string>& list,
                   bool hidden, const std::string& url, const std::string& icon) {
    begin(name, type);
    json.raw(",").key("now").string(now).raw(",").key("all").raw("[");
    for (size_t i = 0; i < list.size(); ++i) json.raw(i ? "," : "").string(list[i]);
    json.raw("],").key("udp").boolean(false).raw(",").key("history");
    history();
    json.raw(",").key("hidden").boolean(hidden);
    if (!url.empty()) json.raw(",").key("testUrl").string(url);
    if (!icon.empty()) json.raw(",").key("icon").string(icon);
    json.raw("}");
  };
  // In the order of proxies(): the built-in ones, the proxies, the groups, then GLOBAL.
  json.raw("{").key("proxies").raw("{");
  plain("DIRECT", "Direct", true);
  plain("REJECT", "Reject", false);
  plain("REJECT-DROP", "RejectDrop", false);
  for (const auto& p : config->proxies) plain(p.name, shownKindName(p.type), carriesUdp(p));
  for (size_t i = 0; i < config->groups.size(); ++i) {
    const GroupDef& g = config->groups[i];
    group(g.name, groupTypeName(g.type), now[i], g.proxies, g.hidden, g.url, g.icon);
  }
  group(kGlobal, "Selector", now.back(), globalMembersOf(*config), true, {}, {});
  json.raw("},").key("all").raw("[").string("DIRECT").raw(",").string("REJECT").raw(",").string("REJECT-DROP");
  for (const auto& p : config->proxies) json.raw(",").string(p.name);
  for (const auto& g : config->groups) json.raw(",").string(g.name);
  json.raw(",").string(kGlobal).raw("]}");
}

// Proxies are looked up before groups. Username and password appear only when set, so their
// absence means that they are empty.
Json Router::definition(const std::string& name) const {
  if (const ProxyDef* p = _config->proxy(name)) {
    Json j = {{"name", p->name}, {"type", p->type}, {"server", p->server}, {"port", p->port}};
    if (!p->username.empty()) j["username"] = p->username;
    if (!p->password.empty()) j["password"] = p->password;
    return j;
  }
  if (const GroupDef* g = _config->group(name)) return {{"name", g->name}, {"type", g->type}, {"proxies", g->proxies}};
  return nullptr;
}

Json Router::rules() const { return rulesRecord(_config->rules); }

Json Router::rulesRecord(const std::vector<Rule>& rules) {
  Json list = Json::array();
  for (const auto& r : rules) list.push_back({{"type", r.type}, {"payload", r.payload}, {"proxy", r.target}});
  return {{"rules", std::move(list)}};
}

}  // namespace ovplat::core
