/*
 * Turns the separate fields of a proxy group or of a provider's options into one ordered member
 * list and writes such a list back. Reading goes through membersOf, which collects each run with
 * runOf and interleaves the runs by the stored layout. Writing goes through withMembers, which
 * sorts the list back into names per kind, derives the layout with layoutOf and, for groups, the
 * positions of the providers. The two directions must stay exact mirrors, or a list would change
 * its order when saved and read again. Editing functions return changed copies, and the row texts
 * at the end draw on lookups gathered beforehand by memberLookupsOf.
 */
#include "app/features/custom_profile/members.h"

#include <array>

#include "app/common/l10n_labels.h"
#include "app/enum/rule.h"
#include "app/common/form/filter.h"
#include "app/l10n/l10n.h"
#include "app/models/app_setting_props.h"
#include "app/models/custom_profile_data.h"

namespace ov {

using namespace Qt::StringLiterals;

namespace {

// Serves both as the search table of memberKindNamed and as the kinds of a group. A kind left out
// here could not be read from a layout, and withMembers would not store it for groups.
constexpr std::array<MemberKind, 6> kAllMemberKinds{MemberKind::proxy,        MemberKind::provider,
                                                    MemberKind::allProxies,   MemberKind::allProviders,
                                                    MemberKind::filter,       MemberKind::excludeFilter};

// A switch is read as a list of one name, so it passes through the same code as real lists. Absent
// and false both give the empty list.
QList<QString> membersSwitchNames(const std::optional<bool>& on) {
  return on.value_or(false) ? QList<QString>{kEveryMember} : QList<QString>{};
}
// Only whether there are names counts; their text is not looked at.
std::optional<bool> membersSwitchOf(const QList<QString>& names) {
  return names.isEmpty() ? std::nullopt : std::optional<bool>(true);
}
std::optional<QList<QString>> membersListOf(const QList<QString>& names) {
  return names.isEmpty() ? std::nullopt : std::optional<QList<QString>>(names);
}

QList<Member> membersOfNames(MemberKind kind, const QList<QString>& names) {
  QList<Member> out;
  out.reserve(names.size());
  for (const QString& n : names) out.append(Member{kind, n});
  return out;
}

// Providers share the index of the proxies, so a provider next to a proxy never counts as a step
// back in layoutOf. A kind the host lacks would give -1, which is why layoutOf filters its list
// first.
int runIndexIn(MemberHost host, MemberKind kind) {
  return int(runsOf(host).indexOf(runKindOf(kind)));
}

// The layout replayed, then the rest of each run in run order.
template <class R>
QList<Member> membersOfRecord(MemberHost host, const R& record) {
  const QList<MemberKind>& runs = runsOf(host);
  QList<QList<Member>> runMembers;
  qsizetype total = 0;
  for (MemberKind run : runs) {
    runMembers.append(runOf(record, run));
    total += runMembers.last().size();
  }
  // read[r] counts the members of run r already placed. The closing loop starts from it, so each
  // member comes out exactly once. With proxies A and B, filter f and layout "proxy", "filter",
  // the replay gives A, f and the closing loop adds B.
  QList<qsizetype> read(runs.size(), 0);
  QList<Member> out;
  out.reserve(total);
  for (const QString& name : record.memberLayout.value_or(QList<QString>{})) {
    const std::optional<MemberKind> kind = memberKindNamed(name);
    if (!kind) continue;
    // "provider" is a known kind name but not a run, so it is skipped here, as are group runs in a
    // layout of provider options. A layout that names a run more often than it has members is
    // tolerated too.
    const qsizetype r = runs.indexOf(*kind);
    if (r < 0 || read[r] >= runMembers[r].size()) continue;
    out.append(runMembers[r][read[r]++]);
  }
  for (qsizetype r = 0; r < runs.size(); ++r)
    for (qsizetype i = read[r]; i < runMembers[r].size(); ++i) out.append(runMembers[r][i]);
  return out;
}

// Each of the host's kinds whose names changed, then the layout.
template <class R>
R withMembersOfRecord(MemberHost host, const R& record, const QList<Member>& members) {
  R out = record;
  for (MemberKind kind : kindsOf(host)) {
    QList<QString> names;
    for (const Member& m : members)
      if (m.kind == kind) names.append(m.name);
    // Compared by names, not by field: a stored false switch or an empty list reads the same as an
    // absent one and is left as it was. Writing regardless would make an untouched record differ
    // from its source.
    if (names != namesOf(record, kind)) out = withNames(out, kind, names);
  }
  // Assigned even when none, so that a list put back into run order also clears an old layout.
  const std::optional<QList<QString>> layout = layoutOf(host, members);
  if (layout != record.memberLayout) out.memberLayout = layout;
  return out;
}

}  // namespace

// These strings are kept in member layouts. Changing one would make the entries already stored
// under it unknown, and membersOfRecord would skip them.
QString memberKindName(MemberKind kind) {
  switch (kind) {
    case MemberKind::proxy: return u"proxy"_s;
    case MemberKind::provider: return u"provider"_s;
    case MemberKind::allProxies: return u"allProxies"_s;
    case MemberKind::allProviders: return u"allProviders"_s;
    case MemberKind::filter: return u"filter"_s;
    case MemberKind::excludeFilter: return u"excludeFilter"_s;
  }
  return {};
}

// An exact, case-sensitive match against memberKindName, so the two directions share one set of
// strings.
std::optional<MemberKind> memberKindNamed(const QString& name) {
  for (MemberKind k : kAllMemberKinds)
    if (memberKindName(k) == name) return k;
  return std::nullopt;
}

const QList<MemberKind>& kindsOf(MemberHost host) {
  static const QList<MemberKind> group(kAllMemberKinds.begin(), kAllMemberKinds.end());
  static const QList<MemberKind> filters{MemberKind::filter, MemberKind::excludeFilter};
  return host == MemberHost::group ? group : filters;
}

const QList<MemberKind>& runsOf(MemberHost host) {
  // No provider here: where providers stand among the proxies is kept by the use positions, so
  // both kinds form a single run.
  static const QList<MemberKind> group{MemberKind::proxy, MemberKind::allProxies, MemberKind::allProviders,
                                       MemberKind::filter, MemberKind::excludeFilter};
  static const QList<MemberKind> filters{MemberKind::filter, MemberKind::excludeFilter};
  return host == MemberHost::group ? group : filters;
}

MemberKind runKindOf(MemberKind kind) { return kind == MemberKind::provider ? MemberKind::proxy : kind; }

QList<QString> namesOf(const ProxyGroup& group, MemberKind kind) {
  switch (kind) {
    case MemberKind::proxy: return group.proxies.value_or(QList<QString>{});
    case MemberKind::provider: return group.use.value_or(QList<QString>{});
    case MemberKind::allProxies: return membersSwitchNames(group.includeAllProxies);
    case MemberKind::allProviders: return membersSwitchNames(group.includeAllProviders);
    case MemberKind::filter: return filterParts(group.filter);
    case MemberKind::excludeFilter: return filterParts(group.excludeFilter);
  }
  return {};
}

QList<QString> namesOf(const ProxyProviderOptions& options, MemberKind kind) {
  return filterParts(kind == MemberKind::excludeFilter ? options.excludeFilter : options.filter);
}

// The inverse of namesOf for one field. Use positions and layout are not adjusted here;
// withMembers does that for a whole list.
ProxyGroup withNames(const ProxyGroup& group, MemberKind kind, const QList<QString>& names) {
  ProxyGroup out = group;
  switch (kind) {
    case MemberKind::proxy: out.proxies = membersListOf(names); break;
    case MemberKind::provider: out.use = membersListOf(names); break;
    case MemberKind::allProxies: out.includeAllProxies = membersSwitchOf(names); break;
    case MemberKind::allProviders: out.includeAllProviders = membersSwitchOf(names); break;
    case MemberKind::filter: out.filter = joinFilterParts(names); break;
    case MemberKind::excludeFilter: out.excludeFilter = joinFilterParts(names); break;
  }
  return out;
}

// Kinds without a field in the options give back an unchanged copy.
ProxyProviderOptions withNames(const ProxyProviderOptions& options, MemberKind kind, const QList<QString>& names) {
  ProxyProviderOptions out = options;
  if (kind == MemberKind::filter) out.filter = joinFilterParts(names);
  if (kind == MemberKind::excludeFilter) out.excludeFilter = joinFilterParts(names);
  return out;
}

QSet<QString> takenIn(const ProxyGroup& group, MemberKind kind) {
  const QList<QString> names = namesOf(group, kind);
  return QSet<QString>(names.begin(), names.end());
}

QSet<QString> takenIn(const ProxyProviderOptions& options, MemberKind kind) {
  const QList<QString> names = namesOf(options, kind);
  return QSet<QString>(names.begin(), names.end());
}

QList<Member> runOf(const ProxyGroup& group, MemberKind run) {
  if (run != MemberKind::proxy) return membersOfNames(run, namesOf(group, run));
  const QList<QString> proxies = group.proxies.value_or(QList<QString>{});
  const QList<QString> use = group.use.value_or(QList<QString>{});
  const qsizetype n = proxies.size();
  // With proxies A, B, providers P, Q and only P placed, at 1, the run is A, P, B, Q.
  const std::optional<UsePositions> positions = group.effectiveUsePosition();
  // Bucket i holds the providers standing just before proxy i; bucket n those after all.
  QList<QList<QString>> buckets(n + 1);
  for (const QString& provider : use) {
    // A provider without a position falls into the last bucket. Providers of one bucket keep their
    // order in `use`.
    const qint64* at = positions ? positions->find(provider) : nullptr;
    buckets[at ? qsizetype(*at) : n].append(provider);
  }
  QList<Member> out;
  out.reserve(n + use.size());
  // Runs to n inclusive: the last round adds the providers after all proxies and has no proxy of
  // its own.
  for (qsizetype i = 0; i <= n; ++i) {
    for (const QString& provider : buckets[i]) out.append(Member{MemberKind::provider, provider});
    if (i < n) out.append(Member{MemberKind::proxy, proxies[i]});
  }
  return out;
}

QList<Member> runOf(const ProxyProviderOptions& options, MemberKind run) {
  return membersOfNames(run, namesOf(options, run));
}

QList<Member> membersOf(const ProxyGroup& group) { return membersOfRecord(MemberHost::group, group); }

QList<Member> membersOf(const ProxyProviderOptions& options) {
  return membersOfRecord(MemberHost::providerFilters, options);
}

std::optional<QList<QString>> layoutOf(MemberHost host, const QList<Member>& all) {
  QList<Member> members;
  members.reserve(all.size());
  for (const Member& m : all)
    if (kindsOf(host).contains(m.kind)) members.append(m);
  qsizetype cut = 0;  // the last place where the list steps back to an earlier run
  // The loop goes on past the first step back because a later one replaces it. For filter f, proxy
  // A, filter g, proxy B the cut moves from 1 to 3, so the layout is "filter", "proxy", "filter".
  // From the cut on, the members are in run order, which reading restores without a layout.
  for (qsizetype i = 1; i < members.size(); ++i)
    if (runIndexIn(host, members[i - 1].kind) > runIndexIn(host, members[i].kind)) cut = i;
  if (cut == 0) return std::nullopt;
  QList<QString> layout;
  layout.reserve(cut);
  // A provider is written as "proxy", since the replay takes the next member of that run whichever
  // of the two kinds it is.
  for (qsizetype i = 0; i < cut; ++i) layout.append(memberKindName(runKindOf(members[i].kind)));
  return layout;
}

ProxyGroup withMembers(const ProxyGroup& group, const QList<Member>& members) {
  ProxyGroup out = withMembersOfRecord(MemberHost::group, group, members);
  // The total is needed before the walk, to tell a provider after the last proxy, which gets no
  // position, from one that still has a proxy behind it.
  qsizetype proxyCount = 0;
  for (const Member& m : members)
    if (m.kind == MemberKind::proxy) ++proxyCount;
  UsePositions positions;
  qsizetype seen = 0;
  // The mirror of runOf: in A, P, B, Q provider P has seen one of two proxies and gets 1, while Q
  // has seen both and gets none. Members of other kinds in between do not count.
  for (const Member& m : members) {
    if (m.kind == MemberKind::proxy) ++seen;
    else if (m.kind == MemberKind::provider && seen < proxyCount) positions.insert(m.name, seen);
  }
  const std::optional<UsePositions> next =
      positions.isEmpty() ? std::nullopt : std::optional<UsePositions>(std::move(positions));
  if (next != group.usePosition) out.usePosition = next;
  return out;
}

ProxyProviderOptions withMembers(const ProxyProviderOptions& options, const QList<Member>& members) {
  return withMembersOfRecord(MemberHost::providerFilters, options, members);
}

QList<Member> reorderedMembers(const QList<Member>& shown, int from, int to,
                               const std::function<bool(const Member&)>& isLeaving) {
  QList<Member> rest = shown;
  std::optional<Member> moved;
  // The dragged member is taken out first, so `to` is read as a place in the list without it.
  if (from >= 0 && from < shown.size()) moved = rest.takeAt(from);
  qsizetype at = 0;
  const qsizetype upTo = std::clamp<qsizetype>(to, 0, rest.size());
  // Translates the drop place into one among the members that stay. With A, X, B, C shown, X
  // leaving and A dragged to 2, only B counts before the drop, so the result is B, A, C.
  for (qsizetype i = 0; i < upTo; ++i)
    if (!isLeaving(rest[i])) ++at;
  QList<Member> out;
  out.reserve(rest.size() + 1);
  for (const Member& m : rest)
    if (!isLeaving(m)) out.append(m);
  // `at` cannot exceed the size of `out`, as it counts kept members of a prefix of `rest`. The
  // moved member is kept even if it is itself leaving, since isLeaving is not asked about it.
  if (moved) out.insert(at, *moved);
  return out;
}

// Kind and name must both match, so a provider with the name of a proxy is not removed in its
// place.
QList<Member> withoutMember(const QList<Member>& members, const Member& member) {
  QList<Member> out = members;
  out.removeOne(member);
  return out;
}

MemberLookups memberLookupsOf(const std::optional<CustomProfileData>& data, const QList<CustomProxy>& proxies,
                              const QList<Filter>& savedFilters) {
  MemberLookups out;
  for (const CustomProxy& p : proxies) out.nodeTypes.insert(p.name(), p.type());
  for (const Filter& f : savedFilters) out.filterLabels.insert(f.regex, shownFilterLabel(f.label));
  // Leaves both valid sets unset, which memberIsValid reads as "not known yet" and not as "nothing
  // is valid".
  if (!data) return out;
  for (const ProxyGroup& g : data->proxyGroups()) out.groupTypes.insert(g.name, enumWire(g.type));
  QSet<QString> valid;
  valid.reserve(data->ruleTargets().size() + data->proxies().size());
  for (const QString& n : data->ruleTargets()) valid.insert(n);
  for (const QString& n : data->proxies()) valid.insert(n);
  out.validProxies = std::move(valid);
  // Set even when the profile has no providers: an empty set makes every provider member invalid,
  // unlike an absent one.
  QSet<QString> providers;
  for (const QString& n : data->proxyProviders()) providers.insert(n);
  out.validProviders = std::move(providers);
  return out;
}

QString memberTitle(const AppLocalizations& t, const Member& member, const MemberLookups& lookups) {
  switch (member.kind) {
    case MemberKind::allProxies: return t.allReferencedProxies();
    case MemberKind::allProviders: return t.allReferencedProxyProviders();
    case MemberKind::filter:
    // A pattern that was not saved under a label is shown as itself.
    case MemberKind::excludeFilter: return lookups.filterLabels.value(member.name, member.name);
    default: return member.name;
  }
}

std::optional<QString> memberChip(const AppLocalizations& t, const Member& member, const MemberLookups& lookups) {
  switch (member.kind) {
    case MemberKind::proxy:
      // The order decides when a name occurs twice: a profile group hides a custom proxy, and both
      // hide a built-in target.
      if (auto it = lookups.groupTypes.constFind(member.name); it != lookups.groupTypes.cend()) return *it;
      if (auto it = lookups.nodeTypes.constFind(member.name); it != lookups.nodeTypes.cend()) return *it;
      if (baseTargets().contains(member.name)) return t.basicStrategy();
      return std::nullopt;
    case MemberKind::provider: return t.proxyProviders();
    case MemberKind::allProxies:
    case MemberKind::allProviders: return t.autoInclude();
    case MemberKind::filter: return t.filters();
    case MemberKind::excludeFilter: return t.excludeFilter();
  }
  return std::nullopt;
}

bool memberIsValid(const Member& member, const MemberLookups& lookups) {
  // Only proxies and providers refer to something by name that can be missing, so the other kinds
  // skip the check.
  if (member.kind == MemberKind::proxy) return !lookups.validProxies || lookups.validProxies->contains(member.name);
  if (member.kind == MemberKind::provider)
    return !lookups.validProviders || lookups.validProviders->contains(member.name);
  return true;
}

// Must cover the same kinds as memberIsValid, or an invalid member would get an empty message.
QString memberInvalidMessage(const AppLocalizations& t, const Member& member) {
  if (member.kind == MemberKind::proxy) return t.invalidProxy(member.name);
  if (member.kind == MemberKind::provider) return t.invalidProxyProvider(member.name);
  return {};
}

}  // namespace ov
