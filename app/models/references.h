#pragma once

// Where proxies, groups, rule providers and profiles are named inside other records (group
// members, rule payloads, DNS servers and policies, sniffer lists, the NTP dialer, provider
// options, the user's picks): which names a record uses, and the record with names replaced.
//
// A rename map goes from old to new name; names that are not keys stay. Names compare exactly.
// Nothing here fails on a malformed text: it yields no names and is returned unchanged.

#include <QList>
#include <QString>
#include <optional>

#include "app/common/ordered_map.h"
#include "app/models/profile.h"
#include "app/models/profile_overrides.h"
#include "app/models/proxy_group.h"
#include "app/models/rule.h"

namespace ov {

using RenameMap = OrderedMap<QString, QString>;

struct RuleReferences {
  // The provider of a RULE-SET rule; the "RULE-SET,<name>" parts nested in the payload of AND,
  // OR, NOT and SUB-RULE rules, in order, repeats kept.
  static QList<QString> ruleSets(const Rule& rule);
  static Rule renamedRuleSets(const Rule& rule, const RenameMap& map);
};

struct ProfileOverridesReferences {
  // Rule sets named by the overridden DNS policies' keys, fake-IP filter and sniffer lists.
  static OrderedSet<QString> ruleSets(const ProfileOverrides& overrides);
  // Proxies named by the overridden DNS server lists and policies.
  static OrderedSet<QString> dnsProxies(const ProfileOverrides& overrides);
  // The overridden NTP dialer, when one is set.
  static std::optional<QString> ntpProxy(const ProfileOverrides& overrides);

  // These rename every section, overridden or not.
  static ProfileOverrides renamedRuleSets(const ProfileOverrides& overrides, const RenameMap& map);
  static ProfileOverrides renamedProxies(const ProfileOverrides& overrides, const RenameMap& map);
  static ProfileOverrides renamedProxyProviders(const ProfileOverrides& overrides, const RenameMap& map);
};

struct ProfileReferences {
  // The picks after a rename of groups (`groupsRenamed`) or of proxies. A pick follows a rename
  // only when its group listed the old name before the rename (`membersBefore`, by old group
  // name); group names in the picks, the current group and the unfolded set follow only a
  // rename of groups.
  static Profile renamedPicks(const Profile& profile, const RenameMap& map, bool groupsRenamed,
                              const OrderedMap<QString, QList<QString>>& membersBefore);
};

struct ProxyGroupReferences {
  // Members, the default pick and the empty fallback; the group's own name and "use" stay.
  static ProxyGroup renamedProxies(const ProxyGroup& group, const RenameMap& map);
};

// The proxies a DNS server names: the host of a "ts://", "tailscale://", "et://" or
// "easytier://" address, then the last parameter without "=" after "#", each percent-decoded.
QList<QString> dnsServerProxies(const QString& server);
// The server with its proxy names renamed. A new host is percent-encoded (every ASCII character
// but letters, digits and "-._~"); a new parameter has "%", space, ",", ";", "&", "=" and "#"
// percent-encoded, so a name never splits or corrupts the address.
QString renamedDnsServer(const QString& server, const RenameMap& map);

// The members of `names`, in their order, that groups (members and default picks, not empty
// fallbacks), rule targets, dialer targets or the overrides' DNS and NTP settings use.
OrderedSet<QString> proxyNamesInUse(const OrderedSet<QString>& names, const QList<QString>& dialerTargets,
                                    const QList<ProxyGroup>& groups, const ProfileOverrides& overrides,
                                    const QList<QString>& ruleTargets);

}  // namespace ov
