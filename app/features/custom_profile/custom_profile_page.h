#pragma once

// The decisions of a field-by-field profile's page: what its overview rows count and show,
// whether a new profile is still untouched (left at once it is deleted again), whether the
// profile is empty (an import then replaces nothing), what changed while the page was open, and
// the notes after an import.

#include <QList>
#include <QString>

#include <optional>

#include "app/common/ordered_map.h"
#include "app/l10n/l10n.h"
#include "app/models/custom_profile_data.h"
#include "app/models/profile.h"
#include "app/models/proxy_group.h"
#include "app/models/rule.h"

namespace ov {

struct ReferencedProviders;

// What the page compares when it is left: the profile, its collected data and its rules.
struct CustomProfileInputs {
  std::optional<Profile> profile;
  std::optional<CustomProfileData> data;
  std::optional<QList<Rule>> rules;
  friend bool operator==(const CustomProfileInputs&, const CustomProfileInputs&) = default;
};

// The profile's own sections: DNS counts as on unless its "enable" is overridden with false,
// NTP and sniffer only when overridden with true; `tunSettings` is the number of TUN keys set.
struct CustomSectionStatus {
  bool dns = true;
  bool ntp = false;
  bool sniffer = false;
  int tunSettings = 0;
  friend bool operator==(const CustomSectionStatus&, const CustomSectionStatus&) = default;
};
CustomSectionStatus customSectionStatus(const std::optional<Profile>& profile);

// Dialers of proxies that some group of the profile uses; 0 while the data is absent.
int customDialerCount(const std::optional<CustomProfileData>& data);
// Referenced proxy and rule providers the app does not have; 0 while the data is absent.
int customMissingProviders(const ReferencedProviders& referenced, const std::optional<CustomProfileData>& data);

// The number of items with issues per list.
struct CustomIssueCounts {
  int dialers = 0;
  int dns = 0;
  int ntp = 0;
  int proxyGroups = 0;
  int rules = 0;
  int total() const { return dialers + dns + ntp + proxyGroups + rules; }
};
CustomIssueCounts customIssueCounts(const CustomProfileIssues& issues);

// A count (empty when absent), after "issues / " when there are issues.
QString customCountText(std::optional<int> count, int issues);

// How many of the "More" sections are in effect: dialers, NTP, sniffer, TUN.
int customSectionsInEffect(int dialerCount, const CustomSectionStatus& status);

// The lists the page's decisions read; each absent while loading.
struct CustomProfileState {
  std::optional<Profile> profile;
  std::optional<QList<ProxyGroup>> groups;
  std::optional<QList<Rule>> rules;
  std::optional<OrderedMap<qint64, QString>> dialers;
};

// True while not loaded; then only when the profile exists with its initial label, the default
// overrides and no groups and no rules (both loaded).
bool customProfileUntouched(bool loaded, const CustomProfileState& state, const std::optional<QString>& initialLabel);
// The profile exists with the default overrides and no groups, rules or dialers (all loaded);
// the label does not count.
bool customProfileEmpty(const CustomProfileState& state);
// A new profile still named as it was created but no longer untouched is offered a rename.
bool customProfileAsksName(bool untouched, const CustomProfileState& state, const std::optional<QString>& initialLabel);

// Taken when the page leaves the view tree; only the last one before disposal counts.
struct CustomLeaveDecision {
  bool discardOnDispose = false;  // delete the new, untouched profile
  bool changed = false;           // touch the profile and re-apply
  friend bool operator==(const CustomLeaveDecision&, const CustomLeaveDecision&) = default;
};
CustomLeaveDecision customLeaveDecision(bool discarded, bool isNew, bool untouched,
                                        const std::optional<CustomProfileInputs>& atLoad, const CustomProfileInputs& now);

// The notes shown after an import (joined by an empty line); empty when there are none.
QString customImportNotes(qint64 droppedSubRules, const AppLocalizations& t);

// Files above this are refused before they are read: the YAML reader takes no more.
inline constexpr qint64 kCustomImportMaxBytes = qint64(256) << 20;

}  // namespace ov
