#pragma once

// Where a connection goes: the mode, the rules and the groups' selections turned into one
// upstream (or DIRECT, or a refusal) with the chain that chose it.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/lib/config.h"
#include "platform/core/lib/methods.h"
#include "platform/core/lib/rules.h"

namespace ovplat::core {

struct Route {
  const ProxyDef* proxy = nullptr;  // null: DIRECT, or a refusal when `reject`
  bool reject = false;
  std::vector<std::string> chains;  // the outbound first, then the groups that chose it
  std::string rule, rulePayload;    // empty when no rule matched
  std::optional<size_t> ruleIndex;
};

class Router {
public:
  Router();
  // Takes a new configuration; selections that still name a member of their group are kept.
  void apply(std::shared_ptr<const Config> config);
  const Config& config() const { return *_config; }

  Route route(const MatchInput& input) const;
  // Where a named proxy or group leads now, as if a rule had chosen it.
  Route routeTo(const std::string& name) const;

  // The member a group uses now.
  std::string selected(const std::string& group) const;
  // Chooses `proxy` in select group `group`: true when that changed the choice. A refusal
  // leaves the reason in `message`, which stays empty otherwise.
  bool select(const std::string& group, const std::string& proxy, std::string& message);
  void setSelections(const std::map<std::string, std::string>& selections);

  Json proxies() const;  // {"proxies": {name: …}, "all": [names]}
  Json rules() const;    // {"rules": [{"type", "payload", "proxy"}]}
  // A proxy's or group's settings as configured; null when there is none of that name.
  Json definition(const std::string& name) const;

private:
  std::vector<std::string> globalMembers() const;
  const std::vector<std::string>* members(const std::string& group) const;

  std::shared_ptr<const Config> _config;
  RuleMatcher _matcher;
  std::map<std::string, std::string> _selections;
};

}  // namespace ovplat::core
