#pragma once

// A proxy group's keys beyond its written members: where further members come from (every
// proxy, every provider, name filters, proxy kinds left out), what it does when none is left,
// and how its health checks and choices behave.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/lib/route/pattern.h"

namespace YAML {
class Node;
}

namespace ovplat::core {

struct Config;
struct GroupDef;
struct ProxyDef;

// A name filter: patterns apart at each backtick ("^HK`^JP"); a name matches when any part
// matches. An empty text (or only backticks) has no part and matches every name.
class NameFilter {
public:
  NameFilter() = default;
  // Throws std::invalid_argument saying why a part does not compile (naming it among several).
  static NameFilter compile(std::string_view text);
  // Why `text` cannot be compiled; empty when it can.
  static std::string error(std::string_view text);
  bool empty() const { return _parts.empty(); }
  bool matchesAny(std::string_view name) const;

private:
  std::vector<Pattern> _parts;
};

// HTTP statuses a health check takes as an answer: "200/204/300-399"; "*" or none: every status.
struct StatusSet {
  std::vector<std::pair<int, int>> ranges;  // inclusive; empty: every status
  bool accepts(int status) const;
};
// Throws std::invalid_argument saying what is wrong.
StatusSet parseStatusSet(std::string_view text);

struct GroupOptions {
  std::string filter, excludeFilter;    // as written, backtick-separated patterns
  std::vector<std::string> excludeTypes;  // "exclude-type": kinds apart at "|", lower case
  bool includeAllProxies = false;         // every proxy of the "proxies" section
  bool includeAllProviders = false;       // every proxy provider's proxies
  bool usesProviders = false;             // the group has a "use" list
  std::string defaultSelected;            // select: the member taken until one is chosen
  bool lazy = false;                      // no health check before the group first carries a connection
  int64_t maxFailedTimes = 1;             // failed checks in a row before a member counts as down
  std::string expectedStatusText;
  StatusSet expectedStatus;
  std::string hashKey;                    // load-balance: "destination" (the default), "source", "source-destination"
  bool disableUdp = false;                // datagrams routed through the group are dropped
  std::string emptyFallback;              // the member when none is left; REJECT when empty
};

// Reads the keys above from a group mapping into `group` (its name and type already read);
// keys that do not apply to its type are named in `warnings`. Throws ConfigError.
void readGroupOptions(const YAML::Node& node, GroupDef& group, std::vector<std::string>& warnings);
// Whether members can come from elsewhere than the written "proxies".
bool gathersMembers(const GroupDef& group);
// After every group is read: "empty-fallback" names a proxy, a group or a built-in outbound.
void checkGroupOptions(const Config& config);

// Where members beyond the written ones come from.
struct ProviderMembers {
  std::string provider;
  std::vector<std::string> names;  // in the provider's order
};
struct MemberSources {
  std::vector<std::string> ownProxies;      // the "proxies" section's, in order
  std::vector<ProviderMembers> providers;   // every proxy provider's, in the providers' order
  std::unordered_map<std::string, std::string> typeOf;  // every proxy's kind by name
};

// Adds to `group` the proxies of "include-all-proxies", then those of the providers it "use"s
// (`use`, in that order), then those of every other provider with "include-all-providers".
// The filters and kinds apply to these, never to the written members; a group with a filter
// and no other source takes from every proxy of the "proxies" section. No name is added twice.
// When nothing is left: "empty-fallback", else REJECT. A "default-selected" that is no member
// is named in `warnings` and cleared.
void gatherMembers(GroupDef& group, const std::vector<std::string>& use, const MemberSources& sources,
                   std::vector<std::string>& warnings);

}  // namespace ovplat::core
