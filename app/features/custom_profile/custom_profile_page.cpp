/*
 * Turns a profile, its collected data and its loaded lists into the counts, texts and yes/no
 * answers its page needs. The functions keep no state; the untouched flag is an input to both the
 * rename question and the leave decision. An absent optional gives a zero, default or false
 * answer, except that a profile counts as untouched until it is loaded.
 */
#include "app/features/custom_profile/custom_profile_page.h"

#include "app/common/num.h"
#include "app/models/profile_overrides.h"
#include "app/providers/custom_profile_state.h"

namespace ov {

CustomSectionStatus customSectionStatus(const std::optional<Profile>& profile) {
  // A missing profile is read as default overrides, so it shows the same status as a profile that
  // overrides nothing.
  const ProfileOverrides overrides = profile ? profile->overrides : ProfileOverrides{};
  return {overrides.customDnsEnabled(), overrides.customNtpEnabled(), overrides.customSnifferEnabled(),
          int(overrides.tunOverrideKeys.size())};
}

int customDialerCount(const std::optional<CustomProfileData>& data) {
  if (!data) return 0;
  const OrderedSet<QString>& named = data->namedProxies();
  int count = 0;
  // With dialers stored for A and B but only A named by a group, the count is 1.
  for (const auto& [proxy, target] : data->dialers())
    if (named.contains(proxy)) ++count;
  return count;
}

int customMissingProviders(const ReferencedProviders& referenced, const std::optional<CustomProfileData>& data) {
  if (!data) return 0;
  int missing = 0;
  // The two kinds are checked against separate sets, so one name missing as both a proxy and a
  // rule provider adds 2.
  for (const QString& name : referenced.proxy)
    if (!data->proxyProviders().contains(name)) ++missing;
  for (const QString& name : referenced.rule)
    if (!data->ruleProviders().contains(name)) ++missing;
  return missing;
}

CustomIssueCounts customIssueCounts(const CustomProfileIssues& issues) {
  return {int(issues.dialers.size()), int(issues.dns.size()), int(issues.ntp.size()), int(issues.proxyGroups.size()),
          int(issues.rules.size())};
}

QString customCountText(std::optional<int> count, int issues) {
  const QString shown = count ? QString::number(*count) : QString();
  // Two issues and a count of 5 give "2 / 5"; with the count absent the text is "2 / ".
  return issues > 0 ? QString::number(issues) + QStringLiteral(" / ") + shown : shown;
}

int customSectionsInEffect(int dialerCount, const CustomSectionStatus& status) {
  // Each section adds 0 or 1 however much it holds: 3 dialers, NTP on, sniffer off and 4 TUN keys
  // give 2.
  return int(dialerCount > 0) + int(status.ntp) + int(status.sniffer) + int(status.tunSettings > 0);
}

bool customProfileUntouched(bool loaded, const CustomProfileState& state, const std::optional<QString>& initialLabel) {
  if (!loaded) return true;
  // Each optional is tested before it is read, so a list that is still absent makes the answer
  // false instead of passing for an empty one.
  return state.profile && initialLabel && state.profile->label == *initialLabel &&
         state.profile->overrides == ProfileOverrides{} && state.groups && state.groups->isEmpty() && state.rules &&
         state.rules->isEmpty();
}

bool customProfileEmpty(const CustomProfileState& state) {
  return state.profile && state.profile->overrides == ProfileOverrides{} && state.groups && state.groups->isEmpty() &&
         state.rules && state.rules->isEmpty() && state.dialers && state.dialers->isEmpty();
}

bool customProfileAsksName(bool untouched, const CustomProfileState& state, const std::optional<QString>& initialLabel) {
  return !untouched && state.profile && initialLabel && state.profile->label == *initialLabel;
}

CustomLeaveDecision customLeaveDecision(bool discarded, bool isNew, bool untouched,
                                        const std::optional<CustomProfileInputs>& atLoad, const CustomProfileInputs& now) {
  // Without a snapshot from load time there is nothing to compare, so `changed` stays false. The
  // two answers are independent of each other.
  return {!discarded && isNew && untouched, atLoad && !(*atLoad == now)};
}

QString customImportNotes(qint64 droppedSubRules, const AppLocalizations& t) {
  QList<QString> notes;
  if (droppedSubRules > 0) notes.append(t.customImportDroppedSubRules(int(droppedSubRules), compact(droppedSubRules)));
  return notes.join(QStringLiteral("\n\n"));
}

}  // namespace ov
