/*
 * Each function turns one user change into one edit on a copy object that it finds through the
 * provider container. The script and the exit target are fields of the profile itself, so both go
 * through updateProfile with a function from the old profile to the new one. Rules go through the
 * profile's RuleListEdits, and switching a global rule goes through the notifier of the profile's
 * disabled ids.
 */
#include "app/features/profiles/profile_extension_edits.h"

#include "app/database/copies/profiles_copy.h"
#include "app/database/copies/rule_copies.h"
#include "app/features/profiles/exit_targets.h"
#include "app/providers/actions/profiles_environment.h"
#include "app/providers/custom_profile_state.h"
#include "app/providers/copy_edits.h"

namespace ov {

namespace {

Profiles& profilesCopy(ProviderContainer& container) { return *container.read(profilesEnvironmentProvider)->profiles; }

}  // namespace

void setProfileScript(ProviderContainer& container, qint64 profileId, std::optional<qint64> scriptId) {
  // The new profile is built from the one handed in, so a change made to other fields in the
  // meantime is carried along.
  profilesCopy(container).updateProfile(profileId, [scriptId](const Profile& p) {
    Profile next = p;
    next.scriptId = scriptId;
    return next;
  });
}

void setProfileExitTarget(ProviderContainer& container, qint64 profileId, const QString& exit, const QString& target) {
  profilesCopy(container).updateProfile(profileId, [exit, target](const Profile& p) {
    Profile next = p;
    next.exitTargets = withExitTarget(p.exitTargets, exit, target);
    return next;
  });
}

void putProfileRule(ProviderContainer& container, qint64 profileId, const Rule& rule) {
  RuleListEdits::ofProfile(container, profileId).put(rule);
}

void putProfileRules(ProviderContainer& container, qint64 profileId, QList<Rule> rules) {
  RuleListEdits::ofProfile(container, profileId).putAll(std::move(rules));
}

void deleteProfileRules(ProviderContainer& container, qint64 profileId, const QSet<qint64>& ruleIds) {
  if (ruleIds.isEmpty()) return;
  // A QSet has no order, so the ids arrive in no particular sequence.
  RuleListEdits::ofProfile(container, profileId).deleteAll(QList<qint64>(ruleIds.begin(), ruleIds.end()));
}

void moveProfileRule(ProviderContainer& container, qint64 profileId, int from, int to) {
  // A rule dropped where it was picked up causes no write.
  if (from == to) return;
  RuleListEdits::ofProfile(container, profileId).order(from, to);
}

void setGlobalRuleApplies(ProviderContainer& container, qint64 profileId, qint64 ruleId, bool applies) {
  ProfileDisabledRuleIds* copy = container.notifier(profileDisabledRuleIdsProvider(profileId)).copy();
  if (!copy) return;
  // The stored list names the rules that are off, hence the inversion: applying a rule takes its
  // id out.
  if (applies)
    copy->del(ruleId);
  else
    copy->put(ruleId);
}

}  // namespace ov
