#pragma once

// The members of a proxy group (or the filters of a proxy provider's options) as one ordered
// list, and the way back into the record's fields. A group keeps its members apart: `proxies`,
// `use` (placed among the proxies by `usePosition`), the two include-all switches and the
// backtick-separated filter patterns; `memberLayout` keeps the user's interleaving of those
// runs, so that reading what was written gives the same list again.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "app/common/ordered_map.h"
#include "app/models/custom_proxy.h"
#include "app/models/proxy_group.h"
#include "app/models/proxy_provider_options.h"

namespace ov {

class AppLocalizations;
class CustomProfileData;
struct Filter;

// In this order; the order is the run order of a list and the order fields are written in.
enum class MemberKind { proxy, provider, allProxies, allProviders, filter, excludeFilter };

// "proxy", "provider", "allProxies", "allProviders", "filter", "excludeFilter": the names a
// member layout stores.
QString memberKindName(MemberKind kind);
std::optional<MemberKind> memberKindNamed(const QString& name);

// One member: the include-all kinds carry the name "*"; a filter kind one pattern part.
struct Member {
  MemberKind kind = MemberKind::proxy;
  QString name;
  bool operator==(const Member&) const = default;
};
inline size_t qHash(const Member& m, size_t seed = 0) { return qHashMulti(seed, int(m.kind), m.name); }
struct MemberHash {
  size_t operator()(const Member& m) const { return qHash(m); }
};
inline const QString kEveryMember = QStringLiteral("*");

// Which record a list edits: a proxy group (all six kinds) or a proxy provider's options (the
// two filter kinds).
enum class MemberHost { group, providerFilters };

// The host's kinds in kind order.
const QList<MemberKind>& kindsOf(MemberHost host);
// The host's runs: its kinds with `provider` folded into `proxy`.
const QList<MemberKind>& runsOf(MemberHost host);
// The run a kind belongs to.
MemberKind runKindOf(MemberKind kind);

// The names of one kind in stored order: the list, ["*"] for a set include-all switch, the
// parts of a pattern. For provider options every kind but `excludeFilter` reads `filter`.
QList<QString> namesOf(const ProxyGroup& group, MemberKind kind);
QList<QString> namesOf(const ProxyProviderOptions& options, MemberKind kind);
// A copy with that kind's field replaced: lists absent when empty, switches true or absent
// (never false), patterns the parts joined by backticks. Every other field unchanged.
ProxyGroup withNames(const ProxyGroup& group, MemberKind kind, const QList<QString>& names);
ProxyProviderOptions withNames(const ProxyProviderOptions& options, MemberKind kind, const QList<QString>& names);
QSet<QString> takenIn(const ProxyGroup& group, MemberKind kind);
QSet<QString> takenIn(const ProxyProviderOptions& options, MemberKind kind);

// One run's members. A group's `proxy` run is its proxies with each provider of `use` just
// before the proxy at its effective use position (after all proxies when it has none).
QList<Member> runOf(const ProxyGroup& group, MemberKind run);
QList<Member> runOf(const ProxyProviderOptions& options, MemberKind run);

// The ordered members: the layout replayed (one member of the named run per name, while that
// run has one left; unknown names add nothing), then what is left of every run, run by run.
QList<Member> membersOf(const ProxyGroup& group);
QList<Member> membersOf(const ProxyProviderOptions& options);

// The shortest layout after which `members` (those of the host's kinds) is in run order; none
// when it is in run order.
std::optional<QList<QString>> layoutOf(MemberHost host, const QList<Member>& members);

// The record storing `members`: each kind whose names changed, the layout, and for groups the
// use positions (a provider before the i-th proxy gets i; one after the last proxy none).
// Members of kinds the host lacks are ignored. Equal to `record` when nothing differs.
ProxyGroup withMembers(const ProxyGroup& group, const QList<Member>& members);
ProxyProviderOptions withMembers(const ProxyProviderOptions& options, const QList<Member>& members);

// The members after a drag from `from` to `to`, both positions among `shown` (the members plus
// those still leaving, for which `isLeaving` holds): the moved one lands among the remaining
// members at the drop's place; leaving ones are not kept. A `from` outside `shown` moves nothing.
QList<Member> reorderedMembers(const QList<Member>& shown, int from, int to,
                               const std::function<bool(const Member&)>& isLeaving);
// `members` without the first member equal to `member`.
QList<Member> withoutMember(const QList<Member>& members, const Member& member);

// What the rows of a list show of their members, gathered once per build.
struct MemberLookups {
  QHash<QString, QString> groupTypes;    // profile group name -> Clash type name ("select")
  QHash<QString, QString> nodeTypes;     // custom proxy name -> type; a later one of a name wins
  QHash<QString, QString> filterLabels;  // saved filter pattern -> label; the last one wins
  // Both none while the profile's data has not loaded: then every member counts as valid.
  std::optional<QSet<QString>> validProxies;    // the profile's rule targets and custom proxies
  std::optional<QSet<QString>> validProviders;  // the profile's proxy providers
};
MemberLookups memberLookupsOf(const std::optional<CustomProfileData>& data, const QList<CustomProxy>& proxies,
                              const QList<Filter>& savedFilters);

QString memberTitle(const AppLocalizations& t, const Member& member, const MemberLookups& lookups);
// None when the row has no chip.
std::optional<QString> memberChip(const AppLocalizations& t, const Member& member, const MemberLookups& lookups);
bool memberIsValid(const Member& member, const MemberLookups& lookups);
// Empty for kinds that are always valid.
QString memberInvalidMessage(const AppLocalizations& t, const Member& member);

}  // namespace ov
