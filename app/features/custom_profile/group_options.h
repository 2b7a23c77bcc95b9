#pragma once

// The optional settings of a proxy group: which exist, in which order, for which group types,
// their labels and sections, the value a newly added setting starts with, and how each is edited.

#include <QList>
#include <QString>

#include <array>
#include <optional>

#include "app/enum/proxy_group.h"
#include "app/l10n/l10n.h"
#include "app/models/proxy_group.h"

namespace ov {

// In row order: the order of the option rows, of the add sheet and of `groupOptionsShownIn`.
enum class GroupOption {
  emptyFallback,
  url,
  interval,
  timeout,
  maxFailedTimes,
  lazy,
  expectedStatus,
  tolerance,
  defaultSelected,
  strategy,
  hashKey,
  hidden,
  disableUDP,
};
inline constexpr std::array<GroupOption, 13> kGroupOptions{
    GroupOption::emptyFallback,  GroupOption::url,      GroupOption::interval,       GroupOption::timeout,
    GroupOption::maxFailedTimes, GroupOption::lazy,     GroupOption::expectedStatus, GroupOption::tolerance,
    GroupOption::defaultSelected, GroupOption::strategy, GroupOption::hashKey,       GroupOption::hidden,
    GroupOption::disableUDP};

enum class GroupOptionEditor { picker, text, number, toggle };

// How a setting's row edits it.
struct GroupOptionForm {
  GroupOptionEditor editor = GroupOptionEditor::text;
  int maxLength = 0;      // text: characters; number: digits
  const char* suffix = "";  // after a number: its unit
};
GroupOptionForm groupOptionForm(GroupOption option);

QString groupOptionLabel(GroupOption option, const AppLocalizations& t);
// "Other" or "Health check".
QString groupOptionSection(GroupOption option, const AppLocalizations& t);
// Whether a group of this type (and load-balance strategy; none counts as allowed) has the
// setting.
bool groupOptionAppliesTo(GroupOption option, GroupType type, std::optional<LoadBalanceStrategy> strategy);
bool groupOptionIsSet(GroupOption option, const ProxyGroup& group);
// The group with the setting at the value a newly added one starts with; every other field kept.
ProxyGroup resetGroupOption(GroupOption option, ProxyGroup group);
// The group with the setting unset; every other field kept.
ProxyGroup clearGroupOption(GroupOption option, ProxyGroup group);
// One setting's value in the member of its field's kind; the other members none.
struct GroupOptionValue {
  std::optional<qint64> number;
  std::optional<QString> text;
  std::optional<bool> flag;
  std::optional<LoadBalanceStrategy> strategy;
  bool operator==(const GroupOptionValue&) const = default;
};
GroupOptionValue groupOptionValueOf(GroupOption option, const ProxyGroup& group);
// The group with the setting's field written from the member of its kind (none unsets it).
ProxyGroup withGroupOptionValue(GroupOption option, ProxyGroup group, const GroupOptionValue& value);

// The settings that are set in the group, in row order.
QList<GroupOption> groupOptionsShownIn(const ProxyGroup& group);
// The settings of the group's type and strategy, in row order.
QList<GroupOption> applicableGroupOptions(const ProxyGroup& group);

// The add sheet's sections: one per section text, in the order its first option comes in the
// table, each with its options in table order.
struct GroupOptionSection {
  QString title;
  QList<GroupOption> options;
};
QList<GroupOptionSection> groupOptionSections(const QList<GroupOption>& addable, const AppLocalizations& t);

// The empty fallback shown: the field when set and not empty, else "COMPATIBLE".
QString emptyFallbackOf(const ProxyGroup& group);
// The texts the empty-fallback picker offers first.
const QList<QString>& basicFallbackTargets();

}  // namespace ov
