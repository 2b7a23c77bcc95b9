#pragma once

// Proxy groups.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include <QList>
#include <QString>
#include <optional>

#include "app/common/record.h"

namespace ov {

// The type of a proxy group.
enum class GroupType { Selector, URLTest, Fallback, LoadBalance, Relay };

// The strategy of a load-balance group.
enum class LoadBalanceStrategy { consistentHashing, roundRobin, stickySessions };

template <>
struct EnumTraits<GroupType> {
  static constexpr std::string_view typeName = "GroupType";
  static constexpr std::array<EnumEntry<GroupType>, 5> entries{{
      {GroupType::Selector, "Selector", "select"},
      {GroupType::URLTest, "URLTest", "url-test"},
      {GroupType::Fallback, "Fallback", "fallback"},
      {GroupType::LoadBalance, "LoadBalance", "load-balance"},
      {GroupType::Relay, "Relay", "relay"}}};
};

template <>
struct EnumTraits<LoadBalanceStrategy> {
  static constexpr std::string_view typeName = "LoadBalanceStrategy";
  static constexpr std::array<EnumEntry<LoadBalanceStrategy>, 3> entries{{
      {LoadBalanceStrategy::consistentHashing, "consistentHashing", "consistent-hashing"},
      {LoadBalanceStrategy::roundRobin, "roundRobin", "round-robin"},
      {LoadBalanceStrategy::stickySessions, "stickySessions", "sticky-sessions"}}};
};

// The group type for a text in any letter case ("url-test", "urltest", "select", "selector",
// "fallback", "load-balance", "loadbalance", "relay"); throws std::invalid_argument otherwise.
GroupType parseGroupType(const QString& text);
// Every group type but Relay, in declared order: what the group editor offers.
QList<GroupType> selectableGroupTypes();
// URLTest and Fallback compute their current selection rather than letting the user pick it.
bool isComputedSelected(GroupType type);
// The value names "Selector", "URLTest", "Fallback", "LoadBalance", "Relay".
const QList<QString>& groupTypeValueList();
// The value whose name equals the text exactly (case-sensitive).
std::optional<GroupType> getGroupType(const QString& text);

}  // namespace ov
