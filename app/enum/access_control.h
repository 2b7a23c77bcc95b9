#pragma once

// The VPN settings' access control.
// Each is stored and sent by its wire name (EnumTraits::entries[i].wire); its values stand in
// declared order, which lists offered in the UI and the order of written keys rely on.

#include "app/common/record.h"

namespace ov {

// The access-control mode of the VPN settings.
enum class AccessControlMode { acceptSelected, rejectSelected };

// The sort order of the access-control list.
enum class AccessSortType { none, name, time };

template <>
struct EnumTraits<AccessControlMode> {
  static constexpr std::string_view typeName = "AccessControlMode";
  static constexpr std::array<EnumEntry<AccessControlMode>, 2> entries{{
      {AccessControlMode::acceptSelected, "acceptSelected", "acceptSelected"},
      {AccessControlMode::rejectSelected, "rejectSelected", "rejectSelected"}}};
};

template <>
struct EnumTraits<AccessSortType> {
  static constexpr std::string_view typeName = "AccessSortType";
  static constexpr std::array<EnumEntry<AccessSortType>, 3> entries{{
      {AccessSortType::none, "none", "none"},
      {AccessSortType::name, "name", "name"},
      {AccessSortType::time, "time", "time"}}};
};

}  // namespace ov
