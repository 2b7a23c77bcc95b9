#pragma once

// What the member picker offers, in categories: built-in policies, the include-all switches,
// the custom proxies, the profile's other groups, the app's proxy providers and the preset
// filters of the app settings; everything computed from the record as it was when the picker
// opened. Picks are written over that record, so unpicking restores it.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

#include "app/common/search.h"
#include "app/features/custom_profile/members.h"
#include "app/models/app_setting_props.h"
#include "app/models/custom_proxy.h"
#include "app/models/profile.h"
#include "app/models/proxy_group.h"
#include "app/models/proxy_provider_options.h"

namespace ov {

class AppLocalizations;

struct PickerEntry {
  MemberKind kind = MemberKind::proxy;
  QString name;                     // the member name added
  std::optional<QString> subtitle;  // under the title; a filter pattern for the filter kinds
  QString title;
  QString searchText;  // title and subtitle as the search reads them (SearchQuery::textOf)
  bool operator==(const PickerEntry&) const = default;
  Member member() const { return Member{kind, name}; }
};

// An entry with its search text.
PickerEntry pickerEntry(MemberKind kind, QString name, std::optional<QString> subtitle, QString title);

struct PickerCategory {
  QString heading;
  QList<PickerEntry> entries;
};

// What the categories are made of beside the record.
struct PickerSources {
  QList<CustomProxy> customProxies;                 // in their list order
  std::optional<QList<ProxyGroup>> profileGroups;   // none while loading
  QList<QString> providerNames;                     // the app's proxy providers, in set order
  QHash<QString, QString> providerSubtitles;        // provider name -> "URL" or "File"
  QList<Filter> presets;                            // the app settings' filters
};

// "URL" for a provider named as a URL profile's label (its default label when empty), "File"
// for a file profile's; custom profiles never count.
QHash<QString, QString> providerSubtitlesOf(const AppLocalizations& t, const QList<Profile>& profiles);

// In display order; categories without entries are left out.
QList<PickerCategory> pickerCategories(const AppLocalizations& t, const ProxyGroup& origin,
                                       const PickerSources& sources);
QList<PickerCategory> pickerCategories(const AppLocalizations& t, const ProxyProviderOptions& origin,
                                       const PickerSources& sources);

// The entries whose title and subtitle hold every term of the query; emptied categories go.
QList<PickerCategory> matchingCategories(const QList<PickerCategory>& categories, const SearchQuery& query);
// A search field while a query is entered or the categories hold 10 entries or more.
bool pickerShowsSearch(const QList<PickerCategory>& categories, const SearchQuery& query);

// `picked` with `member` removed when there, else appended.
QList<Member> toggledPick(const QList<Member>& picked, const Member& member);
// `origin` with the picks of each kind appended (after the distinct names it had, a picked
// pattern counting as its parts); kinds without picks, the layout and use positions untouched.
ProxyGroup withPicks(const ProxyGroup& origin, const QList<Member>& picked);
ProxyProviderOptions withPicks(const ProxyProviderOptions& origin, const QList<Member>& picked);

}  // namespace ov
