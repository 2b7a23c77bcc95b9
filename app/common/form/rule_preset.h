#pragma once

// Ready-made groups of rules the rule lists offer under "Quick actions": each has a label and
// its rules as rule lines.

#include <QList>
#include <set>
#include <QString>

#include "app/l10n/l10n.h"
#include "app/models/rule.h"

namespace ov {

enum class RulePreset { blockQuic, blockStun, blockDot, blockLoopback, lanDirect, systemServicesDirect, bittorrentDirect };

// Every preset, in the order the sheet lists them and their rules are added.
const QList<RulePreset>& rulePresets();
const QList<QString>& rulePresetLines(RulePreset preset);
QString rulePresetLabel(RulePreset preset, const AppLocalizations& t);
// The rules of the ticked presets in the presets' order (not the order of ticking), each line
// parsed into a new rule with a new id.
QList<Rule> rulePresetRules(const std::set<RulePreset>& ticked);

}  // namespace ov
