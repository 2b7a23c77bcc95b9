#pragma once

// Where a connection goes: the mode, the rules and the groups' selections turned into one
// upstream (or DIRECT, or a refusal) with the chain that chose it.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/lib/config/config.h"
#include "platform/core/lib/control/methods.h"
#include "platform/core/lib/route/rules.h"

namespace ovplat::core {

struct Route {
  const ProxyDef* proxy = nullptr;  // null: DIRECT, or a refusal when `reject`
  bool reject = false;
  std::vector<const ProxyDef*> via;  // the hops before `proxy` (relay groups, dialer-proxy), the first first
  std::vector<std::string> chains;  // the outbound first (each hop of a chain, the last first), then the groups that chose it
  std::string rule, rulePayload;    // empty when no rule matched
  std::optional<size_t> ruleIndex;
  std::string udpDisabledBy;  // the first group on the way with "disable-udp"
};

// Copies of a route's hops, the first first and its proxy last; none for DIRECT or a refusal.
// Copies, so a new configuration may replace the one the route points into while they dial.
std::vector<ProxyDef> hopsOf(const Route& route);

class Router {
public:
  struct DelayRecord {
    std::array<char, 24> time;  // ISO-8601 to the millisecond, UTC: "2026-01-02T03:04:05.678Z"
    std::optional<int64_t> delay;
    std::string_view timeText() const { return {time.data(), time.size()}; }
  };
  // Up to ten records, the oldest first; never changed once another holds it.
  using History = std::shared_ptr<const std::vector<DelayRecord>>;
  // What proxy.list writes, taken on the loop so it can be written on another thread: the
  // configuration and, as they stand now, the choices and histories that change.
  struct ProxiesSnapshot {
    std::shared_ptr<const Config> config;
    std::vector<std::string> now;  // each group's choice in the configuration's order, GLOBAL's last
    std::vector<History> histories;  // DIRECT, REJECT, REJECT-DROP, the proxies, the groups, GLOBAL; null: none
    void write(std::string& out) const;
  };

  Router();
  // Takes a new configuration; selections that still name a member of their group are kept.
  void apply(std::shared_ptr<const Config> config);
  // The same with the matcher of `config->rules` built beforehand (away from the event loop).
  void apply(std::shared_ptr<const Config> config, RuleMatcher matcher);
  // The configuration in force, to be kept alive or let go elsewhere.
  std::shared_ptr<const Config> configHandle() const { return _config; }
  const Config& config() const { return *_config; }

  // `wantsIp`: see RuleMatcher::match.
  Route route(const MatchInput& input, bool* wantsIp = nullptr) const;
  // Where a named proxy or group leads now, as if a rule had chosen it; load-balance groups
  // spread by `input` when there is one.
  Route routeTo(const std::string& name, const MatchInput* input = nullptr) const;

  // The member a group uses now (for a load-balance group: the first live one).
  std::string selected(const std::string& group) const;

  // A delay test's outcome on `url` for a proxy or group (none: it failed, for want of time when
  // `timedOut`; `error` says why); the url-test and fallback groups that hold it choose again
  // from it (no other group is looked at).
  void recordDelay(const std::string& name, std::optional<int64_t> delay, const std::string& url = "", bool timedOut = false,
                   const std::string& error = "");
  // Untested: none; a failed last test: a none inside.
  std::optional<std::optional<int64_t>> lastDelay(const std::string& name) const;
  // Chooses `proxy` in select group `group`: true when that changed the choice. A refusal
  // leaves the reason in `message`, which stays empty otherwise.
  bool select(const std::string& group, const std::string& proxy, std::string& message);
  void setSelections(const std::map<std::string, std::string>& selections);
  // Runs when a url-test or fallback group chooses another member on a delay test's outcome.
  void onChoiceChanged(std::function<void()> callback) { _onChoiceChanged = std::move(callback); }
  // Runs for every delay test's outcome recorded, whoever ran the test.
  using DelaySink =
      std::function<void(const std::string& name, const std::string& url, std::optional<int64_t> delay, bool timedOut, const std::string& error)>;
  void onDelay(DelaySink callback) { _onDelay = std::move(callback); }
  // Runs once for each "lazy" group, when a connection or test is first routed through it.
  void onFirstUse(std::function<void(const std::string& group)> callback) { _onFirstUse = std::move(callback); }

  Json proxies() const;  // {"proxies": {name: …}, "all": [names]}
  // The same record's JSON text, written straight out: no tree of a large profile's objects.
  void writeProxies(std::string& out) const { proxiesSnapshot().write(out); }
  ProxiesSnapshot proxiesSnapshot() const;
  Json rules() const;    // {"rules": [{"type", "payload", "proxy"}]}
  static Json rulesRecord(const std::vector<Rule>& rules);  // the same record of any rule list
  // A proxy's or group's settings as configured; null when there is none of that name.
  Json definition(const std::string& name) const;

private:
  std::vector<std::string> globalMembers() const;
  History historyOf(const std::string& name) const;
  // Fills _listed for the configuration in force.
  void listNames();
  const std::vector<std::string>* members(const std::string& group) const;
  // Untested counts as alive; down after `maxFailed` failed tests in a row.
  bool alive(const std::string& name, int64_t maxFailed = 1) const;
  // The delay of the last test that answered; none before one has.
  std::optional<int64_t> lastGood(const std::string& name) const;
  // Appends the hops that `name` stands for (a proxy after its dialer-proxy's hops, a relay
  // group's members in order); false for a refusal or a chain too deep.
  bool expandHops(const std::string& name, std::vector<const ProxyDef*>& hops, int depth) const;
  void chooseAutomatic();
  // What walking through `g` means: its "disable-udp" on `r`, and a lazy group's first use.
  void noteUse(const GroupDef& g, Route& r) const;
  // The choice of one url-test or fallback group; true when it changed.
  bool chooseFor(const GroupDef& group);
  std::string spread(const GroupDef& group, const MatchInput& input) const;

  std::shared_ptr<const Config> _config;
  RuleMatcher _matcher;
  std::map<std::string, std::string> _selections;
  std::unordered_map<std::string, std::string> _automatic;  // url-test and fallback groups' choices
  // The url-test and fallback groups (indexes in the configuration's list) holding each member.
  std::unordered_map<std::string, std::vector<uint32_t>> _holders;
  struct Health {
    // Changed in place while only the router holds it; copied first while a snapshot does.
    std::shared_ptr<std::vector<DelayRecord>> history;
    int64_t failedInRow = 0;
    std::optional<int64_t> lastGood;
  };
  std::unordered_map<std::string, Health> _history;  // never erased: its entries stay where they are
  // The entries of the snapshot's names in its order, so a snapshot looks none up.
  std::vector<const Health*> _listed;
  mutable std::map<std::string, size_t> _roundRobin;
  mutable std::unordered_set<std::string> _used;  // lazy groups a route went through
  std::function<void()> _onChoiceChanged;
  DelaySink _onDelay;
  std::function<void(const std::string&)> _onFirstUse;
};

}  // namespace ovplat::core
