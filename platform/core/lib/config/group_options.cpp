/*
 * Reads a proxy group's options from YAML, checks them, and later fills the group's member list
 * from the configuration's own proxies and those of the providers. readGroupOptions comes first
 * and keeps the filters as text and the excluded kinds in lower case. checkGroupOptions looks
 * names up among the proxies and groups, so it needs those read already. gatherMembers then
 * compiles the filters for itself and appends to the written members. Name filters and status sets
 * share one convention: an empty one accepts everything.
 */
#include "platform/core/lib/config/group_options.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <charconv>
#include <set>
#include <stdexcept>
#include <unordered_set>

#include "platform/core/lib/ascii_text.h"
#include "platform/core/lib/config/config.h"
#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/proxy_check.h"
#include "platform/core/lib/config/yaml_read.h"

namespace ovplat::core {

namespace {

using yaml_read::at;
using yaml_read::scalar;

// Empty pieces are dropped, so "a||b" gives "a" and "b", and a text of separators alone gives
// nothing. The pieces are views into the text, which has to outlive them.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t from = 0;
  while (from <= text.size()) {
    // find answers npos when no separator is left. Clamped to the size, the last piece ends with
    // the text, and from then becomes size + 1, which ends the loop.
    const size_t end = std::min(text.find(separator, from), text.size());
    if (end > from) parts.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return parts;
}

// The kind names a proxy answers to in "exclude-type": its configuration kind, and the other
// name its kind takes there (kind.h).
bool kindMatches(const std::string& type, const std::vector<std::string>& excluded) {
  // Only the type is lowered here: the excluded names must come in lower case already, as
  // readGroupOptions stores them.
  const std::string lower = lowerCopy(type);
  const UpstreamKind* kind = findKind(lower);
  for (const auto& name : excluded)
    if (name == lower || (kind && !kind->excludeName.empty() && name == kind->excludeName)) return true;
  return false;
}

}  // namespace

NameFilter NameFilter::compile(std::string_view text) {
  NameFilter f;
  const std::vector<std::string_view> parts = splitAt(text, '`');
  for (const std::string_view part : parts) {
    try {
      f._parts.push_back(Pattern::compile(part));
    } catch (const std::invalid_argument& e) {
      // Of several parts, the one at fault is named.
      if (parts.size() == 1) throw;
      throw std::invalid_argument("\"" + std::string(part) + "\": " + e.what());
    }
  }
  return f;
}

std::string NameFilter::error(std::string_view text) {
  try {
    compile(text);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return {};
}

bool NameFilter::matchesAny(std::string_view name) const {
  // No part means no restriction. For an exclusion that would be the reverse of what is wanted, so
  // such a caller has to test for an empty filter before asking.
  if (_parts.empty()) return true;
  return std::any_of(_parts.begin(), _parts.end(), [&](const Pattern& p) { return p.search(name); });
}

bool StatusSet::accepts(int status) const {
  if (ranges.empty()) return true;
  return std::any_of(ranges.begin(), ranges.end(), [&](const auto& r) { return status >= r.first && status <= r.second; });
}

// "200/300-399" becomes the ranges 200-200 and 300-399. An empty text and "*" return no range at
// all, which accepts() takes as every status.
StatusSet parseStatusSet(std::string_view text) {
  StatusSet set;
  const std::string trimmed = std::string(trimWhitespace(text));
  if (trimmed.empty() || trimmed == "*") return set;
  auto number = [&](std::string_view part) {
    int value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // The number must fill the whole part: "2xx" stops at the x, and "200-" leaves an empty upper
    // bound, so both are refused. from_chars reports a value too large for int through ec.
    if (ec != std::errc() || end != part.data() + part.size() || value < 100 || value > 599)
      throw std::invalid_argument("\"" + std::string(part) + "\" is not an HTTP status from 100 to 599");
    return value;
  };
  for (const std::string_view part : splitAt(trimmed, '/')) {
    const size_t dash = part.find('-');
    const int low = number(trimWhitespace(part.substr(0, dash)));
    const int high = dash == std::string_view::npos ? low : number(trimWhitespace(part.substr(dash + 1)));
    if (high < low) throw std::invalid_argument("\"" + std::string(part) + "\" ends before it starts");
    set.ranges.emplace_back(low, high);
  }
  // A text such as "/" yields no piece. Returned as it is, the empty set would accept every
  // status, so it is refused.
  if (set.ranges.empty()) throw std::invalid_argument("no status is given");
  return set;
}

void readGroupOptions(const YAML::Node& node, GroupDef& g, std::vector<std::string>& warnings) {
  GroupOptions& o = g.options;
  const std::string who = "group \"" + g.name + "\": ";
  // A missing or null key leaves the field at its default.
  auto text = [&](const char* key, std::string& into) {
    if (const YAML::Node v = node[key]; v && !v.IsNull()) into = scalar<std::string>(v, std::string("group ") + key);
  };
  auto flag = [&](const char* key, bool& into) {
    if (const YAML::Node v = node[key]; v && !v.IsNull()) into = scalar<bool>(v, std::string("group ") + key);
  };
  // A key of another group type changes nothing here: named, as the type may be a slip.
  auto onlyFor = [&](const char* key, bool applies, const char* types) {
    if (node[key] && !node[key].IsNull() && !applies) warnings.push_back(who + key + " is left out: it applies to " + types + " groups only");
  };
  text("filter", o.filter);
  text("exclude-filter", o.excludeFilter);
  // Both patterns are tried at reading, so that a bad one is reported with its place in the YAML;
  // gatherMembers compiles them again without handling a failure.
  for (const auto& [key, value] : {std::pair<const char*, const std::string*>{"filter", &o.filter}, {"exclude-filter", &o.excludeFilter}})
    if (std::string why = compileFilter(*value); !why.empty()) throw ConfigError(who + key + ": " + why + at(node[key]));
  std::string types;
  text("exclude-type", types);
  for (const std::string_view t : splitAt(types, '|'))
    if (std::string kind = lowerCopy(std::string(trimWhitespace(t))); !kind.empty()) o.excludeTypes.push_back(std::move(kind));
  bool all = false;
  flag("include-all", all);
  flag("include-all-proxies", o.includeAllProxies);
  flag("include-all-providers", o.includeAllProviders);
  // include-all can only add: with it true, "include-all-proxies: false" has no effect.
  if (all) o.includeAllProxies = o.includeAllProviders = true;
  // Only the presence of the key is noted here; the provider names reach gatherMembers through its
  // own argument.
  o.usesProviders = bool(node["use"]);
  text("default-selected", o.defaultSelected);
  onlyFor("default-selected", g.type == "select", "select");
  // Cleared as well as warned about, so that gatherMembers does not look for it among the members.
  if (g.type != "select") o.defaultSelected.clear();
  flag("lazy", o.lazy);
  if (const YAML::Node v = node["max-failed-times"]; v && !v.IsNull()) {
    o.maxFailedTimes = scalar<int64_t>(v, "group max-failed-times");
    if (o.maxFailedTimes < 1 || o.maxFailedTimes > 1000) throw ConfigError(who + "max-failed-times must be 1 to 1000" + at(v));
  }
  text("expected-status", o.expectedStatusText);
  try {
    o.expectedStatus = parseStatusSet(o.expectedStatusText);
  } catch (const std::invalid_argument& e) {
    throw ConfigError(who + "expected-status " + e.what() + at(node["expected-status"]));
  }
  text("hash-key", o.hashKey);
  if (!o.hashKey.empty() && o.hashKey != "destination" && o.hashKey != "source" && o.hashKey != "source-destination")
    throw ConfigError(who + "hash-key \"" + o.hashKey + "\" is not destination, source or source-destination" + at(node["hash-key"]));
  onlyFor("hash-key", g.type == "load-balance" && g.strategy != "round-robin", "load-balance (not round-robin)");
  flag("disable-udp", o.disableUdp);
  text("empty-fallback", o.emptyFallback);
  // Health checks run for the groups that choose for themselves.
  const bool checked = g.type == "url-test" || g.type == "fallback" || g.type == "load-balance";
  onlyFor("lazy", checked, "url-test, fallback and load-balance");
  onlyFor("max-failed-times", checked, "url-test, fallback and load-balance");
  onlyFor("expected-status", checked, "url-test, fallback and load-balance");
}

bool gathersMembers(const GroupDef& g) {
  // A filter alone counts, because gatherMembers then draws on the configuration's own proxies
  // when the group has no written member.
  return g.options.includeAllProxies || g.options.includeAllProviders || g.options.usesProviders || !g.options.filter.empty();
}

void checkGroupOptions(const Config& c) {
  static const std::set<std::string> builtIn = {"DIRECT", "REJECT", "REJECT-DROP"};
  for (const auto& g : c.groups) {
    const std::string& to = g.options.emptyFallback;
    // Another group may stand in as the fallback, but not the group itself, which would then be
    // its own only member.
    if (to.empty() || builtIn.count(to) || c.proxy(to) || (c.group(to) && to != g.name)) continue;
    throw ConfigError("group \"" + g.name + "\": empty-fallback names unknown proxy \"" + to + "\"");
  }
}

void gatherMembers(GroupDef& g, const std::vector<std::string>& use, const MemberSources& sources, std::vector<std::string>& warnings) {
  const GroupOptions& o = g.options;
  const NameFilter keep = NameFilter::compile(o.filter), drop = NameFilter::compile(o.excludeFilter);
  const bool dropsNone = o.excludeFilter.empty();
  // Starting from the written members keeps them in front and stops a gathered name from repeating
  // one of them.
  std::unordered_set<std::string> present(g.proxies.begin(), g.proxies.end());
  auto add = [&](const std::string& name) {
    if (name == g.name || !keep.matchesAny(name) || (!dropsNone && drop.matchesAny(name))) return;
    if (!o.excludeTypes.empty()) {
      // A name with no recorded kind cannot be matched against the excluded kinds and is kept.
      const auto it = sources.typeOf.find(name);
      if (it != sources.typeOf.end() && kindMatches(it->second, o.excludeTypes)) return;
    }
    if (present.insert(name).second) g.proxies.push_back(name);
  };
  // Worked out before anything is added, since it depends on the written list being empty.
  const bool filterAlone = !o.filter.empty() && !o.includeAllProxies && !o.includeAllProviders && !o.usesProviders && g.proxies.empty();
  if (o.includeAllProxies || filterAlone)
    for (const auto& name : sources.ownProxies) add(name);
  // Providers already drawn from: one listed twice in "use", or listed there and met again under
  // include-all-providers, is walked once.
  std::unordered_set<std::string> taken;
  for (const auto& provider : use)
    for (const auto& p : sources.providers)
      if (p.provider == provider && taken.insert(provider).second)
        for (const auto& name : p.names) add(name);
  if (o.includeAllProviders)
    for (const auto& p : sources.providers)
      if (taken.insert(p.provider).second)
        for (const auto& name : p.names) add(name);
  // A group left with nothing refuses its connections rather than failing open.
  if (g.proxies.empty()) g.proxies.push_back(o.emptyFallback.empty() ? "REJECT" : o.emptyFallback);
  // Checked last, when the list is final and the fallback, if one was needed, is in it.
  if (!o.defaultSelected.empty() && std::find(g.proxies.begin(), g.proxies.end(), o.defaultSelected) == g.proxies.end()) {
    warnings.push_back("group \"" + g.name + "\": default-selected \"" + o.defaultSelected + "\" is not a member; the first member is taken");
    g.options.defaultSelected.clear();
  }
}

}  // namespace ovplat::core
