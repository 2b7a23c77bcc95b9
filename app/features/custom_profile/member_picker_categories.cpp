/*
 * Turns a profile's proxies, groups, providers and filter presets into the categories of a member
 * picker, and writes the picked entries back. Names the origin already lists are left out of the
 * offer, and empty categories are dropped. Searching works on a text prepared for each entry and
 * yields indexes, from which a filtered list can be built. Picks are held apart from the origin
 * until withPicks merges them, so the origin itself stays unchanged.
 */
#include "app/features/custom_profile/member_picker_categories.h"

#include <QSet>

#include <string_view>
#include <vector>

#include "app/enum/rule.h"
#include "app/common/form/filter.h"
#include "app/common/l10n_labels.h"
#include "app/l10n/l10n.h"

namespace ov {

using namespace Qt::StringLiterals;

namespace {

// The built-in targets a group may list, in the order offered.
const QList<QString>& pickerBasicTargets() {
  static const QList<QString> names{u"DIRECT"_s, u"REJECT"_s, u"REJECT-DROP"_s,
                                    u"PASS"_s,   u"PASS-RULE"_s, u"COMPATIBLE"_s};
  return names;
}

void appendPickerCategory(QList<PickerCategory>& out, QString heading, QList<PickerEntry> entries) {
  if (!entries.isEmpty()) out.append(PickerCategory{std::move(heading), std::move(entries)});
}

// Shared by groups and provider options, since both hold filter and exclude-filter names; the two
// kinds are checked apart, so a preset used as a filter is still offered as an exclusion.
template <class R>
void appendPresetCategories(QList<PickerCategory>& out, const AppLocalizations& t, const R& origin,
                            const PickerSources& sources) {
  for (MemberKind kind : {MemberKind::filter, MemberKind::excludeFilter}) {
    const QSet<QString> taken = takenIn(origin, kind);
    QList<PickerEntry> entries;
    for (const Filter& preset : sources.presets) {
      const QList<QString> parts = filterParts(preset.regex);
      // A preset is hidden only when all its parts are in use: with parts A and B and only A taken
      // it stays, and merging the pick later adds just B. The test for no parts is needed because
      // all_of is true for an empty list, which would hide such a preset.
      const bool allTaken = !parts.isEmpty() && std::all_of(parts.begin(), parts.end(), [&](const QString& p) {
        return taken.contains(p);
      });
      if (allTaken) continue;
      entries.append(pickerEntry(kind, preset.regex, preset.regex, shownFilterLabel(preset.label)));
    }
    appendPickerCategory(out, kind == MemberKind::filter ? t.filters() : t.excludeFilter(), std::move(entries));
  }
}

template <class R>
R withPicksOf(MemberHost host, const R& origin, const QList<Member>& picked) {
  R out = origin;
  for (MemberKind kind : kindsOf(host)) {
    QList<QString> pickedNames;
    for (const Member& m : picked) {
      if (m.kind != kind) continue;
      // A filter pick can stand for several patterns, so it is split into parts and compared with
      // the origin's names part by part.
      if (kind == MemberKind::filter || kind == MemberKind::excludeFilter) pickedNames.append(filterParts(m.name));
      else pickedNames.append(m.name);
    }
    // A kind without picks is left as it is, so even its repeated names survive; removal of
    // repeats touches only kinds that gain something.
    if (pickedNames.isEmpty()) continue;
    QList<QString> names;
    QSet<QString> seen;
    // The origin's names go first and keep their order, then new picks follow in the order picked.
    // Names A, B with picks C, B give A, B, C.
    for (const QString& n : namesOf(origin, kind))
      if (!seen.contains(n)) {
        seen.insert(n);
        names.append(n);
      }
    for (const QString& n : pickedNames)
      if (!seen.contains(n)) {
        seen.insert(n);
        names.append(n);
      }
    // Builds on the result so far, not on the origin, or the kinds merged earlier would be lost.
    out = withNames(out, kind, names);
  }
  return out;
}

}  // namespace

PickerEntry pickerEntry(MemberKind kind, QString name, std::optional<QString> subtitle, QString title) {
  // Has to run before the next line moves title and subtitle away.
  QString search = SearchQuery::textOf({title, subtitle});
  return PickerEntry{kind, std::move(name), std::move(subtitle), std::move(title), std::move(search)};
}

QHash<QString, QString> providerSubtitlesOf(const AppLocalizations& t, const QList<Profile>& profiles) {
  QHash<QString, QString> out;
  for (const Profile& p : profiles) {
    if (p.type == ProfileType::custom) continue;
    // Inserting under a label already present replaces its text, so of profiles with equal labels
    // the last one decides.
    out.insert(p.realLabel(), p.type == ProfileType::url ? t.url() : t.file());
  }
  return out;
}

QList<PickerCategory> pickerCategories(const AppLocalizations& t, const ProxyGroup& origin,
                                       const PickerSources& sources) {
  QList<PickerCategory> out;
  // Proxies, groups and built-in targets share this one set of names, so a local proxy named like
  // a listed group is left out too.
  QSet<QString> taken = takenIn(origin, MemberKind::proxy);
  // The group's own name counts as taken, which keeps it from being offered as its own member.
  taken.insert(origin.name);

  QList<PickerEntry> basics;
  for (const QString& n : pickerBasicTargets())
    if (!taken.contains(n)) basics.append(pickerEntry(MemberKind::proxy, n, std::nullopt, n));
  appendPickerCategory(out, t.basicStrategy(), std::move(basics));

  QList<PickerEntry> auto_;
  // Offered only while there is something to include and the switch is off; an unset switch counts
  // as off.
  if (!sources.customProxies.isEmpty() && !origin.includeAllProxies.value_or(false))
    auto_.append(pickerEntry(MemberKind::allProxies, kEveryMember, std::nullopt, t.allReferencedProxies()));
  if (!sources.providerNames.isEmpty() && !origin.includeAllProviders.value_or(false))
    auto_.append(pickerEntry(MemberKind::allProviders, kEveryMember, std::nullopt, t.allReferencedProxyProviders()));
  appendPickerCategory(out, t.autoInclude(), std::move(auto_));

  QList<PickerEntry> locals;
  locals.reserve(sources.customProxies.size());
  for (const CustomProxy& p : sources.customProxies) {
    const QString name = p.name();
    if (!taken.contains(name)) locals.append(pickerEntry(MemberKind::proxy, name, p.type(), name));
  }
  appendPickerCategory(out, t.localProxies(), std::move(locals));

  QList<PickerEntry> groups;
  // Without the profile's groups the list is empty and the category vanishes.
  for (const ProxyGroup& g : sources.profileGroups.value_or(QList<ProxyGroup>{}))
    if (!taken.contains(g.name)) groups.append(pickerEntry(MemberKind::proxy, g.name, enumWire(g.type), g.name));
  appendPickerCategory(out, t.proxyGroup(), std::move(groups));

  const QSet<QString> used = takenIn(origin, MemberKind::provider);
  QList<PickerEntry> providers;
  for (const QString& n : sources.providerNames) {
    if (used.contains(n)) continue;
    // A provider with no known subtitle is still offered, just without a second line.
    const auto it = sources.providerSubtitles.constFind(n);
    providers.append(pickerEntry(MemberKind::provider, n,
                                 it == sources.providerSubtitles.cend() ? std::nullopt : std::optional<QString>(*it), n));
  }
  appendPickerCategory(out, t.proxyProviders(), std::move(providers));

  appendPresetCategories(out, t, origin, sources);
  return out;
}

QList<PickerCategory> pickerCategories(const AppLocalizations& t, const ProxyProviderOptions& origin,
                                       const PickerSources& sources) {
  QList<PickerCategory> out;
  appendPresetCategories(out, t, origin, sources);
  return out;
}

namespace {

// SearchQuery::matchesText over plain views: for the thousands of short texts of one keystroke
// the standard search, which scans for the first unit, beats QString::contains.
struct PickerTermsMatcher {
  // The views point into the query's strings without owning them, so the query must outlive the
  // matcher.
  std::vector<std::u16string_view> terms;
  explicit PickerTermsMatcher(const SearchQuery& query) {
    for (const QString& t : query.terms()) terms.emplace_back(reinterpret_cast<const char16_t*>(t.utf16()), size_t(t.size()));
  }
  bool operator()(const QString& text) const {
    const std::u16string_view view(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    // Every term must occur somewhere, in any order. Without terms the loop does not run and every
    // text matches. The comparison is exact, so it relies on both sides having been prepared by
    // SearchQuery.
    for (const std::u16string_view& term : terms)
      if (view.find(term) == std::u16string_view::npos) return false;
    return true;
  }
};

}  // namespace

QList<PickerMatches> matchingEntries(const QList<PickerCategory>& categories, const SearchQuery& query) {
  const PickerTermsMatcher matches(query);
  QList<PickerMatches> out;
  for (qsizetype c = 0; c < categories.size(); ++c) {
    const QList<PickerEntry>& entries = categories[c].entries;
    // The category index refers to the list passed in, so the matches are valid only while that
    // list is unchanged.
    PickerMatches found{c, {}};
    // Only an empty query is sure to keep all entries, so space is reserved just for that case.
    found.entries.reserve(query.isEmpty() ? entries.size() : 0);
    for (qsizetype i = 0; i < entries.size(); ++i)
      if (matches(entries[i].searchText)) found.entries.append(i);
    if (!found.entries.isEmpty()) out.append(std::move(found));
  }
  return out;
}

QList<PickerCategory> matchingCategories(const QList<PickerCategory>& categories, const SearchQuery& query) {
  if (query.isEmpty()) return categories;
  QList<PickerCategory> out;
  for (const PickerMatches& m : matchingEntries(categories, query)) {
    const PickerCategory& c = categories[m.category];
    QList<PickerEntry> kept;
    kept.reserve(m.entries.size());
    for (qsizetype i : m.entries) kept.append(c.entries[i]);
    out.append(PickerCategory{c.heading, std::move(kept)});
  }
  return out;
}

bool pickerShowsSearch(const QList<PickerCategory>& categories, const SearchQuery& query) {
  // The field stays while it holds a query, whatever the number of entries; otherwise a list of
  // ten or more is needed to show it.
  if (!query.isEmpty()) return true;
  qsizetype total = 0;
  for (const PickerCategory& c : categories) total += c.entries.size();
  return total > 9;
}

QList<Member> toggledPick(const QList<Member>& picked, const Member& member) {
  QList<Member> out = picked;
  // Picking again undoes a pick; a member picked anew goes to the end, and that order is the one
  // withPicks appends in.
  if (!out.removeOne(member)) out.append(member);
  return out;
}

ProxyGroup withPicks(const ProxyGroup& origin, const QList<Member>& picked) {
  return withPicksOf(MemberHost::group, origin, picked);
}

ProxyProviderOptions withPicks(const ProxyProviderOptions& origin, const QList<Member>& picked) {
  return withPicksOf(MemberHost::providerFilters, origin, picked);
}

}  // namespace ov
