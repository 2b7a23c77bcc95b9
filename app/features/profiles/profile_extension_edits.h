#pragma once

// The writes of a profile's extension view: its script, the target of one of its exits, its own
// added rules (added or edited, presets, deleted, moved) and which global added rules apply to
// it. Each goes through the optimistic copy behind the profile's provider (shown at once, rolled
// back with a banner when the database refuses); without storage (no copy) nothing is written.

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "app/models/rule.h"
#include "app/providers/state/container.h"

namespace ov {

// None: no script.
void setProfileScript(ProviderContainer& container, qint64 profileId, std::optional<qint64> scriptId);
// The empty target removes the exit's own target (the fallback applies again).
void setProfileExitTarget(ProviderContainer& container, qint64 profileId, const QString& exit, const QString& target);

// A new rule, or the rule of the same id replaced.
void putProfileRule(ProviderContainer& container, qint64 profileId, const Rule& rule);
void putProfileRules(ProviderContainer& container, qint64 profileId, QList<Rule> rules);
void deleteProfileRules(ProviderContainer& container, qint64 profileId, const QSet<qint64>& ruleIds);
// `to` is the final index, counted after the removal.
void moveProfileRule(ProviderContainer& container, qint64 profileId, int from, int to);

// Whether global rule `ruleId` applies to the profile: switched off it is listed among the
// profile's disabled ids, switched on it is not.
void setGlobalRuleApplies(ProviderContainer& container, qint64 profileId, qint64 ruleId, bool applies);

}  // namespace ov
